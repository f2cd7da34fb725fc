/*
 * Runs one particle effect for a node: the constructor obtains it from the installed layer, and
 * Update steps it and then queues its drawing. Without a layer effect_ stays null, and the queries
 * answer false or -1.
 */
#include "scene/emitter_node.h"

#include <algorithm>
#include <cctype>

#include "core/clocks.h"
#include "scene/traversers.h"

namespace sg {

namespace {

std::string LowerCased(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

EmitterNode::EmitterNode(const std::string& effect_file) {
  if (ParticleLayer* particles = GetParticleLayer())
    effect_ = particles->CreateEffect(LowerCased(effect_file), *this);
  // Asks the effect, so this must follow CreateEffect; -1 tells Update not to count time.
  elapsed_time = IsLooping() ? -1.0f : 0.0f;
  sort_layer = ComputeSortLayer();
}

EmitterNode::~EmitterNode() = default;

void EmitterNode::Accept(NodeTraverser& traverser) {
  traverser.VisitEmitterNode(*this);
}

void EmitterNode::DrawHidden() {
  if (effect_) effect_->DrawHidden();
}

bool EmitterNode::IsLooping() const {
  return effect_ && effect_->IsLooping();
}

bool EmitterNode::HasFinishedFlag() const {
  return effect_ && effect_->HasFinished();
}

// A node without an effect never counts as finished, because HasFinishedFlag is false for it.
bool EmitterNode::IsFinished() const {
  return !IsLooping() && HasFinishedFlag();
}

int32_t EmitterNode::ComputeSortLayer() const {
  if (!effect_) return -1;
  const std::vector<int32_t> layers = effect_->EmitterSortLayers();
  if (layers.empty()) return -1;
  const int32_t first = layers.front();
  bool shared =
      std::all_of(layers.begin(), layers.end(), [first](int32_t layer) { return layer == first; });
  return shared ? first : -1;
}

void EmitterNode::Update(float dt) {
  if (effect_ && enabled && (!cull_tested || !culled)) {
    // -1 is a mode, not a duration: a time scale of 0.5 would turn it into a step of -0.5 seconds.
    float step = dt == -1.0f ? dt : time_scale * dt;
    effect_->Update(step);
    effect_->Draw();
  }
  // The elapsed time follows the frame clock, not the time given to the node.
  if (elapsed_time != -1.0f) elapsed_time += time_scale * FrameClock::Instance().ClampedDelta();
}

}  // namespace sg

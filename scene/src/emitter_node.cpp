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

void EmitterNode::EffectDestroyer::operator()(Particles::ParticleEffect* effect) const {
  Particles::ParticleEffect::Destroy(effect);
}

EmitterNode::EmitterNode(const std::string& effect_file) {
  owner_.world_matrix = &world;
  owner_.world_position = &emitter_world_position;
  effect_.reset(Particles::CreateParticleEffect(LowerCased(effect_file),
                                                new Particles::ParticleEffect, &owner_));
  elapsed_time = IsLooping() ? -1.0f : 0.0f;
  sort_layer = ComputeSortLayer();
}

EmitterNode::~EmitterNode() = default;

void EmitterNode::Accept(NodeTraverser& traverser) {
  traverser.VisitEmitterNode(*this);
}

bool EmitterNode::IsLooping() const {
  return effect_->system->RepeatsForever();
}

bool EmitterNode::HasFinishedFlag() const {
  return effect_->finished != 0;
}

bool EmitterNode::IsFinished() const {
  return !IsLooping() && HasFinishedFlag();
}

int32_t EmitterNode::ComputeSortLayer() const {
  const auto& entries = effect_->system->entries;
  if (entries.empty()) return -1;
  const int32_t first = entries.front().sort_layer;
  bool shared = std::all_of(entries.begin(), entries.end(),
                            [first](const auto& entry) { return entry.sort_layer == first; });
  return shared ? first : -1;
}

void EmitterNode::Update(float dt) {
  if (enabled && (!cull_tested || !culled)) {
    float step = dt == -1.0f ? dt : time_scale * dt;
    Particles::ParticleEffect::Update(effect_.get(), step);
    Particles::ParticleEffect::Draw(effect_.get());
  }
  // The elapsed time follows the frame clock, not the time given to the node.
  if (elapsed_time != -1.0f) elapsed_time += time_scale * FrameClock::Instance().ClampedDelta();
}

}  // namespace sg

#include "core/game_interface.h"

#include <algorithm>

namespace Game {

namespace {
constexpr float kMaxFrameDelta = 0.1f;
GameInterface* g_current_game = nullptr;
}  // namespace

GameInterface* CurrentGameObject() {
  return g_current_game;
}

void SetCurrentGameObject(GameInterface* game) {
  g_current_game = game;
}

GameInterface::~GameInterface() {
  components.clear();
  removal_queue.clear();
  modal_component.reset();
}

void GameInterface::UpdateFrameRate(float frame_delta) {
  const float capped = std::min(frame_delta, kMaxFrameDelta);
  ++frame_counter_;
  second_accumulator_ += capped;
  if (second_accumulator_ >= 1.0f) {
    frames_per_second = static_cast<float>(frame_counter_);
    second_accumulator_ -= 1.0f;
    frame_counter_ = 0;
  }
  if (frame_delta > 0.0f) instant_frame_rate = 1.0f / capped;
}

void GameInterface::RemovePendingComponents() {
  for (const ComponentPtr& queued : removal_queue) {
    auto it = std::find(components.begin(), components.end(), queued);
    if (it == components.end()) continue;
    (*it)->Shutdown();
    (*it)->lifecycle = 1;
    components.erase(it);
  }
  removal_queue.clear();
}

void GameInterface::UpdateComponents() {
  if (modal != 0) {
    if (modal_component && modal_component->enabled != 0) modal_component->Update();
    return;
  }
  for (const ComponentPtr& component : components) {
    if (component->enabled != 0) component->Update();
  }
}

void GameInterface::DrawComponents() {
  if (draw_components == 0) return;
  for (const ComponentPtr& component : components) {
    auto* drawable = dynamic_cast<GameDrawableComponentInterface*>(component.get());
    if (drawable != nullptr && drawable->visible != 0) drawable->Draw();
  }
}

void GameInterface::QueueAllForRemoval() {
  removal_queue = components;
}

}  // namespace Game

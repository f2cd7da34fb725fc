#include "support/fresh_process_state.h"

#include "core/clocks.h"
#include "core/display_settings.h"
#include "core/input.h"
#include "core/language.h"
#include "core/machine_id.h"
#include "core/memory.h"
#include "core/profile_links.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "definitions/game_definitions.h"
#include "headtracking/face_tracker.h"
#include "headtracking/head_tracker.h"
#include "particles/drawing_transforms.h"
#include "particles/particle_random.h"
#include "particles/quality.h"
#include "platform/process.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"

// Every test program links the core; the layers above hold their state only where a program
// links them. Their resets are weak references, null in a program whose code never pulls the
// state in, so one list serves every program without linking every layer into each.
namespace UI {
[[gnu::weak]] void ResetUIState();
[[gnu::weak]] void ResetUIPlanes();
}  // namespace UI
namespace Particles {
[[gnu::weak]] void ResetParticleQuality();
[[gnu::weak]] void ResetParticleRandom();
[[gnu::weak]] void ResetDrawingState();
}  // namespace Particles
namespace FaceTracker {
[[gnu::weak]] void ResetPreviewRandom();
}  // namespace FaceTracker
[[gnu::weak]] void ResetHeadTrackingState();

namespace testing_support {

namespace {

void Restore(void (*reset)()) {
  if (reset != nullptr) reset();
}

}  // namespace

void RestoreProcessState() {
  Services::ResetAll();
  ResetInput();
  ResetLanguageState();
  ResetDisplaySettings();
  ResetMachineInfo();
  SetAllocationFailureThreshold(0);
  Shell::ResetLink();
  GetProfileLinks() = ProfileLinks();
  FrameClock::Instance().Reset();
  SelectedMode = 0;
  platform::ForgetEndRequest();
  Restore(UI::ResetUIState);
  Restore(UI::ResetUIPlanes);
  Restore(Particles::ResetParticleQuality);
  Restore(Particles::ResetParticleRandom);
  Restore(Particles::ResetDrawingState);
  Restore(FaceTracker::ResetPreviewRandom);
  Restore(ResetHeadTrackingState);
}

}  // namespace testing_support

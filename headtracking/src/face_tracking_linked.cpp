#include "headtracking/face_tracking.h"

// Linked into programs that carry OpenCV themselves: their finders are made without the module.
namespace {
[[maybe_unused]] const bool kLinked = (UseLinkedFaceFinder(&MakeFaceTrackingRun), true);
}  // namespace

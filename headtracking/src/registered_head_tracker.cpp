/*
 * Registers its tracker in the shared service slot for exactly as long as this object lives.
 */
#include "headtracking/registered_head_tracker.h"

#include "headtracking/services.h"

RegisteredHeadTracker::RegisteredHeadTracker(HeadCoupledView* view) : tracker_(view) {
  Services::HeadTrackerSlot.Register(&tracker_);
}

RegisteredHeadTracker::~RegisteredHeadTracker() {
  Services::HeadTrackerSlot.Clear(&tracker_);
}

#pragma once
// The head tracker the service table hands out, for as long as its owner keeps it.

#include "headtracking/head_tracker.h"

class RegisteredHeadTracker {
 public:
  // view: as for HeadTracker. Registers the tracker in the head tracker's slot.
  explicit RegisteredHeadTracker(HeadCoupledView* view);
  // Clears the slot, then closes the tracker.
  ~RegisteredHeadTracker();
  RegisteredHeadTracker(const RegisteredHeadTracker&) = delete;
  RegisteredHeadTracker& operator=(const RegisteredHeadTracker&) = delete;

  HeadTracker& Tracker() { return tracker_; }

 private:
  HeadTracker tracker_;
};

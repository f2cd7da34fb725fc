#pragma once
// One running copy of the game per profile. Two copies that both save game.abc would each write
// its own, older state over what the other saved; the first copy to start holds an advisory lock
// on a file beside game.abc for as long as it runs, and a later one finds it held. The system
// drops the lock with the process, however the process ends.

#include <string>

class ProfileLock {
 public:
  enum class State {
    kHeld,               // this process holds the profile
    kHeldByAnotherCopy,  // another running copy of the game holds it
    kUnavailable,        // no lock could be had (no data folder, a file system without locks)
  };

  // The user-data name of the lock file.
  static constexpr const char* kFileName = "/Zanthelo/game.abc.lock";

  // Holds nothing (kUnavailable).
  ProfileLock() = default;
  // Takes the lock on the user-data file of that name without waiting, making the file and its
  // folder when missing. Every outcome but kHeld is logged. Main thread, at start.
  static ProfileLock Take(const std::string& name = kFileName);

  ProfileLock(ProfileLock&& other) noexcept;
  ProfileLock& operator=(ProfileLock&& other) noexcept;
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  // Gives the lock back.
  ~ProfileLock();

  State state() const { return state_; }

 private:
  ProfileLock(int fd, State state) : fd_(fd), state_(state) {}

  int fd_ = -1;
  State state_ = State::kUnavailable;
};

#pragma once
// The player's profile taken for one running copy of the game, at start, once the file system
// runs: what the second copy to start says, and the clean-up only the holder may do.

#include <optional>

#include "core/profile_lock.h"

// Takes the profile lock. Held: the temporary files that saves of copies no longer running left
// beside game.abc are removed. Held by another running copy: the player is told so, in the
// language of the stored profile (read without writing anything; English when none is chosen),
// and the answer is none. A lock that cannot be had at all is logged and the game goes on
// without it, as it could before. Main thread.
std::optional<ProfileLock> ClaimProfile();

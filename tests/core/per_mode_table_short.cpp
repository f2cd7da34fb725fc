// Must not build: a per-mode table one entry short. core_per_mode_table_short runs the compiler
// on it and expects the table's check to stop it.

#include <utility>

#include "core/mode_count.h"

int entries[kModeCount - 1] = {};
const auto kShort = PerMode(std::move(entries));

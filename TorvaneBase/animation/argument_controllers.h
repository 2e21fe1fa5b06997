// The sub-controllers of an argument controller by animation argument. Each argument holds three slots
// (position, rotation and scale of a transform; callers with one controller use one slot). Entries with a
// negative argument or no sub-controller are skipped; of two entries with the same argument the later wins.
// Ordered by argument, so walking the map never depends on hashing.
#pragma once

#include <array>
#include <map>

#include "kivrel/IKivrel.h"

using ArgumentControllers = std::map<int, std::array<Control*, 3>>;

// Null adds nothing. slot is 0, 1 or 2 (std::out_of_range otherwise).
void collectArgumentControllers(ArgumentControllers& out, IKivrel* controller, int slot);

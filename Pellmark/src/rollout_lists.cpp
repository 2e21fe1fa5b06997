/*
 * Finds the rollout row that shows a given opacity mode.
 */
#include "rollout_lists.h"

#include <iterator>

// A linear search that returns the first row with that mode: mode 3 gives row 3, never row 4, and
// mode 4 gives nullopt.
std::optional<int> opacityRowOfMode(std::uint32_t mode) {
    for (int row = 0; row < int(std::size(opacityRows)); ++row)
        if (opacityRows[row].mode == mode)
            return row;
    return std::nullopt;
}

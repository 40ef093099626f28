// The straightforward R of every split of a segment in a given order, kept as the definition
// that the zone search's sweep must match value for value. Never optimise it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "stats/square_matrix.h"

namespace orvanel::reference {

// For k = smallest..largest: the objects placed in `order` (position -> object, 0-based), the
// first k positions group 1 and the rest group 2; every pair of the segment visited and its
// rank in `ranks` (the segment's own ranks) added to the between or the within sum, in double
// precision; R = (between sum / between count - within sum / within count) / (M / 2).
std::vector<double> split_rs(const stats::SquareMatrix& ranks, std::span<const std::int32_t> order,
                             std::int32_t smallest, std::int32_t largest);

}  // namespace orvanel::reference

// The sums of |x1 - x2| of kDistanceLanes rows against one other row, the kernel of the
// methods built on absolute differences (manhattan, bray, jaccard, gower).
#pragma once

#include <array>
#include <cstdint>

namespace orvanel::stats {

inline constexpr std::int32_t kLanes = 8;

// `block` holds the lanes' rows column by column (kLanes values per column), `other` the other
// row. Each lane's sum adds |x1 - x2| column by column, in column order, so the result does not
// depend on the vector width the processor offers.
void absolute_difference_lanes(const double* block, const double* other, std::int32_t columns,
                               std::array<double, kLanes>& sums);

}  // namespace orvanel::stats

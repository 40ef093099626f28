// absolute_difference_lanes on any processor: two doubles to a register.
#include "stats/absolute_differences.h"

#include "stats/absolute_differences_body.h"

namespace orvanel::stats {

void absolute_difference_lanes(const double* block, const double* other, std::int32_t columns,
                               std::array<double, kLanes>& sums) {
  absolute_difference_lanes_in<2>(block, other, columns, sums);
}

}  // namespace orvanel::stats

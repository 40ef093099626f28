// absolute_difference_lanes on x86-64: four doubles to a register where the processor has AVX2,
// else two. The sums are the same either way.
#include "stats/absolute_differences.h"

#include "stats/absolute_differences_body.h"

namespace orvanel::stats {
namespace {

[[gnu::target("avx2")]] void four_to_a_register(const double* block, const double* other,
                                                std::int32_t columns,
                                                std::array<double, kLanes>& sums) {
  absolute_difference_lanes_in<4>(block, other, columns, sums);
}

}  // namespace

void absolute_difference_lanes(const double* block, const double* other, std::int32_t columns,
                               std::array<double, kLanes>& sums) {
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    four_to_a_register(block, other, columns, sums);
  } else {
    absolute_difference_lanes_in<2>(block, other, columns, sums);
  }
}

}  // namespace orvanel::stats

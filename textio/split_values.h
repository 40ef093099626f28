// What the zone report and the chart show of one split of the scan.
#pragma once

#include <cstdint>
#include <limits>

#include "stats/extended_precision.h"

namespace orvanel::textio {

struct SplitValues {
  std::int32_t n1 = 0;
  std::int32_t n2 = 0;
  float r = 0.0f;     // R, as in the table (NaN for a split without pairs in one class)
  stats::Extended p;  // the split's own p: hits / permutations (NaN without permutations)
  // The scan-wide adjusted p, when the scan-wide test ran and admits this split; else NaN.
  double p_scan = std::numeric_limits<double>::quiet_NaN();
  // Its statistic in that test, when the test admits it; else NaN.
  double statistic = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace orvanel::textio

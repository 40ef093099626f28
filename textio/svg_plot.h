// The chart of a scan as SVG text: R along n1, and the p-values below it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "stats/zones.h"
#include "textio/split_values.h"

namespace orvanel::textio {

struct PlotData {
  std::string matrix_file;  // named in the title, with n
  std::int32_t n = 0;
  std::span<const SplitValues> splits;  // in the order of n1
  bool scan_wide = false;               // whether the adjusted p of the scan-wide test is drawn
  double alpha = 0.05;                  // drawn as a line with the adjusted p
  std::vector<std::int32_t> breaks;     // accepted zone breaks: after these objects
  stats::ZoneStatistic statistic = stats::ZoneStatistic::rank;  // of the scan-wide test
};

// A self-contained SVG document (no scripts, fonts, images or links): the title; a panel of R
// along n1 with the largest R (the first among equals) marked; a panel of each split's p and,
// with `scan_wide`, its adjusted p and the alpha line; the zone breaks across both panels;
// axes with ticks and labels. Splits whose values are NaN leave gaps.
std::string svg_plot(const PlotData& plot);

}  // namespace orvanel::textio

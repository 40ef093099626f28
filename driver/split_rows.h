// A split as the run shows it: its row of the table on the screen and its record in the result
// file.
#pragma once

#include <string>
#include <vector>

#include "driver/split_scan.h"

namespace orvanel::driver {

// "    3    17    96.4    95.2  0.01270 0.48448": n1, n2, mrb, mrw, R and p in fixed fields.
std::string table_row(const SplitResult& split);

// The result file's cells of the split, in the order of the table's columns.
std::vector<std::string> split_record(const SplitResult& split);

}  // namespace orvanel::driver

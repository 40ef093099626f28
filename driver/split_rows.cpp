// A split as the run shows it: its row of the table on the screen and its record in the result
// file.
#include "driver/split_rows.h"

#include <array>

#include "textio/format_fixed.h"
#include "textio/result_file.h"

namespace orvanel::driver {

std::string table_row(const SplitResult& split) {
  using textio::format_fixed;
  const std::array<std::string, 6> fields = {
      format_fixed(split.n1, 5, 0),  format_fixed(split.n2, 5, 0),
      format_fixed(split.mrb, 5, 1), format_fixed(split.mrw, 5, 1),
      format_fixed(split.r, 2, 5),   format_fixed(split.p.to_double(), 1, 5)};
  std::string row = fields[0];
  for (std::size_t k = 1; k < fields.size(); ++k) row += " " + fields[k];
  return row;
}

std::vector<std::string> split_record(const SplitResult& split) {
  using textio::integer_cell;
  using textio::single_cell;
  return {integer_cell(split.n1), integer_cell(split.n2), single_cell(split.mrb),
          single_cell(split.mrw), single_cell(split.r),   single_cell(split.p.to_float())};
}

}  // namespace orvanel::driver

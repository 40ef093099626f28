// The zones step of a run after the summary: the zone search, its section on the screen, the
// zones result file and the chart.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "driver/command_line.h"
#include "driver/matrix_loading.h"
#include "driver/run_parameters.h"
#include "driver/split_scan.h"
#include "stats/square_matrix.h"
#include "stats/zones.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// The zones result file's name, beside the result file: the name with the extension of its
// last component, if any, replaced by ".zones.csv" (orvanel.out -> orvanel.zones.csv,
// results/a.csv -> results/a.zones.csv, data.d/run -> data.d/run.zones.csv). Components end
// at '/', and at '\\' and a drive's ':' as Windows has them, on every system alike.
std::string zones_file_name(const std::string& result_file);

// What the run shows and writes after the summary for --zones and --plot: the zone section and
// the zones result file, then the chart; a line for each file that could not be written.
// Nothing without these options. `splits` are the scan's splits in order; `whole` as for
// search_zones.
void report_zones(const CommandLine& command_line, const RunParameters& parameters,
                  const LoadedMatrix& matrix, const stats::SquareMatrix& ranks,
                  std::span<const SplitResult> splits, std::uint64_t run_key,
                  const stats::SegmentTest* whole = nullptr);

}  // namespace orvanel::driver

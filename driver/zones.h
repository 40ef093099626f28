// The zones step of a run: the scan-wide test and the zone search after the summary, their
// section on the screen, the zones result file and the chart.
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
// results/a.csv -> results/a.zones.csv, data.d/run -> data.d/run.zones.csv).
std::string zones_file_name(const std::string& result_file);

// The zone search over the loaded matrix, with the run's minima and permutation count.
// `ranks` are those of the whole sequence; `run_key` names the run's streams of draws; the
// permutations of each test run on `threads` threads, which never changes the result. Fails
// when the ranks of a segment do not fit in memory. With `whole`, the test of the whole
// sequence is that one, made already, and `ranks` are not read.
textio::Outcome<stats::ZoneSearch> search_zones(const stats::SquareMatrix& dissimilarities,
                                                const stats::SquareMatrix& ranks,
                                                const RunParameters& parameters, double alpha,
                                                std::uint64_t run_key, std::int32_t threads,
                                                const stats::SegmentTest* whole = nullptr);

// What the run shows and writes after the summary for --zones and --plot: the zone section and
// the zones result file, then the chart; a line for each file that could not be written.
// Nothing without these options. `splits` are the scan's splits in order; `whole` as for
// search_zones.
void report_zones(const CommandLine& command_line, const RunParameters& parameters,
                  const LoadedMatrix& matrix, const stats::SquareMatrix& ranks,
                  std::span<const SplitResult> splits, std::uint64_t run_key,
                  const stats::SegmentTest* whole = nullptr);

}  // namespace orvanel::driver

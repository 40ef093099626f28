// The zone search of a run: the scan-wide test of each segment, its permutations spread over
// threads, within the memory the process can obtain.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver/run_parameters.h"
#include "driver/split_scan.h"
#include "platform/resources.h"
#include "stats/square_matrix.h"
#include "stats/zones.h"
#include "textio/outcome.h"
#include "textio/split_values.h"

namespace orvanel::driver {

// How the zone search uses the machine. The result never depends on it.
struct ZoneSearchSettings {
  std::int32_t threads = 1;  // for the permutations of each test
  // The bytes the process can still obtain, asked before the ranks of a part are made.
  std::uint64_t (*obtainable_memory)() = platform::obtainable_memory;
};

// The zone search over the loaded matrix, with the run's minima and permutation count, each
// segment tested with `statistic`. `ranks` are those of the whole sequence (read for rank);
// `splits` the scan's splits in order, whose R (the table's) the whole sequence's test shows and
// whose largest picks its best split (none: the test's own); `run_key` names the run's streams of
// draws. Fails with the memory line when the ranks of a part, or anything else the search needs,
// cannot be had: no thread is left running then. With `whole`, the test of the whole sequence is
// that one, made already by the scan's shared orders, and `ranks` are not read.
textio::Outcome<stats::ZoneSearch> search_zones(
    const stats::SquareMatrix& dissimilarities, const stats::SquareMatrix& ranks,
    std::span<const SplitResult> splits, const RunParameters& parameters, double alpha,
    stats::ZoneStatistic statistic, std::uint64_t run_key, const ZoneSearchSettings& settings = {},
    const stats::SegmentTest* whole = nullptr);

// The table's R of the `count` admissible splits from `smallest_split` on, in the order of k;
// empty when the scan's splits do not cover them all.
std::vector<float> table_rs(std::span<const SplitResult> splits, std::int32_t smallest_split,
                            std::int32_t count);

// The splits as the reports show them, with the adjusted p of the whole sequence's test where
// it admits the split; `search` may be null (no zone search).
std::vector<textio::SplitValues> split_values(std::span<const SplitResult> splits,
                                              const stats::ZoneSearch* search, std::int32_t n);

}  // namespace orvanel::driver

// Memory that cannot be had during the scan. Each allocation of a scan fails in turn, in any
// thread or in the callback: the scan ends with out_of_memory after handing over a correct
// first part of the splits, and leaves no thread running.
#include <gtest/gtest.h>

#include <vector>

#include "driver/split_scan.h"
#include "failing_allocations.h"
#include "matrices.h"
#include "stats/rank_transform.h"

namespace orvanel::engine_test {
namespace {

// The scan with allocation `failing` failing (none when 0): its status, the splits handed over
// and the number of allocations it made.
struct Outcome {
  driver::ScanStatus status;
  std::vector<driver::SplitResult> splits;
  std::int64_t allocations;
};

Outcome scan_failing(std::int64_t failing, const stats::SquareMatrix& ranks,
                     const driver::RunParameters& parameters, driver::ScanSettings settings) {
  Outcome outcome;
  stats::RandomSource random(1);
  fail_allocation(failing);
  outcome.status = driver::scan_splits(
      ranks, parameters, random,
      [&](const driver::SplitResult& split) { outcome.splits.push_back(split); }, settings);
  outcome.allocations = stop_failing();
  return outcome;
}

TEST(ScanMemory, EveryFailedAllocationEndsTheScanWithOutOfMemory) {
  const std::int32_t n = 14;
  stats::SquareMatrix ranks(n);
  stats::rank_transform(generate_matrix(n, Values::distinct, 5), ranks, n);
  const driver::RunParameters parameters{"", n, 3, 3, 40};
  const std::size_t threads_before = running_threads();
  // Threads and chunks given: the scan then asks nothing of the system, whose files are read
  // through streams that take a failed allocation for a file without a limit.
  for (const driver::ScanSettings settings :
       {driver::ScanSettings{1, 40}, driver::ScanSettings{2, 40}, driver::ScanSettings{3, 7}}) {
    SCOPED_TRACE(testing::Message()
                 << settings.threads << " threads, chunk " << settings.chunk_permutations);
    const Outcome whole = scan_failing(0, ranks, parameters, settings);
    ASSERT_EQ(whole.status, driver::ScanStatus::complete);
    ASSERT_GT(whole.allocations, 0);
    for (std::int64_t failing = 1; failing <= whole.allocations; ++failing) {
      SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
      const Outcome cut = scan_failing(failing, ranks, parameters, settings);
      EXPECT_EQ(cut.status, driver::ScanStatus::out_of_memory);
      ASSERT_LE(cut.splits.size(), whole.splits.size());
      for (std::size_t k = 0; k < cut.splits.size(); ++k) {
        EXPECT_EQ(cut.splits[k].n1, whole.splits[k].n1);
        EXPECT_EQ(cut.splits[k].hits, whole.splits[k].hits);
      }
      EXPECT_EQ(threads_after_join(threads_before), threads_before);
    }
  }
}

}  // namespace
}  // namespace orvanel::engine_test

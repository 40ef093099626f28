// Memory that cannot be had during the scan. Each allocation of a scan fails in turn, in any
// thread or in the callback: the scan ends with out_of_memory after handing over a correct
// first part of the splits, and leaves no thread running. A program of its own, since it
// replaces the allocation functions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

#include "driver/split_scan.h"
#include "matrices.h"
#include "stats/rank_transform.h"

namespace {

// While armed, allocations are counted from 1 and the one numbered `fail_at` fails.
std::atomic<bool> armed = false;
std::atomic<std::int64_t> allocations = 0;
std::atomic<std::int64_t> fail_at = 0;

void* allocate(std::size_t size) {
  if (armed && allocations.fetch_add(1) + 1 == fail_at) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace orvanel::engine_test {
namespace {

std::size_t running_threads() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

// The threads listed once those joined are gone: a joined thread may still be listed for a
// moment while the system finishes its exit, longer on a busy machine.
std::size_t threads_after_join(std::size_t expected) {
  std::size_t count = running_threads();
  for (int attempt = 0; attempt < 500 && count != expected; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = running_threads();
  }
  return count;
}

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
  allocations = 0;
  fail_at = failing;
  armed = true;
  outcome.status = driver::scan_splits(
      ranks, parameters, random,
      [&](const driver::SplitResult& split) { outcome.splits.push_back(split); }, settings);
  armed = false;
  outcome.allocations = allocations;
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

// Memory that cannot be had during the zone search. Each allocation of a search fails in turn,
// in any thread: the search ends with the memory line and leaves no thread running. A part
// whose ranks would not fit is not ranked at all.
#include <gtest/gtest.h>

#include <limits>

#include "driver/matrix_loading.h"
#include "driver/zone_search.h"
#include "failing_allocations.h"
#include "stats/rank_transform.h"

namespace orvanel::engine_test {
namespace {

// Three zones of six objects: the search tests the whole sequence and both parts after its
// first break.
stats::SquareMatrix zoned_matrix() {
  constexpr std::int32_t kN = 18;
  stats::SquareMatrix matrix(kN);
  for (std::int32_t i = 1; i <= kN; ++i) {
    for (std::int32_t j = i + 1; j <= kN; ++j) {
      const bool same_zone = (i - 1) / 6 == (j - 1) / 6;
      matrix(i, j) = (same_zone ? 0.0f : 10.0f) + 0.01f * static_cast<float>(i * j % 13);
    }
  }
  return matrix;
}

std::uint64_t plenty_of_memory() { return std::numeric_limits<std::uint64_t>::max(); }
std::uint64_t no_more_memory() { return 0; }

const driver::RunParameters kParameters{"", 18, 2, 2, 39};

TEST(ZoneMemory, EveryFailedAllocationEndsWithTheMemoryLine) {
  const stats::SquareMatrix matrix = zoned_matrix();
  stats::SquareMatrix ranks(kParameters.n);
  stats::rank_transform(matrix, ranks, kParameters.n);
  const std::size_t threads_before = running_threads();
  for (const std::int32_t threads : {1, 3}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const driver::ZoneSearchSettings settings{threads, plenty_of_memory};
    fail_allocation(0);
    const textio::Outcome<stats::ZoneSearch> whole =
        driver::search_zones(matrix, ranks, {}, kParameters, 0.05, 7, settings);
    const std::int64_t allocations = stop_failing();
    ASSERT_TRUE(whole.ok());
    ASSERT_GT(whole.value().tests.size(), 1u) << "no part was ranked";
    for (std::int64_t failing = 1; failing <= allocations; ++failing) {
      SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
      fail_allocation(failing);
      const textio::Outcome<stats::ZoneSearch> cut =
          driver::search_zones(matrix, ranks, {}, kParameters, 0.05, 7, settings);
      stop_failing();
      ASSERT_FALSE(cut.ok());
      EXPECT_TRUE(cut.failure().message.starts_with("Error: not enough memory for a matrix"))
          << cut.failure().message;
      EXPECT_EQ(threads_after_join(threads_before), threads_before);
    }
  }
}

// The whole sequence is ranked already and needs nothing more; its first part would.
TEST(ZoneMemory, PartRanksThatDoNotFitAreNotMade) {
  const stats::SquareMatrix matrix = zoned_matrix();
  stats::SquareMatrix ranks(kParameters.n);
  stats::rank_transform(matrix, ranks, kParameters.n);
  const textio::Outcome<stats::ZoneSearch> search =
      driver::search_zones(matrix, ranks, {}, kParameters, 0.05, 7, {3, plenty_of_memory});
  ASSERT_TRUE(search.ok());
  ASSERT_TRUE(search.value().tests.front().accepted);
  const std::int32_t first_part = search.value().tests.front().after;
  const textio::Outcome<stats::ZoneSearch> refused =
      driver::search_zones(matrix, ranks, {}, kParameters, 0.05, 7, {3, no_more_memory});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().message, driver::no_memory(first_part).message);
}

}  // namespace
}  // namespace orvanel::engine_test

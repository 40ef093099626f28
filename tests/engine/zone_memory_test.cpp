// Memory that cannot be had during the zone search. Each allocation of a search fails in turn,
// in any thread: the search ends with the memory line and leaves no thread running. A part
// whose ranks would not fit is not ranked at all.
#include <gtest/gtest.h>

#include <limits>

#include "driver/matrix_loading.h"
#include "driver/zone_search.h"
#include "failing_allocations.h"
#include "stats/rank_transform.h"
#include "textio/zone_report.h"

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
  for (const auto& [threads, statistic] :
       {std::pair{1, stats::ZoneStatistic::rank}, std::pair{3, stats::ZoneStatistic::rank},
        std::pair{3, stats::ZoneStatistic::distance}}) {
    SCOPED_TRACE(testing::Message()
                 << threads << " threads, " << textio::statistic_name(statistic));
    const driver::ZoneSearchSettings settings{threads, plenty_of_memory};
    fail_allocation(0);
    const textio::Outcome<stats::ZoneSearch> whole =
        driver::search_zones(matrix, ranks, {}, kParameters, 0.05, statistic, 7, settings);
    const std::int64_t allocations = stop_failing();
    ASSERT_TRUE(whole.ok());
    ASSERT_GT(whole.value().tests.size(), 1u) << "no part was ranked";
    for (std::int64_t failing = 1; failing <= allocations; ++failing) {
      SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
      fail_allocation(failing);
      const textio::Outcome<stats::ZoneSearch> cut =
          driver::search_zones(matrix, ranks, {}, kParameters, 0.05, statistic, 7, settings);
      stop_failing();
      ASSERT_FALSE(cut.ok());
      EXPECT_TRUE(cut.failure().message.starts_with("Error: not enough memory for a matrix"))
          << cut.failure().message;
      EXPECT_EQ(threads_after_join(threads_before), threads_before);
    }
  }
}

// The whole sequence is ranked already and needs nothing more for the rank statistic; its
// first part would. The distance statistic copies the whole sequence's dissimilarities first.
TEST(ZoneMemory, PartRanksThatDoNotFitAreNotMade) {
  const stats::SquareMatrix matrix = zoned_matrix();
  stats::SquareMatrix ranks(kParameters.n);
  stats::rank_transform(matrix, ranks, kParameters.n);
  const auto search = [&](stats::ZoneStatistic statistic, std::uint64_t (*memory)()) {
    return driver::search_zones(matrix, ranks, {}, kParameters, 0.05, statistic, 7, {3, memory});
  };
  const textio::Outcome<stats::ZoneSearch> found =
      search(stats::ZoneStatistic::rank, plenty_of_memory);
  ASSERT_TRUE(found.ok());
  ASSERT_TRUE(found.value().tests.front().accepted);
  const std::int32_t first_part = found.value().tests.front().after;
  const textio::Outcome<stats::ZoneSearch> refused =
      search(stats::ZoneStatistic::rank, no_more_memory);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().message, driver::no_memory(first_part).message);
  const textio::Outcome<stats::ZoneSearch> copy_refused =
      search(stats::ZoneStatistic::distance, no_more_memory);
  ASSERT_FALSE(copy_refused.ok());
  EXPECT_EQ(copy_refused.failure().message, driver::no_memory(kParameters.n).message);
}

}  // namespace
}  // namespace orvanel::engine_test

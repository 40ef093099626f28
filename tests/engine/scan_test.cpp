// The parallel scan against the literal one: every split's values, in order, for any number
// of threads and any cut of the permutations into units.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/split_scan.h"
#include "driver/thread_count.h"
#include "matrices.h"
#include "platform/resources.h"
#include "reference/literal_scan.h"
#include "stats/rank_transform.h"
#include "support/process_runner.h"
#include "support/splits.h"

namespace orvanel::engine_test {
namespace {

const ScanCase kScanCases[] = {
    {"twenty objects", 20, Values::distinct, 3, 3, 45},
    {"ties and NaN", 25, Values::nans, 2, 4, 30},
    {"one row", 10, Values::ties, 6, 6, 20},
    {"empty first groups", 8, Values::distinct, -2, 3, 15},
    {"empty second groups", 8, Values::negative, 5, -2, 15},
    {"no permutations", 12, Values::ties, 3, 3, 0},
    {"negative permutations", 12, Values::ties, 3, 3, -4},
    {"one object", 1, Values::distinct, 1, 1, 10},
    {"two objects", 2, Values::distinct, 1, 1, 10},
    {"sums in row order", 100, Values::distinct, 45, 45, 12},
    {"row order with ties", 110, Values::nans, 52, 50, 9},
};

const std::pair<std::int32_t, std::int64_t> kThreadsAndChunks[] = {
    {1, 0}, {1, 3}, {2, 0}, {2, 1}, {3, 0}, {3, 3}, {64, 0}, {1024, 0},
};

std::vector<driver::SplitResult> literal_scan(const stats::SquareMatrix& ranks,
                                              const driver::RunParameters& parameters,
                                              stats::RandomSource& random) {
  stats::SquareMatrix design(parameters.n);
  stats::SquareMatrix working(parameters.n);
  std::vector<driver::SplitResult> splits;
  reference::scan_splits(design, working, ranks, parameters, random,
                         [&](const driver::SplitResult& split) { splits.push_back(split); });
  return splits;
}

void expect_same_split(const driver::SplitResult& got, const driver::SplitResult& want) {
  EXPECT_TRUE(test_support::same_split(got, want))
      << "n1 " << got.n1 << " against " << want.n1 << ": R " << got.r << " against " << want.r
      << ", hits " << got.hits << " against " << want.hits;
}

TEST(Scan, SameSplitsAsLiteralForAnyThreadsAndChunks) {
  for (const ScanCase& c : kScanCases) {
    const stats::SquareMatrix dissimilarities = generate_matrix(c.n, c.values, 8);
    stats::SquareMatrix ranks(c.n);
    stats::rank_transform(dissimilarities, ranks, c.n);
    const driver::RunParameters parameters{"", c.n, c.min_n1, c.min_n2, c.permutations};
    for (const std::int32_t seed : {1, -5}) {
      stats::RandomSource literal_random(seed);
      const std::vector<driver::SplitResult> want = literal_scan(ranks, parameters, literal_random);
      // Chunk 0 lets the scan cut the work; 1 and 3 put seams inside groups of lanes.
      for (const auto& [threads, chunk] : kThreadsAndChunks) {
        SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed << ", " << threads
                                        << " threads, chunk " << chunk);
        stats::RandomSource random(seed);
        std::vector<driver::SplitResult> got;
        const std::thread::id caller = std::this_thread::get_id();
        EXPECT_EQ(driver::scan_splits(ranks, parameters, random,
                                      [&](const driver::SplitResult& split) {
                                        EXPECT_EQ(std::this_thread::get_id(), caller);
                                        got.push_back(split);
                                      },
                                      {threads, chunk}),
                  driver::ScanStatus::complete);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
          SCOPED_TRACE(testing::Message() << "split " << k);
          expect_same_split(got[k], want[k]);
        }
        EXPECT_EQ(random.state(), literal_random.state());
      }
    }
  }
}

// A callback that gives up part way must not leave workers running or waiting.
TEST(Scan, CallbackExceptionEndsTheScan) {
  const std::int32_t n = 30;
  stats::SquareMatrix ranks(n);
  stats::rank_transform(generate_matrix(n, Values::distinct, 2), ranks, n);
  const driver::RunParameters parameters{"", n, 2, 2, 200};
  stats::RandomSource random(1);
  int delivered = 0;
  EXPECT_THROW(static_cast<void>(driver::scan_splits(ranks, parameters, random,
                                                     [&](const driver::SplitResult&) {
                                                       if (++delivered == 2)
                                                         throw std::runtime_error("stop");
                                                     },
                                                     {3, 7})),
               std::runtime_error);
  EXPECT_EQ(delivered, 2);
}

// The cut follows the cores that can share the work, never threads beyond them. Up to 4096
// objects every unit of a split replays the relabellings of the units before it, so a split
// whose relabellings cost about as much to draw as to evaluate is not cut at all; beyond, a
// unit replays nothing, and even such a split is cut for the cores.
TEST(Scan, UnitsCutForTheCoresAlone) {
  struct Case {
    const char* name;
    std::int32_t n;
    std::int32_t min_n1;
    std::int32_t min_n2;
    std::int32_t permutations;
    bool cut_on_more_cores;
  };
  const Case cases[] = {
      {"one split of twenty objects", 20, 10, 10, 200000, false},
      {"one split of a thousand objects", 1000, 500, 500, 999, true},
      {"a split for every core", 1000, 490, 490, 999, false},
      {"no permutations", 1000, 500, 500, 0, false},
      {"the most uneven splits of five thousand objects", 5000, 3, 4996, 999, true},
  };
  // The cut sees the ranks only through whether their sums are exact: those of twenty objects
  // are, and so are those of five thousand zeros; a thousand distinct values taken as they are,
  // standing in for ranks, are not.
  stats::SquareMatrix twenty(20);
  stats::rank_transform(generate_matrix(20, Values::distinct, 3), twenty, 20);
  const stats::SquareMatrix thousand = generate_matrix(1000, Values::distinct, 3);
  const stats::SquareMatrix five_thousand(5000);
  for (const Case& c : cases) {
    const stats::FixedRanks fixed(c.n == 20 ? twenty : c.n == 1000 ? thousand : five_thousand, c.n);
    ASSERT_EQ(fixed.sums_exact(), c.n != 1000);
    const driver::RunParameters parameters{"", c.n, c.min_n1, c.min_n2, c.permutations};
    for (const std::int32_t cores : {1, 2, 8}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << cores << " cores");
      const std::int64_t chunk = driver::permutations_per_unit(parameters, fixed, cores, cores);
      EXPECT_EQ(chunk<c.permutations, cores> 1 && c.cut_on_more_cores);
      EXPECT_EQ(driver::permutations_per_unit(parameters, fixed, 1, cores),
                std::max(c.permutations, 1));
      for (const std::int32_t threads : {64, 1024}) {
        EXPECT_EQ(driver::permutations_per_unit(parameters, fixed, threads, cores), chunk);
      }
    }
  }
}

TEST(ThreadCount, ParsesWholeNumbersFromOneTo1024) {
  const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
      {"1", 1},
      {"2", 2},
      {"1024", 1024},
      {"0007", 7},
      {"0", std::nullopt},
      {"1025", std::nullopt},
      {"99999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+2", std::nullopt},
      {" 2", std::nullopt},
      {"2 ", std::nullopt},
      {"two", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(driver::parse_thread_count(text), want);
  }
}

TEST(ThreadCount, EnvironmentOrEveryUsableCore) {
  const std::int32_t cores = platform::usable_cores();
  test_support::set_environment_variable("ORVANEL_THREADS", "3");
  EXPECT_EQ(driver::default_thread_count(), 3);
  test_support::set_environment_variable("ORVANEL_THREADS", "lots");
  EXPECT_EQ(driver::default_thread_count(), cores);
  test_support::set_environment_variable("ORVANEL_THREADS", std::nullopt);
  EXPECT_EQ(driver::default_thread_count(), cores);
}

}  // namespace
}  // namespace orvanel::engine_test

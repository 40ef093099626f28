// Shared orders: the exact triangle of ranks, the sweep of every split of an order, and the
// table's p from orders shared by all splits, against straightforward computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "driver/shared_scan.h"
#include "matrices.h"
#include "reference/literal_statistic.h"
#include "reference/literal_zones.h"
#include "stats/all_splits.h"
#include "stats/rank_transform.h"
#include "stats/stream_random.h"
#include "support/splits.h"

namespace orvanel::engine_test {
namespace {

using test_support::same_bits;

stats::TwiceRanks twice_ranks_of(const stats::SquareMatrix& dissimilarities) {
  return stats::TwiceRanks(dissimilarities.dimension(), stats::pair_keys(dissimilarities));
}

// Twice the between-group sum of split n1 of `order` (position -> object), every pair visited.
std::int64_t direct_between(const stats::TwiceRanks& ranks, const std::vector<std::int32_t>& order,
                            std::int32_t n1) {
  std::vector<std::int32_t> position(order.size());
  for (std::size_t p = 0; p < order.size(); ++p) {
    position[static_cast<std::size_t>(order[p])] = static_cast<std::int32_t>(p);
  }
  std::int64_t sum = 0;
  for (std::int32_t i = 0; i < ranks.n(); ++i) {
    for (std::int32_t j = i + 1; j < ranks.n(); ++j) {
      const bool first_in_1 = position[static_cast<std::size_t>(i)] < n1;
      const bool second_in_1 = position[static_cast<std::size_t>(j)] < n1;
      if (first_in_1 != second_in_1) sum += ranks.row(i)[static_cast<std::size_t>(j - i - 1)];
    }
  }
  return sum;
}

// The between sums of all splits of every order given, swept in passes as the scan does.
std::vector<std::int64_t> swept(const stats::TwiceRanks& ranks,
                                const std::vector<std::vector<std::int32_t>>& orders) {
  const auto n = static_cast<std::size_t>(ranks.n());
  stats::OrderSweep sweep(ranks);
  std::vector<std::int64_t> all;
  for (std::size_t first = 0; first < orders.size(); first += stats::OrderSweep::kOrdersPerPass) {
    const std::size_t count = std::min(stats::OrderSweep::kOrdersPerPass, orders.size() - first);
    std::vector<std::int32_t> batch;
    for (std::size_t k = 0; k < count; ++k) {
      batch.insert(batch.end(), orders[first + k].begin(), orders[first + k].end());
    }
    std::vector<std::int64_t> between(count * (n + 1));
    sweep.between_sums(batch, count, between);
    all.insert(all.end(), between.begin(), between.end());
  }
  return all;
}

// The matrix of `dissimilarities` with its objects put in `order`: element (p, q) is the
// dissimilarity of the objects at positions p and q.
stats::SquareMatrix reordered(const stats::SquareMatrix& matrix,
                              const std::vector<std::int32_t>& order) {
  const std::int32_t n = matrix.dimension();
  stats::SquareMatrix moved(n);
  for (std::int32_t p = 1; p <= n; ++p) {
    for (std::int32_t q = 1; q <= n; ++q) {
      moved(p, q) = matrix(order[static_cast<std::size_t>(p - 1)] + 1,
                           order[static_cast<std::size_t>(q - 1)] + 1);
    }
  }
  return moved;
}

struct MatrixCase {
  std::int32_t n;
  Values values;
};

// Every stored rank is twice the mid-rank of the sorting transform (exact up to 4096 objects),
// NaN pairs included, and the total is their sum.
TEST(SharedOrders, TwiceTheMidRanks) {
  const MatrixCase cases[] = {
      {1, Values::distinct}, {2, Values::all_nan},  {3, Values::ties},
      {5, Values::nans},     {7, Values::negative}, {13, Values::all_nan},
      {40, Values::nans},    {64, Values::ties},    {100, Values::distinct}};
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", " << to_string(c.values));
    const stats::SquareMatrix dissimilarities = generate_matrix(c.n, c.values, 5);
    stats::SquareMatrix expected(c.n);
    stats::rank_transform(dissimilarities, expected, c.n);
    const stats::TwiceRanks ranks = twice_ranks_of(dissimilarities);
    std::int64_t total = 0;
    for (std::int32_t i = 0; i < c.n; ++i) {
      ASSERT_EQ(ranks.row(i).size(), static_cast<std::size_t>(c.n - 1 - i));
      for (std::int32_t j = i + 1; j < c.n; ++j) {
        const std::uint32_t twice = ranks.row(i)[static_cast<std::size_t>(j - i - 1)];
        EXPECT_EQ(static_cast<double>(twice), 2.0 * expected(i + 1, j + 1)) << i << " " << j;
        total += twice;
      }
    }
    EXPECT_EQ(ranks.twice_total(), total);
  }
}

// Every order of up to 8 objects: the sweep's between sum of every split n1 = 0..n equals the
// sum over the pairs, and the statistic from it equals the straightforward R of the reordered
// matrix (its running sums are exact at this size), mean for mean, bit for bit.
TEST(SharedOrders, EveryOrderOfSmallMatrices) {
  const MatrixCase cases[] = {{2, Values::distinct}, {3, Values::ties},    {4, Values::nans},
                              {5, Values::negative}, {6, Values::ties},    {7, Values::distinct},
                              {8, Values::ties},     {8, Values::distinct}};
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", " << to_string(c.values));
    const stats::SquareMatrix dissimilarities = generate_matrix(c.n, c.values, 11);
    const stats::TwiceRanks ranks = twice_ranks_of(dissimilarities);
    stats::SquareMatrix float_ranks(c.n);
    stats::rank_transform(dissimilarities, float_ranks, c.n);
    std::vector<std::vector<std::int32_t>> orders;
    std::vector<std::int32_t> order(static_cast<std::size_t>(c.n));
    std::iota(order.begin(), order.end(), 0);
    do {
      orders.push_back(order);
    } while (std::next_permutation(order.begin(), order.end()));
    const std::vector<std::int64_t> between = swept(ranks, orders);
    const auto n = static_cast<std::size_t>(c.n);
    for (std::size_t k = 0; k < orders.size(); ++k) {
      const stats::SquareMatrix moved = reordered(float_ranks, orders[k]);
      for (std::int32_t n1 = 0; n1 <= c.n; ++n1) {
        const std::int64_t sum = between[k * (n + 1) + static_cast<std::size_t>(n1)];
        ASSERT_EQ(sum, direct_between(ranks, orders[k], n1)) << "order " << k << ", n1 " << n1;
        stats::SquareMatrix design(c.n);
        const std::int32_t sizes[] = {n1, c.n - n1};
        reference::build_design(design, c.n, sizes);
        float mrb = 0.0f;
        float mrw = 0.0f;
        const float r = reference::r_statistic(moved, design, c.n, mrb, mrw);
        const stats::SplitStatistic statistic = ranks.statistic(n1, sum);
        ASSERT_TRUE(same_bits(statistic.r, r) && same_bits(statistic.mrb, mrb) &&
                    same_bits(statistic.mrw, mrw))
            << "order " << k << ", n1 " << n1;
      }
    }
  }
}

// Random orders of 200 objects: between sums against the pairs, R against the reference's R of
// every split of an order, which keeps its means in double precision.
TEST(SharedOrders, RandomOrdersOfTwoHundred) {
  constexpr std::int32_t kN = 200;
  for (const Values values : {Values::distinct, Values::ties}) {
    SCOPED_TRACE(to_string(values));
    const stats::SquareMatrix dissimilarities = generate_matrix(kN, values, 3);
    const stats::TwiceRanks ranks = twice_ranks_of(dissimilarities);
    stats::SquareMatrix float_ranks(kN);
    stats::rank_transform(dissimilarities, float_ranks, kN);
    std::vector<std::vector<std::int32_t>> orders;
    for (std::uint64_t seed = 1; seed <= 11; ++seed) {
      std::vector<std::int32_t> order(kN);
      std::iota(order.begin(), order.end(), 0);
      stats::StreamRandom random(seed);
      stats::shuffle(order, random);
      orders.push_back(order);
    }
    const std::vector<std::int64_t> between = swept(ranks, orders);
    for (std::size_t k = 0; k < orders.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "order " << k);
      const std::vector<double> want = reference::split_rs(float_ranks, orders[k], 1, kN - 1);
      for (std::int32_t n1 = 1; n1 < kN; ++n1) {
        const std::int64_t sum = between[k * (kN + 1) + static_cast<std::size_t>(n1)];
        if (n1 % 37 == 0) {
          ASSERT_EQ(sum, direct_between(ranks, orders[k], n1)) << n1;
        }
        // The statistic rounds both means (at most M) to single precision before R: each is
        // off by at most M * 2^-24, R (their difference over M / 2) by 4 * 2^-24 and its own
        // rounding.
        EXPECT_NEAR(ranks.statistic(n1, sum).r, want[static_cast<std::size_t>(n1 - 1)],
                    5.0 / 16777216.0)
            << n1;
      }
    }
  }
}

// The reaching sum is the first from which R reaches the given value.
TEST(SharedOrders, ReachingSumIsTheFirstThatReaches) {
  const stats::SquareMatrix dissimilarities = generate_matrix(30, Values::ties, 8);
  const stats::TwiceRanks ranks = twice_ranks_of(dissimilarities);
  for (std::int32_t n1 = 1; n1 < 30; n1 += 4) {
    for (const float r : {-0.9f, -0.01f, 0.0f, 0.123f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << "n1 " << n1 << ", r " << r);
      const std::int64_t reaching = ranks.reaching_sum(n1, r);
      ASSERT_LE(reaching, ranks.twice_total());
      EXPECT_GE(ranks.statistic(n1, reaching).r, r);
      if (reaching > 0) {
        EXPECT_LT(ranks.statistic(n1, reaching - 1).r, r);
      }
    }
  }
  // No split without pairs on both sides, and no NaN, is ever reached.
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(ranks.reaching_sum(0, -1.0f), kNone);
  EXPECT_EQ(ranks.reaching_sum(30, -1.0f), kNone);
  EXPECT_EQ(ranks.reaching_sum(5, std::nanf("")), kNone);
  EXPECT_EQ(ranks.reaching_sum(5, std::numeric_limits<float>::infinity()), kNone);
}

std::vector<driver::SplitResult> shared_scan(const driver::SharedScan& scan,
                                             const driver::RunParameters& parameters,
                                             std::int32_t threads,
                                             driver::SharedOrdersNull* null = nullptr) {
  std::vector<driver::SplitResult> splits;
  const driver::ScanStatus status =
      scan.scan(parameters, 42, [&](const driver::SplitResult& split) { splits.push_back(split); },
                null, {threads, 0});
  EXPECT_EQ(status, driver::ScanStatus::complete);
  return splits;
}

// The table against a straightforward count: each order drawn from its own stream, its R of
// every split from the pairs, hits where it reaches the observed R, p = (1 + hits) / (P + 1);
// the same bits for 1, 2 and 3 threads; with --zones, each order's largest R over the splits
// the zone search admits.
TEST(SharedOrders, TableFromTheSharedOrders) {
  const ScanCase cases[] = {
      {"ties", 12, Values::ties, 2, 3, 37},
      {"groups beyond the ends", 9, Values::distinct, -1, 0, 20},
      {"NaN values", 10, Values::nans, 1, 1, 17},
      {"one permutation", 6, Values::negative, 1, 1, 1},
      {"no permutations", 7, Values::ties, 1, 2, 0},
      {"negative permutations", 7, Values::ties, 1, 2, -4},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    driver::LoadedMatrix matrix{generate_matrix(c.n, c.values, 21), {}, {}};
    const stats::TwiceRanks ranks = twice_ranks_of(matrix.dissimilarities);
    const driver::SharedScan scan =
        std::move(driver::SharedScan::prepare(matrix, c.n, false).value());
    EXPECT_EQ(matrix.dissimilarities.dimension(), 0);  // freed once ranked
    const driver::RunParameters parameters{"", c.n, c.min_n1, c.min_n2, c.permutations};
    driver::SharedOrdersNull null;
    const std::vector<driver::SplitResult> splits = shared_scan(scan, parameters, 1, &null);
    const std::int64_t orders = std::max(c.permutations, 0);
    std::vector<std::int32_t> identity(static_cast<std::size_t>(c.n));
    std::iota(identity.begin(), identity.end(), 0);
    ASSERT_EQ(splits.size(), static_cast<std::size_t>(std::max(1, c.n - c.min_n1 - c.min_n2 + 1)));
    // Each order's largest standardised R over the zone search's splits.
    const stats::BetweenMoments moments = driver::rank_moments(ranks);
    std::vector<double> largest(static_cast<std::size_t>(orders),
                                std::numeric_limits<double>::quiet_NaN());
    for (std::size_t s = 0; s < splits.size(); ++s) {
      const std::int32_t n1 = c.min_n1 + static_cast<std::int32_t>(s);
      const std::int32_t group1 = std::clamp(n1, 0, c.n);
      const stats::SplitStatistic observed =
          ranks.statistic(group1, direct_between(ranks, identity, group1));
      std::int64_t hits = 0;
      for (std::int64_t k = 0; k < orders; ++k) {
        std::vector<std::int32_t> order = identity;
        stats::StreamRandom random(
            stats::child_key(driver::shared_orders_key(42), static_cast<std::uint64_t>(k)));
        stats::shuffle(order, random);
        const std::int64_t between = direct_between(ranks, order, group1);
        const float r = ranks.statistic(group1, between).r;
        if (r >= observed.r) ++hits;
        const double z = moments.standardised(group1, static_cast<double>(between) / 2.0);
        if (n1 >= std::max(c.min_n1, 1) && n1 <= c.n - std::max(c.min_n2, 1) &&
            !(z <= largest[static_cast<std::size_t>(k)])) {
          largest[static_cast<std::size_t>(k)] = z;
        }
      }
      const driver::SplitResult& got = splits[s];
      EXPECT_EQ(got.n1, n1);
      EXPECT_EQ(got.n2, c.n - n1);
      EXPECT_TRUE(same_bits(got.mrb, observed.mrb) && same_bits(got.mrw, observed.mrw) &&
                  same_bits(got.r, observed.r))
          << "n1 " << n1;
      EXPECT_EQ(got.hits, hits) << "n1 " << n1;
      EXPECT_EQ(got.p, stats::Extended::quotient(1 + hits, orders + 1)) << "n1 " << n1;
    }
    ASSERT_EQ(null.largest.size(), largest.size());
    for (std::size_t k = 0; k < largest.size(); ++k) {
      EXPECT_TRUE(null.largest[k] == largest[k] ||
                  (std::isnan(null.largest[k]) && std::isnan(largest[k])))
          << "order " << k;
    }
    for (const std::int32_t threads : {2, 3}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      const std::vector<driver::SplitResult> again = shared_scan(scan, parameters, threads);
      ASSERT_EQ(again.size(), splits.size());
      for (std::size_t s = 0; s < splits.size(); ++s) {
        EXPECT_TRUE(test_support::same_split(again[s], splits[s])) << s;
      }
    }
  }
}

}  // namespace
}  // namespace orvanel::engine_test

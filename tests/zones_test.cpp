// The zone search: keyed streams, the all-splits sweep, the scan-wide null against every order
// of small segments, binary segmentation, and the threads of the driver's step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "driver/zone_search.h"
#include "driver/zones.h"
#include "matrices.h"
#include "reference/literal_ranking.h"
#include "reference/literal_zones.h"
#include "stats/rank_transform.h"
#include "stats/stream_random.h"
#include "stats/zones.h"
#include "textio/zone_report.h"

namespace orvanel::stats {
namespace {

using engine_test::generate_matrix;
using engine_test::Values;

// The segment's ranks by the straightforward ranking.
SquareMatrix literal_segment_ranks(const SquareMatrix& dissimilarities, std::int32_t first,
                                   std::int32_t last) {
  const std::int32_t m = last - first + 1;
  SquareMatrix values(m);
  for (std::int32_t i = 1; i <= m; ++i) {
    for (std::int32_t j = 1; j <= m; ++j)
      values(i, j) = dissimilarities(first - 1 + i, first - 1 + j);
  }
  SquareMatrix ranks(m);
  reference::rank_transform(values, ranks, m);
  return ranks;
}

std::vector<std::int32_t> identity(std::int32_t m) {
  std::vector<std::int32_t> order(static_cast<std::size_t>(m));
  std::iota(order.begin(), order.end(), 0);
  return order;
}

std::vector<double> sweep_rs(const SegmentSweep& sweep, std::span<const std::int32_t> order) {
  std::vector<double> rs(static_cast<std::size_t>(sweep.split_count()));
  sweep.split_rs(order, rs);
  return rs;
}

std::vector<double> sweep_statistics(const SegmentSweep& sweep,
                                     std::span<const std::int32_t> order) {
  std::vector<double> values(static_cast<std::size_t>(sweep.split_count()));
  sweep.split_statistics(order, values);
  return values;
}

// The energy distance of a split of `order` straight from its definition: every pair visited,
// its dissimilarity added to the between or its group's within sum, each sum over its count.
double literal_energy(const SquareMatrix& values, std::span<const std::int32_t> order,
                      std::int32_t group1) {
  const auto m = static_cast<std::int32_t>(order.size());
  std::array<double, 3> sums{};  // between, within 1, within 2
  std::array<double, 3> counts{};
  for (std::int32_t a = 0; a < m; ++a) {
    for (std::int32_t b = a + 1; b < m; ++b) {
      const std::size_t kind = (a < group1) != (b < group1) ? 0 : a < group1 ? 1 : 2;
      sums[kind] +=
          values(order[static_cast<std::size_t>(a)] + 1, order[static_cast<std::size_t>(b)] + 1);
      ++counts[kind];
    }
  }
  const auto mean = [&](std::size_t kind) {
    return counts[kind] > 0 ? sums[kind] / counts[kind] : 0.0;
  };
  const double n1 = group1;
  const double n2 = m - group1;
  return n1 * n2 / m * (2 * mean(0) - mean(1) - mean(2));
}

TEST(StreamRandom, KnownDrawsOfTheGenerator) {
  // The first draws of PCG-XSH-RR seeded with 42 on sequence 54.
  StreamRandom random(42, 54);
  for (const std::uint32_t want :
       {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu}) {
    EXPECT_EQ(random.next(), want);
  }
}

TEST(StreamRandom, EachKeyItsOwnStream) {
  std::set<std::vector<std::uint32_t>> seen;
  for (const std::uint64_t key : {child_key(0, 0), child_key(0, 1), child_key(1, 0),
                                  child_key(child_key(7, 3), 4), child_key(child_key(7, 4), 3)}) {
    StreamRandom a(key);
    StreamRandom b(key);
    std::vector<std::uint32_t> draws;
    for (int k = 0; k < 8; ++k) {
      draws.push_back(a.next());
      ASSERT_EQ(draws.back(), b.next());
    }
    EXPECT_TRUE(seen.insert(draws).second) << "key " << key;
  }
}

// With bound 3 * 2^30, draw * bound >> 32 alone gives multiples of 3 half the time, and
// draw % bound gives values below 2^30 half the time; unbiased draws give each a third.
TEST(StreamRandom, BoundedDrawsWithoutBias) {
  constexpr std::uint32_t kBound = 3u << 30;
  constexpr int kDraws = 30000;
  StreamRandom random(child_key(11, 0));
  int multiples_of_three = 0;
  int low = 0;
  for (int k = 0; k < kDraws; ++k) {
    const std::uint32_t value = random.below(kBound);
    ASSERT_LT(value, kBound);
    multiples_of_three += value % 3 == 0 ? 1 : 0;
    low += value < (1u << 30) ? 1 : 0;
  }
  // A third, within five standard deviations (0.0027 each).
  EXPECT_NEAR(multiples_of_three / double{kDraws}, 1.0 / 3.0, 0.014);
  EXPECT_NEAR(low / double{kDraws}, 1.0 / 3.0, 0.014);
  for (const std::uint32_t bound : {1u, 2u, 7u, 0xFFFFFFFFu}) {
    for (int k = 0; k < 100; ++k) ASSERT_LT(random.below(bound), bound);
  }
}

// Exchanging each position with any position (not only those not yet fixed) favours some of the
// 24 orders of four by a quarter or more; Fisher-Yates gives each 1/24.
TEST(Shuffle, EveryOrderOfFourEquallyLikely) {
  constexpr int kShuffles = 48000;
  std::map<std::vector<std::int32_t>, int> counts;
  for (int k = 0; k < kShuffles; ++k) {
    StreamRandom random(child_key(5, static_cast<std::uint64_t>(k)));
    std::vector<std::int32_t> order = identity(4);
    shuffle(order, random);
    ++counts[order];
  }
  ASSERT_EQ(counts.size(), 24u);
  double chi_square = 0.0;
  const double expected = kShuffles / 24.0;
  for (const auto& [order, count] : counts) {
    chi_square += (count - expected) * (count - expected) / expected;
  }
  EXPECT_LT(chi_square, 49.7);  // 23 degrees of freedom, 0.1 % level
}

// Objects 3..7 of an 8-object matrix form two clusters, {3, 4, 5} and {6, 7}; the pairs of the
// segment, in row order, have dissimilarities ranking them 1, 2, 5, 6, 3, 7, 8, 9, 10, 4.
// The objects outside the segment are close to everything, so its own ranking is needed.
TEST(SegmentSweep, HandDerivedRForEverySplit) {
  SquareMatrix matrix(8);
  for (std::int32_t i = 1; i <= 8; ++i) {
    for (std::int32_t j = i + 1; j <= 8; ++j) matrix(i, j) = 0.05f * static_cast<float>(i + j);
  }
  const float ranks_in_row_order[] = {1, 2, 5, 6, 3, 7, 8, 9, 10, 4};
  std::size_t next = 0;
  for (std::int32_t i = 3; i <= 7; ++i) {
    for (std::int32_t j = i + 1; j <= 7; ++j) matrix(i, j) = 10.0f * ranks_in_row_order[next++];
  }
  const SquareMatrix ranks = segment_ranks(matrix, 3, 7);
  // Group 1 of the first k objects, M / 2 = 5:
  //  k=1: between {1,2,5,6} mean 3.5, within {3,7,8,9,10,4} mean 41/6: R = -2/3
  //  k=2: between {2,5,6,3,7,8} mean 31/6, within {1,9,10,4} mean 6:    R = -1/6
  //  k=3: between {5..10} mean 7.5, within {1,2,3,4} mean 2.5:          R = 1
  //  k=4: between {6,8,10,4} mean 7, within {1,2,3,5,7,9} mean 4.5:     R = 1/2
  // The reversed order puts the same partitions in the opposite order.
  struct Case {
    const char* name;
    ZoneMinima minima;
    std::vector<std::int32_t> order;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"every split", {1, 1}, {0, 1, 2, 3, 4}, {-2.0 / 3, -1.0 / 6, 1.0, 0.5}},
      {"minima below 1 count as 1", {0, -3}, {0, 1, 2, 3, 4}, {-2.0 / 3, -1.0 / 6, 1.0, 0.5}},
      {"minima 2 and 2", {2, 2}, {0, 1, 2, 3, 4}, {-1.0 / 6, 1.0}},
      {"minima 1 and 3", {1, 3}, {0, 1, 2, 3, 4}, {-2.0 / 3, -1.0 / 6}},
      {"reversed order", {1, 1}, {4, 3, 2, 1, 0}, {0.5, 1.0, -1.0 / 6, -2.0 / 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SegmentSweep sweep(ranks, c.minima);
    const std::vector<double> got = sweep_rs(sweep, c.order);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_DOUBLE_EQ(got[k], c.want[k]) << k;
    const std::vector<double> literal =
        reference::split_rs(ranks, c.order, sweep.smallest_split(), sweep.largest_split());
    EXPECT_EQ(got, literal);
  }
  const Observed observed = observe(SegmentSweep(ranks, {1, 1}));
  EXPECT_EQ(observed.best_k, 3);
  EXPECT_DOUBLE_EQ(observed.best_r, 1.0);
}

// Points 0, 1, 5, 6 on a line. After 2: between 5 + 6 + 4 + 5 = 20 over 4 pairs, within 1
// and 1, Q = 4/4 (2 x 5 - 1 - 1) = 8. After 1: between 1 + 5 + 6 = 12 over 3, the single
// object has no pairs within, the other three 4 + 5 + 1 = 10 over 3: Q = 3/4 (8 - 10/3) =
// 3.5; after 3 the same from the other end.
TEST(SegmentSweep, HandDerivedEnergy) {
  const double points[] = {0, 1, 5, 6};
  SquareMatrix matrix(4);
  for (std::int32_t i = 1; i <= 4; ++i) {
    for (std::int32_t j = 1; j <= 4; ++j) {
      matrix(i, j) = static_cast<float>(std::abs(points[i - 1] - points[j - 1]));
    }
  }
  const SegmentSweep sweep(matrix, {1, 1}, ZoneStatistic::distance);
  const std::vector<double> got = sweep_statistics(sweep, identity(4));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_DOUBLE_EQ(got[0], 3.5);
  EXPECT_DOUBLE_EQ(got[1], 8.0);
  EXPECT_DOUBLE_EQ(got[2], 3.5);
  const Observed observed = observe(sweep);
  EXPECT_EQ(observed.best_k, 2);
  EXPECT_TRUE(observed.rs.empty());
  EXPECT_TRUE(std::isnan(observed.best_r));

  // A NaN dissimilarity leaves no split a number: none wins, every order reaches them all.
  matrix(2, 3) = std::nanf("");
  const SquareMatrix with_nan = segment_values(matrix, 1, 4);
  const SegmentSweep undefined(with_nan, {1, 1}, ZoneStatistic::distance);
  const Observed none = observe(undefined);
  EXPECT_EQ(none.best_k, 1);
  const std::vector<std::int64_t> tally = tally_null(undefined, none, 5, 0, 9);
  EXPECT_EQ(segment_test(1, 4, 1, none, tally, 9).p, 1.0);
}

// Over every order of a segment, each split's standardised R has mean 0 and variance 1
// exactly: the moments are those of the permutation distribution itself.
TEST(SegmentSweep, StandardisedROverEveryOrder) {
  for (std::int32_t m = 3; m <= 7; ++m) {
    for (const Values values : {Values::distinct, Values::ties}) {
      SCOPED_TRACE(testing::Message() << "m=" << m << " " << engine_test::to_string(values));
      const SquareMatrix ranks =
          segment_ranks(generate_matrix(m, values, 40u + static_cast<std::uint32_t>(m)), 1, m);
      const SegmentSweep sweep(ranks, {1, 1});
      std::vector<double> sums(static_cast<std::size_t>(sweep.split_count()), 0.0);
      std::vector<double> squares(sums.size(), 0.0);
      double orders = 0;
      std::vector<std::int32_t> order = identity(m);
      do {
        const std::vector<double> statistics = sweep_statistics(sweep, order);
        for (std::size_t k = 0; k < sums.size(); ++k) {
          sums[k] += statistics[k];
          squares[k] += statistics[k] * statistics[k];
        }
        ++orders;
      } while (std::next_permutation(order.begin(), order.end()));
      for (std::size_t k = 0; k < sums.size(); ++k) {
        EXPECT_NEAR(sums[k] / orders, 0.0, 1e-12) << "split " << k + 1;
        EXPECT_NEAR(squares[k] / orders, 1.0, 1e-12) << "split " << k + 1;
      }
    }
  }
  // Every pair alike: no order changes a sum, and the statistic is 0.
  SquareMatrix alike(5);
  for (std::int32_t i = 1; i <= 5; ++i) {
    for (std::int32_t j = i + 1; j <= 5; ++j) alike(i, j) = 0.5f;
  }
  const SquareMatrix tied = segment_ranks(alike, 1, 5);
  EXPECT_EQ(sweep_statistics(SegmentSweep(tied, {1, 1}), identity(5)), std::vector<double>(4, 0.0));
}

TEST(SegmentSweep, SplitsThatCanBeMade) {
  struct Case {
    std::int32_t size;
    ZoneMinima minima;
    bool can;
  };
  const Case cases[] = {
      {2, {1, 1}, false},  // one pair, none within the groups
      {3, {1, 1}, true},  {5, {3, 2}, true},           {5, {3, 3}, false},
      {6, {-4, 0}, true}, {6, {2147483647, 1}, false}, {6, {1, 2147483647}, false},
      {0, {1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << c.minima.group1 << " " << c.minima.group2);
    EXPECT_EQ(can_split(c.size, c.minima), c.can);
    if (c.size > 0) {
      const SquareMatrix ranks(c.size);
      EXPECT_EQ(SegmentSweep(ranks, c.minima).split_count() > 0, c.can);
    }
  }
}

// The sweep against the literal sums, bit for bit: random orders of random segments, with and
// without ties, beyond the size where single-precision sums would round.
TEST(SegmentSweep, MatchesTheLiteralSumsForAnyOrder) {
  struct Case {
    std::int32_t n;
    std::int32_t first;
    std::int32_t last;
    Values values;
    ZoneMinima minima;
  };
  const Case cases[] = {
      {12, 1, 12, Values::distinct, {1, 1}},    {12, 4, 9, Values::ties, {2, 1}},
      {40, 2, 39, Values::ties, {3, 3}},        {30, 1, 30, Values::ties, {1, 5}},
      {150, 10, 140, Values::distinct, {7, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " segment " << c.first << ".." << c.last);
    const SquareMatrix matrix = generate_matrix(c.n, c.values, static_cast<std::uint32_t>(c.n));
    const SquareMatrix ranks = segment_ranks(matrix, c.first, c.last);
    const SquareMatrix literal_ranks = literal_segment_ranks(matrix, c.first, c.last);
    const std::int32_t m = c.last - c.first + 1;
    for (std::int32_t i = 1; i <= m; ++i) {
      for (std::int32_t j = 1; j <= m; ++j) ASSERT_EQ(ranks(i, j), literal_ranks(i, j));
    }
    const SegmentSweep sweep(ranks, c.minima);
    const SquareMatrix values = segment_values(matrix, c.first, c.last);
    const SegmentSweep distance(values, c.minima, ZoneStatistic::distance);
    std::mt19937 generator(3);
    std::vector<std::int32_t> order = identity(m);
    for (int k = 0; k < 20; ++k) {
      EXPECT_EQ(
          sweep_rs(sweep, order),
          reference::split_rs(literal_ranks, order, sweep.smallest_split(), sweep.largest_split()));
      const std::vector<double> energies = sweep_statistics(distance, order);
      for (std::int32_t group1 = distance.smallest_split(); group1 <= distance.largest_split();
           ++group1) {
        const double want = literal_energy(values, order, group1);
        // Q near 0 is a difference of nearly equal means: an absolute bound there.
        EXPECT_NEAR(energies[static_cast<std::size_t>(group1 - distance.smallest_split())], want,
                    1e-9 * (1.0 + std::abs(want)));
      }
      std::shuffle(order.begin(), order.end(), generator);
    }
  }
}

// For m <= 8, every order of the segment gives the exact null distribution of T*; the sampled
// null must agree with it at every threshold, within five standard deviations.
TEST(ScanWideNull, SampledNullMatchesEveryOrder) {
  constexpr std::int64_t kSamples = 20000;
  for (std::int32_t m = 4; m <= 8; ++m) {
    for (const Values values : {Values::distinct, Values::ties}) {
      SCOPED_TRACE(testing::Message() << "m=" << m << " " << engine_test::to_string(values));
      const SquareMatrix matrix = generate_matrix(m, values, 100u + static_cast<std::uint32_t>(m));
      const SquareMatrix ranks = segment_ranks(matrix, 1, m);
      const ZoneMinima minima{m >= 6 ? 2 : 1, 1};
      const SegmentSweep sweep(ranks, minima);
      const Observed observed = observe(sweep);
      const std::vector<double>& thresholds = observed.sorted_statistics;

      std::vector<std::int64_t> reaching(thresholds.size(), 0);
      std::int64_t orders = 0;
      std::vector<std::int32_t> order = identity(m);
      do {
        const double largest = largest_statistic(sweep_statistics(sweep, order));
        for (std::size_t c = 0; c < thresholds.size(); ++c) {
          reaching[c] += largest >= thresholds[c] ? 1 : 0;
        }
        ++orders;
      } while (std::next_permutation(order.begin(), order.end()));

      const std::vector<std::int64_t> tally =
          tally_null(sweep, observed, segment_key(9, 1, m), 0, kSamples);
      EXPECT_EQ(std::accumulate(tally.begin(), tally.end(), std::int64_t{0}), kSamples);
      std::int64_t sampled = kSamples;
      for (std::size_t c = 0; c < thresholds.size(); ++c) {
        sampled -= tally[c];  // those with more than c thresholds at or below T*
        const double exact = static_cast<double>(reaching[c]) / static_cast<double>(orders);
        const double deviation = std::sqrt(exact * (1 - exact) / kSamples);
        EXPECT_NEAR(static_cast<double>(sampled) / kSamples, exact, 5 * deviation + 1e-9)
            << "threshold " << thresholds[c];
      }
      const SegmentTest test =
          segment_test(1, m, sweep.smallest_split(), observed, tally, kSamples);
      const auto best = static_cast<std::size_t>(observed.best_k - sweep.smallest_split());
      EXPECT_EQ(test.p, test.split_p[best]);
      EXPECT_EQ(test.after, observed.best_k);
    }
  }
}

// p = (1 + #{T* >= R}) / (P + 1): a segment whose every split ties reaches it with every
// permutation, so every p is 1; without permutations every p is 1 too.
TEST(ScanWideNull, PCountsTheObservedOrder) {
  SquareMatrix tied(6);
  for (std::int32_t i = 1; i <= 6; ++i) {
    for (std::int32_t j = i + 1; j <= 6; ++j) tied(i, j) = 0.5f;
  }
  const SquareMatrix distinct = generate_matrix(6, Values::distinct, 4);
  for (const SquareMatrix* matrix : std::vector<const SquareMatrix*>{&tied, &distinct}) {
    const SquareMatrix ranks = segment_ranks(*matrix, 1, 6);
    const SegmentSweep sweep(ranks, {1, 1});
    const Observed observed = observe(sweep);
    for (const std::int64_t permutations : {0, -3, 19}) {
      SCOPED_TRACE(permutations);
      const std::vector<std::int64_t> tally =
          tally_null(sweep, observed, 1, 0, std::max<std::int64_t>(permutations, 0));
      const SegmentTest test =
          segment_test(1, 6, sweep.smallest_split(), observed, tally, permutations);
      if (matrix == &tied || permutations <= 0) {
        EXPECT_EQ(test.split_p, std::vector<double>(5, 1.0));
      }
      for (const double p : test.split_p) {
        EXPECT_GE(p, 1.0 / static_cast<double>(std::max<std::int64_t>(permutations, 0) + 1));
        EXPECT_LE(p, 1.0);
      }
    }
  }
  // All R tie at 0: the first split is the best.
  const SquareMatrix tied_ranks = segment_ranks(tied, 1, 6);
  EXPECT_EQ(observe(SegmentSweep(tied_ranks, {2, 1})).best_k, 2);
}

// Tallies of consecutive ranges add up to the tally of the whole: the cut into threads cannot
// change a p.
TEST(ScanWideNull, TalliesOfRangesAddUp) {
  const SquareMatrix ranks = segment_ranks(generate_matrix(25, Values::ties, 8), 1, 25);
  const SegmentSweep sweep(ranks, {3, 3});
  const Observed observed = observe(sweep);
  const std::vector<std::int64_t> whole = tally_null(sweep, observed, 77, 0, 300);
  std::vector<std::int64_t> summed(whole.size(), 0);
  for (const auto& [begin, end] : {std::pair{0, 7}, {7, 8}, {8, 200}, {200, 300}}) {
    const std::vector<std::int64_t> part = tally_null(sweep, observed, 77, begin, end);
    for (std::size_t c = 0; c < summed.size(); ++c) summed[c] += part[c];
  }
  EXPECT_EQ(summed, whole);
  EXPECT_NE(tally_null(sweep, observed, 78, 0, 300), whole);
}

// Binary segmentation over made-up tests: which segments are tested, in which order, and
// the zones that remain.
TEST(FindZones, TestsInOrderAndZones) {
  struct Result {
    std::int32_t after;
    double p;
  };
  struct Case {
    const char* name;
    std::int32_t n;
    ZoneMinima minima;
    std::map<std::pair<std::int32_t, std::int32_t>, Result> results;  // by segment
    std::vector<std::pair<std::int32_t, std::int32_t>> want_tests;
    std::vector<bool> want_accepted;
    std::vector<std::pair<std::int32_t, std::int32_t>> want_zones;
  };
  const Case cases[] = {
      {"nothing significant", 10, {1, 1}, {{{1, 10}, {4, 0.2}}}, {{1, 10}}, {false}, {{1, 10}}},
      {"nested breaks, first part first",
       12,
       {1, 1},
       {{{1, 12}, {4, 0.01}},
        {{1, 4}, {2, 0.3}},
        {{5, 12}, {9, 0.04}},
        {{5, 9}, {6, 0.5}},
        {{10, 12}, {10, 0.06}}},
       {{1, 12}, {1, 4}, {5, 12}, {5, 9}, {10, 12}},
       {true, false, true, false, false},
       {{1, 4}, {5, 9}, {10, 12}}},
      {"p equal to alpha is accepted",
       6,
       {1, 1},
       {{{1, 6}, {3, 0.05}}, {{1, 3}, {1, 1.0}}, {{4, 6}, {5, 1.0}}},
       {{1, 6}, {1, 3}, {4, 6}},
       {true, false, false},
       {{1, 3}, {4, 6}}},
      {"parts too small for the minima are not tested",
       10,
       {3, 3},
       {{{1, 10}, {4, 0.001}}, {{5, 10}, {7, 0.001}}},
       {{1, 10}, {5, 10}},
       {true, true},
       {{1, 4}, {5, 7}, {8, 10}}},
      {"a sequence too short is one zone", 2, {1, 1}, {}, {}, {}, {{1, 2}}},
      {"one object", 1, {1, 1}, {}, {}, {}, {{1, 1}}},
      {"no objects", 0, {1, 1}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::int32_t, std::int32_t>> made;
    const ZoneSearch search =
        find_zones(c.n, c.minima, 0.05, [&](std::int32_t first, std::int32_t last) {
          made.emplace_back(first, last);
          const Result result = c.results.at({first, last});
          SegmentTest test;
          test.first = first;
          test.last = last;
          test.after = result.after;
          test.p = result.p;
          return test;
        });
    EXPECT_EQ(made, c.want_tests);
    std::vector<std::pair<std::int32_t, std::int32_t>> tested;
    std::vector<bool> accepted;
    for (const SegmentTest& test : search.tests) {
      tested.emplace_back(test.first, test.last);
      accepted.push_back(test.accepted);
    }
    EXPECT_EQ(tested, c.want_tests);
    EXPECT_EQ(accepted, c.want_accepted);
    std::vector<std::pair<std::int32_t, std::int32_t>> zones;
    for (const Zone& zone : search.zones) zones.emplace_back(zone.first, zone.last);
    EXPECT_EQ(zones, c.want_zones);
  }
}

}  // namespace
}  // namespace orvanel::stats

namespace orvanel::driver {
namespace {

TEST(ZonesFileName, BesideTheResultFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"orvanel.out", "orvanel.zones.csv"},
      {"results/a.csv", "results/a.zones.csv"},
      {"a", "a.zones.csv"},
      {"data.d/run", "data.d/run.zones.csv"},
      {".hidden", ".hidden.zones.csv"},
      {"/tmp/x.tar.gz", "/tmp/x.tar.zones.csv"},
      {"dir/", "dir/.zones.csv"},
      {"data.d\\run", "data.d\\run.zones.csv"},
      {"results\\a.csv", "results\\a.zones.csv"},
      {"d:run", "d:run.zones.csv"},
      {"d:.out", "d:.out.zones.csv"},
      {"c:\\runs.d\\x", "c:\\runs.d\\x.zones.csv"},
      {"c:\\x.out", "c:\\x.zones.csv"},
  };
  for (const auto& [result_file, want] : cases) EXPECT_EQ(zones_file_name(result_file), want);
}

constexpr std::int32_t kN = 36;

// Three planted zones of 12 objects.
stats::SquareMatrix planted_zones() {
  stats::SquareMatrix matrix(kN);
  std::mt19937 generator(13);
  std::uniform_real_distribution<float> noise(0.0f, 1.0f);
  for (std::int32_t i = 1; i <= kN; ++i) {
    for (std::int32_t j = i + 1; j <= kN; ++j) {
      const bool same_zone = (i - 1) / 12 == (j - 1) / 12;
      matrix(i, j) = (same_zone ? 0.0f : 1.5f) + noise(generator);
    }
  }
  return matrix;
}

// The search must find the planted zones with either statistic, and give the same tests for
// any number of threads.
TEST(SearchZones, SameResultForAnyNumberOfThreads) {
  const stats::SquareMatrix matrix = planted_zones();
  stats::SquareMatrix ranks(kN);
  stats::rank_transform(matrix, ranks, kN);
  const RunParameters parameters{"", kN, 3, 3, 99};
  for (const stats::ZoneStatistic statistic :
       {stats::ZoneStatistic::rank, stats::ZoneStatistic::distance}) {
    SCOPED_TRACE(textio::statistic_name(statistic));
    const textio::Outcome<stats::ZoneSearch> one =
        search_zones(matrix, ranks, {}, parameters, 0.05, statistic, 1234, {.threads = 1});
    ASSERT_TRUE(one.ok());
    std::vector<std::pair<std::int32_t, std::int32_t>> zones;
    for (const stats::Zone& zone : one.value().zones) zones.emplace_back(zone.first, zone.last);
    EXPECT_EQ(zones,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 12}, {13, 24}, {25, 36}}));
    for (const std::int32_t threads : {2, 3, 7, 150}) {
      SCOPED_TRACE(threads);
      const textio::Outcome<stats::ZoneSearch> other =
          search_zones(matrix, ranks, {}, parameters, 0.05, statistic, 1234, {.threads = threads});
      ASSERT_TRUE(other.ok());
      ASSERT_EQ(other.value().tests.size(), one.value().tests.size());
      for (std::size_t t = 0; t < one.value().tests.size(); ++t) {
        const stats::SegmentTest& a = one.value().tests[t];
        const stats::SegmentTest& b = other.value().tests[t];
        EXPECT_EQ(a.first, b.first);
        EXPECT_EQ(a.after, b.after);
        EXPECT_EQ(a.split_p, b.split_p);
        EXPECT_EQ(a.split_statistics, b.split_statistics);
      }
    }
  }
}

// The whole sequence's test shows the table's R (single precision) of its best split, which
// is the split of the largest standardised R, the first among equals; the table never moves
// it, and the p of every split stays the sweep's.
TEST(SearchZones, WholeSequenceShowsTheTablesR) {
  const stats::SquareMatrix matrix = planted_zones();
  stats::SquareMatrix ranks(kN);
  stats::rank_transform(matrix, ranks, kN);
  const RunParameters parameters{"", kN, 3, 3, 99};
  stats::RandomSource random(5);
  std::vector<SplitResult> table;
  ASSERT_EQ(scan_splits(ranks, parameters, random,
                        [&](const SplitResult& split) { table.push_back(split); }),
            ScanStatus::complete);
  const auto whole_test = [&](std::span<const SplitResult> splits) {
    const textio::Outcome<stats::ZoneSearch> search = search_zones(
        matrix, ranks, splits, parameters, 0.05, stats::ZoneStatistic::rank, 99, {.threads = 2});
    EXPECT_TRUE(search.ok());
    return search.value().tests.front();
  };
  const stats::SegmentTest own = whole_test({});
  const auto best = std::max_element(own.split_statistics.begin(), own.split_statistics.end());
  EXPECT_EQ(own.after, own.smallest_split + (best - own.split_statistics.begin()));
  EXPECT_EQ(own.statistic, *best);

  std::vector<SplitResult> moved = table;
  moved[static_cast<std::size_t>(own.after - 3)].r = 0.125f;
  moved[4].r = 2.0f;  // n1 = 7, far from the best split
  for (const std::vector<SplitResult>* splits : {&table, &moved}) {
    const stats::SegmentTest test = whole_test(*splits);
    EXPECT_EQ(test.after, own.after);
    EXPECT_EQ(test.r, (*splits)[static_cast<std::size_t>(own.after - 3)].r);
    EXPECT_EQ(test.split_p, own.split_p);
    EXPECT_EQ(test.p, own.p);
  }
}

}  // namespace
}  // namespace orvanel::driver

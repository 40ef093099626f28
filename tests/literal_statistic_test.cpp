// The straightforward group design, R statistic and relabelling of objects.
#include "reference/literal_statistic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace orvanel::reference {
namespace {

// Builds a symmetric rank matrix with 1-based indices. pairs holds the n(n - 1)/2 upper-triangle
// ranks in row order, and each is written to both (i, j) and (j, i); every diagonal cell is -1.
// For n = 3 and pairs {1, 2, 3} this gives (1,2) = 1, (1,3) = 2 and (2,3) = 3.
SquareMatrix rank_matrix(std::int32_t n, const std::vector<float>& pairs) {
  SquareMatrix m(n);
  std::size_t next = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    m(i, i) = -1.0f;
    for (std::int32_t j = i + 1; j <= n; ++j) {
      m(i, j) = pairs[next];
      // next advances only here, after the mirror cell has received the same rank.
      m(j, i) = pairs[next++];
    }
  }
  return m;
}

struct RCase {
  const char* name;
  std::int32_t n;
  std::int32_t n1;
  std::vector<float> ranks;  // upper triangle in row order
  // Expected outputs: the mean rank of the pairs across the two groups, the mean rank of the pairs
  // inside a group, and R. A mean is NaN when it has no pair to average.
  float mrb;
  float mrw;
  // R is the difference of the two means over n(n - 1)/4. In the first case this is (4.5 - 1.5) /
  // (4 * 3 / 4) = 1.
  float r;
};

TEST(RStatistic, MeansAndR) {
  // NaN never equals itself, so expected NaNs are matched through std::isnan in the lambda below.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const RCase cases[] = {
      // pairs {1,2} {1,3} {1,4} {2,3} {2,4} {3,4}; within for n1 = 2: {1,2} and {3,4}
      {"between above within", 4, 2, {1, 3, 4, 5, 6, 2}, 4.5f, 1.5f, 1.0f},
      {"between below within", 4, 2, {5, 1, 2, 3, 4, 6}, 2.5f, 5.5f, -1.0f},
      {"all tied", 4, 2, {3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f}, 3.5f, 3.5f, 0.0f},
      // n1 = 1: within is {2,3} alone, between {1,2} and {1,3}
      {"one object first", 3, 1, {1, 2, 3}, 1.5f, 3.0f, -1.0f},
      {"no within pair", 2, 1, {1}, 1.0f, nan, nan},
      {"no between pair", 3, 0, {1, 2, 3}, nan, 2.0f, nan},
      {"group one is everything", 3, 3, {1, 2, 3}, nan, 2.0f, nan},
      // within {1,2} {3,4} {3,5} {4,5} = 1 8 9 10; R = (27/6 - 28/4) / (5 * 4 / 4)
      {"five objects", 5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4.5f, 7.0f, -0.5f},
  };
  for (const RCase& c : cases) {
    SCOPED_TRACE(c.name);
    SquareMatrix design(c.n);
    // The second size is n - n1. The "n2 is not consulted" case below shows that build_design's
    // result does not change with it.
    const std::array<std::int32_t, 2> sizes = {c.n1, c.n - c.n1};
    build_design(design, c.n, sizes);
    // Both outputs start at -1, a value no case expects, so an output the call leaves unwritten
    // fails the checks.
    float mrb = -1.0f;
    float mrw = -1.0f;
    const float r = r_statistic(rank_matrix(c.n, c.ranks), design, c.n, mrb, mrw);
    // Exact float comparison is used because every expected value here is a multiple of 0.5.
    const auto same = [](float got, float want) {
      return std::isnan(want) ? std::isnan(got) : got == want;
    };
    EXPECT_TRUE(same(mrb, c.mrb)) << mrb;
    EXPECT_TRUE(same(mrw, c.mrw)) << mrw;
    EXPECT_TRUE(same(r, c.r)) << r;
  }
}

// Collects the cells strictly below the diagonal row by row, (2,1), (3,1), (3,2) and so on, which
// is the order of Case::want.
std::vector<float> lower_triangle(const SquareMatrix& m) {
  std::vector<float> values;
  for (std::int32_t i = 2; i <= m.dimension(); ++i) {
    for (std::int32_t j = 1; j < i; ++j) values.push_back(m(i, j));
  }
  return values;
}

TEST(BuildDesign, MarksBetweenPairsOnly) {
  struct Case {
    const char* name;
    std::int32_t n;
    std::array<std::int32_t, 2> sizes;
    std::vector<float> want;  // lower triangle: (2,1) (3,1) (3,2) (4,1) (4,2) (4,3)
  };
  // A 1 marks a pair inside one group and -1 a pair across the groups, with objects 1..n1 forming
  // the first group. A first size of zero or less, or above n, puts every pair in one group, even
  // at the int32 extremes.
  const Case cases[] = {
      {"two and two", 4, {2, 2}, {1, -1, -1, -1, -1, 1}},
      {"n2 is not consulted", 4, {2, 99}, {1, -1, -1, -1, -1, 1}},
      {"one first", 4, {1, 3}, {-1, -1, 1, -1, 1, 1}},
      {"empty first group", 4, {0, 4}, {1, 1, 1, 1, 1, 1}},
      {"negative first group", 4, {-5, 9}, {1, 1, 1, 1, 1, 1}},
      {"first group past the end", 4, {7, -3}, {1, 1, 1, 1, 1, 1}},
      {"extreme sizes", 4, {2147483647, -2147483647 - 1}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SquareMatrix design(c.n);
    for (std::int32_t i = 1; i <= c.n; ++i) {
      // Every cell starts at 5 so that the checks below see exactly which cells build_design
      // writes.
      for (std::int32_t j = 1; j <= c.n; ++j) design(i, j) = 5.0f;  // stale content
    }
    build_design(design, c.n, c.sizes);
    EXPECT_EQ(lower_triangle(design), c.want);
    // Only the strictly lower triangle is written; the diagonal and the upper triangle keep their
    // stale 5.
    for (std::int32_t i = 1; i <= c.n; ++i) {
      for (std::int32_t j = i; j <= c.n; ++j) EXPECT_EQ(design(i, j), 5.0f);
    }
  }
}

// Ranks 1, 2, ..., M in row order.
SquareMatrix symmetric_ranks(std::int32_t n) {
  // For n = 0 or 1 this size is zero, so the matrix has no off-diagonal pair.
  std::vector<float> pairs(static_cast<std::size_t>(n * (n - 1) / 2));
  std::iota(pairs.begin(), pairs.end(), 1.0f);
  return rank_matrix(n, pairs);
}

// Reads the cells strictly above the diagonal in the row order that rank_matrix consumes, so
// upper_triangle(symmetric_ranks(n)) is 1, 2, ..., M.
std::vector<float> upper_triangle(const SquareMatrix& m) {
  std::vector<float> values;
  for (std::int32_t i = 1; i <= m.dimension(); ++i) {
    for (std::int32_t j = i + 1; j <= m.dimension(); ++j) values.push_back(m(i, j));
  }
  return values;
}

TEST(PermuteObjects, KeepsSymmetryDiagonalAndRanks) {
  for (const std::int32_t n : {3, 5, 8}) {
    SCOPED_TRACE(n);
    SquareMatrix ranks = symmetric_ranks(n);
    std::vector<float> before = upper_triangle(ranks);
    // Sorting reduces the ranks to a multiset, so the comparison holds however a relabelling moved
    // them.
    std::sort(before.begin(), before.end());
    RandomSource random(7);
    bool moved = false;
    for (int call = 0; call < 20; ++call) {
      permute_objects(ranks, n, random);
      for (std::int32_t i = 1; i <= n; ++i) {
        ASSERT_EQ(ranks(i, i), -1.0f);
        for (std::int32_t j = 1; j <= n; ++j) ASSERT_EQ(ranks(i, j), ranks(j, i));
      }
      std::vector<float> after = upper_triangle(ranks);
      // moved records whether any of the 20 successive calls left an order other than the starting
      // one. If no call ever changes anything, the final check fails.
      moved = moved || after != upper_triangle(symmetric_ranks(n));
      std::sort(after.begin(), after.end());
      ASSERT_EQ(after, before);
    }
    EXPECT_TRUE(moved);
  }
}

TEST(PermuteObjects, DrawsTwiceTheDimension) {
  for (const std::int32_t n : {-1, 0, 1, 2, 3, 10}) {
    SCOPED_TRACE(n);
    // The matrix dimension is clamped at zero, while permute_objects still receives n itself,
    // including -1.
    SquareMatrix ranks = symmetric_ranks(std::max(n, 0));
    RandomSource permuting(99);
    RandomSource counting(99);
    permute_objects(ranks, n, permuting);
    // permute_objects must consume exactly 2n draws, and none for n of zero or less. A second
    // source with the same seed, drawn that many times, must therefore end in the same state.
    for (std::int32_t k = 0; k < 2 * std::max(n, 0); ++k) counting.draw();
    EXPECT_EQ(permuting.state(), counting.state());
  }
}

// With two objects the only pair {1,2} maps onto itself under any exchange, and with one object
// there is no pair. Ten calls therefore leave the ranks as built.
TEST(PermuteObjects, OneAndTwoObjectsNeverChange) {
  for (const std::int32_t n : {1, 2}) {
    SquareMatrix ranks = symmetric_ranks(n);
    RandomSource random(3);
    for (int call = 0; call < 10; ++call) permute_objects(ranks, n, random);
    EXPECT_EQ(upper_triangle(ranks), upper_triangle(symmetric_ranks(n)));
    EXPECT_EQ(ranks(1, 1), -1.0f);
  }
}

// The exchange order: with seed 1 (its first draw, 41, discarded as at start-up) one call for
// n = 3 draws 18467, 6334, 26500, 19169, 15724, 11478, which pick the objects 2, 1, 3, 2, 2, 2.
// So it exchanges 1<->2, 2<->1, keeps 3, exchanges 1<->2, keeps 2, exchanges 3<->2. With three
// objects an exchange of j and d trades the ranks of the pairs {j, k} and {d, k} of the third
// object k: {1,3}<->{2,3} three times, then {1,3}<->{1,2}.
TEST(PermuteObjects, ExchangeOrderOfOneCall) {
  SquareMatrix ranks = symmetric_ranks(3);  // {1,2}=1, {1,3}=2, {2,3}=3
  RandomSource random(1);
  random.draw();
  permute_objects(ranks, 3, random);
  // Traced: three swaps of {1,3} and {2,3} leave {1,3} = 3 and {2,3} = 2. Swapping {1,3} with
  // {1,2} then gives {1,2} = 3 and {1,3} = 1.
  EXPECT_EQ(ranks(1, 2), 3.0f);
  EXPECT_EQ(ranks(1, 3), 1.0f);
  EXPECT_EQ(ranks(2, 3), 2.0f);
}

}  // namespace
}  // namespace orvanel::reference

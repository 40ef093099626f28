// The statistic of a split from its class sums: the means and R, rounded as extended precision
// rounds them, on every machine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "stats/permutation_engine.h"
#include "support/same_bits.h"

namespace orvanel::stats {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A NaN made by the arithmetic (0 / 0) has the processor's sign and payload.
using test_support::same_bits_or_both_nan;

void expect_statistic(const SplitStatistic& got, float mrb, float mrw, float r) {
  EXPECT_TRUE(same_bits_or_both_nan(got.mrb, mrb)) << got.mrb << " for mrb " << mrb;
  EXPECT_TRUE(same_bits_or_both_nan(got.mrw, mrw)) << got.mrw << " for mrw " << mrw;
  EXPECT_TRUE(same_bits_or_both_nan(got.r, r)) << got.r << " for R " << r;
}

struct SumsCase {
  const char* name;
  float between_sum;
  std::int64_t between_count;
  float within_sum;
  std::int64_t within_count;
  std::int32_t n;
  float mrb;
  float mrw;
  float r;
};

// Hand-derived; a quotient that is not exact is the nearest single-precision value, written as a
// single-precision division (one rounding of the same exact quotient).
TEST(SplitStatistic, FromSums) {
  const SumsCase cases[] = {
      // n = 4, n1 = 2: between pairs ranked 3..6, within 1 and 2; R = (4.5 - 1.5) / 3
      {"between above within", 18, 4, 3, 2, 4, 4.5f, 1.5f, 1.0f},
      {"between below within", 10, 4, 11, 2, 4, 2.5f, 5.5f, -1.0f},
      {"all tied", 14, 4, 7, 2, 4, 3.5f, 3.5f, 0.0f},
      // n = 5, n1 = 2: R = (4.5 - 7) / 5
      {"five objects", 27, 6, 28, 4, 5, 4.5f, 7.0f, -0.5f},
      // mrb = 10/3, mrw = 2, R = (mrb - 2) / (3 * 2 / 4)
      {"inexact means", 10, 3, 2, 1, 3, 10.0f / 3.0f, 2.0f, (10.0f / 3.0f - 2.0f) / 1.5f},
      {"no within pair", 1, 1, 0, 0, 2, 1.0f, kNaN, kNaN},
      {"no between pair", 0, 0, 6, 3, 3, kNaN, 2.0f, kNaN},
      {"no pair at all", 0, 0, 0, 0, 1, kNaN, kNaN, kNaN},
      {"NaN sum", kNaN, 2, 3, 1, 3, kNaN, 3.0f, kNaN},
  };
  for (const SumsCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_statistic(
        statistic_from_sums(c.between_sum, c.between_count, c.within_sum, c.within_count, c.n),
        c.mrb, c.mrw, c.r);
  }
}

// Exact sums, given twice: the same means and R as from single-precision sums wherever those are
// exact, and exact where they would not be.
TEST(SplitStatistic, FromTwiceSums) {
  const SumsCase cases[] = {
      {"between above within", 18, 4, 3, 2, 4, 4.5f, 1.5f, 1.0f},
      {"halves", 17.5f, 5, 7.5f, 3, 4, 3.5f, 2.5f, 1.0f / 3.0f},
      {"inexact means", 10, 3, 2, 1, 3, 10.0f / 3.0f, 2.0f, (10.0f / 3.0f - 2.0f) / 1.5f},
      {"no within pair", 1, 1, 0, 0, 2, 1.0f, kNaN, kNaN},
      {"no between pair", 0, 0, 6, 3, 3, kNaN, 2.0f, kNaN},
  };
  for (const SumsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto twice = [](float sum) { return static_cast<Int128>(2 * sum); };
    const SplitStatistic got = statistic_from_twice_sums(twice(c.between_sum), c.between_count,
                                                         twice(c.within_sum), c.within_count, c.n);
    expect_statistic(got, c.mrb, c.mrw, c.r);
  }
  // 2^24 + 1 in single precision would be 2^24; a sum beyond 64 bits is still divided exactly.
  expect_statistic(statistic_from_twice_sums(2 * ((1 << 24) + 1), 1, Int128{3} << 70, 3, 4),
                   16777216.0f, 0x1p69f, (16777216.0f - 0x1p69f) / 3.0f);
}

// Random class sums against the processor's extended format, where `long double` is that.
TEST(SplitStatistic, SameAsExtendedPrecision) {
  if (std::numeric_limits<long double>::digits != 64) {
    GTEST_SKIP() << "long double is not the extended format here";
  }
  std::mt19937_64 generator(77);
  for (int k = 0; k < 300000; ++k) {
    const auto n = static_cast<std::int32_t>(generator() % 46000 + 3);  // sums below 2^62
    const std::int64_t pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
    const auto between_count =
        static_cast<std::int64_t>(generator() % static_cast<std::uint64_t>(pairs - 1)) + 1;
    const std::int64_t within_count = pairs - between_count;
    // Sums that are multiples of 0.5 up to about the largest that ranks of n objects reach.
    const auto sum = [&](std::int64_t count) {
      return static_cast<std::int64_t>(generator() % static_cast<std::uint64_t>(count * pairs * 2));
    };
    const std::int64_t twice_between = sum(between_count);
    const std::int64_t twice_within = sum(within_count);
    const auto extended = [&](long double between, long double within) {
      SplitStatistic want;
      want.mrb = static_cast<float>(between / static_cast<long double>(between_count));
      want.mrw = static_cast<float>(within / static_cast<long double>(within_count));
      want.r = static_cast<float>((static_cast<long double>(want.mrb) - want.mrw) /
                                  (static_cast<long double>(n) * (n - 1) / 4));
      return want;
    };
    SCOPED_TRACE(testing::Message()
                 << "n " << n << ", twice sums " << twice_between << " / " << between_count
                 << " and " << twice_within << " / " << within_count);
    const SplitStatistic exact = extended(static_cast<long double>(twice_between) / 2,
                                          static_cast<long double>(twice_within) / 2);
    const SplitStatistic got =
        statistic_from_twice_sums(twice_between, between_count, twice_within, within_count, n);
    ASSERT_TRUE(same_bits_or_both_nan(got.mrb, exact.mrb) &&
                same_bits_or_both_nan(got.mrw, exact.mrw) && same_bits_or_both_nan(got.r, exact.r));
    const auto between_sum = static_cast<float>(twice_between / 2);
    const auto within_sum = static_cast<float>(twice_within / 2);
    const SplitStatistic rounded = extended(between_sum, within_sum);
    const SplitStatistic from_floats =
        statistic_from_sums(between_sum, between_count, within_sum, within_count, n);
    ASSERT_TRUE(same_bits_or_both_nan(from_floats.mrb, rounded.mrb) &&
                same_bits_or_both_nan(from_floats.mrw, rounded.mrw) &&
                same_bits_or_both_nan(from_floats.r, rounded.r));
  }
}

}  // namespace
}  // namespace orvanel::stats

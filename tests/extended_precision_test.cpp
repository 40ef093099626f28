// Extended-format arithmetic in integers: hand-derived roundings on every machine, and large
// tables against the processor's extended format where `long double` is that format.
#include "stats/extended_precision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "support/same_bits.h"

namespace orvanel::stats {
namespace {

constexpr bool kLongDoubleIsExtended = std::numeric_limits<long double>::digits == 64;

// The exact value of an extended number as two doubles: its double rounding and the rest, which
// is exact in double (a 64-bit significand less its 53-bit rounding).
struct Parts {
  double high;
  double low;
  bool operator==(const Parts&) const = default;
};

Parts parts_of(const Extended& x) {
  const double high = x.to_double();
  return {high, (x - Extended::of(high)).to_double()};
}

Parts parts_of(long double x) {
  const auto high = static_cast<double>(x);
  return {high, static_cast<double>(x - high)};
}

std::ostream& operator<<(std::ostream& out, const Parts& parts) {
  return out << std::hexfloat << parts.high << " + " << parts.low << std::defaultfloat;
}

// A NaN made by the arithmetic (0 / 0) has the processor's sign and payload.
using test_support::same_bits_or_both_nan;

TEST(Extended, ExactValuesComeBackUnchanged) {
  const double values[] = {0.0,       -0.0, 1.0,       -2.5,  0x1.fffffffffffffp1023,
                           0x1p-1074, 0.1,  1.0 / 3.0, -7e300};
  for (const double value : values) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(same_bits_or_both_nan(Extended::of(value).to_double(), value));
    EXPECT_TRUE(same_bits_or_both_nan(Extended::of(value).scaled(3).scaled(-3).to_double(), value));
  }
  EXPECT_EQ(Extended::quotient(INT64_MIN, 1).to_double(), -0x1p63);
  EXPECT_EQ(Extended::quotient(static_cast<Int128>(1) << 100, 1).to_double(), 0x1p100);
}

// Where holding the value in 64 bits first makes a difference, and where it does not.
TEST(Extended, RoundsTwiceWhenStored) {
  // 1 + 2^-53 + 2^-66 keeps 1 + 2^-53 in 64 bits, a tie in double that goes to the even 1.0;
  // rounded once it would be 1 + 2^-52.
  const Extended x = Extended::of(1.0) + Extended::of(0x1p-53) + Extended::of(0x1p-66);
  EXPECT_EQ(x.to_double(), 1.0);
  EXPECT_EQ((Extended::of(1.0) + Extended::of(0x1p-53)).to_double(), 1.0);
  EXPECT_EQ((Extended::of(1.0) + Extended::of(0x1.8p-53)).to_double(), 1.0 + 0x1p-52);
  // 115/2051 held in 64 bits lands on a double midpoint that rounds up; rounded once it would
  // be one unit lower.
  EXPECT_EQ(Extended::quotient(115, 2051).to_double(), std::nextafter(115.0 / 2051.0, 1.0));
  EXPECT_EQ(Extended::quotient(1, 3).to_double(), 1.0 / 3.0);
  EXPECT_EQ(Extended::quotient(1, 3).to_float(), 1.0f / 3.0f);
  EXPECT_EQ(Extended::quotient(-2, 3).to_float(), -2.0f / 3.0f);
}

TEST(Extended, TiesGoToEvenIn64Bits) {
  const Extended below_top = Extended::of(1.0).times(UINT64_MAX);  // 2^64 - 1, exact
  const Extended top = Extended::of(0x1p64);
  // 2^64 - 1/2 lies between 2^64 - 1 (odd) and 2^64 (even).
  EXPECT_EQ(parts_of(below_top + Extended::of(0.5) - top), (Parts{0.0, 0.0}));
  // 2^64 - 3/2 lies between 2^64 - 2 (even) and 2^64 - 1.
  EXPECT_EQ(parts_of(below_top - Extended::of(0.5) - top), (Parts{-2.0, 0.0}));
  // A trace beyond the tie, from bits shifted out of the smaller operand, decides it.
  const Extended half_and_trace = Extended::of(0.5) + Extended::of(0x1p-63);
  const Extended half_less_trace = Extended::of(0.5) - Extended::of(0x1p-65);
  EXPECT_EQ(parts_of(below_top - half_and_trace - top), (Parts{-2.0, 0.0}));
  EXPECT_EQ(parts_of(below_top - half_less_trace - top), (Parts{-1.0, 0.0}));
  // A value far below the last place is lost, even from a power of two.
  EXPECT_EQ(parts_of(top - Extended::of(0x1p-200) - top), (Parts{0.0, 0.0}));
  EXPECT_EQ(parts_of(top - Extended::of(0.25) - top), (Parts{0.0, 0.0}));
  EXPECT_EQ(parts_of(top - Extended::of(0.75) - top), (Parts{-1.0, 0.0}));
}

TEST(Extended, SignedZerosInfinitiesAndNaN) {
  const Extended nan = Extended::nan();
  const Extended inf = Extended::quotient(1, 0);
  EXPECT_TRUE(Extended::quotient(0, 0).is_nan());
  EXPECT_EQ(inf.to_double(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Extended::quotient(-1, 0).to_float(), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(same_bits_or_both_nan(Extended::quotient(0, -4).to_double(), -0.0));
  EXPECT_TRUE(same_bits_or_both_nan(Extended::quotient(0, 4).to_double(), 0.0));
  EXPECT_TRUE(same_bits_or_both_nan((Extended::of(2.5) - Extended::of(2.5)).to_double(), 0.0));
  EXPECT_TRUE(same_bits_or_both_nan((Extended::of(-0.0) + Extended::of(-0.0)).to_double(), -0.0));
  EXPECT_TRUE(same_bits_or_both_nan((Extended::of(-0.0) - Extended::of(0.0)).to_double(), -0.0));
  EXPECT_TRUE(same_bits_or_both_nan((Extended::of(0.0) - Extended::of(-0.0)).to_double(), 0.0));
  EXPECT_TRUE(same_bits_or_both_nan(Extended::of(-0.0).divided_by(3).to_double(), -0.0));
  EXPECT_TRUE(same_bits_or_both_nan(Extended::of(0.0).divided_by(-3).to_double(), -0.0));
  EXPECT_TRUE((inf - inf).is_nan());
  EXPECT_TRUE((nan + Extended::of(1.0)).is_nan());
  EXPECT_TRUE(nan.divided_by(7).is_nan());
  EXPECT_TRUE(std::isnan(nan.to_float()));
  EXPECT_EQ((inf + Extended::of(-1e300)).to_double(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(inf.divided_by(-2).to_double(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Extended::quotient(5, 0), inf);
  EXPECT_EQ(nan, Extended::nan());
  EXPECT_FALSE(Extended::of(0.0) == Extended::of(-0.0));
}

TEST(Extended, GradualUnderflowAndOverflowWhenStored) {
  const float tiny = std::numeric_limits<float>::denorm_min();            // 2^-149
  EXPECT_EQ(Extended::quotient(3, 4).scaled(-149).to_float(), tiny);      // 0.75: up
  EXPECT_EQ(Extended::quotient(1, 2).scaled(-149).to_float(), 0.0f);      // a tie: to even 0
  EXPECT_EQ(Extended::quotient(3, 2).scaled(-149).to_float(), 2 * tiny);  // a tie: to even 2
  EXPECT_EQ(Extended::quotient(5, 4).scaled(-149).to_float(), tiny);
  EXPECT_EQ(Extended::quotient(1, 1).scaled(-160).to_float(), 0.0f);
  EXPECT_EQ(Extended::quotient(1, 3).scaled(-1070).to_double(), 5 * 0x1p-1074);  // 16/3 units
  EXPECT_EQ(Extended::of(std::numeric_limits<float>::max()).times(2).to_float(),
            std::numeric_limits<float>::infinity());
  // The largest float plus a quarter unit stays; plus half a unit is a tie whose even
  // neighbour, 2^128, is beyond the range.
  const Extended largest = Extended::of(std::numeric_limits<float>::max());
  EXPECT_EQ((largest + Extended::of(0x1p102)).to_float(), std::numeric_limits<float>::max());
  EXPECT_EQ((largest + Extended::of(0x1p103)).to_float(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Extended::of(std::numeric_limits<double>::max()).times(3).to_double(),
            std::numeric_limits<double>::infinity());
}

TEST(Extended, Floor) {
  const std::pair<double, std::int64_t> cases[] = {
      {0.0, 0},
      {0.5, 0},
      {0.999999, 0},
      {1.0, 1},
      {2.75, 2},
      {0x1p-70, 0},
      {0x1p62, INT64_C(1) << 62},
  };
  for (const auto& [value, want] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(Extended::of(value).floor(), want);
  }
}

// The quick way in double precision against the exact one, on every machine: random
// quotients, exact single-precision midpoints (the quick way must step aside there) and values
// beside them, tiny and huge quotients, and divisors beyond 2^53.
TEST(SingleQuotient, SameAsExactly) {
  std::mt19937_64 generator(5);
  const auto check = [](double x, std::int64_t divisor, std::int32_t power) {
    const float got = single_quotient(x, divisor, power);
    const float want = Extended::single_quotient_exactly(x, divisor, power);
    ASSERT_TRUE(same_bits_or_both_nan(got, want))
        << std::hexfloat << x << " / " << divisor << " * 2^" << power << ": " << got << ", not "
        << want;
  };
  for (int k = 0; k < 300000; ++k) {
    const auto divisor = static_cast<std::int64_t>(generator() >> (11 + generator() % 50)) + 1;
    const auto x = static_cast<double>(generator() >> (11 + generator() % 53));
    const auto power = static_cast<std::int32_t>(generator() % 7) - 3;
    check(x, divisor, power);
    check(-x, divisor, power);
    // (2j + 1) / 2^25 * divisor / divisor: a midpoint between two floats from 0.5 to 1.
    const auto odd = static_cast<double>((generator() >> 40) | 1 | (1u << 24));   // 25 bits
    const auto small_divisor = static_cast<std::int64_t>(generator() >> 36) + 1;  // below 2^28
    const double midpoint_times_divisor = std::ldexp(odd * static_cast<double>(small_divisor), -25);
    check(midpoint_times_divisor, small_divisor, 0);
    check(std::nextafter(midpoint_times_divisor, 0.0), small_divisor, 0);
    check(std::nextafter(midpoint_times_divisor, 2.0), small_divisor, 0);
    // With a large divisor the double nearest to midpoint * divisor gives a quotient a hair
    // beside the midpoint: rounded to double it is the midpoint, rounded to 64 bits it is not.
    const auto large_divisor = static_cast<std::int64_t>(generator() >> (12 + generator() % 22));
    const double near_midpoint = std::ldexp(odd * static_cast<double>(large_divisor), -25);
    check(near_midpoint, large_divisor, 0);
    check(std::nextafter(near_midpoint, 0.0), large_divisor, 0);
  }
  check(16777217.0, 1, 0);  // a midpoint, to even: 2^24
  check(16777219.0, 1, 0);  // a midpoint, to even: 2^24 + 4
  check(0.0, 7, 0);
  check(-0.0, 7, 0);
  check(3.0, 1, -150);
  check(1e300, 1, 0);
  check(1.0, INT64_C(3) << 60, 0);
  check(std::numeric_limits<double>::quiet_NaN(), 3, 0);
  EXPECT_EQ(single_quotient(16777217.0, 1, 0), 16777216.0f);
  EXPECT_EQ(single_quotient(16777219.0, 1, 0), 16777220.0f);
}

// The tables below hold their inputs from a fixed seed; each failure names the input.
class AgainstLongDouble : public testing::Test {
 protected:
  void SetUp() override {
    if (!kLongDoubleIsExtended) GTEST_SKIP() << "long double is not the extended format here";
  }
  std::mt19937_64 generator_{20240611};
  // A whole number of up to `bits` bits, each width about equally likely.
  std::int64_t number(int bits) {
    const int width = static_cast<int>(generator_() % static_cast<std::uint64_t>(bits)) + 1;
    return static_cast<std::int64_t>(generator_() >> (64 - width));
  }
  // A float with an exponent from -40 to 40 and any sign.
  float single() {
    const auto significand = static_cast<float>(generator_() >> 40);  // 24 bits
    const int exponent = static_cast<int>(generator_() % 81) - 40 - 24;
    return std::ldexp(significand, exponent) * (generator_() % 2 == 0 ? 1.0f : -1.0f);
  }
};

TEST_F(AgainstLongDouble, Quotients) {
  for (int k = 0; k < 1000000; ++k) {
    const std::int64_t numerator = number(63) * (k % 3 == 0 ? -1 : 1);
    const std::int64_t denominator = number(k % 2 == 0 ? 32 : 63);
    if (denominator == 0) continue;
    const long double want =
        static_cast<long double>(numerator) / static_cast<long double>(denominator);
    const Extended got = Extended::quotient(numerator, denominator);
    ASSERT_EQ(parts_of(got), parts_of(want)) << numerator << " / " << denominator;
    ASSERT_EQ(got.to_float(), static_cast<float>(want)) << numerator << " / " << denominator;
  }
}

// Every share hits / permutations of up to 3000 permutations.
TEST_F(AgainstLongDouble, HitShares) {
  for (std::int64_t permutations = 1; permutations <= 3000; ++permutations) {
    for (std::int64_t hits = 0; hits <= permutations; ++hits) {
      const long double want =
          static_cast<long double>(hits) / static_cast<long double>(permutations);
      const Extended got = Extended::quotient(hits, permutations);
      ASSERT_EQ(got.to_double(), static_cast<double>(want)) << hits << " / " << permutations;
      ASSERT_EQ(got.to_float(), static_cast<float>(want)) << hits << " / " << permutations;
    }
  }
}

TEST_F(AgainstLongDouble, DifferencesOfSinglesOverWholeNumbers) {
  for (int k = 0; k < 1000000; ++k) {
    const float a = single();
    const float b = k % 4 == 0 ? a * 1.0000001f : single();
    const std::int64_t n = number(31) + 2;
    const long double difference = static_cast<long double>(a) - b;
    ASSERT_EQ(parts_of(Extended::of(a) - Extended::of(b)), parts_of(difference)) << a << " - " << b;
    const long double want =
        difference / (static_cast<long double>(n) * static_cast<long double>(n - 1) / 4);
    const Extended got = (Extended::of(a) - Extended::of(b)).divided_by(n * (n - 1)).scaled(2);
    ASSERT_EQ(parts_of(got), parts_of(want)) << a << " - " << b << ", n " << n;
    ASSERT_EQ(got.to_float(), static_cast<float>(want)) << a << " - " << b << ", n " << n;
  }
}

TEST_F(AgainstLongDouble, ScaledFractionsPlusOneHalf) {
  std::int64_t scale = 1;
  for (int d = 0; d <= 9; ++d, scale *= 10) {
    for (int k = 0; k < 100000; ++k) {
      const double f = std::ldexp(static_cast<double>(generator_() >> 11), -53);  // [0, 1)
      const long double sum = static_cast<long double>(scale) * f + 0.5L;
      const Extended got =
          Extended::of(f).times(static_cast<std::uint64_t>(scale)) + Extended::of(0.5);
      ASSERT_EQ(parts_of(got), parts_of(sum)) << std::hexfloat << f << ", d " << d;
      ASSERT_EQ(got.floor(), static_cast<std::int64_t>(std::floor(sum))) << std::hexfloat << f;
    }
  }
}

}  // namespace
}  // namespace orvanel::stats

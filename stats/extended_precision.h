// Numbers of the extended format (a 64-bit significand, rounding to nearest with ties to even),
// computed exactly in integers, so that every value the output shows comes out the same
// whatever `long double` is on the machine or in the build.
#pragma once

#include <bit>
#include <cstdint>

namespace orvanel::stats {

// Signed and unsigned 128-bit integers (a compiler extension of g++ and clang++).
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// A value of the extended format: NaN, an infinity, or (-1)^negative * significand * 2^exponent
// with the significand 0 (a signed zero) or from 2^63 to 2^64 - 1. Each operation gives its
// exact result rounded once to 64 significant bits, as the processor's extended format does;
// the exponent range is unbounded (the values here stay far from that format's limits).
// Equality compares representations: a NaN equals a NaN, and +0 differs from -0.
class Extended {
 public:
  Extended() = default;  // +0
  static Extended nan();
  // Exact.
  static Extended of(double value);
  // numerator / denominator, rounded once. A zero denominator gives NaN for 0 / 0 and an
  // infinity otherwise; 0 / -d is -0.
  static Extended quotient(Int128 numerator, std::int64_t denominator);

  bool is_nan() const { return kind_ == Kind::nan; }

  // The value times 2^power: exact.
  Extended scaled(std::int32_t power) const;
  // The value divided by a nonzero integer, rounded once.
  Extended divided_by(std::int64_t divisor) const;
  // The value times a positive integer, rounded once.
  Extended times(std::uint64_t factor) const;
  // Sum and difference, rounded once.
  friend Extended operator+(const Extended& a, const Extended& b);
  friend Extended operator-(const Extended& a, const Extended& b);

  // The largest integer not above the value; for finite values from 0 to below 2^63.
  std::int64_t floor() const;
  // Rounded again, to double or single precision: the two roundings of a value first held in
  // the extended format and then stored, which can differ from rounding the exact value once.
  double to_double() const;
  float to_float() const;

  bool operator==(const Extended&) const = default;

  // What single_quotient gives, always computed exactly.
  static float single_quotient_exactly(double x, std::int64_t divisor, std::int32_t power);

 private:
  enum class Kind : std::uint8_t { number, infinity, nan };

  Extended(Kind kind, bool negative) : kind_(kind), negative_(negative) {}
  // magnitude * 2^exponent, plus something strictly between 0 and 2^exponent when `inexact`,
  // rounded to 64 bits. `inexact` needs a magnitude of at least 2^64, so that the trace lies
  // below the first place dropped.
  static Extended rounded(bool negative, UInt128 magnitude, bool inexact, std::int32_t exponent);
  // Rounded to a significand of `digits` bits whose last place is at least 2^min_exponent
  // (gradual underflow), as a double; an infinity above 2^(max_exponent + 1).
  double stored(std::int32_t digits, std::int32_t min_exponent, std::int32_t max_exponent) const;

  Kind kind_ = Kind::number;
  bool negative_ = false;
  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
};

// x * 2^power / divisor rounded to 64 bits and then to single precision, as storing the
// extended-format quotient does; divisor nonzero. Where the quotient correctly rounded to
// double is no single-precision midpoint, neither is its 64-bit rounding, and both round to
// single precision as the exact quotient does: that common case is computed in double, the
// rest exactly. Inline: the statistic of every relabelling takes three.
inline float single_quotient(double x, std::int64_t divisor, std::int32_t power) {
  constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;
  if (divisor >= -kExactInDouble && divisor <= kExactInDouble && power >= -1022 && power <= 1023) {
    // Scaling by 2^power is exact unless it leaves the normal range, which is checked below.
    const auto scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + power) << 52);
    const double quotient = x / static_cast<double>(divisor) * scale;
    const double magnitude = quotient < 0 ? -quotient : quotient;
    // In the range of normal single-precision numbers, a midpoint between two of them has a
    // 1 in the 25th significant bit of a double and nothing after it.
    constexpr std::uint64_t kBelowSingle = (std::uint64_t{1} << 29) - 1;
    constexpr std::uint64_t kMidpoint = std::uint64_t{1} << 28;
    if (x == 0 || (magnitude >= 0x1p-126 && magnitude < 0x1p127 &&
                   (std::bit_cast<std::uint64_t>(quotient) & kBelowSingle) != kMidpoint)) {
      return static_cast<float>(quotient);
    }
  }
  return Extended::single_quotient_exactly(x, divisor, power);
}

}  // namespace orvanel::stats

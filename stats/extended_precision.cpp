// Extended-format arithmetic in integers: exact results, each rounded once to 64 bits.
#include "stats/extended_precision.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace orvanel::stats {
namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

std::int32_t bit_width(UInt128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? 128 - std::countl_zero(high)
                   : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

}  // namespace

Extended Extended::nan() { return Extended(Kind::nan, false); }

Extended Extended::of(double value) {
  if (std::isnan(value)) return nan();
  if (std::isinf(value)) return Extended(Kind::infinity, value < 0);
  Extended result(Kind::number, std::signbit(value));
  if (value == 0) return result;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  result.significand_ = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  result.exponent_ = exponent - 64;
  return result;
}

Extended Extended::quotient(Int128 numerator, std::int64_t denominator) {
  const bool negative = (numerator < 0) != (denominator < 0);
  if (denominator == 0) return numerator == 0 ? nan() : Extended(Kind::infinity, numerator < 0);
  if (numerator == 0) return Extended(Kind::number, negative);
  UInt128 magnitude = numerator < 0 ? UInt128{0} - static_cast<UInt128>(numerator)
                                    : static_cast<UInt128>(numerator);
  const std::uint64_t divisor = denominator < 0
                                    ? std::uint64_t{0} - static_cast<std::uint64_t>(denominator)
                                    : static_cast<std::uint64_t>(denominator);
  // With the top bit of the dividend set (at least 2^127) and a divisor of at most 2^63 (the
  // magnitude of a 64-bit integer), the integer quotient is at least 2^64, so it has at least
  // 65 bits: the 64 to keep and the first one dropped; the remainder tells the rest.
  const std::int32_t shift = 128 - bit_width(magnitude);
  magnitude <<= shift;
  const UInt128 whole = magnitude / divisor;
  return rounded(negative, whole, magnitude - whole * divisor != 0, -shift);
}

Extended Extended::scaled(std::int32_t power) const {
  Extended result = *this;
  if (kind_ == Kind::number && significand_ != 0) result.exponent_ += power;
  return result;
}

Extended Extended::divided_by(std::int64_t divisor) const {
  if (kind_ == Kind::nan) return *this;
  if (kind_ == Kind::infinity || significand_ == 0)
    return Extended(kind_, negative_ != (divisor < 0));
  const Int128 numerator =
      negative_ ? -static_cast<Int128>(significand_) : static_cast<Int128>(significand_);
  return quotient(numerator, divisor).scaled(exponent_);
}

Extended Extended::times(std::uint64_t factor) const {
  if (kind_ != Kind::number || significand_ == 0) return *this;
  return rounded(negative_, static_cast<UInt128>(significand_) * factor, false, exponent_);
}

Extended operator+(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  if (a.kind_ == Kind::nan || b.kind_ == Kind::nan) return Extended::nan();
  if (a.kind_ == Kind::infinity) {
    return b.kind_ == Kind::infinity && a.negative_ != b.negative_ ? Extended::nan() : a;
  }
  if (b.kind_ == Kind::infinity) return b;
  if (a.significand_ == 0) {
    return b.significand_ == 0 ? Extended(Kind::number, a.negative_ && b.negative_) : b;
  }
  if (b.significand_ == 0) return a;

  // Both aligned to 63 places below the larger one's last place: the sum of two such numbers
  // stays below 2^128, and a smaller operand shifted out further leaves only a trace, which
  // can no longer make a tie.
  const Extended& big = a.exponent_ >= b.exponent_ ? a : b;
  const Extended& small = &big == &a ? b : a;
  const std::int64_t gap = static_cast<std::int64_t>(big.exponent_) - small.exponent_;
  const UInt128 big_part = static_cast<UInt128>(big.significand_) << 63;
  UInt128 small_part = 0;
  bool inexact = false;
  if (gap <= 63) {
    small_part = static_cast<UInt128>(small.significand_) << (63 - gap);
  } else if (gap - 63 < 64) {
    const auto drop = static_cast<std::int32_t>(gap - 63);
    small_part = small.significand_ >> drop;
    inexact = (small.significand_ & ((std::uint64_t{1} << drop) - 1)) != 0;
  } else {
    inexact = true;
  }
  const std::int32_t exponent = big.exponent_ - 63;
  if (big.negative_ == small.negative_) {
    return Extended::rounded(big.negative_, big_part + small_part, inexact, exponent);
  }
  if (big_part < small_part) {  // only with equal exponents, so exact
    return Extended::rounded(small.negative_, small_part - big_part, false, exponent);
  }
  const UInt128 difference = big_part - small_part;
  // x - y = +0 when rounding to nearest.
  if (difference == 0 && !inexact) return Extended(Kind::number, false);
  // Less a trace: one unit less plus a trace.
  return Extended::rounded(big.negative_, difference - (inexact ? 1 : 0), inexact, exponent);
}

Extended operator-(const Extended& a, const Extended& b) {
  Extended negated = b;
  if (!b.is_nan()) negated.negative_ = !b.negative_;
  return a + negated;
}

std::int64_t Extended::floor() const {
  // Below 2^63 the exponent is negative.
  if (significand_ == 0 || exponent_ <= -64) return 0;
  return static_cast<std::int64_t>(significand_ >> -exponent_);
}

double Extended::to_double() const {
  if (kind_ == Kind::nan) return std::numeric_limits<double>::quiet_NaN();
  return stored(53, -1074, 1023);
}

float Extended::to_float() const {
  if (kind_ == Kind::nan) return std::numeric_limits<float>::quiet_NaN();
  // Exact: the value is already a single-precision number, held in a double.
  return static_cast<float>(stored(24, -149, 127));
}

Extended Extended::rounded(bool negative, UInt128 magnitude, bool inexact, std::int32_t exponent) {
  Extended result(Kind::number, negative);
  if (magnitude == 0) return result;
  const std::int32_t width = bit_width(magnitude);
  if (width <= 64) {
    const std::int32_t shift = 64 - width;
    result.significand_ = static_cast<std::uint64_t>(magnitude) << shift;
    result.exponent_ = exponent - shift;
    return result;
  }
  const std::int32_t drop = width - 64;
  auto kept = static_cast<std::uint64_t>(magnitude >> drop);
  const UInt128 rest = magnitude & ((UInt128{1} << drop) - 1);
  const UInt128 half = UInt128{1} << (drop - 1);
  result.exponent_ = exponent + drop;
  // To nearest; a tie (exactly half, no trace) goes to the even significand.
  if (rest > half || (rest == half && (inexact || (kept & 1) != 0))) {
    if (kept == std::numeric_limits<std::uint64_t>::max()) {
      kept = kTopBit;
      ++result.exponent_;
    } else {
      ++kept;
    }
  }
  result.significand_ = kept;
  return result;
}

double Extended::stored(std::int32_t digits, std::int32_t min_exponent,
                        std::int32_t max_exponent) const {
  const double sign = negative_ ? -1.0 : 1.0;
  if (kind_ == Kind::infinity) return sign * std::numeric_limits<double>::infinity();
  if (significand_ == 0) return sign * 0.0;
  // The last place kept: `digits` places from the leading bit, but not below the smallest
  // subnormal.
  const std::int32_t lead = exponent_ + 63;
  const std::int32_t place = std::max(lead - (digits - 1), min_exponent);
  const std::int32_t drop = place - exponent_;  // at least 64 - digits
  std::uint64_t units = 0;
  if (drop == 64) {
    units = significand_ > kTopBit ? 1 : 0;  // half a unit is a tie, and 0 is even
  } else if (drop < 64) {
    const std::uint64_t kept = significand_ >> drop;
    const std::uint64_t rest = significand_ & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    units = kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
  }
  if (units == 0) return sign * 0.0;
  if (place + (64 - std::countl_zero(units)) - 1 > max_exponent) {
    return sign * std::numeric_limits<double>::infinity();
  }
  return sign * std::ldexp(static_cast<double>(units), place);
}

float Extended::single_quotient_exactly(double x, std::int64_t divisor, std::int32_t power) {
  return of(x).divided_by(divisor).scaled(power).to_float();
}

}  // namespace orvanel::stats

// Floating-point values compared by their bits, on which the sameness of the output byte for
// byte rests.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>

namespace orvanel::test_support {

// Every bit the same: the sign of a zero and a NaN's payload count.
template <std::floating_point Value>
bool same_bits(Value a, Value b) {
  static_assert(sizeof(Value) == 4 || sizeof(Value) == 8);
  using Bits = std::conditional_t<sizeof(Value) == 4, std::uint32_t, std::uint64_t>;
  return std::bit_cast<Bits>(a) == std::bit_cast<Bits>(b);
}

// As many elements, each with the same bits.
inline bool same_bits(std::span<const float> a, std::span<const float> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](float x, float y) { return same_bits(x, y); });
}

// The same bits, or a NaN on both sides: for a NaN that arithmetic makes, whose sign and payload
// are the processor's.
template <std::floating_point Value>
bool same_bits_or_both_nan(Value a, Value b) {
  return same_bits(a, b) || (std::isnan(a) && std::isnan(b));
}

}  // namespace orvanel::test_support

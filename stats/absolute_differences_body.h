// The body of absolute_difference_lanes for a vector width, compiled once per instruction set.
// Internal to each file that includes it, so that no copy built for one instruction set stands
// in for another.
#pragma once

#include <cstring>

#include "stats/absolute_differences.h"

namespace orvanel::stats {
namespace {

template <int Width>
struct LaneVector;
template <>
struct LaneVector<2> {
  using Lanes = double __attribute__((vector_size(16)));
  using Bits = std::uint64_t __attribute__((vector_size(16)));
};
template <>
struct LaneVector<4> {
  using Lanes = double __attribute__((vector_size(32)));
  using Bits = std::uint64_t __attribute__((vector_size(32)));
};

// Lanes in registers of `Width` doubles (GCC's and Clang's vector extension), where the compiler
// would keep a plain array of sums in memory. Always inlined, so that it takes the instruction set
// of the function that calls it.
template <int Width>
[[gnu::always_inline]] inline void absolute_difference_lanes_in(const double* block,
                                                                const double* other,
                                                                std::int32_t columns,
                                                                std::array<double, kLanes>& sums) {
  using Lanes = typename LaneVector<Width>::Lanes;
  using Bits = typename LaneVector<Width>::Bits;
  constexpr int kVectors = kLanes / Width;
  Bits magnitude;
  for (int k = 0; k < Width; ++k) magnitude[k] = ~(std::uint64_t{1} << 63);
  Lanes totals[static_cast<std::size_t>(kVectors)] = {};
  for (std::int32_t c = 0; c < columns; ++c) {
    Lanes x2;
    for (int k = 0; k < Width; ++k) x2[k] = other[c];
    const double* x1 = block + static_cast<std::ptrdiff_t>(c) * kLanes;
    for (int v = 0; v < kVectors; ++v) {
      Lanes lanes;
      std::memcpy(&lanes, x1 + v * Width, sizeof lanes);
      totals[v] += reinterpret_cast<Lanes>(reinterpret_cast<Bits>(lanes - x2) & magnitude);
    }
  }
  for (int lane = 0; lane < kLanes; ++lane) {
    sums[static_cast<std::size_t>(lane)] = totals[lane / Width][lane % Width];
  }
}

}  // namespace
}  // namespace orvanel::stats

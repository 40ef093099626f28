// Jump-ahead of the random source.
#include "stats/random_source.h"

namespace orvanel::stats {

// k steps of x -> a x + c are again an affine map x -> A x + C (mod 2^32). Binary powering
// keeps the invariant: (A, C) is the map of the steps taken so far and (a, c) the map of the
// next 2^bit steps; composing g after (A, C) gives (a A, a C + c), squaring gives
// (a^2, (a + 1) c). The period divides 2^32, so wrapping `draws` mod 2^64 is harmless.
void RandomSource::discard(std::uint64_t draws) {
  std::uint32_t total_multiplier = 1u;
  std::uint32_t total_increment = 0u;
  std::uint32_t multiplier = kMultiplier;
  std::uint32_t increment = kIncrement;
  for (; draws != 0; draws >>= 1) {
    if ((draws & 1u) != 0) {
      total_multiplier = total_multiplier * multiplier;
      total_increment = total_increment * multiplier + increment;
    }
    increment = (multiplier + 1u) * increment;
    multiplier = multiplier * multiplier;
  }
  state_ = state_ * total_multiplier + total_increment;
}

}  // namespace orvanel::stats

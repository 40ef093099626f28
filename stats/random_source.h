// The random source of the permutation test.
#pragma once

#include <cstdint>

namespace orvanel::stats {

// A 32-bit linear congruential generator: x = x * 214013 + 2531011 (mod 2^32), each draw the
// 15 bits (x >> 16) & 0x7FFF. The same seed always gives the same sequence of draws.
class RandomSource {
 public:
  static constexpr std::uint32_t kMultiplier = 214013u;
  static constexpr std::uint32_t kIncrement = 2531011u;

  explicit RandomSource(std::int32_t seed = 0) { reseed(seed); }

  void reseed(std::int32_t seed) { state_ = static_cast<std::uint32_t>(seed); }

  // Next draw, 0..32767.
  std::int32_t draw() {
    state_ = state_ * kMultiplier + kIncrement;
    return static_cast<std::int32_t>((state_ >> 16) & 0x7FFFu);
  }

  // Moves on as if `draws` draws had been taken, in O(log draws) steps.
  void discard(std::uint64_t draws);

  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 0;
};

}  // namespace orvanel::stats

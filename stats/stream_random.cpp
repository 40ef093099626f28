// The keyed streams of the zone search.
#include "stats/stream_random.h"

#include <utility>

namespace orvanel::stats {
namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ull;

// The finalizer of SplitMix64: every input bit reaches every output bit.
std::uint64_t mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

std::uint64_t child_key(std::uint64_t parent, std::uint64_t index) {
  return mix(mix(parent) ^ index);
}

StreamRandom::StreamRandom(std::uint64_t key) : StreamRandom(key, mix(key)) {}

StreamRandom::StreamRandom(std::uint64_t start, std::uint64_t sequence)
    : increment_((sequence << 1) | 1u) {
  next();
  state_ += start;
  next();
}

std::uint32_t StreamRandom::next() {
  const std::uint64_t old = state_;
  state_ = old * kMultiplier + increment_;
  const auto shifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
  const auto rotation = static_cast<std::uint32_t>(old >> 59);
  return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
}

// Lemire's method: the high half of draw * bound is uniform once the low half is at least
// 2^32 mod bound, the count of low halves that occur once more than the rest.
std::uint32_t StreamRandom::below(std::uint32_t bound) {
  std::uint64_t product = static_cast<std::uint64_t>(next()) * bound;
  auto low = static_cast<std::uint32_t>(product);
  if (low < bound) {
    const std::uint32_t threshold = (0u - bound) % bound;
    while (low < threshold) {
      product = static_cast<std::uint64_t>(next()) * bound;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint32_t>(product >> 32);
}

void shuffle(std::span<std::int32_t> items, StreamRandom& random) {
  for (std::size_t last = items.size(); last > 1; --last) {
    const std::uint32_t pick = random.below(static_cast<std::uint32_t>(last));
    std::swap(items[last - 1], items[pick]);
  }
}

}  // namespace orvanel::stats

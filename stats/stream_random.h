// Random draws of the zone search: many independent streams, each named by a key.
#pragma once

#include <cstdint>
#include <span>

namespace orvanel::stats {

// The key of stream `index` below the stream `parent`: a 64-bit mix of the two, so that keys
// built along different paths (a run, a segment, a permutation) do not meet in practice.
std::uint64_t child_key(std::uint64_t parent, std::uint64_t index);

// A permuted congruential generator (PCG-XSH-RR): a 64-bit state, 32-bit draws that pass the
// usual batteries of statistical tests. The same key always gives the same draws, on any
// machine.
class StreamRandom {
 public:
  // The stream of `key`: its starting state and its sequence both derived from the key.
  explicit StreamRandom(std::uint64_t key);
  // The generator's own seeding: `start` moves the state, `sequence` picks one of 2^63
  // sequences.
  StreamRandom(std::uint64_t start, std::uint64_t sequence);

  std::uint32_t next();

  // A whole number from 0 to bound - 1, every one equally likely: the draw scaled by
  // multiplication, with the few draws that would favour some numbers drawn again.
  // Needs bound >= 1.
  std::uint32_t below(std::uint32_t bound);

 private:
  std::uint64_t state_ = 0;
  std::uint64_t increment_ = 0;
};

// Puts `items` in random order, every order equally likely (Fisher-Yates); size - 1 bounded
// draws.
void shuffle(std::span<std::int32_t> items, StreamRandom& random);

}  // namespace orvanel::stats

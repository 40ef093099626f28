// The relabelling of objects, carried on a label vector: by exchanges drawn from the random
// source, or for large matrices by uniform shuffles drawn from keyed streams.
#pragma once

#include <cstdint>
#include <span>

#include "stats/random_source.h"

namespace orvanel::stats {

// The most objects whose relabellings are made by exchanges (permute_labels). Its 15-bit
// draws cannot spread evenly over more than 32768 objects, and unevenly already from 16385;
// larger matrices get uniform shuffles instead. It is also where the ranks and class sums
// leave single precision (rank_transform, FixedRanks).
constexpr std::int32_t kExchangedObjects = 4096;

// An object for position j: 1 + floor(u * n / 32768) for the next draw u, in 1..n, computed
// exactly in integers.
inline std::int32_t draw_object(RandomSource& random, std::int32_t n) {
  return 1 + static_cast<std::int32_t>((static_cast<std::int64_t>(random.draw()) * n) >> 15);
}

// The relabelling of objects, carried on a label vector: labels[p] is the object (0-based)
// that position p shows. Two passes of j = 1..n each exchange labels j and d for a drawn d,
// exactly 2n draws. Exchanging objects j and d of a symmetric rank matrix (rows and columns
// swapped) is the same as exchanging their labels, so reading ranks(labels[p], labels[q]) of
// the unmoved matrix gives what the moved matrix would hold at (p, q). O(1) per exchange; draws
// nothing when `labels` is empty.
void permute_labels(std::span<std::int32_t> labels, RandomSource& random);

// The key of the streams of the relabellings of split n1, below `run_key` (the random source's
// state at the scan's first draw): its branch 0, which the zone search's segments, branching
// by their first object from 1 on, never take.
std::uint64_t split_key(std::uint64_t run_key, std::int64_t n1);

// The relabellings of one split, one after another, each into the label vector of n objects.
// Up to kExchangedObjects objects each one continues from the previous by permute_labels, from
// the random source at the split's first draw. Beyond, relabelling k (from 0) is a uniformly
// random order of the objects, a Fisher-Yates shuffle of the unpermuted labelling from stream
// child_key(key, k): it depends on the key and k alone, so the relabellings of a split can be
// cut anywhere, over threads or processes, without replaying those before.
class Relabelling {
 public:
  Relabelling(std::int32_t n, RandomSource split_start, std::uint64_t key);

  // Makes the next relabelling in `labels` (n of them).
  void next(std::span<std::int32_t> labels);
  // Moves on over `count` relabellings, leaving the last of them in `labels`.
  void skip(std::span<std::int32_t> labels, std::int64_t count);

 private:
  bool shuffles_;
  RandomSource random_;
  std::uint64_t key_;
  std::uint64_t index_ = 0;  // of the next shuffle
};

}  // namespace orvanel::stats

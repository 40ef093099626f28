// The relabelling of objects by the random source, carried on a label vector.
#pragma once

#include <cstdint>
#include <span>

#include "stats/random_source.h"

namespace orvanel::stats {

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

}  // namespace orvanel::stats

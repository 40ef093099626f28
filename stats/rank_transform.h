// Mid-ranks of the pairwise dissimilarities.
#pragma once

#include <cstdint>

#include "stats/square_matrix.h"

namespace orvanel::stats {

// Writes into `ranks` the ascending mid-rank of every pair {i, j}, i < j, among the
// M = n(n-1)/2 dissimilarities of the upper triangle of `dissimilarities` (the only part read):
// rank = L + (E + 1)/2 with L the pairs strictly smaller and E the pairs equal, itself included,
// rounded once to single precision (exact while M < 2^23, that is n <= 4096). `ranks` comes out
// symmetric with -1.0 on the diagonal. A NaN dissimilarity ranks 0.5 and counts as larger than
// every other value. Uses no memory beyond `ranks` but for 1 MiB of bucket tables; one sort of
// the pairs, O(M log M). Throws std::bad_alloc when those tables cannot be had. Does nothing
// for n <= 0.
void rank_transform(const SquareMatrix& dissimilarities, SquareMatrix& ranks, std::int32_t n);

// The same for the objects first..last (1-based) of `dissimilarities` alone, read where they
// stand: `ranks` (of dimension m = last - first + 1) gets the mid-ranks of the segment's own
// M = m(m-1)/2 pairs, in the same memory.
void rank_segment(const SquareMatrix& dissimilarities, std::int32_t first, std::int32_t last,
                  SquareMatrix& ranks);

}  // namespace orvanel::stats

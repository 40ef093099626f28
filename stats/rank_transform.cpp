// Mid-ranks by sorting, computed inside the rank matrix itself.
#include "stats/rank_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <span>

#include "stats/all_splits.h"

namespace orvanel::stats {
namespace {

// The n*n elements of `ranks` serve as scratch, so no other memory is needed:
//  1. the pairs' sort keys (pair_keys), 8 bytes each, in bytes [0, 8M), which fit since
//     8M = 4n(n - 1) <= 4n*n; sorted, and ranked: twice the mid-rank L + (E + 1)/2 in place of
//     each value's order;
//  2. the keys put back in row order by their pair index, in place;
//  3. each pair's rank, rounded once to single precision, in element k for pair k, written
//     from the first pair on over keys already read;
//  4. each packed row moved to its place right of the diagonal, last row first: row r lands
//     in [r*n + r + 1, (r + 1)*n), which begins at or after the end of packed row r - 1, so no
//     packed row is overwritten before it is moved; then the mirror image and the diagonal.
// Beyond kLargestTriangleDimension objects a key has no room for twice the rank: there each
// pair's rank is read off the sorted values by binary search instead.
//
// The pairs are those of objects offset + 1..offset + n of `dissimilarities`.
void rank_pairs(const SquareMatrix& dissimilarities, std::int32_t offset, SquareMatrix& ranks,
                std::int32_t n) {
  if (n <= 0) return;
  const auto size = static_cast<std::size_t>(n);
  const std::size_t pairs = size * (size - 1) / 2;
  float* const elements = ranks.data();

  if (n <= kLargestTriangleDimension) {
    // The storage of the elements begins the keys' lifetime, as the memory of a fresh buffer
    // would (it is aligned for any scalar).
    auto* const keys = std::launder(static_cast<std::uint64_t*>(
        std::memmove(elements, elements, pairs * sizeof(std::uint64_t))));
    const std::span<std::uint64_t> sorted(keys, pairs);
    fill_pair_keys(dissimilarities, offset, n, sorted);
    sort_to_twice_ranks(sorted);
    place_by_index(sorted);
    auto* const bytes = reinterpret_cast<unsigned char*>(elements);
    for (std::size_t k = 0; k < pairs; ++k) {
      std::uint64_t key = 0;
      std::memcpy(&key, bytes + k * sizeof key, sizeof key);
      // Exact in double; one rounding to single precision.
      const auto rank = static_cast<float>(static_cast<double>(key >> 32) / 2.0);
      std::memcpy(bytes + k * sizeof rank, &rank, sizeof rank);
    }
  } else {
    float* const sorted_end = [&] {
      float* end = elements;
      for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t j = i + 1; j <= n; ++j) {
          const float value = dissimilarities(offset + i, offset + j);
          if (!std::isnan(value)) *end++ = value;
        }
      }
      std::sort(elements, end);
      return end;
    }();
    // Row order after the sorted values: 2M <= n*n.
    float* next = elements + size * size - pairs;
    for (std::int32_t i = 1; i <= n; ++i) {
      for (std::int32_t j = i + 1; j <= n; ++j) {
        const float value = dissimilarities(offset + i, offset + j);
        if (std::isnan(value)) {
          *next++ = 0.5f;
          continue;
        }
        const auto [first, last] = std::equal_range(elements, sorted_end, value);
        const auto smaller = static_cast<double>(first - elements);
        const auto equal = static_cast<double>(last - first);
        *next++ = static_cast<float>(smaller + (equal + 1.0) / 2.0);
      }
    }
    std::memmove(elements, elements + size * size - pairs, pairs * sizeof(float));
  }

  std::size_t row_start = pairs;
  for (std::size_t r = size - 1; r-- > 0;) {
    const std::size_t length = size - 1 - r;
    row_start -= length;
    std::memmove(elements + r * size + r + 1, elements + row_start, length * sizeof(float));
  }
  for (std::size_t r = 0; r < size; ++r) {
    elements[r * size + r] = -1.0f;
    for (std::size_t c = r + 1; c < size; ++c) elements[c * size + r] = elements[r * size + c];
  }
}

}  // namespace

void rank_transform(const SquareMatrix& dissimilarities, SquareMatrix& ranks, std::int32_t n) {
  rank_pairs(dissimilarities, 0, ranks, n);
}

void rank_segment(const SquareMatrix& dissimilarities, std::int32_t first, std::int32_t last,
                  SquareMatrix& ranks) {
  rank_pairs(dissimilarities, first - 1, ranks, last - first + 1);
}

}  // namespace orvanel::stats

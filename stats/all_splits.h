// Every split of an order from one pass over the pairs: exact ranks kept as one triangle of
// integers, the between-group sums of all splits of many orders at once, and the statistic of
// a split from such a sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "stats/permutation_engine.h"
#include "stats/square_matrix.h"

namespace orvanel::stats {

// The largest dimension whose twice mid-ranks, at most n(n-1), fit 32 bits.
constexpr std::int32_t kLargestTriangleDimension = 65535;

// The sort keys of the pairs i < j of the upper triangle of an n-by-n matrix, one per pair in
// row order: the value's order in the high half (-0 as +0, every NaN above every number), the
// pair's index in the low half. Needs 1 <= n <= kLargestTriangleDimension. Throws
// std::bad_alloc when the 8 bytes per pair cannot be had.
std::vector<std::uint64_t> pair_keys(const SquareMatrix& dissimilarities);

// The same for the objects offset + 1..offset + n of `dissimilarities`, written to `keys`,
// which holds n(n-1)/2 of them.
void fill_pair_keys(const SquareMatrix& dissimilarities, std::int32_t offset, std::int32_t n,
                    std::span<std::uint64_t> keys);

// Sorts pair keys and puts in the high half of each, in place of the value's order, twice the
// pair's mid-rank (2L + E + 1, with L the pairs strictly smaller and E the pairs equal, itself
// included; 1 for a NaN, which counts as larger than every number), the pair's index staying
// in the low half. One sort of the pairs.
void sort_to_twice_ranks(std::span<std::uint64_t> keys);

// Puts every key at the index in its low half, in place; those indices must be 0..count - 1,
// each once (keys from sort_to_twice_ranks back in row order).
void place_by_index(std::span<std::uint64_t> keys);

// Twice the mid-rank of every pair {i, j}, i < j, as an integer, row by row: 2L + E + 1 with
// L the pairs strictly smaller and E the pairs equal, itself included (the exact mid-rank
// L + (E + 1)/2, doubled). A NaN dissimilarity counts as larger than every number and ranks
// 0.5 itself (twice: 1), as in rank_transform. Four bytes per pair and O(n).
class TwiceRanks {
 public:
  // Sorts `keys` (pair_keys of an n-by-n matrix), ranks the pairs and frees the keys. One sort
  // of the pairs. Throws std::bad_alloc when the triangle cannot be had.
  TwiceRanks(std::int32_t n, std::vector<std::uint64_t> keys);
  // The ranks of n objects from their triangle() (n(n-1)/2 twice ranks, row by row), as
  // another process holds them.
  static TwiceRanks from_triangle(std::int32_t n, std::vector<std::uint32_t> triangle);

  std::int32_t n() const { return n_; }
  // The pairs (i, j), i < j, of row i (0-based): element j - i - 1 of the span.
  std::span<const std::uint32_t> row(std::int32_t i) const;
  // Every pair's twice rank, row after row.
  std::span<const std::uint32_t> triangle() const { return triangle_; }
  // Twice the sum of all the ranks.
  std::int64_t twice_total() const { return twice_total_; }

  // The statistic of a split whose group 1 holds `group1` objects (0..n) from twice its
  // between-group sum, the rest of the total being within the groups.
  SplitStatistic statistic(std::int32_t group1, std::int64_t twice_between) const;
  // The smallest twice between-group sum from which a split of `group1` objects has an R of at
  // least `r`: every R reaches r from it on, since R grows with the between sum. None (the
  // largest 64-bit value) when r is NaN or no sum up to the total reaches it.
  std::int64_t reaching_sum(std::int32_t group1, float r) const;

 private:
  // The rows' layout, without ranks.
  explicit TwiceRanks(std::int32_t n);

  std::int32_t n_;
  std::vector<std::uint32_t> triangle_;
  std::vector<std::size_t> row_start_;
  std::int64_t twice_total_ = 0;
};

// The between-group sums of every split of several orders, from one pass over the triangle in
// storage order. For an order with object i at position pos(i), a pair with positions a < b is
// between the groups of the split n1 exactly when a < n1 <= b. Adding its rank at a and
// subtracting it at b (a difference array d) makes the between sum of n1 the sum of
// d[0..n1-1]. d is kept by object, so that a row i adds to the objects after it, in storage
// order, their ranks with the sign that the comparison with pos(i) gives (vector code, no
// scattered writes), and their negated sum to object i; the prefix sums then read d through
// the order. The sums are exact integers. Rows are taken in blocks whose ranks stay in cache
// while every order of the batch passes over them.
class OrderSweep {
 public:
  // Orders swept in one pass over the triangle.
  static constexpr std::size_t kOrdersPerPass = 8;

  // Holds a reference to `ranks`, and O(n) scratch per order of a pass.
  explicit OrderSweep(const TwiceRanks& ranks);

  // `orders` holds `count` orders (count <= kOrdersPerPass) of the n objects one after the
  // other, each position -> object (0-based). Writes twice the between-group sum of every
  // split n1 = 0..n of order k into between[k * (n + 1) + n1].
  void between_sums(std::span<const std::int32_t> orders, std::size_t count,
                    std::span<std::int64_t> between);

 private:
  const TwiceRanks& ranks_;
  std::vector<std::int32_t> row_blocks_;   // the first row of every block, and n at the end
  std::vector<std::int32_t> positions_;    // per order: object -> position
  std::vector<std::int64_t> differences_;  // per order: d by object
};

}  // namespace orvanel::stats

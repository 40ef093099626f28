// The permutation test of a split over fixed ranks: relabellings carried as label vectors and
// evaluated several at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/extended_precision.h"
#include "stats/relabelling.h"
#include "stats/square_matrix.h"

namespace orvanel::stats {

// The mean rank of the between-group pairs, of the within-group pairs, and
// R = (mrb - mrw) / (n(n-1)/4), of one labelling of one split.
struct SplitStatistic {
  float mrb = 0.0f;
  float mrw = 0.0f;
  float r = 0.0f;
};

// The statistic from the two class sums and pair counts (which add up to n(n-1)/2): each mean
// is the quotient sum / count in extended precision, rounded once to single precision, and R
// the quotient (mrb - mrw) / (n(n-1)/4) of those, likewise. A class without pairs has a NaN
// mean, and R is then NaN. The same bits on every machine.
SplitStatistic statistic_from_sums(float between_sum, std::int64_t between_count, float within_sum,
                                   std::int64_t within_count, std::int32_t n);
// The same from exact sums, given as twice their value (every rank a multiple of 0.5).
SplitStatistic statistic_from_twice_sums(Int128 twice_between_sum, std::int64_t between_count,
                                         Int128 twice_within_sum, std::int64_t within_count,
                                         std::int32_t n);

// A rank matrix that stays fixed for the whole scan (symmetric, constant diagonal), with what
// every split needs to know about it. Holds a reference: `ranks` must outlive it.
class FixedRanks {
 public:
  FixedRanks(const SquareMatrix& ranks, std::int32_t n);

  std::int32_t n() const { return static_cast<std::int32_t>(n_); }

  // Whether class sums are formed exactly, in any order. That needs every rank a multiple of
  // 0.5 (as every stored mid-rank is), and then holds
  //  - when the rank magnitudes add up to at most 2^23 (n <= 91 for any ranking): every
  //    partial sum in single precision is exact too, so the means are those of running
  //    single-precision sums in row order;
  //  - for n > 4096, where running single-precision sums would round away ever more of the
  //    ranks added to them (the ranks there are not those of the running-value ranking
  //    anyway, see rank_transform).
  // Otherwise the class sums are single-precision running sums in row order, whose rounding
  // at every addition is part of the result.
  bool sums_exact() const { return sums_exact_; }

 private:
  friend class RelabellingWalk;

  const float* ranks_;
  std::size_t n_;
  bool sums_exact_ = false;
  // For exact sums: twice the sum of all pair ranks and of each object's row, and how many
  // ranks a double can add up before its sum might no longer be exact.
  Int128 twice_total_ = 0;
  std::vector<Int128> twice_row_sums_;
  std::size_t pairs_per_flush_ = 0;
};

// The relabellings of one split (groups: positions 1..n1 and the rest), walked in the order
// `Relabelling` makes them, starting from the unpermuted labelling. O(n) memory.
class RelabellingWalk {
 public:
  // Labellings evaluated side by side: their running sums are independent, so they fill the
  // pipeline and the vector lanes without reordering any one sum.
  static constexpr std::size_t kLanes = 8;

  // `relabelling`: the split's relabellings, from its first.
  RelabellingWalk(const FixedRanks& ranks, std::int32_t n1, const Relabelling& relabelling);

  // The statistic of the current labelling (the unpermuted one before any step). Costs a
  // whole group of lanes: the labelling is copied into every lane and they are all evaluated.
  SplitStatistic evaluate_current();

  // Moves on over `count` relabellings without evaluating them.
  void skip(std::int64_t count);

  // Moves on over `count` relabellings and returns how many of them have an R of at least
  // `observed_r` (none when it is NaN).
  std::int64_t count_hits(float observed_r, std::int64_t count);

 private:
  template <class Sum>
  using Lanes = std::array<Sum, kLanes>;

  // The statistic of every lane of `lanes_`.
  Lanes<SplitStatistic> evaluate_lanes();
  // Class sums in row order, rounded to single precision at every addition.
  Lanes<SplitStatistic> evaluate_in_row_order();
  // Class sums formed exactly from the smaller group's own pairs and the row sums.
  Lanes<SplitStatistic> evaluate_exactly();
  // Copies the current labelling into lane `lane`.
  void store_lane(std::size_t lane);
  // Adds, per lane, ranks(label(p), label(q)) for q in [q_begin, q_end), in that order.
  template <class Sum>
  void add_row(std::size_t p, std::size_t q_begin, std::size_t q_end, Lanes<Sum>& sums) const;
  // The row-order sums over positions p in [row_begin, row_end) and
  // q in [max(column_begin, p + 1), column_end).
  void add_pairs(std::size_t row_begin, std::size_t row_end, std::size_t column_begin,
                 std::size_t column_end, Lanes<float>& sums) const;
  // Twice the exact sum, per lane, over the pairs p < q of positions in [begin, end).
  Lanes<Int128> twice_sum_of_pairs(std::size_t begin, std::size_t end) const;

  const FixedRanks& ranks_;
  std::size_t n1_;  // the split point, clamped to 0..n
  std::int64_t between_count_;
  std::int64_t within_count_;
  Relabelling relabelling_;
  std::vector<std::int32_t> labels_;  // the current labelling: labels_[position] = object
  std::vector<std::int32_t> lanes_;   // kLanes labellings: lanes_[position * kLanes + lane]
};

}  // namespace orvanel::stats

// Class sums, R and hits of relabellings read through label vectors from fixed ranks.
#include "stats/permutation_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "stats/relabelling.h"

namespace orvanel::stats {
namespace {

// Up to this dimension every mid-rank is exact in single precision and the class sums keep
// the row order of running single-precision sums, rounding included.
constexpr std::size_t kRowOrderLimit = 4096;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The means arrive as NaN for a class without pairs: the NaN is made, not divided out.
SplitStatistic statistic_from_means(float mrb, float mrw, std::int32_t n) {
  SplitStatistic statistic{mrb, mrw, kNaN};
  if (std::isnan(mrb) || std::isnan(mrw)) return statistic;
  // (mrb - mrw) / (n(n-1)/4) = 4 (mrb - mrw) / (n(n-1)); n(n-1) < 2^62 for any 32-bit n, and
  // with pairs in both classes n >= 3. The difference of two single-precision means is exact
  // in double unless their exponents lie far apart (it is exact when the error term of the
  // double subtraction is 0); then it is rounded to 64 bits first, as the extended format does.
  const std::int64_t pair_count_twice = static_cast<std::int64_t>(n) * (n - 1);
  const double a = mrb;
  const double b = mrw;
  const double difference = a - b;
  const double a_part = difference + b;
  const double error = (a - a_part) + (-b - (difference - a_part));
  statistic.r = std::isfinite(difference) && error == 0
                    ? single_quotient(difference, pair_count_twice, 2)
                    : (Extended::of(mrb) - Extended::of(mrw))
                          .divided_by(pair_count_twice)
                          .scaled(2)
                          .to_float();
  return statistic;
}

}  // namespace

SplitStatistic statistic_from_sums(float between_sum, std::int64_t between_count, float within_sum,
                                   std::int64_t within_count, std::int32_t n) {
  const auto mean = [](float sum, std::int64_t count) {
    return count == 0 ? kNaN : single_quotient(sum, count, 0);
  };
  return statistic_from_means(mean(between_sum, between_count), mean(within_sum, within_count), n);
}

SplitStatistic statistic_from_twice_sums(Int128 twice_between_sum, std::int64_t between_count,
                                         Int128 twice_within_sum, std::int64_t within_count,
                                         std::int32_t n) {
  const auto mean = [](Int128 twice_sum, std::int64_t count) {
    constexpr Int128 kExactInDouble = Int128{1} << 53;
    if (count == 0) return kNaN;
    if (twice_sum >= -kExactInDouble && twice_sum <= kExactInDouble) {
      // Through 64 bits: one instruction, where a 128-bit conversion is a library call.
      return single_quotient(static_cast<double>(static_cast<std::int64_t>(twice_sum)), count, -1);
    }
    return Extended::quotient(twice_sum, count).scaled(-1).to_float();
  };
  return statistic_from_means(mean(twice_between_sum, between_count),
                              mean(twice_within_sum, within_count), n);
}

FixedRanks::FixedRanks(const SquareMatrix& ranks, std::int32_t n)
    : ranks_(ranks.data()), n_(static_cast<std::size_t>(std::max(n, 0))), twice_row_sums_(n_, 0) {
  // Exact sums take every rank as an integer, twice its value: a multiple of 0.5 no larger
  // than 2^52 in magnitude (rank_transform's are at most n(n-1)/2). Sums of them stay far
  // within 128 bits, and a double adds up 2^52 / (largest rank) of them exactly.
  constexpr double kLargestRank = 4503599627370496.0;  // 2^52
  bool halves = true;
  double largest = 0.0;
  double magnitude = 0.0;
  for (std::size_t i = 0; i < n_ && halves; ++i) {
    for (std::size_t j = i + 1; j < n_; ++j) {
      const double value = ranks_[i * n_ + j];
      if (!(std::fabs(value) <= kLargestRank) || std::floor(2.0 * value) != 2.0 * value) {
        halves = false;
        break;
      }
      largest = std::max(largest, std::fabs(value));
      magnitude += std::fabs(value);
      const auto twice = static_cast<std::int64_t>(2.0 * value);
      twice_row_sums_[i] += twice;
      twice_row_sums_[j] += twice;
    }
  }
  sums_exact_ = halves && (magnitude <= 8388608.0 || n_ > kRowOrderLimit);
  if (!sums_exact_) {
    twice_row_sums_.clear();
    return;
  }
  // Every pair is in two rows.
  for (const Int128 row : twice_row_sums_) twice_total_ += row;
  twice_total_ /= 2;
  pairs_per_flush_ = largest == 0.0 ? std::numeric_limits<std::size_t>::max()
                                    : static_cast<std::size_t>(std::floor(kLargestRank / largest));
}

RelabellingWalk::RelabellingWalk(const FixedRanks& ranks, std::int32_t n1,
                                 const Relabelling& relabelling)
    : ranks_(ranks),
      n1_(static_cast<std::size_t>(std::clamp(n1, 0, ranks.n()))),
      relabelling_(relabelling),
      labels_(ranks.n_),
      lanes_(ranks.n_ * kLanes) {
  const auto n = static_cast<std::int64_t>(ranks.n_);
  const auto group1 = static_cast<std::int64_t>(n1_);
  between_count_ = group1 * (n - group1);
  within_count_ = n * (n - 1) / 2 - between_count_;
  std::iota(labels_.begin(), labels_.end(), 0);
}

SplitStatistic RelabellingWalk::evaluate_current() {
  for (std::size_t lane = 0; lane < kLanes; ++lane) store_lane(lane);
  return evaluate_lanes()[0];
}

void RelabellingWalk::skip(std::int64_t count) { relabelling_.skip(labels_, count); }

std::int64_t RelabellingWalk::count_hits(float observed_r, std::int64_t count) {
  std::int64_t hits = 0;
  while (count > 0) {
    const auto used = static_cast<std::size_t>(std::min<std::int64_t>(count, kLanes));
    // Lanes past `used` repeat the last labelling; their results are not counted.
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      if (lane < used) relabelling_.next(labels_);
      store_lane(lane);
    }
    const Lanes<SplitStatistic> statistics = evaluate_lanes();
    for (std::size_t lane = 0; lane < used; ++lane) {
      // A NaN on either side compares false and never counts.
      if (statistics[lane].r >= observed_r) ++hits;
    }
    count -= static_cast<std::int64_t>(used);
  }
  return hits;
}

void RelabellingWalk::store_lane(std::size_t lane) {
  for (std::size_t position = 0; position < labels_.size(); ++position) {
    lanes_[position * kLanes + lane] = labels_[position];
  }
}

RelabellingWalk::Lanes<SplitStatistic> RelabellingWalk::evaluate_lanes() {
  return ranks_.sums_exact_ ? evaluate_exactly() : evaluate_in_row_order();
}

// Positions 0..n1-1 form group 1. A pair (p, q), p < q, is between the groups exactly when
// p < n1 <= q, so in row order the within sum runs over the triangle of group 1 and then the
// triangle of group 2, and the between sum over the rectangle of group 1's rows and group 2's
// columns; each keeps its own running sum, rounded at every addition as row order demands.
RelabellingWalk::Lanes<SplitStatistic> RelabellingWalk::evaluate_in_row_order() {
  const std::size_t n = ranks_.n_;
  Lanes<float> between{};
  Lanes<float> within{};
  add_pairs(0, n1_, 0, n1_, within);
  add_pairs(n1_, n, n1_, n, within);
  add_pairs(0, n1_, n1_, n, between);
  Lanes<SplitStatistic> statistics;
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    statistics[lane] =
        statistic_from_sums(between[lane], between_count_, within[lane], within_count_, ranks_.n());
  }
  return statistics;
}

// The between sum follows from the smaller group G alone: the row sums of its objects count
// every pair inside G twice and every between pair once, so between = sum of row sums -
// 2 * sum inside G, and within = total - between. That reads about g^2/2 ranks for a group of
// g objects instead of all n(n-1)/2.
RelabellingWalk::Lanes<SplitStatistic> RelabellingWalk::evaluate_exactly() {
  const std::size_t n = ranks_.n_;
  const bool first_is_smaller = n1_ <= n - n1_;
  const std::size_t begin = first_is_smaller ? 0 : n1_;
  const std::size_t end = first_is_smaller ? n1_ : n;
  const Lanes<Int128> inside = twice_sum_of_pairs(begin, end);
  Lanes<SplitStatistic> statistics;
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    Int128 rows = 0;
    for (std::size_t position = begin; position < end; ++position) {
      rows += ranks_.twice_row_sums_[static_cast<std::size_t>(lanes_[position * kLanes + lane])];
    }
    const Int128 between = rows - 2 * inside[lane];
    statistics[lane] = statistic_from_twice_sums(
        between, between_count_, ranks_.twice_total_ - between, within_count_, ranks_.n());
  }
  return statistics;
}

template <class Sum>
void RelabellingWalk::add_row(std::size_t p, std::size_t q_begin, std::size_t q_end,
                              Lanes<Sum>& sums) const {
  const std::size_t n = ranks_.n_;
  const std::int32_t* const lanes = lanes_.data();
  std::array<const float*, kLanes> rows;
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    rows[lane] = ranks_.ranks_ + static_cast<std::size_t>(lanes[p * kLanes + lane]) * n;
  }
  // A local copy stays in registers: `sums` might alias the ranks as far as the compiler knows.
  Lanes<Sum> local = sums;
  for (std::size_t q = q_begin; q < q_end; ++q) {
    const std::int32_t* const objects = lanes + q * kLanes;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      local[lane] = local[lane] + static_cast<Sum>(rows[lane][objects[lane]]);
    }
  }
  sums = local;
}

void RelabellingWalk::add_pairs(std::size_t row_begin, std::size_t row_end,
                                std::size_t column_begin, std::size_t column_end,
                                Lanes<float>& sums) const {
  for (std::size_t p = row_begin; p < row_end; ++p) {
    add_row(p, std::max(column_begin, p + 1), column_end, sums);
  }
}

// Ranks are added in doubles, each run of at most pairs_per_flush_ of them exactly, and every
// run's sum, doubled, goes into the 128-bit total.
RelabellingWalk::Lanes<Int128> RelabellingWalk::twice_sum_of_pairs(std::size_t begin,
                                                                   std::size_t end) const {
  Lanes<Int128> totals{};
  Lanes<double> run{};
  std::size_t room = ranks_.pairs_per_flush_;
  const auto flush = [&] {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      totals[lane] += static_cast<std::int64_t>(2.0 * run[lane]);
      run[lane] = 0.0;
    }
    room = ranks_.pairs_per_flush_;
  };
  for (std::size_t p = begin; p < end; ++p) {
    for (std::size_t q = p + 1; q < end;) {
      if (room == 0) flush();
      const std::size_t stop = q + std::min(room, end - q);
      add_row(p, q, stop, run);
      room -= stop - q;
      q = stop;
    }
  }
  flush();
  return totals;
}

}  // namespace orvanel::stats

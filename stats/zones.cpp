// The all-splits sweep, the scan-wide null, and binary segmentation.
#include "stats/zones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "stats/largest_r.h"
#include "stats/rank_transform.h"
#include "stats/stream_random.h"

namespace orvanel::stats {

// Minima below 1 count as 1, and the sum is taken in 64 bits so that large minima cannot overflow.
// For example, size 5 with minima 2 and 3 gives 5 <= 5, so it can split; size 2 never can, because
// a segment needs at least 3 objects to have pairs within a group.
bool can_split(std::int32_t size, ZoneMinima minima) {
  const std::int64_t group1 = std::max(minima.group1, 1);
  const std::int64_t group2 = std::max(minima.group2, 1);
  return size >= 3 && group1 + group2 <= size;
}

SquareMatrix segment_ranks(const SquareMatrix& dissimilarities, std::int32_t first,
                           std::int32_t last) {
  // The m-by-m matrix is allocated first and then rank_segment fills it, so an allocation failure
  // throws before any ranking is done.
  SquareMatrix ranks(last - first + 1);
  rank_segment(dissimilarities, first, last, ranks);
  return ranks;
}

std::optional<ZoneStatistic> statistic_from_name(std::string_view name) {
  if (name == "rank") return ZoneStatistic::rank;
  if (name == "distance") return ZoneStatistic::distance;
  return std::nullopt;
}

BetweenMoments::BetweenMoments(std::int32_t m, double total, double sum_of_squares,
                               std::span<const double> row_sums)
    : m_(m) {
  // mean_ is the mean pair value over the m(m-1)/2 unordered pairs, or 0 when there are none.
  // squares_ counts each unordered pair twice as an ordered pair, and it is clamped at 0 so that
  // rounding cannot make it negative.
  const double size = m;
  const double pairs = size * (size - 1.0) / 2.0;
  mean_ = pairs > 0 ? total / pairs : 0.0;
  // Centred values have a total of 0, which leaves only two of the moments' terms; centring
  // the sums rather than the values keeps it one pass.
  squares_ = 2.0 * std::max(sum_of_squares - pairs * mean_ * mean_, 0.0);
  for (const double row_sum : row_sums) {
    // A row sum covers the m - 1 other objects, so its expected value is (m - 1) times the mean
    // pair value.
    const double centred = row_sum - (size - 1.0) * mean_;
    rows_ += centred * centred;
  }
}

// second is the second moment of the centred sum over ordered pairs. The ordered sum is twice the
// unordered between sum, which is why the variance is second / 4. The expected between sum is n1
// n2 pairs times mean_.
double BetweenMoments::standardised(std::int32_t group1, double between) const {
  const double m = m_;
  const double n1 = group1;
  const double n2 = m - n1;
  // The between-group indicator over ordered pairs: 2 n1 n2 ones, rows summing to n2 (group
  // 1) or n1 (group 2). Pairs of ordered pairs fall into three kinds, the same pair, one
  // object shared, none shared, each with its own chance under a random order.
  const double ones = 2.0 * n1 * n2;
  const double rows = n1 * n2 * m;
  double second = 2.0 * squares_ * ones / (m * (m - 1.0));
  // This term covers pairs of ordered pairs that share one object, which needs at least 3 objects.
  // Its count is rows - ones; for m = 4 and n1 = 1 that gives rows 12 and ones 6.
  if (m >= 3) second += 4.0 * (rows_ - squares_) * (rows - ones) / (m * (m - 1.0) * (m - 2.0));
  // This term covers pairs of ordered pairs with no shared object, which needs at least 4 objects.
  if (m >= 4) {
    second += (2.0 * squares_ - 4.0 * rows_) * (ones * ones + 2.0 * ones - 4.0 * rows) /
              (m * (m - 1.0) * (m - 2.0) * (m - 3.0));
  }
  const double variance = second / 4.0;  // of the sum over unordered pairs
  const double centred = between - n1 * n2 * mean_;
  // A variance that is zero, negative from rounding, or NaN gives 0 rather than dividing by it.
  if (!(variance > 0.0)) return 0.0;
  return centred / std::sqrt(variance);
}

SegmentSweep::SegmentSweep(const SquareMatrix& values, ZoneMinima minima, ZoneStatistic statistic)
    : values_(values),
      statistic_(statistic),
      m_(values.dimension()),
      smallest_(std::max(minima.group1, 1)),
      largest_(m_ - std::max(minima.group2, 1)),
      row_sums_(static_cast<std::size_t>(m_), 0.0) {
  // Only the upper triangle is read here. Each pair's value is added to the row sums of both of
  // its objects, to the total, and to the sum of squares. For example, m = 10 with minima 2 and 3
  // gives smallest_ 2 and largest_ 7.
  double sum_of_squares = 0.0;
  for (std::int32_t i = 1; i <= m_; ++i) {
    for (std::int32_t j = i + 1; j <= m_; ++j) {
      const double value = values(i, j);
      row_sums_[static_cast<std::size_t>(i - 1)] += value;
      row_sums_[static_cast<std::size_t>(j - 1)] += value;
      total_ += value;
      sum_of_squares += value * value;
    }
  }
  // moments_ stays default-built for the distance statistic, which never standardises.
  if (statistic == ZoneStatistic::rank) {
    moments_ = BetweenMoments(m_, total_, sum_of_squares, row_sums_);
  }
}

std::int32_t SegmentSweep::split_count() const {
  // The minima are rebuilt from smallest_ and m_ - largest_. For m = 10 with minima 2 and 3, this
  // gives 7 - 2 + 1 = 6 splits.
  return can_split(m_, {smallest_, m_ - largest_}) ? largest_ - smallest_ + 1 : 0;
}

template <class OnSplit>
void SegmentSweep::sweep(std::span<const std::int32_t> order, OnSplit on_split) const {
  // Row `object` is read at every earlier object's column, so the matrix must hold each pair's
  // value on both sides of the diagonal, as segment_values writes it.
  const auto m = static_cast<std::size_t>(m_);
  const float* const values = values_.data();
  double between = 0.0;
  double within1 = 0.0;
  // Positions at or past largest_ would leave group 2 too small, so the loop stops there. The max
  // guards a negative largest_ when m is small.
  for (std::size_t k = 0; k < static_cast<std::size_t>(std::max(largest_, 0)); ++k) {
    const auto object = static_cast<std::size_t>(order[k]);
    const float* const row = values + object * m;
    // Four running sums keep the adder busy. Sums of ranks, multiples of 0.5, are exact while
    // they stay below 2^52 (segments of up to about 11 000 objects), so the order is free;
    // beyond, and for dissimilarities, the fixed order still gives the same sums on every
    // machine.
    std::array<double, 4> before{};
    std::size_t p = 0;
    for (; p + 4 <= k; p += 4) {
      for (std::size_t lane = 0; lane < 4; ++lane) {
        before[lane] += row[static_cast<std::size_t>(order[p + lane])];
      }
    }
    // The fewer than 4 values left over all go into the first running sum, so the order of the
    // additions stays fixed.
    for (; p < k; ++p) before[0] += row[static_cast<std::size_t>(order[p])];
    const double to_group1 = (before[0] + before[1]) + (before[2] + before[3]);
    // The new object's values to group 2 become between-group values, while its values to group 1
    // stop being between-group values. Hence the row sum is taken less twice to_group1.
    between += row_sums_[object] - 2.0 * to_group1;
    within1 += to_group1;
    const auto group1 = static_cast<std::int32_t>(k + 1);
    // Positions below smallest_ still add to the running sums but report no split.
    if (group1 >= smallest_) on_split(group1, between, within1);
  }
}

void SegmentSweep::split_statistics(std::span<const std::int32_t> order,
                                    std::span<double> values) const {
  const double m = m_;
  // The values are indexed from 0 at group1 = smallest_.
  const auto put = [&](std::int32_t group1, double value) {
    // A split whose statistic is no number (a NaN dissimilarity) never wins and never
    // counts against another.
    values[static_cast<std::size_t>(group1 - smallest_)] =
        std::isnan(value) ? -std::numeric_limits<double>::infinity() : value;
  };
  if (statistic_ == ZoneStatistic::rank) {
    sweep(order, [&](std::int32_t group1, double between, double) {
      put(group1, moments_.standardised(group1, between));
    });
    return;
  }
  // The mean within a group of one is taken as 0: it has no pairs.
  const auto mean_within = [](double sum, double size) {
    return size > 1.0 ? sum / (size * (size - 1.0) / 2.0) : 0.0;
  };
  sweep(order, [&](std::int32_t group1, double between, double within1) {
    const double n1 = group1;
    const double n2 = m - n1;
    // Each pair is either between the groups, within group 1 or within group 2, so within group 2
    // is what the total leaves. For m = 4, group1 = 2 and every value 1: between 4, within1 1,
    // within2 1, distance 8/4 - 1 - 1 = 0.
    const double within2 = total_ - between - within1;
    const double distance =
        2.0 * between / (n1 * n2) - mean_within(within1, n1) - mean_within(within2, n2);
    put(group1, n1 * n2 / m * distance);
  });
}

void SegmentSweep::split_rs(std::span<const std::int32_t> order, std::span<double> rs) const {
  const double m = m_;
  const double pairs = m * (m - 1.0) / 2.0;
  sweep(order, [&](std::int32_t group1, double between, double) {
    const double between_count = static_cast<double>(group1) * (m - group1);
    const double mean_between = between / between_count;
    // The within-group pair count pairs - n1 n2 is positive whenever m >= 3, which can_split
    // guarantees for any admissible split.
    const double mean_within = (total_ - between) / (pairs - between_count);
    rs[static_cast<std::size_t>(group1 - smallest_)] = (mean_between - mean_within) / (pairs / 2.0);
  });
}

SquareMatrix segment_values(const SquareMatrix& dissimilarities, std::int32_t first,
                            std::int32_t last) {
  const std::int32_t m = last - first + 1;
  // The upper triangle of first..last is copied and mirrored; the diagonal stays 0 from the
  // zero-filled matrix.
  SquareMatrix values(m);
  for (std::int32_t i = 1; i <= m; ++i) {
    for (std::int32_t j = i + 1; j <= m; ++j) {
      const float value = dissimilarities(first - 1 + i, first - 1 + j);
      values(i, j) = value;
      values(j, i) = value;
    }
  }
  return values;
}

Observed observe(const SegmentSweep& sweep, std::span<const float> shown_rs) {
  // The identity order 0..m-1 is the segment's own order. R is computed only for the rank
  // statistic.
  std::vector<std::int32_t> order(static_cast<std::size_t>(sweep.size()));
  std::iota(order.begin(), order.end(), 0);
  const auto count = static_cast<std::size_t>(sweep.split_count());
  std::vector<double> statistics(count);
  sweep.split_statistics(order, statistics);
  std::vector<double> rs;
  if (sweep.statistic() == ZoneStatistic::rank) {
    rs.resize(count);
    sweep.split_rs(order, rs);
  }
  return observe(std::move(statistics), std::move(rs), sweep.smallest_split(), shown_rs);
}

Observed observe(std::vector<double> statistics, std::vector<double> rs,
                 std::int32_t smallest_split, std::span<const float> shown_rs) {
  Observed observed;
  observed.statistics = std::move(statistics);
  observed.rs = std::move(rs);
  std::optional<double> largest;
  std::size_t best = 0;
  // When no statistic is a number, best stays 0 and largest stays unset, which makes largest
  // -infinity.
  for (std::size_t k = 0; k < observed.statistics.size(); ++k) {
    if (takes_largest_r(observed.statistics[k], largest)) {
      largest = observed.statistics[k];
      best = k;
    }
  }
  observed.best_k = smallest_split + static_cast<std::int32_t>(best);
  observed.largest = largest.value_or(-std::numeric_limits<double>::infinity());
  observed.best_r = std::numeric_limits<double>::quiet_NaN();
  // shown_rs are used only when there is one for every split; otherwise the segment's own R
  // serves, or NaN for distance.
  if (shown_rs.size() == observed.statistics.size() && best < shown_rs.size()) {
    observed.best_r = shown_rs[best];
  } else if (best < observed.rs.size()) {
    observed.best_r = observed.rs[best];
  }
  observed.sorted_statistics = observed.statistics;
  std::sort(observed.sorted_statistics.begin(), observed.sorted_statistics.end());
  return observed;
}

double largest_statistic(std::span<const double> values) {
  std::optional<double> largest;
  for (const double value : values) {
    if (takes_largest_r(value, largest)) largest = value;
  }
  return largest.value_or(std::numeric_limits<double>::quiet_NaN());
}

// upper_bound counts the thresholds that are less than or equal to largest.
std::size_t thresholds_reached(const Observed& observed, double largest) {
  const std::vector<double>& thresholds = observed.sorted_statistics;
  return static_cast<std::size_t>(std::upper_bound(thresholds.begin(), thresholds.end(), largest) -
                                  thresholds.begin());
}

std::uint64_t segment_key(std::uint64_t run_key, std::int32_t first, std::int32_t last) {
  // The segment's first index is branched first and its last index below that, each cast to 32
  // bits.
  return child_key(child_key(run_key, static_cast<std::uint32_t>(first)),
                   static_cast<std::uint32_t>(last));
}

std::vector<std::int64_t> tally_null(const SegmentSweep& sweep, const Observed& observed,
                                     std::uint64_t key, std::int64_t begin, std::int64_t end) {
  const std::vector<double>& thresholds = observed.sorted_statistics;
  std::vector<std::int64_t> tally(thresholds.size() + 1, 0);
  std::vector<std::int32_t> order(static_cast<std::size_t>(sweep.size()));
  std::vector<double> statistics(thresholds.size());
  // Each permutation is seeded from its own index and starts from the identity order, so its order
  // does not depend on which range or thread draws it.
  for (std::int64_t index = begin; index < end; ++index) {
    StreamRandom random(child_key(key, static_cast<std::uint64_t>(index)));
    std::iota(order.begin(), order.end(), 0);
    shuffle(order, random);
    sweep.split_statistics(order, statistics);
    ++tally[thresholds_reached(observed, largest_statistic(statistics))];
  }
  return tally;
}

SegmentTest segment_test(std::int32_t first, std::int32_t last, std::int32_t smallest_split,
                         const Observed& observed, std::span<const std::int64_t> tally,
                         std::int64_t permutations) {
  const std::vector<double>& thresholds = observed.sorted_statistics;
  // reaching[c]: the permutations whose T* is at least thresholds[c], those with more than c
  // thresholds at or below it.
  std::vector<std::int64_t> reaching(thresholds.size(), 0);
  std::int64_t above = 0;
  // reaching is a suffix sum over the tally: reaching[c] = tally[c+1] + ... + tally[size].
  for (std::size_t c = thresholds.size(); c-- > 0;) {
    above += tally[c + 1];
    reaching[c] = above;
  }
  // With 0 permutations, draws is 1 and every reaching count is 0, so every p is 1.
  const double draws = static_cast<double>(std::max<std::int64_t>(permutations, 0)) + 1.0;
  SegmentTest test;
  test.first = first;
  test.last = last;
  test.smallest_split = smallest_split;
  test.split_statistics = observed.statistics;
  for (const double statistic : observed.statistics) {
    // lower_bound gives the count of thresholds strictly below T. A T* is at or above T exactly
    // when more than `at` thresholds lie at or below it. For thresholds {1,2,3} and T = 2, this
    // gives at = 1 and reaching[1] = tally[2] + tally[3].
    const auto at =
        std::lower_bound(thresholds.begin(), thresholds.end(), statistic) - thresholds.begin();
    test.split_p.push_back((1.0 + static_cast<double>(reaching[static_cast<std::size_t>(at)])) /
                           draws);
  }
  // This converts best_k back to an index into split_p, which is counted from smallest_split.
  const auto best = static_cast<std::size_t>(observed.best_k - smallest_split);
  test.after = first - 1 + observed.best_k;
  test.statistic = observed.largest;
  test.r = observed.best_r;
  test.p = test.split_p[best];
  return test;
}

ZoneSearch find_zones(
    std::int32_t n, ZoneMinima minima, double alpha,
    const std::function<SegmentTest(std::int32_t first, std::int32_t last)>& test) {
  ZoneSearch search;
  if (n < 1) return search;
  // Depth first, the first part on top: zones come out in the order of the sequence.
  std::vector<Zone> pending = {{1, n}};
  while (!pending.empty()) {
    const Zone segment = pending.back();
    pending.pop_back();
    if (!can_split(segment.last - segment.first + 1, minima)) {
      search.zones.push_back(segment);
      continue;
    }
    SegmentTest tested = test(segment.first, segment.last);
    tested.accepted = tested.p <= alpha;
    const std::int32_t after = tested.after;
    const bool accepted = tested.accepted;
    search.tests.push_back(std::move(tested));
    if (!accepted) {
      search.zones.push_back(segment);
      continue;
    }
    // The second part is pushed first so that the first part is popped next. For example, a
    // segment 1..10 split after 4 pushes 5..10, then 1..4.
    pending.push_back({after + 1, segment.last});
    pending.push_back({segment.first, after});
  }
  return search;
}

}  // namespace orvanel::stats

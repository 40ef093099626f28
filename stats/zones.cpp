// The all-splits sweep, the scan-wide null, and binary segmentation.
#include "stats/zones.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <optional>

#include "stats/largest_r.h"
#include "stats/rank_transform.h"
#include "stats/stream_random.h"

namespace orvanel::stats {

bool can_split(std::int32_t size, ZoneMinima minima) {
  const std::int64_t group1 = std::max(minima.group1, 1);
  const std::int64_t group2 = std::max(minima.group2, 1);
  return size >= 3 && group1 + group2 <= size;
}

SquareMatrix segment_ranks(const SquareMatrix& dissimilarities, std::int32_t first,
                           std::int32_t last) {
  SquareMatrix ranks(last - first + 1);
  rank_segment(dissimilarities, first, last, ranks);
  return ranks;
}

SegmentSweep::SegmentSweep(const SquareMatrix& ranks, ZoneMinima minima)
    : ranks_(ranks),
      m_(ranks.dimension()),
      smallest_(std::max(minima.group1, 1)),
      largest_(m_ - std::max(minima.group2, 1)),
      row_sums_(static_cast<std::size_t>(m_), 0.0) {
  for (std::int32_t i = 1; i <= m_; ++i) {
    for (std::int32_t j = i + 1; j <= m_; ++j) {
      const double rank = ranks(i, j);
      row_sums_[static_cast<std::size_t>(i - 1)] += rank;
      row_sums_[static_cast<std::size_t>(j - 1)] += rank;
      total_ += rank;
    }
  }
}

std::int32_t SegmentSweep::split_count() const {
  return can_split(m_, {smallest_, m_ - largest_}) ? largest_ - smallest_ + 1 : 0;
}

void SegmentSweep::split_rs(std::span<const std::int32_t> order, std::span<double> rs) const {
  const auto m = static_cast<std::size_t>(m_);
  const double pairs = static_cast<double>(m) * static_cast<double>(m - 1) / 2.0;
  const float* const ranks = ranks_.data();
  double between = 0.0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(std::max(largest_, 0)); ++k) {
    const auto object = static_cast<std::size_t>(order[k]);
    const float* const row = ranks + object * m;
    // Four running sums keep the adder busy. Sums of ranks, multiples of 0.5, are exact while
    // they stay below 2^52 (segments of up to about 11 000 objects), so the order is free;
    // beyond, the fixed order still gives the same sums on every machine.
    std::array<double, 4> before{};
    std::size_t p = 0;
    for (; p + 4 <= k; p += 4) {
      for (std::size_t lane = 0; lane < 4; ++lane) {
        before[lane] += row[static_cast<std::size_t>(order[p + lane])];
      }
    }
    for (; p < k; ++p) before[0] += row[static_cast<std::size_t>(order[p])];
    between += row_sums_[object] - 2.0 * ((before[0] + before[1]) + (before[2] + before[3]));
    const std::size_t group1 = k + 1;
    if (group1 < static_cast<std::size_t>(smallest_)) continue;
    const double between_count = static_cast<double>(group1) * static_cast<double>(m - group1);
    const double mean_between = between / between_count;
    const double mean_within = (total_ - between) / (pairs - between_count);
    rs[group1 - static_cast<std::size_t>(smallest_)] = (mean_between - mean_within) / (pairs / 2.0);
  }
}

Observed observe(const SegmentSweep& sweep, std::span<const float> shown_rs) {
  std::vector<std::int32_t> order(static_cast<std::size_t>(sweep.size()));
  std::iota(order.begin(), order.end(), 0);
  std::vector<double> rs(static_cast<std::size_t>(sweep.split_count()));
  sweep.split_rs(order, rs);
  return observe(std::move(rs), sweep.smallest_split(), shown_rs);
}

Observed observe(std::vector<double> rs, std::int32_t smallest_split,
                 std::span<const float> shown_rs) {
  Observed observed;
  observed.rs = std::move(rs);
  const bool shown = shown_rs.size() == observed.rs.size();
  std::optional<double> largest;
  for (std::size_t k = 0; k < observed.rs.size(); ++k) {
    const double r = shown ? shown_rs[k] : observed.rs[k];
    if (takes_largest_r(r, largest)) {
      largest = r;
      observed.best_k = smallest_split + static_cast<std::int32_t>(k);
    }
  }
  // Without a number among the shown Rs (NaN ranks) the best split is the sweep's own.
  if (shown && !largest) return observe(std::move(observed.rs), smallest_split);
  observed.largest_r = largest.value_or(-std::numeric_limits<double>::infinity());
  observed.sorted_rs = observed.rs;
  std::sort(observed.sorted_rs.begin(), observed.sorted_rs.end());
  return observed;
}

std::size_t thresholds_reached(const Observed& observed, double largest) {
  const std::vector<double>& thresholds = observed.sorted_rs;
  return static_cast<std::size_t>(std::upper_bound(thresholds.begin(), thresholds.end(), largest) -
                                  thresholds.begin());
}

std::uint64_t segment_key(std::uint64_t run_key, std::int32_t first, std::int32_t last) {
  return child_key(child_key(run_key, static_cast<std::uint32_t>(first)),
                   static_cast<std::uint32_t>(last));
}

std::vector<std::int64_t> tally_null(const SegmentSweep& sweep, const Observed& observed,
                                     std::uint64_t key, std::int64_t begin, std::int64_t end) {
  const std::vector<double>& thresholds = observed.sorted_rs;
  std::vector<std::int64_t> tally(thresholds.size() + 1, 0);
  std::vector<std::int32_t> order(static_cast<std::size_t>(sweep.size()));
  std::vector<double> rs(thresholds.size());
  for (std::int64_t index = begin; index < end; ++index) {
    StreamRandom random(child_key(key, static_cast<std::uint64_t>(index)));
    std::iota(order.begin(), order.end(), 0);
    shuffle(order, random);
    sweep.split_rs(order, rs);
    ++tally[thresholds_reached(observed, *std::max_element(rs.begin(), rs.end()))];
  }
  return tally;
}

SegmentTest segment_test(std::int32_t first, std::int32_t last, std::int32_t smallest_split,
                         const Observed& observed, std::span<const std::int64_t> tally,
                         std::int64_t permutations) {
  const std::vector<double>& thresholds = observed.sorted_rs;
  // reaching[c]: the permutations whose T* is at least thresholds[c], those with more than c
  // thresholds at or below it.
  std::vector<std::int64_t> reaching(thresholds.size(), 0);
  std::int64_t above = 0;
  for (std::size_t c = thresholds.size(); c-- > 0;) {
    above += tally[c + 1];
    reaching[c] = above;
  }
  const double draws = static_cast<double>(std::max<std::int64_t>(permutations, 0)) + 1.0;
  SegmentTest test;
  test.first = first;
  test.last = last;
  test.smallest_split = smallest_split;
  test.split_r = observed.rs;
  for (const double r : observed.rs) {
    const auto at = std::lower_bound(thresholds.begin(), thresholds.end(), r) - thresholds.begin();
    test.split_p.push_back((1.0 + static_cast<double>(reaching[static_cast<std::size_t>(at)])) /
                           draws);
  }
  const auto best = static_cast<std::size_t>(observed.best_k - smallest_split);
  test.after = first - 1 + observed.best_k;
  test.r = observed.largest_r;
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
    pending.push_back({after + 1, segment.last});
    pending.push_back({segment.first, after});
  }
  return search;
}

}  // namespace orvanel::stats

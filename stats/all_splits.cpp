// Exact ranks in one triangle, and the between-group sums of every split of many orders.
#include "stats/all_splits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace orvanel::stats {
namespace {

// Ranks a block of rows holds, so that they stay in the core's cache while every order of a
// pass reads them: 128 KiB, beside the orders' positions and differences.
constexpr std::size_t kBlockPairs = std::size_t{1} << 15;

constexpr std::uint32_t kNaNOrder = 0xFFFFFFFFu;

// The order of a value as an unsigned integer: negatives reversed below the positives, both
// zeros as one, every NaN above +infinity.
std::uint32_t value_order(float value) {
  if (std::isnan(value)) return kNaNOrder;
  if (value == 0.0f) return 0x80000000u;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// The pairs of one row of the triangle, whose object sits at position `own`: adds to d of every
// later object its rank, +rank where that object comes first (the pair's smaller position),
// -rank otherwise, and returns their sum. Plain loads and stores in storage order, which the
// compiler turns into vector code; where the build allows, a second version for processors
// with AVX2 is chosen at run time (the sums are integers: the same either way).
#if defined(__x86_64__) && defined(__linux__)
[[gnu::target_clones("avx512f", "avx2", "default")]]
#endif
std::int64_t
add_signed_ranks(const std::uint32_t* ranks, const std::int32_t* positions, std::int32_t own,
                 std::int64_t* d, std::size_t count) {
  std::int64_t sum = 0;
  for (std::size_t q = 0; q < count; ++q) {
    const std::int64_t sign = -static_cast<std::int64_t>(positions[q] > own);
    const std::int64_t value = (static_cast<std::int64_t>(ranks[q]) ^ sign) - sign;
    d[q] += value;
    sum += value;
  }
  return sum;
}

// Moves every key into its bucket, in place: bucket b spans [starts[b], starts[b + 1]) (the
// last one up to the end), and the buckets are filled one after the other, each key taken from
// a place not yet filled going straight to the next free place of its own bucket.
template <class BucketOf>
void distribute(std::span<std::uint64_t> keys, std::vector<std::size_t> starts,
                BucketOf bucket_of) {
  std::vector<std::size_t> ends(starts.size());
  for (std::size_t b = 0; b < starts.size(); ++b) {
    ends[b] = b + 1 < starts.size() ? starts[b + 1] : keys.size();
  }
  std::vector<std::size_t>& next_free = starts;
  for (std::size_t b = 0; b < next_free.size(); ++b) {
    while (next_free[b] < ends[b]) {
      std::uint64_t key = keys[next_free[b]];
      for (std::size_t home = bucket_of(key); home != b; home = bucket_of(key)) {
        std::swap(key, keys[next_free[home]++]);
      }
      keys[next_free[b]++] = key;
    }
  }
}

std::size_t pair_count(std::int32_t n) {
  const auto side = static_cast<std::size_t>(std::max(n, 0));
  return side * (side - (side > 0 ? 1 : 0)) / 2;
}

}  // namespace

std::vector<std::uint64_t> pair_keys(const SquareMatrix& dissimilarities) {
  const std::int32_t n = dissimilarities.dimension();
  std::vector<std::uint64_t> keys(pair_count(n));
  fill_pair_keys(dissimilarities, 0, n, keys);
  return keys;
}

void fill_pair_keys(const SquareMatrix& dissimilarities, std::int32_t offset, std::int32_t n,
                    std::span<std::uint64_t> keys) {
  std::uint64_t index = 0;
  for (std::int32_t i = offset + 1; i <= offset + n; ++i) {
    for (std::int32_t j = i + 1; j <= offset + n; ++j, ++index) {
      keys[index] = std::uint64_t{value_order(dissimilarities(i, j))} << 32 | index;
    }
  }
}

void sort_to_twice_ranks(std::span<std::uint64_t> keys) {
  // The keys first into buckets by their top 16 bits, then each bucket sorted within the
  // core's cache; a few keys into two buckets only, by their top bit, which costs them nothing.
  const int shift = keys.size() < (std::size_t{1} << 16) ? 63 : 48;
  const auto bucket_of = [shift](std::uint64_t key) {
    return static_cast<std::size_t>(key >> shift);
  };
  std::vector<std::size_t> starts(std::size_t{1} << (64 - shift), 0);
  for (const std::uint64_t key : keys) ++starts[bucket_of(key)];
  std::size_t start = 0;
  for (std::size_t& bucket : starts) start += std::exchange(bucket, start);
  distribute(keys, starts, bucket_of);
  for (std::size_t b = 0; b < starts.size(); ++b) {
    const std::size_t end = b + 1 < starts.size() ? starts[b + 1] : keys.size();
    std::sort(keys.begin() + static_cast<std::ptrdiff_t>(starts[b]),
              keys.begin() + static_cast<std::ptrdiff_t>(end));
  }
  const std::size_t pairs = keys.size();
  for (std::size_t first = 0; first < pairs;) {
    const std::uint64_t value = keys[first] >> 32;
    std::size_t last = first + 1;
    while (last < pairs && keys[last] >> 32 == value) ++last;
    // NaNs sort last, so they are never among the pairs below a number.
    const std::uint64_t twice = value == kNaNOrder ? 1 : 2 * first + (last - first) + 1;
    for (std::size_t k = first; k < last; ++k) keys[k] = twice << 32 | (keys[k] & 0xFFFFFFFFu);
    first = last;
  }
}

void place_by_index(std::span<std::uint64_t> keys) {
  // Blocks of 32768 keys (256 KiB), which stay in the core's cache while their keys are put in
  // place one swap each.
  constexpr std::size_t kBlockKeys = std::size_t{1} << 15;
  const auto index_of = [](std::uint64_t key) { return static_cast<std::uint32_t>(key); };
  std::vector<std::size_t> starts((keys.size() + kBlockKeys - 1) / kBlockKeys);
  for (std::size_t b = 0; b < starts.size(); ++b) starts[b] = b * kBlockKeys;
  distribute(keys, starts, [&](std::uint64_t key) { return index_of(key) / kBlockKeys; });
  for (std::size_t k = 0; k < keys.size(); ++k) {
    while (index_of(keys[k]) != k) std::swap(keys[k], keys[index_of(keys[k])]);
  }
}

TwiceRanks::TwiceRanks(std::int32_t n)
    : n_(n), row_start_(static_cast<std::size_t>(std::max(n, 0)) + 1, 0) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(n, 0)); ++i) {
    row_start_[i + 1] = row_start_[i] + static_cast<std::size_t>(n) - 1 - i;
  }
}

TwiceRanks::TwiceRanks(std::int32_t n, std::vector<std::uint64_t> keys) : TwiceRanks(n) {
  sort_to_twice_ranks(keys);
  triangle_.resize(keys.size());
  for (const std::uint64_t key : keys) {
    const auto twice = static_cast<std::uint32_t>(key >> 32);
    triangle_[static_cast<std::uint32_t>(key)] = twice;
    twice_total_ += twice;
  }
}

TwiceRanks TwiceRanks::from_triangle(std::int32_t n, std::vector<std::uint32_t> triangle) {
  TwiceRanks ranks(n);
  ranks.triangle_ = std::move(triangle);
  for (const std::uint32_t twice : ranks.triangle_) ranks.twice_total_ += twice;
  return ranks;
}

std::span<const std::uint32_t> TwiceRanks::row(std::int32_t i) const {
  const auto row = static_cast<std::size_t>(i);
  return {triangle_.data() + row_start_[row], row_start_[row + 1] - row_start_[row]};
}

SplitStatistic TwiceRanks::statistic(std::int32_t group1, std::int64_t twice_between) const {
  const std::int64_t g = group1;
  const std::int64_t between_count = g * (n_ - g);
  const auto within_count = static_cast<std::int64_t>(pair_count(n_)) - between_count;
  return statistic_from_twice_sums(twice_between, between_count, twice_total_ - twice_between,
                                   within_count, n_);
}

std::int64_t TwiceRanks::reaching_sum(std::int32_t group1, float r) const {
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  // A NaN on either side compares false: never reached.
  if (!(statistic(group1, twice_total_).r >= r)) return kNone;
  std::int64_t below = -1;  // the largest sum known not to reach r
  std::int64_t reaching = twice_total_;
  while (reaching - below > 1) {
    const std::int64_t middle = below + (reaching - below) / 2;
    (statistic(group1, middle).r >= r ? reaching : below) = middle;
  }
  return reaching;
}

OrderSweep::OrderSweep(const TwiceRanks& ranks)
    : ranks_(ranks),
      positions_(kOrdersPerPass * static_cast<std::size_t>(std::max(ranks.n(), 0))),
      differences_(positions_.size()) {
  const std::int32_t n = ranks.n();
  std::size_t in_block = kBlockPairs;
  for (std::int32_t i = 0; i < n; ++i) {
    if (in_block >= kBlockPairs) {
      row_blocks_.push_back(i);
      in_block = 0;
    }
    in_block += static_cast<std::size_t>(n - 1 - i);
  }
  row_blocks_.push_back(n);
}

void OrderSweep::between_sums(std::span<const std::int32_t> orders, std::size_t count,
                              std::span<std::int64_t> between) {
  const auto n = static_cast<std::size_t>(ranks_.n());
  for (std::size_t k = 0; k < count; ++k) {
    std::int32_t* const positions = positions_.data() + k * n;
    for (std::size_t p = 0; p < n; ++p) {
      positions[static_cast<std::size_t>(orders[k * n + p])] = static_cast<std::int32_t>(p);
    }
  }
  std::fill(differences_.begin(), differences_.begin() + static_cast<std::ptrdiff_t>(count * n), 0);
  for (std::size_t block = 0; block + 1 < row_blocks_.size(); ++block) {
    for (std::size_t k = 0; k < count; ++k) {
      const std::int32_t* const positions = positions_.data() + k * n;
      std::int64_t* const d = differences_.data() + k * n;
      for (std::int32_t i = row_blocks_[block]; i < row_blocks_[block + 1]; ++i) {
        const std::span<const std::uint32_t> row = ranks_.row(i);
        d[i] -=
            add_signed_ranks(row.data(), positions + i + 1, positions[i], d + i + 1, row.size());
      }
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t* const d = differences_.data() + k * n;
    const std::int32_t* const order = orders.data() + k * n;
    std::int64_t* const sums = between.data() + k * (n + 1);
    sums[0] = 0;
    for (std::size_t p = 0; p < n; ++p) {
      sums[p + 1] = sums[p] + d[static_cast<std::size_t>(order[p])];
    }
  }
}

}  // namespace orvanel::stats

// Fuzz target: --shared-permutations against straightforward computations, on matrices full of
// ties, NaNs, signed zeros and infinities: the exact ranks against the sorting transform, the
// statistic and hits of every split against the pairs of every order, and the same table for
// any thread count.
//
// Input: the dimension, the group minima, the permutation count and the thread count, each
// from the front of the input, then one byte per matrix element.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "driver/shared_scan.h"
#include "fuzz/common.h"
#include "stats/rank_transform.h"
#include "stats/stream_random.h"
#include "tests/support/splits.h"

namespace {

using namespace orvanel;

constexpr std::int32_t kDimensions = 24;
constexpr std::uint64_t kRunKey = 5;

std::vector<driver::SplitResult> table(const driver::SharedScan& scan,
                                       const driver::RunParameters& parameters,
                                       std::int32_t threads) {
  std::vector<driver::SplitResult> splits;
  const driver::ScanStatus status = scan.scan(
      parameters, kRunKey, [&](const driver::SplitResult& split) { splits.push_back(split); },
      nullptr, {threads, 0});
  FUZZ_CHECK(status == driver::ScanStatus::complete);
  return splits;
}

// Twice the between-group sum of `group1` objects of `order`, every pair visited.
std::int64_t between(const stats::TwiceRanks& ranks, const std::vector<std::int32_t>& order,
                     std::int32_t group1) {
  std::vector<bool> in_first(order.size(), false);
  for (std::int32_t p = 0; p < group1; ++p)
    in_first[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])] = true;
  std::int64_t sum = 0;
  for (std::int32_t i = 0; i < ranks.n(); ++i) {
    for (std::int32_t j = i + 1; j < ranks.n(); ++j) {
      if (in_first[static_cast<std::size_t>(i)] != in_first[static_cast<std::size_t>(j)]) {
        sum += ranks.row(i)[static_cast<std::size_t>(j - i - 1)];
      }
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  driver::RunParameters parameters;
  const std::int32_t n = input.take_byte() % kDimensions + 1;
  parameters.n = n;
  parameters.min_n1 = input.take_in_range(-3, kDimensions + 2);
  parameters.min_n2 = input.take_in_range(-3, kDimensions + 2);
  parameters.permutations = input.take_in_range(-1, 19);
  const std::int32_t threads = input.take_in_range(2, 3);
  driver::LoadedMatrix matrix{stats::SquareMatrix(n), {}, {}};
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      matrix.dissimilarities(i, j) = fuzz::element(input.take_byte());
    }
  }
  stats::SquareMatrix float_ranks(n);
  stats::rank_transform(matrix.dissimilarities, float_ranks, n);
  const driver::SharedScan scan = std::move(driver::SharedScan::prepare(matrix, n, false).value());
  const stats::TwiceRanks& ranks = scan.ranks();
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t j = i + 1; j < n; ++j) {
      FUZZ_CHECK(static_cast<double>(ranks.row(i)[static_cast<std::size_t>(j - i - 1)]) ==
                 2.0 * float_ranks(i + 1, j + 1));
    }
  }

  const std::vector<driver::SplitResult> splits = table(scan, parameters, 1);
  const std::int64_t orders = std::max(parameters.permutations, 0);
  std::vector<std::int32_t> identity(static_cast<std::size_t>(n));
  std::iota(identity.begin(), identity.end(), 0);
  for (const driver::SplitResult& split : splits) {
    const std::int32_t group1 = std::clamp(split.n1, 0, n);
    const stats::SplitStatistic observed =
        ranks.statistic(group1, between(ranks, identity, group1));
    FUZZ_CHECK(test_support::same_bits(split.r, observed.r) &&
               test_support::same_bits(split.mrb, observed.mrb) &&
               test_support::same_bits(split.mrw, observed.mrw));
    std::int64_t hits = 0;
    for (std::int64_t k = 0; k < orders; ++k) {
      std::vector<std::int32_t> order = identity;
      stats::StreamRandom random(
          stats::child_key(driver::shared_orders_key(kRunKey), static_cast<std::uint64_t>(k)));
      stats::shuffle(order, random);
      hits += ranks.statistic(group1, between(ranks, order, group1)).r >= observed.r ? 1 : 0;
    }
    FUZZ_CHECK(split.hits == hits);
    FUZZ_CHECK(split.p == stats::Extended::quotient(1 + hits, orders + 1));
  }
  const std::vector<driver::SplitResult> again = table(scan, parameters, threads);
  FUZZ_CHECK(again.size() == splits.size());
  for (std::size_t s = 0; s < splits.size(); ++s) {
    FUZZ_CHECK(test_support::same_split(again[s], splits[s]));
  }
  return 0;
}

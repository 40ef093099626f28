// A matrix beyond 4096 objects: its mid-ranks, the exact class sums of its splits and the p of
// a split, each against a computation made independently here. Heavy: the optimised build
// runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "driver/split_scan.h"
#include "matrices.h"
#include "stats/permutation_engine.h"
#include "stats/rank_transform.h"
#include "stats/relabelling.h"
#include "stats/stream_random.h"
#include "support/same_bits.h"

namespace orvanel::engine_test {
namespace {

// M = 17 997 000 pairs: the largest mid-ranks lie beyond 2^24, where single precision holds
// only even integers, and the smallest below 2^23, where it holds every half.
constexpr std::int32_t kN = 6000;

using test_support::same_bits;

// Dissimilarities from 20 000 values, so that most pairs share their value with hundreds of
// others, and a NaN now and then.
stats::SquareMatrix dissimilarities_with_ties() {
  std::mt19937 generator(4242);
  stats::SquareMatrix matrix(kN);
  for (std::int32_t i = 1; i <= kN; ++i) {
    for (std::int32_t j = i + 1; j <= kN; ++j) {
      const auto draw = static_cast<std::uint32_t>(generator());
      matrix(i, j) = draw % 100000 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                        : static_cast<float>(draw % 20000) * 0.25f;
    }
  }
  return matrix;
}

// The statistic of a labelling (labels[position] = object) of the first n1 positions against
// the rest, from integer sums of twice the ranks over every pair and the means in long double.
stats::SplitStatistic exact_statistic(const stats::SquareMatrix& ranks,
                                      const std::vector<std::int32_t>& labels, std::int32_t n1) {
  std::int64_t twice_sum[2] = {0, 0};  // between, within
  std::int64_t count[2] = {0, 0};
  for (std::int32_t p = 0; p < kN; ++p) {
    for (std::int32_t q = p + 1; q < kN; ++q) {
      const int within = (p < n1) == (q < n1) ? 1 : 0;
      const float rank =
          ranks(labels[static_cast<std::size_t>(p)] + 1, labels[static_cast<std::size_t>(q)] + 1);
      twice_sum[within] += static_cast<std::int64_t>(2.0f * rank);
      ++count[within];
    }
  }
  const auto mean = [&](int k) {
    return count[k] == 0
               ? std::numeric_limits<float>::quiet_NaN()
               : static_cast<float>(static_cast<long double>(twice_sum[k]) / 2 / count[k]);
  };
  stats::SplitStatistic statistic{mean(0), mean(1), 0.0f};
  statistic.r = static_cast<float>((static_cast<long double>(statistic.mrb) - statistic.mrw) /
                                   (static_cast<long double>(kN) * (kN - 1) / 4));
  return statistic;
}

// The matrix and its mid-ranks, made once for the tests of a process. The engine's tests take
// the ranks from here, fed to it directly.
class LargeMatrix : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dissimilarities_ = std::make_unique<stats::SquareMatrix>(dissimilarities_with_ties());
    ranks_ = std::make_unique<stats::SquareMatrix>(mid_ranks_by_sorting(*dissimilarities_, kN));
  }
  static void TearDownTestSuite() {
    dissimilarities_.reset();
    ranks_.reset();
  }

  static std::unique_ptr<stats::SquareMatrix> dissimilarities_;
  static std::unique_ptr<stats::SquareMatrix> ranks_;
};

std::unique_ptr<stats::SquareMatrix> LargeMatrix::dissimilarities_;
std::unique_ptr<stats::SquareMatrix> LargeMatrix::ranks_;

TEST_F(LargeMatrix, RanksAreMidRanksRoundedOnce) {
  stats::SquareMatrix ranks(kN);
  stats::rank_transform(*dissimilarities_, ranks, kN);
  std::int64_t wrong = 0;
  for (std::int32_t i = 1; i <= kN; ++i) {
    for (std::int32_t j = 1; j <= kN; ++j) {
      if (!same_bits(ranks(i, j), (*ranks_)(i, j)) && ++wrong <= 5) {
        ADD_FAILURE() << "rank (" << i << ", " << j << ") is " << ranks(i, j) << ", not "
                      << (*ranks_)(i, j);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(LargeMatrix, StatisticOfSplitsFromExactSums) {
  const stats::FixedRanks fixed(*ranks_, kN);
  ASSERT_TRUE(fixed.sums_exact());
  std::vector<std::int32_t> identity(kN);
  std::iota(identity.begin(), identity.end(), 0);
  for (const std::int32_t n1 : {0, 1, 2, 17, 2999, 3000, 4500, 5998, 5999, 6000}) {
    SCOPED_TRACE(testing::Message() << "n1 " << n1);
    stats::RelabellingWalk walk(fixed, n1, stats::Relabelling(kN, stats::RandomSource(1), 1));
    const stats::SplitStatistic got = walk.evaluate_current();
    const stats::SplitStatistic want = exact_statistic(*ranks_, identity, n1);
    EXPECT_EQ(std::isnan(got.mrb), std::isnan(want.mrb));
    EXPECT_EQ(std::isnan(got.mrw), std::isnan(want.mrw));
    if (!std::isnan(want.r)) {
      EXPECT_TRUE(same_bits(got.mrb, want.mrb)) << got.mrb << " for mrb " << want.mrb;
      EXPECT_TRUE(same_bits(got.mrw, want.mrw)) << got.mrw << " for mrw " << want.mrw;
      EXPECT_TRUE(same_bits(got.r, want.r)) << got.r << " for R " << want.r;
    } else {
      EXPECT_TRUE(std::isnan(got.r));
    }
  }
}

// The scan of one split, on any number of threads in units of any size, against relabellings
// made one by one here (on label vectors, which read what the relabelled matrix holds): each
// a Fisher-Yates shuffle of the unpermuted labels from its own stream, with its exact
// statistic.
TEST_F(LargeMatrix, PValueOfASplitCountsExactHits) {
  constexpr std::int32_t kN1 = 2500;
  constexpr std::int32_t kPermutations = 19;
  const driver::RunParameters parameters{"", kN, kN1, kN - kN1, kPermutations};
  constexpr std::int32_t kSeed = 31;

  std::vector<std::int32_t> labels(kN);
  std::iota(labels.begin(), labels.end(), 0);
  const stats::SplitStatistic observed = exact_statistic(*ranks_, labels, kN1);
  const std::uint64_t key = stats::split_key(stats::RandomSource(kSeed).state(), kN1);
  std::int64_t hits = 0;
  for (std::int32_t k = 0; k < kPermutations; ++k) {
    std::iota(labels.begin(), labels.end(), 0);
    stats::StreamRandom stream(stats::child_key(key, static_cast<std::uint64_t>(k)));
    stats::shuffle(labels, stream);
    if (exact_statistic(*ranks_, labels, kN1).r >= observed.r) ++hits;
  }
  EXPECT_GT(hits, 0);
  EXPECT_LT(hits, kPermutations);

  for (const driver::ScanSettings settings :
       {driver::ScanSettings{1, kPermutations}, driver::ScanSettings{2, 7},
        driver::ScanSettings{3, 1}}) {
    SCOPED_TRACE(testing::Message()
                 << settings.threads << " threads, chunk " << settings.chunk_permutations);
    stats::RandomSource random(kSeed);
    std::vector<driver::SplitResult> splits;
    ASSERT_EQ(driver::scan_splits(
                  *ranks_, parameters, random,
                  [&](const driver::SplitResult& split) { splits.push_back(split); }, settings),
              driver::ScanStatus::complete);
    ASSERT_EQ(splits.size(), 1u);
    EXPECT_TRUE(same_bits(splits[0].r, observed.r));
    EXPECT_EQ(splits[0].hits, hits);
    EXPECT_EQ(splits[0].p.to_float(), static_cast<float>(hits) / kPermutations);
  }
}

}  // namespace
}  // namespace orvanel::engine_test

// What the scan-wide test is for, checked by simulation: on sequences without structure, how
// often the smallest per-split p and the scan-wide p fall to 0.05 or below; on sequences with
// planted breaks, how often the zone search finds exactly them; and what the p of a split is
// worth when it comes from orders shared by all splits. Run by hand; the numbers go in the
// README.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "driver/matrix_loading.h"
#include "driver/shared_scan.h"
#include "driver/split_scan.h"
#include "driver/thread_count.h"
#include "driver/zone_search.h"
#include "stats/rank_transform.h"

namespace orvanel::bench {
namespace {

constexpr std::int32_t kObjects = 30;
constexpr std::int32_t kMatrices = 200;
constexpr std::int32_t kPermutations = 199;
constexpr double kAlpha = 0.05;

// Euclidean distances between points in the plane, drawn from standard normal distributions
// whose centres move by `shift` at every object listed in `breaks` (group k is centred at
// (k * shift / sqrt 2, k * shift / sqrt 2)).
stats::SquareMatrix points_matrix(std::mt19937& generator, double shift,
                                  const std::vector<std::int32_t>& breaks,
                                  std::int32_t objects = kObjects) {
  std::normal_distribution<double> normal;
  std::vector<std::pair<double, double>> points;
  std::int32_t group = 0;
  for (std::int32_t object = 1; object <= objects; ++object) {
    const double centre = group * shift / std::sqrt(2.0);
    points.emplace_back(centre + normal(generator), centre + normal(generator));
    for (const std::int32_t after : breaks) group += object == after ? 1 : 0;
  }
  stats::SquareMatrix matrix(objects);
  for (std::int32_t i = 1; i <= objects; ++i) {
    for (std::int32_t j = i + 1; j <= objects; ++j) {
      const auto& [xi, yi] = points[static_cast<std::size_t>(i - 1)];
      const auto& [xj, yj] = points[static_cast<std::size_t>(j - 1)];
      matrix(i, j) = static_cast<float>(std::hypot(xi - xj, yi - yj));
    }
  }
  return matrix;
}

stats::SquareMatrix ranks_of(const stats::SquareMatrix& matrix) {
  stats::SquareMatrix ranks(matrix.dimension());
  stats::rank_transform(matrix, ranks, matrix.dimension());
  return ranks;
}

const driver::RunParameters kParameters{"", kObjects, 3, 3, kPermutations};

// The bounds of the central 99 % of Binomial(trials, p): the smallest count whose lower tail
// reaches 0.5 % and the largest whose upper tail does.
std::pair<int, int> binomial_99(int trials, double p) {
  std::vector<double> probability(static_cast<std::size_t>(trials) + 1);
  for (int k = 0; k <= trials; ++k) {
    probability[static_cast<std::size_t>(k)] =
        std::exp(std::lgamma(trials + 1.0) - std::lgamma(k + 1.0) - std::lgamma(trials - k + 1.0) +
                 k * std::log(p) + (trials - k) * std::log1p(-p));
  }
  int low = 0;
  for (double tail = probability[0]; tail < 0.005;
       tail += probability[static_cast<std::size_t>(++low)]) {
  }
  int high = trials;
  for (double tail = probability[static_cast<std::size_t>(high)]; tail < 0.005;
       tail += probability[static_cast<std::size_t>(--high)]) {
  }
  return {low, high};
}

void unstructured(stats::ZoneStatistic statistic) {
  std::mt19937 generator(2024);
  int smallest_split_p = 0;
  int scan_wide_p = 0;
  for (std::int32_t k = 0; k < kMatrices; ++k) {
    const stats::SquareMatrix matrix = points_matrix(generator, 0.0, {});
    const stats::SquareMatrix ranks = ranks_of(matrix);
    stats::RandomSource random(k);
    double smallest = 1.0;
    const driver::ScanStatus scanned =
        driver::scan_splits(ranks, kParameters, random, [&](const driver::SplitResult& split) {
          smallest = std::min(smallest, split.p.to_double());
        });
    if (scanned != driver::ScanStatus::complete) std::abort();
    smallest_split_p += smallest <= kAlpha ? 1 : 0;
    const textio::Outcome<stats::ZoneSearch> search = driver::search_zones(
        matrix, ranks, {}, kParameters, kAlpha, statistic, static_cast<std::uint64_t>(k),
        {.threads = driver::default_thread_count()});
    scan_wide_p += search.value().tests.front().p <= kAlpha ? 1 : 0;
  }
  const auto [low, high] = binomial_99(kMatrices, kAlpha);
  std::printf("%d matrices of %d random points (%d splits, %d permutations):\n", kMatrices,
              kObjects, kObjects - 5, kPermutations);
  std::printf("  smallest per-split p <= 0.05: %3d (%4.1f %%)\n", smallest_split_p,
              100.0 * smallest_split_p / kMatrices);
  std::printf(
      "  scan-wide p <= 0.05:          %3d (%4.1f %%); 99 %% interval around 5 %%: %d to %d\n",
      scan_wide_p, 100.0 * scan_wide_p / kMatrices, low, high);
}

void planted(stats::ZoneStatistic statistic, double shift,
             const std::vector<std::int32_t>& breaks) {
  std::mt19937 generator(7);
  int exact = 0;
  int any = 0;
  for (std::int32_t k = 0; k < kMatrices; ++k) {
    const stats::SquareMatrix matrix = points_matrix(generator, shift, breaks);
    const textio::Outcome<stats::ZoneSearch> search = driver::search_zones(
        matrix, ranks_of(matrix), {}, kParameters, kAlpha, statistic, static_cast<std::uint64_t>(k),
        {.threads = driver::default_thread_count()});
    std::vector<std::int32_t> found;
    for (const stats::SegmentTest& test : search.value().tests) {
      if (test.accepted) found.push_back(test.after);
    }
    std::sort(found.begin(), found.end());
    exact += found == breaks ? 1 : 0;
    any += found.empty() ? 0 : 1;
  }
  std::printf("  breaks after");
  for (const std::int32_t after : breaks) std::printf(" %d", after);
  std::printf(", centres %.1f apart: exactly found %3d (%5.1f %%), some break %3d (%5.1f %%)\n",
              shift, exact, 100.0 * exact / kMatrices, any, 100.0 * any / kMatrices);
}

// The p of every split of a scan, default or with shared orders (keyed by `key`).
std::vector<double> split_ps(const stats::SquareMatrix& matrix, const driver::RunParameters& run,
                             bool shared, std::uint64_t key) {
  std::vector<double> ps;
  const auto keep = [&](const driver::SplitResult& split) { ps.push_back(split.p.to_double()); };
  driver::ScanStatus scanned = driver::ScanStatus::complete;
  if (shared) {
    driver::LoadedMatrix loaded{matrix, {}, {}};
    const driver::SharedScan scan =
        std::move(driver::SharedScan::prepare(loaded, run.n, false).value());
    scanned = scan.scan(run, key, keep);
  } else {
    stats::RandomSource random(static_cast<std::int32_t>(key));
    scanned = driver::scan_splits(ranks_of(matrix), run, random, keep);
  }
  if (scanned != driver::ScanStatus::complete) std::abort();
  return ps;
}

// Shared orders: on matrices without structure, how often the p of a fixed split is at most
// 0.05, against the default run's; on the example, the p of every split both ways with many
// permutations, and their difference in units of its binomial standard deviation.
void shared_orders() {
  constexpr std::int32_t kShared = 40;
  constexpr std::int32_t kSharedMatrices = 500;
  const driver::RunParameters run{"", kShared, 3, 3, kPermutations};
  const std::int32_t fixed[] = {5, 20, 35};
  std::mt19937 generator(99);
  int shared_hits[3] = {};
  int default_hits[3] = {};
  for (std::int32_t k = 0; k < kSharedMatrices; ++k) {
    const stats::SquareMatrix matrix = points_matrix(generator, 0.0, {}, kShared);
    const auto key = static_cast<std::uint64_t>(k);
    const std::vector<double> shared = split_ps(matrix, run, true, key);
    const std::vector<double> plain = split_ps(matrix, run, false, key);
    for (std::size_t f = 0; f < 3; ++f) {
      const auto at = static_cast<std::size_t>(fixed[f] - run.min_n1);
      shared_hits[f] += shared[at] <= kAlpha ? 1 : 0;
      default_hits[f] += plain[at] <= kAlpha ? 1 : 0;
    }
  }
  const auto [low, high] = binomial_99(kSharedMatrices, kAlpha);
  std::printf(
      "%d matrices of %d random points (%d permutations), p of a fixed split <= 0.05; "
      "99 %% interval around 5 %%: %d to %d\n",
      kSharedMatrices, kShared, kPermutations, low, high);
  for (std::size_t f = 0; f < 3; ++f) {
    std::printf("  n1 = %2d: shared orders %3d (%4.1f %%), default %3d (%4.1f %%)\n", fixed[f],
                shared_hits[f], 100.0 * shared_hits[f] / kSharedMatrices, default_hits[f],
                100.0 * default_hits[f] / kSharedMatrices);
  }

  constexpr std::int32_t kDune = 20;
  constexpr std::int32_t kMany = 9999;
  const driver::RunParameters example{ORVANEL_SOURCE_DIR "/examples/dune-bray-curtis.txt", kDune, 3,
                                      3, kMany};
  const stats::SquareMatrix dune = std::move(driver::load_matrix(example).value().dissimilarities);
  const std::vector<double> shared = split_ps(dune, example, true, 1);
  const std::vector<double> plain = split_ps(dune, example, false, 1);
  std::printf("dune, %d permutations: n1, default p, shared p, difference / its sd\n", kMany);
  for (std::size_t s = 0; s < shared.size(); ++s) {
    const double p = (shared[s] + plain[s]) / 2;
    const double sd = std::sqrt(std::max(p * (1 - p), 1.0 / kMany) * 2.0 / kMany);
    std::printf("  %2d  %.5f  %.5f  %+5.2f\n", example.min_n1 + static_cast<int>(s), plain[s],
                shared[s], (shared[s] - plain[s]) / sd);
  }
}

}  // namespace
}  // namespace orvanel::bench

int main(int argc, char** argv) {
  // "shared": only the check of shared orders; "distance": the zones with the distance
  // statistic instead of the rank statistic.
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "shared") {
    orvanel::bench::shared_orders();
    return 0;
  }
  using orvanel::stats::ZoneStatistic;
  const ZoneStatistic statistic =
      what == "distance" ? ZoneStatistic::distance : ZoneStatistic::rank;
  orvanel::bench::unstructured(statistic);
  std::printf(
      "%d matrices of %d points with planted breaks (minima 3 and 3, %d permutations, "
      "alpha 0.05):\n",
      orvanel::bench::kMatrices, orvanel::bench::kObjects, orvanel::bench::kPermutations);
  for (const double shift : {1.0, 2.0, 3.0, 4.0}) orvanel::bench::planted(statistic, shift, {15});
  for (const double shift : {2.0, 3.0, 4.0}) orvanel::bench::planted(statistic, shift, {10, 20});
  if (what.empty()) orvanel::bench::shared_orders();
  return 0;
}

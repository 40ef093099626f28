// Benchmarks of the fast engine against the straightforward reference, and of the engine's
// exact sums beyond 4096 objects against the row-order sums they replaced, ending with a table
// of the ratios reference (or before) time / engine (or after) time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "driver/matrix_loading.h"
#include "driver/shared_scan.h"
#include "driver/split_scan.h"
#include "driver/zone_search.h"
#include "platform/resources.h"
#include "reference/literal_ranking.h"
#include "reference/literal_scan.h"
#include "reference/literal_statistic.h"
#include "stats/all_splits.h"
#include "stats/permutation_engine.h"
#include "stats/random_source.h"
#include "stats/rank_transform.h"

namespace orvanel::bench {
namespace {

constexpr std::int32_t kPermutations = 999;

std::int32_t all_cores() { return platform::usable_cores(); }

// Pseudo-random dissimilarities, practically without ties.
stats::SquareMatrix dissimilarities_of(std::int32_t n) {
  std::mt19937 generator(static_cast<std::uint32_t>(n));
  stats::SquareMatrix matrix(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = i + 1; j <= n; ++j) {
      matrix(i, j) = static_cast<float>(generator() >> 8) / 16777216.0f;
    }
  }
  return matrix;
}

stats::SquareMatrix ranks_of(std::int32_t n) {
  stats::SquareMatrix ranks(n);
  stats::rank_transform(dissimilarities_of(n), ranks, n);
  return ranks;
}

// Work on one core is timed in process CPU time, which other programs sharing the machine do
// not inflate; work on all cores can only be timed by the clock on the wall.
enum class Timing { cpu, wall };

template <class Work>
double seconds_of(Timing timing, Work&& work) {
  const clockid_t clock = timing == Timing::cpu ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC;
  const auto now = [clock] {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
  };
  const double start = now();
  work();
  return now() - start;
}

double pair_count(std::int32_t n) { return static_cast<double>(n) * (n - 1) / 2; }

// The reference compares every pair with every pair, so its time grows as M^2: a size too
// slow to run is timed at `measured_n` and scaled by the ratio of comparison counts.
void ranking_reference(benchmark::State& state, std::int32_t n, std::int32_t measured_n) {
  const stats::SquareMatrix dissimilarities = dissimilarities_of(measured_n);
  const double scale = std::pow(pair_count(n) / pair_count(measured_n), 2);
  if (measured_n != n) state.SetLabel("estimated from n=" + std::to_string(measured_n));
  for (auto _ : state) {
    stats::SquareMatrix ranks(measured_n);
    state.SetIterationTime(scale * seconds_of(Timing::cpu, [&] {
                             reference::rank_transform(dissimilarities, ranks, measured_n);
                           }));
  }
}

void ranking_engine(benchmark::State& state, std::int32_t n) {
  const stats::SquareMatrix dissimilarities = dissimilarities_of(n);
  for (auto _ : state) {
    stats::SquareMatrix ranks(n);
    state.SetIterationTime(
        seconds_of(Timing::cpu, [&] { stats::rank_transform(dissimilarities, ranks, n); }));
  }
}

// One split (n1 = n/2) with its permutations. Every reference permutation costs the same, so
// a size too slow to run does `measured` of them and is scaled to 999.
void permutations_reference(benchmark::State& state, std::int32_t n, std::int32_t measured) {
  const stats::SquareMatrix ranks = ranks_of(n);
  stats::SquareMatrix design(n);
  const std::array<std::int32_t, 2> sizes = {n / 2, n - n / 2};
  reference::build_design(design, n, sizes);
  if (measured != kPermutations) state.SetLabel("estimated from " + std::to_string(measured));
  for (auto _ : state) {
    stats::SquareMatrix working = ranks;
    stats::RandomSource random(1);
    const double seconds = seconds_of(Timing::cpu, [&] {
      float mrb = 0.0f;
      float mrw = 0.0f;
      const float observed = reference::r_statistic(working, design, n, mrb, mrw);
      std::int64_t hits = 0;
      for (std::int32_t k = 0; k < measured; ++k) {
        reference::permute_objects(working, n, random);
        if (reference::r_statistic(working, design, n, mrb, mrw) >= observed) ++hits;
      }
      benchmark::DoNotOptimize(hits);
    });
    state.SetIterationTime(seconds * kPermutations / measured);
  }
}

void permutations_engine(benchmark::State& state, std::int32_t n) {
  const stats::SquareMatrix ranks = ranks_of(n);
  const stats::FixedRanks fixed(ranks, n);
  for (auto _ : state) {
    state.SetIterationTime(seconds_of(Timing::cpu, [&] {
      stats::RelabellingWalk walk(fixed, n / 2, stats::Relabelling(n, stats::RandomSource(1), 1));
      const float observed = walk.evaluate_current().r;
      benchmark::DoNotOptimize(walk.count_hits(observed, kPermutations));
    }));
  }
}

// Ranks 1..M in a shuffled order, symmetric with -1 on the diagonal: a matrix too large to
// rank in the time of a benchmark, fed to the engine directly.
stats::SquareMatrix shuffled_ranks(std::int32_t n) {
  std::mt19937_64 generator(static_cast<std::uint64_t>(n));
  const auto size = static_cast<std::size_t>(n);
  std::vector<float> pairs(size * (size - 1) / 2);
  std::iota(pairs.begin(), pairs.end(), 1.0f);
  for (std::size_t k = pairs.size(); k > 1; --k) {
    std::swap(pairs[k - 1], pairs[generator() % k]);
  }
  stats::SquareMatrix ranks(n);
  std::size_t next = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    ranks(i, i) = -1.0f;
    for (std::int32_t j = i + 1; j <= n; ++j) ranks(i, j) = ranks(j, i) = pairs[next++];
  }
  return ranks;
}

// One split (n1 = n/2) of a matrix beyond 4096 objects with 99 permutations. "after": the class
// sums exact, from the smaller group's own pairs and the row sums. "before": running
// single-precision sums over every pair in row order, as the engine formed them for every
// matrix beyond 91 objects; one rank set off the half grid (0.25) sends it down that path.
void large_split(benchmark::State& state, std::int32_t n, bool exact) {
  stats::SquareMatrix ranks = shuffled_ranks(n);
  if (!exact) ranks(1, 2) = ranks(2, 1) = 0.25f;
  const stats::FixedRanks fixed(ranks, n);
  if (fixed.sums_exact() != exact) state.SkipWithError("not the summation asked for");
  for (auto _ : state) {
    state.SetIterationTime(seconds_of(Timing::cpu, [&] {
      stats::RelabellingWalk walk(fixed, n / 2, stats::Relabelling(n, stats::RandomSource(1), 1));
      const float observed = walk.evaluate_current().r;
      benchmark::DoNotOptimize(walk.count_hits(observed, 99));
    }));
  }
}

// The whole scan, min 3/3. Every reference split costs the same (2n draws and the same swaps
// and pass over the pairs per permutation, whatever n1), so a size too slow to run does its
// first `measured` splits and is scaled to all n - 5.
void scan_reference(benchmark::State& state, std::int32_t n, std::int32_t measured) {
  const stats::SquareMatrix ranks = ranks_of(n);
  const std::int32_t splits = n - 5;
  const driver::RunParameters parameters{"", n, 3, n - 2 - measured, kPermutations};
  if (measured != splits) state.SetLabel("estimated from " + std::to_string(measured) + " splits");
  for (auto _ : state) {
    stats::SquareMatrix design(n);
    stats::SquareMatrix working(n);
    stats::RandomSource random(1);
    const double seconds = seconds_of(Timing::cpu, [&] {
      reference::scan_splits(design, working, ranks, parameters, random,
                             [](const driver::SplitResult&) {});
    });
    state.SetIterationTime(seconds * splits / measured);
  }
}

void scan_engine(benchmark::State& state, std::int32_t n, std::int32_t threads) {
  const stats::SquareMatrix ranks = ranks_of(n);
  const driver::RunParameters parameters{"", n, 3, 3, kPermutations};
  state.SetLabel(threads == 1 ? "1 thread" : std::to_string(threads) + " threads, wall time");
  for (auto _ : state) {
    stats::RandomSource random(1);
    state.SetIterationTime(seconds_of(threads == 1 ? Timing::cpu : Timing::wall, [&] {
      benchmark::DoNotOptimize(driver::scan_splits(
          ranks, parameters, random, [](const driver::SplitResult&) {}, {threads, 0}));
    }));
  }
}

// CPU time of the whole process, every thread counted, for one split of the example's dune
// matrix (minima 10 and 10) with 200 000 permutations: threads beyond the cores must not add
// to it. The example's matrix is read as a run reads it.
constexpr std::int32_t kDune = 20;
const std::int32_t kThreadCounts[] = {1, 2, 64, 1024};

void threads_cpu(benchmark::State& state, std::int32_t n, std::int32_t threads) {
  const driver::RunParameters example{ORVANEL_SOURCE_DIR "/examples/dune-bray-curtis.txt", n, 0, 0,
                                      0};
  const stats::SquareMatrix dissimilarities =
      std::move(driver::load_matrix(example).value().dissimilarities);
  stats::SquareMatrix ranks(n);
  stats::rank_transform(dissimilarities, ranks, n);
  const driver::RunParameters parameters{"", n, 10, 10, 200000};
  state.SetLabel(std::to_string(threads) + " threads, process CPU time");
  for (auto _ : state) {
    stats::RandomSource random(1);
    state.SetIterationTime(seconds_of(Timing::cpu, [&] {
      benchmark::DoNotOptimize(driver::scan_splits(
          ranks, parameters, random, [](const driver::SplitResult&) {}, {threads, 0}));
    }));
  }
}

// The scan-wide test of the whole sequence, as --zones makes it: a level no p can reach keeps the
// search from testing the parts.
void scan_wide_engine(benchmark::State& state, std::int32_t n, std::int32_t threads) {
  const stats::SquareMatrix dissimilarities = dissimilarities_of(n);
  const stats::SquareMatrix ranks = ranks_of(n);
  const driver::RunParameters parameters{"", n, 3, 3, kPermutations};
  state.SetLabel(threads == 1 ? "1 thread" : std::to_string(threads) + " threads, wall time");
  for (auto _ : state) {
    state.SetIterationTime(seconds_of(threads == 1 ? Timing::cpu : Timing::wall, [&] {
      const auto search = driver::search_zones(dissimilarities, ranks, {}, parameters, 1e-9,
                                               stats::ZoneStatistic::rank, 1, {.threads = threads});
      benchmark::DoNotOptimize(search.value().tests.front().p);
    }));
  }
}

// --shared-permutations. The exact ranking from a matrix in memory: the keys, one sort, the
// triangle.
void shared_ranking(benchmark::State& state, std::int32_t n) {
  const stats::SquareMatrix dissimilarities = dissimilarities_of(n);
  state.SetLabel(std::to_string(n) + " objects, 1 thread");
  for (auto _ : state) {
    state.SetIterationTime(seconds_of(Timing::cpu, [&] {
      const stats::TwiceRanks ranks(n, stats::pair_keys(dissimilarities));
      benchmark::DoNotOptimize(ranks.twice_total());
    }));
  }
}

driver::SharedScan shared_scan_of(std::int32_t n) {
  driver::LoadedMatrix matrix{dissimilarities_of(n), {}, {}};
  return std::move(driver::SharedScan::prepare(matrix, n, false).value());
}

// The whole table, minima 3 and 3, from the ranks in memory: on one thread in CPU time, or on
// `threads` threads by the wall clock or (`cpu`) in the CPU time of all of them.
void shared_table(benchmark::State& state, std::int32_t n, std::int32_t permutations,
                  std::int32_t threads, bool cpu) {
  const driver::SharedScan scan = shared_scan_of(n);
  const driver::RunParameters parameters{"", n, 3, 3, permutations};
  const Timing timing = threads == 1 || cpu ? Timing::cpu : Timing::wall;
  state.SetLabel(std::to_string(permutations) + " orders, " + std::to_string(threads) +
                 (timing == Timing::cpu ? " threads, CPU time" : " threads, wall time"));
  for (auto _ : state) {
    state.SetIterationTime(seconds_of(timing, [&] {
      benchmark::DoNotOptimize(
          scan.scan(parameters, 1, [](const driver::SplitResult&) {}, nullptr, {threads, 0}));
    }));
  }
}

// The default scan's CPU time (all threads) for the whole table, minima 3 and 3, from 8 splits
// in the middle: up to 4096 objects every split reads every pair, so each costs the same.
void default_table(benchmark::State& state, std::int32_t n, std::int32_t permutations) {
  const stats::SquareMatrix ranks = ranks_of(n);
  constexpr std::int32_t kMeasured = 8;
  const driver::RunParameters parameters{"", n, n / 2 - kMeasured / 2,
                                         n - n / 2 - kMeasured / 2 + 1, permutations};
  const double splits = n - 5;
  state.SetLabel(std::to_string(permutations) + " permutations, " + std::to_string(all_cores()) +
                 " threads, CPU time, from " + std::to_string(kMeasured) + " splits");
  for (auto _ : state) {
    stats::RandomSource random(1);
    state.SetIterationTime(
        splits / kMeasured * seconds_of(Timing::cpu, [&] {
          benchmark::DoNotOptimize(driver::scan_splits(
              ranks, parameters, random, [](const driver::SplitResult&) {}, {all_cores(), 0}));
        }));
  }
}

// Console output as usual, then reference (or before) time / engine (or after) time for every
// measured pair, from the least time of each (with --benchmark_repetitions). Names are
// "group/variant/n".
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved output stays plain text.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) == 1 ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      const std::size_t first = name.find('/');
      const std::size_t second = name.find('/', first + 1);
      const std::string group = name.substr(0, first);
      const std::string variant = name.substr(first + 1, second - first - 1);
      const int n = std::stoi(name.substr(second + 1));
      // The least of repeated measurements is the one least disturbed.
      const auto [time, added] = times_[{group, n}].emplace(variant, run.GetAdjustedRealTime());
      if (!added) time->second = std::min(time->second, run.GetAdjustedRealTime());
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (const auto dune = times_.find({"threads", kDune}); dune != times_.end()) {
      std::printf("\nCPU time of one split by thread count / CPU time with 1 thread (%d cores)\n",
                  all_cores());
      const auto& variants = dune->second;
      for (const std::int32_t threads : kThreadCounts) {
        const auto time = variants.find(std::to_string(threads));
        if (time == variants.end() || !variants.contains("1")) continue;
        std::printf("%5d threads  %8.1f ms  %6.2f\n", threads, time->second,
                    time->second / variants.at("1"));
      }
    }
    std::printf("\nreference (or before) time / engine (or after) time (%d cores)\n", all_cores());
    // The scan-wide test against the main scan of the same matrix and threads.
    for (const auto& [key, variants] : times_) {
      if (key.first != "scan_wide") continue;
      const auto scan = times_.find({"scan", key.second});
      if (scan == times_.end()) continue;
      for (const auto& [variant, time] : variants) {
        const auto main_scan = scan->second.find(variant);
        if (main_scan == scan->second.end()) continue;
        std::printf("scan-wide test / main scan, n = %d, %s: %.2f %%\n", key.second,
                    variant.c_str(), 100.0 * time / main_scan->second);
      }
    }
    report_shared();
    std::printf("\nreference time / engine time (%d cores)\n", all_cores());
    std::printf("%-14s %6s  %-16s %8s\n", "benchmark", "n", "engine", "ratio");
    for (const auto& [key, variants] : times_) {
      auto reference = variants.find("reference");
      if (reference == variants.end()) reference = variants.find("before");
      if (reference == variants.end()) continue;
      for (const auto& [variant, time] : variants) {
        if (variant == reference->first) continue;
        std::printf("%-14s %6d  %-16s %7.1fx\n", key.first.c_str(), key.second, variant.c_str(),
                    reference->second / time);
      }
    }
  }

 private:
  // The time that the permutations add to a whole table (99 less 9), default run against
  // shared orders, and the growth of the shared table's time with n.
  void report_shared() const {
    for (const auto& [key, variants] : times_) {
      if (key.first != "added") continue;
      const auto time = [&times = variants](const char* variant) {
        const auto found = times.find(variant);
        return found == times.end() ? std::nan("") : found->second;
      };
      const double default_added = time("default_99") - time("default_9");
      const double shared_added = time("shared_99") - time("shared_9");
      std::printf(
          "\ntime added by 90 permutations, n = %d: default %.1f ms, shared %.1f ms, "
          "ratio %.0f\n",
          key.second, default_added, shared_added, default_added / shared_added);
    }
    const double* previous = nullptr;
    int previous_n = 0;
    for (const auto& [key, variants] : times_) {
      if (key.first != "shared_table") continue;
      const auto one_thread = variants.find("1_thread");
      if (one_thread == variants.end()) continue;
      const double& time = one_thread->second;
      if (previous != nullptr) {
        std::printf("shared table on 1 thread, n = %d to %d: time x %.2f, exponent %.2f\n",
                    previous_n, key.second, time / *previous,
                    std::log(time / *previous) / std::log(double(key.second) / previous_n));
      }
      previous = &time;
      previous_n = key.second;
    }
  }

  std::map<std::pair<std::string, int>, std::map<std::string, double>> times_;
};

void register_benchmarks() {
  const auto add = [](const char* group, const char* variant, std::int32_t n, auto function,
                      auto... arguments) {
    std::string name = group;
    name.append("/").append(variant).append("/").append(std::to_string(n));
    return benchmark::RegisterBenchmark(name.c_str(), function, n, arguments...)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  for (const std::int32_t n : {100, 300, 1000}) {
    add("ranking", "reference", n, ranking_reference, std::min(n, 300))->Iterations(1);
    add("ranking", "engine", n, ranking_engine);
  }
  for (const std::int32_t n : {50, 200, 1000}) {
    add("permutations", "reference", n, permutations_reference, n < 1000 ? kPermutations : 50)
        ->Iterations(1);
    add("permutations", "engine", n, permutations_engine);
  }
  for (const std::int32_t n : {5000, 8000}) {
    add("large_split", "before", n, large_split, false)->Iterations(1);
    add("large_split", "after", n, large_split, true)->Iterations(1);
  }
  for (const std::int32_t n : {50, 100, 200, 400}) {
    const std::int64_t repeats = n <= 100 ? 3 : 1;
    add("scan", "reference", n, scan_reference, n <= 100 ? n - 5 : 4)->Iterations(1);
    add("scan", "engine_1_thread", n, scan_engine, 1)->Iterations(repeats);
    add("scan", "engine_all_cores", n, scan_engine, all_cores())->Iterations(repeats);
  }
  for (const std::int32_t threads : kThreadCounts) {
    add("threads", std::to_string(threads).c_str(), kDune, threads_cpu, threads)->Iterations(10);
  }
  for (const std::int32_t n : {100, 400}) {
    add("scan_wide", "engine_1_thread", n, scan_wide_engine, 1);
    add("scan_wide", "engine_all_cores", n, scan_wide_engine, all_cores());
  }
  for (const std::int32_t n : {2000, 4000, 8000, 10000}) {
    add("shared_ranking", "engine", n, shared_ranking)->Iterations(1);
    add("shared_table", "1_thread", n, shared_table, kPermutations, 1, true)->Iterations(1);
    add("shared_table", "all_cores", n, shared_table, kPermutations, all_cores(), false)
        ->Iterations(1);
  }
  for (const std::int32_t permutations : {9, 99}) {
    const std::string shared = "shared_" + std::to_string(permutations);
    const std::string plain = "default_" + std::to_string(permutations);
    add("added", shared.c_str(), 2000, shared_table, permutations, all_cores(), true)
        ->Iterations(1);
    add("added", plain.c_str(), 2000, default_table, permutations)->Iterations(1);
  }
}

}  // namespace
}  // namespace orvanel::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  orvanel::bench::register_benchmarks();
  orvanel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

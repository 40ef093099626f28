// --shared-permutations: the p of every split from the same random orders of all the objects,
// each order swept once for every split.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/matrix_loading.h"
#include "driver/run_parameters.h"
#include "driver/split_scan.h"
#include "stats/all_splits.h"
#include "stats/zones.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// Bytes per matrix element (n*n of them) that the run needs at its peak: the loaded matrix
// and the ranking's sort keys (8 per pair, freed before the triangle of ranks), or with
// --zones (`zones`), which keeps the loaded matrix for the parts, what the default run needs.
std::uint64_t shared_bytes_per_element(bool zones);

// The key of the orders' streams, derived from the run's key (the one the zones' streams
// come from), apart from every segment's.
std::uint64_t shared_orders_key(std::uint64_t run_key);

// Whether the shared orders also make the zones' test of the whole sequence: with the rank
// statistic; the distance statistic sweeps orders of its own.
bool shared_orders_test_whole(bool zones, stats::ZoneStatistic statistic);

// The line before the table head that tells where the p-values come from.
std::string shared_orders_note(std::int32_t permutations);

// What the scan found beyond the table, for the zones' test of the whole sequence with the
// rank statistic.
struct SharedOrdersNull {
  std::int32_t n = 0;
  std::int32_t smallest_split = 1;  // the first split the zone search admits (group 1's size)
  std::vector<double> rs;           // the observed R of every split it admits, in order
  std::vector<double> statistics;   // the observed standardised R of each, in order
  std::vector<double> largest;      // each order's largest standardised R over them

  // The scan-wide test of the whole sequence from these orders, showing the table's R of
  // `splits` (the scan's, in order); none when the zone search admits no split.
  std::optional<stats::SegmentTest> whole_test(std::span<const SplitResult> splits) const;
};

// The orders of a scan and what the sweep of each one adds up.
struct OrdersTask {
  std::uint64_t key = 0;    // order k comes from the stream child_key(key, k)
  std::int64_t orders = 0;  // orders 0..orders - 1
  std::int64_t splits = 0;  // the table's rows, for the library's progress reports
  // Per group-1 size 0..n: the twice between-group sum from which an order counts a hit (the
  // largest 64-bit value: never).
  std::vector<std::int64_t> thresholds;
  // The splits over which each order's largest standardised R is kept (group-1 sizes), when
  // it is, and what standardises it.
  std::int32_t zone_smallest = 1;
  std::int32_t zone_largest = 0;
  bool keeps_largest = false;
  stats::BetweenMoments moments;
};

// The moments of the between-group sum of ranks of every split, over every order.
stats::BetweenMoments rank_moments(const stats::TwiceRanks& ranks);

// What the sweep of some orders of a task found.
struct OrdersTally {
  std::vector<std::int64_t> hits;  // per group-1 size 0..n
  std::vector<double> largest;     // per order swept, in order, when the task keeps them
};

// The threads of a shared scan: those asked for (--threads; 0 for the default), at most one per
// usable core, as each keeps scratch for a batch of orders (20 bytes per object and order) and
// threads beyond the cores would only add memory.
std::int32_t shared_thread_count(std::int32_t requested = 0);

// Sweeps orders first..first + count - 1 of `task` on up to `threads` threads, with the
// progress line on this process's terminal when `shows_progress`. The tally does not depend on
// the threads. Throws std::bad_alloc when memory runs out in any thread.
OrdersTally sweep_orders(const stats::TwiceRanks& ranks, const OrdersTask& task, std::int64_t first,
                         std::int64_t count, std::int32_t threads, bool shows_progress);

// Sweeps every order of a task somewhere else than on this process's threads alone (over the
// processes of a run), with the tally of sweep_orders over all of them.
using OrdersSweeper = std::function<OrdersTally(const stats::TwiceRanks&, const OrdersTask&)>;

// The table of splits with --shared-permutations. Holds the exact ranks.
class SharedScan {
 public:
  // Ranks the loaded matrix's pairs exactly, with one sort; the loaded dissimilarities are
  // freed unless `keep_dissimilarities` (the zones rank their parts from them). Fails with
  // the memory line when the memory cannot be had, or when n is beyond what the triangle of
  // ranks holds.
  static textio::Outcome<SharedScan> prepare(LoadedMatrix& matrix, std::int32_t n,
                                             bool keep_dissimilarities);

  // The splits n1 = min_n1, ... as scan_splits gives them, with p = (1 + hits) / (P + 1),
  // hits the orders whose R of that split reaches the observed R (every p 1 when P <= 0).
  // Orders are drawn from the streams child_key(shared_orders_key(run_key), index), so the
  // results do not depend on the threads (`settings`) that share them. With `null`, each
  // order's largest standardised R over the zone search's splits is kept there. Memory that cannot
  // be had ends the scan with out_of_memory before any split is handed over. The orders are swept
  // by `sweep` when given, else on this process's threads.
  [[nodiscard]] ScanStatus scan(const RunParameters& parameters, std::uint64_t run_key,
                                const std::function<void(const SplitResult&)>& on_split,
                                SharedOrdersNull* null = nullptr, const ScanSettings& settings = {},
                                const OrdersSweeper& sweep = {}) const;

  const stats::TwiceRanks& ranks() const { return ranks_; }

 private:
  explicit SharedScan(stats::TwiceRanks ranks) : ranks_(std::move(ranks)) {}

  stats::TwiceRanks ranks_;
};

// What a scan ranks before it starts: the exact ranks of shared orders with
// --shared-permutations (`shared`), else the default scan's matrix of ranks.
struct RankedMatrix {
  std::optional<SharedScan> shared;
  stats::SquareMatrix ranks;  // of dimension 0 with shared orders
};

// Ranks the loaded matrix of n objects for the scan; the loaded dissimilarities stay for the
// zones (`zones`) or for the default scan's ranks' sake only. Fails with the memory line when
// the memory cannot be had.
textio::Outcome<RankedMatrix> rank_for_scan(LoadedMatrix& matrix, std::int32_t n, bool shared,
                                            bool zones);

}  // namespace orvanel::driver

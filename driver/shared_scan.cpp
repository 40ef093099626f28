// --shared-permutations: exact ranks, the observed splits, and the orders shared out to threads.
#include "driver/shared_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "driver/matrix_memory.h"
#include "driver/progress.h"
#include "driver/thread_count.h"
#include "driver/zone_search.h"
#include "platform/floating_point.h"
#include "platform/resources.h"
#include "stats/rank_transform.h"
#include "stats/stream_random.h"
#include "stats/zones.h"

namespace orvanel::driver {
namespace {

// The zone search's splits of the whole sequence, as positions 0..n of the sweep; empty when
// it admits none.
struct ZoneSplits {
  // The defaults make an empty range, smallest above largest, so every loop from smallest to
  // largest runs no times when the zone search admits no split.
  std::int32_t smallest = 1;
  std::int32_t largest = 0;
};

// The trivial splits 0 and n are always left out, whatever the minima: with n = 10, min_n1 = 3 and
// min_n2 = 2 the range is 3..8, and with both minima 0 it is 1..9.
ZoneSplits zone_splits(const RunParameters& parameters) {
  const stats::ZoneMinima minima{parameters.min_n1, parameters.min_n2};
  if (!stats::can_split(parameters.n, minima)) return {};
  return {std::max(minima.group1, 1), parameters.n - std::max(minima.group2, 1)};
}

// One thread's share of the orders: batches of kOrdersPerPass taken in turn from a common
// counter. Hits are counts and the largest Rs go to their order's place, so the results do
// not depend on which thread sweeps which batch.
class OrderWorker {
 public:
  // Scratch is sized for one pass of kPass orders: n labels per order, and n + 1 twice
  // between-group sums per order, one for each group-1 size 0..n. Each worker holds its own, so
  // memory grows with the worker count.
  OrderWorker(const stats::TwiceRanks& ranks, const OrdersTask& task)
      : ranks_(ranks),
        task_(task),
        sweep_(ranks),
        orders_(kPass * static_cast<std::size_t>(ranks.n())),
        between_(kPass * (static_cast<std::size_t>(ranks.n()) + 1)),
        hits_(task.thresholds.size(), 0) {}

  // Sweeps the orders first..first + count - 1, each one's largest standardised R (when the
  // task keeps them) into `largest` at its place.
  void sweep(std::int64_t first, std::size_t count, std::span<double> largest) {
    const auto n = static_cast<std::size_t>(ranks_.n());
    for (std::size_t k = 0; k < count; ++k) {
      // Order k of this batch takes the k-th block of n labels in orders_, the layout between_sums
      // reads.
      const std::span<std::int32_t> order(orders_.data() + k * n, n);
      std::iota(order.begin(), order.end(), 0);
      // The stream is keyed by the order's index within the whole task (first + k), not by batch
      // or thread, so order i is the same permutation wherever it is swept.
      stats::StreamRandom random(stats::child_key(
          task_.key, static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(k)));
      stats::shuffle(order, random);
    }
    sweep_.between_sums(orders_, count, between_);
    for (std::size_t k = 0; k < count; ++k) {
      // Row k of between_ holds order k's sums for group-1 sizes 0..n.
      const std::int64_t* const sums = between_.data() + k * (n + 1);
      for (std::size_t c = 0; c < task_.thresholds.size(); ++c) {
        // A threshold of the largest 64-bit value is never reached, so sizes outside the table add
        // nothing.
        hits_[c] += sums[c] >= task_.thresholds[c] ? 1 : 0;
      }
      if (largest.empty()) continue;
      statistics_.clear();
      for (std::int32_t c = task_.zone_smallest; c <= task_.zone_largest; ++c) {
        // The sums are twice the between-group sum, hence the halving before standardising.
        statistics_.push_back(task_.moments.standardised(c, static_cast<double>(sums[c]) / 2.0));
      }
      // Slot k of `largest` belongs to order first + k, so results land in order whichever thread
      // sweeps the batch.
      largest[k] = stats::largest_statistic(statistics_);
    }
  }

  std::span<const std::int64_t> hits() const { return hits_; }

 private:
  static constexpr std::size_t kPass = stats::OrderSweep::kOrdersPerPass;

  const stats::TwiceRanks& ranks_;
  const OrdersTask& task_;
  stats::OrderSweep sweep_;
  std::vector<std::int32_t> orders_;
  std::vector<std::int64_t> between_;
  std::vector<std::int64_t> hits_;
  // A member, so its storage is reused from order to order.
  std::vector<double> statistics_;  // of one order's zone splits
};

}  // namespace

std::uint64_t shared_bytes_per_element(bool zones) { return zones ? 12 : 8; }

std::uint64_t shared_orders_key(std::uint64_t run_key) {
  // Branch 0 holds the default scan's relabellings and branches 1..n the segments' tests:
  // this one lies beyond every object number.
  return stats::child_key(run_key, std::uint64_t{1} << 32);
}

// Row i holds the doubled ranks of the pairs (i, i + 1 + k). Each rank is halved, then added to
// the sums of both objects of its pair and, squared, to the sum of squares.
stats::BetweenMoments rank_moments(const stats::TwiceRanks& ranks) {
  const std::int32_t n = ranks.n();
  std::vector<double> row_sums(static_cast<std::size_t>(n), 0.0);
  double sum_of_squares = 0.0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::span<const std::uint32_t> row = ranks.row(i);
    for (std::size_t k = 0; k < row.size(); ++k) {
      const double rank = row[k] / 2.0;
      row_sums[static_cast<std::size_t>(i)] += rank;
      row_sums[static_cast<std::size_t>(i) + 1 + k] += rank;
      sum_of_squares += rank * rank;
    }
  }
  return {n, static_cast<double>(ranks.twice_total()) / 2.0, sum_of_squares, row_sums};
}

bool shared_orders_test_whole(bool zones, stats::ZoneStatistic statistic) {
  return zones && statistic == stats::ZoneStatistic::rank;
}

std::string shared_orders_note(std::int32_t permutations) {
  if (permutations <= 0) return "No permutations: every p(R) is 1";
  const std::string count = std::to_string(permutations);
  return "p(R) from " + count + " random orders shared by all splits: (1 + orders reaching R) / (" +
         count + " + 1)";
}

std::optional<stats::SegmentTest> SharedOrdersNull::whole_test(
    std::span<const SplitResult> splits) const {
  // Empty rs means the zone search admitted no split, so there is no test.
  if (rs.empty()) return std::nullopt;
  const stats::Observed observed =
      stats::observe(statistics, rs, smallest_split,
                     table_rs(splits, smallest_split, static_cast<std::int32_t>(rs.size())));
  // tally[k] counts the orders for which thresholds_reached gives k, with places 0 through
  // rs.size().
  std::vector<std::int64_t> tally(rs.size() + 1, 0);
  for (const double order_largest : largest) {
    ++tally[stats::thresholds_reached(observed, order_largest)];
  }
  // The segment spans objects 1..n, and the number of orders is the count of kept largest values.
  return stats::segment_test(1, n, smallest_split, observed, tally,
                             static_cast<std::int64_t>(largest.size()));
}

textio::Outcome<SharedScan> SharedScan::prepare(LoadedMatrix& matrix, std::int32_t n,
                                                bool keep_dissimilarities) {
  // Too large an n is reported as a memory failure before anything is allocated.
  if (n > stats::kLargestTriangleDimension) return no_memory(n);
  try {
    std::vector<std::uint64_t> keys = stats::pair_keys(matrix.dissimilarities);
    // The dissimilarities are released after their keys are taken and before the ranks are built.
    // A failure after this point still leaves the matrix emptied.
    if (!keep_dissimilarities) matrix.dissimilarities = stats::SquareMatrix(0);
    return SharedScan(stats::TwiceRanks(n, std::move(keys)));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return no_memory(n);
}

std::int32_t shared_thread_count(std::int32_t requested) {
  return std::min(thread_count(requested), platform::usable_cores());
}

OrdersTally sweep_orders(const stats::TwiceRanks& ranks, const OrdersTask& task, std::int64_t first,
                         std::int64_t count, std::int32_t threads, bool shows_progress) {
  constexpr auto kPass = static_cast<std::int64_t>(stats::OrderSweep::kOrdersPerPass);
  // This rounds up: with count = 2 * kPass + 1 there are 3 batches, the last holding one order.
  const std::int64_t batches = (count + kPass - 1) / kPass;
  OrdersTally tally{std::vector<std::int64_t>(task.thresholds.size(), 0),
                    std::vector<double>(task.keeps_largest ? static_cast<std::size_t>(count) : 0)};
  // There are never more workers than batches, and at least one. With count 0 there are no
  // batches, so a single worker sweeps nothing and the tally stays zero.
  const auto worker_count = static_cast<std::size_t>(
      std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(batches, 1)));
  std::vector<OrderWorker> workers;
  workers.reserve(worker_count);
  for (std::size_t w = 0; w < worker_count; ++w) workers.emplace_back(ranks, task);
  // Batches are handed out by atomic increment, so each batch goes to exactly one worker.
  std::atomic<std::int64_t> next_batch = 0;
  std::atomic<std::int64_t> orders_done = 0;
  std::atomic<bool> failed = false;
  ProgressLine progress(count, static_cast<double>(count), true, "random orders");
  const auto run_worker = [&](std::size_t w, bool shows) {
    try {
      // Once any worker fails, the others stop taking batches.
      for (std::int64_t batch = next_batch++; batch < batches && !failed; batch = next_batch++) {
        const std::int64_t start = batch * kPass;
        const auto size = static_cast<std::size_t>(std::min(kPass, count - start));
        // Each batch writes only its own disjoint part of tally.largest, so no lock is needed.
        const std::span<double> largest =
            tally.largest.empty()
                ? std::span<double>()
                : std::span(tally.largest).subspan(static_cast<std::size_t>(start), size);
        workers[w].sweep(first + start, size, largest);
        orders_done += static_cast<std::int64_t>(size);
        // Only the calling thread draws the progress line. It shows the count summed over all
        // workers.
        if (shows) {
          const std::int64_t done = orders_done.load();
          progress.update(done, done);
        }
      }
    } catch (const std::bad_alloc&) {
      // The failure is recorded rather than let out of the thread, and is thrown again after every
      // thread has joined.
      failed = true;
    }
  };
  {
    // The jthreads join when this block ends. Progress is erased and hits are read only after
    // that.
    std::vector<std::jthread> threads_started;
    for (std::size_t w = 1; w < worker_count; ++w) {
      try {
        threads_started.emplace_back([&, w] {
          // Each started thread applies the computation rules before it sweeps anything.
          platform::use_computation_rules();
          run_worker(w, false);
        });
      } catch (const std::system_error&) {
        // A worker whose thread never started still counts zero hits in the sum below.
        break;  // no more threads to be had: this thread sweeps the rest
      }
    }
    run_worker(0, shows_progress);
  }
  progress.erase();
  if (failed) throw std::bad_alloc();
  // The hits are integers, so summing them per worker gives the same tally for any spread of
  // batches.
  for (const OrderWorker& worker : workers) {
    for (std::size_t c = 0; c < tally.hits.size(); ++c) tally.hits[c] += worker.hits()[c];
  }
  return tally;
}

ScanStatus SharedScan::scan(const RunParameters& parameters, std::uint64_t run_key,
                            const std::function<void(const SplitResult&)>& on_split,
                            SharedOrdersNull* null, const ScanSettings& settings,
                            const OrdersSweeper& sweep) const {
  const std::int32_t n = ranks_.n();
  const std::int64_t splits = split_count(parameters);
  const std::int64_t orders = std::max(parameters.permutations, 0);
  // Clamping keeps the index within observed's n + 1 places. The table's n1 below is the unclamped
  // value.
  const auto group1_of = [&](std::int64_t split) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(parameters.min_n1 + split, 0, n));
  };
  std::vector<stats::SplitStatistic> observed(static_cast<std::size_t>(n) + 1);
  std::vector<std::int64_t> hits(observed.size(), 0);
  try {
    // The observed order is the identity; its sums come from the same sweep.
    std::vector<std::int32_t> identity(static_cast<std::size_t>(n));
    std::iota(identity.begin(), identity.end(), 0);
    std::vector<std::int64_t> sums(observed.size());
    // Sweeping the identity order once gives the observed sums for every group-1 size.
    stats::OrderSweep(ranks_).between_sums(identity, 1, sums);
    // Splits that no row of the table shows never count a hit.
    std::vector<std::int64_t> thresholds(observed.size(), std::numeric_limits<std::int64_t>::max());
    for (std::int64_t split = 0; split < splits; ++split) {
      const std::int32_t c = group1_of(split);
      const auto at = static_cast<std::size_t>(c);
      observed[at] = ranks_.statistic(c, sums[at]);
      // From this twice sum upward, an order's R for size c reaches the observed R.
      thresholds[at] = ranks_.reaching_sum(c, observed[at].r);
    }
    const ZoneSplits zone = zone_splits(parameters);
    OrdersTask task{shared_orders_key(run_key),
                    orders,
                    splits,
                    std::move(thresholds),
                    zone.smallest,
                    zone.largest,
                    null != nullptr,
                    {}};
    if (null != nullptr) {
      task.moments = rank_moments(ranks_);
      *null = {n, zone.smallest, {}, {}, {}};
      // rs and statistics are listed by group-1 size, from the zone's smallest to its largest,
      // matching smallest_split.
      for (std::int32_t c = zone.smallest; c <= zone.largest; ++c) {
        const auto at = static_cast<std::size_t>(c);
        null->rs.push_back(observed[at].r);
        null->statistics.push_back(
            task.moments.standardised(c, static_cast<double>(sums[at]) / 2.0));
      }
    }
    const std::int32_t threads =
        settings.threads > 0 ? settings.threads : shared_thread_count(parameters.threads);
    // Orders 0..orders - 1 are swept either here or by the given sweeper.
    OrdersTally tally = sweep == nullptr ? sweep_orders(ranks_, task, 0, orders, threads, true)
                                         : sweep(ranks_, task);
    hits = std::move(tally.hits);
    if (null != nullptr) null->largest = std::move(tally.largest);
  } catch (const std::bad_alloc&) {
    return ScanStatus::out_of_memory;
  } catch (const std::length_error&) {
    return ScanStatus::out_of_memory;
  }
  // No split is handed over until every order has been swept.
  for (std::int64_t split = 0; split < splits; ++split) {
    const auto at = static_cast<std::size_t>(group1_of(split));
    SplitResult result;
    result.n1 = static_cast<std::int32_t>(parameters.min_n1 + split);
    result.n2 = n - result.n1;
    result.mrb = observed[at].mrb;
    result.mrw = observed[at].mrw;
    result.r = observed[at].r;
    result.hits = hits[at];
    // With 999 orders and 49 hits, p = 50 / 1000 = 0.05. With no orders, p = 1 / 1.
    result.p = stats::Extended::quotient(1 + hits[at], orders + 1);
    try {
      on_split(result);
    } catch (const std::bad_alloc&) {
      return ScanStatus::out_of_memory;
    }
  }
  return ScanStatus::complete;
}

textio::Outcome<RankedMatrix> rank_for_scan(LoadedMatrix& matrix, std::int32_t n, bool shared,
                                            bool zones) {
  RankedMatrix ranked{std::nullopt, stats::SquareMatrix(0)};
  // With shared orders, the loaded dissimilarities are kept only for the zones. The default path
  // below never frees them.
  if (shared) {
    textio::Outcome<SharedScan> prepared = SharedScan::prepare(matrix, n, zones);
    if (!prepared.ok()) return prepared.failure();
    ranked.shared.emplace(std::move(prepared.value()));
    return ranked;
  }
  textio::Outcome<stats::SquareMatrix> ranks = create_matrix(n);
  if (!ranks.ok()) return ranks.failure();
  try {
    // The ranks fill the matrix create_matrix allocated. Only bad_alloc is caught here.
    stats::rank_transform(matrix.dissimilarities, ranks.value(), n);
  } catch (const std::bad_alloc&) {
    return no_memory(n);
  }
  ranked.ranks = std::move(ranks.value());
  return ranked;
}

}  // namespace orvanel::driver

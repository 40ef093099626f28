// The split-point scan: splits evaluated on worker threads, delivered in scan order.
#include "driver/split_scan.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/progress.h"
#include "driver/scan_units.h"
#include "driver/thread_count.h"
#include "platform/floating_point.h"
#include "platform/resources.h"
#include "stats/permutation_engine.h"

namespace orvanel::driver {
namespace {

// Stops the queue and the units running when the scan ends early (the callback threw, memory
// ran out, the report cancelled), before the workers are joined.
struct StopOnExit {
  UnitQueue& queue;
  std::atomic<bool>& stop_units;
  ~StopOnExit() {
    stop_units.store(true, std::memory_order_relaxed);
    queue.stop();
  }
};

}  // namespace

void run_scan(const stats::FixedRanks& ranks, const ScanPlan& plan, const RunParameters& parameters,
              stats::RandomSource& random, const std::function<void(const SplitResult&)>& on_split,
              std::int32_t threads, const ExternalUnitRunners& runners,
              const ProgressReport& report) {
  const stats::RandomSource scan_start = random;
  std::atomic<std::int64_t> work_done = 0;
  std::atomic<bool> stop_units = false;

  UnitQueue queue(plan, 2 * (threads + runners.units_held) + 2);
  // Declared before the workers, so that it outlives them when the scan ends early.
  const auto run_one = [&](std::int64_t unit) {
    queue.finish(unit, run_unit(ranks, plan, scan_start, unit, work_done, &stop_units));
  };
  const auto worker_count = std::min<std::int64_t>(threads, plan.units());
  std::vector<std::jthread> workers;
  workers.reserve(static_cast<std::size_t>(worker_count) + 1);
  const StopOnExit stop_on_exit{queue, stop_units};
  std::int64_t local_workers = 0;
  const auto start = [&](auto&& work) {
    try {
      workers.emplace_back([&queue, work] {
        platform::use_computation_rules();
        try {
          work();
        } catch (const std::bad_alloc&) {
          queue.fail();
        }
      });
      return true;
    } catch (const std::system_error&) {
      return false;  // no more threads to be had (a memory limit): go on with those started
    }
  };
  for (; local_workers < worker_count; ++local_workers) {
    if (!start([&] {
          for (std::int64_t unit = queue.take(); unit >= 0; unit = queue.take()) run_one(unit);
        })) {
      break;
    }
  }
  // Units the external runners cannot take (no thread for them) stay with this process.
  if (runners.serve) start([&] { runners.serve(queue, work_done); });

  ProgressLine progress(plan.splits, plan.work(), !report);
  const auto tell = [&](std::int64_t splits_done) {
    const std::int64_t work = work_done.load(std::memory_order_relaxed);
    if (!report) {
      progress.update(splits_done, work);
    } else if (!report({splits_done, plan.splits, static_cast<double>(work) / plan.work()})) {
      throw ScanCancelled{};
    }
  };
  for (std::int64_t split = 0; split < plan.splits; ++split) {
    UnitResult done;
    // Without any worker the calling thread runs the units itself, in order, until the rest
    // of the split is in other hands.
    auto wait = local_workers == 0 ? std::chrono::milliseconds(0) : std::chrono::milliseconds(250);
    for (;;) {
      const UnitQueue::Delivery delivery = queue.try_deliver(split, wait, done);
      if (delivery == UnitQueue::Delivery::done) break;
      // A worker out of memory ends the scan as this thread would.
      if (delivery == UnitQueue::Delivery::failed) throw std::bad_alloc();
      if (local_workers == 0) {
        const std::int64_t unit = queue.take(false);
        if (unit >= 0) {
          run_one(unit);
        } else {
          wait = std::chrono::milliseconds(250);
        }
      }
      tell(split);
    }
    SplitResult result;
    result.n1 = static_cast<std::int32_t>(plan.first_n1 + split);
    result.n2 = static_cast<std::int32_t>(parameters.n - (plan.first_n1 + split));
    result.mrb = done.statistic.mrb;
    result.mrw = done.statistic.mrw;
    result.r = done.statistic.r;
    result.hits = done.hits;
    result.p = stats::Extended::quotient(result.hits, parameters.permutations);
    progress.erase();
    on_split(result);
    tell(split + 1);
  }
  progress.erase();
  random.discard(static_cast<std::uint64_t>(plan.splits) * plan.draws_per_split);
}

ScanStatus scan_splits(const stats::SquareMatrix& ranks, const RunParameters& parameters,
                       stats::RandomSource& random,
                       const std::function<void(const SplitResult&)>& on_split,
                       const ScanSettings& settings, const ProgressReport& report) {
  try {
    const std::int32_t threads =
        settings.threads > 0 ? settings.threads : thread_count(parameters.threads);
    const stats::FixedRanks fixed_ranks(ranks, parameters.n);
    const std::int64_t chunk =
        settings.chunk_permutations > 0
            ? settings.chunk_permutations
            : permutations_per_unit(parameters, fixed_ranks, threads, platform::usable_cores());
    run_scan(fixed_ranks, plan_scan(parameters, chunk), parameters, random, on_split, threads, {},
             report);
    return ScanStatus::complete;
  } catch (const std::bad_alloc&) {
    return ScanStatus::out_of_memory;
  } catch (const ScanCancelled&) {
    return ScanStatus::cancelled;
  }
}

}  // namespace orvanel::driver

// The split-point scan: splits evaluated on worker threads, delivered in scan order.
#include "driver/split_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/progress.h"
#include "driver/scan_units.h"
#include "platform/floating_point.h"
#include "platform/resources.h"
#include "stats/permutation_engine.h"

namespace orvanel::driver {
namespace {

constexpr std::int32_t kMaxThreads = 1024;
// Permutations between two progress counts: small enough for a smooth line, large enough to
// keep the lanes of the engine full.
constexpr std::int64_t kProgressStep = 64;

std::int64_t split_count(const RunParameters& parameters) {
  return std::max<std::int64_t>(
      1, static_cast<std::int64_t>(parameters.n) - parameters.min_n1 - parameters.min_n2 + 1);
}

// Cutting a split costs draws: chunk c first replays the c * chunk relabellings before it,
// (chunks - 1) / 2 of the split's relabellings in all. A relabelling takes 2n draws, each
// about as costly as kReadsPerDraw reads of a rank, against the ranks an evaluation reads
// (the pairs of the smaller group and its row sums when sums are exact, every pair
// otherwise). The most uneven split of the scan, its first or its last, reads the fewest.
// The number of chunks returned keeps the replays within kReplayShare of the split's work.
constexpr double kReadsPerDraw = 4.0;
constexpr double kReplayShare = 0.05;

std::int64_t affordable_chunks(const RunParameters& parameters, const stats::FixedRanks& ranks) {
  const double n = std::max(parameters.n, 1);
  const std::int64_t first_n1 = parameters.min_n1;
  const std::int64_t last_n1 = first_n1 + split_count(parameters) - 1;
  const std::int64_t smallest_group = std::clamp<std::int64_t>(
      std::min({first_n1, parameters.n - first_n1, last_n1, parameters.n - last_n1}), 1,
      std::max(parameters.n, 1));
  const double g = static_cast<double>(smallest_group);
  const double reads = ranks.sums_exact() ? g * (g - 1) / 2 + g : n * (n - 1) / 2;
  const double draws = kReadsPerDraw * 2 * n;
  const double replay_per_chunk = draws / (draws + reads) / 2;
  return 1 + static_cast<std::int64_t>(std::min(kReplayShare / replay_per_chunk, 1e9));
}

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

std::int64_t ScanPlan::unit_work(std::int64_t unit) const {
  const std::int64_t first = unit % chunks * chunk;
  return std::min(chunk, permutations - first) + (first == 0 ? 1 : 0);
}

ScanPlan plan_scan(const RunParameters& parameters, std::int64_t chunk) {
  ScanPlan plan;
  plan.n = parameters.n;
  plan.first_n1 = parameters.min_n1;
  plan.splits = split_count(parameters);
  plan.permutations = std::max(parameters.permutations, 0);
  plan.draws_per_split = static_cast<std::uint64_t>(2 * std::max<std::int64_t>(parameters.n, 0)) *
                         static_cast<std::uint64_t>(plan.permutations);
  if (plan.permutations == 0) return plan;
  plan.chunk = std::min(chunk, plan.permutations);
  plan.chunks = (plan.permutations + plan.chunk - 1) / plan.chunk;
  return plan;
}

UnitResult run_unit(const stats::FixedRanks& ranks, const ScanPlan& plan,
                    const stats::RandomSource& scan_start, std::int64_t unit,
                    std::atomic<std::int64_t>& work_done, const std::atomic<bool>* stop) {
  const std::int64_t split = unit / plan.chunks;
  const std::int64_t first = unit % plan.chunks * plan.chunk;
  std::int64_t count = std::min(plan.chunk, plan.permutations - first);
  stats::RandomSource random = scan_start;
  random.discard(static_cast<std::uint64_t>(split) * plan.draws_per_split);
  const std::int64_t n1 = plan.first_n1 + split;
  stats::RelabellingWalk walk(
      ranks, static_cast<std::int32_t>(n1),
      stats::Relabelling(plan.n, random, stats::split_key(scan_start.state(), n1)));
  UnitResult result;
  result.statistic = walk.evaluate_current();
  if (first == 0) work_done.fetch_add(1, std::memory_order_relaxed);
  // A NaN R never counts a hit, so its relabellings need not be made: the next split jumps to
  // its own draws anyway.
  if (std::isnan(result.statistic.r)) {
    work_done.fetch_add(count, std::memory_order_relaxed);
    return result;
  }
  walk.skip(first);
  while (count > 0 && (stop == nullptr || !stop->load(std::memory_order_relaxed))) {
    const std::int64_t step = std::min(count, kProgressStep);
    result.hits += walk.count_hits(result.statistic.r, step);
    work_done.fetch_add(step, std::memory_order_relaxed);
    count -= step;
  }
  return result;
}

UnitQueue::UnitQueue(const ScanPlan& plan, std::int64_t window)
    : plan_(plan), slots_(static_cast<std::size_t>(window)) {
  for (Slot& slot : slots_) slot.chunks_left = plan.chunks;
}

bool UnitQueue::unit_available() const {
  return stopping_ || next_unit_ == plan_.units() ||
         next_unit_ / plan_.chunks < delivered_ + static_cast<std::int64_t>(slots_.size());
}

std::int64_t UnitQueue::take(bool wait) {
  std::unique_lock lock(mutex_);
  if (wait) {
    unit_wanted_.wait(lock, [&] { return unit_available(); });
  } else if (!unit_available()) {
    return kNotYet;
  }
  if (stopping_ || next_unit_ == plan_.units()) return kNoMore;
  return next_unit_++;
}

void UnitQueue::wait_for_unit() {
  std::unique_lock lock(mutex_);
  unit_wanted_.wait(lock, [&] { return unit_available(); });
}

void UnitQueue::finish(std::int64_t unit, const UnitResult& result) {
  std::lock_guard lock(mutex_);
  Slot& slot = slot_of(unit / plan_.chunks);
  if (unit % plan_.chunks == 0) slot.statistic = result.statistic;
  slot.hits += result.hits;
  if (--slot.chunks_left == 0) split_done_.notify_one();
}

UnitQueue::Delivery UnitQueue::try_deliver(std::int64_t split, std::chrono::milliseconds timeout,
                                           UnitResult& result) {
  std::unique_lock lock(mutex_);
  Slot& slot = slot_of(split);
  if (!split_done_.wait_for(lock, timeout, [&] { return failed_ || slot.chunks_left == 0; })) {
    return Delivery::pending;
  }
  if (failed_) return Delivery::failed;
  result.statistic = slot.statistic;
  result.hits = slot.hits;
  slot = Slot{{}, 0, plan_.chunks};
  ++delivered_;
  unit_wanted_.notify_all();
  return Delivery::done;
}

void UnitQueue::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  unit_wanted_.notify_all();
}

void UnitQueue::fail() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  failed_ = true;
  unit_wanted_.notify_all();
  split_done_.notify_all();
}

UnitQueue::Slot& UnitQueue::slot_of(std::int64_t split) {
  return slots_[static_cast<std::size_t>(split % static_cast<std::int64_t>(slots_.size()))];
}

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

std::optional<std::int32_t> parse_thread_count(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxThreads) return std::nullopt;
  return value;
}

std::int64_t permutations_per_unit(const RunParameters& parameters, const stats::FixedRanks& ranks,
                                   std::int32_t threads, std::int32_t cores) {
  const std::int64_t permutations = std::max(parameters.permutations, 0);
  const std::int64_t splits = split_count(parameters);
  // Threads beyond the cores only take turns; cutting finer for them would replay more draws
  // for no gain. Whole splits while there are enough of them to keep every core busy to the
  // end; otherwise about two units per core, as far as the replays stay cheap.
  const std::int64_t parallel = std::max(1, std::min(threads, cores));
  const std::int64_t wanted = parallel == 1 ? 1 : 2 * parallel;
  const std::int64_t chunks = std::min(splits >= wanted ? 1 : (wanted + splits - 1) / splits,
                                       affordable_chunks(parameters, ranks));
  return std::max<std::int64_t>(1, (permutations + chunks - 1) / chunks);
}

std::int32_t default_thread_count() {
  if (const char* text = std::getenv("ORVANEL_THREADS")) {
    if (const std::optional<std::int32_t> threads = parse_thread_count(text)) return *threads;
  }
  return std::clamp(platform::usable_cores(), 1, kMaxThreads);
}

ScanStatus scan_splits(const stats::SquareMatrix& ranks, const RunParameters& parameters,
                       stats::RandomSource& random,
                       const std::function<void(const SplitResult&)>& on_split,
                       const ScanSettings& settings, const ProgressReport& report) {
  try {
    const std::int32_t threads = settings.threads > 0 ? settings.threads : default_thread_count();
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

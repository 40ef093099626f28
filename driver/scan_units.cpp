// The work units of the split scan: the plan and how finely it cuts the splits, the computation
// of one unit, and the queue that hands units out and gathers their results per split.
#include "driver/scan_units.h"

#include <algorithm>
#include <cmath>

#include "stats/relabelling.h"

namespace orvanel::driver {
namespace {

// Permutations between two progress counts: small enough for a smooth line, large enough to
// keep the lanes of the engine full.
constexpr std::int64_t kProgressStep = 64;

// Up to stats::kExchangedObjects objects, cutting a split costs draws: chunk c first replays
// the c * chunk relabellings before it, (chunks - 1) / 2 of the split's relabellings in all.
// A relabelling takes 2n draws, each about as costly as kReadsPerDraw reads of a rank, against
// the ranks an evaluation reads (the pairs of the smaller group and its row sums when sums are
// exact, every pair otherwise). The most uneven split of the scan, its first or its last,
// reads the fewest. The number of chunks returned keeps the replays within kReplayShare of the
// split's work.
constexpr double kReadsPerDraw = 4.0;
constexpr double kReplayShare = 0.05;
// More chunks than any number of cores asks for.
constexpr double kMostChunks = 1e9;

std::int64_t affordable_chunks(const RunParameters& parameters, const stats::FixedRanks& ranks) {
  // Beyond, each relabelling is a shuffle from a stream of its own: a chunk replays nothing.
  if (parameters.n > stats::kExchangedObjects) return 1 + static_cast<std::int64_t>(kMostChunks);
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
  return 1 + static_cast<std::int64_t>(std::min(kReplayShare / replay_per_chunk, kMostChunks));
}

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

std::int64_t permutations_per_unit(const RunParameters& parameters, const stats::FixedRanks& ranks,
                                   std::int32_t threads, std::int32_t cores) {
  const std::int64_t permutations = std::max(parameters.permutations, 0);
  const std::int64_t splits = split_count(parameters);
  // Threads beyond the cores only take turns; cutting finer for them would add units (and
  // replays) for no gain. Whole splits while there are enough of them to keep every core busy to
  // the end; otherwise about two units per core, as far as the replays stay cheap.
  const std::int64_t parallel = std::max(1, std::min(threads, cores));
  const std::int64_t wanted = parallel == 1 ? 1 : 2 * parallel;
  const std::int64_t chunks = std::min(splits >= wanted ? 1 : (wanted + splits - 1) / splits,
                                       affordable_chunks(parameters, ranks));
  return std::max<std::int64_t>(1, (permutations + chunks - 1) / chunks);
}

}  // namespace orvanel::driver

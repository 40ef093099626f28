// The work units of the split scan, shared by the threaded scan and the scan over several
// processes: the plan and how finely it cuts the splits, the computation of one unit, and the
// queue that hands units out and delivers the splits in scan order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/run_parameters.h"
#include "stats/permutation_engine.h"
#include "stats/random_source.h"

namespace orvanel::driver {

// The shape of a scan. Split s (0-based) has n1 = first_n1 + s; its permutations are cut into
// `chunks` units of `chunk` permutations (the last may be shorter), and unit u is chunk
// u % chunks of split u / chunks. Every unit can start on its own: the random source jumps to
// its split's first draw (s * draws_per_split draws into the scan) and replays the
// relabellings of the chunks before it, which costs draws but no evaluation. Beyond
// stats::kExchangedObjects objects the relabellings come from streams keyed by the source's
// state at the scan's first draw and the split (stats::Relabelling): nothing to replay, and
// the same on every thread and process.
struct ScanPlan {
  std::int32_t n = 0;
  std::int64_t first_n1 = 0;
  std::int64_t splits = 0;
  std::int64_t permutations = 0;  // per split, 0 when the parameter is not positive
  std::int64_t chunk = 1;
  std::int64_t chunks = 1;
  std::uint64_t draws_per_split = 0;

  std::int64_t units() const { return splits * chunks; }
  // Work for the progress line: each split's observed R counts as one permutation. A double:
  // extreme parameters could take the product past 64 bits.
  double work() const {
    return static_cast<double>(splits) * static_cast<double>(permutations + 1);
  }
  // The part of work() that unit `unit` does.
  std::int64_t unit_work(std::int64_t unit) const;
};

// The scan in units of `chunk` permutations (at least 1).
ScanPlan plan_scan(const RunParameters& parameters, std::int64_t chunk);

// The permutations of one unit of work when the scan chooses them for `threads` threads on
// `cores` cores that can run at once. A split is cut only as far as the cores can share the
// work; up to stats::kExchangedObjects objects, where every unit of a split replays the
// relabellings of the units before it, also only as far as the replays stay a small part of
// it. Threads beyond the cores change nothing.
std::int64_t permutations_per_unit(const RunParameters& parameters, const stats::FixedRanks& ranks,
                                   std::int32_t threads, std::int32_t cores);

// What one unit found.
struct UnitResult {
  stats::SplitStatistic statistic;
  std::int64_t hits = 0;
};

// Runs unit `unit` of `plan` from the random source at the scan's first draw, adding its work
// to `work_done` as it goes. Throws std::bad_alloc when its O(n) memory cannot be had. Once
// `stop` (when given) is set, the unit ends early with a partial count: the scan has ended.
UnitResult run_unit(const stats::FixedRanks& ranks, const ScanPlan& plan,
                    const stats::RandomSource& scan_start, std::int64_t unit,
                    std::atomic<std::int64_t>& work_done, const std::atomic<bool>* stop = nullptr);

// Units handed out in order, results gathered per split. A split's slot lives in a ring of
// `window` slots; no unit of split s is handed out before split s - window has been
// delivered, which bounds the memory whatever the speed of those running the units.
class UnitQueue {
 public:
  // What take() returns instead of a unit.
  static constexpr std::int64_t kNoMore = -1;  // none left, or the scan stops
  static constexpr std::int64_t kNotYet = -2;  // the window is full (only when not waiting)

  UnitQueue(const ScanPlan& plan, std::int64_t window);

  // The next unit, waiting while the window is full unless `wait` is false.
  std::int64_t take(bool wait = true);
  // Returns once a unit can be taken without waiting, or none will ever be.
  void wait_for_unit();

  void finish(std::int64_t unit, const UnitResult& result);

  enum class Delivery { done, pending, failed };

  // Waits for split `split` (the next to deliver) for at most `timeout`; takes its result when
  // it is complete. A failed unit ends the wait at once.
  Delivery try_deliver(std::int64_t split, std::chrono::milliseconds timeout, UnitResult& result);

  // No more units are handed out.
  void stop();

  // A unit could not be completed (its memory could not be had): no more units are handed
  // out, and the split awaited never completes.
  void fail();

 private:
  struct Slot {
    stats::SplitStatistic statistic;
    std::int64_t hits = 0;
    std::int64_t chunks_left = 0;
  };

  bool unit_available() const;
  Slot& slot_of(std::int64_t split);

  const ScanPlan& plan_;
  std::mutex mutex_;
  std::condition_variable unit_wanted_;
  std::condition_variable split_done_;
  std::vector<Slot> slots_;
  std::int64_t next_unit_ = 0;
  std::int64_t delivered_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
};

}  // namespace orvanel::driver

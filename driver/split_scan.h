// The split-point scan: every split "first n1 objects against the rest", in scan order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "driver/run_parameters.h"
#include "driver/scan_units.h"
#include "stats/extended_precision.h"
#include "stats/permutation_engine.h"
#include "stats/random_source.h"
#include "stats/square_matrix.h"

namespace orvanel::driver {

// The values of one split: one table row and one result record.
struct SplitResult {
  std::int32_t n1 = 0;
  std::int32_t n2 = 0;
  float mrb = 0.0f;
  float mrw = 0.0f;
  float r = 0.0f;
  std::int64_t hits = 0;  // permutations whose R reaches the observed R
  stats::Extended p;      // hits / permutations in extended precision
};

// How a scan ended.
enum class ScanStatus { complete, out_of_memory, cancelled };

// How far a scan has come: splits handed over, and the share of the whole scan's work done.
struct ScanProgress {
  std::int64_t splits_done = 0;
  std::int64_t splits = 0;
  double work_share = 0.0;
};

// Told the progress on the calling thread at least four times a second and after every split;
// returning false ends the scan (cancelled) once the units that are running are done.
using ProgressReport = std::function<bool(const ScanProgress&)>;

// How the scan uses the machine. The results never depend on it.
struct ScanSettings {
  std::int32_t threads = 0;  // worker threads; 0: the parameters' (--threads), else the default
  std::int64_t chunk_permutations = 0;  // permutations per unit of work; 0: chosen per scan
};

// Evaluates the splits n1 = min_n1, min_n1 + 1, ... while n2 = n - n1 stays at least min_n2
// (always at least one split), handing each to `on_split` in that order, on the calling
// thread, as soon as it and every split before it are done. `ranks` is the rank matrix (never
// changed); `random` is positioned at the scan's first draw and is left after its last (when
// the scan completes), each permutation taking 2n draws, whether or not its split's R is a
// number. The splits run on worker threads. While stderr is a terminal and the scan takes a while,
// a progress line stands there, erased before each `on_split` call and at the end; with a
// `report` the report is told instead, and the scan ends with cancelled when it returns false.
// The group sizes of the first and the last split must fit 32 bits.
//
// Memory that cannot be had, in any thread or in `on_split`, ends the scan early with
// out_of_memory; the splits handed over until then stand. Any other exception of `on_split`
// ends the scan and passes on. Either way no thread of the scan is left running.
[[nodiscard]] ScanStatus scan_splits(const stats::SquareMatrix& ranks,
                                     const RunParameters& parameters, stats::RandomSource& random,
                                     const std::function<void(const SplitResult&)>& on_split,
                                     const ScanSettings& settings = {},
                                     const ProgressReport& report = {});

// Others than this process's threads that run units, on a thread of their own: they take
// units from the queue without waiting (take(false)), finish them, add their work to the
// count, and return once the queue hands out no more and every unit they took is finished.
// A failed unit is reported with fail(). `units_held` is the most units they hold at once.
struct ExternalUnitRunners {
  std::int64_t units_held = 0;
  std::function<void(UnitQueue&, std::atomic<std::int64_t>& work_done)> serve;
};

// The scan of `plan` on `threads` worker threads of this process, and on `runners` when given,
// with the contract of scan_splits: splits handed to `on_split` in order on the calling thread,
// with the progress line (or `report`, when given), and `random` moved on past the scan. Throws
// std::bad_alloc when memory runs out in any thread, ScanCancelled when `report` returns false;
// any exception of `on_split` passes on. No thread of the scan is left running either way.
void run_scan(const stats::FixedRanks& ranks, const ScanPlan& plan, const RunParameters& parameters,
              stats::RandomSource& random, const std::function<void(const SplitResult&)>& on_split,
              std::int32_t threads, const ExternalUnitRunners& runners = {},
              const ProgressReport& report = {});

// What run_scan throws when its report asks it to stop.
struct ScanCancelled {};

}  // namespace orvanel::driver

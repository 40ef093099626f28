// The split-point scan: every split "first n1 objects against the rest", in scan order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "driver/run_parameters.h"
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
  std::int32_t threads = 0;             // worker threads; 0: default_thread_count()
  std::int64_t chunk_permutations = 0;  // permutations per unit of work; 0: chosen per scan
};

// The value of ORVANEL_THREADS: a whole number from 1 to 1024 (decimal digits only). Anything
// else is not a thread count, and the variable is then ignored.
std::optional<std::int32_t> parse_thread_count(std::string_view text);

// The permutations of one unit of work when the scan chooses them for `threads` threads on
// `cores` cores that can run at once. Every unit of a split replays the relabellings of the
// units before it, so a split is cut only as far as the cores can share the work and the
// replays stay a small part of it; threads beyond the cores change nothing.
std::int64_t permutations_per_unit(const RunParameters& parameters, const stats::FixedRanks& ranks,
                                   std::int32_t threads, std::int32_t cores);

// ORVANEL_THREADS when set to a valid count, otherwise the number of cores the process may
// use (its affinity mask and its control groups' CPU quota), at most 1024.
std::int32_t default_thread_count();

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

}  // namespace orvanel::driver

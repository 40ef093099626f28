// A run in one process: the build without MPI.
#include "driver/processes.h"

namespace orvanel::driver {

// Returns a value-initialized Joined; run() reads its first flag to decide whether to go on, and
// its failure to decide whether to report one.
Joined join_processes() { return {}; }

// With a count of 1, run_flow never refuses an interactive run for lack of a terminal on other
// processes.
std::int32_t process_count() { return 1; }

ScanStatus scan_on_every_process(const stats::SquareMatrix& ranks, const RunParameters& parameters,
                                 stats::RandomSource& random,
                                 const std::function<void(const SplitResult&)>& on_split) {
  // The scan runs in this process alone, drawing from the caller's random source.
  return scan_splits(ranks, parameters, random, on_split);
}

ScanStatus shared_scan_on_every_process(const SharedScan& scan, const RunParameters& parameters,
                                        std::uint64_t run_key,
                                        const std::function<void(const SplitResult&)>& on_split,
                                        SharedOrdersNull* null) {
  // run_key and null reach the shared scan unchanged.
  return scan.scan(parameters, run_key, on_split, null);
}

// Nothing to release, since join_processes joined nothing.
void end_run() {}

}  // namespace orvanel::driver

// A run in one process: the build without MPI.
#include "driver/processes.h"

namespace orvanel::driver {

Joined join_processes() { return {}; }

std::int32_t process_count() { return 1; }

ScanStatus scan_on_every_process(const stats::SquareMatrix& ranks, const RunParameters& parameters,
                                 stats::RandomSource& random,
                                 const std::function<void(const SplitResult&)>& on_split) {
  return scan_splits(ranks, parameters, random, on_split);
}

void end_run() {}

}  // namespace orvanel::driver

// A run in one process: the build without MPI.
#include "driver/processes.h"
#include "textio/console.h"

namespace orvanel::driver {

std::optional<textio::Failure> join_processes() { return std::nullopt; }

std::int32_t process_count() { return 1; }

ScanStatus scan_on_every_process(const stats::SquareMatrix& ranks, const RunParameters& parameters,
                                 stats::RandomSource& random,
                                 const std::function<void(const SplitResult&)>& on_split) {
  return scan_splits(ranks, parameters, random, on_split);
}

void end_run(int status) { textio::end_process(status); }

}  // namespace orvanel::driver

// The processes of a run: this one alone, or all those that an MPI launcher (mpirun, srun)
// started together, of which the first does all input and output. The build chooses one of
// two implementations: processes_single.cpp, or processes_mpi.cpp with ORVANEL_MPI.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "driver/run_parameters.h"
#include "driver/shared_scan.h"
#include "driver/split_scan.h"
#include "stats/random_source.h"
#include "stats/square_matrix.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// How a process comes back from join_processes.
struct Joined {
  // False on every process but the first: it has served the first one's scans, showing
  // nothing, until the first one ended the run, and has only to end with status 0.
  bool first = true;
  // On the first: the failure that ends the run when the processes cannot work together.
  std::optional<textio::Failure> failure;
};

// Joins the run's processes; called once, before anything is read or shown. The first process
// (the only one without a launcher) returns at once, the others at the end of the run.
Joined join_processes();

// How many processes the run has.
std::int32_t process_count();

// scan_splits over every process of the run, with its contract and its results: the other
// processes receive the ranks and run units on all their threads, and the splits are handed to
// `on_split` here, in scan order, as soon as they are complete. Memory that another process
// cannot obtain ends the scan with out_of_memory too.
[[nodiscard]] ScanStatus scan_on_every_process(
    const stats::SquareMatrix& ranks, const RunParameters& parameters, stats::RandomSource& random,
    const std::function<void(const SplitResult&)>& on_split);

// SharedScan::scan over every process of the run, with its contract and its results: the other
// processes receive the ranks and sweep blocks of the orders on their threads, each process a
// share as large as its usable cores; the hits of every split are added up and the orders'
// largest Rs gathered in order here. Memory that another process cannot obtain ends the scan
// with out_of_memory too.
[[nodiscard]] ScanStatus shared_scan_on_every_process(
    const SharedScan& scan, const RunParameters& parameters, std::uint64_t run_key,
    const std::function<void(const SplitResult&)>& on_split, SharedOrdersNull* null);

// Ends the run on the first process, after its last output: the other processes return from
// join_processes.
void end_run();

}  // namespace orvanel::driver

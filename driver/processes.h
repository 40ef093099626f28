// The processes of a run: this one alone, or all those that an MPI launcher (mpirun, srun)
// started together, of which the first does all input and output. The build chooses one of
// two implementations: processes_single.cpp, or processes_mpi.cpp with ORVANEL_MPI.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "driver/run_parameters.h"
#include "driver/split_scan.h"
#include "stats/random_source.h"
#include "stats/square_matrix.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// Joins the run's processes; called once, before anything is read or shown. Every process but
// the first then serves the first one's scans, shows nothing, and ends with status 0 when the
// first one ends the run: it never returns. The first (the only one without a launcher)
// returns, with the failure that ends the run when the processes cannot work together.
std::optional<textio::Failure> join_processes();

// How many processes the run has.
std::int32_t process_count();

// scan_splits over every process of the run, with its contract and its results: the other
// processes receive the ranks and run units on all their threads, and the splits are handed to
// `on_split` here, in scan order, as soon as they are complete. Memory that another process
// cannot obtain ends the scan with out_of_memory too.
[[nodiscard]] ScanStatus scan_on_every_process(
    const stats::SquareMatrix& ranks, const RunParameters& parameters, stats::RandomSource& random,
    const std::function<void(const SplitResult&)>& on_split);

// Ends the run: the other processes end with status 0, then this one with `status`.
[[noreturn]] void end_run(int status);

}  // namespace orvanel::driver

// Whole runs of a program on a generated matrix in a scratch directory, for comparing programs
// byte for byte.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "matrices.h"
#include "support/process_runner.h"
#include "support/scratch.h"

namespace orvanel::engine_test {

// Variables to set (with a value) or to unset (without one) for a run.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs `command` (a program and its arguments) in `dir` with ORVANEL_SEED=7 and `environment`,
// standard input from the null device, by test_support::run_process: a run that hangs is
// ended with all it started. An orvanel.out of an earlier run is removed first.
test_support::RunOutcome run_command(const std::vector<std::string>& command,
                                     const std::filesystem::path& dir,
                                     const Environment& environment = {});

// Writes the matrix of `c` as "matrix.txt" into `scratch`, and "run.par" naming it with the
// parameters of `c`.
void write_case(const test_support::Scratch& scratch, const ScanCase& c);

}  // namespace orvanel::engine_test

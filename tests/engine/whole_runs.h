// Whole runs of a program on a generated matrix in a scratch directory, for comparing programs
// byte for byte.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "matrices.h"
#include "support/scratch.h"

namespace orvanel::engine_test {

struct RunOutput {
  std::string out;
  std::string err;
  std::string result_file;
  int status = -1;  // the exit status; -1 when the run ended otherwise or hung
};

// Variables to set (with a value) or to unset (without one) for a run.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A run that has not ended after this long hangs: it is killed, and all it started.
inline constexpr int kHangSeconds = 300;

// Runs `command` (a program and its arguments) in `dir` with ORVANEL_SEED=7 and `environment`,
// standard input from /dev/null.
RunOutput run_command(const std::vector<std::string>& command, const std::filesystem::path& dir,
                      const Environment& environment = {});

// Writes the matrix of `c` as "matrix.txt" into `scratch`, and "run.par" naming it with the
// parameters of `c`.
void write_case(const test_support::Scratch& scratch, const ScanCase& c);

}  // namespace orvanel::engine_test

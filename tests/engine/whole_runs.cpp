// Whole runs of a program on a generated matrix in a scratch directory.
#include "whole_runs.h"

#include <cstdio>

#include "support/process_runner.h"

namespace orvanel::engine_test {

namespace fs = std::filesystem;

test_support::RunOutcome run_command(const std::vector<std::string>& command, const fs::path& dir,
                                     const Environment& environment) {
  // Both programs run in the same scratch directory, so a result file left by the earlier run is
  // deleted first and cannot pass for this run's output.
  fs::remove(dir / "orvanel.out");
  test_support::ProcessRun run{command.front(), dir, {command.begin() + 1, command.end()}, {}, {}};
  // Every run gets the same seed, and the caller's variables are appended after it.
  run.settings.environment = {{"ORVANEL_SEED", "7"}};
  run.settings.environment.insert(run.settings.environment.end(), environment.begin(),
                                  environment.end());
  return test_support::run_with_result_file(run);
}

void write_case(const test_support::Scratch& scratch, const ScanCase& c) {
  const stats::SquareMatrix matrix = generate_matrix(c.n, c.values, 31);
  std::string text;
  for (std::int32_t i = 1; i <= c.n; ++i) {
    for (std::int32_t j = 1; j <= c.n; ++j) {
      char value[32];
      // Nine significant digits are enough to read every float back exactly.
      std::snprintf(value, sizeof value, "%.9g", static_cast<double>(matrix(i, j)));
      text += value;
      // The last column ends the row and the others are separated by a space, so n = 3 gives rows
      // like "a b c".
      text += j == c.n ? "\n" : " ";
    }
  }
  scratch.file("matrix.txt", text);
  // For the case with 40 objects this gives "Objects\n40\nGroup 1\n5\nGroup
  // 2\n5\nPermutations\n99\n" after the matrix name.
  scratch.file("run.par", "Matrix\nmatrix.txt\nObjects\n" + std::to_string(c.n) + "\nGroup 1\n" +
                              std::to_string(c.min_n1) + "\nGroup 2\n" + std::to_string(c.min_n2) +
                              "\nPermutations\n" + std::to_string(c.permutations) + "\n");
}

}  // namespace orvanel::engine_test

// Whole runs of the program with the engine against the same program built with the
// straightforward algorithms: the screen and the result file byte for byte, for any number
// of threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "matrices.h"
#include "support/process_runner.h"
#include "support/scratch.h"

namespace orvanel::engine_test {
namespace {

using test_support::read_file;
using test_support::Scratch;

struct RunOutput {
  test_support::ProcessOutcome process;
  std::string result_file;
};

// Runs `binary` on "run.par" in `dir` with ORVANEL_SEED=7 and ORVANEL_THREADS as given (unset
// when none), standard input from the null device.
RunOutput run_program(const char* binary, const Scratch& dir, std::optional<std::string> threads) {
  std::filesystem::remove(dir.dir() / "orvanel.out");
  test_support::ProcessRun run{binary, dir.dir(), {"run.par"}, std::nullopt, {}};
  run.settings.environment = {{"ORVANEL_SEED", "7"}, {"ORVANEL_THREADS", threads}};
  return {test_support::run_process(run), read_file(dir.dir() / "orvanel.out")};
}

// The matrix and the parameter file of a case, in a scratch directory.
std::map<std::string, std::string> run_files(const ScanCase& c) {
  const stats::SquareMatrix matrix = generate_matrix(c.n, c.values, 31);
  std::string values;
  for (std::int32_t i = 1; i <= c.n; ++i) {
    for (std::int32_t j = 1; j <= c.n; ++j) {
      char value[32];
      std::snprintf(value, sizeof value, "%.9g", static_cast<double>(matrix(i, j)));
      values += value;
      values += j == c.n ? "\n" : " ";
    }
  }
  std::ostringstream parameters;
  parameters << "Matrix\nmatrix.txt\nObjects\n"
             << c.n << "\nGroup 1\n"
             << c.min_n1 << "\nGroup 2\n"
             << c.min_n2 << "\nPermutations\n"
             << c.permutations << "\n";
  return {{"matrix.txt", values}, {"run.par", parameters.str()}};
}

TEST(WholeRun, SameBytesAsLiteralProgramForAnyThreadCount) {
  const ScanCase cases[] = {
      {"sums in any order", 40, Values::ties, 5, 5, 99},
      {"sums in row order", 100, Values::distinct, 44, 46, 19},
      {"rows without R", 12, Values::negative, -1, 0, 25},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Scratch dir(run_files(c));
    const RunOutput want = run_program(ORVANEL_LITERAL_BINARY, dir, std::nullopt);
    ASSERT_EQ(want.process.status, 0);
    ASSERT_NE(want.result_file, "");
    // Invalid thread counts are ignored: every core.
    const std::optional<std::string> thread_counts[] = {"1", "2", "3", std::nullopt, "0", "many"};
    for (const std::optional<std::string>& threads : thread_counts) {
      SCOPED_TRACE(threads.value_or("unset"));
      const RunOutput got = run_program(ORVANEL_BINARY, dir, threads);
      EXPECT_EQ(got.process.status, 0);
      EXPECT_EQ(got.process.out, want.process.out);
      EXPECT_EQ(got.result_file, want.result_file);
      EXPECT_EQ(got.process.err, "");
    }
  }
}

}  // namespace
}  // namespace orvanel::engine_test

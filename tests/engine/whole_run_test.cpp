// Whole runs of the program with the engine against the same program built with the
// straightforward algorithms: the screen and the result file byte for byte, for any number
// of threads.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "whole_runs.h"

namespace orvanel::engine_test {
namespace {

TEST(WholeRun, SameBytesAsLiteralProgramForAnyThreadCount) {
  const ScanCase cases[] = {
      {"sums in any order", 40, Values::ties, 5, 5, 99},
      {"sums in row order", 100, Values::distinct, 44, 46, 19},
      {"rows without R", 12, Values::negative, -1, 0, 25},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::Scratch scratch;
    write_case(scratch, c);
    const test_support::RunOutcome want = run_command(
        {ORVANEL_LITERAL_BINARY, "run.par"}, scratch.dir(), {{"ORVANEL_THREADS", std::nullopt}});
    ASSERT_EQ(want.status, 0);
    ASSERT_TRUE(want.result_file.has_value());
    // Invalid thread counts are ignored: every core.
    const std::optional<std::string> thread_counts[] = {"1", "2", "3", std::nullopt, "0", "many"};
    for (const std::optional<std::string>& threads : thread_counts) {
      SCOPED_TRACE(threads.value_or("unset"));
      const test_support::RunOutcome got =
          run_command({ORVANEL_BINARY, "run.par"}, scratch.dir(), {{"ORVANEL_THREADS", threads}});
      EXPECT_EQ(got.status, 0);
      EXPECT_EQ(got.out, want.out);
      EXPECT_EQ(got.result_file, want.result_file);
      EXPECT_EQ(got.err, "");
    }
  }
}

}  // namespace
}  // namespace orvanel::engine_test

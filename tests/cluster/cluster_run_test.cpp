// Whole runs of the program under an MPI launcher with 1, 2 and 3 processes, any number of
// threads each, and without a launcher, against the program built with the straightforward
// algorithms: the screen and the result file byte for byte, exit status 0, nothing on
// standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "whole_runs.h"

namespace orvanel::engine_test {
namespace {

// The launcher and its options, then -np and the count; none without a launcher.
std::vector<std::string> launch(std::optional<int> processes) {
  std::vector<std::string> command;
  if (!processes) return command;
  std::istringstream words(ORVANEL_LAUNCHER);
  for (std::string word; std::getline(words, word, '|');) command.push_back(word);
  // Open MPI refuses to start as root without it.
  if (geteuid() == 0) command.push_back("--allow-run-as-root");
  command.push_back("-np");
  command.push_back(std::to_string(*processes));
  return command;
}

// Processes (none: no launcher) and the threads of each.
struct Spread {
  std::optional<int> processes;
  const char* threads;
};

const Spread kSpreads[] = {
    {std::nullopt, "2"}, {1, "2"}, {2, "1"}, {2, "3"}, {3, "2"},
};

std::string describe(const Spread& spread) {
  return (spread.processes ? std::to_string(*spread.processes) + " processes" : "no launcher") +
         ", " + spread.threads + " threads";
}

// n objects in two halves, far apart within each half and close between them (every value
// distinct): the split between the halves has the least R there is, so every relabelling
// reaches it, and a permutation that a unit misses or counts twice shows in p.
std::string halves_matrix(std::int32_t n) {
  std::string text;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      const bool same_half = (i <= n / 2) == (j <= n / 2);
      text += std::to_string((same_half ? 2.0 : 1.0) + (i * n + j) * 1e-6) + (j == n ? "\n" : " ");
    }
  }
  return text;
}

void expect_same_run(const test_support::RunOutcome& got, const test_support::RunOutcome& want) {
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(got.result_file, want.result_file);
  EXPECT_EQ(got.err, "");
}

TEST(ClusterRun, SameBytesAsLiteralProgramOnAnyProcesses) {
  const ScanCase cases[] = {
      {"sums in any order", 40, Values::ties, 5, 5, 99},
      {"sums in row order", 100, Values::distinct, 44, 46, 19},
      {"NaN rows", 25, Values::ties, -1, -1, 30},
      {"no permutations", 12, Values::ties, 3, 3, 0},
      {"negative permutations", 12, Values::negative, 3, 3, -4},
      // Its matrix is halves_matrix(200).
      {"one split cut into units", 200, Values::distinct, 100, 100, 4000},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::Scratch scratch;
    write_case(scratch, c);
    if (c.n == 200) scratch.file("matrix.txt", halves_matrix(c.n));
    const test_support::RunOutcome want =
        run_command({ORVANEL_LITERAL_BINARY, "run.par"}, scratch.dir());
    ASSERT_EQ(want.status, 0);
    ASSERT_TRUE(want.result_file.has_value());
    for (const Spread& spread : kSpreads) {
      SCOPED_TRACE(describe(spread));
      std::vector<std::string> command = launch(spread.processes);
      command.insert(command.end(), {ORVANEL_BINARY, "run.par"});
      expect_same_run(run_command(command, scratch.dir(), {{"ORVANEL_THREADS", spread.threads}}),
                      want);
    }
  }
}

// One orvanel process per entry of `threads` (its ORVANEL_THREADS), in one launch: processes
// that bring different numbers of cores, and so take blocks of orders of different sizes.
std::vector<std::string> uneven_launch(std::initializer_list<const char*> threads,
                                       const std::vector<std::string>& arguments) {
  std::vector<std::string> command = launch(1);
  command.resize(command.size() - 2);  // the launcher and its options, without -np 1
  bool first = true;
  for (const char* count : threads) {
    if (!std::exchange(first, false)) command.push_back(":");
    command.insert(command.end(), {"-np", "1", "env", std::string("ORVANEL_THREADS=") + count});
    command.insert(command.end(), arguments.begin(), arguments.end());
  }
  return command;
}

// With shared orders every process sweeps a block of them: the bytes of a run without a
// launcher for any number of processes and threads, the zones included, also when the
// processes bring different numbers of cores and when some get no order at all.
TEST(ClusterRun, SharedPermutationsSameBytesOnAnyProcesses) {
  const ScanCase cases[] = {
      {"ties", 40, Values::ties, 5, 5, 99},
      {"NaN rows", 25, Values::ties, -1, -1, 30},
      {"fewer passes of orders than processes", 20, Values::distinct, 3, 3, 5},
      {"no permutations", 12, Values::ties, 3, 3, 0},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::Scratch scratch;
    write_case(scratch, c);
    const std::vector<std::string> arguments = {ORVANEL_BINARY, "--shared-permutations", "--zones",
                                                "run.par"};
    const test_support::RunOutcome want =
        run_command(arguments, scratch.dir(), {{"ORVANEL_THREADS", "1"}});
    ASSERT_EQ(want.status, 0);
    ASSERT_TRUE(want.out.find("shared by all splits") != std::string::npos ||
                want.out.find("No permutations: every p(R) is 1") != std::string::npos);
    for (const Spread& spread : kSpreads) {
      SCOPED_TRACE(describe(spread));
      std::vector<std::string> command = launch(spread.processes);
      command.insert(command.end(), arguments.begin(), arguments.end());
      expect_same_run(run_command(command, scratch.dir(), {{"ORVANEL_THREADS", spread.threads}}),
                      want);
    }
    for (const auto threads : {std::initializer_list<const char*>{"1", "2"}, {"1", "2", "1"}}) {
      SCOPED_TRACE(testing::Message() << threads.size() << " uneven processes");
      expect_same_run(run_command(uneven_launch(threads, arguments), scratch.dir()), want);
    }
  }
}

// A run that ends before its scan shows its line once, and every process ends with status 0.
TEST(ClusterRun, ErrorsEndEveryProcess) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* matrix;  // the text of matrix.txt
    const char* seed;
  };
  const Case cases[] = {
      {"no parameter file", {"missing.par"}, "0 1\n1 0\n", "7"},
      {"matrix of another size", {"run.par"}, "0 1 2\n1 0 3\n", "7"},
      {"a value that is not a number", {"run.par"}, "0 1 1\n1 0 x\n1 1 0\n", "7"},
      {"a bad seed", {"run.par"}, "0 1 1\n1 0 1\n1 1 0\n", "seven"},
      {"an option unknown", {"--fast", "run.par"}, "0 1 1\n1 0 1\n1 1 0\n", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::Scratch scratch;
    scratch.file("matrix.txt", c.matrix);
    scratch.file("run.par", "M\nmatrix.txt\nN\n3\nA\n1\nB\n1\nP\n10\n");
    std::vector<std::string> literal = {ORVANEL_LITERAL_BINARY};
    literal.insert(literal.end(), c.arguments.begin(), c.arguments.end());
    const test_support::RunOutcome want =
        run_command(literal, scratch.dir(), {{"ORVANEL_SEED", c.seed}});
    ASSERT_NE(want.out.find("Error: "), std::string::npos);
    for (const int processes : {2, 3}) {
      SCOPED_TRACE(processes);
      std::vector<std::string> command = launch(processes);
      command.push_back(ORVANEL_BINARY);
      command.insert(command.end(), c.arguments.begin(), c.arguments.end());
      expect_same_run(run_command(command, scratch.dir(), {{"ORVANEL_SEED", c.seed}}), want);
    }
  }
}

// The other processes have no terminal: an interactive start is refused on all of them, and
// allowed on one.
TEST(ClusterRun, InteractiveStartNeedsOneProcess) {
  const test_support::Scratch scratch;
  for (const int processes : {2, 3}) {
    SCOPED_TRACE(processes);
    std::vector<std::string> command = launch(processes);
    command.push_back(ORVANEL_BINARY);
    const test_support::RunOutcome run = run_command(command, scratch.dir());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Error: a run on more than one process needs a parameter file\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.result_file, std::nullopt);
  }
  // Standard input is empty: the questions run out at the first group minimum.
  std::vector<std::string> command = launch(1);
  command.push_back(ORVANEL_BINARY);
  const test_support::RunOutcome run = run_command(command, scratch.dir());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Error: input ended before all parameters were given\r\n"),
            std::string::npos);
}

// --help and --version answer without starting MPI: they need neither a launcher nor an MPI
// that can start. Open MPI cannot start with a message layer that does not exist, as the run
// that needs it shows.
TEST(ClusterRun, HelpAndVersionStartNoMpi) {
  const test_support::Scratch scratch;
  scratch.file("matrix.txt", "0 1 1\n1 0 1\n1 1 0\n");
  scratch.file("run.par", "M\nmatrix.txt\nN\n3\nA\n1\nB\n1\nP\n10\n");
  const Environment broken_mpi = {{"OMPI_MCA_pml", "no_such_component"}};
  EXPECT_NE(run_command({ORVANEL_BINARY, "run.par"}, scratch.dir(), broken_mpi).status, 0);
  const test_support::RunOutcome version =
      run_command({ORVANEL_BINARY, "--version"}, scratch.dir(), broken_mpi);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("orvanel ") + ORVANEL_VERSION + "\r\n");
  EXPECT_EQ(version.err, "");
  const test_support::RunOutcome help =
      run_command({ORVANEL_BINARY, "--help"}, scratch.dir(), broken_mpi);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

// Memory that only another process lacks ends the run on every process, as it ends a run on
// one: the first one shows the memory line where the rows would begin, and every process ends
// with status 0. The second process's address space is limited: room for MPI (about 50 MiB
// here) but not for what it holds of 6000 objects with the margin: the rank matrix (216 MB)
// in the default scan, the triangle of ranks (108 MB) with shared orders, which shows that
// every process takes part in those too.
TEST(ClusterRun, MemoryLackingOnAnotherProcessEndsEveryProcess) {
  struct Case {
    const char* name;
    const char* options;  // before the parameter file
    const char* kibibytes;
  };
  const Case cases[] = {
      {"default scan", "", "196608"},
      {"shared orders", "--shared-permutations ", "131072"},
  };
  constexpr std::int32_t n = 6000;
  const test_support::Scratch scratch;
  std::string row;
  for (std::int32_t j = 1; j <= n; ++j) row += j == n ? "0\n" : "0 ";
  std::string matrix;
  matrix.reserve(row.size() * n);
  for (std::int32_t i = 1; i <= n; ++i) matrix += row;
  scratch.file("matrix.txt", matrix);
  scratch.file("run.par", "M\nmatrix.txt\nN\n6000\nA\n3000\nB\n3000\nP\n1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string arguments = std::string(c.options) + "run.par";
    std::vector<std::string> command = launch(1);
    command.insert(
        command.end(),
        {"sh", "-c", std::string("exec ") + ORVANEL_BINARY + " " + arguments, ":", "-np", "1", "sh",
         "-c",
         std::string("ulimit -v ") + c.kibibytes + " && exec " + ORVANEL_BINARY + " " + arguments});
    const test_support::RunOutcome run = run_command(command, scratch.dir());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(
        run.out.ends_with("   n1    n2     mrb     mrw        R    p(R)\r\n"
                          "--------------------------------------------\r\n"
                          "Error: not enough memory for a matrix of dimension 6000\r\n"))
        << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.result_file, "\"n1\",\"n2\",\"mrb\",\"mrw\",\"R\",\"p(R)\"\r\n");
  }
}

}  // namespace
}  // namespace orvanel::engine_test

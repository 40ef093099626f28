// Runs a program as a process of its own in a given directory, with the standard streams, the
// environment and the limits a test gives it, and collects what it wrote. One implementation per
// system: fork and exec on POSIX, CreateProcess on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvanel::test_support {

// Where the program's standard output goes.
enum class StandardOutput {
  file,         // a file, returned as ProcessOutcome::out
  pipe,         // a pipe, read to its end and returned as ProcessOutcome::out
  closed,       // no standard output at all
  broken_pipe,  // a pipe whose reading end is already closed
  full_device,  // /dev/full: every write fails for want of space
};

// How the standard streams, the environment and the limits of a run are set. What only POSIX
// systems have (marked so) fails the test on Windows.
struct RunSettings {
  StandardOutput output = StandardOutput::file;  // POSIX: all but file and closed
  std::uint64_t address_space_limit = 0;         // POSIX: bytes, 0 for none
  std::uint64_t file_size_limit = 0;             // POSIX: bytes, 0 for none
  std::string input_device;                      // POSIX: standard input from this file
  bool terminal_input = false;  // Windows: standard input from the tests' own console
  // POSIX, output to a pipe: SIGTERM, as a batch system's time limit sends it, once the
  // program has written this many lines (0: never).
  std::size_t terminate_after_lines = 0;
  // Variables set to a value, or removed where there is none, over the test's own environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

struct ProcessRun {
  std::string program;  // the path of the program file
  std::filesystem::path directory;
  std::vector<std::string> arguments;  // after the program's own name, in UTF-8
  // Standard input's bytes; the null device when none (and no other input is set).
  std::optional<std::string> input;
  RunSettings settings;
};

struct ProcessOutcome {
  std::string out;  // standard output, when it went to a file or a pipe
  std::string err;  // standard error
  // The exit status; on POSIX 128 + the signal's number for a process a signal ended.
  int status = -1;
};

// A run of the orvanel program: the process's outcome, and the result file it left.
struct RunOutcome {
  std::string out;
  std::string err;
  int status = -1;
  std::optional<std::string> result_file;  // orvanel.out in the run's directory, when it is there
};

// A run that has not ended after this long is a hang: the process is ended, on POSIX with every
// process it started, and its status tells so (128 + SIGKILL on POSIX, kHangStatus on Windows).
inline constexpr unsigned kHangSeconds = 600;
inline constexpr int kHangStatus = 124;

// The device on which every write fails for want of space (/dev/full); empty on a system that
// has none (Windows).
extern const char* const kFullDevice;

// Sets a variable of the test's own environment, or removes it when there is no value.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value);

// Runs the program and waits for its end. The scratch files for its standard streams are made
// in its directory and removed again.
ProcessOutcome run_process(const ProcessRun& run);

// Runs the program by run_process, then reads orvanel.out from its directory.
RunOutcome run_with_result_file(const ProcessRun& run);

}  // namespace orvanel::test_support

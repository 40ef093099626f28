// The process runner by fork and exec.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "support/process_runner.h"
#include "support/scratch.h"

namespace orvanel::test_support {
namespace {

// In the child: standard streams, working directory, environment and limits, then the program.
[[noreturn]] void start_program(const ProcessRun& run, const fs::path& in_path,
                                const fs::path& out_path, const fs::path& err_path,
                                const int pipe_ends[2]) {
  // Runs only in the forked child, so the directory, environment and limit changes below never
  // reach the test process itself.
  const RunSettings& settings = run.settings;
  // A group of its own, so that a hung run is ended with every process it started.
  setpgid(0, 0);
  // An unreachable directory ends the child with 127, the same status as a failed exec.
  if (chdir(run.directory.c_str()) != 0) _exit(127);
  // The input device wins over the input bytes; with neither, standard input is the null device.
  const std::string in_name = !settings.input_device.empty() ? settings.input_device
                              : run.input                    ? in_path.string()
                                                             : "/dev/null";
  dup2(open(in_name.c_str(), O_RDONLY), STDIN_FILENO);
  switch (settings.output) {
    case StandardOutput::file:
      dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
      break;
    case StandardOutput::closed:
      close(STDOUT_FILENO);
      break;
    case StandardOutput::pipe:
      // Only the parent keeps the reading end, so the child's writes fail once the parent stops
      // reading.
      close(pipe_ends[0]);
      dup2(pipe_ends[1], STDOUT_FILENO);
      break;
    case StandardOutput::broken_pipe:
      // The parent closed the reading end before the fork, so no process can read and the first
      // write meets a broken pipe.
      dup2(pipe_ends[1], STDOUT_FILENO);
      break;
    case StandardOutput::full_device:
      dup2(open(kFullDevice, O_WRONLY), STDOUT_FILENO);
      break;
  }
  dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
  for (const auto& [name, value] : settings.environment) set_environment_variable(name, value);
  for (const auto& [resource, bytes] : {std::pair{RLIMIT_AS, settings.address_space_limit},
                                        std::pair{RLIMIT_FSIZE, settings.file_size_limit}}) {
    const rlimit limit{bytes, bytes};
    // Zero means no limit; otherwise the soft and hard limits are both set to the byte count.
    if (bytes != 0) setrlimit(resource, &limit);
  }
  // The program decides itself what SIGPIPE does; start it from the default.
  std::signal(SIGPIPE, SIG_DFL);
  std::vector<char*> argv = {const_cast<char*>(run.program.c_str())};
  for (const std::string& argument : run.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  // execv does not search PATH, so program must be a path to the file.
  execv(run.program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

const char* const kFullDevice = "/dev/full";

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

// Writes the input bytes to .stdin, forks, drains the pipe while checking for a hang, waits for
// the child, then collects .stdout and .stderr and removes all three scratch files.
ProcessOutcome run_process(const ProcessRun& run) {
  if (run.settings.terminal_input) {
    ADD_FAILURE() << "a setting that only Windows has";
    return {};
  }
  const fs::path in_path = run.directory / ".stdin";
  const fs::path out_path = run.directory / ".stdout";
  const fs::path err_path = run.directory / ".stderr";
  if (run.input) write_file(in_path, *run.input);
  int pipe_ends[2] = {-1, -1};
  const StandardOutput output = run.settings.output;
  const bool piped = output == StandardOutput::pipe || output == StandardOutput::broken_pipe;
  // A failed pipe returns an outcome with status -1 and no output.
  if (piped && pipe(pipe_ends) != 0) return {};
  if (output == StandardOutput::broken_pipe) close(pipe_ends[0]);
  const pid_t child = fork();
  if (child == 0) start_program(run, in_path, out_path, err_path, pipe_ends);
  // The parent sets the group too, so that kill(-child) finds it whichever process runs first.
  setpgid(child, child);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
  const auto end_if_hung = [&] {
    if (std::chrono::steady_clock::now() > deadline) kill(-child, SIGKILL);
  };
  ProcessOutcome outcome;
  // Without the parent's copy of the writing end, read returns 0 once the child and its
  // descendants close theirs.
  if (piped) close(pipe_ends[1]);
  if (output == StandardOutput::pipe) {
    char buffer[4096];
    bool terminated = false;
    for (;;) {
      pollfd readable{pipe_ends[0], POLLIN, 0};
      // The 100 ms timeout lets the hang check run while the program writes nothing.
      if (poll(&readable, 1, 100) == 0) {
        end_if_hung();
        continue;
      }
      const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
      if (got <= 0) break;
      outcome.out.append(buffer, static_cast<std::size_t>(got));
      const std::size_t limit = run.settings.terminate_after_lines;
      // The line count is taken over all output so far; SIGTERM goes only once, and is tried again
      // after a failed kill.
      if (limit != 0 && !terminated &&
          static_cast<std::size_t>(std::count(outcome.out.begin(), outcome.out.end(), '\n')) >=
              limit) {
        terminated = kill(child, SIGTERM) == 0;
      }
    }
    close(pipe_ends[0]);
  }
  int wait_status = 0;
  // Polling every 10 ms instead of blocking keeps the hang deadline in force.
  while (waitpid(child, &wait_status, WNOHANG) == 0) {
    end_if_hung();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // For example, a child ended by SIGKILL (9) gives 137.
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  if (output == StandardOutput::file) outcome.out = read_file(out_path);
  outcome.err = read_file(err_path);
  for (const fs::path& path : {in_path, out_path, err_path}) fs::remove(path);
  return outcome;
}

}  // namespace orvanel::test_support

// Whole runs of a program on a generated matrix in a scratch directory.
#include "whole_runs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvanel::engine_test {

namespace fs = std::filesystem;

RunOutput run_command(const std::vector<std::string>& command, const fs::path& dir,
                      const Environment& environment) {
  fs::remove(dir / "orvanel.out");
  const pid_t child = fork();
  if (child == 0) {
    // A group of its own, so that a hung run is killed with every process it started.
    setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    setenv("ORVANEL_SEED", "7", 1);
    for (const auto& [name, value] : environment) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  setpgid(child, child);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
  int wait_status = 0;
  while (waitpid(child, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-child, SIGKILL);
      waitpid(child, &wait_status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  RunOutput run;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.out = test_support::read_file(dir / ".stdout");
  run.err = test_support::read_file(dir / ".stderr");
  run.result_file = test_support::read_file(dir / "orvanel.out");
  return run;
}

void write_case(const test_support::Scratch& scratch, const ScanCase& c) {
  const stats::SquareMatrix matrix = generate_matrix(c.n, c.values, 31);
  std::string text;
  for (std::int32_t i = 1; i <= c.n; ++i) {
    for (std::int32_t j = 1; j <= c.n; ++j) {
      char value[32];
      std::snprintf(value, sizeof value, "%.9g", static_cast<double>(matrix(i, j)));
      text += value;
      text += j == c.n ? "\n" : " ";
    }
  }
  scratch.file("matrix.txt", text);
  scratch.file("run.par", "Matrix\nmatrix.txt\nObjects\n" + std::to_string(c.n) + "\nGroup 1\n" +
                              std::to_string(c.min_n1) + "\nGroup 2\n" + std::to_string(c.min_n2) +
                              "\nPermutations\n" + std::to_string(c.permutations) + "\n");
}

}  // namespace orvanel::engine_test

// Pseudo-terminal sessions for the terminal tests.
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>

namespace orvanel::terminal_test {
namespace {

// Generous, for sanitizer builds on a loaded machine; a passing test never waits this long.
constexpr std::size_t kScreenHeight = 200;

using Clock = std::chrono::steady_clock;

// Runs only in the forked child and never returns. A failed chdir, open or dup2 exits with 126,
// and a failed execv exits with 127, so the wait status separates a setup failure from the
// program's own exit.
[[noreturn]] void run_child(const PtyOptions& options) {
  if (::chdir(options.directory.c_str()) != 0) ::_exit(126);
  ::setenv("LC_ALL", options.locale.c_str(), 1);
  // Each setting is split at its first '=', so a value may itself hold '='. These run after LC_ALL
  // is set, so an LC_ALL setting here overrides the locale option.
  for (const std::string& setting : options.environment) {
    const std::size_t equals = setting.find('=');
    ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
  // Only standard output leaves the terminal. Standard input and standard error stay on the
  // pseudo-terminal, so the program still reads keys from it and sets its mode.
  if (!options.stdout_file.empty()) {
    const int file = ::open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) ::_exit(126);
    ::close(file);
  }
  // execv does not search PATH, so the first argument must be a path to the program; it also
  // serves as the program's argv[0].
  std::vector<char*> argv;
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace

// Overlapping matches count, since each search restarts one byte past the last hit: "aa" occurs
// twice in "aaa". An empty text matches at every offset, so it counts in.size() + 1 times.
std::size_t occurrences(std::string_view in, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = in.find(text); at != std::string_view::npos; at = in.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// The screen model decodes UTF-8 only when the locale name contains "UTF-8" exactly, so "C.UTF-8"
// selects it and "en_US.utf8" does not. The program is told its terminal has 24 rows, while the
// model keeps kScreenHeight rows.
PtySession::PtySession(const PtyOptions& options)
    : encoding_(options.locale.find("UTF-8") != std::string::npos ? Encoding::utf8
                                                                  : Encoding::single_byte),
      screen_(options.width, kScreenHeight, encoding_) {
  winsize size{};
  size.ws_col = options.width;
  size.ws_row = 24;
  // forkpty returns 0 in the child, whose standard streams and controlling terminal become the
  // pseudo-terminal; in the parent, master_ receives the controlling side.
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) run_child(options);
}

// A program still running is killed and reaped so that it does not outlive the test. Once
// wait_for_exit has reaped it, the pid is no longer signalled.
PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

// Partial writes are continued and EINTR is retried; any other error, or a write of zero, drops
// the remaining bytes without a report.
void PtySession::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PtySession::read_some(std::chrono::milliseconds wait) {
  // Once the terminal is marked closed, every later read returns at once, which lets read_until
  // stop instead of polling until its deadline.
  if (closed_) return false;
  pollfd descriptor{master_, POLLIN, 0};
  if (::poll(&descriptor, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t count = ::read(master_, buffer, sizeof buffer);
  // End of file, or any error other than EINTR, marks the terminal closed; an interrupted read
  // leaves it open for the next call.
  if (count <= 0) {
    // Linux reports EIO once the program has closed its side.
    closed_ = count == 0 || errno != EINTR;
    return false;
  }
  const std::string_view bytes(buffer, static_cast<std::size_t>(count));
  // The raw bytes are kept alongside the screen so that resize can replay them at a new width, and
  // so tests can search the output with its escape sequences.
  output_ += bytes;
  screen_.feed(bytes);
  return true;
}

// done is checked before each read, so a condition that already holds returns true without
// reading. Each read waits at most 50 ms, so the deadline is overshot by about that much.
bool PtySession::read_until(const std::function<bool()>& done, std::chrono::seconds patience) {
  const auto deadline = Clock::now() + patience;
  while (!done()) {
    if (closed_ || Clock::now() >= deadline) return false;
    read_some(std::chrono::milliseconds(50));
  }
  return true;
}

bool PtySession::read_until_shown(std::string_view text, std::size_t times,
                                  std::chrono::seconds patience) {
  // The count runs over scrolled rows too, so times = 2 waits for text drawn a second time, even
  // after the first has scrolled away.
  return read_until([&] { return occurrences(screen_.text(), text) >= times; }, patience);
}

bool PtySession::read_until_key_mode() {
  // Key mode means ICANON is cleared in the settings read from the controlling side of the
  // terminal.
  return read_until([&] { return (mode().c_lflag & ICANON) == 0; });
}

bool PtySession::read_until_asleep() {
  const std::string stat_file = "/proc/" + std::to_string(pid_) + "/stat";
  return read_until([&] {
    std::ifstream in(stat_file);
    std::string stat;
    std::getline(in, stat);
    // The state follows the command name, which is in parentheses and may hold any byte.
    const std::size_t name_end = stat.rfind(')');
    // If the process is gone, the stat file cannot be read and stat stays empty, so rfind finds
    // nothing and the check stays false until the deadline.
    return name_end != std::string::npos && stat.compare(name_end, 3, ") S") == 0;
  });
}

// Output is read while polling waitpid, so a program writing a lot never blocks on a full
// terminal. Once the program is reaped, zero-wait reads drain what remains before the raw wait
// status is returned.
std::optional<int> PtySession::wait_for_exit() {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    read_some(std::chrono::milliseconds(20));
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      while (read_some(std::chrono::milliseconds(0))) {
      }
      return status;
    }
  }
  return std::nullopt;
}

void PtySession::resize(unsigned short width) {
  // The model cannot reflow its cells, so it is rebuilt from all output so far at the new width.
  // This happens before the program learns of the size, so its redraw lands on the rewrapped
  // screen.
  VirtualScreen rewrapped(width, kScreenHeight, encoding_);
  rewrapped.feed(output_);
  screen_ = rewrapped;
  winsize size{};
  size.ws_col = width;
  size.ws_row = 24;
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::send_signal(int signal_number) const { ::kill(pid_, signal_number); }

// If tcgetattr fails, the zeroed struct is returned, and every flag reads as clear.
termios PtySession::mode() const {
  termios mode{};
  ::tcgetattr(master_, &mode);
  return mode;
}

void expect_terminal_mode_restored(const termios& mode) {
  // All four flags must be set; other flags are not checked.
  const tcflag_t line_mode = ICANON | ECHO | IEXTEN | ISIG;
  EXPECT_EQ(mode.c_lflag & line_mode, line_mode);
}

void expect_exit_status_zero(PtySession& session) {
  const std::optional<int> status = session.wait_for_exit();
  // ASSERT_TRUE returns only from this helper, so the calling test keeps running after this
  // failure.
  ASSERT_TRUE(status.has_value()) << "still running; it showed:\n" << session.screen().text();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

}  // namespace orvanel::terminal_test

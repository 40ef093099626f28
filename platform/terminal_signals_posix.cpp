// POSIX side of the terminal seam: the signals that end, stop, continue or resize a process
// while the terminal is in key mode.
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/terminal_posix.h"

namespace orvanel::platform::posix {
namespace {

volatile std::sig_atomic_t in_key_wait = 0;
volatile std::sig_atomic_t key_wait_over = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;

void install_handler(int signal_number, void (*handler)(int)) {
  struct sigaction previous {};
  ::sigaction(signal_number, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return;  // started under nohup or the like: keep it so
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, nullptr);
}

void on_ending_signal(int signal_number) {
  if (in_key_wait != 0 && (signal_number == SIGHUP || signal_number == SIGTERM)) {
    key_wait_over = 1;
    return;
  }
  leave_key_mode();
  // The signal is blocked until the handler returns; then its default action ends the process.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void on_resize(int) { resized = 1; }

// Ctrl+Z: the shell gets the terminal back in the mode it knows, and the key mode returns when
// the process goes on (a shell may have changed the mode meanwhile, hence also on SIGCONT).
void on_stop(int signal_number) {
  const int saved_errno = errno;
  show_own_mode_while_stopped();
  std::signal(signal_number, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  std::raise(signal_number);  // stopped here until continued
  install_handler(signal_number, on_stop);
  show_key_mode_again();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  show_key_mode_again();
  continued = 1;
  errno = saved_errno;
}

}  // namespace

void install_terminal_signals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    install_handler(signal_number, on_ending_signal);
  }
  install_handler(SIGWINCH, on_resize);
  install_handler(SIGTSTP, on_stop);
  install_handler(SIGCONT, on_continue);
}

void begin_key_wait() {
  key_wait_over = 0;
  in_key_wait = 1;
}

bool key_wait_ended() { return key_wait_over != 0; }

void end_key_wait() { in_key_wait = 0; }

bool take_resized() {
  if (resized == 0) return false;
  resized = 0;
  return true;
}

bool take_continued() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

}  // namespace orvanel::platform::posix

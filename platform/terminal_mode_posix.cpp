// POSIX side of the terminal seam: the terminal's own mode and the key mode, by termios.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/terminal_posix.h"

namespace orvanel::platform::posix {
namespace {

// The terminal's mode before the first key was taken, read by the signal handlers. The key
// mode stays from the first entry to the end of the key wait, so that keys typed during the
// computation are neither echoed into the table nor held back as an unfinished line.
termios own_mode;
termios key_mode;
bool own_mode_saved = false;
// Set while the terminal is, or is being put, in key mode: then the signal handlers give it
// its own mode back.
volatile std::sig_atomic_t key_mode_on = 0;

}  // namespace

void enter_key_mode() {
  if (!own_mode_saved) {
    if (::tcgetattr(STDIN_FILENO, &own_mode) != 0) return;
    own_mode_saved = true;
    key_mode = own_mode;
    key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);  // ISIG stays: Ctrl+C
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;
    install_terminal_signals();
    std::atexit(leave_key_mode);
  }
  // Before the change, so that a signal arriving while it is made still restores the mode.
  key_mode_on = 1;
  // TCSANOW, not TCSAFLUSH: keys typed ahead are the user's answers and must stay.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &key_mode) != 0) key_mode_on = 0;
}

// Async-signal-safe: tcsetattr is.
void leave_key_mode() {
  if (key_mode_on == 0) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &own_mode);
  key_mode_on = 0;
}

void show_own_mode_while_stopped() {
  if (key_mode_on != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &own_mode);
}

void show_key_mode_again() {
  if (key_mode_on != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
}

}  // namespace orvanel::platform::posix

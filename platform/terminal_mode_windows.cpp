// Windows side of the terminal seam: the console input's own mode and the key mode.
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/terminal_windows.h"

namespace orvanel::platform::windows {
namespace {

// The console's mode before the first key was taken. The key mode stays from the first entry
// to the end of the key wait, as on POSIX terminals.
DWORD own_mode = 0;
DWORD key_mode = 0;
bool own_mode_saved = false;
// Set while the console is, or is being put, in key mode: then the handler of the console's
// events gives it its own mode back.
std::atomic<bool> key_mode_on = false;

HANDLE standard_input() { return ::GetStdHandle(STD_INPUT_HANDLE); }

}  // namespace

void enter_key_mode() {
  if (!own_mode_saved) {
    if (::GetConsoleMode(standard_input(), &own_mode) == 0) return;
    own_mode_saved = true;
    // Processed input stays as it is: Ctrl+C remains the console's, not a key.
    key_mode = (own_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
               ENABLE_WINDOW_INPUT;
    install_console_events();
    std::atexit(leave_key_mode);
  }
  key_mode_on = true;
  if (::SetConsoleMode(standard_input(), key_mode) == 0) key_mode_on = false;
}

void leave_key_mode() {
  if (key_mode_on.exchange(false)) ::SetConsoleMode(standard_input(), own_mode);
}

}  // namespace orvanel::platform::windows

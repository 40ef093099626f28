// Windows side of the terminal seam: Ctrl+C, Ctrl+Break and the console's close, logoff and
// shutdown notifications, which the system delivers on a thread of its own.
#include <windows.h>

#include <atomic>

#include "platform/terminal_windows.h"

namespace orvanel::platform::windows {
namespace {

std::atomic<bool> in_key_wait = false;
std::atomic<bool> key_wait_over = false;
// The system ends the process at the latest 5 seconds after a close notification, at once when
// the handler returns. The key wait sees the notification within a poll and the run ends right
// after it, with its own exit status.
constexpr DWORD kCloseGraceMs = 4000;

BOOL WINAPI on_console_event(DWORD event) { return handle_console_event(event) ? TRUE : FALSE; }

}  // namespace

void install_console_events() { ::SetConsoleCtrlHandler(on_console_event, TRUE); }

void begin_key_wait() {
  key_wait_over = false;
  in_key_wait = true;
}

bool key_wait_ended() { return key_wait_over; }

void end_key_wait() { in_key_wait = false; }

bool end_key_wait_on_close() {
  if (!in_key_wait) return false;
  key_wait_over = true;
  return true;
}

bool handle_console_event(unsigned long event) {
  const bool closing =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (closing && end_key_wait_on_close()) {
    ::Sleep(kCloseGraceMs);
    return true;
  }
  leave_key_mode();
  return false;
}

}  // namespace orvanel::platform::windows

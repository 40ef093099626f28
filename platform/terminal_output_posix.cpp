// POSIX side of the terminal seam: standard output, the row the cursor stands on, the width.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cursor_row.h"
#include "platform/terminal.h"
#include "platform/terminal_posix.h"

namespace orvanel::platform {
namespace posix {
namespace {

constexpr std::size_t kFallbackWidth = 80;

}  // namespace

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    // A signal arriving mid-write gives EINTR and the write is retried; any other failure, or a
    // write of zero bytes, ends silently, so a closed pipe cannot loop forever.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    // A partial write, say 3000 of 4096 bytes, leaves the last 1096 for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::size_t terminal_width() {
  winsize size{};
  // A column count of 0 counts as unknown, like a failed ioctl, so the width is never 0.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kFallbackWidth;
}

}  // namespace posix

void write_stdout(std::string_view bytes) {
  posix::write_all(bytes);
  // The row text kept here is what the line editor later continues on as its prompt.
  remember_row_text(bytes);
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

void clear_terminal() {
  if (!stdout_is_terminal()) return;
  // Homes the cursor, then erases the screen; the row text is then forgotten, since that row is
  // blank.
  posix::write_all("\x1b[H\x1b[2J");
  forget_row_text();
}

}  // namespace orvanel::platform

// POSIX side of the terminal seam: standard output, the row the cursor stands on, the width.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal.h"
#include "platform/terminal_posix.h"

namespace orvanel::platform {
namespace posix {
namespace {

constexpr std::size_t kFallbackWidth = 80;

std::string cursor_row_text;

}  // namespace

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

const std::string& row_text() { return cursor_row_text; }

void remember_row_text(std::string_view bytes) {
  const std::size_t line_end = bytes.find_last_of("\r\n");
  if (line_end == std::string_view::npos) {
    cursor_row_text += bytes;
  } else {
    cursor_row_text.assign(bytes.substr(line_end + 1));
  }
}

std::size_t terminal_width() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kFallbackWidth;
}

}  // namespace posix

void write_stdout(std::string_view bytes) {
  posix::write_all(bytes);
  posix::remember_row_text(bytes);
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

void clear_terminal() {
  if (!stdout_is_terminal()) return;
  posix::write_all("\x1b[H\x1b[2J");
  posix::cursor_row_text.clear();
}

}  // namespace orvanel::platform

// Windows side of the terminal seam: standard output, console detection, the width, clearing,
// and the line editor's output by the console's own calls.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "platform/console_steps.h"
#include "platform/cursor_row.h"
#include "platform/terminal.h"
#include "platform/terminal_windows.h"

namespace orvanel::platform {
namespace {

constexpr std::size_t kFallbackWidth = 80;
// Older consoles refuse a single write of 64 KiB or more.
constexpr std::size_t kLargestWrite = 16384;
constexpr DWORD kBeepHertz = 1000;
constexpr DWORD kBeepMs = 250;

HANDLE standard_output() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

bool is_console(DWORD standard_handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(standard_handle), &mode) != 0;
}

std::optional<CONSOLE_SCREEN_BUFFER_INFO> screen_buffer() {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (::GetConsoleScreenBufferInfo(standard_output(), &information) == 0) return std::nullopt;
  return information;
}

// Blanks `cells` cells in the current colour from `from` on, row after row.
void blank(const CONSOLE_SCREEN_BUFFER_INFO& buffer, COORD from, DWORD cells) {
  DWORD done = 0;
  ::FillConsoleOutputCharacterA(standard_output(), ' ', cells, from, &done);
  ::FillConsoleOutputAttribute(standard_output(), buffer.wAttributes, cells, from, &done);
}

// Moves the cursor by rows and columns, within the screen buffer.
void move_cursor(int rows, int columns) {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> buffer = screen_buffer();
  if (!buffer) return;
  const COORD at = buffer->dwCursorPosition;
  const COORD to = {static_cast<SHORT>(std::clamp(at.X + columns, 0, buffer->dwSize.X - 1)),
                    static_cast<SHORT>(std::clamp(at.Y + rows, 0, buffer->dwSize.Y - 1))};
  ::SetConsoleCursorPosition(standard_output(), to);
}

void clear_to_window_end() {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> buffer = screen_buffer();
  if (!buffer) return;
  const COORD at = buffer->dwCursorPosition;
  const int rows_below = std::max(buffer->srWindow.Bottom - at.Y, 0);
  blank(*buffer, at, static_cast<DWORD>(rows_below * buffer->dwSize.X + buffer->dwSize.X - at.X));
}

}  // namespace

namespace windows {

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto size = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
    if (::WriteFile(standard_output(), bytes.data(), size, &written, nullptr) == 0 ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

std::size_t console_width() {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> buffer = screen_buffer();
  if (!buffer || buffer->dwSize.X <= 0) return kFallbackWidth;
  return static_cast<std::size_t>(buffer->dwSize.X);
}

void show_editor_output(std::string_view bytes) {
  for (const ConsoleStep& step : console_steps(bytes)) {
    const int count = static_cast<int>(std::min<std::size_t>(step.count, SHRT_MAX));
    switch (step.kind) {
      case ConsoleStep::Kind::text:
        write_all(step.text);
        break;
      case ConsoleStep::Kind::up:
        move_cursor(-count, 0);
        break;
      case ConsoleStep::Kind::down:
        move_cursor(count, 0);
        break;
      case ConsoleStep::Kind::right:
        move_cursor(0, count);
        break;
      case ConsoleStep::Kind::left:
        move_cursor(0, -count);
        break;
      case ConsoleStep::Kind::clear_to_end:
        clear_to_window_end();
        break;
      case ConsoleStep::Kind::beep:
        ::Beep(kBeepHertz, kBeepMs);
        break;
    }
  }
}

}  // namespace windows

void write_stdout(std::string_view bytes) {
  windows::write_all(bytes);
  remember_row_text(bytes);
}

bool stdout_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

bool stdin_is_terminal() { return is_console(STD_INPUT_HANDLE); }

bool stderr_is_terminal() { return is_console(STD_ERROR_HANDLE); }

// The window's rows, the whole width of the screen buffer; the rows above the window keep their
// text, and the cursor its visibility.
void clear_terminal() {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> buffer = screen_buffer();
  if (!buffer) return;
  const SMALL_RECT& window = buffer->srWindow;
  const COORD top_left = {0, window.Top};
  blank(*buffer, top_left, static_cast<DWORD>((window.Bottom - window.Top + 1) * buffer->dwSize.X));
  ::SetConsoleCursorPosition(standard_output(), top_left);
  forget_row_text();
}

}  // namespace orvanel::platform

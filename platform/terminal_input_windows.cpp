// Windows side of the terminal seam: key events from the console input, the line editor's loop
// and the key wait.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/character_set.h"
#include "platform/console_keys.h"
#include "platform/cursor_row.h"
#include "platform/line_editor.h"
#include "platform/terminal.h"
#include "platform/terminal_windows.h"

namespace orvanel::platform {
namespace {

constexpr DWORD kEditorPollMs = 25;
constexpr DWORD kKeyWaitPollMs = 50;

static_assert(console_modifiers::kRightAlt == RIGHT_ALT_PRESSED &&
              console_modifiers::kLeftAlt == LEFT_ALT_PRESSED &&
              console_modifiers::kRightCtrl == RIGHT_CTRL_PRESSED &&
              console_modifiers::kLeftCtrl == LEFT_CTRL_PRESSED &&
              console_modifiers::kShift == SHIFT_PRESSED &&
              console_modifiers::kEnhancedKey == ENHANCED_KEY);

// A key, pressed `times` times: a key held down may come as one event with a repeat count.
struct KeyPress {
  Key key;
  unsigned times = 1;
};

ConsoleKeyEvent console_event(const KEY_EVENT_RECORD& record) {
  return {record.bKeyDown != 0, record.wVirtualKeyCode,
          static_cast<unsigned char>(record.uChar.AsciiChar), record.dwControlKeyState};
}

// Takes the console's input events one at a time until one gives a key; what comes after it
// stays waiting. Window size events call `on_resize`; while nothing is waiting, `keep_waiting`
// runs between polls, and its false ends the wait. Empty when the wait ended that way or the
// console input is gone.
template <typename KeepWaiting, typename OnResize>
std::optional<KeyPress> next_key(DWORD poll_ms, KeepWaiting keep_waiting, OnResize on_resize) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (::PeekConsoleInputA(input, &record, 1, &count) == 0) return std::nullopt;
    if (count == 0) {
      if (!keep_waiting()) return std::nullopt;
      if (::WaitForSingleObject(input, poll_ms) == WAIT_FAILED) return std::nullopt;
      continue;
    }
    if (::ReadConsoleInputA(input, &record, 1, &count) == 0 || count == 0) return std::nullopt;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) on_resize();
    if (record.EventType != KEY_EVENT) continue;
    if (const std::optional<Key> key = console_key(console_event(record.Event.KeyEvent))) {
      return KeyPress{*key, std::max<unsigned>(record.Event.KeyEvent.wRepeatCount, 1)};
    }
  }
}

// The line in the program's ANSI code page, in which it takes file names (UTF-8 by the
// program's manifest), from the console's code page it was typed in (an OEM code page such as
// 850, where é is another byte). Where the system ignores the manifest (before Windows 10
// version 1903), characters its ANSI code page lacks become the system's nearest ones.
std::string in_ansi_code_page(const std::string& typed) {
  const UINT console = ::GetConsoleCP();
  if (typed.empty() || console == ::GetACP()) return typed;
  const int size = static_cast<int>(typed.size());
  std::wstring text(
      static_cast<std::size_t>(::MultiByteToWideChar(console, 0, typed.data(), size, nullptr, 0)),
      L'\0');
  const int length = static_cast<int>(text.size());
  ::MultiByteToWideChar(console, 0, typed.data(), size, text.data(), length);
  std::string converted(static_cast<std::size_t>(::WideCharToMultiByte(
                            CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr)),
                        '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, converted.data(),
                        static_cast<int>(converted.size()), nullptr, nullptr);
  return converted;
}

}  // namespace

void wait_for_key_press() {
  if (!stdin_is_terminal()) return;
  windows::begin_key_wait();  // before the mode changes, so that a notification ends it
  windows::enter_key_mode();
  next_key(
      kKeyWaitPollMs, [] { return !windows::key_wait_ended(); }, [] {});
  windows::end_key_wait();
  windows::leave_key_mode();
}

std::string edit_terminal_line() {
  // Without a console to draw on, the output gets only the finished line, as a screen shows it.
  const bool echo = stdout_is_terminal();
  windows::enter_key_mode();
  static const std::unique_ptr<const CharacterSet> characters = locale_characters("");
  LineEditor editor(row_text(), windows::console_width(), *characters);
  const auto show = [&] {
    const std::string bytes = editor.take_output();
    if (echo) windows::show_editor_output(bytes);
  };
  // Consoles rewrap their text when the buffer's width changes, as the editor expects.
  const auto follow_width = [&] {
    const std::size_t width = windows::console_width();
    if (width == editor.width()) return;
    editor.resize(width);
    show();
  };
  show();
  while (!editor.entered()) {
    const std::optional<KeyPress> press = next_key(
        kEditorPollMs, [] { return true; }, follow_width);
    if (!press) break;
    for (unsigned k = 0; k < press->times && !editor.entered(); ++k) editor.press(press->key);
    show();
  }
  settle_entered_line(editor.line(), echo);
  return in_ansi_code_page(editor.line());
}

}  // namespace orvanel::platform

// POSIX side of the terminal seam: keys read one whole key at a time, the line editor's loop
// and the key wait.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/character_set.h"
#include "platform/cursor_row.h"
#include "platform/key_decoder.h"
#include "platform/line_editor.h"
#include "platform/terminal.h"
#include "platform/terminal_posix.h"

namespace orvanel::platform {
namespace {

constexpr int kEditorPollMs = 25;
constexpr int kKeyWaitPollMs = 50;
// How long the rest of an escape sequence may take before a lone Esc is taken as the Esc key.
constexpr int kEscapeSequenceMs = 100;

enum class Input { kReady, kTimeout, kInterrupted, kGone };

Input wait_for_input(int timeout_ms) {
  pollfd descriptor{STDIN_FILENO, POLLIN, 0};
  const int result = ::poll(&descriptor, 1, timeout_ms);
  if (result < 0) return errno == EINTR ? Input::kInterrupted : Input::kGone;
  if (result == 0) return Input::kTimeout;
  return (descriptor.revents & POLLIN) != 0 ? Input::kReady : Input::kGone;
}

// Takes the bytes of one whole key, one read at a time so that nothing after it is consumed.
// While no key is coming, `keep_waiting` runs between polls; its false ends the wait. Empty
// when the wait ended that way or the terminal is gone.
template <typename KeepWaiting>
std::optional<Key> next_key(int poll_ms, KeepWaiting keep_waiting) {
  KeyDecoder decoder;
  for (;;) {
    if (!decoder.pending() && !keep_waiting()) return std::nullopt;
    switch (wait_for_input(decoder.pending() ? kEscapeSequenceMs : poll_ms)) {
      case Input::kReady: {
        unsigned char byte = 0;
        const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
        if (count == 1) {
          if (const auto key = decoder.feed(byte)) return key;
        } else if (count == 0 || errno != EINTR) {
          return std::nullopt;
        }
        break;
      }
      case Input::kTimeout:
        if (decoder.pending()) return decoder.expire();
        break;
      case Input::kInterrupted:
        break;
      case Input::kGone:
        return std::nullopt;
    }
  }
}

}  // namespace

void wait_for_key_press() {
  if (!stdin_is_terminal()) return;
  posix::begin_key_wait();  // before the mode changes, so that a signal from then on ends it
  posix::enter_key_mode();
  next_key(kKeyWaitPollMs, [] { return !posix::key_wait_ended(); });
  posix::end_key_wait();
  posix::leave_key_mode();
}

std::string edit_terminal_line() {
  // Without a terminal to draw on, the output gets only the finished line, as a screen shows it.
  const bool echo = stdout_is_terminal();
  posix::enter_key_mode();
  static const std::unique_ptr<const CharacterSet> characters = locale_characters("");
  LineEditor editor(row_text(), posix::terminal_width(), *characters);
  posix::take_continued();  // a stop before the entry leaves nothing of it to draw again
  const auto show = [&] {
    const std::string bytes = editor.take_output();
    if (echo) posix::write_all(bytes);
  };
  const auto follow_screen = [&] {
    if (posix::take_continued()) {
      posix::take_resized();
      editor.redraw_on_fresh_row(posix::terminal_width());
    } else if (posix::take_resized()) {
      const std::size_t width = posix::terminal_width();
      if (width != editor.width()) editor.resize(width);
    }
    show();
    return true;
  };
  show();
  while (!editor.entered()) {
    const auto key = next_key(kEditorPollMs, follow_screen);
    follow_screen();  // a resize signalled while the key came in applies before the key
    if (!key) break;
    editor.press(*key);
    show();
  }
  settle_entered_line(editor.line(), echo);
  return editor.line();
}

}  // namespace orvanel::platform

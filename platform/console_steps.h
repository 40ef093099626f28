// The line editor's screen bytes as steps for a console that takes no escape sequences: the
// Windows console moves its cursor and clears by calls of its own. Plain logic, tested on every
// system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::platform {

struct ConsoleStep {
  enum class Kind {
    text,  // bytes the console writes as they are: characters, CR, BS
    up,    // the cursor `count` rows up, down, right or left, within the screen buffer
    down,
    right,
    left,
    clear_to_end,  // blanks from the cursor to the end of the window, the cursor staying
    beep,
  };
  Kind kind = Kind::text;
  std::size_t count = 0;
  std::string text;

  friend bool operator==(const ConsoleStep&, const ConsoleStep&) = default;
};

// The steps for the bytes the line editor writes (ESC [ n A, B, C and D, ESC [ J, BEL, and text
// with CR and BS), in order; adjacent text is one step. An escape sequence the editor does not
// write is left out; one cut off at the end as well.
std::vector<ConsoleStep> console_steps(std::string_view editor_output);

}  // namespace orvanel::platform

// Parsing the line editor's output into console steps.
#include "platform/console_steps.h"

namespace orvanel::platform {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\a';

}  // namespace

std::vector<ConsoleStep> console_steps(std::string_view editor_output) {
  std::vector<ConsoleStep> steps;
  // Each step starts with empty text; a text step then grows one byte at a time.
  const auto add = [&](ConsoleStep::Kind kind, std::size_t count) {
    steps.push_back({kind, count, {}});
  };
  for (std::size_t at = 0; at < editor_output.size();) {
    const char byte = editor_output[at];
    if (byte == kBell) {
      add(ConsoleStep::Kind::beep, 0);
      ++at;
      continue;
    }
    if (byte != kEscape) {
      // Bytes that are not BEL or ESC join the last step when it is text, so "ab\rc" stays one
      // step and only a beep or movement starts a new one.
      if (steps.empty() || steps.back().kind != ConsoleStep::Kind::text) {
        add(ConsoleStep::Kind::text, 0);
      }
      steps.back().text += byte;
      ++at;
      continue;
    }
    // ESC [ digits final
    std::size_t end = at + 1;
    // The '[' is optional here, so ESC followed directly by digits and a final byte is read the
    // same way.
    if (end < editor_output.size() && editor_output[end] == '[') ++end;
    std::size_t count = 0;
    bool has_count = false;
    // Digits build the count in decimal: "12" gives 1*10 + 2 = 12.
    while (end < editor_output.size() && editor_output[end] >= '0' && editor_output[end] <= '9') {
      count = count * 10 + static_cast<std::size_t>(editor_output[end] - '0');
      has_count = true;
      ++end;
    }
    // A sequence with no final byte before the end stops the parse and is dropped.
    if (end >= editor_output.size()) break;
    // No digits means a count of 1, so ESC [ A moves up one row.
    if (!has_count) count = 1;
    switch (editor_output[end]) {
      case 'A':
        add(ConsoleStep::Kind::up, count);
        break;
      case 'B':
        add(ConsoleStep::Kind::down, count);
        break;
      case 'C':
        add(ConsoleStep::Kind::right, count);
        break;
      case 'D':
        add(ConsoleStep::Kind::left, count);
        break;
      case 'J':
        add(ConsoleStep::Kind::clear_to_end, 0);
        break;
      default:
        break;
    }
    // The final byte is consumed even when it is unknown, so the parse resumes right after it.
    at = end + 1;
  }
  return steps;
}

}  // namespace orvanel::platform

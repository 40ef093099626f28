// Questions at the console: a prompt, one typed line, and that line as the source of a value.
#pragma once

#include <optional>
#include <string_view>

#include "textio/value_reader.h"

namespace orvanel::textio {

// Whether a prompt asks its question with "? " after the text.
enum class PromptMark { question, none };

// The answers of an interactive run: lines typed at the terminal, or redirected standard input.
class ConsoleInput {
 public:
  // Shows the prompt (and "? " after it for a question), lets the user type and edit one line,
  // ends it with CR LF, and returns a reader over that line for the value read that follows.
  // When standard input is not a terminal nothing is shown or written, and the reader is
  // standard input itself, continuing where the previous read left off.
  ValueReader& console_prompt(std::string_view prompt, PromptMark mark);

  // True once redirected standard input has run out.
  bool input_ended() const;

 private:
  std::optional<ValueReader> typed_;       // the last line typed
  std::optional<ValueReader> redirected_;  // standard input, when it is not a terminal
};

}  // namespace orvanel::textio

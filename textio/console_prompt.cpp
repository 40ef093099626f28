// Console prompts over the terminal's line editor, or redirected standard input.
#include "textio/console_prompt.h"

#include "platform/terminal.h"
#include "textio/console.h"

namespace orvanel::textio {

ValueReader& ConsoleInput::console_prompt(std::string_view prompt, PromptMark mark) {
  if (!platform::stdin_is_terminal()) {
    // The reader over standard input is made at the first prompt and then kept, so each later
    // prompt continues reading where the last one stopped.
    if (!redirected_) redirected_.emplace(InputFile::standard_input());
    return *redirected_;
  }
  write_text(prompt);
  if (mark == PromptMark::question) write_text("? ");
  std::string line = platform::edit_terminal_line();
  write_line_end();
  // Each typed line replaces the reader over the previous line, so the returned reference serves
  // only until the next prompt.
  return typed_.emplace(std::move(line));
}

// Always false at a terminal.
bool ConsoleInput::input_ended() const { return redirected_ && redirected_->input_ended(); }

}  // namespace orvanel::textio

// The line editor's bytes as console steps, and the editor's own output for the keys of a short
// entry read back through them.
#include "platform/console_steps.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/character_set.h"
#include "platform/line_editor.h"

namespace orvanel::platform {

void PrintTo(const ConsoleStep& step, std::ostream* out) {
  *out << "step " << static_cast<int>(step.kind) << " " << step.count << " \"" << step.text << "\"";
}

namespace {

using S = ConsoleStep::Kind;

ConsoleStep text(std::string bytes) { return {S::text, 0, std::move(bytes)}; }
ConsoleStep step(S kind, std::size_t count = 0) { return {kind, count, {}}; }

TEST(ConsoleSteps, Table) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<ConsoleStep> want;
  };
  const Case cases[] = {
      {"nothing", "", {}},
      {"text with CR and BS in one step", "ab\r \bc", {text("ab\r \bc")}},
      {"moves without a count are by one",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {step(S::up, 1), step(S::down, 1), step(S::right, 1), step(S::left, 1)}},
      {"moves with a count", "\x1b[12A\x1b[3D", {step(S::up, 12), step(S::left, 3)}},
      {"clear between text", "a\x1b[Jb", {text("a"), step(S::clear_to_end), text("b")}},
      {"bell", "x\ay", {text("x"), step(S::beep), text("y")}},
      {"sequences the editor does not write left out", "a\x1b[5Hb\x1b[2Kc", {text("abc")}},
      {"sequence cut off at the end left out", "a\x1b[1", {text("a")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(console_steps(c.bytes), c.want);
  }
}

// What the editor writes for typing at the right margin, moving back over the wrap, deleting at
// the line's end and clearing: every byte is a step of the console.
TEST(ConsoleSteps, EditorOutputTakenWhole) {
  const SingleByteCharacters characters;
  LineEditor editor("? ", 5, characters);
  std::string written = editor.take_output();
  for (const char c : std::string("abcdefg")) {
    editor.press({KeyKind::kCharacter, static_cast<unsigned char>(c)});
  }
  for (const KeyKind kind : {KeyKind::kUp, KeyKind::kLeft, KeyKind::kBackspace, KeyKind::kDown,
                             KeyKind::kHome, KeyKind::kEnd, KeyKind::kDelete, KeyKind::kEscape}) {
    editor.press({kind, 0});
  }
  written += editor.take_output();
  std::string replayed;
  for (const ConsoleStep& s : console_steps(written)) {
    switch (s.kind) {
      case S::text:
        replayed += s.text;
        break;
      case S::up:
      case S::down:
      case S::right:
      case S::left:
        replayed += "\x1b[" + (s.count > 1 ? std::to_string(s.count) : std::string()) +
                    "ABCD"[static_cast<int>(s.kind) - static_cast<int>(S::up)];
        break;
      case S::clear_to_end:
        replayed += "\x1b[J";
        break;
      case S::beep:
        replayed += '\a';
        break;
    }
  }
  EXPECT_EQ(replayed, written);
}

}  // namespace
}  // namespace orvanel::platform

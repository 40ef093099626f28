// The line editor against a model screen: every key of the editing table, wrapped lines, the
// right margin and resizes, checked by the line, the insertion point and what the screen shows;
// in a single-byte character set and in UTF-8 with accented, wide and combining characters.
#include "platform/line_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "platform/character_set.h"
#include "platform/key_decoder.h"
#include "virtual_screen.h"

namespace orvanel::platform {
namespace {

using terminal_test::case_name;
using terminal_test::Encoding;
using terminal_test::VirtualScreen;

constexpr std::size_t kHeight = 8;
const std::string kAlphabet25 = "abcdefghijklmnopqrstuvwxy";

const SingleByteCharacters kSingleBytes;
// C.UTF-8 comes with the C library itself.
const std::unique_ptr<const CharacterSet> kUtf8 = locale_characters("C.UTF-8");

// A prompt already on a fresh screen, and an editor continuing it.
struct Entry {
  Entry(std::string prompt_text, std::size_t width, const CharacterSet& characters = kSingleBytes,
        Encoding encoding = Encoding::single_byte)
      : prompt(std::move(prompt_text)),
        screen(width, kHeight, encoding),
        editor(prompt, width, characters) {
    screen.feed(prompt);
    screen.feed(editor.take_output());
  }

  // Each burst arrives at once; between bursts the terminal stays silent past the Esc timeout.
  void type(const std::vector<std::string>& bursts) {
    for (const std::string& burst : bursts) {
      for (const char byte : burst) {
        if (const auto key = decoder.feed(static_cast<unsigned char>(byte))) press(*key);
      }
      if (const auto key = decoder.expire()) press(*key);
    }
  }

  void press(Key key) {
    editor.press(key);
    screen.feed(editor.take_output());
  }

  // The screen shows the prompt and the line wrapped at the width, nothing else, and the
  // cursor stands on the insertion point.
  void expect_screen_in_step(std::size_t width) const {
    const std::string shown = prompt + editor.line();
    std::string rows;
    for (std::size_t start = 0; start < shown.size(); start += width) {
      std::string row = shown.substr(start, width);
      row.erase(row.find_last_not_of(' ') + 1);
      rows += row + '\n';
    }
    // The model screen leaves out empty rows at the bottom, such as the one after a full row.
    while (rows.ends_with("\n\n")) rows.pop_back();
    EXPECT_EQ(screen.text(), rows);
    const std::size_t offset = prompt.size() + editor.cursor();
    EXPECT_EQ(screen.cursor_row(), offset / width);
    EXPECT_EQ(screen.cursor_column(), offset % width);
  }

  std::string prompt;
  VirtualScreen screen;
  LineEditor editor;
  KeyDecoder decoder;
};

struct EditCase {
  const char* name;
  std::vector<std::string> bursts;
  std::string line;
  std::size_t cursor;
  int beeps = 0;
};

const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
const std::string kHome = "\x1b[H", kEnd = "\x1b[F", kDelete = "\x1b[3~";

const EditCase kEditCases[] = {
    {"Typing", {"abc"}, "abc", 3},
    {"InsertAfterLeftLeft", {"abc" + kLeft + kLeft + "X"}, "aXbc", 2},
    {"BackspaceAndLeftAtStartDoNothing", {"\x7f" + kLeft + "a"}, "a", 1},
    {"BackspaceBothBytes", {"abc\x7f\x08"}, "a", 1},
    {"BackspaceInside", {"abc" + kLeft + "\x7f"}, "ac", 1},
    {"DeleteInside", {"abc" + kHome + kDelete}, "bc", 0},
    {"DeleteAtEndBeepsOnly", {"abc" + kDelete}, "abc", 3, 1},
    {"TabAfterThree", {"abc\t"}, "abc     ", 8},
    {"TabAfterEight", {"abcdefgh\t"}, "abcdefgh        ", 16},
    {"TabAtStart", {"\t"}, "        ", 8},
    {"TabCountsFromLineStartNotScreen", {"ab" + kLeft + "\t"}, "a       b", 8},
    {"HomeAndEnd", {"abc" + kHome + "X" + kEnd + "Y"}, "XabcY", 5},
    {"RightWithinLine", {"ab" + kRight + kHome + kRight + "X"}, "aXb", 2},
    {"EscClears", {"abc", "\x1b", "d"}, "d", 1},
    {"EscClearsWrappedLine", {kAlphabet25 + kLeft + kLeft, "\x1b"}, "", 0},
    {"EnterCarriageReturn", {"ab" + kLeft + "\r"}, "ab", 2},
    {"EnterLineFeed", {"ab\n"}, "ab", 2},
    {"IgnoredKeys",
     {"ab\x1b[2~\x1b[5~\x1b[6~\x1bOP\x1b[15~\x1b[[A\x01\x04\x1a"
      "c"},
     "abc",
     3},
    {"HighBytesInsertThemselves", {"\xe9\xff"}, "\xe9\xff", 2},
    // The prompt "? " and width 10: rows hold offsets 0-9, 10-19, 20-29.
    {"UpOneRow", {kAlphabet25 + kUp + "X"}, "abcdefghijklmnoXpqrstuvwxy", 16},
    {"UpStopsAtFirstRow", {kAlphabet25 + kUp + kUp + kUp + "X"}, "abcdeXfghijklmnopqrstuvwxy", 6},
    {"DownStopsPastLineEnd",
     {kAlphabet25 + kHome + kDown + kDown + kDown + "X"},
     "abcdefghijklmnopqrstXuvwxy",
     21},
    {"DownToLineEnd",
     {"abcdefghijklmnopqrst" + kHome + kDown + kDown + "X"},
     "abcdefghijklmnopqrstX",
     21},
    {"InsertShiftsWrappedRows", {kAlphabet25 + kHome + "XY"}, "XY" + kAlphabet25, 2},
    {"DeleteShiftsWrappedRowsBack",
     {kAlphabet25 + kHome + kDelete + kDelete},
     kAlphabet25.substr(2),
     0},
    // 18 characters fill the second row exactly; the cursor waits at the third row's start.
    {"LineEndingAtMargin", {kAlphabet25.substr(0, 18)}, kAlphabet25.substr(0, 18), 18},
    {"BackspaceFromMargin", {kAlphabet25.substr(0, 18) + "\x7f"}, kAlphabet25.substr(0, 17), 17},
    {"LeftFromMargin", {kAlphabet25.substr(0, 18) + kLeft + "X"}, "abcdefghijklmnopqXr", 18},
    {"BackspaceAcrossRows", {kAlphabet25.substr(0, 9) + "\x7f\x7f"}, "abcdefg", 7},
};

class LineEditorTest : public testing::TestWithParam<EditCase> {};

// Text of single bytes edits the same in UTF-8; so do bytes that begin no character.
TEST_P(LineEditorTest, LineCursorAndScreen) {
  const EditCase& c = GetParam();
  for (const auto& [characters, encoding] :
       {std::pair<const CharacterSet*, Encoding>{&kSingleBytes, Encoding::single_byte},
        std::pair<const CharacterSet*, Encoding>{kUtf8.get(), Encoding::utf8}}) {
    SCOPED_TRACE(encoding == Encoding::utf8 ? "UTF-8" : "single bytes");
    Entry entry("? ", 10, *characters, encoding);
    entry.type(c.bursts);
    EXPECT_EQ(entry.editor.line(), c.line);
    EXPECT_EQ(entry.editor.cursor(), c.cursor);
    EXPECT_EQ(entry.screen.beeps(), c.beeps);
    entry.expect_screen_in_step(10);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorTest, testing::ValuesIn(kEditCases), case_name<EditCase>);

// UTF-8: the cursor moves over whole characters, by the columns the terminal gives them. Each
// case gives the screen it must leave (prompt "? ", width 10: row 0 holds the prompt and 8
// columns of the line) and the cursor's row and column there.
struct CharacterCase {
  const char* name;
  std::vector<std::string> bursts;
  std::string line;
  std::size_t cursor;  // bytes into the line
  std::string screen;
  std::size_t row;
  std::size_t column;
};

const std::string kAcute = "\xcc\x81";  // U+0301, a combining accent
const std::string kA = "\xe3\x81\x82";  // U+3042, two columns wide

const CharacterCase kCharacterCases[] = {
    {"AccentedName",
     {"\xc3\x89tang_2023.txt"},
     "\xc3\x89tang_2023.txt",
     15,
     "? \xc3\x89tang_20\n23.txt\n",
     1,
     6},
    {"LeftOverAccentedLetters",
     {"\xc3\x89t\xc3\xa9" + kLeft + kLeft + kLeft + "X"},
     "X\xc3\x89t\xc3\xa9",
     1,
     "? X\xc3\x89t\xc3\xa9\n",
     0,
     3},
    {"RightOverAccentedLetter",
     {"\xc3\xa9"
      "a" +
      kHome + kRight + "X"},
     "\xc3\xa9Xa",
     3,
     "? \xc3\xa9Xa\n",
     0,
     4},
    {"BackspaceTakesTheWholeCharacter", {"a\xc3\xa9\x7f"}, "a", 1, "? a\n", 0, 3},
    {"DeleteTakesTheWholeCharacter",
     {"\xc3\xa9" + kA + "b" + kHome + kDelete + kDelete},
     "b",
     0,
     "? b\n",
     0,
     2},
    {"WideCharacterThatDoesNotFitStartsTheNextRow",
     {"abcdefg" + kA},
     "abcdefg" + kA,
     10,
     "? abcdefg\n" + kA + "\n",
     1,
     2},
    {"InsertPushesAWideCharacterToTheNextRow",
     {"abcdef" + kA + kHome + "x"},
     "xabcdef" + kA,
     1,
     "? xabcdef\n" + kA + "\n",
     0,
     3},
    {"DeleteBringsAWideCharacterBack",
     {"xabcdef" + kA + kHome + kDelete},
     "abcdef" + kA,
     0,
     "? abcdef" + kA + "\n",
     0,
     2},
    {"LeftOverAWideCharacterAtARowStart",
     {"abcdefg" + kA + kLeft + "Z"},
     "abcdefgZ" + kA,
     8,
     "? abcdefgZ\n" + kA + "\n",
     1,
     0},
    // Six wide characters: four on the first row, two on the second.
    {"UpToTheSameColumn",
     {kA + kA + kA + kA + kA + kA + kUp + "x"},
     kA + "x" + kA + kA + kA + kA + kA,
     4,
     "? " + kA + "x" + kA + kA + "\n" + kA + kA + kA + "\n",
     0,
     5},
    {"DownToTheCharacterUnderTheColumn",
     {"a" + kA + kA + kA + kA + kA + kHome + kDown + "x"},
     "a" + kA + kA + kA + kA + "x" + kA,
     14,
     "? a" + kA + kA + kA + "\n" + kA + "x" + kA + "\n",
     1,
     3},
    {"CombiningAccentMovesWithItsLetter",
     {"e" + kAcute + "a" + kLeft + kLeft + "x"},
     "xe" + kAcute + "a",
     1,
     "? xe" + kAcute + "a\n",
     0,
     3},
    {"AccentTypedAfterTheLetter",
     {"ea" + kLeft + kAcute},
     "e" + kAcute + "a",
     3,
     "? e" + kAcute + "a\n",
     0,
     3},
    {"TabCountsColumns",
     {"\xc3\xa9\xc3\xa9\t"},
     "\xc3\xa9\xc3\xa9      ",
     10,
     "? \xc3\xa9\xc3\xa9\n",
     1,
     0},
    {"UnfinishedCharacterKeptAsTyped", {"\xc3" + kLeft + "a"}, "a\xc3", 1, "? a\xc3\n", 0, 3},
    {"ByteThatBeginsNoCharacter", {"\xff\xc3\xa9"}, "\xff\xc3\xa9", 3, "? \xff\xc3\xa9\n", 0, 4},
};

class CharacterTest : public testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterTest, MovesAndDrawsByColumns) {
  const CharacterCase& c = GetParam();
  Entry entry("? ", 10, *kUtf8, Encoding::utf8);
  entry.type(c.bursts);
  EXPECT_EQ(entry.editor.line(), c.line);
  EXPECT_EQ(entry.editor.cursor(), c.cursor);
  EXPECT_EQ(entry.screen.text(), c.screen);
  EXPECT_EQ(entry.screen.cursor_row(), c.row);
  EXPECT_EQ(entry.screen.cursor_column(), c.column);
}

INSTANTIATE_TEST_SUITE_P(Utf8, CharacterTest, testing::ValuesIn(kCharacterCases),
                         case_name<CharacterCase>);

// The terminal rewraps wide characters at the new width, keeping the cursor after the last;
// the editor draws anew, and a wide character that no longer fits leaves its cell blank.
TEST(LineEditor, WideCharactersAfterAResize) {
  const std::string line = kA + "\xe3\x81\x84\xe3\x81\x86";  // three wide characters
  Entry entry("? ", 10, *kUtf8, Encoding::utf8);
  entry.type({line});
  VirtualScreen rewrapped(6, kHeight, Encoding::utf8);
  rewrapped.feed("? " + line + "\x1b[2;3H");
  entry.screen = rewrapped;
  entry.editor.resize(6);
  entry.screen.feed(entry.editor.take_output());
  EXPECT_EQ(entry.screen.text(), "? " + kA + "\xe3\x81\x84\n\xe3\x81\x86\n");
  entry.type({"Z" + kUp + "Y"});
  EXPECT_EQ(entry.editor.line(), "Y" + line + "Z");
  EXPECT_EQ(entry.screen.text(), "? Y" + kA + "\n\xe3\x81\x84\xe3\x81\x86Z\n");
  EXPECT_EQ(entry.screen.cursor_row(), 0u);
  EXPECT_EQ(entry.screen.cursor_column(), 3u);
}

// A terminal in a single-byte locale: every byte a character of one column, as before.
TEST(CharacterSet, SingleByteLocaleAndUtf8) {
  EXPECT_EQ(locale_characters("C")->character_length("\xc3\xa9"), 1u);
  EXPECT_EQ(locale_characters("POSIX")->columns("\xe3"), 1u);
  EXPECT_EQ(locale_characters("no_such_locale")->character_length("\xc3\xa9"), 1u);
  EXPECT_EQ(kUtf8->character_length("\xc3\xa9"), 2u) << "C.UTF-8 is missing";
  EXPECT_EQ(kUtf8->character_length("\xc3"), 0u);
  EXPECT_EQ(kUtf8->columns(kA), 2u);
  EXPECT_EQ(kUtf8->columns(kAcute), 0u);
}

TEST(LineEditor, EnterEndsTheEntryAndWritesNothingForItself) {
  Entry entry("? ", 10);
  entry.type({"abc"});
  EXPECT_FALSE(entry.editor.entered());
  entry.editor.press(Key{KeyKind::kEnter, 0});
  EXPECT_TRUE(entry.editor.entered());
  EXPECT_EQ(entry.editor.take_output(), "");
}

struct PromptCase {
  const char* name;
  std::string prompt;
};

class PromptWidthTest : public testing::TestWithParam<PromptCase> {};

// A prompt that reaches or passes the right margin: editing still lands on the right cells.
TEST_P(PromptWidthTest, EditingAfterLongPrompt) {
  Entry entry(GetParam().prompt, 10);
  entry.type({"abcdefghijkl" + kLeft + kLeft + "X" + kHome + "\x1b[3~" + kEnd + "\x7f"});
  EXPECT_EQ(entry.editor.line(), "bcdefghijXk");
  entry.expect_screen_in_step(10);
}

INSTANTIATE_TEST_SUITE_P(Prompts, PromptWidthTest,
                         testing::Values(PromptCase{"Empty", ""},
                                         PromptCase{"FillsRow", "0123456789"},
                                         PromptCase{"Wraps", "0123456789ab"}),
                         case_name<PromptCase>);

// After a stop the shell has written its lines; the editor draws prompt and line again on the
// fresh row the cursor stands on, and editing goes on there.
TEST(LineEditor, RedrawsOnFreshRowAfterStop) {
  Entry entry("? ", 10);
  entry.type({kAlphabet25 + kLeft + kLeft + kLeft});
  entry.screen.feed("\r\n[1] Stop\r\n$ fg\r\n");
  entry.editor.redraw_on_fresh_row(10);
  entry.screen.feed(entry.editor.take_output());
  entry.type({"Z"});
  EXPECT_EQ(entry.screen.text(),
            "? abcdefgh\nijklmnopqr\nstuvwxy\n[1] Stop\n$ fg\n"
            "? abcdefgh\nijklmnopqr\nstuvZwxy\n");
  EXPECT_EQ(entry.screen.cursor_row(), 7u);
  EXPECT_EQ(entry.screen.cursor_column(), 5u);
}

struct ResizeCase {
  const char* name;
  std::size_t from_width;
  std::size_t to_width;
  std::string before;  // typed before the resize
};

class ResizeTest : public testing::TestWithParam<ResizeCase> {};

// The terminal rewraps what it shows and keeps the cursor on the same character; the editor
// then draws prompt and line anew for the new width, and editing goes on from there.
TEST_P(ResizeTest, RedrawsForNewWidth) {
  const ResizeCase& c = GetParam();
  Entry entry("? ", c.from_width);
  entry.type({c.before});

  VirtualScreen rewrapped(c.to_width, kHeight);
  rewrapped.feed(entry.prompt + entry.editor.line());
  const std::size_t offset = entry.prompt.size() + entry.editor.cursor();
  rewrapped.feed("\x1b[" + std::to_string(offset / c.to_width + 1) + ";" +
                 std::to_string(offset % c.to_width + 1) + "H");
  entry.screen = rewrapped;

  entry.editor.resize(c.to_width);
  entry.screen.feed(entry.editor.take_output());
  entry.expect_screen_in_step(c.to_width);
  entry.type({"Z" + kUp + "Y"});
  entry.expect_screen_in_step(c.to_width);
}

INSTANTIATE_TEST_SUITE_P(Widths, ResizeTest,
                         testing::Values(ResizeCase{"Narrower", 20, 10, kAlphabet25},
                                         ResizeCase{"NarrowerCursorInside", 20, 10,
                                                    kAlphabet25 + kLeft + kLeft + kLeft},
                                         ResizeCase{"Wider", 10, 16, kAlphabet25 + kHome},
                                         ResizeCase{"LineToMargin", 20, 9, "abcdefghijklmnop"}),
                         case_name<ResizeCase>);

}  // namespace
}  // namespace orvanel::platform

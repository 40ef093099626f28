// Console key events to keys: presses and releases, modifiers alone, the keypad with and
// without Alt, AltGr, and the character codes the console reports.
#include "platform/console_keys.h"

#include <gtest/gtest.h>

#include <optional>

#include "case_name.h"
#include "key_printing.h"

namespace orvanel::platform {

namespace {

using K = KeyKind;
using namespace console_modifiers;

// Virtual-key codes, as the system numbers them.
constexpr std::uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10,
                        kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14,
                        kVkEscape = 0x1B, kVkPrior = 0x21, kVkEnd = 0x23, kVkHome = 0x24,
                        kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
                        kVkInsert = 0x2D, kVkDelete = 0x2E, kVkLeftWindows = 0x5B,
                        kVkNumpad4 = 0x64, kVkF1 = 0x70, kVkNumLock = 0x90, kVkScroll = 0x91,
                        kVkRightShift = 0xA1, kVkOem2 = 0xBF;

// A key-down event. Its fields in order are: pressed, virtual key, the character byte the console
// reports, and the modifier flags.
ConsoleKeyEvent press(std::uint16_t virtual_key, unsigned char character = 0,
                      std::uint32_t modifiers = 0) {
  return {true, virtual_key, character, modifiers};
}
// A key-up event with the same fields.
ConsoleKeyEvent release(std::uint16_t virtual_key, unsigned char character = 0,
                        std::uint32_t modifiers = 0) {
  return {false, virtual_key, character, modifiers};
}

// A character key carries its byte. Other kinds carry 0, as key() gives them.
Key ch(unsigned char c) { return Key{K::kCharacter, c}; }
Key key(K kind) { return Key{kind, 0}; }

struct ConsoleKeyCase {
  const char* name;
  ConsoleKeyEvent event;
  // std::nullopt means the event gives no key at all. key(K::kIgnored) means it gives a key of the
  // ignored kind.
  std::optional<Key> want;
};

class ConsoleKeyTest : public testing::TestWithParam<ConsoleKeyCase> {};

// Compares the whole std::optional<Key>, so a case that wants no key fails if any key comes back,
// even an ignored one.
TEST_P(ConsoleKeyTest, GivesTheKey) { EXPECT_EQ(console_key(GetParam().event), GetParam().want); }

// The order of the cases does not matter. Ctrl+A reports byte 1 and is ignored, but Ctrl+H reports
// 8 and is Backspace. AltGr arrives as left Ctrl with right Alt, and its character is kept. Keypad
// keys without NumLock report cursor keys with no enhanced flag and still give them. With Alt
// held, keypad keys give nothing, and the coded character, 0xE9 here, comes on the release of Alt.
// That release is the only one in the table that gives a key.
const ConsoleKeyCase kConsoleKeyCases[] = {
    {"Letter", press('A', 'a'), ch('a')},
    {"ShiftedLetter", press('A', 'A', kShift), ch('A')},
    {"HighByteOfTheCodePage", press(0xDE, 0xE9), ch(0xE9)},
    {"ByteFromAltGr", press('Q', '@', kLeftCtrl | kRightAlt), ch('@')},
    {"CtrlLetterIgnored", press('A', 1, kLeftCtrl), key(K::kIgnored)},
    {"CtrlHIsBackspace", press('H', 8, kLeftCtrl), key(K::kBackspace)},
    {"Enter", press(kVkReturn, '\r'), key(K::kEnter)},
    {"CtrlEnter", press(kVkReturn, '\n', kLeftCtrl), key(K::kEnter)},
    {"KeypadEnter", press(kVkReturn, '\r', kEnhancedKey), key(K::kEnter)},
    {"Tab", press(kVkTab, '\t'), key(K::kTab)},
    {"ShiftTab", press(kVkTab, '\t', kShift), key(K::kTab)},
    {"Backspace", press(kVkBack, '\b'), key(K::kBackspace)},
    {"CtrlBackspace", press(kVkBack, 127, kLeftCtrl), key(K::kBackspace)},
    {"Escape", press(kVkEscape, 27), key(K::kEscape)},
    {"Delete", press(kVkDelete, 0, kEnhancedKey), key(K::kDelete)},
    {"KeypadPointWithoutNumLock", press(kVkDelete), key(K::kDelete)},
    {"Left", press(kVkLeft, 0, kEnhancedKey), key(K::kLeft)},
    {"Right", press(kVkRight, 0, kEnhancedKey), key(K::kRight)},
    {"Up", press(kVkUp, 0, kEnhancedKey), key(K::kUp)},
    {"Down", press(kVkDown, 0, kEnhancedKey), key(K::kDown)},
    {"Home", press(kVkHome, 0, kEnhancedKey), key(K::kHome)},
    {"End", press(kVkEnd, 0, kEnhancedKey), key(K::kEnd)},
    {"KeypadFourWithoutNumLockIsLeft", press(kVkLeft), key(K::kLeft)},
    {"KeypadFourWithNumLockIsTheDigit", press(kVkNumpad4, '4'), ch('4')},
    {"CtrlLeftKeepsTheKey", press(kVkLeft, 0, kEnhancedKey | kLeftCtrl), key(K::kLeft)},
    {"InsertIgnored", press(kVkInsert, 0, kEnhancedKey), key(K::kIgnored)},
    {"PageUpIgnored", press(kVkPrior, 0, kEnhancedKey), key(K::kIgnored)},
    {"FunctionKeyIgnored", press(kVkF1), key(K::kIgnored)},
    {"PauseIgnored", press(kVkPause), key(K::kIgnored)},
    {"ShiftAloneNoKey", press(kVkShift, 0, kShift), std::nullopt},
    {"RightShiftAloneNoKey", press(kVkRightShift, 0, kShift), std::nullopt},
    {"CtrlAloneNoKey", press(kVkControl, 0, kLeftCtrl), std::nullopt},
    {"AltAloneNoKey", press(kVkMenu, 0, kLeftAlt), std::nullopt},
    {"CapsLockNoKey", press(kVkCapital), std::nullopt},
    {"NumLockNoKey", press(kVkNumLock, 0, kEnhancedKey), std::nullopt},
    {"ScrollLockNoKey", press(kVkScroll), std::nullopt},
    {"WindowsKeyNoKey", press(kVkLeftWindows, 0, kEnhancedKey), std::nullopt},
    {"ReleaseNoKey", release('A', 'a'), std::nullopt},
    {"AltWithLetterIgnored", press('X', 'x', kLeftAlt), key(K::kIgnored)},
    {"AltWithCursorKeyIgnored", press(kVkLeft, 0, kEnhancedKey | kLeftAlt), key(K::kIgnored)},
    {"AltWithKeypadDigitTypesACode", press(kVkNumpad4, 0, kLeftAlt), std::nullopt},
    {"AltWithKeypadWithoutNumLockTypesACode", press(kVkLeft, 0, kLeftAlt), std::nullopt},
    {"AltReleaseGivesTheCodedCharacter", release(kVkMenu, 0xE9), ch(0xE9)},
    {"AltReleaseWithoutCodeNoKey", release(kVkMenu), std::nullopt},
    {"SlashOfTheMainKeys", press(kVkOem2, '/'), ch('/')},
};

// Each case's name becomes a test name, so googletest needs the names to be unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Events, ConsoleKeyTest, testing::ValuesIn(kConsoleKeyCases),
                         terminal_test::case_name<ConsoleKeyCase>);

}  // namespace
}  // namespace orvanel::platform

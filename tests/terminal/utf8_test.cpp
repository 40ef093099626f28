// UTF-8 sequence lengths as a strict decoder reads them, the sequence cut off or not.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanel::platform {
namespace {

// Lengths are counted from the lead byte alone, so a sequence cut off still gives its full
// announced length. Malformed bytes, overlong forms, surrogates, and values past U+10FFFF all give
// 0.
TEST(Utf8, SequenceLength) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t want;
  };
  const Case cases[] = {
      {"ASCII", "a", 1},
      {"NUL", std::string(1, '\0'), 1},
      {"two bytes", "\xc3\xa9", 2},
      {"three bytes", "\xe3\x81\x82", 3},
      {"four bytes", "\xf0\x9f\x98\x80", 4},
      {"followed by more", "\xc3\xa9x", 2},
      {"cut off after the lead", "\xe3", 3},
      {"cut off inside", "\xf0\x9f\x98", 4},
      {"continuation byte alone", "\x80", 0},
      {"overlong two bytes", "\xc0\xaf", 0},
      {"overlong three bytes", "\xe0\x80\xaf", 0},
      {"overlong four bytes", "\xf0\x80\x80\xaf", 0},
      {"surrogate", "\xed\xa0\x80", 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 0},
      {"lead byte past F4", "\xf5\x80\x80\x80", 0},
      {"byte FF", "\xff", 0},
      {"second byte not a continuation", "\xc3x", 0},
      {"third byte not a continuation", "\xe3\x81x", 0},
  };
  for (const Case& c : cases) {
    // Every case shares one EXPECT, so the trace names which case failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_sequence_length(c.text), c.want);
  }
}

}  // namespace
}  // namespace orvanel::platform

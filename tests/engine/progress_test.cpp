// The progress line: when it shows, what it says, and that it leaves no trace.
#include "driver/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanel::driver {
namespace {

using namespace std::chrono_literals;

// Every expected string fits time left = elapsed × (1 − share) / share. For example, 3.7 × 0.75 /
// 0.25 = 11.1 shows as 0:11, and 2 × 0.6 / 0.4 = 3 shows as 0:03. A share of 0 gives "estimating
// time left".
TEST(ProgressText, SplitsElapsedAndTimeLeft) {
  struct Case {
    std::int64_t done;
    std::int64_t splits;
    double elapsed;
    double share;
    const char* unit;
    const char* want;
  };
  const Case cases[] = {
      {3, 45, 3.7, 0.25, "splits", "3/45 splits, 0:03 elapsed, about 0:11 left"},
      {0, 1, 65.0, 0.0, "splits", "0/1 splits, 1:05 elapsed, estimating time left"},
      {2, 9, 3725.0, 0.5, "splits", "2/9 splits, 1:02:05 elapsed, about 1:02:05 left"},
      {400, 999, 2.0, 0.4, "random orders", "400/999 random orders, 0:02 elapsed, about 0:03 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_text(c.done, c.splits, c.elapsed, c.share, c.unit), c.want);
  }
}

// What erasing a line of `length` characters writes.
std::string blanked(std::size_t length) {
  // The first '\r' returns to the line start, `length` spaces cover the old text, and the last
  // '\r' returns again.
  std::string bytes(length + 2, ' ');
  bytes.front() = '\r';
  bytes.back() = '\r';
  return bytes;
}

// A line on a fake terminal with a hand-moved clock; `written` collects every byte.
class FakeTerminal : public testing::Test {
 protected:
  ProgressLine line(bool enabled) {
    // The writer appends to `written` and the clock returns `now`, so each test sets the time by
    // hand.
    return ProgressLine(
        10, 100, enabled, [this](std::string_view bytes) { written += bytes; },
        [this] { return now; });
  }
  // The bytes written since the last call.
  std::string take() { return std::exchange(written, ""); }

  std::string written;
  ProgressLine::Clock::time_point now{};
};

TEST_F(FakeTerminal, ShowsAfterOneSecondRedrawsSparinglyAndErases) {
  {
    ProgressLine progress = line(true);
    now += 900ms;
    progress.update(0, 5);
    EXPECT_EQ(take(), "") << "quiet in the first second";
    now += 600ms;
    progress.update(1, 10);
    // With the second argument read against 100 as the share, 1.5 s × 0.9 / 0.1 = 13.5 shows as
    // about 0:14. Elapsed 1.5 s shows as 0:01.
    EXPECT_EQ(take(), "\r1/10 splits, 0:01 elapsed, about 0:14 left");
    now += 100ms;
    progress.update(1, 11);
    // This comes only 100 ms after the last drawing.
    EXPECT_EQ(take(), "") << "at most four times a second";
    progress.erase();
    // The drawn text was 42 characters long.
    EXPECT_EQ(take(), blanked(42));
    progress.update(2, 20);
    // After an erase, the next update draws at once despite the rate limit.
    EXPECT_EQ(take(), "\r2/10 splits, 0:01 elapsed, about 0:06 left") << "back at once";
    now += 20s;
    progress.update(9, 90);
    EXPECT_EQ(take(), "\r9/10 splits, 0:21 elapsed, about 0:02 left");
  }
  // Destroying the line erases what it last drew.
  EXPECT_EQ(take(), blanked(42)) << "erased at the end";
}

TEST_F(FakeTerminal, LongerTextIsCoveredByBlanks) {
  ProgressLine progress = line(true);
  now += 1200ms;
  progress.update(0, 0);
  EXPECT_EQ(take(), "\r0/10 splits, 0:01 elapsed, estimating time left");
  now += 9s;
  progress.update(5, 50);
  // The earlier text had 47 characters and this one has 42, so 5 trailing spaces cover the rest.
  EXPECT_EQ(take(), "\r5/10 splits, 0:10 elapsed, about 0:10 left     ");
}

TEST_F(FakeTerminal, NothingForAScanAboutToEnd) {
  {
    ProgressLine progress = line(true);
    now += 1500ms;
    // Here 1.5 × 0.05 / 0.95 ≈ 0.08 s, so nothing is drawn and nothing is left to erase.
    progress.update(9, 95);  // about 0.08 s left
  }
  EXPECT_EQ(take(), "");
}

TEST_F(FakeTerminal, NothingWhenNotATerminal) {
  {
    // A disabled line writes nothing on update, erase or destruction.
    ProgressLine progress = line(false);
    now += 30s;
    progress.update(1, 1);
    progress.erase();
  }
  EXPECT_EQ(take(), "");
}

}  // namespace
}  // namespace orvanel::driver

// The random source and the scaling of its draws to objects.
#include "stats/random_source.h"

#include <gtest/gtest.h>

#include "stats/relabelling.h"

namespace orvanel::stats {
namespace {

TEST(RandomSource, KnownSequenceFromSeedOne) {
  RandomSource random(1);
  const std::int32_t want[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (const std::int32_t value : want) EXPECT_EQ(random.draw(), value);
}

TEST(RandomSource, SameSeedSameDraws) {
  for (const std::int32_t seed : {0, -1, 12345, 2147483647}) {
    SCOPED_TRACE(seed);
    RandomSource a(seed);
    RandomSource b(seed);
    for (int k = 0; k < 100; ++k) {
      const std::int32_t value = a.draw();
      ASSERT_EQ(value, b.draw());
      ASSERT_GE(value, 0);
      ASSERT_LE(value, 32767);
    }
  }
}

TEST(RandomSource, ObjectScaling) {
  // Seed 0 draws 38 first; the state then gives the next draws.
  EXPECT_EQ(RandomSource(0).draw(), 38);
  struct Case {
    std::uint32_t state;
    std::int32_t n;
    std::int32_t want;
  };
  // The state whose next draw comes from the given successor state (the step is invertible
  // modulo 2^32, since the multiplier is odd).
  const auto state_before = [](std::uint32_t successor) {
    std::uint32_t inverse = 1;
    for (int k = 0; k < 5; ++k) inverse *= 2 - RandomSource::kMultiplier * inverse;
    return (successor - RandomSource::kIncrement) * inverse;
  };
  const Case cases[] = {
      {state_before(0u << 16), 3, 1},
      {state_before(32767u << 16), 3, 3},  // 1 + floor(3 * 32767 / 32768)
      {state_before(32767u << 16), 1, 1},
      {state_before(16384u << 16), 2, 2},
      {state_before(16383u << 16), 2, 1},
      {state_before(32767u << 16), 2147483647, 2147418112},  // no overflow in u * n
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    RandomSource source(static_cast<std::int32_t>(c.state));
    EXPECT_EQ(draw_object(source, c.n), c.want);
  }
}

}  // namespace
}  // namespace orvanel::stats

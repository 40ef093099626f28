// The floating-point rules hold in a thread of its own once it has set them: long double keeps
// a 64-bit significand, halfway cases round to even, and an invalid operation (infinity minus
// infinity) gives a quiet NaN instead of stopping the thread.
#include "platform/floating_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace orvanel::platform {
namespace {

struct Observed {
  bool extended = false;
  bool nearest = false;
  bool quiet_nan = false;
};

// Volatile, so that nothing is worked out while compiling.
Observed observe() {
  volatile long double one = 1.0L;
  volatile long double tiny = 0x1p-60L;  // beyond double's 53 bits, within 64
  volatile long double half_ulp = std::numeric_limits<long double>::epsilon() / 2;
  volatile double infinity = std::numeric_limits<double>::infinity();
  Observed seen;
  seen.extended = one + tiny != one;
  // 1 + epsilon / 2 lies halfway between 1 and its successor: to nearest, ties to even, gives
  // 1; upward would give the successor, downward -(1 + epsilon / 2) the predecessor of -1.
  seen.nearest = one + half_ulp == one && -(one + half_ulp) == -one;
  seen.quiet_nan = std::isnan(infinity - infinity);
  return seen;
}

TEST(FloatingPoint, RulesHoldInAThreadThatSetsThem) {
  static_assert(std::numeric_limits<long double>::digits >= 64);
  Observed seen;
  std::thread([&] {
    use_computation_rules();
    seen = observe();
  }).join();
  EXPECT_TRUE(seen.extended);
  EXPECT_TRUE(seen.nearest);
  EXPECT_TRUE(seen.quiet_nan);
}

}  // namespace
}  // namespace orvanel::platform

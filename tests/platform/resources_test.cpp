// The cores the process may use follow its affinity mask.
#include "platform/resources.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace orvanel::platform {
namespace {

// The affinity mask is read first so that it can be put back at the end; anything else the process
// runs in this time sees the single core.
TEST(Resources, UsableCoresFollowTheAffinityMask) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  // The lower bound of 1 holds whatever the mask; the upper bound is the count of cores the mask
  // allows.
  const int allowed = CPU_COUNT(&original);
  EXPECT_GE(usable_cores(), 1);
  EXPECT_LE(usable_cores(), allowed);

  // Lowest core index set in the original mask; the affinity is then narrowed to that core alone.
  std::size_t first = 0;
  while (!CPU_ISSET(first, &original)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usable_cores(), 1);
  // Restores the whole mask, so that tests which follow see it again.
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

}  // namespace
}  // namespace orvanel::platform

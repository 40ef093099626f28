// A thread that Windows starts itself (CreateThread, as a library or a thread pool would) begins
// with the x87 precision control at 53 bits, where long double rounds like double; after
// use_computation_rules it keeps a 64-bit significand.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/floating_point.h"

namespace orvanel::platform {
namespace {

TEST(FloatingPoint, ThreadTheSystemStartsGetsTheExtendedSignificand) {
  bool extended = false;
  const HANDLE thread = ::CreateThread(
      nullptr, 0,
      [](LPVOID result) -> DWORD {
        use_computation_rules();
        volatile long double one = 1.0L;
        volatile long double tiny = 0x1p-60L;  // beyond double's 53 bits, within 64
        *static_cast<bool*>(result) = one + tiny != one;
        return 0;
      },
      &extended, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  EXPECT_TRUE(extended);
}

}  // namespace
}  // namespace orvanel::platform

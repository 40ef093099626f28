// The cores the process may use follow its affinity mask, and the memory it can obtain the
// memory limit of a job object.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <gtest/gtest.h>

#include <bit>

#include "platform/resources.h"

namespace orvanel::platform {
namespace {

TEST(Resources, UsableCoresFollowTheAffinityMask) {
  DWORD_PTR original = 0;
  DWORD_PTR system = 0;
  ASSERT_NE(::GetProcessAffinityMask(::GetCurrentProcess(), &original, &system), 0);
  EXPECT_GE(usable_cores(), 1);
  EXPECT_EQ(usable_cores(), std::popcount(static_cast<std::uint64_t>(original)));

  const DWORD_PTR first = original & (~original + 1);
  ASSERT_NE(::SetProcessAffinityMask(::GetCurrentProcess(), first), 0);
  EXPECT_EQ(usable_cores(), 1);
  ASSERT_NE(::SetProcessAffinityMask(::GetCurrentProcess(), original), 0);
}

TEST(Resources, ObtainableMemoryWithinAJobsLimit) {
  const std::uint64_t free = obtainable_memory();
  EXPECT_GT(free, 0u);
  constexpr std::uint64_t kRoom = 256u << 20;
  const HANDLE job = ::CreateJobObjectA(nullptr, nullptr);
  ASSERT_NE(job, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(),
                         reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  limits.ProcessMemoryLimit = counters.PrivateUsage + kRoom;
  ASSERT_NE(
      ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits), 0);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION kept{};
  ::QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &kept, sizeof kept, nullptr);
  if ((kept.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) == 0 ||
      ::AssignProcessToJobObject(job, ::GetCurrentProcess()) == 0) {
    ::CloseHandle(job);
    GTEST_SKIP() << "the system keeps no memory limit for a job of this process (wine)";
  }
  const std::uint64_t in_job = obtainable_memory();
  // The limit again out of the way of the tests that follow.
  limits.BasicLimitInformation.LimitFlags = 0;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  ::CloseHandle(job);
  EXPECT_LE(in_job, kRoom);
  EXPECT_GT(in_job, kRoom / 2);
}

}  // namespace
}  // namespace orvanel::platform

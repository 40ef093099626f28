// Available memory from the system's memory status and the limits of the process's job object;
// usable cores from the process's affinity mask.
#include "platform/resources.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace orvanel::platform {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// Memory the process has committed: what a job's memory limits count.
std::uint64_t committed_by_process() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (::GetProcessMemoryInfo(::GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters) == 0) {
    return 0;
  }
  return counters.PrivateUsage;
}

// What the limits of the job the process runs in leave it: the job's limit on the memory of
// each process, and its limit on the memory of all its processes, of which this process's own
// use is counted (the other processes' use the system does not tell per job).
std::uint64_t left_in_job() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits, nullptr) == 0) {
    return kUnlimited;  // in no job
  }
  const DWORD flags = limits.BasicLimitInformation.LimitFlags;
  std::uint64_t limit = kUnlimited;
  if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) limit = limits.ProcessMemoryLimit;
  if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0) {
    limit = std::min<std::uint64_t>(limit, limits.JobMemoryLimit);
  }
  if (limit == kUnlimited) return kUnlimited;
  const std::uint64_t used = committed_by_process();
  return limit > used ? limit - used : 0;
}

}  // namespace

std::uint64_t obtainable_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  std::uint64_t obtainable = kUnlimited;
  if (::GlobalMemoryStatusEx(&status) != 0) {
    // Physical memory free for use, the commit charge still allowed, and the address space.
    obtainable = std::min({status.ullAvailPhys, status.ullAvailPageFile, status.ullAvailVirtual});
  }
  return std::min(obtainable, left_in_job());
}

std::int32_t usable_cores() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) == 0) {
    return 1;
  }
  return std::max(std::popcount(static_cast<std::uint64_t>(process_mask)), 1);
}

}  // namespace orvanel::platform

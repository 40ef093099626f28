// Available memory and usable cores from /proc, resource limits, the affinity mask and the
// control groups.
#include "platform/resources.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/control_group.h"

namespace orvanel::platform {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// A "Name: value kB" line of /proc/meminfo in bytes, when present.
std::optional<std::uint64_t> meminfo_bytes(std::string_view name) {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    std::istringstream fields(line);
    std::string field;
    std::uint64_t kilobytes = 0;
    if (fields >> field >> kilobytes && field.size() == name.size() + 1 &&
        field.starts_with(name)) {
      return kilobytes * 1024;
    }
  }
  return std::nullopt;
}

// The address space and the data size of this process, in bytes, from /proc/self/statm.
struct ProcessSize {
  std::uint64_t address_space = 0;
  std::uint64_t data = 0;
};

ProcessSize process_size() {
  std::ifstream statm("/proc/self/statm");
  std::array<std::uint64_t, 6> pages{};
  for (std::uint64_t& field : pages) statm >> field;
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return {pages[0] * page, pages[5] * page};
}

// What is left under a resource limit, given what the process already uses of it.
std::uint64_t left_under_limit(int resource, std::uint64_t used) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

// The processors in the affinity mask; the set grows until it holds every processor the
// system numbers.
std::int32_t affinity_processors() {
  for (int size = 1024; size <= 1 << 20; size *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(size));
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<std::size_t>(size));
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return count;
    if (errno != EINVAL) break;
  }
  return static_cast<std::int32_t>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace

std::uint64_t obtainable_memory() {
  std::uint64_t obtainable = meminfo_bytes("MemAvailable")
                                 .value_or(static_cast<std::uint64_t>(sysconf(_SC_AVPHYS_PAGES)) *
                                           static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
  const ProcessSize used = process_size();
  obtainable = std::min(obtainable, left_under_limit(RLIMIT_AS, used.address_space));
  obtainable = std::min(obtainable, left_under_limit(RLIMIT_DATA, used.data));
  return std::min(obtainable, control_group_memory_left("/").value_or(kUnlimited));
}

std::int32_t usable_cores() {
  std::int32_t cores = affinity_processors();
  if (const std::optional<double> quota = control_group_cpu_limit("/")) {
    // Rounded up: a quota of 1.5 cores is used in full only by two threads.
    cores = std::min(cores, static_cast<std::int32_t>(std::min(std::ceil(*quota), 1e9)));
  }
  return std::max(cores, 1);
}

}  // namespace orvanel::platform

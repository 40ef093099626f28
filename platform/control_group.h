// The limits Linux control groups (cgroup v1 and v2) set on this process: memory and CPU time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvanel::platform {

// Both functions read the system's files below `root` ("/" for the running system, a tree of
// the same layout in tests): proc/self/cgroup names the process's own group in each hierarchy,
// proc/self/mountinfo where each hierarchy is mounted. A limit on a group holds for every group
// inside it, so the group's own limit and those of every group above it up to the mount point
// count, in v1 and v2 hierarchies alike; the tightest wins. Files that are missing or do not
// read as expected set no limit.

// The bytes the memory limits still leave: the least over the groups of limit minus use (0
// when the use has reached the limit), where the use leaves out the inactive page cache the
// group's memory.stat gives (inactive_file in v2, total_inactive_file in v1), which the kernel
// reclaims before it refuses memory. Empty when no group sets a limit.
std::optional<std::uint64_t> control_group_memory_left(const std::filesystem::path& root);

// The CPU time the groups allow, in cores: the least quota / period (1.5 for 150 ms in every
// 100 ms). Empty when no group sets a quota.
std::optional<double> control_group_cpu_limit(const std::filesystem::path& root);

}  // namespace orvanel::platform

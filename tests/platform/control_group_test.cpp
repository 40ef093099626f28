// The control group limits read from trees laid out like /proc and the cgroup file systems:
// v1 and v2, the process's own group and the groups above it, containers and namespaces.
#include "platform/control_group.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "support/scratch.h"

namespace orvanel::platform {
namespace {

namespace fs = std::filesystem;

// A single mountinfo line: a cgroup2 hierarchy mounted at /sys/fs/cgroup from its root "/".
const std::string kV2Mount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";
// Three v1 hierarchies, for cpu,cpuacct, memory and pids, each mounted from its root under
// /sys/fs/cgroup.
const std::string kV1Mounts =
    "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:7 - cgroup cgroup "
    "rw,cpu,cpuacct\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
    "39 31 0:36 / /sys/fs/cgroup/pids rw,relatime shared:13 - cgroup cgroup rw,pids\n";
// proc/self/cgroup lines of hierarchy id, controllers and path, placing the process in /job in
// each of the three hierarchies.
const std::string kV1Groups = "7:pids:/job\n4:memory:/job\n2:cpu,cpuacct:/job\n";
// Used as the root group's limit in "v1 own group", where the expected 5000000 is the job group's
// 8000000 - 3000000.
const std::string kV1Unlimited = "9223372036854771712";

struct LimitCase {
  const char* name;
  std::string groups;     // proc/self/cgroup
  std::string mountinfo;  // proc/self/mountinfo
  // Paths relative to the scratch root, each written with its content exactly as given.
  std::map<std::string, std::string> files;
  // Memory left is the smallest limit minus use over the own group and the groups above it,
  // floored at 0 (use 2000 against limit 1000 gives 0). It is nullopt when no group has a limit or
  // a use cannot be read. In v2, memory.stat's inactive_file is taken off the use: 900000 - 600000
  // = 300000 used leaves 700000.
  std::optional<std::uint64_t> memory_left;
  // The CPU limit is quota over period, the smallest along the path: 150000 / 100000 = 1.5, and a
  // parent at 1.0 caps a child at 3.0. A quota of "max" or -1 sets no limit.
  std::optional<double> cpu_limit;
};

// "each group's own cache" takes 5000 - (4000 - 1000) = 2000 over 3000 - (2500 - 2400) = 2900.
// Inactive cache above the use, or an inactive_file that is not a number, leaves the use whole,
// which gives 4000 in both groups. v1 subtracts total_inactive_file: 8000000 - (3000000 -
// 2000000). A path of "/../sibling" reads the mount root instead: 8000 - 1000.
const LimitCase kCases[] = {
    {"v2 own group",
     "0::/user.slice/run-1.scope\n",
     kV2Mount,
     {{"sys/fs/cgroup/user.slice/run-1.scope/memory.max", "1000000\n"},
      {"sys/fs/cgroup/user.slice/run-1.scope/memory.current", "250000\n"},
      {"sys/fs/cgroup/user.slice/run-1.scope/cpu.max", "150000 100000\n"}},
     750000,
     1.5},
    {"v2 limits of the groups above",
     "0::/user.slice/run-1.scope\n",
     kV2Mount,
     {{"sys/fs/cgroup/user.slice/memory.max", "600000\n"},
      {"sys/fs/cgroup/user.slice/memory.current", "500000\n"},
      {"sys/fs/cgroup/user.slice/cpu.max", "100000 100000\n"},
      {"sys/fs/cgroup/user.slice/run-1.scope/memory.max", "max\n"},
      {"sys/fs/cgroup/user.slice/run-1.scope/memory.current", "250000\n"},
      {"sys/fs/cgroup/user.slice/run-1.scope/cpu.max", "300000 100000\n"}},
     100000,
     1.0},
    {"v2 in a namespace of its own",
     "0::/\n",
     kV2Mount,
     {{"sys/fs/cgroup/memory.max", "4096\n"},
      {"sys/fs/cgroup/memory.current", "1024\n"},
      {"sys/fs/cgroup/cpu.max", "max 100000\n"}},
     3072,
     std::nullopt},
    {"v2 without limits",
     "0::/a\n",
     kV2Mount,
     {{"sys/fs/cgroup/a/memory.max", "max\n"},
      {"sys/fs/cgroup/a/memory.current", "1024\n"},
      {"sys/fs/cgroup/a/cpu.max", "max 100000\n"}},
     std::nullopt,
     std::nullopt},
    {"use past the limit",
     "0::/a\n",
     kV2Mount,
     {{"sys/fs/cgroup/a/memory.max", "1000\n"}, {"sys/fs/cgroup/a/memory.current", "2000\n"}},
     0,
     std::nullopt},
    {"v1 own group",
     kV1Groups,
     kV1Mounts,
     {{"sys/fs/cgroup/memory/memory.limit_in_bytes", kV1Unlimited},
      {"sys/fs/cgroup/memory/memory.usage_in_bytes", "900000000"},
      {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "8000000\n"},
      {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", "3000000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
      {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "50000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
     5000000,
     0.5},
    {"v1 in a container, its group mounted as the root",
     "4:memory:/docker/abc\n2:cpu,cpuacct:/docker/abc\n",
     "1203 1195 0:32 /docker/abc /sys/fs/cgroup/memory ro,nosuid - cgroup cgroup rw,memory\n"
     "1204 1195 0:29 /docker/abc /sys/fs/cgroup/cpu ro,nosuid - cgroup cgroup rw,cpu,cpuacct\n",
     {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "2000\n"},
      {"sys/fs/cgroup/memory/memory.usage_in_bytes", "500\n"},
      {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "200000\n"},
      {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
     1500,
     2.0},
    {"v1 controllers beside an empty v2 hierarchy",
     "0::/\n" + kV1Groups,
     kV1Mounts + "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "7000\n"},
      {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", "1000\n"}},
     6000,
     std::nullopt},
    {"mount point with a blank",
     "0::/a\n",
     "30 23 0:26 / /sys/fs/my\\040groups rw - cgroup2 cgroup2 rw\n",
     {{"sys/fs/my groups/a/memory.max", "5000\n"}, {"sys/fs/my groups/a/memory.current", "1\n"}},
     4999,
     std::nullopt},
    {"own group outside the namespace",
     "0::/../sibling\n",
     kV2Mount,
     {{"sys/fs/cgroup/memory.max", "8000\n"},
      {"sys/fs/cgroup/memory.current", "1000\n"},
      {"sys/fs/sibling/memory.max", "10\n"},
      {"sys/fs/sibling/memory.current", "1\n"}},
     7000,
     std::nullopt},
    {"v2 inactive page cache left out of the use",
     "0::/user.slice/run-1.scope\n",
     kV2Mount,
     {{"sys/fs/cgroup/user.slice/run-1.scope/memory.max", "1000000\n"},
      {"sys/fs/cgroup/user.slice/run-1.scope/memory.current", "900000\n"},
      {"sys/fs/cgroup/user.slice/run-1.scope/memory.stat",
       "anon 100000\nfile 800000\nactive_file 200000\ninactive_file 600000\n"}},
     700000,
     std::nullopt},
    {"v2 each group's own cache, the tightest wins",
     "0::/a/b\n",
     kV2Mount,
     {{"sys/fs/cgroup/a/memory.max", "5000\n"},
      {"sys/fs/cgroup/a/memory.current", "4000\n"},
      {"sys/fs/cgroup/a/memory.stat", "inactive_file 1000\n"},
      {"sys/fs/cgroup/a/b/memory.max", "3000\n"},
      {"sys/fs/cgroup/a/b/memory.current", "2500\n"},
      {"sys/fs/cgroup/a/b/memory.stat", "inactive_file 2400\n"}},
     2000,
     std::nullopt},
    {"v2 more inactive cache than use, or a stat without it",
     "0::/a/b\n",
     kV2Mount,
     {{"sys/fs/cgroup/a/memory.max", "5000\n"},
      {"sys/fs/cgroup/a/memory.current", "1000\n"},
      {"sys/fs/cgroup/a/memory.stat", "inactive_file 9000\n"},
      {"sys/fs/cgroup/a/b/memory.max", "6000\n"},
      {"sys/fs/cgroup/a/b/memory.current", "2000\n"},
      {"sys/fs/cgroup/a/b/memory.stat", "total_inactive_file 1500\ninactive_file x\n"}},
     4000,
     std::nullopt},
    {"v1 the cache of the group and those inside it",
     kV1Groups,
     kV1Mounts,
     {{"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "8000000\n"},
      {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", "3000000\n"},
      {"sys/fs/cgroup/memory/job/memory.stat",
       "cache 2500000\ninactive_file 100000\ntotal_cache 2500000\n"
       "total_inactive_file 2000000\n"}},
     7000000,
     std::nullopt},
    {"unreadable use",
     "0::/a\n",
     kV2Mount,
     {{"sys/fs/cgroup/a/memory.max", "5000\n"}},
     std::nullopt,
     std::nullopt},
    {"no hierarchy mounted",
     "0::/a\n",
     "",
     {{"sys/fs/cgroup/a/memory.max", "5000\n"}},
     std::nullopt,
     std::nullopt},
    {"other controllers only",
     "7:pids:/job\n",
     kV1Mounts,
     {{"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "7000\n"},
      {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", "1000\n"}},
     std::nullopt,
     std::nullopt},
};

TEST(ControlGroup, LimitsOfTheOwnGroupAndThoseAbove) {
  for (const LimitCase& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::Scratch scratch;
    std::map<std::string, std::string> files = c.files;
    // The proc files join the map so that a single loop writes the whole tree.
    files["proc/self/cgroup"] = c.groups;
    files["proc/self/mountinfo"] = c.mountinfo;
    for (const auto& [name, content] : files) {
      const fs::path path = scratch.dir() / name;
      // Parent directories are made first, because ofstream does not create them.
      fs::create_directories(path.parent_path());
      std::ofstream(path) << content;
    }
    // Both functions take the root of the tree to read: proc/self files and mount points such as
    // /sys/fs/cgroup are resolved beneath scratch.dir(). A v1 mount whose root is the group's own
    // path, /docker/abc, maps that group to the mount point itself, giving 2000 - 500 = 1500. A
    // "\040" in a mount point is read as a blank.
    EXPECT_EQ(control_group_memory_left(scratch.dir()), c.memory_left);
    EXPECT_EQ(control_group_cpu_limit(scratch.dir()), c.cpu_limit);
  }
}

}  // namespace
}  // namespace orvanel::platform

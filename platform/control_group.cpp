// Finding the process's own control groups through /proc and reading their limit files.
#include "platform/control_group.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::platform {
namespace {

namespace fs = std::filesystem;

// A hierarchy holds a controller in v1 when the controller is named on it; the single v2
// hierarchy holds every controller.
enum class Version { v1, v2 };

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool names(std::string_view list, std::string_view controller) {
  const std::vector<std::string_view> controllers = split(list, ',');
  return std::find(controllers.begin(), controllers.end(), controller) != controllers.end();
}

// Mountinfo writes a blank, tab, line end or backslash in a path as \ and three octal digits.
std::string unescaped(std::string_view field) {
  std::string text;
  for (std::size_t k = 0; k < field.size(); ++k) {
    const auto octal = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    if (field[k] == '\\' && k + 3 < field.size() && octal(k + 1) && octal(k + 2) && octal(k + 3)) {
      text += static_cast<char>((field[k + 1] - '0') * 64 + (field[k + 2] - '0') * 8 +
                                (field[k + 3] - '0'));
      k += 3;
    } else {
      text += field[k];
    }
  }
  return text;
}

// The path of the process's own group in the hierarchy, from the lines "ID:controllers:path"
// of proc/self/cgroup; v2 has the line "0::path".
std::optional<std::string> own_group(const fs::path& root, std::string_view controller,
                                     Version version) {
  std::ifstream groups(root / "proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string_view id = std::string_view(line).substr(0, first);
    const std::string_view controllers =
        std::string_view(line).substr(first + 1, second - first - 1);
    const bool wanted =
        version == Version::v2 ? id == "0" && controllers.empty() : names(controllers, controller);
    if (wanted) return line.substr(second + 1);
  }
  return std::nullopt;
}

// Where the hierarchy is mounted: which of its groups is the mount's root, and the mount point.
struct Mount {
  std::string group;
  std::string point;
};

// From proc/self/mountinfo, whose lines read "ID PARENT DEVICE ROOT POINT OPTIONS [TAGS...] -
// TYPE SOURCE SUPER-OPTIONS"; the first mount of the hierarchy counts.
std::optional<Mount> hierarchy_mount(const fs::path& root, std::string_view controller,
                                     Version version) {
  std::ifstream mounts(root / "proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    const std::vector<std::string_view> fields = split(line, ' ');
    if (fields.size() < 10) continue;
    const auto dash = std::find(fields.begin() + 6, fields.end(), "-");
    if (fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    const bool wanted =
        version == Version::v2 ? type == "cgroup2" : type == "cgroup" && names(dash[3], controller);
    if (wanted) return Mount{unescaped(fields[3]), unescaped(fields[4])};
  }
  return std::nullopt;
}

// The directories of the groups whose limits hold for the process in the hierarchy: the
// mount's root group first, then each group below it down to the process's own. A group the
// mount does not show (outside a namespace) leaves the mount's root alone.
std::vector<fs::path> limiting_groups(const fs::path& root, std::string_view controller,
                                      Version version) {
  const std::optional<std::string> group = own_group(root, controller, version);
  const std::optional<Mount> mount = hierarchy_mount(root, controller, version);
  if (!group || !mount) return {};
  fs::path below;
  if (mount->group == "/" || *group == mount->group || group->starts_with(mount->group + "/")) {
    below = fs::path(group->substr(mount->group == "/" ? 0 : mount->group.size())).relative_path();
  }
  if (std::find(below.begin(), below.end(), fs::path("..")) != below.end()) below.clear();
  fs::path directory = root / fs::path(mount->point).relative_path();
  std::vector<fs::path> directories = {directory};
  for (const fs::path& part : below) directories.push_back(directory /= part);
  return directories;
}

// The first two words of a file, empty when it cannot be read.
std::vector<std::string> words(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> found;
  for (std::string word; found.size() < 2 && in >> word;) found.push_back(word);
  return found;
}

// A whole number written in decimal digits alone ("max" and "-1" are none).
std::optional<std::uint64_t> number(const std::vector<std::string>& words, std::size_t index) {
  if (index >= words.size()) return std::nullopt;
  const std::string& word = words[index];
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// The value of `key` in a file of "key value" lines (memory.stat).
std::optional<std::uint64_t> keyed_number(const fs::path& file, std::string_view key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string_view> fields = split(line, ' ');
    if (fields.size() == 2 && fields[0] == key) return number({std::string(fields[1])}, 0);
  }
  return std::nullopt;
}

template <typename Value>
void keep_least(std::optional<Value>& least, Value value) {
  least = least ? std::min(*least, value) : value;
}

}  // namespace

std::optional<std::uint64_t> control_group_memory_left(const fs::path& root) {
  std::optional<std::uint64_t> least;
  const auto consider = [&](Version version, const char* limit_file, const char* usage_file,
                            std::string_view reclaimable_key) {
    for (const fs::path& directory : limiting_groups(root, "memory", version)) {
      const std::optional<std::uint64_t> limit = number(words(directory / limit_file), 0);
      std::optional<std::uint64_t> usage = number(words(directory / usage_file), 0);
      if (!limit || !usage) continue;
      // The use counts the page cache, the matrix file just read among it; the kernel drops
      // its inactive part before it refuses memory to the group.
      const std::optional<std::uint64_t> reclaimable =
          keyed_number(directory / "memory.stat", reclaimable_key);
      if (reclaimable) *usage -= std::min(*usage, *reclaimable);
      keep_least(least, *limit > *usage ? *limit - *usage : 0);
    }
  };
  // In v1 the group's use includes the groups inside it, so their cache counts too ("total_").
  consider(Version::v1, "memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file");
  consider(Version::v2, "memory.max", "memory.current", "inactive_file");
  return least;
}

std::optional<double> control_group_cpu_limit(const fs::path& root) {
  std::optional<double> least;
  const auto consider = [&](std::optional<std::uint64_t> quota,
                            std::optional<std::uint64_t> period) {
    if (quota && period && *quota > 0 && *period > 0) {
      keep_least(least, static_cast<double>(*quota) / static_cast<double>(*period));
    }
  };
  for (const fs::path& directory : limiting_groups(root, "cpu", Version::v1)) {
    consider(number(words(directory / "cpu.cfs_quota_us"), 0),
             number(words(directory / "cpu.cfs_period_us"), 0));
  }
  for (const fs::path& directory : limiting_groups(root, "cpu", Version::v2)) {
    const std::vector<std::string> maximum = words(directory / "cpu.max");
    consider(number(maximum, 0), number(maximum, 1));
  }
  return least;
}

}  // namespace orvanel::platform

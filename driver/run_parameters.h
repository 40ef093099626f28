// The five parameters of a run, from a parameter file or from the keyboard.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "textio/outcome.h"

namespace orvanel::driver {

struct RunParameters {
  std::string matrix_file;  // used exactly as obtained
  std::int32_t n = 0;       // the number of objects
  std::int32_t min_n1 = 0;  // minimum number of objects in group 1
  std::int32_t min_n2 = 0;  // minimum number of objects in group 2
  std::int32_t permutations = 0;
  std::int32_t threads = 0;  // threads of the scan and the zones; 0: default_thread_count()
};

// The splits of a scan: n1 = min_n1, min_n1 + 1, ... while n - n1 stays at least min_n2, and
// always at least one.
inline std::int64_t split_count(const RunParameters& parameters) {
  const std::int64_t splits =
      static_cast<std::int64_t>(parameters.n) - parameters.min_n1 - parameters.min_n2 + 1;
  return splits > 1 ? splits : 1;
}

// Non-empty command text names a parameter file (trimmed of blanks), read without questions
// and echoed; empty command text asks at the console, asking again for a group minimum below 1.
// Fails when the parameter file cannot be opened, and when redirected standard input runs out
// before a valid group minimum.
textio::Outcome<RunParameters> read_run_parameters(const std::string& command_text);

// The five values as a parameter-file run shows them, then an empty line.
void echo_parameters(const RunParameters& parameters);

// Whether the group sizes of the first split and of the last one the scan reaches fit 32 bits.
inline bool group_sizes_in_range(const RunParameters& parameters) {
  const auto fits_int32 = [](std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
  };
  const std::int64_t n = parameters.n;
  const std::int64_t first_n1 = parameters.min_n1;
  const std::int64_t last_n1 = std::max(first_n1, n - parameters.min_n2);
  return fits_int32(n - first_n1) && fits_int32(last_n1) && fits_int32(n - last_n1);
}

// The command text without the blanks (character 32 only) at either end.
std::string trim_blanks(const std::string& text);

}  // namespace orvanel::driver

// The zone search as text: its section of the screen and the records of the zones result file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "stats/zones.h"
#include "textio/split_values.h"

namespace orvanel::textio {

// How the zone search was run, as the section tells it.
struct ZoneSettings {
  std::int32_t permutations = 0;  // the run's count; none when 0 or less
  double alpha = 0.05;
  stats::ZoneMinima minima;  // as the run gave them; values below 1 count as 1
  stats::ZoneStatistic statistic = stats::ZoneStatistic::rank;
};

// The statistic as the section, the zones result file and the chart name it.
std::string statistic_name(stats::ZoneStatistic statistic);

// The lines of the section, without line ends: an empty line, a title, notes where the
// permutations cannot give a small p or nothing can be split, the table of tests (fixed width,
// like the table of splits) and the table of zones, with their first and last labels when
// `labels` is not empty.
std::vector<std::string> zone_section(const stats::ZoneSearch& search, const ZoneSettings& settings,
                                      const std::vector<std::string>& labels);

// The records of the zones result file, cells ready for ResultFile::write_record: a header,
// then one "split" record per split of the scan, one "test" record per test of the zone
// search and one "zone" record per zone, the statistic `statistic` named in the splits' and
// the tests'. A cell that does not apply is NA; labels are quoted as CSV readers expect.
std::vector<std::vector<std::string>> zone_records(std::span<const SplitValues> splits,
                                                   const stats::ZoneSearch& search, std::int32_t n,
                                                   const std::vector<std::string>& labels,
                                                   stats::ZoneStatistic statistic);

}  // namespace orvanel::textio

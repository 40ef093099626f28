// The zone section of the screen and the records of the zones result file.
#include "textio/zone_report.h"

#include <algorithm>
#include <cmath>

#include "textio/console.h"
#include "textio/format_fixed.h"
#include "textio/result_file.h"

namespace orvanel::textio {
namespace {

// Marks every cell or field that does not apply, both on the screen and in the result file.
constexpr std::string_view kNotApplicable = "NA";

// Uses the singular only for exactly 1; callers reach it only with a count above 0.
std::string count_text(std::int32_t permutations) {
  return permutations == 1 ? "1 permutation" : std::to_string(permutations) + " permutations";
}

// Why the tests could not accept a break, or could not reach 0.05, when the permutations are
// too few: the smallest scan-wide p is 1 / (P + 1).
std::vector<std::string> permutation_notes(const ZoneSettings& settings) {
  // A count of 0 or less is treated as no permutations at all.
  if (settings.permutations <= 0) {
    return {"Note: no permutations, so every scan-wide p is 1 and no break is accepted"};
  }
  // For example, 9 permutations give 1/10 = 0.1 and 19 give 1/20 = 0.05.
  const double smallest = 1.0 / (static_cast<double>(settings.permutations) + 1.0);
  const std::string start = "Note: with " + count_text(settings.permutations) +
                            " a scan-wide p is at least " +
                            single_cell(static_cast<float>(smallest));
  // Alpha is checked first, so only one note is given. With 9 permutations and alpha 0.05, no
  // break can be accepted. With alpha 0.2 the second note appears instead. With 19 permutations,
  // 0.05 is not above 0.05, so there is no note.
  if (smallest > settings.alpha) {
    return {start + ", above alpha: no break can be accepted"};
  }
  if (smallest > 0.05) return {start + " and cannot reach 0.05"};
  return {};
}

// ' "first label" - "last label"', or nothing without labels.
std::string label_pair(const std::vector<std::string>& labels, std::int32_t first,
                       std::int32_t last) {
  // `first` and `last` are 1-based object numbers, so `labels` must hold at least `last` entries
  // when it is not empty.
  if (labels.empty()) return "";
  std::string text = " \"";
  text += printable(labels[static_cast<std::size_t>(first - 1)]);
  text += "\" - \"";
  text += printable(labels[static_cast<std::size_t>(last - 1)]);
  text += '"';
  return text;
}

// The statistic's column in the table of tests.
std::string statistic_column(stats::ZoneStatistic statistic) {
  return statistic == stats::ZoneStatistic::rank ? "z(R)" : "Q";
}

// One fixed-width row of the table of tests, in the same column order as the header built in
// zone_section.
std::string test_row(const stats::SegmentTest& test) {
  // The distance statistic has no R: a right-aligned NA in its field.
  const std::string r = std::isnan(test.r) ? std::string("      ") + std::string(kNotApplicable)
                                           : format_fixed(test.r, 2, 5);
  std::string row = format_fixed(test.first, 5, 0) + " " + format_fixed(test.last, 5, 0) + " " +
                    format_fixed(test.after, 5, 0) + " " + r + " " +
                    format_fixed(test.statistic, 4, 3) + " " + format_fixed(test.p, 1, 5) + " ";
  const std::string verdict = test.accepted ? "yes" : "no";
  // Right-aligns the verdict in nine characters: "yes" gets six spaces and "no" seven.
  return row + std::string(9 - verdict.size(), ' ') + verdict;
}

// Narrows to float so doubles print the same way as the float cells of the splits.
std::string number_cell(double value) { return single_cell(static_cast<float>(value)); }

std::string optional_number_cell(double value) {
  // NaN is how a value that was not computed is marked, and it becomes an NA cell.
  return std::isnan(value) ? std::string(kNotApplicable) : number_cell(value);
}

// The labels of the objects first and last, or two NA cells.
std::vector<std::string> label_cells(const std::vector<std::string>& labels, std::int32_t first,
                                     std::int32_t last) {
  // Two NA cells keep a record's cell count the same with or without labels.
  if (labels.empty()) return {std::string(kNotApplicable), std::string(kNotApplicable)};
  return {text_cell(labels[static_cast<std::size_t>(first - 1)]),
          text_cell(labels[static_cast<std::size_t>(last - 1)])};
}

// Appends first_label and last_label after the ten leading cells, matching the header's column
// order.
std::vector<std::string> labelled_record(std::vector<std::string> cells,
                                         const std::vector<std::string>& labels, std::int32_t first,
                                         std::int32_t last) {
  for (std::string& cell : label_cells(labels, first, last)) cells.push_back(std::move(cell));
  return cells;
}

}  // namespace

// Any statistic other than rank is named energy distance.
std::string statistic_name(stats::ZoneStatistic statistic) {
  return statistic == stats::ZoneStatistic::rank ? "standardised R" : "energy distance";
}

std::vector<std::string> zone_section(const stats::ZoneSearch& search, const ZoneSettings& settings,
                                      const std::vector<std::string>& labels) {
  const std::string permutations =
      settings.permutations > 0 ? count_text(settings.permutations) : "no permutations";
  std::vector<std::string> lines = {
      "", "Scan-wide test of the best split by " + statistic_name(settings.statistic) + " (" +
              permutations + ", alpha = " + single_cell(static_cast<float>(settings.alpha)) + ")"};
  if (search.tests.empty()) {
    // Each minimum below 1 counts as 1, the two are added, and the result is raised to at least 3.
    // For example, minima 2 and 4 give 6, and minima 0 and 1 give 2, raised to 3.
    const std::int64_t needed =
        std::max<std::int64_t>(3, static_cast<std::int64_t>(std::max(settings.minima.group1, 1)) +
                                      std::max(settings.minima.group2, 1));
    lines.push_back("Note: too few objects to split: a segment needs at least " +
                    std::to_string(needed) + " of them");
  } else {
    for (std::string& note : permutation_notes(settings)) lines.push_back(std::move(note));
    const std::string column = statistic_column(settings.statistic);
    // The statistic's name is right-aligned in eight characters: "z(R)" gets four spaces and "Q"
    // seven.
    lines.push_back("first  last after        R " + std::string(8 - column.size(), ' ') + column +
                    " p(scan)  accepted");
    lines.emplace_back(kRuleLine);
    for (const stats::SegmentTest& test : search.tests) lines.push_back(test_row(test));
    lines.emplace_back(kRuleLine);
  }
  lines.emplace_back("");
  lines.emplace_back(" zone first  last");
  // Zones are numbered from 1 in the order search.zones holds them.
  std::int32_t number = 0;
  for (const stats::Zone& zone : search.zones) {
    lines.push_back(format_fixed(++number, 5, 0) + " " + format_fixed(zone.first, 5, 0) + " " +
                    format_fixed(zone.last, 5, 0) + label_pair(labels, zone.first, zone.last));
  }
  return lines;
}

// Every record has fourteen cells, matching the header: ten leading cells, two labels, the
// statistic's name and its value T.
std::vector<std::vector<std::string>> zone_records(std::span<const SplitValues> splits,
                                                   const stats::ZoneSearch& search, std::int32_t n,
                                                   const std::vector<std::string>& labels,
                                                   stats::ZoneStatistic statistic) {
  const std::string na(kNotApplicable);
  const std::string name = text_cell(statistic_name(statistic));
  std::vector<std::vector<std::string>> records = {
      {text_cell("kind"), text_cell("first"), text_cell("last"), text_cell("after"),
       text_cell("n1"), text_cell("n2"), text_cell("R"), text_cell("p"), text_cell("p_scan"),
       text_cell("accepted"), text_cell("first_label"), text_cell("last_label"),
       text_cell("statistic"), text_cell("T")}};
  for (const SplitValues& split : splits) {
    // A split always spans objects 1 to n, with `after` equal to n1. The p column holds the
    // split's own p, and `accepted` is NA.
    std::vector<std::string> record = labelled_record(
        {text_cell("split"), integer_cell(1), integer_cell(n), integer_cell(split.n1),
         integer_cell(split.n1), integer_cell(split.n2), single_cell(split.r),
         single_cell(split.p.to_float()), optional_number_cell(split.p_scan), na},
        labels, 1, n);
    // The name is given only when the split has a statistic, so a NaN statistic leaves both the
    // name and T as NA.
    record.push_back(std::isnan(split.statistic) ? na : name);
    record.push_back(optional_number_cell(split.statistic));
    records.push_back(std::move(record));
  }
  for (const stats::SegmentTest& test : search.tests) {
    // The group sizes follow from the bounds. For example, first 3, after 7 and last 12 give n1 =
    // 7 - 3 + 1 = 5 and n2 = 12 - 7 = 5. A test's p goes in p_scan and its p column is NA.
    std::vector<std::string> record =
        labelled_record({text_cell("test"), integer_cell(test.first), integer_cell(test.last),
                         integer_cell(test.after), integer_cell(test.after - test.first + 1),
                         integer_cell(test.last - test.after), optional_number_cell(test.r), na,
                         number_cell(test.p), test.accepted ? "TRUE" : "FALSE"},
                        labels, test.first, test.last);
    record.push_back(name);
    record.push_back(number_cell(test.statistic));
    records.push_back(std::move(record));
  }
  // A zone record carries only its bounds and labels; every statistic cell is NA.
  for (const stats::Zone& zone : search.zones) {
    std::vector<std::string> record =
        labelled_record({text_cell("zone"), integer_cell(zone.first), integer_cell(zone.last), na,
                         na, na, na, na, na, na},
                        labels, zone.first, zone.last);
    record.push_back(na);
    record.push_back(na);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace orvanel::textio

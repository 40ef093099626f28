// The zones step after the summary: the zone search, then its section on the screen, the zones
// result file and the chart.
#include "driver/zones.h"

#include <optional>
#include <vector>

#include "driver/thread_count.h"
#include "driver/zone_search.h"
#include "textio/console.h"
#include "textio/plot_file.h"
#include "textio/result_file.h"
#include "textio/svg_plot.h"
#include "textio/zone_report.h"

namespace orvanel::driver {
namespace {

stats::ZoneMinima minima_of(const RunParameters& parameters) {
  return {parameters.min_n1, parameters.min_n2};
}

// Creates the file and writes every record; a file that cannot be created gets its failure line
// and no records, and a failed close reports the file as incomplete, so the run goes on either
// way.
void write_zones_file(const std::string& name,
                      const std::vector<std::vector<std::string>>& records) {
  textio::Outcome<textio::ResultFile> file = textio::ResultFile::create(name);
  if (!file.ok()) {
    textio::write_line(file.failure().message);
    return;
  }
  for (const std::vector<std::string>& record : records) file.value().write_record(record);
  if (!file.value().close()) textio::write_line(file.value().incomplete_message());
}

}  // namespace

// Example: "c:\\runs\\x.out" has its last separator at index 6, so the name starts at 7; the dot
// at 8 lies past it, giving "c:\\runs\\x.zones.csv".
std::string zones_file_name(const std::string& result_file) {
  // Windows takes '\\' as a separator too, and a drive's ':' ("d:run").
  const std::size_t slash = result_file.find_last_of("/\\:");
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = result_file.find_last_of('.');
  // A dot that begins the name (".out") is no extension.
  const bool has_extension = dot != std::string::npos && dot > name_start;
  // With no separator and no dot, the whole name keeps its text and gains the suffix.
  return (has_extension ? result_file.substr(0, dot) : result_file) + ".zones.csv";
}

void report_zones(const CommandLine& command_line, const RunParameters& parameters,
                  const LoadedMatrix& matrix, const stats::SquareMatrix& ranks,
                  std::span<const SplitResult> splits, std::uint64_t run_key,
                  const stats::SegmentTest* whole) {
  std::optional<stats::ZoneSearch> search;
  // A failed search prints its memory line and leaves `search` empty, so the run still reports the
  // splits and draws the chart, only without the zone results.
  if (command_line.zones) {
    textio::Outcome<stats::ZoneSearch> searched =
        search_zones(matrix.dissimilarities, ranks, splits, parameters, command_line.alpha,
                     command_line.zones_statistic, run_key,
                     {.threads = thread_count(parameters.threads)}, whole);
    if (searched.ok()) {
      search = std::move(searched.value());
    } else {
      textio::write_line(searched.failure().message);
    }
  }
  // Made even without a search, because the chart needs the splits; the p of the whole sequence's
  // test is added only when the search covered the sequence from 1 to n.
  const std::vector<textio::SplitValues> values =
      split_values(splits, search ? &*search : nullptr, parameters.n);
  if (search) {
    const textio::ZoneSettings settings{parameters.permutations, command_line.alpha,
                                        minima_of(parameters), command_line.zones_statistic};
    for (const std::string& line : textio::zone_section(*search, settings, matrix.labels)) {
      textio::write_line(line);
    }
    write_zones_file(zones_file_name(command_line.result_file),
                     textio::zone_records(values, *search, parameters.n, matrix.labels,
                                          command_line.zones_statistic));
  }
  // An empty plot file name means no chart was asked for.
  if (command_line.plot_file.empty()) return;
  textio::PlotData plot{parameters.matrix_file,      parameters.n,       values,
                        search.has_value(),          command_line.alpha, {},
                        command_line.zones_statistic};
  if (search) {
    for (const stats::SegmentTest& test : search->tests) {
      // Each accepted test splits its segment after `after`, and that position is drawn as a break
      // on the chart.
      if (test.accepted) plot.breaks.push_back(test.after);
    }
  }
  if (const std::optional<textio::Failure> failure =
          textio::write_plot_file(command_line.plot_file, textio::svg_plot(plot))) {
    textio::write_line(failure->message);
  }
}

}  // namespace orvanel::driver

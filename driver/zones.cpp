// The zones step: the permutations of each test spread over threads, and the reports.
#include "driver/zones.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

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

// The tally of the permutations 0..P-1 of one segment, cut into one contiguous range per
// thread. Tallies are counts, so their sum does not depend on the cut.
std::vector<std::int64_t> tally_on_threads(const stats::SegmentSweep& sweep,
                                           const stats::Observed& observed, std::uint64_t key,
                                           std::int64_t permutations, std::int32_t threads) {
  const std::int64_t parts =
      std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(permutations, 1));
  std::vector<std::vector<std::int64_t>> tallies(static_cast<std::size_t>(parts));
  const auto run_part = [&](std::int64_t part) {
    tallies[static_cast<std::size_t>(part)] = stats::tally_null(
        sweep, observed, key, permutations * part / parts, permutations * (part + 1) / parts);
  };
  {
    std::vector<std::jthread> workers;
    std::int64_t part = 1;
    for (; part < parts; ++part) {
      try {
        workers.emplace_back(run_part, part);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: this thread runs the rest
      }
    }
    for (std::int64_t rest = part; rest < parts; ++rest) run_part(rest);
    run_part(0);
  }
  std::vector<std::int64_t> tally(observed.sorted_rs.size() + 1, 0);
  for (const std::vector<std::int64_t>& part_tally : tallies) {
    for (std::size_t c = 0; c < tally.size(); ++c) tally[c] += part_tally[c];
  }
  return tally;
}

// The splits as the reports show them, with the adjusted p of the whole sequence's test where
// it admits the split.
std::vector<textio::SplitValues> split_values(std::span<const SplitResult> splits,
                                              const stats::ZoneSearch* search, std::int32_t n) {
  const stats::SegmentTest* whole = nullptr;
  if (search != nullptr && !search->tests.empty() && search->tests.front().first == 1 &&
      search->tests.front().last == n) {
    whole = &search->tests.front();
  }
  std::vector<textio::SplitValues> values;
  for (const SplitResult& split : splits) {
    textio::SplitValues value{split.n1, split.n2, split.r, split.p};
    if (whole != nullptr) {
      const std::int64_t k = static_cast<std::int64_t>(split.n1) - whole->smallest_split;
      if (k >= 0 && k < static_cast<std::int64_t>(whole->split_p.size())) {
        value.p_scan = whole->split_p[static_cast<std::size_t>(k)];
      }
    }
    values.push_back(value);
  }
  return values;
}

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

std::string zones_file_name(const std::string& result_file) {
  const std::size_t slash = result_file.find_last_of('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = result_file.find_last_of('.');
  // A dot that begins the name (".out") is no extension.
  const bool has_extension = dot != std::string::npos && dot > name_start;
  return (has_extension ? result_file.substr(0, dot) : result_file) + ".zones.csv";
}

textio::Outcome<stats::ZoneSearch> search_zones(const stats::SquareMatrix& dissimilarities,
                                                const stats::SquareMatrix& ranks,
                                                const RunParameters& parameters, double alpha,
                                                std::uint64_t run_key, std::int32_t threads) {
  const std::int32_t n = parameters.n;
  const stats::ZoneMinima minima = minima_of(parameters);
  std::int32_t dimension = n;  // of the segment being ranked, for the memory failure
  const auto test = [&](std::int32_t first, std::int32_t last) {
    // The whole sequence is ranked already; a part is ranked on its own.
    std::optional<stats::SquareMatrix> own_ranks;
    if (first != 1 || last != n) {
      dimension = last - first + 1;
      own_ranks = stats::segment_ranks(dissimilarities, first, last);
    }
    const stats::SegmentSweep sweep(own_ranks ? *own_ranks : ranks, minima);
    const stats::Observed observed = stats::observe(sweep);
    const std::vector<std::int64_t> tally =
        tally_on_threads(sweep, observed, stats::segment_key(run_key, first, last),
                         parameters.permutations, threads);
    return stats::segment_test(first, last, sweep, observed, tally, parameters.permutations);
  };
  try {
    return stats::find_zones(n, minima, alpha, test);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return no_memory(dimension);
}

void report_zones(const CommandLine& command_line, const RunParameters& parameters,
                  const LoadedMatrix& matrix, const stats::SquareMatrix& ranks,
                  std::span<const SplitResult> splits, std::uint64_t run_key) {
  std::optional<stats::ZoneSearch> search;
  if (command_line.zones) {
    textio::Outcome<stats::ZoneSearch> searched =
        search_zones(matrix.dissimilarities, ranks, parameters, command_line.alpha, run_key,
                     parameters.threads > 0 ? parameters.threads : default_thread_count());
    if (searched.ok()) {
      search = std::move(searched.value());
    } else {
      textio::write_line(searched.failure().message);
    }
  }
  const std::vector<textio::SplitValues> values =
      split_values(splits, search ? &*search : nullptr, parameters.n);
  if (search) {
    const textio::ZoneSettings settings{parameters.permutations, command_line.alpha,
                                        minima_of(parameters)};
    for (const std::string& line : textio::zone_section(*search, settings, matrix.labels)) {
      textio::write_line(line);
    }
    write_zones_file(zones_file_name(command_line.result_file),
                     textio::zone_records(values, *search, parameters.n, matrix.labels));
  }
  if (command_line.plot_file.empty()) return;
  textio::PlotData plot{parameters.matrix_file, parameters.n,       values,
                        search.has_value(),     command_line.alpha, {}};
  if (search) {
    for (const stats::SegmentTest& test : search->tests) {
      if (test.accepted) plot.breaks.push_back(test.after);
    }
  }
  if (const std::optional<textio::Failure> failure =
          textio::write_plot_file(command_line.plot_file, textio::svg_plot(plot))) {
    textio::write_line(failure->message);
  }
}

}  // namespace orvanel::driver

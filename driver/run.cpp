// The run flow: parameters, loading, ranking, the table of splits and the summary.
#include "driver/run.h"

#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "driver/command_line.h"
#include "driver/matrix_loading.h"
#include "driver/processes.h"
#include "driver/run_parameters.h"
#include "driver/seed.h"
#include "driver/shared_scan.h"
#include "driver/split_rows.h"
#include "driver/split_scan.h"
#include "driver/table_loading.h"
#include "driver/zones.h"
#include "platform/floating_point.h"
#include "platform/process.h"
#include "stats/largest_r.h"
#include "textio/console.h"
#include "textio/format_fixed.h"
#include "textio/outcome.h"
#include "textio/result_file.h"

namespace orvanel::driver {
namespace {

using namespace orvanel::textio;

// The split with the largest R: among equal maxima the first; a NaN R never counts.
struct LargestR {
  std::optional<SplitResult> split;

  void offer(const SplitResult& candidate) {
    if (stats::takes_largest_r(candidate.r,
                               split ? std::optional<double>(split->r) : std::nullopt)) {
      split = candidate;
    }
  }

  std::string summary() const {
    const double r = split ? split->r : std::numeric_limits<double>::quiet_NaN();
    const std::int32_t n1 = split ? split->n1 : 0;
    const std::int32_t n2 = split ? split->n2 : 0;
    return "max(R)=" + format_fixed(r, 2, 5) + " (n1=" + std::to_string(n1) +
           ", n2=" + std::to_string(n2) + ")";
  }
};

// "Largest R between objects 13 and 14 ("A13" | "A14")": the objects on both sides of the
// split, by their labels.
std::string label_line(const SplitResult& split, const std::vector<std::string>& labels) {
  const auto label = [&](std::int32_t object) {
    // Appended rather than added up: g++ 12 warns of a false overlap in "\"" + text.
    std::string quoted = "\"";
    quoted += printable(labels[static_cast<std::size_t>(object - 1)]);
    quoted += '"';
    return quoted;
  };
  return "Largest R between objects " + std::to_string(split.n1) + " and " +
         std::to_string(split.n1 + 1) + " (" + label(split.n1) + " | " + label(split.n1 + 1) + ")";
}

// How the run on the first process ended: at the failure it shows, or after the summary with
// the result file written whole or not.
struct FlowEnd {
  std::optional<Failure> failure;
  bool results_written = true;
};

// The run on the first process, from the banner to "Press any key...", or to the failure that
// ends it.
FlowEnd run_flow(const CommandLine& command_line) {
  const std::string& command_text = command_line.command_text;
  const bool interactive = command_text.empty() && !command_line.matrix_form();
  // The other processes have no terminal to ask at.
  if (interactive && process_count() > 1) {
    return {Failure{"Error: a run on more than one process needs a parameter file"}};
  }

  stats::RandomSource random;
  if (std::optional<Failure> failure = seed_random(random, command_line.seed)) return {failure};
  // The zones draw from streams of their own, keyed by the source's state once it is seeded,
  // a one-to-one image of the seed: the scan's draws stay as they are.
  const std::uint64_t zones_key = random.state();
  if (interactive) clear_screen();
  write_line(kRuleLine);
  write_line("  Orvanel");
  write_line(kRuleLine);
  write_line_end();

  // A matrix file (or a table) on the command line tells its dimension before the parameters
  // are shown; a parameter file's is checked against the file after them.
  const std::uint64_t bytes_per_element = command_line.shared_permutations
                                              ? shared_bytes_per_element(command_line.zones)
                                              : kScanBytesPerElement;
  RunParameters parameters;
  Outcome<MatrixFile> surveyed = Failure{};
  std::optional<Outcome<LoadedMatrix>> loaded;
  if (command_line.matrix_form()) {
    std::int32_t objects = 0;
    if (command_line.distance) {
      // A table is read whole to count its rows; its memory is checked once they are known.
      loaded = load_table(command_line.matrix_file, std::nullopt, command_line, bytes_per_element);
      if (!loaded->ok()) return {loaded->failure()};
      objects = loaded->value().dissimilarities.dimension();
    } else {
      surveyed = survey_matrix(command_line.matrix_file, std::nullopt);
      if (!surveyed.ok()) return {surveyed.failure()};
      objects = static_cast<std::int32_t>(surveyed.value().objects());
    }
    parameters = {command_line.matrix_file, objects, command_line.min_n1, command_line.min_n2,
                  command_line.permutations};
    echo_parameters(parameters);
  } else {
    Outcome<RunParameters> obtained = read_run_parameters(command_text);
    if (!obtained.ok()) return {obtained.failure()};
    parameters = obtained.value();
  }
  parameters.threads = command_line.threads;
  if (!group_sizes_in_range(parameters))
    return {Failure{"Error: minimum group sizes out of range"}};
  const std::int32_t n = parameters.n;
  if (!loaded && command_line.distance) {
    loaded = load_table(parameters.matrix_file, n, command_line, bytes_per_element);
  } else if (!loaded) {
    if (!surveyed.ok()) surveyed = survey_matrix(parameters.matrix_file, parameters.n);
    if (!surveyed.ok()) return {surveyed.failure()};
    loaded = load_matrix(surveyed.value(), n, bytes_per_element);
  }
  if (!loaded->ok()) return {loaded->failure()};
  LoadedMatrix& matrix = loaded->value();
  const bool shared = command_line.shared_permutations;
  Outcome<RankedMatrix> ranked = rank_for_scan(matrix, n, shared, command_line.zones);
  if (!ranked.ok()) return {ranked.failure()};
  const stats::SquareMatrix& ranks = ranked.value().ranks;

  Outcome<ResultFile> result_file = ResultFile::create(command_line.result_file);
  for (const std::string& notice : matrix.notices) {
    write_line(notice);
    write_line_end();
  }
  if (shared) {
    write_line(shared_orders_note(parameters.permutations));
    write_line_end();
  }
  write_line("   n1    n2     mrb     mrw        R    p(R)");
  if (result_file.ok()) {
    result_file.value().write_record({text_cell("n1"), text_cell("n2"), text_cell("mrb"),
                                      text_cell("mrw"), text_cell("R"), text_cell("p(R)")});
  }
  write_line(kRuleLine);

  LargestR largest;
  // Kept only for the zones and the chart: a plain scan holds no split, however many it has.
  const bool keep_splits = command_line.zones || !command_line.plot_file.empty();
  std::vector<SplitResult> splits;
  const auto on_split = [&](const SplitResult& split) {
    // The record first: a row on the screen is in the file too when a signal ends the run.
    if (result_file.ok()) result_file.value().write_record(split_record(split));
    write_line(table_row(split));
    largest.offer(split);
    if (keep_splits) splits.push_back(split);
  };
  const bool keeps_shared_null =
      shared_orders_test_whole(command_line.zones, command_line.zones_statistic);
  SharedOrdersNull shared_null;
  const ScanStatus scanned =
      shared ? shared_scan_on_every_process(*ranked.value().shared, parameters, zones_key, on_split,
                                            keeps_shared_null ? &shared_null : nullptr)
             : scan_on_every_process(ranks, parameters, random, on_split);
  const bool result_complete = !result_file.ok() || result_file.value().close();
  if (scanned == ScanStatus::out_of_memory) return {no_memory(n)};

  write_line(kRuleLine);
  write_line_end();
  write_line(largest.summary());
  if (largest.split && !matrix.labels.empty())
    write_line(label_line(*largest.split, matrix.labels));
  if (!result_file.ok()) write_line(result_file.failure().message);
  if (!result_complete) write_line(result_file.value().incomplete_message());
  const std::optional<stats::SegmentTest> shared_whole = shared_null.whole_test(splits);
  report_zones(command_line, parameters, matrix, ranks, splits, zones_key,
               shared_whole ? &*shared_whole : nullptr);
  if (interactive) {
    write_line_end();
    write_line("Press any key...");
    wait_for_key();
  }
  return {std::nullopt, result_file.ok() && result_complete};
}

}  // namespace

int run(int argc, const char* const* argv) {
  platform::use_computation_rules();
  // With a standard stream closed and no stand-in to be had, the result file could take its
  // number: end before any file is opened.
  if (!platform::prepare_standard_streams()) return 1;
  const Outcome<CommandLine> parsed = parse_command_line(argc, argv);
  // Answered on every process, without joining them: they need no launcher and no cluster.
  if (parsed.ok() && parsed.value().action == CommandLine::Action::help) {
    write_text(usage_text());
    return 0;
  }
  if (parsed.ok() && parsed.value().action == CommandLine::Action::version) {
    write_line("orvanel " ORVANEL_VERSION);
    return 0;
  }
  const Joined joined = join_processes();
  if (!joined.first) return 0;
  // Scripts see a run on a matrix file that ends at an error line by its status; the
  // parameter-file and interactive forms end with 0.
  const bool matrix_form =
      parsed.ok() ? parsed.value().matrix_form() : names_matrix_file(argc, argv);
  const int error_status = matrix_form ? 1 : 0;
  FlowEnd end;
  if (joined.failure) {
    end.failure = joined.failure;
  } else if (!parsed.ok()) {
    end.failure = parsed.failure();
  } else {
    end = run_flow(parsed.value());
  }
  if (end.failure) write_line(end.failure->message);
  end_run();
  if (!parsed.ok() && !joined.failure) return matrix_form ? 2 : 0;
  return end.failure || !end.results_written ? error_status : 0;
}

}  // namespace orvanel::driver

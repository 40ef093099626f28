// The run flow: parameters, loading, ranking, the table of splits and the summary.
#include "driver/run.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "driver/command_line.h"
#include "driver/matrix_loading.h"
#include "driver/processes.h"
#include "driver/run_parameters.h"
#include "driver/split_scan.h"
#include "driver/table_loading.h"
#include "driver/zones.h"
#include "platform/floating_point.h"
#include "platform/process.h"
#include "stats/rank_transform.h"
#include "textio/console.h"
#include "textio/format_fixed.h"
#include "textio/outcome.h"
#include "textio/result_file.h"

namespace orvanel::driver {
namespace {

using namespace orvanel::textio;

constexpr std::string_view kRuleLine = "--------------------------------------------";

bool fits_int32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// The first split and the last one the scan reaches must be representable.
bool group_sizes_in_range(const RunParameters& parameters) {
  const std::int64_t n = parameters.n;
  const std::int64_t first_n1 = parameters.min_n1;
  const std::int64_t last_n1 = std::max(first_n1, n - parameters.min_n2);
  return fits_int32(n - first_n1) && fits_int32(last_n1) && fits_int32(n - last_n1);
}

void write_row(const SplitResult& split) {
  const std::array<std::string, 6> fields = {
      format_fixed(split.n1, 5, 0),  format_fixed(split.n2, 5, 0),
      format_fixed(split.mrb, 5, 1), format_fixed(split.mrw, 5, 1),
      format_fixed(split.r, 2, 5),   format_fixed(split.p.to_double(), 1, 5)};
  std::string row = fields[0];
  for (std::size_t k = 1; k < fields.size(); ++k) row += " " + fields[k];
  write_line(row);
}

std::vector<std::string> record(const SplitResult& split) {
  return {integer_cell(split.n1), integer_cell(split.n2), single_cell(split.mrb),
          single_cell(split.mrw), single_cell(split.r),   single_cell(split.p.to_float())};
}

// Shows the line and ends the run.
[[noreturn]] void fail(const Failure& failure) {
  write_line(failure.message);
  end_run(0);
}

// The split with the largest R: among equal maxima the first; a NaN R never counts.
struct LargestR {
  std::optional<SplitResult> split;

  void offer(const SplitResult& candidate) {
    if (candidate.r > (split ? split->r : -std::numeric_limits<float>::infinity())) {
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
    return "\"" + printable(labels[static_cast<std::size_t>(object - 1)]) + "\"";
  };
  return "Largest R between objects " + std::to_string(split.n1) + " and " +
         std::to_string(split.n1 + 1) + " (" + label(split.n1) + " | " + label(split.n1 + 1) + ")";
}

}  // namespace

std::optional<std::int32_t> parse_seed(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t{1} << 31) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (!fits_int32(value)) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<Failure> seed_random(stats::RandomSource& random) {
  std::int32_t seed = 0;
  if (const char* text = std::getenv("ORVANEL_SEED")) {
    const std::optional<std::int32_t> parsed = parse_seed(text);
    if (!parsed) return Failure{"Error: ORVANEL_SEED is not a whole number"};
    seed = *parsed;
  } else {
    // Whole seconds, truncated, of the steady clock: CLOCK_MONOTONIC on Linux, the performance
    // counter on Windows.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    seed = static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  }
  random.reseed(seed);
  random.draw();
  return std::nullopt;
}

void run(int argc, const char* const* argv) {
  platform::use_computation_rules();
  // With a standard stream closed and no stand-in to be had, the result file could take its
  // number: end before any file is opened.
  if (!platform::prepare_standard_streams()) end_process(1);
  if (const std::optional<Failure> failure = join_processes()) fail(*failure);
  Outcome<CommandLine> parsed = parse_command_line(argc, argv);
  if (!parsed.ok()) fail(parsed.failure());
  const CommandLine& command_line = parsed.value();
  if (command_line.action == CommandLine::Action::help) {
    write_text(usage_text());
    end_run(0);
  }
  if (command_line.action == CommandLine::Action::version) {
    write_line("orvanel " ORVANEL_VERSION);
    end_run(0);
  }
  const std::string& command_text = command_line.command_text;
  const bool interactive = command_text.empty();
  // The other processes have no terminal to ask at.
  if (interactive && process_count() > 1) {
    fail({"Error: a run on more than one process needs a parameter file"});
  }

  stats::RandomSource random;
  if (const std::optional<Failure> failure = seed_random(random)) fail(*failure);
  // The zones draw from streams of their own, keyed by the source's state right after seeding,
  // a one-to-one image of the seed: the scan's draws stay as they are.
  const std::uint64_t zones_key = random.state();
  if (interactive) clear_screen();
  write_line(kRuleLine);
  write_line("  Orvanel");
  write_line(kRuleLine);
  write_line_end();

  Outcome<RunParameters> obtained = read_run_parameters(command_text);
  if (!obtained.ok()) fail(obtained.failure());
  const RunParameters& parameters = obtained.value();
  if (!group_sizes_in_range(parameters)) fail({"Error: minimum group sizes out of range"});
  const std::int32_t n = parameters.n;
  Outcome<LoadedMatrix> loaded =
      command_line.distance ? load_table(parameters, command_line) : load_matrix(parameters);
  if (!loaded.ok()) fail(loaded.failure());
  const LoadedMatrix& matrix = loaded.value();
  Outcome<stats::SquareMatrix> ranks = create_matrix(n);
  if (!ranks.ok()) fail(ranks.failure());
  stats::rank_transform(matrix.dissimilarities, ranks.value(), n);

  Outcome<ResultFile> result_file = ResultFile::create(command_line.result_file);
  for (const std::string& notice : matrix.notices) {
    write_line(notice);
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
  const ScanStatus scanned =
      scan_on_every_process(ranks.value(), parameters, random, [&](const SplitResult& split) {
        write_row(split);
        if (result_file.ok()) result_file.value().write_record(record(split));
        largest.offer(split);
        if (keep_splits) splits.push_back(split);
      });
  const bool result_complete = !result_file.ok() || result_file.value().close();
  if (scanned == ScanStatus::out_of_memory) fail(no_memory(n));

  write_line(kRuleLine);
  write_line_end();
  write_line(largest.summary());
  if (largest.split && !matrix.labels.empty())
    write_line(label_line(*largest.split, matrix.labels));
  if (!result_file.ok()) write_line(result_file.failure().message);
  if (!result_complete) write_line(result_file.value().incomplete_message());
  report_zones(command_line, parameters, matrix, ranks.value(), splits, zones_key);
  if (interactive) {
    write_line_end();
    write_line("Press any key...");
    wait_for_key();
  }
  end_run(0);
}

}  // namespace orvanel::driver

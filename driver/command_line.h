// The command line: options first, then the parameter file's name; or the matrix file and the
// run's values as options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "stats/species_distance.h"
#include "stats/zones.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// What the command line asks for.
struct CommandLine {
  enum class Action { run, help, version };
  Action action = Action::run;
  // The arguments after the options, joined with single blanks: the parameter file's name, or
  // empty for an interactive run.
  std::string command_text;
  // --output FILE: where the result file goes.
  std::string result_file = "orvanel.out";
  // --zones: the scan-wide test and the zones after the summary; --alpha A: their level.
  // --zones-statistic rank|distance: what weighs the splits of a segment.
  bool zones = false;
  double alpha = 0.05;
  stats::ZoneStatistic zones_statistic = stats::ZoneStatistic::rank;
  // --plot FILE: where the chart goes; empty for none.
  std::string plot_file;
  // --shared-permutations: every split's p from the same random orders of all the objects.
  bool shared_permutations = false;
  // --matrix FILE: a run without a parameter file, on FILE with the dimension it holds, the
  // group minima of --min (default 3,3) and the permutations of --permutations (default 999).
  std::string matrix_file;
  std::int32_t min_n1 = 3;
  std::int32_t min_n2 = 3;
  std::int32_t permutations = 999;
  // --seed S: instead of ORVANEL_SEED or the clock; --threads K: instead of ORVANEL_THREADS or
  // the usable cores.
  std::optional<std::int32_t> seed;
  std::int32_t threads = 0;  // 0: the default

  // --distance METHOD: the matrix file holds a table whose rows' dissimilarities are computed
  // with METHOD; --transform T, --binary: the table's values changed first; --save-matrix FILE:
  // where the computed matrix is saved as CSV, empty for nowhere.
  std::optional<stats::DistanceMethod> distance;
  stats::TableTransform transform = stats::TableTransform::none;
  bool binary = false;
  std::string saved_matrix_file;

  bool matrix_form() const { return !matrix_file.empty(); }
};

// Leading arguments that begin with "--" (and -h) are options ("--name VALUE" or
// "--name=VALUE"); "--" ends them. --help (-h) and --version answer at once. An unknown option,
// a missing or bad value, an option given twice, --alpha or --zones-statistic without --zones,
// --min or
// --permutations without --matrix, --matrix with a parameter file, or --transform, --binary or
// --save-matrix without --distance fails with a line that points to --help.
textio::Outcome<CommandLine> parse_command_line(int argc, const char* const* argv);

// Whether the options name a matrix file (--matrix): a run in that form ends with status 1 at
// an error line, and with 2 at a bad command line.
bool names_matrix_file(int argc, const char* const* argv);

// The usage text of --help, line ends included.
std::string usage_text();

}  // namespace orvanel::driver

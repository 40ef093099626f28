// The command line: options first, then the parameter file's name.
#pragma once

#include <optional>
#include <string>

#include "stats/species_distance.h"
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
  bool zones = false;
  double alpha = 0.05;
  // --plot FILE: where the chart goes; empty for none.
  std::string plot_file;
  // --distance METHOD: the matrix file holds a table whose rows' dissimilarities are computed
  // with METHOD; --transform T, --binary: the table's values changed first; --save-matrix FILE:
  // where the computed matrix is saved as CSV, empty for nowhere.
  std::optional<stats::DistanceMethod> distance;
  stats::TableTransform transform = stats::TableTransform::none;
  bool binary = false;
  std::string saved_matrix_file;
};

// Leading arguments that begin with "--" are options ("--name VALUE" or "--name=VALUE"); "--"
// ends them. --help and --version answer at once. An unknown option, a missing or bad value, an
// option given twice, --alpha without --zones, or --transform, --binary or --save-matrix
// without --distance fails with a line that points to --help.
textio::Outcome<CommandLine> parse_command_line(int argc, const char* const* argv);

// The usage text of --help, line ends included.
std::string usage_text();

}  // namespace orvanel::driver

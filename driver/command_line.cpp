// The command line: options, and the parameter file's name after them.
#include "driver/command_line.h"

#include <charconv>
#include <optional>
#include <set>
#include <string_view>

namespace orvanel::driver {
namespace {

using textio::Failure;

constexpr std::string_view kUsage =
    "Usage: orvanel [OPTION]... [PARAMETER-FILE]\r\n"
    "\r\n"
    "Finds where an ordered sequence of objects breaks into two groups. Reads an n-by-n\r\n"
    "dissimilarity matrix, ranks its pairs and, for every split of the first n1 objects\r\n"
    "against the rest, computes the rank statistic R with a permutation p-value.\r\n"
    "\r\n"
    "Without a parameter file the parameters are asked at the terminal. A parameter file holds\r\n"
    "ten lines, a label line before each value: matrix file name, dimension, minimum size of\r\n"
    "group 1, minimum size of group 2, number of permutations.\r\n"
    "\r\n"
    "The table is shown on the screen and written to orvanel.out in the current directory.\r\n"
    "\r\n"
    "Options:\r\n"
    "  --output FILE   write the result file to FILE instead of orvanel.out\r\n"
    "  --zones         after the summary, test the best split against the best splits of\r\n"
    "                  random orders and find the zones of the sequence; they are also\r\n"
    "                  written beside the result file, to orvanel.zones.csv\r\n"
    "  --alpha A       the significance level of --zones, 0 < A < 1 (default 0.05)\r\n"
    "  --plot FILE     write a chart of R and p along n1 to FILE, as SVG\r\n"
    "  --distance METHOD\r\n"
    "                  the matrix file holds a table, one row per object and one column per\r\n"
    "                  variable (species counts, measurements); the dissimilarities of its rows\r\n"
    "                  are computed with METHOD: manhattan, euclidean, canberra, clark, bray,\r\n"
    "                  kulczynski, jaccard, gower, altGower, morisita, horn, binomial, chao,\r\n"
    "                  cao, chisq, chord or hellinger\r\n"
    "  --transform T   with --distance, first transform the table's values: sqrt, root4, log\r\n"
    "                  (log2(x) + 1 for x > 0), pa, total, max, hellinger or wisconsin\r\n"
    "  --binary        with --distance, first turn the values into presence/absence\r\n"
    "  --save-matrix FILE\r\n"
    "                  with --distance, also save the computed matrix to FILE as CSV\r\n"
    "  --help          show this text\r\n"
    "  --version       show the version\r\n"
    "  --              end the options: what follows is the parameter file's name\r\n"
    "\r\n"
    "Environment:\r\n"
    "  ORVANEL_SEED     a whole number: the seed of the permutations, for reproducible p-values\r\n"
    "  ORVANEL_THREADS  1 to 1024: the number of threads of the scan (every core by default)\r\n";

Failure option_failure(const std::string& problem) {
  return Failure{"Error: " + problem + " (see orvanel --help)"};
}

bool takes_value(std::string_view name) {
  return name == "--output" || name == "--alpha" || name == "--plot" || name == "--distance" ||
         name == "--transform" || name == "--save-matrix";
}

bool is_switch(std::string_view name) { return name == "--zones" || name == "--binary"; }

// A level strictly between 0 and 1, in plain decimal or with an exponent ("0.01", "1e-3").
std::optional<double> parse_alpha(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !(value > 0.0 && value < 1.0)) return std::nullopt;
  return value;
}

}  // namespace

std::string usage_text() { return std::string(kUsage); }

textio::Outcome<CommandLine> parse_command_line(int argc, const char* const* argv) {
  CommandLine command_line;
  std::set<std::string> given;
  int k = 1;
  for (; k < argc; ++k) {
    const std::string argument = argv[k];
    if (!argument.starts_with("--")) break;
    if (argument == "--") {
      ++k;
      break;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (name == "--help") {
      command_line.action = CommandLine::Action::help;
      return command_line;
    }
    if (name == "--version") {
      command_line.action = CommandLine::Action::version;
      return command_line;
    }
    if (!is_switch(name) && !takes_value(name)) return option_failure("unknown option " + name);
    if (!given.insert(name).second) return option_failure("option " + name + " is given twice");
    if (is_switch(name)) {
      if (equals != std::string::npos) return option_failure("option " + name + " takes no value");
      (name == "--zones" ? command_line.zones : command_line.binary) = true;
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (k + 1 < argc) {
      value = argv[++k];
    } else {
      return option_failure("option " + name + " needs a value");
    }
    if (name == "--alpha") {
      const std::optional<double> alpha = parse_alpha(value);
      if (!alpha) return option_failure("option --alpha needs a number between 0 and 1");
      command_line.alpha = *alpha;
      continue;
    }
    if (name == "--distance") {
      command_line.distance = stats::method_from_name(value);
      if (!command_line.distance)
        return option_failure("unknown distance method \"" + value + "\"");
      continue;
    }
    if (name == "--transform") {
      const std::optional<stats::TableTransform> transform = stats::transform_from_name(value);
      if (!transform) return option_failure("unknown transform \"" + value + "\"");
      command_line.transform = *transform;
      continue;
    }
    if (value.empty()) return option_failure("option " + name + " needs a file name");
    (name == "--plot"          ? command_line.plot_file
     : name == "--save-matrix" ? command_line.saved_matrix_file
                               : command_line.result_file) = value;
  }
  if (given.contains("--alpha") && !command_line.zones) {
    return option_failure("option --alpha goes with --zones");
  }
  for (const std::string_view table_option : {"--transform", "--binary", "--save-matrix"}) {
    if (given.contains(std::string(table_option)) && !command_line.distance) {
      return option_failure("option " + std::string(table_option) + " goes with --distance");
    }
  }
  for (int first = k; k < argc; ++k) {
    if (k > first) command_line.command_text += ' ';
    command_line.command_text += argv[k];
  }
  return command_line;
}

}  // namespace orvanel::driver

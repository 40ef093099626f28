// The command line: options, and the parameter file's name after them.
#include "driver/command_line.h"

#include <charconv>
#include <optional>
#include <set>
#include <string_view>

#include "driver/seed.h"
#include "driver/thread_count.h"
#include "textio/console.h"

namespace orvanel::driver {
namespace {

using textio::Failure;

// The help text, with CRLF line ends throughout; usage_text returns it as a string.
constexpr std::string_view kUsage =
    "Usage: orvanel [OPTION]... --matrix FILE\r\n"
    "  or:  orvanel [OPTION]... [PARAMETER-FILE]\r\n"
    "\r\n"
    "Finds where an ordered sequence of objects breaks into two groups. Reads an n-by-n\r\n"
    "dissimilarity matrix, ranks its pairs and, for every split of the first n1 objects\r\n"
    "against the rest, computes the rank statistic R with a permutation p-value.\r\n"
    "\r\n"
    "With --matrix the run takes the number of objects from the file (its labels, its lines,\r\n"
    "its triangle or its number of values) and its other values from the options; it ends\r\n"
    "with status 1 after an error, 2 after a bad command line. A parameter file is the record\r\n"
    "of a run: ten lines, a label line before each value: matrix file name, dimension,\r\n"
    "minimum size of group 1, minimum size of group 2, number of permutations. Without\r\n"
    "either, the parameters are asked at the terminal.\r\n"
    "\r\n"
    "  orvanel --matrix dune.csv --min 3,3 --permutations 999 --seed 1\r\n"
    "  orvanel dune.par\r\n"
    "\r\n"
    "The table is shown on the screen and written to orvanel.out in the current directory.\r\n"
    "Matrix files: numbers alone or with labels (R, pandas, spreadsheets; tabs, commas,\r\n"
    "semicolons with decimal commas, blanks), lower triangles (PHYLIP, mothur, R's dist),\r\n"
    "condensed vectors (scipy), and numpy's .npy.\r\n"
    "\r\n"
    "Options:\r\n"
    "  --matrix FILE   run on the matrix file FILE, without a parameter file\r\n"
    "  --min N1,N2     with --matrix: the least objects in groups 1 and 2 (default 3,3)\r\n"
    "  --permutations P\r\n"
    "                  with --matrix: the permutations of every split (default 999)\r\n"
    "  --seed S        the seed of the permutations (default: ORVANEL_SEED, else the clock)\r\n"
    "  --threads K     1 to 1024 threads (default: ORVANEL_THREADS, else every usable core)\r\n"
    "  --output FILE   write the result file to FILE instead of orvanel.out\r\n"
    "  --zones         after the summary, test the best split against the best splits of\r\n"
    "                  random orders and find the zones of the sequence; they are also\r\n"
    "                  written beside the result file, to orvanel.zones.csv\r\n"
    "  --alpha A       the significance level of each test of --zones, 0 < A < 1\r\n"
    "                  (default 0.05)\r\n"
    "  --zones-statistic rank|distance\r\n"
    "                  what --zones weighs the splits with: rank (default), R standardised by\r\n"
    "                  its mean and spread over random orders; distance, the energy distance\r\n"
    "                  of the groups, from the dissimilarities themselves\r\n"
    "  --plot FILE     write a chart of R and p along n1 to FILE, as SVG\r\n"
    "  --shared-permutations\r\n"
    "                  take every split's p from the same random orders of all the objects,\r\n"
    "                  p = (1 + orders whose R reaches the observed R) / (permutations + 1):\r\n"
    "                  one sweep per order for all splits, so large matrices take minutes\r\n"
    "                  instead of days; mrb, mrw and R from exact sums of the ranks\r\n"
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
    "  -h, --help      show this text\r\n"
    "  --version       show the version\r\n"
    "  --              end the options: what follows is the parameter file's name\r\n"
    "\r\n"
    "Environment:\r\n"
    "  ORVANEL_SEED     a whole number: the seed of the permutations, for reproducible p-values\r\n"
    "  ORVANEL_THREADS  1 to 1024: the number of threads of the scan (every core by default)\r\n";

// The problem quotes what was typed: control characters in it are shown, not sent to the
// terminal.
Failure option_failure(const std::string& problem) {
  // The failure's text carries its own "Error: " mark and points to the help.
  return Failure{"Error: " + textio::printable(problem) + " (see orvanel --help)"};
}

// Options that are switches, without a value.
bool is_switch(std::string_view name) {
  // A switch is set by its name alone; a form such as "--zones=yes" is refused when the arguments
  // are parsed.
  return name == "--zones" || name == "--shared-permutations" || name == "--binary";
}

// Every option except the switches, --help, -h and --version. The parser uses these names, and
// names_matrix_file uses them to skip values.
bool takes_value(std::string_view name) {
  return name == "--output" || name == "--alpha" || name == "--zones-statistic" ||
         name == "--plot" || name == "--matrix" || name == "--min" || name == "--permutations" ||
         name == "--seed" || name == "--threads" || name == "--distance" || name == "--transform" ||
         name == "--save-matrix";
}

// A whole number of decimal digits from `least` to the largest 32-bit value.
std::optional<std::int32_t> parse_count(std::string_view text, std::int32_t least) {
  // from_chars would read a leading minus itself, so it is refused by hand. An empty text,
  // trailing characters ("12x"), a value beyond 32 bits or one below least all give nullopt; "0"
  // fails with least 1 and passes with least 0.
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || text[0] == '-' || error != std::errc() || stop != end || value < least) {
    return std::nullopt;
  }
  return value;
}

// A level strictly between 0 and 1, in plain decimal or with an exponent ("0.01", "1e-3").
std::optional<double> parse_alpha(const std::string& text) {
  // The test is written negated so that NaN, which from_chars can read, fails it; "inf" and "1"
  // fall outside the open interval. from_chars ignores the locale, so "0,05" stops at the comma
  // and is refused.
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
  // k outlives the loop. It ends on the first argument that is not an option, or just past "--",
  // and every argument from there makes up command_text.
  int k = 1;
  for (; k < argc; ++k) {
    const std::string argument = argv[k];
    // Any argument that does not start with "--" ends the options, except "-h": a lone "-" or "-x"
    // is taken as the parameter file's text.
    if (!argument.starts_with("--") && argument != "-h") break;
    if (argument == "--") {
      ++k;
      break;
    }
    // The value can follow "=" in the same argument or come as the next argument, so "--seed=7"
    // and "--seed 7" both give "7".
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    // Help and version end the parse at once, so later arguments go unchecked: "--help --bogus"
    // still shows the help, and so does "--help=x".
    if (name == "--help" || argument == "-h") {
      command_line.action = CommandLine::Action::help;
      return command_line;
    }
    if (name == "--version") {
      command_line.action = CommandLine::Action::version;
      return command_line;
    }
    if (!is_switch(name) && !takes_value(name)) return option_failure("unknown option " + name);
    // Each option may appear once, counted by name whichever form is used, so "--seed 1 --seed=2"
    // fails.
    if (!given.insert(name).second) return option_failure("option " + name + " is given twice");
    // A switch sets its flag through a conditional chosen by name. Its three names are exactly
    // those of is_switch, so the last branch is --binary.
    if (is_switch(name)) {
      if (equals != std::string::npos) return option_failure("option " + name + " takes no value");
      (name == "--zones"                 ? command_line.zones
       : name == "--shared-permutations" ? command_line.shared_permutations
                                         : command_line.binary) = true;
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
    if (name == "--min") {
      // --min needs both parts. "3,4" gives 3 and 4; "3" has no comma and fails; "3,4,5" fails
      // because "4,5" does not parse to its end.
      const std::size_t comma = value.find(',');
      const std::optional<std::int32_t> n1 = parse_count(value.substr(0, comma), 1);
      const std::optional<std::int32_t> n2 =
          comma == std::string::npos ? std::nullopt : parse_count(value.substr(comma + 1), 1);
      if (!n1 || !n2) return option_failure("option --min needs two whole numbers N1,N2 from 1");
      command_line.min_n1 = *n1;
      command_line.min_n2 = *n2;
      continue;
    }
    if (name == "--permutations") {
      // Zero permutations are accepted, whereas the group sizes of --min start at 1.
      const std::optional<std::int32_t> permutations = parse_count(value, 0);
      if (!permutations) return option_failure("option --permutations needs a whole number");
      command_line.permutations = *permutations;
      continue;
    }
    if (name == "--seed") {
      // parse_seed and parse_thread_count do their own range checks; a seed that fails leaves
      // command_line.seed empty, which the next line tests.
      command_line.seed = parse_seed(value);
      if (!command_line.seed) return option_failure("option --seed needs a 32-bit whole number");
      continue;
    }
    if (name == "--threads") {
      const std::optional<std::int32_t> threads = parse_thread_count(value);
      if (!threads) return option_failure("option --threads needs a whole number from 1 to 1024");
      command_line.threads = *threads;
      continue;
    }
    if (name == "--distance") {
      // The names of distance methods, zone statistics and transforms are looked up in stats, and
      // an unknown name is quoted back.
      command_line.distance = stats::method_from_name(value);
      if (!command_line.distance)
        return option_failure("unknown distance method \"" + value + "\"");
      continue;
    }
    if (name == "--zones-statistic") {
      const std::optional<stats::ZoneStatistic> statistic = stats::statistic_from_name(value);
      if (!statistic) {
        return option_failure("option --zones-statistic takes rank or distance, not \"" + value +
                              "\"");
      }
      command_line.zones_statistic = *statistic;
      continue;
    }
    if (name == "--transform") {
      const std::optional<stats::TableTransform> transform = stats::transform_from_name(value);
      if (!transform) return option_failure("unknown transform \"" + value + "\"");
      command_line.transform = *transform;
      continue;
    }
    // Only the four file options reach this point. An empty name, as from "--plot=", is refused,
    // and the option's name picks the field that takes the file, with --output last.
    if (value.empty()) return option_failure("option " + name + " needs a file name");
    (name == "--plot"          ? command_line.plot_file
     : name == "--matrix"      ? command_line.matrix_file
     : name == "--save-matrix" ? command_line.saved_matrix_file
                               : command_line.result_file) = value;
  }
  // The checks that tie options together run after the whole loop, so order does not matter:
  // "--alpha 0.01 --zones" is accepted.
  for (const std::string_view zones_option : {"--alpha", "--zones-statistic"}) {
    if (given.contains(std::string(zones_option)) && !command_line.zones) {
      return option_failure("option " + std::string(zones_option) + " goes with --zones");
    }
  }
  for (const char* name : {"--min", "--permutations"}) {
    if (given.contains(name) && !command_line.matrix_form()) {
      return option_failure("option " + std::string(name) + " goes with --matrix");
    }
  }
  // With the matrix form, any argument left after the options is an error and is quoted in the
  // message.
  if (command_line.matrix_form() && k < argc) {
    return option_failure("--matrix takes no parameter file: " + std::string(argv[k]));
  }
  for (const std::string_view table_option : {"--transform", "--binary", "--save-matrix"}) {
    if (given.contains(std::string(table_option)) && !command_line.distance) {
      return option_failure("option " + std::string(table_option) + " goes with --distance");
    }
  }
  // The arguments left after the options are joined by single spaces: "a" and "b" add "a b", and
  // no arguments add nothing.
  for (int first = k; k < argc; ++k) {
    if (k > first) command_line.command_text += ' ';
    command_line.command_text += argv[k];
  }
  return command_line;
}

// Looks through the options only far enough to tell whether --matrix is among them, without
// checking them. It returns false at "--" or at the first argument not starting with "-", and it
// skips the value of a value-taking option written without "=". So "--output --matrix x" gives
// false, because "--matrix" there is --output's value.
bool names_matrix_file(int argc, const char* const* argv) {
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--" || !argument.starts_with("-")) return false;
    const std::string_view name = argument.substr(0, argument.find('='));
    if (name == "--matrix") return true;
    if (takes_value(name) && name == argument) ++k;  // its value follows
  }
  return false;
}

}  // namespace orvanel::driver

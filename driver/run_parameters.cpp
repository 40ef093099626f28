// Obtaining the run parameters: parameter-file mode and interactive mode.
#include "driver/run_parameters.h"

#include "textio/console.h"
#include "textio/console_prompt.h"
#include "textio/input_file.h"
#include "textio/value_reader.h"

namespace orvanel::driver {
namespace {

using namespace orvanel::textio;

// Written before the value by echo_parameters, which adds no blank between them.
std::string group_label(int group) {
  return "Minimum number of objects in group #" + std::to_string(group) + ":";
}

// Expects five label/value line pairs in a fixed order: matrix file, dimension, group 1 minimum,
// group 2 minimum, permutations. It fails only when the file cannot be opened; the values are not
// range-checked here, and run_flow checks the group sizes afterwards.
Outcome<RunParameters> read_parameter_file(const std::string& name) {
  Outcome<InputFile> file = InputFile::open(name, "parameter file");
  if (!file.ok()) return file.failure();
  // The reader takes over the opened file, so file must not be used after this move.
  ValueReader reader(std::move(file.value()));
  RunParameters parameters;
  // Each value line follows a label line that is skipped whole.
  reader.skip_whole_line();
  parameters.matrix_file = reader.read_text_value();
  reader.skip_whole_line();
  // The dimension is taken as text and converted, so an exponent or a point is understood.
  parameters.n = round_to_int32(text_to_number(reader.read_text_value()));
  reader.skip_whole_line();
  parameters.min_n1 = reader.read_integer_value();
  reader.skip_whole_line();
  parameters.min_n2 = reader.read_integer_value();
  reader.skip_whole_line();
  parameters.permutations = reader.read_integer_value();
  // Echoed at once so the run shows what it read; the interactive path does not echo.
  echo_parameters(parameters);
  return parameters;
}

// Repeats the question until an answer of at least 1 is given. A bad answer on a live console just
// asks again; only exhausted input ends the loop with a failure.
Outcome<std::int32_t> ask_group_minimum(ConsoleInput& console, int group) {
  for (;;) {
    write_text("- minimum number of objects in group #" + std::to_string(group));
    write_text("? ");
    const std::int32_t minimum = console.console_prompt("", PromptMark::none).read_integer_value();
    if (minimum >= 1) return minimum;
    // Redirected input that has run out would ask forever.
    if (console.input_ended()) {
      return Failure{"Error: input ended before all parameters were given"};
    }
  }
}

// Only the group minima are validated and can fail here; the file name, dimension and permutation
// count are taken as entered.
Outcome<RunParameters> ask_parameters() {
  ConsoleInput console;
  RunParameters parameters;
  parameters.matrix_file =
      console.console_prompt("- dissimilarity matrix file name", PromptMark::question)
          .read_text_value();
  parameters.n = console.console_prompt("- dissimilarity matrix dimension", PromptMark::question)
                     .read_integer_value();
  for (const int group : {1, 2}) {
    const Outcome<std::int32_t> minimum = ask_group_minimum(console, group);
    if (!minimum.ok()) return minimum.failure();
    (group == 1 ? parameters.min_n1 : parameters.min_n2) = minimum.value();
  }
  parameters.permutations =
      console.console_prompt("- number of permutations", PromptMark::question).read_integer_value();
  // A blank line separates the questions from the output that follows.
  write_line_end();
  return parameters;
}

}  // namespace

void echo_parameters(const RunParameters& parameters) {
  write_line("Dissimilarity matrix file name: " + printable(parameters.matrix_file));
  write_text("Dissimilarity matrix dimension: ");
  write_integer(parameters.n);
  write_text(group_label(1));
  write_integer(parameters.min_n1);
  write_text(group_label(2));
  write_integer(parameters.min_n2);
  write_text("Number of permutations:");
  write_integer(parameters.permutations);
  write_line_end();
}

// Example: "  p.txt " becomes "p.txt"; an empty or all-blank text gives "". Tabs and other
// whitespace are kept.
std::string trim_blanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

Outcome<RunParameters> read_run_parameters(const std::string& command_text) {
  // Empty command text selects interactive mode, so no parameter file name is trimmed.
  if (command_text.empty()) return ask_parameters();
  return read_parameter_file(trim_blanks(command_text));
}

}  // namespace orvanel::driver

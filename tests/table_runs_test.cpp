// Whole runs from species tables (--distance): every layout gives the orvanel.out of the
// n-by-n matrix vegan wrote, the saved matrix reads back to it, and bad tables end the run with
// one line and the result file untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace orvanel::test_support;

// ORVANEL_SOURCE_DIR must be defined when this file is compiled, since the data files are found
// under the source tree.
const fs::path kSpecies = fs::path(ORVANEL_SOURCE_DIR) / "tests" / "data" / "species";

// dune.csv (R write.csv) cut into its species names, plot labels and counts.
struct Dune {
  // The header's names without its corner cell.
  std::vector<std::string> species;
  // The first cell of each data row, unquoted.
  std::vector<std::string> plots;
  // The counts are kept as the text of the file, so written() copies them byte for byte.
  std::vector<std::vector<std::string>> counts;
};

// Drops the first and last character when the cell has at least two and starts with a quote. For
// example, "\"Achimill\"" gives Achimill, while 3 stays 3.
std::string unquoted(const std::string& cell) {
  return cell.size() >= 2 && cell.front() == '"' ? cell.substr(1, cell.size() - 2) : cell;
}

// The first line gives the species names. Every later line gives one plot label and that plot's
// counts.
Dune dune() {
  Dune table;
  std::istringstream text(read_file(kSpecies / "dune.csv"));
  bool header = true;
  for (std::string line; std::getline(text, line);) {
    std::istringstream cells(line);
    std::vector<std::string> row;
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(unquoted(cell));
    if (header) {
      table.species.assign(row.begin() + 1, row.end());
      header = false;
    } else {
      table.plots.push_back(row.front());
      table.counts.emplace_back(row.begin() + 1, row.end());
    }
  }
  return table;
}

// The table written with a separator: an optional corner cell, the header, each row with an
// optional label; quoted labels, a byte-order mark and line ends as asked.
struct Layout {
  const char* name;
  // An empty string still writes a corner cell, quoted as "\"\"" when quoted is set. With none, as
  // R's write.table does, the header is one cell shorter than the rows.
  std::optional<std::string> corner;  // none: no corner cell
  bool header;
  bool row_labels;
  std::string separator;
  // Applies to the corner, the species names and the plot labels, never to the counts.
  bool quoted;
  std::string line_end = "\n";
  // Bytes written before everything else, such as a byte-order mark.
  std::string start = "";
  bool numbered = false;  // the row labels are 0 .. n-1, as pandas numbers rows
};

// Builds the file text: start, then the header if asked, then one line per plot, each line ended
// with line_end.
std::string written(const Dune& table, const Layout& layout) {
  const auto label = [&](const std::string& text) {
    return layout.quoted ? "\"" + text + "\"" : text;
  };
  std::string text = layout.start;
  if (layout.header) {
    std::vector<std::string> cells;
    if (layout.corner) cells.push_back(label(*layout.corner));
    for (const std::string& name : table.species) cells.push_back(label(name));
    // The separator goes only between cells. With "," and cells "\"\"" and "\"Achimill\"", this
    // gives "\"\",\"Achimill\"".
    for (std::size_t k = 0; k < cells.size(); ++k) text += (k ? layout.separator : "") + cells[k];
    text += layout.line_end;
  }
  for (std::size_t r = 0; r < table.plots.size(); ++r) {
    std::vector<std::string> cells;
    if (layout.row_labels) {
      // Labels get a "plot_" prefix and are quoted as asked. Numbered labels are 0, 1, … and are
      // never quoted.
      cells.push_back(layout.numbered ? std::to_string(r) : label("plot_" + table.plots[r]));
    }
    cells.insert(cells.end(), table.counts[r].begin(), table.counts[r].end());
    for (std::size_t k = 0; k < cells.size(); ++k) text += (k ? layout.separator : "") + cells[k];
    text += layout.line_end;
  }
  return text;
}

// Runs the program on an n-by-n dissimilarity matrix written by vegan, with the same parameter
// values the table runs use. The table runs must then match its result file.
RunOutcome reference_run(const std::string& matrix_file, const std::string& n) {
  Scratch scratch({{"matrix", read_file(kSpecies / matrix_file)},
                   {"run.par", parameter_file("matrix", n, "3", "3", "99")}});
  return run_program(scratch.dir(), {"run.par"}, "5");
}

TEST(TableRuns, EveryLayoutGivesTheResultOfVegansMatrix) {
  // vegan's Bray–Curtis matrix of dune, 20 plots, is the result every layout must reproduce.
  const RunOutcome want = reference_run("dune-bray-matrix.txt", "20");
  ASSERT_TRUE(want.result_file.has_value());
  const Layout layouts[] = {
      {"R write.csv", "", true, true, ",", true},
      {"R write.table", std::nullopt, true, true, " ", true},
      {"pandas to_csv with its row numbers", "", true, true, ",", false, "\n", "", true},
      {"spreadsheet: byte-order mark, named corner, CR LF", "Plot", true, true, ",", false, "\r\n",
       "\xEF\xBB\xBF"},
      {"tabs, header only", std::nullopt, true, false, "\t", false},
      {"row labels only, blanks", std::nullopt, false, true, "  ", false},
      {"numbers alone", std::nullopt, false, false, " ", false},
      {"R write.csv2: semicolons", "", true, true, ";", true, "\r\n"},
  };
  const Dune table = dune();
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // The table's name holds a blank, and the parameter file names it with its dimension 20.
    Scratch scratch({{"dune table", written(table, layout)},
                     {"run.par", parameter_file("dune table", "20", "3", "3", "99")}});
    const RunOutcome got = run_program(scratch.dir(), {"--distance", "bray", "run.par"}, "5");
    EXPECT_EQ(got.result_file, want.result_file) << got.out;
    // 20 rows are the plots and 30 columns the species. The label column and header are not
    // counted.
    EXPECT_NE(got.out.find("Dissimilarities: bray, transform none, from a table of 20 rows x 30 "
                           "columns\r\n\r\n"),
              std::string::npos)
        << got.out;
    // On the command line alone the table tells the number of objects.
    const RunOutcome named =
        run_program(scratch.dir(),
                    {"--distance", "bray", "--permutations", "99", "--matrix", "dune table"}, "5");
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, got.out);
    EXPECT_EQ(named.result_file, want.result_file);
  }
}

TEST(TableRuns, HornOnMiteAndTheSavedMatrixReadBack) {
  const RunOutcome want = reference_run("mite-horn-matrix.txt", "30");
  Scratch scratch({{"mite.csv", read_file(kSpecies / "mite.csv")},
                   {"run.par", parameter_file("mite.csv", "30", "3", "3", "99")},
                   {"saved.par", parameter_file("saved.csv", "30", "3", "3", "99")}});
  // ORVANEL_THREADS is set to one thread and then two. Both runs must give vegan's result file.
  for (const char* threads : {"1", "2"}) {
    RunSettings settings;
    settings.environment.push_back({"ORVANEL_THREADS", threads});
    const RunOutcome got =
        run_program(scratch.dir(), {"--distance=horn", "--save-matrix", "saved.csv", "run.par"},
                    "5", std::nullopt, settings);
    EXPECT_EQ(got.result_file, want.result_file) << got.out;
  }
  // The second run wrote saved.csv last. Its header is an empty corner followed by mite.csv's row
  // labels, all quoted.
  const std::string saved = read_file(scratch.dir() / "saved.csv");
  EXPECT_TRUE(saved.starts_with("\"\",\"1\",\"2\",\"3\",")) << saved.substr(0, 80);
  // saved.par names saved.csv with no --distance, so it is read as a dissimilarity matrix. The
  // same result shows that the saved values read back unchanged.
  const RunOutcome again = run_program(scratch.dir(), {"saved.par"}, "5");
  EXPECT_EQ(again.result_file, want.result_file) << again.out;
}

// A label with a quote in it is written as CSV writes it, the quote doubled once.
TEST(TableRuns, TheSavedMatrixKeepsQuotesInLabels) {
  // The label a"b is written in the input as "a""b". The saved header must hold "a""b" again, not
  // the quote doubled twice.
  Scratch scratch({{"table.csv", "\"\",\"x\",\"y\"\n\"a\"\"b\",1,2\n\"c\",3,4\n\"d\",5,7\n"},
                   {"run.par", parameter_file("table.csv", "3", "1", "1", "9")}});
  const RunOutcome run =
      run_program(scratch.dir(), {"--distance=bray", "--save-matrix", "saved.csv", "run.par"}, "1");
  const std::string saved = read_file(scratch.dir() / "saved.csv");
  EXPECT_TRUE(saved.starts_with("\"\",\"a\"\"b\",\"c\",\"d\"")) << run.out << saved;
}

// Each case starts with an orvanel.out holding "earlier". That file must be left as it was, and no
// result rows ("n1    n2") may be printed. The error must be the last thing in the output. For
// "negative value, transform", the transform is the part named in the error, not the method
// euclidean.
TEST(TableRuns, BadTablesEndTheRunWithOneLine) {
  const struct {
    const char* name;
    std::string table;
    std::vector<std::string> options;
    std::string line;
  } cases[] = {
      {"not a number",
       "a,b\n1,2\n3,NA\n4,5\n",
       {"--distance", "bray"},
       "Error: the matrix file has a value that is not a number at row 2, column 2: \"NA\""},
      {"factor column",
       "Site,Habitat,a,b\nS1,wet,1,2\nS2,dry,3,0\nS3,wet,4,5\n",
       {"--distance", "bray"},
       "Error: column \"Habitat\" of the table is text; only numbers can be used"},
      {"negative value",
       "1 2\n3 -4\n5 6\n",
       {"--distance", "bray"},
       "Error: the table has a negative value at row 2, column 2 (-4); the method bray needs "
       "values of 0 or more"},
      {"negative value, transform",
       "1 2\n3 -4\n5 6\n",
       {"--distance", "euclidean", "--transform", "hellinger"},
       "Error: the table has a negative value at row 2, column 2 (-4); the transform hellinger "
       "needs values of 0 or more"},
      {"rows of zeros",
       "1 2\n0 0\n5 6\n",
       {"--distance", "kulczynski"},
       "Error: row 2 of the table is all zeros, for which the method kulczynski is not defined"},
      {"undefined pair",
       "1 0\n0 1\n2 2\n",
       {"--distance", "morisita"},
       "Error: the morisita dissimilarity of rows 1 and 2 of the table is not defined"},
      {"another number of rows",
       "1 2\n3 4\n",
       {"--distance", "bray"},
       "Error: total number of objects does not match matrix size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use dimension 3. "another number of rows" gives only 2 rows.
    Scratch scratch({{"table", c.table},
                     {"run.par", parameter_file("table", "3", "1", "1", "9")},
                     {"orvanel.out", "earlier"}});
    std::vector<std::string> args = c.options;
    args.push_back("run.par");
    const RunOutcome run = run_program(scratch.dir(), args, "1");
    EXPECT_TRUE(run.out.ends_with(lines({c.line}))) << run.out;
    EXPECT_EQ(run.out.find("n1    n2"), std::string::npos);
    EXPECT_EQ(run.result_file, "earlier");
  }
}

// The scratch directory holds no run.par. An output of exactly this one line therefore shows that
// the options are refused before any parameter file is needed.
TEST(TableRuns, OptionsThatNeedTheDistance) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--binary", "run.par"}, "Error: option --binary goes with --distance (see orvanel --help)"},
      {{"--transform", "sqrt", "run.par"},
       "Error: option --transform goes with --distance (see orvanel --help)"},
      {{"--save-matrix", "m.csv", "run.par"},
       "Error: option --save-matrix goes with --distance (see orvanel --help)"},
      {{"--distance", "raup", "run.par"},
       "Error: unknown distance method \"raup\" (see orvanel --help)"},
      {{"--distance", "bray", "--transform", "chi.square", "run.par"},
       "Error: unknown transform \"chi.square\" (see orvanel --help)"},
      {{"--distance", "bray", "--binary=yes", "run.par"},
       "Error: option --binary takes no value (see orvanel --help)"},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    EXPECT_EQ(run_program(scratch.dir(), c.args, "1").out, lines({c.line}));
  }
}

}  // namespace

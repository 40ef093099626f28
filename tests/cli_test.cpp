// End-to-end runs of the orvanel program in fresh directories, checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace orvanel::test_support;

// Three objects with d(1,2) < d(1,3) < d(2,3): ranks 1, 2, 3.
const std::string kThree = "0 0.1 0.2\n0.1 0 0.3\n0.2 0.3 0\n";

// One end-to-end run: the files written into a fresh scratch directory, the program's arguments,
// the seed and optional redirected answers, with the screen bytes and result file the run must
// give. Every case is checked for status 0, even those that stop at an error line, because all of
// them use the parameter-file or interactive form.
struct CliCase {
  // Handed to SCOPED_TRACE, so a failure inside the loop names its case.
  const char* name;
  // File name to contents, written by Scratch before the run; a case can plant an "earlier"
  // orvanel.out to check that a failed run leaves it alone.
  std::map<std::string, std::string> files;
  // Passed to the program as they stand; an empty vector makes the run ask its questions, which
  // input then answers.
  std::vector<std::string> args;
  // The value for ORVANEL_SEED, kept as text so malformed seeds such as "12x" can be given.
  const char* seed;
  // Answers fed to standard input, one per line; with std::nullopt nothing is fed.
  std::optional<std::string> input;
  // Screen lines end in "\r\n", as the literal in the interactive case shows, so every byte, line
  // ends included, must match.
  std::string want_out;
  // Contents of orvanel.out after the run, or std::nullopt where no such file may exist
  // afterwards.
  std::optional<std::string> want_result_file;
};

// With seed 1 (first draw 41 discarded) and two permutations per split:
// split n1 = 1 (R = -1): the relabellings give ranks ({1,2},{1,3},{2,3}) = (3,1,2), R = 0, and
// (2,1,3), R = -1: both reach -1, p = 1. Split n1 = 2 (R = 1): (1,2,3), R = 1, a hit, then
// (2,3,1), R = 0, no hit: p = 0.5.
const std::string kThreeRows = kTableHead +
                               lines({"    1     2     1.5     3.0 -1.00000 1.00000",
                                      "    2     1     2.5     1.0  1.00000 0.50000"}) +
                               table_foot("max(R)= 1.00000 (n1=2, n2=1)");
// The CSV form of kThreeRows: one record per split after kHeaderRecord, numbers without padding
// (3.0 becomes 3, -1.00000 becomes -1), each record ending in "\r\n".
const std::string kThreeRecords = kHeaderRecord + "1,2,1.5,3,-1,1\r\n2,1,2.5,1,1,0.5\r\n";

// Each case gets its own Scratch directory, so their order does not matter and one case's files
// never reach another.
std::vector<CliCase> cli_cases() {
  return {
      {"tied matrix",
       {{"tied.txt", kTiedFour}, {"run.par", parameter_file("tied.txt", "4", "1", "1", "5")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("tied.txt", " 4", " 1", " 1", " 5") + kTiedRows,
       kTiedRecords},
      {"arguments joined with blanks",
       {{"tied.txt", kTiedFour}, {"my run.par", parameter_file("tied.txt", "4", "1", "1", "5")}},
       {"  my", "run.par  "},
       "1",
       std::nullopt,
       kBanner + echo("tied.txt", " 4", " 1", " 1", " 5") + kTiedRows,
       kTiedRecords},
      {"permutation p-values",
       {{"three.txt", kThree}, {"run.par", parameter_file("three.txt", "3", "1", "1", "2")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("three.txt", " 3", " 1", " 1", " 2") + kThreeRows,
       kThreeRecords},
      {"similarities turned into dissimilarities",
       {{"sim.txt", "1 0.9 0.8\n0.9 1 0.7\n0.8 0.7 1\n"},
        {"run.par", parameter_file("sim.txt", "3", "1", "1", "2")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("sim.txt", " 3", " 1", " 1", " 2") + kThreeRows,
       kThreeRecords},
      {"parameter values with quotes, blanks and a point",
       {{"a, b.txt", kTiedFour},
        {"run.par", lines({"label, with \"quotes\"", "  \"a, b.txt\"", "x", "3.5e0 9", "", " 1  ",
                           "", "1", "", "5"})}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("a, b.txt", " 4", " 1", " 1", " 5") + kTiedRows,
       kTiedRecords},
      {"no permutations",
       {{"tied.txt", kTiedFour}, {"run.par", parameter_file("tied.txt", "4", "2", "2", "0")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("tied.txt", " 4", " 2", " 2", " 0") + kTableHead +
           lines({"    2     2     3.5     3.5  0.00000     NaN"}) +
           table_foot("max(R)= 0.00000 (n1=2, n2=2)"),
       kHeaderRecord + "2,2,3.5,3.5,0,NaN\r\n"},
      {"minima above the dimension give one row",
       {{"tied.txt", kTiedFour}, {"run.par", parameter_file("tied.txt", "4", "3", "3", "1")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("tied.txt", " 4", " 3", " 3", " 1") + kTableHead +
           lines({"    3     1     3.5     3.5  0.00000 1.00000"}) +
           table_foot("max(R)= 0.00000 (n1=3, n2=1)"),
       kHeaderRecord + "3,1,3.5,3.5,0,1\r\n"},
      {"minimum of zero: a split without between pairs",
       {{"tied.txt", kTiedFour}, {"run.par", parameter_file("tied.txt", "4", "0", "3", "1")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("tied.txt", " 4", " 0", " 3", " 1") + kTableHead +
           lines({"    0     4     NaN     3.5      NaN 0.00000",
                  "    1     3     3.5     3.5  0.00000 1.00000"}) +
           table_foot("max(R)= 0.00000 (n1=1, n2=3)"),
       kHeaderRecord + "0,4,NaN,3.5,NaN,0\r\n1,3,3.5,3.5,0,1\r\n"},
      {"missing matrix file",
       {{"run.par", parameter_file("nothere.txt", "1", "1", "1", "3")}, {"orvanel.out", "earlier"}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("nothere.txt", " 1", " 1", " 1", " 3") +
           lines({"Error: cannot open the matrix file \"nothere.txt\": No such file or directory"}),
       "earlier"},
      {"missing parameter file",
       {},
       {"nothere.par"},
       "1",
       std::nullopt,
       kBanner + lines({"Error: cannot open the parameter file \"nothere.par\": No such file or "
                        "directory"}),
       std::nullopt},
      {"blank command line",
       {},
       {" "},
       "1",
       std::nullopt,
       kBanner + lines({"Error: cannot open the parameter file \"\": No such file or directory"}),
       std::nullopt},
      {"one object: no split has a numeric R",
       {{"one.txt", "0\n"}, {"run.par", parameter_file("one.txt", "1", "1", "1", "3")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("one.txt", " 1", " 1", " 1", " 3") + kTableHead +
           lines({"    1     0     NaN     NaN      NaN 0.00000"}) +
           table_foot("max(R)=     NaN (n1=0, n2=0)"),
       kHeaderRecord + "1,0,NaN,NaN,NaN,0\r\n"},
      {"exponents in the matrix and in every parameter",
       {{"three.txt", "0 1e-1 2E-1\n1e-1 0 3e-1\n2e-1 3e-1 0\n"},
        {"run.par", parameter_file("three.txt", "3e0", "10e-1", "10E-1", "20e-1")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("three.txt", " 3", " 1", " 1", " 2") + kThreeRows,
       kThreeRecords},
      {"exponents in redirected answers",
       {{"three.txt", kThree}},
       {},
       "1",
       "three.txt\n30e-1\n10e-1\n10E-1\n20e-1\n",
       kBanner +
           "- minimum number of objects in group #1? - minimum number of objects in group #2? " +
           lines({""}) + kThreeRows + lines({"", "Press any key..."}),
       kThreeRecords},
      {"a value that is not a number",
       {{"na.txt", "0 0.1 0.2\n0.1 0 NA\n0.2 NA 0\n"},
        {"run.par", parameter_file("na.txt", "3", "1", "1", "2")},
        {"orvanel.out", "earlier"}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("na.txt", " 3", " 1", " 1", " 2") +
           lines({"Error: the matrix file has a value that is not a number at row 2, column 3: "
                  "\"NA\""}),
       "earlier"},
      {"extra values that are not empty",
       {{"three.txt", kThree + "7 8\n"},
        {"run.par", parameter_file("three.txt", "3", "1", "1", "2")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("three.txt", " 3", " 1", " 1", " 2") +
           lines({"Warning: the matrix file holds 11 values; the first 9 were read", ""}) +
           kThreeRows,
       kThreeRecords},
      {"extra values that are empty",
       {{"three.txt", kThree + "\n\n"},
        {"run.par", parameter_file("three.txt", "3", "1", "1", "2")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("three.txt", " 3", " 1", " 1", " 2") + kThreeRows,
       kThreeRecords},
      {"similarities in percent",
       {{"sim.txt", "100 90 80\n90 100 70\n80 70 100\n"},
        {"run.par", parameter_file("sim.txt", "3", "1", "1", "2")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("sim.txt", " 3", " 1", " 1", " 2") +
           lines({"Note: element (1,1) is 100: the matrix was read as similarities in percent and "
                  "turned into dissimilarities (100 - x)",
                  ""}) +
           kThreeRows,
       kThreeRecords},
      {"element (1,1) neither 0, 1 nor 100, after extra values",
       {{"odd.txt", "0.25 0.1 0.2\n0.1 0 0.3\n0.2 0.3 0\n9\n"},
        {"run.par", parameter_file("odd.txt", "3", "1", "1", "2")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("odd.txt", " 3", " 1", " 1", " 2") +
           lines({"Warning: the matrix file holds 10 values; the first 9 were read", "",
                  "Warning: element (1,1) of the matrix is 0.25, not 0; it was read as "
                  "dissimilarities",
                  ""}) +
           kThreeRows,
       kThreeRecords},
      {"labels name the largest split",
       {{"three.csv", ",a,\"b, 2\",c\r\na,0,0.1,0.2\r\n\"b, 2\",0.1,0,0.3\r\nc,0.2,0.3,0\r\n"},
        {"run.par", parameter_file("three.csv", "3", "1", "1", "2")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("three.csv", " 3", " 1", " 1", " 2") + kThreeRows +
           lines({"Largest R between objects 2 and 3 (\"b, 2\" | \"c\")"}),
       kThreeRecords},
      {"too few values leave an earlier result file alone",
       {{"short.txt", "0 1 1\n1 0 1\n1 1\n"},
        {"run.par", parameter_file("short.txt", "3", "1", "1", "5")},
        {"orvanel.out", "earlier"}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("short.txt", " 3", " 1", " 1", " 5") + kSizeError,
       "earlier"},
      {"too many values",
       {{"nine.txt", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"},
        {"run.par", parameter_file("nine.txt", "3", "1", "1", "5")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("nine.txt", " 3", " 1", " 1", " 5") + kSizeError,
       std::nullopt},
      {"group sizes out of range",
       {{"run.par", parameter_file("tied.txt", "4", "-2147483648", "1", "5")}},
       {"run.par"},
       "1",
       std::nullopt,
       kBanner + echo("tied.txt", " 4", "-2147483648", " 1", " 5") +
           lines({"Error: minimum group sizes out of range"}),
       std::nullopt},
      {"seed that is not a whole number",
       {{"run.par", parameter_file("tied.txt", "4", "1", "1", "5")}},
       {"run.par"},
       "12x",
       std::nullopt,
       lines({"Error: ORVANEL_SEED is not a whole number"}),
       std::nullopt},
      {"interactive answers from redirected input",
       {{"tied.txt", kTiedFour}},
       {},
       "1",
       "tied.txt\n4\n0\n2\n2\n5\n",
       kBanner +
           "- minimum number of objects in group #1? - minimum number of objects in group #1? "
           "- minimum number of objects in group #2? \r\n" +
           kTableHead + lines({"    2     2     3.5     3.5  0.00000 1.00000"}) +
           table_foot("max(R)= 0.00000 (n1=2, n2=2)") + lines({"", "Press any key..."}),
       kHeaderRecord + "2,2,3.5,3.5,0,1\r\n"},
      {"interactive input that ends too soon",
       {{"tied.txt", kTiedFour}},
       {},
       "1",
       "tied.txt\n4\n",
       kBanner + "- minimum number of objects in group #1? " +
           lines({"Error: input ended before all parameters were given"}),
       std::nullopt},
  };
}

// Runs every case of cli_cases and compares status, screen and result file exactly.
TEST(Cli, RunsMatchByteForByte) {
  for (const CliCase& c : cli_cases()) {
    SCOPED_TRACE(c.name);
    // A new directory per case keeps an orvanel.out written by one run from being read as the
    // result of the next.
    Scratch scratch(c.files);
    const RunOutcome run = run_program(scratch.dir(), c.args, c.seed, c.input);
    // In the parameter-file and interactive forms even runs that end at an error give 0; only
    // --matrix runs use other codes, as StatusOfRunsOnAMatrixFile checks.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.want_out);
    EXPECT_EQ(run.result_file, c.want_result_file);
  }
}

// Seeds the program must take and refuse. Every order of the tied matrix reaches its R of 0, so
// the rows are the same whatever orders a seed draws, and one expected screen fits each accepted
// seed.
TEST(Cli, SeedsThatAreWholeNumbers) {
  // A plus sign, both 32-bit limits and leading zeros are all taken.
  for (const char* seed : {"0", "+5", "-2147483648", "2147483647", "007"}) {
    SCOPED_TRACE(seed);
    Scratch scratch(
        {{"tied.txt", kTiedFour}, {"run.par", parameter_file("tied.txt", "4", "1", "1", "5")}});
    EXPECT_EQ(run_program(scratch.dir(), {"run.par"}, seed).out,
              kBanner + echo("tied.txt", " 4", " 1", " 1", " 5") + kTiedRows);
  }
  // Refused: empty text, a bare sign, one past each 32-bit limit, a blank on either side,
  // hexadecimal and exponent forms.
  for (const char* seed : {"", "+", "-", "2147483648", "-2147483649", " 1", "1 ", "0x10", "1e3"}) {
    SCOPED_TRACE(seed);
    // An empty directory is enough: the expected screen is the error line alone, without banner,
    // so the seed is checked before the parameter file is opened.
    Scratch scratch;
    const RunOutcome run = run_program(scratch.dir(), {"run.par"}, seed);
    EXPECT_EQ(run.out, lines({"Error: ORVANEL_SEED is not a whole number"}));
    // Refusing the seed still ends with status 0 in this form.
    EXPECT_EQ(run.status, 0);
  }
}

// The default result file name taken by a directory: the table is still shown, then one error line
// gives the system's reason.
TEST(Cli, ResultFileThatCannotBeCreated) {
  Scratch scratch(
      {{"tied.txt", kTiedFour}, {"run.par", parameter_file("tied.txt", "4", "1", "1", "5")}});
  // A directory named orvanel.out makes creating the result file fail with "Is a directory".
  fs::create_directory(scratch.dir() / "orvanel.out");
  const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            kBanner + echo("tied.txt", " 4", " 1", " 1", " 5") + kTiedRows +
                lines({"Error: the result file orvanel.out could not be created: Is a directory"}));
  // The failed run must leave the directory in place.
  EXPECT_TRUE(fs::is_directory(scratch.dir() / "orvanel.out"));
}

// A run started without standard output: no file the program opens takes its place (Windows
// and POSIX alike give it a stand-in), and the result file is whole.
TEST(Cli, WithoutStandardOutput) {
  Scratch scratch(
      {{"tied.txt", kTiedFour}, {"run.par", parameter_file("tied.txt", "4", "1", "1", "5")}});
  RunSettings settings;
  // The program starts with standard output closed; the checks are only that it still exits 0 and
  // that the result file holds every record.
  settings.output = StandardOutput::closed;
  const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1", std::nullopt, settings);
  EXPECT_EQ(run.status, 0);
  // Equal to kTiedRecords exactly, so no screen text was written into orvanel.out.
  EXPECT_EQ(run.result_file, kTiedRecords);
}

// The bundled dune matrix as R, numpy, pandas, scipy, scikit-bio and a spreadsheet export it
// (made by tests/data/exports/make_*exports.*): every file gives the result file of the plain
// matrix, byte for byte, from a parameter file and with --matrix and the dimension it holds,
// and the labelled ones name the objects of the largest R.
TEST(Cli, MatrixFilesExportedByOtherTools) {
  // One exported file, with the matrix it must read the same as, and the dimension and objects of
  // its largest R; the defaults fit the dune exports.
  struct Case {
    const char* file;
    const char* labels;  // the two labels of the largest R, or none
    // The plain matrix to compare with; the default one is taken from examples, any other from the
    // exports directory.
    const char* reference = "dune-bray-curtis.txt";
    // Given to both parameter files, and expected to equal what --matrix finds in the file on its
    // own.
    const char* dimension = "20";
    const char* objects = "13 and 14";  // the objects of the largest R
  };
  // The mothur files have their own 12-object reference, and r-tiny-value.txt is compared with a
  // fixed reference instead of the plain dune matrix; entries with nullptr carry no labels line.
  const Case cases[] = {
      {"mothur-square.dist", "\"seq09\" | \"seq10\"", "mothur-plain.txt", "12", "9 and 10"},
      {"mothur-lower-triangle.dist", "\"seq09\" | \"seq10\"", "mothur-plain.txt", "12", "9 and 10"},
      {"r-write-table.txt", "\"13\" | \"14\""},
      {"r-write-table-no-row-names.txt", "\"13\" | \"14\""},
      {"r-write-table-no-col-names.txt", "\"13\" | \"14\""},
      {"r-write-table-no-names.txt", nullptr},
      {"r-write-csv.csv", "\"Plot 13, dune\" | \"Plot 14, dune\""},
      {"r-write-csv-no-row-names.csv", "\"13\" | \"14\""},
      {"r-write-csv2.csv", "\"plot13\" | \"plot14\""},
      {"r-print-dist.txt", "\"plot13\" | \"plot14\""},
      {"r-tiny-value.txt", nullptr, "r-tiny-value-fixed.txt"},
      {"numpy-savetxt.txt", nullptr},
      {"numpy-float64.npy", nullptr},
      {"numpy-float32-big-endian-fortran.npy", nullptr},
      {"scipy-condensed.txt", nullptr},
      {"scipy-condensed.npy", nullptr},
      {"pandas-to-csv.csv", "\"plot13\" | \"plot14\""},
      {"pandas-to-csv-tab.tsv", "\"plot13\" | \"plot14\""},
      {"pandas-default-labels.csv", "\"12\" | \"13\""},
      {"pandas-quote-all.csv", "\"plot13\" | \"plot14\""},
      {"pandas-quote-all-no-labels.csv", nullptr},
      {"python-csv-quote-all.csv", nullptr},
      {"pandas-semicolon-decimal-comma.csv", "\"plot13\" | \"plot14\""},
      {"pandas-lower-triangle.csv", "\"plot13\" | \"plot14\""},
      {"skbio-distance-matrix.tsv", "\"plot13\" | \"plot14\""},
      {"spreadsheet-utf8-bom.csv", "\"plot13\" | \"plot14\""},
  };
  // ORVANEL_SOURCE_DIR is a macro given to the build; it locates the source tree that holds the
  // bundled data.
  const fs::path source(ORVANEL_SOURCE_DIR);
  const fs::path exports = source / "tests" / "data" / "exports";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Compared as paths: the default name is read from examples, any other from the exports
    // directory.
    const fs::path reference = fs::path(c.reference) == "dune-bray-curtis.txt"
                                   ? source / "examples" / c.reference
                                   : exports / c.reference;
    // The name keeps its extension: .npy files are told by it.
    const std::string exported = "exported" + fs::path(c.file).extension().string();
    // Exported file and reference run in one directory with the same dimension, minima 3,3 and 99
    // permutations, so a difference in records can only come from reading the file.
    Scratch scratch({{exported, read_file(exports / c.file)},
                     {"reference", read_file(reference)},
                     {"exported.par", parameter_file(exported, c.dimension, "3", "3", "99")},
                     {"reference.par", parameter_file("reference", c.dimension, "3", "3", "99")}});
    // Both runs use seed 5, so the draws match and the p values can be compared byte for byte.
    const RunOutcome want = run_program(scratch.dir(), {"reference.par"}, "5");
    const RunOutcome got = run_program(scratch.dir(), {"exported.par"}, "5");
    // Without this, two missing result files would compare equal and the check below would pass.
    ASSERT_TRUE(want.result_file.has_value());
    EXPECT_EQ(got.result_file, want.result_file);
    // Everything from the last "max(R)=" to the end: the summary line and any line after it, such
    // as the one naming labels.
    const std::string summary = want.out.substr(want.out.rfind("max(R)="));
    // Unlabelled files must end right after the summary; labelled ones add the line naming the two
    // objects of the largest R and their quoted labels.
    const std::string ending = c.labels == nullptr
                                   ? summary
                                   : summary + lines({std::string("Largest R between objects ") +
                                                      c.objects + " (" + c.labels + ")"});
    EXPECT_TRUE(got.out.ends_with(ending)) << got.out;
    // The same file through --matrix with no dimension and no --min; it must give the records of
    // the 3,3 parameter run, so the dimension and minima this form settles on must match those
    // values.
    const RunOutcome found =
        run_program(scratch.dir(), {"--permutations", "99", "--matrix", exported}, "5");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.result_file, want.result_file);
    EXPECT_TRUE(found.out.ends_with(ending)) << found.out;
  }
}

// Two runs with seed 42 must give the same screen and records; seed 43 must give other records,
// which shows the seed drives the draws on the dune example.
TEST(Cli, SameSeedSameBytesOnTheBundledExample) {
  const fs::path examples = fs::path(ORVANEL_SOURCE_DIR) / "examples";
  Scratch scratch({{"dune-bray-curtis.txt", read_file(examples / "dune-bray-curtis.txt")},
                   {"dune.par", read_file(examples / "dune.par")}});
  const RunOutcome first = run_program(scratch.dir(), {"dune.par"}, "42");
  const RunOutcome second = run_program(scratch.dir(), {"dune.par"}, "42");
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.result_file, second.result_file);
  const RunOutcome other = run_program(scratch.dir(), {"dune.par"}, "43");
  EXPECT_NE(first.result_file, other.result_file);
}

TEST(Cli, HelpAndVersion) {
  Scratch scratch;
  // nullptr as the seed, unlike the text seeds used elsewhere.
  const RunOutcome help = run_program(scratch.dir(), {"--help"}, nullptr);
  EXPECT_EQ(help.status, 0);
  // Both usage lines must appear together, in this order, each ending in "\r\n".
  EXPECT_NE(help.out.find("Usage: orvanel [OPTION]... --matrix FILE\r\n"
                          "  or:  orvanel [OPTION]... [PARAMETER-FILE]\r\n"),
            std::string::npos);
  // Each name is searched for on its own, so the order of the help text is free; only its presence
  // is required.
  for (const char* named :
       {"ORVANEL_SEED", "ORVANEL_THREADS", "--output FILE", "--version", "--zones", "--alpha A",
        "--plot FILE", "orvanel.zones.csv", "--matrix FILE", "--min N1,N2", "--permutations P",
        "--seed S", "--threads K", "-h, --help", "orvanel --matrix dune.csv", "orvanel dune.par",
        "--shared-permutations"}) {
    EXPECT_NE(help.out.find(named), std::string::npos) << named;
  }
  const RunOutcome version = run_program(scratch.dir(), {"--version"}, nullptr);
  EXPECT_EQ(version.status, 0);
  // ORVANEL_VERSION is a string literal macro, joined at compile time with the literals around it;
  // the screen is that single line.
  EXPECT_EQ(version.out, "orvanel " ORVANEL_VERSION "\r\n");
  // --version writes no orvanel.out, so it stops before any run.
  EXPECT_FALSE(version.result_file.has_value());
  // Help wins over what follows it.
  EXPECT_EQ(run_program(scratch.dir(), {"--help", "me"}, "1").out, help.out);
}

// --output puts the result file elsewhere, and every line about it names that file; "--" ends
// the options, so a parameter file's name may begin with "--".
TEST(Cli, ResultFileNamedOnTheCommandLine) {
  // orvanel.out holds "earlier" so every case can show that --output leaves the default file
  // untouched; the parameter file's name starts with "--", so it can only be given after "--".
  Scratch scratch({{"tied.txt", kTiedFour},
                   {"--run.par", parameter_file("tied.txt", "4", "1", "1", "5")},
                   {"orvanel.out", "earlier"}});
  // results exists so files can be created inside it; taken is a directory, so creating a file of
  // that name fails.
  fs::create_directory(scratch.dir() / "results");
  fs::create_directory(scratch.dir() / "taken");
  const std::string tied_run = kBanner + echo("tied.txt", " 4", " 1", " 1", " 5") + kTiedRows;
  struct Case {
    std::vector<std::string> args;
    std::string file;  // where the records must be
    std::string want_out;
  };
  // The spaced and "=" forms of --output, a name taken by a directory, and a device that reports a
  // full disk on writing; failing cases carry an empty file name, since there is nothing to read
  // back.
  const Case cases[] = {
      {{"--output", "results/a.csv", "--", "--run.par"}, "results/a.csv", tied_run},
      {{"--output=results/b.csv", "--", "--run.par"}, "results/b.csv", tied_run},
      {{"--output", "taken", "--", "--run.par"},
       "",
       tied_run + lines({"Error: the result file taken could not be created: Is a directory"})},
      {{"--output", kFullDevice, "--", "--run.par"},
       "",
       tied_run + lines({"Error: the result file " + std::string(kFullDevice) +
                         " could not be written completely"})},
  };
  for (const Case& c : cases) {
    // args[1] is the value after --output, or "--" in the "=" form.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // kFullDevice can be empty on a system without such a device; that case alone is skipped.
    if (c.args[1].empty()) continue;  // no full device on this system
    const RunOutcome run = run_program(scratch.dir(), c.args, "1");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.want_out);
    // Only cases that name a file read it back; it must hold exactly the tied records.
    if (!c.file.empty()) {
      EXPECT_EQ(read_file(scratch.dir() / c.file), kTiedRecords);
    }
    // orvanel.out keeps its "earlier" text in every case, failed writes included.
    EXPECT_EQ(run.result_file, "earlier");
  }
}

// A char8_t text's bytes: the UTF-8 the program takes names in.
std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// Names beyond ASCII, from a parameter file and from the command line, open and create the files
// of those names (on Windows too, whatever the system's ANSI code page).
TEST(Cli, FileNamesBeyondAscii) {
  // Names with accented Latin letters, CJK characters and blanks for the matrix, parameter, result
  // and plot files.
  const std::u8string matrix = u8"\u00e9tang \u4e2d.txt";
  const std::u8string parameters = u8"\u53c2\u6570 \u00e9.par";
  const std::u8string result = u8"\u7ed3\u679c \u00e9.csv";
  const std::u8string plot = u8"\u56fe \u00e9.svg";
  Scratch scratch;
  // fs::path built from a u8string, so the file is created under the name the UTF-8 text spells,
  // on every platform.
  write_file(scratch.dir() / fs::path(matrix), kTiedFour);
  // The parameter file holds the matrix name as raw UTF-8 bytes, the form the program reads names
  // in.
  write_file(scratch.dir() / fs::path(parameters),
             parameter_file(utf8(matrix), "4", "1", "1", "5"));
  const RunOutcome run = run_program(
      scratch.dir(), {"--output", utf8(result), "--plot", utf8(plot), utf8(parameters)}, "1");
  EXPECT_EQ(run.status, 0);
  // The echo shows the matrix name as the same UTF-8 bytes.
  EXPECT_EQ(run.out, kBanner + echo(utf8(matrix), " 4", " 1", " 1", " 5") + kTiedRows);
  EXPECT_EQ(read_file(scratch.dir() / fs::path(result)), kTiedRecords);
  // Only the start of the plot is checked: that an SVG document was written under the UTF-8 name.
  EXPECT_TRUE(read_file(scratch.dir() / fs::path(plot)).starts_with("<svg "));
}

// Control bytes in a file name are shown escaped, as in matrix text, wherever the name is
// shown: no name moves the cursor or changes the terminal.
TEST(Cli, FileNamesShownWithControlBytesEscaped) {
  // ESC "[2J" clears a terminal and BEL rings it; the shown form writes each control byte as a
  // backslash, "x" and two uppercase hexadecimal digits.
  const std::string name = "x\x1b[2J\x07";
  const std::string shown = "x\\x1B[2J\\x07";
  // run.par points to a matrix of the control-byte name, which does not exist; tied.par runs
  // normally, so the later cases reach the writing of the result and plot files.
  Scratch scratch({{"run.par", parameter_file(name + ".txt", "4", "1", "1", "5")},
                   {"tied.txt", kTiedFour},
                   {"tied.par", parameter_file("tied.txt", "4", "1", "1", "5")}});
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shown;  // what the screen must hold
  };
  // The name reaches the screen through the echo, the two open errors and the result and plot
  // write errors; "missing/" makes creation fail because no such directory exists.
  const Case cases[] = {
      {{"run.par"},
       {"Dissimilarity matrix file name: " + shown + ".txt\r\n",
        "Error: cannot open the matrix file \"" + shown + ".txt\": "}},
      {{name + ".par"}, {"Error: cannot open the parameter file \"" + shown + ".par\": "}},
      {{"--output", "missing/" + name, "tied.par"},
       {"Error: the result file missing/" + shown + " could not be created: "}},
      {{"--plot", "missing/" + name, "tied.par"},
       {"Error: the plot file missing/" + shown + " could not be written: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.front());
    // Each case is run in the same directory, as none of them writes a file that a later one
    // reads.
    const RunOutcome run = run_program(scratch.dir(), c.args, "1");
    EXPECT_EQ(run.status, 0);
    // No raw ESC or BEL byte anywhere on the screen.
    EXPECT_EQ(run.out.find_first_of("\x1b\x07"), std::string::npos) << run.out;
    // Fragments are searched rather than whole lines, since the system's error text follows each
    // colon.
    for (const std::string& text : c.shown) EXPECT_NE(run.out.find(text), std::string::npos);
  }
}

// Each refused command line prints one line alone, without banner, and leaves orvanel.out as it
// was.
TEST(Cli, CommandLinesThatAreRefused) {
  Scratch scratch;
  // The only file: none of these runs gets as far as opening run.par.
  scratch.file("orvanel.out", "earlier");
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // Covers a misspelt option, a file name that looks like an option, missing and empty values,
  // repeats, options that need --zones, a bad statistic name with its control bytes escaped, and
  // values given to flags; a repeat is refused even with another option between the two.
  const Case cases[] = {
      {{"--outptu", "x", "run.par"}, "Error: unknown option --outptu (see orvanel --help)"},
      {{"--run.par"}, "Error: unknown option --run.par (see orvanel --help)"},
      {{"--output"}, "Error: option --output needs a value (see orvanel --help)"},
      {{"--output="}, "Error: option --output needs a file name (see orvanel --help)"},
      {{"--output", "a", "--output", "b", "run.par"},
       "Error: option --output is given twice (see orvanel --help)"},
      {{"--alpha", "0.01", "run.par"},
       "Error: option --alpha goes with --zones (see orvanel --help)"},
      {{"--alpha=0.01", "--", "run.par"},
       "Error: option --alpha goes with --zones (see orvanel --help)"},
      {{"--zones", "--alpha"}, "Error: option --alpha needs a value (see orvanel --help)"},
      {{"--zones-statistic", "distance", "run.par"},
       "Error: option --zones-statistic goes with --zones (see orvanel --help)"},
      {{"--zones", "--zones-statistic=F", "run.par"},
       "Error: option --zones-statistic takes rank or distance, not \"F\" (see orvanel --help)"},
      // What was typed is quoted with its control characters shown, not sent to the terminal.
      {{"--zones", "--zones-statistic=\x1b[2J", "run.par"},
       "Error: option --zones-statistic takes rank or distance, not \"\\x1B[2J\" (see orvanel "
       "--help)"},
      {{"--out\x07", "run.par"}, "Error: unknown option --out\\x07 (see orvanel --help)"},
      {{"--zones=yes", "run.par"}, "Error: option --zones takes no value (see orvanel --help)"},
      {{"--zones", "--zones", "run.par"},
       "Error: option --zones is given twice (see orvanel --help)"},
      {{"--plot"}, "Error: option --plot needs a value (see orvanel --help)"},
      {{"--shared-permutations=yes", "run.par"},
       "Error: option --shared-permutations takes no value (see orvanel --help)"},
      {{"--shared-permutations", "--zones", "--shared-permutations", "run.par"},
       "Error: option --shared-permutations is given twice (see orvanel --help)"},
      {{"--plot=", "run.par"}, "Error: option --plot needs a file name (see orvanel --help)"},
      {{"--plot", "a.svg", "--plot", "b.svg", "run.par"},
       "Error: option --plot is given twice (see orvanel --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const RunOutcome run = run_program(scratch.dir(), c.args, "1");
    EXPECT_EQ(run.status, 0);
    // The whole screen must be that one line.
    EXPECT_EQ(run.out, lines({c.want}));
    EXPECT_EQ(run.result_file, "earlier");
  }
  // A level is a number strictly between 0 and 1, written whole.
  for (const char* alpha :
       {"0", "1", "1.5", "-0.1", "abc", "0.05x", " 0.05", "", "nan", "inf", "0x0.1p0"}) {
    SCOPED_TRACE(alpha);
    // The "=" form lets the empty text and " 0.05" reach the number check; 0 and 1 themselves,
    // nan, inf and a hexadecimal float are refused like text.
    const RunOutcome run =
        run_program(scratch.dir(), {"--zones", std::string("--alpha=") + alpha, "run.par"}, "1");
    EXPECT_EQ(run.out, lines({"Error: option --alpha needs a number between 0 and 1 (see orvanel "
                              "--help)"}));
    // No refused level reaches the run, so orvanel.out still holds "earlier".
    EXPECT_EQ(run.result_file, "earlier");
  }
}

// --shared-permutations: a line before the table head on where p comes from. Every order of
// the tied matrix reaches its R of 0, so p = (1 + 5) / (5 + 1) = 1, and the rest is the default
// run's. Without permutations every p is 1: for the three objects, n1 = 1 puts the ranks 1 and
// 2 between and 3 within, (1.5 - 3) / (3 / 2) = -1; n1 = 2 puts 2 and 3 between, R = 1.
TEST(Cli, SharedPermutations) {
  // tied.par checks p = 1 with five shared orders; none.par gives the three objects no
  // permutations.
  Scratch scratch({{"tied.txt", kTiedFour},
                   {"tied.par", parameter_file("tied.txt", "4", "1", "1", "5")},
                   {"three.txt", kThree},
                   {"none.par", parameter_file("three.txt", "3", "1", "1", "0")}});
  // With shared orders one line before the table head names the number of orders and how p is
  // formed from them.
  const RunOutcome tied = run_program(scratch.dir(), {"--shared-permutations", "tied.par"}, "1");
  EXPECT_EQ(tied.out, kBanner + echo("tied.txt", " 4", " 1", " 1", " 5") +
                          lines({"p(R) from 5 random orders shared by all splits: (1 + orders "
                                 "reaching R) / (5 + 1)",
                                 ""}) +
                          kTiedRows);
  // The records equal the default run's, since every p is 1 in both.
  EXPECT_EQ(tied.result_file, kTiedRecords);
  // With 0 permutations a note replaces the formula line and every p is 1, where the default
  // form's tied no-permutations case shows NaN.
  const RunOutcome none = run_program(scratch.dir(), {"--shared-permutations", "none.par"}, "1");
  EXPECT_EQ(none.out, kBanner + echo("three.txt", " 3", " 1", " 1", " 0") +
                          lines({"No permutations: every p(R) is 1", ""}) + kTableHead +
                          lines({"    1     2     1.5     3.0 -1.00000 1.00000",
                                 "    2     1     2.5     1.0  1.00000 1.00000"}) +
                          table_foot("max(R)= 1.00000 (n1=2, n2=1)"));
  // Same R values as kThreeRecords, with a p of 1 in both records.
  EXPECT_EQ(none.result_file, kHeaderRecord + "1,2,1.5,3,-1,1\r\n2,1,2.5,1,1,1\r\n");
}

// The bundled example with shared orders and every other option: the same bytes for any
// number of threads; the seed picks the orders.
TEST(Cli, SharedPermutationsSameBytesForAnyNumberOfThreads) {
  // The dune example with shared orders, zones and a plot, run with 1, 2 and 3 threads and seed 3.
  const fs::path examples = fs::path(ORVANEL_SOURCE_DIR) / "examples";
  Scratch scratch({{"dune-bray-curtis.txt", read_file(examples / "dune-bray-curtis.txt")},
                   {"dune.par", read_file(examples / "dune.par")}});
  const std::vector<std::string> args = {"--shared-permutations", "--zones", "--plot", "dune.svg",
                                         "dune.par"};
  // Holds screen, records, zones file and plot of each run joined into one text; each must equal
  // the first.
  std::vector<std::string> seen;
  for (const char* threads : {"1", "2", "3"}) {
    SCOPED_TRACE(threads);
    RunSettings settings;
    // ORVANEL_THREADS sets the number of threads for this run only.
    settings.environment = {{"ORVANEL_THREADS", threads}};
    const RunOutcome run = run_program(scratch.dir(), args, "3", std::nullopt, settings);
    ASSERT_TRUE(run.result_file.has_value());
    // Each run writes the zones file and plot again, so reading them right after the run ties them
    // to that thread count.
    seen.push_back(run.out + *run.result_file + read_file(scratch.dir() / "orvanel.zones.csv") +
                   read_file(scratch.dir() / "dune.svg"));
    EXPECT_EQ(seen.back(), seen.front());
  }
  // Seeds 4 and 3 must give other records, so the equality above does not come from the seed being
  // ignored.
  EXPECT_NE(run_program(scratch.dir(), args, "4").result_file,
            run_program(scratch.dir(), args, "3").result_file);
}

// A run on a matrix file named on the command line shows and writes what the parameter-file run
// with the dimension found and the same values does, byte for byte; --seed and --threads as
// the variables do.
TEST(Cli, MatrixOnTheCommandLine) {
  // A labelled 4-object CSV; labelled.par asks for minima 3,1 and 999 permutations.
  const std::string labelled = ",a,b,c,d\na,0,1,1,1\nb,1,0,2,1\nc,1,2,0,1\nd,1,1,1,0\n";
  Scratch scratch({{"tied.txt", kTiedFour},
                   {"labelled.csv", labelled},
                   {"run.par", parameter_file("tied.txt", "4", "1", "1", "5")},
                   {"labelled.par", parameter_file("labelled.csv", "4", "3", "1", "999")}});
  // A command-line run and the run it must equal byte for byte.
  struct Case {
    std::vector<std::string> args;
    const char* seed;  // ORVANEL_SEED
    std::vector<std::string> same_as;
    // Seed for the run compared with.
    const char* same_seed;
    // Variables for the command-line run only; the run compared with gets none.
    std::vector<std::pair<std::string, std::string>> environment = {};
  };
  // --matrix in spaced and "=" forms; --matrix without --permutations, which must still match
  // labelled.par's 999; --seed -12 overriding ORVANEL_SEED 7; --seed with a parameter file and no
  // ORVANEL_SEED; --threads 3 beside ORVANEL_THREADS 1.
  const Case cases[] = {
      {{"--matrix", "tied.txt", "--min", "1,1", "--permutations", "5"}, "7", {"run.par"}, "7"},
      {{"--permutations=5", "--min=1,1", "--matrix=tied.txt"}, "7", {"run.par"}, "7"},
      {{"--matrix", "labelled.csv", "--min", "3,1"}, "7", {"labelled.par"}, "7"},
      {{"--seed", "-12", "--matrix", "tied.txt", "--min", "1,1", "--permutations", "5"},
       "7",
       {"run.par"},
       "-12"},
      {{"--seed", "3", "run.par"}, nullptr, {"run.par"}, "3"},
      {{"--threads", "3", "--matrix", "tied.txt", "--min", "1,1", "--permutations", "5"},
       "7",
       {"run.par"},
       "7",
       {{"ORVANEL_THREADS", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    RunSettings settings;
    // Copies the case's pairs into the settings of this run.
    for (const auto& [name, value] : c.environment) settings.environment.push_back({name, value});
    const RunOutcome got = run_program(scratch.dir(), c.args, c.seed, std::nullopt, settings);
    // Default settings: no extra variables, no standard input.
    const RunOutcome want = run_program(scratch.dir(), c.same_as, c.same_seed);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.result_file, want.result_file);
  }
}

// With --matrix, a run that ends at an error line ends with status 1, and a bad command line
// with 2; the same lines in the other forms keep status 0.
TEST(Cli, StatusOfRunsOnAMatrixFile) {
  // short.txt is a labelled lower triangle that does not fit; words.txt holds "NA" at row 2,
  // column 3.
  Scratch scratch({{"tied.txt", kTiedFour},
                   {"short.txt", "3\na 0\nb 1 0\n"},
                   {"words.txt", "0 1 1\n1 0 NA\n1 1 0\n"},
                   {"run.par", parameter_file("tied.txt", "4", "1", "1", "5")}});
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string last_line;
  };
  // Every command-line error ends with this pointer to the help.
  const std::string see = " (see orvanel --help)";
  // Status 1 for errors met by a --matrix run, 2 for refused command lines in that form, and 0 for
  // the same kinds of errors in the parameter-file form and for --min 4,4 on 4 objects, which
  // leaves no split.
  const Case cases[] = {
      {{"--matrix", "nothere.txt"},
       1,
       "Error: cannot open the matrix file \"nothere.txt\": No such file or directory"},
      {{"--matrix", "short.txt"}, 1, "Error: total number of objects does not match matrix size"},
      {{"--matrix", "words.txt", "--min", "1,1"},
       1,
       "Error: the matrix file has a value that is not a number at row 2, column 3: \"NA\""},
      {{"--matrix", "tied.txt", "--min", "4,4"}, 0, "max(R)=     NaN (n1=0, n2=0)"},
      {{"--matrix", "tied.txt", "--output", "."},
       1,
       "Error: the result file . could not be created: Is a directory"},
      {{"--matrix"}, 2, "Error: option --matrix needs a value" + see},
      {{"--matrix", "a", "--matrix", "b"}, 2, "Error: option --matrix is given twice" + see},
      {{"--matrix", "tied.txt", "run.par"},
       2,
       "Error: --matrix takes no parameter file: run.par" + see},
      {{"--output", "x", "--matrix", "tied.txt", "--thread", "2"},
       2,
       "Error: unknown option --thread" + see},
      {{"--matrix", "tied.txt", "--min", "0,3"},
       2,
       "Error: option --min needs two whole numbers N1,N2 from 1" + see},
      {{"--matrix", "tied.txt", "--min", "3"},
       2,
       "Error: option --min needs two whole numbers N1,N2 from 1" + see},
      {{"--matrix", "tied.txt", "--permutations", "-1"},
       2,
       "Error: option --permutations needs a whole number" + see},
      {{"--matrix", "tied.txt", "--seed", "1e3"},
       2,
       "Error: option --seed needs a 32-bit whole number" + see},
      {{"--matrix", "tied.txt", "--threads", "0"},
       2,
       "Error: option --threads needs a whole number from 1 to 1024" + see},
      {{"--min", "3,3", "run.par"}, 0, "Error: option --min goes with --matrix" + see},
      {{"--permutations", "9"}, 0, "Error: option --permutations goes with --matrix" + see},
      {{"--thread", "2", "run.par"}, 0, "Error: unknown option --thread" + see},
      {{"nothere.par"},
       0,
       "Error: cannot open the parameter file \"nothere.par\": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_line);
    const RunOutcome run = run_program(scratch.dir(), c.args, "1");
    EXPECT_EQ(run.status, c.status);
    // Only the end is compared: run errors follow the banner and echo lines.
    EXPECT_TRUE(run.out.ends_with(lines({c.last_line}))) << run.out;
  }
  // -h must give the same screen as --help.
  EXPECT_EQ(run_program(scratch.dir(), {"-h"}, "1").out,
            run_program(scratch.dir(), {"--help"}, "1").out);
}

// The zone section as the screen shows it after the summary, with the rank statistic's table
// head unless `head` is given.
std::string zone_lines(
    const std::string& title, const std::vector<std::string>& notes,
    const std::vector<std::string>& tests, const std::vector<std::string>& zones,
    const std::string& head = "first  last after        R     z(R) p(scan)  accepted") {
  // A blank line and the title, then notes, the table head, rules around the test rows, a blank
  // line and the zone table.
  std::vector<std::string> all = {"", title};
  all.insert(all.end(), notes.begin(), notes.end());
  all.insert(all.end(), {head, kRule});
  all.insert(all.end(), tests.begin(), tests.end());
  all.insert(all.end(), {kRule, "", " zone first  last"});
  all.insert(all.end(), zones.begin(), zones.end());
  // Joined by lines(), like every other screen expectation.
  return lines(all);
}

// The 14 quoted column names of the zones result file, in order; every record has 14 fields and
// ends in "\r\n".
const std::string kZonesHeader =
    "\"kind\",\"first\",\"last\",\"after\",\"n1\",\"n2\",\"R\",\"p\",\"p_scan\",\"accepted\","
    "\"first_label\",\"last_label\",\"statistic\",\"T\"\r\n";

// Every R of the tied matrix is 0 and every random order reaches it, so every scan-wide p is
// (1 + 5) / (5 + 1) = 1; the smallest p five permutations can give is 1/6.
TEST(Cli, ZonesOfATiedMatrix) {
  // Tied matrix, minima 1,1, five permutations.
  Scratch scratch(
      {{"tied.txt", kTiedFour}, {"run.par", parameter_file("tied.txt", "4", "1", "1", "5")}});
  const RunOutcome run = run_program(scratch.dir(), {"--zones", "run.par"}, "1");
  EXPECT_EQ(run.status, 0);
  // The note gives the reason no break is accepted: 1/6 is about 0.1666667, above alpha 0.05.
  EXPECT_EQ(
      run.out,
      kBanner + echo("tied.txt", " 4", " 1", " 1", " 5") + kTiedRows +
          zone_lines(
              "Scan-wide test of the best split by standardised R (5 permutations, alpha = 0.05)",
              {"Note: with 5 permutations a scan-wide p is at least 0.1666667, above "
               "alpha: no break can be accepted"},
              {"    1     4     1  0.00000    0.000 1.00000        no"}, {"    1     1     4"}));
  EXPECT_EQ(run.result_file, kTiedRecords);
  // One record per split (after 1, 2 and 3 of 4 objects), one test of 1..4 whose best split is the
  // first, and one zone covering all; NA fills fields that a kind of record has no value for.
  EXPECT_EQ(read_file(scratch.dir() / "orvanel.zones.csv"),
            kZonesHeader + "\"split\",1,4,1,1,3,0,1,1,NA,NA,NA,\"standardised R\",0\r\n" +
                "\"split\",1,4,2,2,2,0,1,1,NA,NA,NA,\"standardised R\",0\r\n" +
                "\"split\",1,4,3,3,1,0,1,1,NA,NA,NA,\"standardised R\",0\r\n" +
                "\"test\",1,4,1,1,3,0,NA,1,FALSE,NA,NA,\"standardised R\",0\r\n" +
                "\"zone\",1,4,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA\r\n");
  // An interactive run shows the section before it waits for a key.
  EXPECT_TRUE(run_program(scratch.dir(), {"--zones"}, "1", "tied.txt\n4\n1\n1\n5\n")
                  .out.ends_with(lines({"    1     1     4", "", "Press any key..."})));
  // Without the options nothing of this appears.
  fs::remove(scratch.dir() / "orvanel.zones.csv");
  // The plain run, after the zones file is removed, must show none of the zone section and create
  // no zones file.
  EXPECT_EQ(run_program(scratch.dir(), {"run.par"}, "1").out,
            kBanner + echo("tied.txt", " 4", " 1", " 1", " 5") + kTiedRows);
  EXPECT_FALSE(fs::exists(scratch.dir() / "orvanel.zones.csv"));
}

// Two clusters of eight objects, every pair within a cluster at 0.1 and every pair between
// them at 0.9: the split after object 8 gives R = 1, which a random order of the 16 reaches
// only by putting one cluster first (2 orders in 12870), so none of 19 does and p = 1/20. Each
// cluster alone is all ties: every R is 0, the first split is the best, and p = 1.
// With `labels`, a header of s1..s16 after an empty corner cell, and each row's label first.
std::string two_clusters(bool labels = false) {
  // Builds the 16 × 16 text row by row, each row ending in "\n".
  std::string matrix;
  // Header cells ",s1" to ",s16"; the first comma leaves the corner cell empty.
  for (int j = 0; labels && j < 16; ++j) {
    matrix += ",s";
    matrix += std::to_string(j + 1);
  }
  if (labels) matrix += '\n';
  for (int i = 0; i < 16; ++i) {
    if (labels) {
      matrix += 's';
      matrix += std::to_string(i + 1);
    }
    for (int j = 0; j < 16; ++j) {
      // Labelled rows put a comma before each value, after the row label; plain rows put a blank
      // between values only, so no plain row starts with a separator.
      if (labels || j > 0) matrix += labels ? ',' : ' ';
      // The diagonal is 0, a pair in the same half (both indexes below 8, or both from 8) 0.1, any
      // other pair 0.9.
      matrix += i == j ? "0" : (i < 8) == (j < 8) ? "0.1" : "0.9";
    }
    matrix += '\n';
  }
  return matrix;
}

// The whole range split after 8 with scan p 0.05 is accepted; each half, tested alone with its
// first split after 2 or 10 because the minima are 2, is refused, leaving zones 1–8 and 9–16.
const std::string kTwoClustersZones = zone_lines(
    "Scan-wide test of the best split by standardised R (19 permutations, alpha = 0.05)", {},
    {"    1    16     8  1.00000   10.198 0.05000       yes",
     "    1     8     2  0.00000    0.000 1.00000        no",
     "    9    16    10  0.00000    0.000 1.00000        no"},
    {"    1     1     8", "    2     9    16"});

TEST(Cli, ZonesOfTwoClusters) {
  Scratch scratch(
      {{"two.txt", two_clusters()}, {"run.par", parameter_file("two.txt", "16", "2", "2", "19")}});
  fs::create_directory(scratch.dir() / "results");
  // The result file goes to results/two.csv and the plot to two.svg; the zones result file is read
  // from results, beside the result file.
  const RunOutcome run =
      run_program(scratch.dir(),
                  {"--zones", "--output", "results/two.csv", "--plot", "two.svg", "run.par"}, "1");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.ends_with(lines({"max(R)= 1.00000 (n1=8, n2=8)"}) + kTwoClustersZones))
      << run.out;
  // The zones file takes its name from the --output name: results/two.csv gives
  // results/two.zones.csv.
  const std::string records = read_file(scratch.dir() / "results" / "two.zones.csv");
  EXPECT_TRUE(records.starts_with(kZonesHeader)) << records;
  // The record of the split after 8: n1 = n2 = 8, R = 1, scan p 0.05 and the statistic 10.19804.
  EXPECT_NE(
      records.find("\r\n\"split\",1,16,8,8,8,1,0,0.05,NA,NA,NA,\"standardised R\",10.19804\r\n"),
      std::string::npos);
  EXPECT_TRUE(
      records.ends_with("\"test\",1,16,8,8,8,1,NA,0.05,TRUE,NA,NA,\"standardised R\",10.19804\r\n"
                        "\"test\",1,8,2,2,6,0,NA,1,FALSE,NA,NA,\"standardised R\",0\r\n"
                        "\"test\",9,16,10,2,6,0,NA,1,FALSE,NA,NA,\"standardised R\",0\r\n"
                        "\"zone\",1,8,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA\r\n"
                        "\"zone\",9,16,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA\r\n"))
      << records;
  // One record per split of the scan (n1 = 2..14), three tests, two zones.
  EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 1 + 13 + 3 + 2);
  const std::string svg = read_file(scratch.dir() / "two.svg");
  EXPECT_TRUE(svg.starts_with("<svg ")) << svg.substr(0, 100);
  // The title names the matrix file and its number of objects.
  EXPECT_NE(svg.find(">two.txt (n = 16): R and p of every split</text>"), std::string::npos);
  EXPECT_NE(svg.find(">largest R 1.00000 at n1 = 8</text>"), std::string::npos);
  EXPECT_NE(svg.find(">zone break</text>"), std::string::npos);
  EXPECT_NE(svg.find(">scan-wide adjusted p (standardised R)</text>"), std::string::npos);
}

// The distance statistic on the two clusters: after 8 the mean between is 0.9 and each mean
// within 0.1, so Q = 8 x 8 / 16 (2 x 0.9 - 0.1 - 0.1) = 6.4; in a cluster alone every mean is
// 0.1 and every Q is 0.
TEST(Cli, ZonesByTheDistanceStatistic) {
  Scratch scratch(
      {{"two.txt", two_clusters()}, {"run.par", parameter_file("two.txt", "16", "2", "2", "19")}});
  // The statistic given as a separate value after --zones-statistic.
  const RunOutcome run = run_program(
      scratch.dir(), {"--zones", "--zones-statistic", "distance", "--plot", "two.svg", "run.par"},
      "1");
  EXPECT_EQ(run.status, 0);
  // In this table head Q takes the place of z(R), and the test rows show R as NA.
  EXPECT_TRUE(run.out.ends_with(
      lines({"max(R)= 1.00000 (n1=8, n2=8)"}) +
      zone_lines(
          "Scan-wide test of the best split by energy distance (19 permutations, alpha = 0.05)", {},
          {"    1    16     8       NA    6.400 0.05000       yes",
           "    1     8     2       NA    0.000 1.00000        no",
           "    9    16    10       NA    0.000 1.00000        no"},
          {"    1     1     8", "    2     9    16"},
          "first  last after        R        Q p(scan)  accepted")))
      << run.out;
  const std::string records = read_file(scratch.dir() / "orvanel.zones.csv");
  // Split records still carry R = 1; T holds Q, written 6.4 without padding.
  EXPECT_NE(records.find("\r\n\"split\",1,16,8,8,8,1,0,0.05,NA,NA,NA,\"energy distance\",6.4\r\n"),
            std::string::npos)
      << records;
  // In the test record R is NA under this statistic, while the scan p and acceptance match the
  // rank statistic's.
  EXPECT_NE(
      records.find("\r\n\"test\",1,16,8,8,8,NA,NA,0.05,TRUE,NA,NA,\"energy distance\",6.4\r\n"),
      std::string::npos)
      << records;
  // The plot's label names the statistic used for the scan p.
  EXPECT_NE(
      read_file(scratch.dir() / "two.svg").find(">scan-wide adjusted p (energy distance)</text>"),
      std::string::npos);
}

// The files of --zones and --plot that cannot be written: one line each after the zone section,
// and the run still ends with status 0 and a complete screen.
TEST(Cli, ZonesAndPlotFilesThatCannotBeWritten) {
  Scratch scratch(
      {{"two.txt", two_clusters()}, {"run.par", parameter_file("two.txt", "16", "2", "2", "19")}});
  // A directory takes the zones file's default name, and the plot goes to a directory that does
  // not exist.
  fs::create_directory(scratch.dir() / "orvanel.zones.csv");
  const RunOutcome run =
      run_program(scratch.dir(), {"--zones", "--plot", "missing/two.svg", "run.par"}, "1");
  EXPECT_EQ(run.status, 0);
  // Both failures appear after a complete zone section, the zones file first, each as one line
  // with the system's reason.
  EXPECT_TRUE(run.out.ends_with(
      kTwoClustersZones +
      lines({"Error: the result file orvanel.zones.csv could not be created: Is a directory",
             "Error: the plot file missing/two.svg could not be written: No such file or "
             "directory"})))
      << run.out;
  // /dev/full, a Linux device, opens normally but fails every write with "No space left on
  // device"; without --zones the error follows the summary directly.
  const RunOutcome full = run_program(scratch.dir(), {"--plot", "/dev/full", "run.par"}, "1");
  EXPECT_TRUE(full.out.ends_with(
      lines({"max(R)= 1.00000 (n1=8, n2=8)",
             "Error: the plot file /dev/full could not be written: No space left on device"})))
      << full.out;
}

TEST(Cli, ZonesWithoutPermutationsOrRoomToSplit) {
  Scratch scratch({{"three.txt", kThree},
                   {"none.par", parameter_file("three.txt", "3", "1", "1", "0")},
                   {"wide.par", parameter_file("three.txt", "3", "2", "2", "5")}});
  // With no permutations the test row still shows R and z(R), but the scan p is 1, nothing is
  // accepted and one zone covers all three objects.
  EXPECT_TRUE(
      run_program(scratch.dir(), {"--zones", "none.par"}, "1")
          .out.ends_with(zone_lines("Scan-wide test of the best split by standardised R "
                                    "(no permutations, alpha = 0.05)",
                                    {"Note: no permutations, so every scan-wide p is 1 "
                                     "and no break is accepted"},
                                    {"    1     3     2  1.00000    1.225 1.00000        no"},
                                    {"    1     1     3"})));
  // Minima 2,2 need a segment of 2 + 2 = 4 objects; three give no test rows, yet the zone table
  // still lists the one zone, and the title shows alpha as 0.5.
  EXPECT_TRUE(run_program(scratch.dir(), {"--zones", "--alpha", "0.5", "wide.par"}, "1")
                  .out.ends_with(lines({"max(R)= 1.00000 (n1=2, n2=1)", "",
                                        "Scan-wide test of the best split by standardised R "
                                        "(5 permutations, alpha = 0.5)",
                                        "Note: too few objects to split: a segment needs at least "
                                        "4 of them",
                                        "", " zone first  last", "    1     1     3"})));
}

// The labels of a matrix file name the zones, on the screen and in the zones result file.
TEST(Cli, ZonesNamedByLabels) {
  Scratch scratch({{"two.csv", two_clusters(true)},
                   {"run.par", parameter_file("two.csv", "16", "2", "2", "19")}});
  // The labelled two clusters; each zone row adds its first and last labels, quoted and joined by
  // " - ".
  const RunOutcome run = run_program(scratch.dir(), {"--zones", "run.par"}, "1");
  EXPECT_TRUE(run.out.ends_with(lines({" zone first  last", "    1     1     8 \"s1\" - \"s8\"",
                                       "    2     9    16 \"s9\" - \"s16\""})))
      << run.out;
  // first_label and last_label carry the quoted labels; every other field of a zone record stays
  // NA.
  EXPECT_TRUE(read_file(scratch.dir() / "orvanel.zones.csv")
                  .ends_with("\"zone\",1,8,NA,NA,NA,NA,NA,NA,NA,\"s1\",\"s8\",NA,NA\r\n"
                             "\"zone\",9,16,NA,NA,NA,NA,NA,NA,NA,\"s9\",\"s16\",NA,NA\r\n"));
}

// The bundled example with every new option: the same bytes on the screen and in every file
// for one thread and for several.
TEST(Cli, ZonesSameBytesForAnyNumberOfThreads) {
  // The dune example with zones and a plot, seed 3, run with 1, 2 and 5 threads.
  const fs::path examples = fs::path(ORVANEL_SOURCE_DIR) / "examples";
  Scratch scratch({{"dune-bray-curtis.txt", read_file(examples / "dune-bray-curtis.txt")},
                   {"dune.par", read_file(examples / "dune.par")}});
  std::vector<std::string> seen;
  for (const char* threads : {"1", "2", "5"}) {
    SCOPED_TRACE(threads);
    RunSettings settings;
    settings.environment = {{"ORVANEL_THREADS", threads}};
    const RunOutcome run = run_program(scratch.dir(), {"--zones", "--plot", "dune.svg", "dune.par"},
                                       "3", std::nullopt, settings);
    ASSERT_TRUE(run.result_file.has_value());
    // Screen, records, zones file and plot joined, so one comparison covers all four.
    seen.push_back(run.out + *run.result_file + read_file(scratch.dir() / "orvanel.zones.csv") +
                   read_file(scratch.dir() / "dune.svg"));
    EXPECT_EQ(seen.back(), seen.front());
  }
}

// The zones result file as R's read.csv and pandas' read_csv take it, with no options: the
// columns and their types, the logical column, and labels holding commas. Each reader that the
// machine lacks is skipped.
TEST(Cli, ZonesFileReadByRAndPandas) {
  // The labelled clusters, so the label columns of the zone records have values.
  Scratch scratch({{"two.csv", two_clusters(true)},
                   {"run.par", parameter_file("two.csv", "16", "2", "2", "19")}});
  const RunOutcome run = run_program(scratch.dir(), {"--zones", "run.par"}, "1");
  ASSERT_EQ(run.status, 0);
  // Prints rows and columns, the class of every column, the accepted values of the test records
  // and the labels of the zones, separated by "|".
  const std::string r_script =
      "d <- read.csv('orvanel.zones.csv'); z <- d[d$kind == 'zone', ]; "
      "cat(nrow(d), ' ', ncol(d), '|', paste(sapply(d, class), collapse = ' '), '|', "
      "paste(d$accepted[d$kind == 'test'], collapse = ' '), '|', "
      "paste(rbind(z$first_label, z$last_label), collapse = ' '), '\\n', sep = '')";
  // Maps pandas dtype kinds to R's class names; column 9, accepted, counts as logical when its
  // non-missing values are only True and False.
  const std::string python_script =
      "import pandas as pd\n"
      "d = pd.read_csv('orvanel.zones.csv')\n"
      "kinds = {'O': 'character', 'i': 'integer', 'f': 'numeric', 'b': 'logical'}\n"
      "types = [kinds[t.kind] for t in d.dtypes]\n"
      "types[9] = 'logical' if set(d.accepted.dropna()) <= {True, False} else 'other'\n"
      "z = d[d.kind == 'zone']\n"
      "print(f'{len(d)} {len(d.columns)}|' + ' '.join(types) + '|' +\n"
      "      ' '.join(str(a).upper() for a in d.accepted[d.kind == 'test']) + '|' +\n"
      "      ' '.join(l for pair in zip(z.first_label, z.last_label) for l in pair))\n";
  scratch.file("read.R", r_script);
  scratch.file("read.py", python_script);
  struct Reader {
    const char* name;
    std::string probe;
    std::string command;
    std::string types;  // pandas reads a whole-number column with NA cells as numbers
  };
  // Rscript is looked up on PATH, pandas by importing it with /usr/bin/python3; the expected types
  // differ where pandas reads after, n1 and n2, which hold NA cells, as numbers.
  const Reader readers[] = {
      {"R", "command -v Rscript", "Rscript read.R",
       "character integer integer integer integer integer numeric numeric numeric logical "
       "character character character numeric"},
      {"pandas", "/usr/bin/python3 -c 'import pandas'", "/usr/bin/python3 read.py",
       "character integer integer numeric numeric numeric numeric numeric numeric logical "
       "character character character numeric"},
  };
  int tried = 0;
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    // std::system runs the probe through the shell; a nonzero status skips that reader.
    if (std::system((reader.probe + " >/dev/null 2>&1").c_str()) != 0) continue;
    ++tried;
    // Runs inside the scratch directory so the script finds orvanel.zones.csv by its plain name;
    // output and errors both go to "<name>.txt".
    const std::string command = "cd '" + scratch.dir().string() + "' && " + reader.command + " >" +
                                reader.name + ".txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The size, every column's type, the accepted tests, and the labels of the zones.
    EXPECT_EQ(read_file(scratch.dir() / (std::string(reader.name) + ".txt")),
              "18 14|" + reader.types + "|TRUE FALSE FALSE|s1 s8 s9 s16\n");
  }
  // Skipped only when neither reader could run.
  if (tried == 0) GTEST_SKIP() << "neither Rscript nor pandas on this machine";
}

// The README's zone section, its zones result records and its picture are what the bundled
// example gives with seed 1.
TEST(Cli, ReadmeShowsTheExampleZones) {
  const fs::path source(ORVANEL_SOURCE_DIR);
  const fs::path examples = source / "examples";
  Scratch scratch({{"dune-bray-curtis.txt", read_file(examples / "dune-bray-curtis.txt")},
                   {"dune.par", read_file(examples / "dune.par")}});
  // Seed 1 with zones and the plot named as the README expects.
  const RunOutcome run =
      run_program(scratch.dir(), {"--zones", "--plot", "dune-zones.svg", "dune.par"}, "1");
  const std::string readme = read_file(source / "README.md");
  // The screen from the last summary to its end.
  std::string shown = run.out.substr(run.out.rfind("max(R)="));
  // Drops the "\r" of each "\r\n", so the text compares with the README's "\n" line ends.
  for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
  // Followed by the closing fence, so the README block must end exactly where the screen does.
  EXPECT_NE(readme.find(shown + "```"), std::string::npos) << shown;
  const std::string records = read_file(scratch.dir() / "orvanel.zones.csv");
  std::size_t quoted = 0;
  // Walks the README line by line; each line that starts like a zones record or its header must
  // appear as a whole record in the file.
  for (std::size_t start = 0; start < readme.size();) {
    const std::size_t end = readme.find('\n', start);
    const std::string line = readme.substr(start, end - start);
    if (line.starts_with("\"split\",") || line.starts_with("\"test\",") ||
        line.starts_with("\"zone\",") || line.starts_with("\"kind\",")) {
      ++quoted;
      EXPECT_NE(records.find(line + "\r\n"), std::string::npos) << line;
    }
    // A last line without "\n" ends the walk.
    start = end == std::string::npos ? readme.size() : end + 1;
  }
  // At least 8 such lines, so an emptied README section does not pass.
  EXPECT_GE(quoted, 8u);
  // The plot must equal the bundled dune-zones.svg byte for byte.
  EXPECT_EQ(read_file(scratch.dir() / "dune-zones.svg"), read_file(examples / "dune-zones.svg"));
}

}  // namespace

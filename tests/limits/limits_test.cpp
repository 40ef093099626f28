// Limit and fault tests: parameters at the 32-bit extremes, files that are not plain files,
// huge inputs, and standard output or the result file failing. Every run must end with the
// screen text and result file it is expected to leave, and status 0.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "textio/matrix_file.h"

namespace {

namespace fs = std::filesystem;
using namespace orvanel::test_support;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// AddressSanitizer reserves terabytes of address space, so a limit on it cannot be tested there.
#define SKIP_UNDER_ADDRESS_SANITIZER() \
  if (kAddressSanitizer) GTEST_SKIP() << "address space limits do not work under ASan"

constexpr std::uint64_t kMegabyte = 1024 * 1024;

const std::string kTwo = "0 1\n1 0\n";
const std::string kTiedRun = kBanner + echo("tied.txt", " 4", " 1", " 1", " 5") + kTiedRows;
const std::map<std::string, std::string> kTiedFiles = {
    {"tied.txt", kTiedFour}, {"run.par", parameter_file("tied.txt", "4", "1", "1", "5")}};

// The one row of a dimension-1 run whose single value is 0, with three permutations.
const std::string kOneObjectRows = kTableHead +
                                   lines({"    1     0     NaN     NaN      NaN 0.00000"}) +
                                   table_foot("max(R)=     NaN (n1=0, n2=0)");
const std::string kOneObjectRecords = kHeaderRecord + "1,0,NaN,NaN,NaN,0\r\n";

// The one split of two objects: its pair lies between the groups.
const std::string kTwoObjectsNoPermutations =
    kTableHead + lines({"    1     1     1.0     NaN      NaN     NaN"}) +
    table_foot("max(R)=     NaN (n1=0, n2=0)");

const std::string kRangeError = lines({"Error: minimum group sizes out of range"});

struct LimitCase {
  const char* name;
  std::map<std::string, std::string> files;
  std::string want_out;
  std::optional<std::string> want_result_file;
};

std::vector<LimitCase> parameter_cases() {
  const auto run_of = [](const std::string& matrix, const std::string& n, const std::string& m1,
                         const std::string& m2, const std::string& permutations) {
    return std::map<std::string, std::string>{
        {"m.txt", matrix}, {"run.par", parameter_file("m.txt", n, m1, m2, permutations)}};
  };
  return {
      {"dimension 0", run_of(kTwo, "0", "1", "1", "1"),
       kBanner + echo("m.txt", " 0", " 1", " 1", " 1") + kSizeError, std::nullopt},
      {"negative dimension", run_of(kTwo, "-3", "1", "1", "1"),
       kBanner + echo("m.txt", "-3", " 1", " 1", " 1") + kSizeError, std::nullopt},
      {"largest dimension", run_of(kTwo, "2147483647", "1", "1", "1"),
       kBanner + echo("m.txt", " 2147483647", " 1", " 1", " 1") + kSizeError, std::nullopt},
      // The dimension rounds outside 32 bits and becomes the lowest value, whose splits cannot
      // be represented.
      {"dimension past 32 bits", run_of(kTwo, "3e9", "1", "1", "1"),
       kBanner + echo("m.txt", "-2147483648", " 1", " 1", " 1") + kRangeError, std::nullopt},
      {"lowest group 2 minimum", run_of(kTiedFour, "4", "1", "-2147483648", "1"),
       kBanner + echo("m.txt", " 4", " 1", "-2147483648", " 1") + kRangeError, std::nullopt},
      {"group 1 minimum with a last split past 32 bits",
       run_of(kTiedFour, "4", "-2147483645", "-2147483645", "1"),
       kBanner + echo("m.txt", " 4", "-2147483645", "-2147483645", " 1") + kRangeError,
       std::nullopt},
      {"largest minima: one row beyond the objects",
       run_of(kTwo, "2", "2147483647", "2147483647", "1"),
       kBanner + echo("m.txt", " 2", " 2147483647", " 2147483647", " 1") + kTableHead +
           lines({"%2147483647 %-2147483645     NaN     1.0      NaN 0.00000"}) +
           table_foot("max(R)=     NaN (n1=0, n2=0)"),
       kHeaderRecord + "2147483647,-2147483645,NaN,1,NaN,0\r\n"},
      {"negative permutation count", run_of(kTiedFour, "4", "2", "2", "-5"),
       kBanner + echo("m.txt", " 4", " 2", " 2", "-5") + kTableHead +
           lines({"    2     2     3.5     3.5  0.00000 0.00000"}) +
           table_foot("max(R)= 0.00000 (n1=2, n2=2)"),
       kHeaderRecord + "2,2,3.5,3.5,0,0\r\n"},
      {"lowest permutation count", run_of(kTiedFour, "4", "2", "2", "-2147483648"),
       kBanner + echo("m.txt", " 4", " 2", " 2", "-2147483648") + kTableHead +
           lines({"    2     2     3.5     3.5  0.00000 0.00000"}) +
           table_foot("max(R)= 0.00000 (n1=2, n2=2)"),
       kHeaderRecord + "2,2,3.5,3.5,0,0\r\n"},
      {"NUL bytes end values",
       {{"m.txt", std::string("0\0x 1\n1 0\0\0\n", 12)},
        {"run.par", parameter_file(std::string("m.txt\0junk", 10),
                                   "2\0"
                                   "9",
                                   "1", "1", "0")}},
       kBanner + echo("m.txt", " 2", " 1", " 1", " 0") + kTwoObjectsNoPermutations,
       kHeaderRecord + "1,1,1,NaN,NaN,NaN\r\n"},
  };
}

TEST(Limits, ParametersAtTheExtremes) {
  for (const LimitCase& c : parameter_cases()) {
    SCOPED_TRACE(c.name);
    Scratch scratch(c.files);
    const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.want_out);
    EXPECT_EQ(run.result_file, c.want_result_file);
  }
}

// Feeds bytes into a FIFO from another thread; the writer waits until the program opens it.
class FifoFeeder {
 public:
  FifoFeeder(fs::path path, std::string bytes) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path_;
    writer_ = std::thread(
        [this, bytes = std::move(bytes)] { std::ofstream(path_, std::ios::binary) << bytes; });
  }
  // A reader opened here releases a writer that the program never met.
  ~FifoFeeder() {
    const int release = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    writer_.join();
    if (release >= 0) close(release);
  }
  FifoFeeder(const FifoFeeder&) = delete;
  FifoFeeder& operator=(const FifoFeeder&) = delete;

 private:
  fs::path path_;
  std::thread writer_;
};

struct SpecialFileCase {
  const char* name;
  std::string parameter_name;  // the parameter file named on the command line
  std::map<std::string, std::string> files;
  std::string fifo_name;  // a FIFO to create and feed with `fifo_bytes`, unless empty
  std::string fifo_bytes;
  std::string want_out;
  std::optional<std::string> want_result_file;
};

std::vector<SpecialFileCase> special_file_cases() {
  // A device gives no data: every value is empty or 0, and the empty matrix file name is
  // then a file that cannot be opened.
  const std::string no_parameters = kBanner + echo("", " 0", " 0", " 0", " 0") +
                                    lines({"Error: cannot open the matrix file \"\": No such file "
                                           "or directory"});
  const auto matrix_run = [](const std::string& matrix, const std::string& n) {
    return std::map<std::string, std::string>{
        {"run.par", parameter_file(matrix, n, "1", "1", "3")}};
  };
  return {
      // A file without a length ends after its first read, which finds no data: one value 0.
      {"matrix file /dev/zero, dimension 2", "run.par", matrix_run("/dev/zero", "2"), "", "",
       kBanner + echo("/dev/zero", " 2", " 1", " 1", " 3") + kSizeError, std::nullopt},
      {"matrix file /dev/zero, dimension 1", "run.par", matrix_run("/dev/zero", "1"), "", "",
       kBanner + echo("/dev/zero", " 1", " 1", " 1", " 3") + kOneObjectRows, kOneObjectRecords},
      {"matrix file that is a directory", "run.par", matrix_run(".", "1"), "", "",
       kBanner + echo(".", " 1", " 1", " 1", " 3") +
           lines({"Error: cannot open the matrix file \".\": Is a directory"}),
       std::nullopt},
      {"matrix file that is a FIFO", "run.par", matrix_run("matrix.fifo", "2"), "matrix.fifo", kTwo,
       kBanner + echo("matrix.fifo", " 2", " 1", " 1", " 3") + kSizeError, std::nullopt},
      {"parameter file /dev/zero", "/dev/zero", {}, "", "", no_parameters, std::nullopt},
      {"parameter file that is a directory",
       ".",
       {},
       "",
       "",
       kBanner + lines({"Error: cannot open the parameter file \".\": Is a directory"}),
       std::nullopt},
      {"parameter file that is a FIFO",
       "run.fifo",
       {{"tied.txt", kTiedFour}},
       "run.fifo",
       parameter_file("tied.txt", "4", "1", "1", "5"),
       kTiedRun,
       kTiedRecords},
  };
}

TEST(Limits, FilesThatAreNotPlainFiles) {
  for (const SpecialFileCase& c : special_file_cases()) {
    SCOPED_TRACE(c.name);
    Scratch scratch(c.files);
    std::optional<FifoFeeder> feeder;
    if (!c.fifo_name.empty()) feeder.emplace(scratch.dir() / c.fifo_name, c.fifo_bytes);
    const RunOutcome run = run_program(scratch.dir(), {c.parameter_name}, "1");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.want_out);
    EXPECT_EQ(run.result_file, c.want_result_file);
  }
}

// Interactive answers from a device that never ends: it gives no data, so the run stops at the
// first group minimum instead of asking for ever.
TEST(Limits, InteractiveInputFromADevice) {
  Scratch scratch;
  RunSettings settings;
  settings.input_device = "/dev/zero";
  const RunOutcome run = run_program(scratch.dir(), {}, "1", std::nullopt, settings);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner + "- minimum number of objects in group #1? " +
                         lines({"Error: input ended before all parameters were given"}));
}

// A parameter file whose first label line is 10 MB long.
TEST(Limits, LongLabelLine) {
  Scratch scratch({{"tied.txt", kTiedFour}});
  std::ofstream(scratch.dir() / "run.par", std::ios::binary)
      << std::string(10 * kMegabyte, 'x') << "\r\n"
      << parameter_file("tied.txt", "4", "1", "1", "5")
             .substr(std::string("Matrix file\r\n").size());
  const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kTiedRun);
  EXPECT_EQ(run.result_file, kTiedRecords);
}

// A value of a million digits is longer than any number is read: it counts as 245 values
// (244 of 4096 digits and one of 576), which fit the dimension 15 and no other, and the reading
// pass refuses it, in bounded memory.
TEST(Limits, ValueOfAMillionCharacters) {
  Scratch scratch({{"run.par", parameter_file("long.txt", "14", "1", "1", "0")}});
  std::ofstream(scratch.dir() / "long.txt", std::ios::binary) << std::string(1000000, '7') << "\n";
  const RunOutcome too_small = run_program(scratch.dir(), {"run.par"}, "1");
  EXPECT_EQ(too_small.out, kBanner + echo("long.txt", " 14", " 1", " 1", " 0") + kSizeError);

  std::ofstream(scratch.dir() / "run.par", std::ios::binary)
      << parameter_file("long.txt", "15", "1", "1", "0");
  RunSettings settings;
  if (!kAddressSanitizer) settings.address_space_limit = 64 * kMegabyte;
  const RunOutcome fits = run_program(scratch.dir(), {"run.par"}, "1", std::nullopt, settings);
  EXPECT_EQ(fits.status, 0);
  EXPECT_EQ(fits.out, kBanner + echo("long.txt", " 15", " 1", " 1", " 0") +
                          lines({"Error: the matrix file has a value that is not a number at row "
                                 "1, column 1: \"" +
                                 std::string(40, '7') + "...\""}));
  EXPECT_FALSE(fits.result_file.has_value());
}

// A matrix whose values are separated by 200 MB of blanks is read in bounded memory: the
// blanks are skipped, never kept.
TEST(Limits, HeavyRunOfBlanks) {
  Scratch scratch({{"run.par", parameter_file("blank.txt", "2", "1", "1", "0")}});
  {
    std::ofstream matrix(scratch.dir() / "blank.txt", std::ios::binary);
    matrix << "0";
    const std::string blanks(kMegabyte, ' ');
    for (int k = 0; k < 200; ++k) matrix << blanks;
    matrix << "1\n1 0\n";
  }
  RunSettings settings;
  if (!kAddressSanitizer) settings.address_space_limit = 64 * kMegabyte;
  const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1", std::nullopt, settings);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            kBanner + echo("blank.txt", " 2", " 1", " 1", " 0") + kTwoObjectsNoPermutations);
}

// 2^31 - 1 permutations of a tied matrix all reach the observed R: p is exactly 1, which a
// count that stops growing at 2^24 would miss.
TEST(Limits, HeavyLargestPermutationCount) {
  Scratch scratch({{"m.txt", "0 1 1\n1 0 1\n1 1 0\n"},
                   {"run.par", parameter_file("m.txt", "3", "1", "2", "2147483647")}});
  const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.result_file, kHeaderRecord + "1,2,2,2,0,1\r\n");
}

// A run of dimension 3000 asks for 108 MB (72 MB with shared orders); within a 64 MB address
// space it says that there is not enough memory instead of failing, while a small run still
// fits.
TEST(Limits, MatricesBeyondTheAddressSpace) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  Scratch scratch({{"big.par", parameter_file("big.txt", "3000", "1", "1", "0")},
                   {"big.txt", std::string(3000 * 3000, ',')}});
  RunSettings settings;
  settings.address_space_limit = 64 * kMegabyte;
  settings.environment = {{"ORVANEL_THREADS", "1"}};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"big.par"}, {"--shared-permutations", "big.par"}}) {
    SCOPED_TRACE(args.front());
    const RunOutcome big = run_program(scratch.dir(), args, "1", std::nullopt, settings);
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(big.out, kBanner + echo("big.txt", " 3000", " 1", " 1", " 0") +
                           lines({"Error: not enough memory for a matrix of dimension 3000"}));
    EXPECT_FALSE(big.result_file.has_value());
  }

  for (const auto& [name, bytes] : kTiedFiles) std::ofstream(scratch.dir() / name) << bytes;
  const RunOutcome small = run_program(scratch.dir(), {"run.par"}, "1", std::nullopt, settings);
  EXPECT_EQ(small.out, kTiedRun);
  EXPECT_EQ(small.result_file, kTiedRecords);
}

// A table is held whole before its size is known: one of 9 million values (72 MB as doubles)
// within a 64 MB address space ends the run with the memory line, not with an abort.
TEST(Limits, TableBeyondTheAddressSpace) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  Scratch scratch;
  {
    std::ofstream table(scratch.dir() / "table.csv", std::ios::binary);
    std::string row(2 * 30000, ',');
    for (std::size_t k = 0; k < row.size(); k += 2) row[k] = '1';
    row.back() = '\n';
    for (int k = 0; k < 300; ++k) table << row;
  }
  RunSettings settings;
  settings.address_space_limit = 64 * kMegabyte;
  settings.environment = {{"ORVANEL_THREADS", "1"}};
  const RunOutcome run = run_program(
      scratch.dir(), {"--matrix", "table.csv", "--distance", "bray", "--permutations", "0"}, "1",
      std::nullopt, settings);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with(lines({"Error: not enough memory for the table"}))) << run.out;
  EXPECT_FALSE(run.result_file.has_value());
}

// A matrix of 3000 objects written on one line, surveyed without a dimension within a 64 MB
// address space, ends the run with a memory line, not with an abort.
TEST(Limits, MatrixOnOneLineBeyondTheAddressSpace) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  std::string line(2 * 3000 * 3000, ',');
  for (std::size_t k = 0; k < line.size(); k += 2) line[k] = '1';
  line.back() = '\n';
  Scratch scratch({{"big.csv", line}});
  RunSettings settings;
  settings.address_space_limit = 64 * kMegabyte;
  settings.environment = {{"ORVANEL_THREADS", "1"}};
  const RunOutcome run = run_program(scratch.dir(), {"--matrix", "big.csv", "--permutations", "0"},
                                     "1", std::nullopt, settings);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with(lines({"Error: not enough memory to read the matrix file"})))
      << run.out;
  EXPECT_FALSE(run.result_file.has_value());
}

// Threads that cannot be had under an address-space limit: the scan goes on with those it got,
// or on the calling thread alone, and the bytes are the same.
TEST(Limits, ThreadsBeyondTheAddressSpace) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  for (const std::uint64_t megabytes : {std::uint64_t{20}, std::uint64_t{40}}) {
    SCOPED_TRACE(megabytes);
    Scratch scratch(kTiedFiles);
    RunSettings settings;
    settings.address_space_limit = megabytes * kMegabyte;
    settings.environment = {{"ORVANEL_THREADS", "64"}};
    const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1", std::nullopt, settings);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kTiedRun);
    EXPECT_EQ(run.result_file, kTiedRecords);
  }
}

// Standard output that fails in any way leaves the run and the result file whole.
TEST(Limits, StandardOutputThatFails) {
  for (const StandardOutput output :
       {StandardOutput::closed, StandardOutput::broken_pipe, StandardOutput::full_device}) {
    SCOPED_TRACE(static_cast<int>(output));
    Scratch scratch(kTiedFiles);
    RunSettings settings;
    settings.output = output;
    const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1", std::nullopt, settings);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.result_file, kTiedRecords);
  }
}

// A run ended by SIGTERM (a batch system's time limit) in mid-scan: every row it showed is in
// the result file. Splits of 100 objects with 20 000 permutations each on one thread are slow
// enough that the signal comes long before the last of the 98 rows.
TEST(Limits, RowsShownAreInTheResultFileWhenTheRunIsTerminated) {
  std::string matrix;
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 100; ++j) matrix += std::to_string(i > j ? i - j : j - i) + ' ';
    matrix += '\n';
  }
  Scratch scratch(
      {{"m.txt", matrix}, {"run.par", parameter_file("m.txt", "100", "1", "1", "20000")}});
  const std::string head = kBanner + echo("m.txt", " 100", " 1", " 1", " 20000") + kTableHead;
  const auto line_count = [](const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  constexpr std::size_t kRowsBeforeTheSignal = 3;
  RunSettings settings;
  settings.output = StandardOutput::pipe;
  settings.environment = {{"ORVANEL_THREADS", "1"}};
  settings.terminate_after_lines = line_count(head) + kRowsBeforeTheSignal;
  const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1", std::nullopt, settings);
  EXPECT_EQ(run.status, 128 + SIGTERM);
  ASSERT_TRUE(run.out.starts_with(head));
  ASSERT_TRUE(run.result_file.has_value());
  const std::size_t rows = line_count(run.out.substr(head.size()));
  EXPECT_GE(rows, kRowsBeforeTheSignal);
  EXPECT_LT(rows, 98u);
  // The header record, then one record for each row shown (the row of the record being written
  // when the signal came may be missing from the screen, never the other way round).
  EXPECT_GE(line_count(*run.result_file), rows + 1);
  EXPECT_TRUE(run.result_file->starts_with(kHeaderRecord + "1,99,"));
}

// A result file that cannot be written completely: every row is shown, then the message after
// the summary. A file size limit stands in for a disk that fills up after the first 40 bytes.
TEST(Limits, ResultFileOnAFullDisk) {
  struct Case {
    const char* name;
    bool to_full_device;
    std::uint64_t file_size_limit;
    std::optional<std::string> want_result_file;
  };
  const Case cases[] = {
      {"symbolic link to /dev/full", true, 0, std::nullopt},
      {"file size limit", false, 40, kTiedRecords.substr(0, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch(kTiedFiles);
    if (c.to_full_device) fs::create_symlink("/dev/full", scratch.dir() / "orvanel.out");
    RunSettings settings;
    settings.output = StandardOutput::pipe;  // not limited in size
    settings.file_size_limit = c.file_size_limit;
    const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1", std::nullopt, settings);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kTiedRun + lines({"Error: the result file orvanel.out could not be "
                                         "written completely"}));
    EXPECT_EQ(run.result_file, c.want_result_file);
  }
}

// A small file system of its own, filled to the last byte: the result file is created but
// nothing reaches it. Needs the right to mount, as root in CI.
TEST(Limits, ResultFileOnAFullFileSystem) {
  Scratch scratch(std::map<std::string, std::string>{
      {"tied.txt", kTiedFour}, {"run.par", parameter_file("../tied.txt", "4", "1", "1", "5")}});
  const fs::path disk = scratch.dir() / "disk";
  fs::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    filler << std::string(64 * 1024, 'x');
  }
  RunSettings settings;
  settings.output = StandardOutput::pipe;  // the full disk has no room for it either
  const RunOutcome run = run_program(disk, {"../run.par"}, "1", std::nullopt, settings);
  umount(disk.c_str());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner + echo("../tied.txt", " 4", " 1", " 1", " 5") + kTiedRows +
                         lines({"Error: the result file orvanel.out could not be written "
                                "completely"}));
  EXPECT_EQ(run.result_file, "");
}

// A directory without write permission: the result file cannot be created, and the run says so
// after the summary.
TEST(Limits, ResultFileInAReadOnlyDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write in any directory";
  Scratch scratch(kTiedFiles);
  fs::permissions(scratch.dir(), fs::perms::owner_write, fs::perm_options::remove);
  RunSettings settings;
  settings.output = StandardOutput::pipe;
  const RunOutcome run = run_program(scratch.dir(), {"run.par"}, "1", std::nullopt, settings);
  fs::permissions(scratch.dir(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kTiedRun + lines({"Error: the result file orvanel.out could not be created: "
                                       "Permission denied"}));
  EXPECT_FALSE(run.result_file.has_value());
}

// The file changes between the counting pass and the reading pass: values that are gone read
// as 0, values added are never read.
TEST(Limits, MatrixFileChangedBetweenThePasses) {
  struct Case {
    const char* name;
    std::string after_count;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"truncated", "0 1", {0, 1, 0, 0}},
      {"emptied", "", {0, 0, 0, 0}},
      {"grown", "0 1 1 0 5 5 5 5 5 5 5", {0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const std::string path = scratch.file("m.txt", "0 1 1 0\n");
    const auto file = orvanel::textio::MatrixFile::survey(path, 2);
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(file.value().value_count(), 4);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.after_count;
    std::vector<float> values(4, -1.0f);
    EXPECT_FALSE(file.value().read(values).has_value());
    EXPECT_EQ(values, c.want);
  }
}

}  // namespace

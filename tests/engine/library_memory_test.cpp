// Memory that cannot be had in a library run or while a table is loaded. Each allocation fails
// in turn: the run comes back with its result or the memory error, never with an exception or
// an abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <variant>
#include <vector>

#include "driver/table_loading.h"
#include "failing_allocations.h"
#include "library/orvanel.h"

namespace orvanel::engine_test {
namespace {

TEST(LibraryMemory, EveryFailedAllocationComesBackAsAValue) {
  // Six samples of three species, in two groups of three.
  const std::vector<double> table = {5, 1, 0, 4, 2, 0, 6, 1, 1, 0, 3, 5, 1, 2, 6, 0, 4, 4};
  const std::vector<double> square = [] {
    std::vector<double> values(36);
    for (std::size_t i = 0; i < 6; ++i) {
      for (std::size_t j = 0; j < 6; ++j) {
        values[i * 6 + j] =
            i == j ? 0.0 : ((i < 3) == (j < 3) ? 1.0 : 5.0) + static_cast<double>((i + j) % 4);
      }
    }
    return values;
  }();
  const struct {
    const char* name;
    Matrix matrix;
    const char* distance;
    bool shared;
  } cases[] = {
      {"matrix", {Matrix::Layout::square, 6, std::span<const double>(square), {}, 0}, "", false},
      {"table", {Matrix::Layout::table, 6, std::span<const double>(table), {}, 3}, "bray", false},
      {"shared orders",
       {Matrix::Layout::square, 6, std::span<const double>(square), {}, 0},
       "",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.min_n1 = 2;
    options.min_n2 = 2;
    options.permutations = 9;
    options.seed = 1;
    options.threads = 1;
    options.zones = true;
    options.distance = c.distance;
    options.shared_permutations = c.shared;
    fail_allocation(0);
    const std::variant<Result, Error> whole = split_scan(c.matrix, options);
    const std::int64_t allocations = stop_failing();
    ASSERT_TRUE(std::holds_alternative<Result>(whole));
    for (std::int64_t failing = 1; failing <= allocations; ++failing) {
      bool escaped = false;
      bool memory_error = false;
      fail_allocation(failing);
      try {
        const std::variant<Result, Error> cut = split_scan(c.matrix, options);
        memory_error =
            std::holds_alternative<Error>(cut) && std::get<Error>(cut).kind == Error::Kind::memory;
        memory_error = memory_error || std::holds_alternative<Result>(cut);
      } catch (const std::bad_alloc&) {
        escaped = true;
      } catch (const std::length_error&) {
        escaped = true;
      }
      stop_failing();
      EXPECT_FALSE(escaped) << "allocation " << failing << " of " << allocations;
      EXPECT_TRUE(escaped || memory_error) << "allocation " << failing << " of " << allocations;
    }
  }
}

// The program's table with its matrix saved, on three threads: memory that runs out in any of
// them ends the loading with a memory line, or only keeps a thread from starting.
TEST(TableMemory, EveryFailedAllocationEndsWithTheMemoryLine) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / "orvanel-table-memory-test";
  std::filesystem::create_directories(directory);
  const std::string table = (directory / "table.csv").string();
  std::ofstream(table) << "5,1,0\n4,2,0\n6,1,1\n0,3,5\n1,2,6\n0,4,4\n";
  driver::CommandLine command_line;
  command_line.distance = stats::DistanceMethod::bray;
  command_line.threads = 3;
  command_line.saved_matrix_file = (directory / "saved.csv").string();
  fail_allocation(0);
  const textio::Outcome<driver::LoadedMatrix> whole =
      driver::load_table(table, 6, command_line, driver::kScanBytesPerElement);
  const std::int64_t allocations = stop_failing();
  ASSERT_TRUE(whole.ok());
  for (std::int64_t failing = 1; failing <= allocations; ++failing) {
    fail_allocation(failing);
    const textio::Outcome<driver::LoadedMatrix> cut =
        driver::load_table(table, 6, command_line, driver::kScanBytesPerElement);
    stop_failing();
    // A thread that cannot be started leaves its share to the others.
    if (cut.ok()) continue;
    EXPECT_NE(cut.failure().message.find("memory"), std::string::npos)
        << "allocation " << failing << ": " << cut.failure().message;
  }
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace orvanel::engine_test

// Dissimilarities from a table file: reading, the matrix, the saved copy.
#include "driver/table_loading.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/matrix_memory.h"
#include "driver/split_scan.h"
#include "driver/table_distances.h"
#include "driver/thread_count.h"
#include "platform/resources.h"
#include "stats/species_distance.h"
#include "textio/console.h"
#include "textio/result_file.h"
#include "textio/table_file.h"

namespace orvanel::driver {
namespace {

using stats::SpeciesDistances;

// The shortest decimal text that reads back as the same double.
std::string number_cell(double value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

// The matrix as CSV with the row labels (1 .. n when the table has none) beside and above,
// every value in double precision. Each pair is computed once more, on every core, into a
// triangle of doubles that the rows of the file then read from both sides.
std::optional<textio::Failure> save_matrix(const std::string& name,
                                           const SpeciesDistances& distances,
                                           const std::vector<std::string>& row_labels,
                                           std::int32_t threads) {
  const std::int32_t n = distances.rows();
  // Row r (0-based) holds its pairs with the rows before it, from element r(r - 1)/2 on.
  const auto row_start = [](std::int32_t row) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(std::max(row - 1, 0)) / 2;
  };
  // Checked first: the system may promise memory it does not have and end the process when it
  // is touched.
  if (row_start(n) * sizeof(double) > platform::obtainable_memory()) return no_memory(n);
  std::vector<double> lower;
  try {
    lower.resize(row_start(n));
  } catch (const std::bad_alloc&) {
    return no_memory(n);
  }
  on_threads(n, threads, [&](std::int32_t row) {
    double* const pairs = lower.data() + row_start(row);
    for (std::int32_t other = 0; other < row; ++other) {
      pairs[other] = distances.pair(row, other);
    }
  });
  const auto value = [&](std::int32_t row, std::int32_t other) {
    if (row == other) return 0.0;
    if (row < other) std::swap(row, other);
    return lower[row_start(row) + static_cast<std::size_t>(other)];
  };

  textio::Outcome<textio::ResultFile> created = textio::ResultFile::create(name);
  if (!created.ok()) return created.failure();
  textio::ResultFile& file = created.value();
  const auto label = [&](std::int32_t row) {
    return textio::text_cell(row_labels.empty() ? std::to_string(row + 1)
                                                : row_labels[static_cast<std::size_t>(row)]);
  };
  std::vector<std::string> record{textio::text_cell("")};
  for (std::int32_t row = 0; row < n; ++row) record.push_back(label(row));
  file.write_record(record);
  constexpr std::int32_t kRowsAtOnce = 64;
  std::vector<std::vector<std::string>> records(kRowsAtOnce);
  for (std::int32_t first = 0; first < n; first += kRowsAtOnce) {
    const std::int32_t count = std::min(kRowsAtOnce, n - first);
    on_threads(count, threads, [&](std::int32_t k) {
      const std::int32_t row = first + k;
      std::vector<std::string>& cells = records[static_cast<std::size_t>(k)];
      cells.assign({label(row)});
      for (std::int32_t other = 0; other < n; ++other)
        cells.push_back(number_cell(value(row, other)));
    });
    for (std::int32_t k = 0; k < count; ++k)
      file.write_record(records[static_cast<std::size_t>(k)]);
  }
  if (!file.close()) return textio::Failure{file.incomplete_message()};
  return std::nullopt;
}

// load_table, where memory that runs out throws std::bad_alloc.
textio::Outcome<LoadedMatrix> load_whole_table(const std::string& name,
                                               std::optional<std::int32_t> rows,
                                               const CommandLine& command_line,
                                               std::uint64_t bytes_per_element) {
  textio::Outcome<textio::TableFile> read = textio::read_table_file(name, rows);
  if (!read.ok()) return read.failure();
  textio::TableFile& file = read.value();
  const std::int32_t n = file.table.rows;
  const std::int32_t columns = file.table.columns;
  if (run_memory_need(n, bytes_per_element) > platform::obtainable_memory()) return no_memory(n);
  const TableMethod method{*command_line.distance, command_line.transform, command_line.binary};
  textio::Outcome<SpeciesDistances> prepared = prepare_distances(std::move(file.table), method);
  if (!prepared.ok()) return prepared.failure();
  const SpeciesDistances& distances = prepared.value();
  textio::Outcome<stats::SquareMatrix> created = create_matrix(n);
  if (!created.ok()) return created.failure();
  LoadedMatrix loaded{std::move(created.value()), std::move(file.row_labels), {}};
  if (std::optional<textio::Failure> failure = compute_dissimilarities(
          distances, method, loaded.dissimilarities, thread_count(command_line.threads))) {
    return *failure;
  }
  if (!command_line.saved_matrix_file.empty()) {
    if (std::optional<textio::Failure> failure =
            save_matrix(command_line.saved_matrix_file, distances, loaded.labels,
                        thread_count(command_line.threads))) {
      return *failure;
    }
  }
  loaded.notices.push_back(dissimilarities_notice(method, n, columns));
  return loaded;
}

}  // namespace

textio::Outcome<LoadedMatrix> load_table(const std::string& name, std::optional<std::int32_t> rows,
                                         const CommandLine& command_line,
                                         std::uint64_t bytes_per_element) {
  // The table is held whole before its size is known: memory may run out while it is read.
  try {
    return load_whole_table(name, rows, command_line, bytes_per_element);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return textio::Failure{"Error: not enough memory for the table"};
}

}  // namespace orvanel::driver

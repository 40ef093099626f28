// Dissimilarities from a table: reading, preparing, the fill on worker threads, the saved copy.
#include "driver/table_loading.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "driver/split_scan.h"
#include "driver/thread_count.h"
#include "platform/floating_point.h"
#include "platform/resources.h"
#include "stats/species_distance.h"
#include "textio/console.h"
#include "textio/result_file.h"
#include "textio/table_file.h"

namespace orvanel::driver {
namespace {

using stats::kDistanceLanes;
using stats::SpeciesDistances;

// Blocks of kDistanceLanes rows computed against each other row together: their values stay in
// the cache while the other rows stream past once.
constexpr std::int32_t kBlocksPerTile = 16;
constexpr std::int32_t kTileRows = kBlocksPerTile * kDistanceLanes;

// Runs work(unit) for units 0 .. count - 1 on `threads` threads, each unit once, the units
// taken from the last down (the triangle's largest first).
template <typename Work>
void on_threads(std::int32_t count, std::int32_t threads, const Work& work) {
  std::atomic<std::int32_t> next{count};
  const auto run = [&] {
    platform::use_computation_rules();
    for (std::int32_t unit = --next; unit >= 0; unit = --next) work(unit);
  };
  std::vector<std::jthread> workers;
  try {
    for (std::int32_t t = 1; t < std::min(threads, count); ++t) workers.emplace_back(run);
  } catch (const std::system_error&) {
    // No more threads to be had (a limit of the system): those started and this one do the rest.
  } catch (const std::bad_alloc&) {
  }
  run();
}

}  // namespace

std::optional<UndefinedPair> fill_dissimilarities(const SpeciesDistances& distances,
                                                  stats::SquareMatrix& matrix,
                                                  std::int32_t threads) {
  const std::int32_t n = distances.rows();
  const std::int32_t tiles = (n + kTileRows - 1) / kTileRows;
  std::vector<std::optional<UndefinedPair>> undefined(static_cast<std::size_t>(tiles));
  on_threads(tiles, threads, [&](std::int32_t tile) {
    std::optional<UndefinedPair>& first_undefined = undefined[static_cast<std::size_t>(tile)];
    const std::int32_t first_row = tile * kTileRows;
    const std::int32_t end_row = std::min(n, first_row + kTileRows);
    std::array<double, kDistanceLanes> out{};
    for (std::int32_t other = 0; other < end_row - 1; ++other) {
      for (std::int32_t block = std::max(first_row, other + 1) / kDistanceLanes * kDistanceLanes;
           block < end_row; block += kDistanceLanes) {
        distances.lanes(block, other, out);
        for (std::int32_t lane = 0; lane < kDistanceLanes; ++lane) {
          const std::int32_t row = block + lane;
          if (row <= other || row >= end_row) continue;
          const double d = out[static_cast<std::size_t>(lane)];
          if (!std::isfinite(d)) {
            const UndefinedPair pair{row, other};
            if (!first_undefined || pair < *first_undefined) first_undefined = pair;
          }
          matrix(row + 1, other + 1) = matrix(other + 1, row + 1) = static_cast<float>(d);
        }
      }
    }
  });
  std::optional<UndefinedPair> first;
  for (const std::optional<UndefinedPair>& pair : undefined) {
    if (pair && (!first || *pair < *first)) first = pair;
  }
  return first;
}

namespace {

// --threads, else ORVANEL_THREADS or the usable cores.
std::int32_t table_threads(const CommandLine& command_line) {
  return command_line.threads > 0 ? command_line.threads : default_thread_count();
}

std::string quoted_label(const std::string& label) {
  std::string doubled;
  for (const char c : label) {
    doubled += c;
    if (c == '"') doubled += '"';
  }
  return textio::text_cell(doubled);
}

// The shortest decimal text that reads back as the same double.
std::string number_cell(double value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

// The matrix as CSV with the row labels (1 .. n when the table has none) beside and above,
// every value in double precision, computed again in row blocks on every core.
std::optional<textio::Failure> save_matrix(const std::string& name,
                                           const SpeciesDistances& distances,
                                           const std::vector<std::string>& row_labels,
                                           std::int32_t threads) {
  textio::Outcome<textio::ResultFile> created = textio::ResultFile::create(name);
  if (!created.ok()) return created.failure();
  textio::ResultFile& file = created.value();
  const std::int32_t n = distances.rows();
  const auto label = [&](std::int32_t row) {
    return quoted_label(row_labels.empty() ? std::to_string(row + 1)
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
      for (std::int32_t other = 0; other < n; ++other) {
        cells.push_back(number_cell(other == row ? 0.0 : distances.pair(row, other)));
      }
    });
    for (std::int32_t k = 0; k < count; ++k)
      file.write_record(records[static_cast<std::size_t>(k)]);
  }
  if (!file.close()) return textio::Failure{file.incomplete_message()};
  return std::nullopt;
}

std::string row_list(const std::vector<std::int32_t>& rows) {
  constexpr std::size_t kShown = 10;
  std::string text;
  for (std::size_t k = 0; k < std::min(rows.size(), kShown); ++k) {
    if (k > 0) text += k + 1 == rows.size() ? " and " : ", ";
    text += std::to_string(rows[k]);
  }
  if (rows.size() > kShown) text += " and " + std::to_string(rows.size() - kShown) + " more";
  return text;
}

std::string method_text(const TableMethod& method) {
  return std::string(method.binary ? "binary " : "") +
         std::string(stats::method_name(method.method));
}

textio::Failure problem_line(const stats::TableProblem& problem, const TableMethod& method) {
  if (const auto* negative = std::get_if<stats::NegativeValue>(&problem)) {
    const std::string needs =
        negative->by_transform
            ? "the transform " + std::string(stats::transform_name(method.transform))
            : "the method " + method_text(method);
    return {"Error: the table has a negative value at row " + std::to_string(negative->row) +
            ", column " + std::to_string(negative->column) + " (" +
            textio::single_cell(static_cast<float>(negative->value)) + "); " + needs +
            " needs values of 0 or more"};
  }
  const auto& empty = std::get<stats::EmptyRows>(problem);
  return {"Error: " + std::string(empty.rows.size() == 1 ? "row " : "rows ") +
          row_list(empty.rows) + " of the table " + (empty.rows.size() == 1 ? "is" : "are") +
          " all zeros, for which the method " + method_text(method) + " is not defined"};
}

}  // namespace

textio::Outcome<SpeciesDistances> prepare_distances(stats::SpeciesTable table,
                                                    const TableMethod& method) {
  std::variant<SpeciesDistances, stats::TableProblem> prepared =
      SpeciesDistances::prepare(std::move(table), method.method, method.transform, method.binary);
  if (const auto* problem = std::get_if<stats::TableProblem>(&prepared)) {
    return problem_line(*problem, method);
  }
  return std::move(std::get<SpeciesDistances>(prepared));
}

std::optional<textio::Failure> compute_dissimilarities(const SpeciesDistances& distances,
                                                       const TableMethod& method,
                                                       stats::SquareMatrix& matrix,
                                                       std::int32_t threads) {
  const std::optional<UndefinedPair> pair = fill_dissimilarities(distances, matrix, threads);
  if (!pair) return std::nullopt;
  return textio::Failure{"Error: the " + method_text(method) + " dissimilarity of rows " +
                         std::to_string(pair->other + 1) + " and " + std::to_string(pair->row + 1) +
                         " of the table is not defined"};
}

std::string dissimilarities_notice(const TableMethod& method, std::int32_t rows,
                                   std::int32_t columns) {
  return "Dissimilarities: " + method_text(method) + ", transform " +
         std::string(stats::transform_name(method.transform)) + ", from a table of " +
         std::to_string(rows) + " rows x " + std::to_string(columns) + " columns";
}

textio::Outcome<LoadedMatrix> load_table(const std::string& name, std::optional<std::int32_t> rows,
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
          distances, method, loaded.dissimilarities, table_threads(command_line))) {
    return *failure;
  }
  if (!command_line.saved_matrix_file.empty()) {
    if (std::optional<textio::Failure> failure =
            save_matrix(command_line.saved_matrix_file, distances, loaded.labels,
                        table_threads(command_line))) {
      return *failure;
    }
  }
  loaded.notices.push_back(dissimilarities_notice(method, n, columns));
  return loaded;
}

}  // namespace orvanel::driver

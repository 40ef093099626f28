// Dissimilarities from a table in memory: the method's problems and the fill on worker threads.
#include "driver/table_distances.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "textio/result_cells.h"

namespace orvanel::driver {
namespace {

using stats::kDistanceLanes;
using stats::SpeciesDistances;

// Blocks of kDistanceLanes rows computed against each other row together: their values stay in
// the cache while the other rows stream past once.
constexpr std::int32_t kBlocksPerTile = 16;
// A tile is the unit one thread takes in fill_dissimilarities. Tile starts are multiples of
// kTileRows, which is a multiple of kDistanceLanes, so each tile's blocks line up with whole
// groups of lanes.
constexpr std::int32_t kTileRows = kBlocksPerTile * kDistanceLanes;

// Shows at most ten rows, as stored. " and " stands before the last one only when all are shown:
// {3, 5, 8} gives "3, 5 and 8", while twelve rows give the first ten joined by commas, then " and
// 2 more". An empty list gives an empty string.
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
  // by_transform decides whether the transform or the method is named as needing values of 0 or
  // more. The value is shown as a single-precision cell.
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
  // Any problem that is not a NegativeValue is read as EmptyRows, and the wording turns singular
  // or plural with the count.
  const auto& empty = std::get<stats::EmptyRows>(problem);
  return {"Error: " + std::string(empty.rows.size() == 1 ? "row " : "rows ") +
          row_list(empty.rows) + " of the table " + (empty.rows.size() == 1 ? "is" : "are") +
          " all zeros, for which the method " + method_text(method) + " is not defined"};
}

}  // namespace

std::optional<UndefinedPair> fill_dissimilarities(const SpeciesDistances& distances,
                                                  stats::SquareMatrix& matrix,
                                                  std::int32_t threads) {
  const std::int32_t n = distances.rows();
  // Rounds up, so a partial last tile is kept: n = 2 * kTileRows + 1 gives 3 tiles, the last
  // holding one row.
  const std::int32_t tiles = (n + kTileRows - 1) / kTileRows;
  // One slot per tile, so no two threads write the same result; the slots are merged after every
  // thread has ended.
  std::vector<std::optional<UndefinedPair>> undefined(static_cast<std::size_t>(tiles));
  on_threads(tiles, threads, [&](std::int32_t tile) {
    std::optional<UndefinedPair>& first_undefined = undefined[static_cast<std::size_t>(tile)];
    const std::int32_t first_row = tile * kTileRows;
    const std::int32_t end_row = std::min(n, first_row + kTileRows);
    std::array<double, kDistanceLanes> out{};
    // Each pair (row > other) is written only by the tile that owns row. The block start is
    // rounded down to a lane boundary, and never below first_row. Lanes at or below other, or past
    // the tile's end, are skipped.
    for (std::int32_t other = 0; other < end_row - 1; ++other) {
      for (std::int32_t block = std::max(first_row, other + 1) / kDistanceLanes * kDistanceLanes;
           block < end_row; block += kDistanceLanes) {
        distances.lanes(block, other, out);
        for (std::int32_t lane = 0; lane < kDistanceLanes; ++lane) {
          const std::int32_t row = block + lane;
          if (row <= other || row >= end_row) continue;
          const double d = out[static_cast<std::size_t>(lane)];
          // A non-finite value keeps the tile's smallest undefined pair in (row, other) order. It
          // is still stored, so the fill always completes.
          if (!std::isfinite(d)) {
            const UndefinedPair pair{row, other};
            if (!first_undefined || pair < *first_undefined) first_undefined = pair;
          }
          // The matrix is indexed from 1 here. Both halves are written by the same tile, so no
          // other thread touches either cell.
          matrix(row + 1, other + 1) = matrix(other + 1, row + 1) = static_cast<float>(d);
        }
      }
    }
  });
  // The least of the per-tile minima is the first undefined pair in row order, whatever the number
  // of threads or the order in which tiles ran.
  std::optional<UndefinedPair> first;
  for (const std::optional<UndefinedPair>& pair : undefined) {
    if (pair && (!first || *pair < *first)) first = pair;
  }
  return first;
}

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
  // The pair is 0-based and other < row, so {row 4, other 1} reads "rows 2 and 5".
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

}  // namespace orvanel::driver

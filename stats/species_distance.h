// Dissimilarities between the rows of a samples-by-variables table: the transforms applied
// first and the distance methods, with the community ecologists' usual definitions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "stats/absolute_differences.h"

namespace orvanel::stats {

enum class DistanceMethod : std::uint8_t {
  manhattan,
  euclidean,
  canberra,
  clark,
  bray,
  kulczynski,
  jaccard,
  gower,
  alt_gower,
  morisita,
  horn,
  binomial,
  chao,
  cao,
  chisq,
  chord,
  hellinger,
};

enum class TableTransform : std::uint8_t {
  none,
  sqrt,
  root4,
  log,
  pa,
  total,
  max,
  hellinger,
  wisconsin,
};

// The names the command line uses ("altGower" for alt_gower), and back.
std::string_view method_name(DistanceMethod method);
std::optional<DistanceMethod> method_from_name(std::string_view name);
std::string_view transform_name(TableTransform transform);
std::optional<TableTransform> transform_from_name(std::string_view name);

// Samples by variables, row by row.
struct SpeciesTable {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<double> values;

  double& operator()(std::int32_t row, std::int32_t column) {
    return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(column)];
  }
  double operator()(std::int32_t row, std::int32_t column) const {
    return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(column)];
  }
};

// A negative value where the transform or the method needs values of 0 or more: the first one
// in row order, numbered from 1.
struct NegativeValue {
  std::int32_t row = 0;
  std::int32_t column = 0;
  double value = 0.0;
  bool by_transform = false;  // the transform needs it, else the method
};

// Rows whose values are all zero where the method has no value for them, numbered from 1.
struct EmptyRows {
  std::vector<std::int32_t> rows;
};

using TableProblem = std::variant<NegativeValue, EmptyRows>;

// How many rows of the table one kernel call computes side by side.
inline constexpr std::int32_t kDistanceLanes = kLanes;

// The table made ready for one method: transformed, standardised as the method asks, turned
// into presence/absence if asked, with the rows laid out for the kernel. Each dissimilarity is
// computed with the same operations in the same order as the reference definition sums them,
// column by column, so it does not depend on which rows are computed together.
class SpeciesDistances {
 public:
  // The table's problem, if it has one, else the prepared table.
  static std::variant<SpeciesDistances, TableProblem> prepare(SpeciesTable table,
                                                              DistanceMethod method,
                                                              TableTransform transform,
                                                              bool binary);

  std::int32_t rows() const { return rows_; }
  std::int32_t columns() const { return columns_; }

  // The dissimilarities between rows first .. first + kDistanceLanes - 1 (0-based, `first` a
  // multiple of kDistanceLanes; lanes past the last row repeat it) and row `other`, into
  // out[lane], each computed as pair() computes it where the lane's row is the later one. A
  // pair whose dissimilarity is undefined gives NaN.
  void lanes(std::int32_t first, std::int32_t other, std::array<double, kDistanceLanes>& out) const;
  // One dissimilarity, 0-based rows, in either order: the later row is taken first, as the
  // reference definitions take it.
  double pair(std::int32_t row, std::int32_t other) const;

 private:
  SpeciesDistances() = default;

  // Values of one row computed once: sums and the like, as the method needs them.
  struct RowTerms {
    double sum = 0.0;
    double second = 0.0;  // the method's second row quantity (see the .cpp)
  };

  DistanceMethod method_ = DistanceMethod::bray;
  std::int32_t rows_ = 0;
  std::int32_t columns_ = 0;
  std::vector<double> values_;       // row by row
  std::vector<double> interleaved_;  // per block of kDistanceLanes rows: column by column
  std::vector<RowTerms> terms_;
};

}  // namespace orvanel::stats

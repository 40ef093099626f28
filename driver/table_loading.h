// Dissimilarities computed from a table of samples by variables, in place of a matrix file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/command_line.h"
#include "driver/matrix_loading.h"
#include "driver/run_parameters.h"
#include "stats/species_distance.h"
#include "stats/square_matrix.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// How the dissimilarities of a table's rows are computed: --distance, --transform, --binary.
struct TableMethod {
  stats::DistanceMethod method = stats::DistanceMethod::bray;
  stats::TableTransform transform = stats::TableTransform::none;
  bool binary = false;
};

// Reads the table named as the matrix file (one row per object), computes the dissimilarities
// of its rows with the command line's method, transform and presence/absence straight into the
// matrix, on every core, and saves them when asked. Fails with the line that ends the run for
// what the table file's reader refuses, a negative value the transform or method cannot take,
// rows of zeros the method has no value for, a pair whose dissimilarity is undefined, memory,
// or a matrix file to save that cannot be written. The notice names the method, the transform
// and the table's size.
// A pair of rows (0-based, row > other) whose dissimilarity is undefined.
struct UndefinedPair {
  std::int32_t row;
  std::int32_t other;
  bool operator<(const UndefinedPair& that) const {
    return row != that.row ? row < that.row : other < that.other;
  }
};

// Every pair's dissimilarity, computed once, into both halves of the n-by-n matrix (the diagonal
// is left as it is), on `threads` threads; the same values for any number of them. The first
// undefined pair in row order, if any.
std::optional<UndefinedPair> fill_dissimilarities(const stats::SpeciesDistances& distances,
                                                  stats::SquareMatrix& matrix,
                                                  std::int32_t threads);

// The table made ready for the method, or the line that ends the run for a negative value the
// transform or method cannot take or rows of zeros the method has no value for.
textio::Outcome<stats::SpeciesDistances> prepare_distances(stats::SpeciesTable table,
                                                           const TableMethod& method);

// Every pair's dissimilarity into `matrix` (n by n) as fill_dissimilarities computes it, or the
// line that ends the run for the first pair whose dissimilarity is undefined.
std::optional<textio::Failure> compute_dissimilarities(const stats::SpeciesDistances& distances,
                                                       const TableMethod& method,
                                                       stats::SquareMatrix& matrix,
                                                       std::int32_t threads);

// The line shown before the table of splits that names the method, the transform and the
// table's size.
std::string dissimilarities_notice(const TableMethod& method, std::int32_t rows,
                                   std::int32_t columns);

// The table must hold `n` rows; without n, as many as it holds. The run's memory need is
// `bytes_per_element` times n*n bytes.
textio::Outcome<LoadedMatrix> load_table(const std::string& name, std::optional<std::int32_t> n,
                                         const CommandLine& command_line,
                                         std::uint64_t bytes_per_element);

}  // namespace orvanel::driver

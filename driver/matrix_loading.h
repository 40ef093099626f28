// Loading the dissimilarity matrix file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/matrix_memory.h"
#include "driver/run_parameters.h"
#include "stats/square_matrix.h"
#include "textio/matrix_file.h"
#include "textio/outcome.h"

namespace orvanel::driver {

struct LoadedMatrix {
  stats::SquareMatrix dissimilarities;
  std::vector<std::string> labels;   // the objects' labels, when the file gave them
  std::vector<std::string> notices;  // lines shown before the table, each with an empty line
};

// Reads the matrix file: its n*n values, row by row, and its labels. Fails with the line that
// ends the run when the file cannot be opened, when its values do not fit the dimension, when
// the matrices need more memory than the process can obtain, or at the first value that is not
// a number. Then turns similarities into dissimilarities. The run's memory need is
// `bytes_per_element` times n*n bytes.
textio::Outcome<LoadedMatrix> load_matrix(const RunParameters& parameters,
                                          std::uint64_t bytes_per_element = kScanBytesPerElement);

// The first part of that: the file opened and surveyed for the dimension n, or without one for
// the dimension the file holds; fails when it cannot be opened or does not fit.
textio::Outcome<textio::MatrixFile> survey_matrix(const std::string& name,
                                                  std::optional<std::int32_t> n);

// The rest: the values of a surveyed file of n objects, `bytes_per_element` as above.
textio::Outcome<LoadedMatrix> load_matrix(const textio::MatrixFile& file, std::int32_t n,
                                          std::uint64_t bytes_per_element = kScanBytesPerElement);

// A matrix whose element (1,1) is exactly 1 holds similarities: every element x becomes 1 - x;
// one whose element (1,1) is exactly 100 holds similarities in percent: x becomes 100 - x. The
// line that says so, or that warns of an element (1,1) that is neither 0 nor these, is returned.
std::optional<std::string> convert_similarities(stats::SquareMatrix& dissimilarities,
                                                std::int32_t n);

}  // namespace orvanel::driver

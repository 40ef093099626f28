// Dissimilarities computed from a table of samples by variables, in place of a matrix file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/command_line.h"
#include "driver/matrix_loading.h"
#include "driver/run_parameters.h"
#include "driver/table_distances.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// Reads the table named as the matrix file (one row per object), computes the dissimilarities
// of its rows with the command line's method, transform and presence/absence straight into the
// matrix, on every core, and saves them when asked. Fails with the line that ends the run for
// what the table file's reader refuses, a negative value the transform or method cannot take,
// rows of zeros the method has no value for, a pair whose dissimilarity is undefined, memory,
// or a matrix file to save that cannot be written. The notice names the method, the transform
// and the table's size.
// The table must hold `n` rows; without n, as many as it holds. The run's memory need is
// `bytes_per_element` times n*n bytes.
textio::Outcome<LoadedMatrix> load_table(const std::string& name, std::optional<std::int32_t> n,
                                         const CommandLine& command_line,
                                         std::uint64_t bytes_per_element);

}  // namespace orvanel::driver

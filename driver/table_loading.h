// Dissimilarities computed from a table of samples by variables, in place of a matrix file.
#pragma once

#include "driver/command_line.h"
#include "driver/matrix_loading.h"
#include "driver/run_parameters.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// Reads the table named as the matrix file (one row per object), computes the dissimilarities
// of its rows with the command line's method, transform and presence/absence straight into the
// matrix, on every core, and saves them when asked. Fails with the line that ends the run for
// what the table file's reader refuses, a negative value the transform or method cannot take,
// rows of zeros the method has no value for, a pair whose dissimilarity is undefined, memory,
// or a matrix file to save that cannot be written. The notice names the method, the transform
// and the table's size.
textio::Outcome<LoadedMatrix> load_table(const RunParameters& parameters,
                                         const CommandLine& command_line);

}  // namespace orvanel::driver

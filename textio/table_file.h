// Tables of samples by variables (species counts, cover, measurements), one row per object, as
// R, pandas and spreadsheets write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/species_distance.h"
#include "textio/outcome.h"

namespace orvanel::textio {

struct TableFile {
  stats::SpeciesTable table;
  std::vector<std::string> row_labels;  // empty when the rows have none
};

// Reads the table in the named file, which must hold `rows` rows (without rows, at least one). The
// lines are cut into cells as labelled matrix files are (tabs, else commas, else blanks; quotes,
// byte-order mark, CR LF). The first line is a header of variable names when its cells are all
// labels, or when it starts with an empty cell; the first column holds the row labels when the
// header has one cell fewer than the rows, or when its first cell is empty, or when every row
// starts with a label. Blank lines are skipped.
//
// Fails, with the line that ends the run, when the file cannot be opened; when it holds another
// number of rows ("does not match matrix size"); when a row has another number of cells than the
// first; when a column is text throughout ("only numbers can be used"); at the first cell that
// is not a finite number, by its row and column.
Outcome<TableFile> read_table_file(const std::string& name, std::optional<std::int32_t> rows);

}  // namespace orvanel::textio

// Fuzz target: the table reader on a file of the input's bytes, with the row count from the
// input; a table it reads is written back in two layouts and read again, and its dissimilarities
// computed with a method, transform and presence/absence from the input.
//
// Input: a byte for the rows (1 to 16), a byte for the method and options, then the file's bytes.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

#include "fuzz/common.h"
#include "stats/species_distance.h"
#include "textio/table_file.h"

namespace {

using namespace orvanel;
using fuzz::FuzzInput;

const fuzz::ScratchDirectory scratch;

std::string number_text(double value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Labels that a written file can hold as they are: no line end, Ctrl-Z or NUL, not too long.
bool writable(const std::vector<std::string>& labels) {
  for (const std::string& label : labels) {
    if (label.size() > 200 ||
        label.find_first_of(std::string("\r\n\x1a\0", 4)) != std::string::npos)
      return false;
  }
  return true;
}

// The table as R's write.csv writes it (corner, header, quoted row labels), or as tab-separated
// numbers alone.
std::string written(const textio::TableFile& file, bool labelled) {
  const stats::SpeciesTable& table = file.table;
  std::string text;
  if (labelled) {
    text += "\"\"";
    for (std::int32_t c = 0; c < table.columns; ++c) text += ",\"v" + std::to_string(c) + "\"";
    text += "\r\n";
  }
  for (std::int32_t r = 0; r < table.rows; ++r) {
    if (labelled) {
      text += '"';
      for (const char ch : file.row_labels[static_cast<std::size_t>(r)]) {
        text += ch;
        if (ch == '"') text += '"';
      }
      text += "\",";
    }
    for (std::int32_t c = 0; c < table.columns; ++c) {
      if (c > 0) text += labelled ? "," : "\t";
      text += number_text(table(r, c));
    }
    text += "\n";
  }
  return text;
}

void check_same(const textio::TableFile& a, const textio::TableFile& b, bool labels) {
  FUZZ_CHECK(a.table.rows == b.table.rows && a.table.columns == b.table.columns);
  for (std::size_t k = 0; k < a.table.values.size(); ++k)
    FUZZ_CHECK(same_bits(a.table.values[k], b.table.values[k]));
  if (labels) FUZZ_CHECK(a.row_labels == b.row_labels);
}

// Every pair from the side-by-side kernel equals the one-pair computation, bit for bit, and is
// NaN or at least 0.
void check_distances(const stats::SpeciesTable& table, std::uint8_t choice) {
  const auto method = static_cast<stats::DistanceMethod>(choice % 17);
  const auto transform = static_cast<stats::TableTransform>((choice / 17) % 9);
  const bool binary = (choice & 0x80) != 0;
  auto prepared = stats::SpeciesDistances::prepare(table, method, transform, binary);
  const auto* distances = std::get_if<stats::SpeciesDistances>(&prepared);
  if (distances == nullptr) return;
  std::array<double, stats::kDistanceLanes> out{};
  for (std::int32_t first = 0; first < table.rows; first += stats::kDistanceLanes) {
    for (std::int32_t other = 0; other < table.rows; ++other) {
      distances->lanes(first, other, out);
      for (std::int32_t lane = 0; lane < stats::kDistanceLanes; ++lane) {
        const std::int32_t row = first + lane;
        if (row >= table.rows || row <= other) continue;
        const double d = out[static_cast<std::size_t>(lane)];
        FUZZ_CHECK(same_bits(d, distances->pair(row, other)));
        FUZZ_CHECK(same_bits(d, distances->pair(other, row)));
        FUZZ_CHECK(std::isnan(d) || d >= 0);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::int32_t rows = 1 + input.take_byte() % 16;
  const std::uint8_t choice = input.take_byte();
  const std::string bytes = input.take_rest();
  const std::string path = scratch.write("table", bytes);

  const textio::Outcome<textio::TableFile> read = textio::read_table_file(path, rows);
  const textio::Outcome<textio::TableFile> again = textio::read_table_file(path, rows);
  FUZZ_CHECK(read.ok() == again.ok());
  if (!read.ok()) {
    const std::string& message = read.failure().message;
    FUZZ_CHECK(message == again.failure().message);
    FUZZ_CHECK(message.starts_with("Error: ") && message.find('\n') == std::string::npos);
    return 0;
  }
  const textio::TableFile& file = read.value();
  check_same(file, again.value(), true);
  FUZZ_CHECK(file.table.rows == rows && file.table.columns >= 1);
  FUZZ_CHECK(file.table.values.size() ==
             static_cast<std::size_t>(rows) * static_cast<std::size_t>(file.table.columns));
  for (const double x : file.table.values) FUZZ_CHECK(std::isfinite(x));
  FUZZ_CHECK(file.row_labels.empty() || file.row_labels.size() == static_cast<std::size_t>(rows));

  if (file.row_labels.size() == static_cast<std::size_t>(rows) && writable(file.row_labels)) {
    const std::string labelled = scratch.write("labelled", written(file, true));
    const textio::Outcome<textio::TableFile> back = textio::read_table_file(labelled, rows);
    FUZZ_CHECK(back.ok());
    check_same(file, back.value(), true);
  }
  const std::string plain = scratch.write("plain", written(file, false));
  const textio::Outcome<textio::TableFile> back = textio::read_table_file(plain, rows);
  FUZZ_CHECK(back.ok());
  check_same(file, back.value(), false);
  FUZZ_CHECK(back.value().row_labels.empty());

  check_distances(file.table, choice);
  return 0;
}

// The cells of the result file's records.
#include "textio/result_cells.h"

#include <charconv>
#include <cmath>

namespace orvanel::textio {

std::string text_cell(std::string_view text) {
  std::string cell = "\"";
  for (const char c : text) {
    if (c == '"') cell += '"';
    cell += c;
  }
  return cell + "\"";
}

std::string integer_cell(std::int32_t value) { return std::to_string(value); }

std::string single_cell(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  if (value == 0.0f) return "0";
  // As printf's "%.7g" in the C locale, whatever locale the process runs under.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                     std::chars_format::general, 7);
  return std::string(text, written.ptr);
}

}  // namespace orvanel::textio

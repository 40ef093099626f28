// The cells of the result file's records: quoted text and bare numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanel::textio {

// The text of one cell.
// In double quotes, an inner double quote doubled, as CSV readers take it.
std::string text_cell(std::string_view text);
std::string integer_cell(std::int32_t value);  // plain decimal
// A single-precision value with at most 7 significant digits ("%.7g"), zero of either sign as
// "0", and NaN, Inf and -Inf spelled out.
std::string single_cell(float value);

}  // namespace orvanel::textio

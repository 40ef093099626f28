// Fixed-decimal field formatter of the screen table.
#include "textio/format_fixed.h"

#include <cmath>
#include <string>

#include "stats/extended_precision.h"

namespace orvanel::textio {
namespace {

std::string right_aligned(std::string text, std::int32_t width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

}  // namespace

std::string format_fixed(double x, std::int32_t w, std::int32_t d) {
  if (!std::isfinite(x)) {
    const char* text = std::isnan(x) ? "NaN" : (x > 0 ? "Inf" : "-Inf");
    return right_aligned(text, w + (d > 0 ? d + 1 : 0));
  }
  const bool negative = x < 0;
  double magnitude = std::fabs(std::trunc(x));
  std::string fraction;
  if (d > 0) {
    const double f = std::fabs(x - std::trunc(x));
    std::int64_t scale = 1;
    for (std::int32_t k = 0; k < d; ++k) scale *= 10;
    // The 64-bit significand decides the last digit when 10^d * f lies next to a half.
    const stats::Extended product = stats::Extended::of(f).times(static_cast<std::uint64_t>(scale));
    std::int64_t t = (product + stats::Extended::of(0.5)).floor();
    if (t >= scale) {  // the fraction rounded up to a whole unit
      t -= scale;
      magnitude += 1.0;
    }
    fraction = std::to_string(t);
    fraction.insert(0, static_cast<std::size_t>(d) - fraction.size(), '0');
  }
  std::string integer = std::to_string(static_cast<std::int64_t>(magnitude));
  if (negative) integer.insert(0, 1, '-');
  if (w <= 0 || integer.size() > static_cast<std::size_t>(w)) {
    integer.insert(0, 1, '%');
  } else {
    integer = right_aligned(integer, w);
  }
  return d > 0 ? integer + "." + fraction : integer;
}

}  // namespace orvanel::textio

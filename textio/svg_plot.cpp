// The chart of a scan, written as SVG text by hand: lines, circles, squares and text.
#include "textio/svg_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/utf8.h"
#include "stats/largest_r.h"
#include "textio/console.h"
#include "textio/zone_report.h"

namespace orvanel::textio {
namespace {

constexpr double kWidth = 800.0;
constexpr double kHeight = 600.0;
constexpr double kLeft = 72.0;
constexpr double kRight = 776.0;

constexpr std::string_view kSplitColour = "#1f5fa8";
constexpr std::string_view kScanWideColour = "#d35400";
constexpr std::string_view kMarkColour = "#c0392b";
constexpr std::string_view kBreakColour = "#7d3c98";
constexpr std::string_view kGridColour = "#e3e3e3";

// Numbers as printf writes them in the C locale, whatever locale the process runs under.
std::string printed(double value, std::chars_format format, int precision) {
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, value, format, precision);
  return std::string(text, written.ptr);
}

// A coordinate or a length, with one decimal.
std::string at(double value) { return printed(value, std::chars_format::fixed, 1); }

std::string fixed(double value, int decimals) {
  return printed(value, std::chars_format::fixed, decimals);
}

// A number with up to 7 significant digits and no trailing zeros.
std::string shortest(double value) { return printed(value, std::chars_format::general, 7); }

// U+FFFE and U+FFFF: well-formed UTF-8, but no characters of an XML document.
bool is_xml_noncharacter(std::string_view sequence) {
  return sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF";
}

// Text for an SVG document: control characters, bytes that are not UTF-8 and the characters XML
// does not allow written as \xHH, and the characters XML reserves as entities.
std::string xml_text(std::string_view raw) {
  const std::string text = printable(raw);
  std::string escaped;
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t length = platform::utf8_sequence_length(std::string_view(text).substr(k));
    if (length == 0 || k + length > text.size() ||
        is_xml_noncharacter(std::string_view(text).substr(k, length))) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[k]));
      escaped += hex;
      ++k;
      continue;
    }
    switch (text[k]) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped.append(text, k, length);
    }
    k += length;
  }
  return escaped;
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into at most `parts` pieces, with
// the decimals its multiples need. Plain arithmetic, so every machine draws the same ticks.
struct Step {
  double size = 1.0;
  int decimals = 0;
};

Step nice_step(double span, int parts) {
  const double least = span / parts;
  double power = 1.0;
  int decimals = 0;
  while (power * 10.0 <= least) power *= 10.0;
  while (power > least && decimals < 12) {
    power /= 10.0;
    ++decimals;
  }
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= least) {
      return {factor * power, std::max(0, decimals - (factor == 10.0 ? 1 : 0))};
    }
  }
  return {10.0 * power, decimals};
}

// A value axis: a range from a whole number of steps to another.
struct Axis {
  std::int64_t first_tick = 0;
  std::int64_t last_tick = 1;
  Step step;

  double low() const { return static_cast<double>(first_tick) * step.size; }
  double high() const { return static_cast<double>(last_tick) * step.size; }
};

Axis axis_over(double low, double high, int parts) {
  if (!(high > low)) {
    low -= 0.5;
    high += 0.5;
  }
  Axis axis;
  axis.step = nice_step(high - low, parts);
  axis.first_tick = static_cast<std::int64_t>(std::floor(low / axis.step.size));
  axis.last_tick = static_cast<std::int64_t>(std::ceil(high / axis.step.size));
  if (axis.last_tick == axis.first_tick) ++axis.last_tick;
  return axis;
}

// An axis of n1, whose ticks are whole numbers.
Axis whole_axis_over(double low, double high, int parts) {
  Axis axis = axis_over(low, high, parts);
  if (axis.step.size < 1.0) {
    axis.step = {1.0, 0};
    axis.first_tick = static_cast<std::int64_t>(std::floor(low));
    axis.last_tick = static_cast<std::int64_t>(std::ceil(high));
  }
  return axis;
}

// A panel: a frame on the page, and the values it shows.
struct Panel {
  double top = 0.0;
  double bottom = 0.0;
  Axis y;
  double x_low = 0.0;  // n1 at the left and right edges
  double x_high = 1.0;

  double x_of(double n1) const {
    return kLeft + (n1 - x_low) / (x_high - x_low) * (kRight - kLeft);
  }
  double y_of(double value) const {
    return bottom - (value - y.low()) / (y.high() - y.low()) * (bottom - top);
  }
};

class Svg {
 public:
  void line(double x1, double y1, double x2, double y2, std::string_view colour, double width,
            std::string_view dashes = "") {
    text_ += "<line x1=\"" + at(x1) + "\" y1=\"" + at(y1) + "\" x2=\"" + at(x2) + "\" y2=\"" +
             at(y2) + "\" stroke=\"" + std::string(colour) + "\" stroke-width=\"" + at(width) +
             "\"";
    if (!dashes.empty()) text_ += " stroke-dasharray=\"" + std::string(dashes) + "\"";
    text_ += "/>\n";
  }

  void label(double x, double y, std::string_view anchor, std::string_view content,
             double size = 12.0, std::string_view extra = "") {
    text_ += "<text x=\"" + at(x) + "\" y=\"" + at(y) + "\" font-size=\"" + at(size) +
             "\" text-anchor=\"" + std::string(anchor) + "\"" + std::string(extra) + ">" +
             xml_text(content) + "</text>\n";
  }

  // A series of points joined by a line; a NaN value ends a run of the line and draws nothing.
  void series(const Panel& panel, std::span<const SplitValues> splits,
              double (*value_of)(const SplitValues&), std::string_view colour, bool squares) {
    const double size = splits.size() > 200 ? 1.2 : 3.0;
    std::string points;
    const auto flush = [&] {
      if (!points.empty()) {
        text_ += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" +
                 std::string(colour) + "\" stroke-width=\"1.5\"/>\n";
      }
      points.clear();
    };
    for (const SplitValues& split : splits) {
      const double value = value_of(split);
      if (std::isnan(value)) {
        flush();
        continue;
      }
      const double x = panel.x_of(split.n1);
      const double y = panel.y_of(value);
      if (!points.empty()) points += ' ';
      points += at(x) + "," + at(y);
    }
    flush();
    for (const SplitValues& split : splits) {
      const double value = value_of(split);
      if (!std::isnan(value))
        marker(panel.x_of(split.n1), panel.y_of(value), size, colour, squares);
    }
  }

  void marker(double x, double y, double size, std::string_view colour, bool square) {
    if (square) {
      text_ += "<rect x=\"" + at(x - size) + "\" y=\"" + at(y - size) + "\" width=\"" +
               at(2 * size) + "\" height=\"" + at(2 * size) + "\" fill=\"" + std::string(colour) +
               "\"/>\n";
    } else {
      text_ += "<circle cx=\"" + at(x) + "\" cy=\"" + at(y) + "\" r=\"" + at(size) + "\" fill=\"" +
               std::string(colour) + "\"/>\n";
    }
  }

  void ring(double x, double y) {
    text_ += "<circle cx=\"" + at(x) + "\" cy=\"" + at(y) + "\" r=\"7.0\" fill=\"none\" stroke=\"" +
             std::string(kMarkColour) + "\" stroke-width=\"2.0\"/>\n";
  }

  void frame(const Panel& panel) {
    text_ += "<rect x=\"" + at(kLeft) + "\" y=\"" + at(panel.top) + "\" width=\"" +
             at(kRight - kLeft) + "\" height=\"" + at(panel.bottom - panel.top) +
             "\" fill=\"none\" stroke=\"#444444\" stroke-width=\"1.0\"/>\n";
  }

  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Grid lines and tick labels of both axes of a panel.
void draw_axes(Svg& svg, const Panel& panel, const Axis& x_axis, std::string_view y_title) {
  for (std::int64_t tick = panel.y.first_tick; tick <= panel.y.last_tick; ++tick) {
    const double value = static_cast<double>(tick) * panel.y.step.size;
    const double y = panel.y_of(value);
    svg.line(kLeft, y, kRight, y, kGridColour, 1.0);
    svg.line(kLeft - 5, y, kLeft, y, "#444444", 1.0);
    svg.label(kLeft - 8, y + 4, "end", fixed(value, panel.y.step.decimals), 11.0);
  }
  for (std::int64_t tick = x_axis.first_tick; tick <= x_axis.last_tick; ++tick) {
    const double n1 = static_cast<double>(tick) * x_axis.step.size;
    if (n1 < panel.x_low || n1 > panel.x_high) continue;
    const double x = panel.x_of(n1);
    svg.line(x, panel.top, x, panel.bottom, kGridColour, 1.0);
    svg.line(x, panel.bottom, x, panel.bottom + 5, "#444444", 1.0);
    svg.label(x, panel.bottom + 18, "middle", fixed(n1, 0), 11.0);
  }
  const double middle = (panel.top + panel.bottom) / 2;
  svg.label(22, middle, "middle", y_title, 13.0,
            " transform=\"rotate(-90 22 " + at(middle) + ")\"");
}

// Keys and their texts side by side, from the left edge of the panels.
class Legend {
 public:
  enum class Key { circle, square, ring, dashes, fine_dashes };

  Legend(Svg& svg, double baseline) : svg_(svg), baseline_(baseline) {}

  void add(Key key, std::string_view colour, const std::string& text) {
    const double middle = baseline_ - 4;
    switch (key) {
      case Key::circle:
        svg_.marker(x_ + 8, middle, 3.0, colour, false);
        break;
      case Key::square:
        svg_.marker(x_ + 8, middle, 3.0, colour, true);
        break;
      case Key::ring:
        svg_.ring(x_ + 8, middle);
        break;
      case Key::dashes:
        svg_.line(x_, middle, x_ + 16, middle, colour, 1.5, "6 4");
        break;
      case Key::fine_dashes:
        svg_.line(x_, middle, x_ + 16, middle, colour, 1.0, "4 3");
        break;
    }
    svg_.label(x_ + 22, baseline_, "start", text);
    // About 7 pixels a character at this size, and a gap before the next key.
    x_ += 22 + 7.0 * static_cast<double>(text.size()) + 24;
  }

 private:
  Svg& svg_;
  double baseline_;
  double x_ = kLeft;
};

double r_of(const SplitValues& split) { return split.r; }
double p_of(const SplitValues& split) { return split.p.to_double(); }
double p_scan_of(const SplitValues& split) { return split.p_scan; }

// The split with the largest R, the first among equals; none when no R is a number.
std::optional<SplitValues> largest_r(std::span<const SplitValues> splits) {
  std::optional<SplitValues> best;
  for (const SplitValues& split : splits) {
    if (stats::takes_largest_r(split.r, best ? std::optional<double>(best->r) : std::nullopt)) {
      best = split;
    }
  }
  return best;
}

}  // namespace

std::string svg_plot(const PlotData& plot) {
  double x_low = 0.0;
  double x_high = 1.0;
  double r_low = 0.0;
  double r_high = 0.0;
  if (!plot.splits.empty()) {
    x_low = plot.splits.front().n1;
    x_high = plot.splits.back().n1;
  }
  for (const SplitValues& split : plot.splits) {
    if (std::isnan(split.r)) continue;
    r_low = std::min(r_low, static_cast<double>(split.r));
    r_high = std::max(r_high, static_cast<double>(split.r));
  }
  const Axis x_axis = whole_axis_over(x_low, x_high, 10);
  x_low -= 0.5;
  x_high += 0.5;
  const Panel r_panel{62.0, 300.0, axis_over(r_low, r_high, 6), x_low, x_high};
  const Panel p_panel{360.0, 530.0, axis_over(0.0, 1.0, 5), x_low, x_high};

  Svg svg;
  svg.text() = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + at(kWidth) + "\" height=\"" +
               at(kHeight) + "\" viewBox=\"0 0 " + at(kWidth) + " " + at(kHeight) +
               "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n";
  svg.text() += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg.label(kWidth / 2, 26, "middle",
            plot.matrix_file + " (n = " + std::to_string(plot.n) + "): R and p of every split",
            15.0);

  draw_axes(svg, r_panel, x_axis, "R");
  draw_axes(svg, p_panel, x_axis, "p");
  if (r_panel.y.low() < 0.0 && r_panel.y.high() > 0.0) {
    svg.line(kLeft, r_panel.y_of(0.0), kRight, r_panel.y_of(0.0), "#999999", 1.0);
  }
  for (const std::int32_t after : plot.breaks) {
    const double x = r_panel.x_of(after);
    for (const Panel* panel : {&r_panel, &p_panel}) {
      svg.line(x, panel->top, x, panel->bottom, kBreakColour, 1.5, "6 4");
    }
  }
  svg.frame(r_panel);
  svg.frame(p_panel);

  svg.series(r_panel, plot.splits, r_of, kSplitColour, false);
  svg.series(p_panel, plot.splits, p_of, kSplitColour, false);
  if (plot.scan_wide) {
    svg.line(kLeft, p_panel.y_of(plot.alpha), kRight, p_panel.y_of(plot.alpha), kMarkColour, 1.0,
             "4 3");
    svg.series(p_panel, plot.splits, p_scan_of, kScanWideColour, true);
  }

  // Legends in a row above each panel, where they cover nothing.
  Legend r_legend{svg, r_panel.top - 10};
  if (const std::optional<SplitValues> best = largest_r(plot.splits)) {
    svg.ring(r_panel.x_of(best->n1), r_panel.y_of(best->r));
    r_legend.add(Legend::Key::ring, kMarkColour,
                 "largest R " + fixed(best->r, 5) + " at n1 = " + std::to_string(best->n1));
  }
  if (!plot.breaks.empty()) r_legend.add(Legend::Key::dashes, kBreakColour, "zone break");
  Legend p_legend{svg, p_panel.top - 10};
  p_legend.add(Legend::Key::circle, kSplitColour, "p of the split");
  if (plot.scan_wide) {
    p_legend.add(Legend::Key::square, kScanWideColour,
                 "scan-wide adjusted p (" + statistic_name(plot.statistic) + ")");
    p_legend.add(Legend::Key::fine_dashes, kMarkColour, "alpha = " + shortest(plot.alpha));
  }
  svg.label((kLeft + kRight) / 2, kHeight - 24, "middle",
            "n1: the first n1 objects against the other n2 = n - n1", 13.0);
  svg.text() += "</svg>\n";
  return std::move(svg.text());
}

}  // namespace orvanel::textio

// The zone search and the scan as text: the screen section, the zones result file's records
// and the SVG chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "textio/svg_plot.h"
#include "textio/zone_report.h"

namespace orvanel::textio {
namespace {

using stats::Extended;

// Dashed rule the screen section puts above and below its table of tests.
const std::string kRule = "--------------------------------------------";
// Stands for values that have no number, such as R under the distance statistic.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a SegmentTest carrying only the fields the report reads; the others stay at their
// defaults.
stats::SegmentTest made_test(std::int32_t first, std::int32_t last, std::int32_t after, double r,
                             double statistic, double p, bool accepted) {
  stats::SegmentTest test;
  test.first = first;
  test.last = last;
  test.after = after;
  test.r = r;
  test.statistic = statistic;
  test.p = p;
  test.accepted = accepted;
  return test;
}

// The dune example's search: a break after 13, neither part splits again.
stats::ZoneSearch dune_search() {
  stats::ZoneSearch search;
  // Only the whole sequence's test is accepted; the two parts have p 0.054 and 0.203, above the
  // 0.05 alpha.
  search.tests = {made_test(1, 20, 13, 0.6268176, 4.0718, 0.001, true),
                  made_test(1, 13, 10, 0.4020833, 2.25, 0.054, false),
                  made_test(14, 20, 16, 0.3518519, 1.5, 0.203, false)};
  search.zones = {{1, 13}, {14, 20}};
  return search;
}

TEST(ZoneSection, TestsAndZones) {
  const std::vector<std::string> want = {
      "",
      "Scan-wide test of the best split by standardised R (999 permutations, alpha = 0.05)",
      "first  last after        R     z(R) p(scan)  accepted",
      kRule,
      "    1    20    13  0.62682    4.072 0.00100       yes",
      "    1    13    10  0.40208    2.250 0.05400        no",
      "   14    20    16  0.35185    1.500 0.20300        no",
      kRule,
      "",
      " zone first  last",
      "    1     1    13",
      "    2    14    20",
  };
  // The second argument is {permutations, alpha, minima}; the empty labels leave the zone lines
  // without names. R is shown to five places (0.6268176 as 0.62682), z(R) to three, and p to five
  // (0.001 as 0.00100).
  EXPECT_EQ(zone_section(dune_search(), {999, 0.05, {3, 3}}, {}), want);
}

// The distance statistic has no R; its values can be large, and a segment whose every split
// had no number shows -Inf.
TEST(ZoneSection, DistanceStatistic) {
  stats::ZoneSearch search;
  search.tests = {made_test(1, 20, 13, kNaN, 1234.5678, 0.001, true),
                  made_test(1, 13, 6, kNaN, -std::numeric_limits<double>::infinity(), 1.0, false)};
  search.zones = {{1, 13}, {14, 20}};
  const std::vector<std::string> lines =
      zone_section(search, {99, 0.05, {3, 3}, stats::ZoneStatistic::distance}, {});
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1],
            "Scan-wide test of the best split by energy distance (99 permutations, alpha = 0.05)");
  EXPECT_EQ(lines[2], "first  last after        R        Q p(scan)  accepted");
  EXPECT_EQ(lines[4], "    1    20    13       NA 1234.568 0.00100       yes");
  EXPECT_EQ(lines[5], "    1    13     6       NA     -Inf 1.00000        no");
}

// Labels of the 20 objects, the ends of the two zones as given.
std::vector<std::string> zone_end_labels(const char* first, const char* thirteenth,
                                         const char* fourteenth, const char* last) {
  // Indices are 0-based, so labels[12] and labels[13] belong to objects 13 and 14, the two sides
  // of the break after 13.
  std::vector<std::string> labels(20, "plot");
  labels[0] = first;
  labels[12] = thirteenth;
  labels[13] = fourteenth;
  labels[19] = last;
  return labels;
}

TEST(ZoneSection, ZonesNamedByTheirLabels) {
  const std::vector<std::string> labels = zone_end_labels("first \"one\"", "bell\a", "x", "last");
  const std::vector<std::string> lines = zone_section(dune_search(), {999, 0.05, {3, 3}}, labels);
  ASSERT_GE(lines.size(), 2u);
  // Each zone line names its first and last objects' labels in quotes. Inner quotes are written as
  // they are, and the BEL byte is written as the text \x07.
  EXPECT_EQ(lines[lines.size() - 2], "    1     1    13 \"first \"one\"\" - \"bell\\x07\"");
  EXPECT_EQ(lines.back(), "    2    14    20 \"x\" - \"last\"");
}

// The smallest scan-wide p is 1 / (P + 1): the section says when it cannot reach alpha or 0.05.
TEST(ZoneSection, NotesOnTooFewPermutations) {
  struct Case {
    std::int32_t permutations;
    double alpha;
    std::string title;
    std::string note;  // empty for none
  };
  // The note follows from 1 / (P + 1). With 9 permutations the floor is 0.1: above alpha 0.05 no
  // break can pass, while under alpha 0.2 the note only says 0.05 is out of reach. With 18 the
  // floor is 1/19, 0.05263158. With 19 it is exactly 0.05, so there is no note. A count of 0 or
  // below is "no permutations", and 1 takes the singular.
  const Case cases[] = {
      {0, 0.05, "no permutations, alpha = 0.05",
       "Note: no permutations, so every scan-wide p is 1 and no break is accepted"},
      {-4, 0.05, "no permutations, alpha = 0.05",
       "Note: no permutations, so every scan-wide p is 1 and no break is accepted"},
      {9, 0.05, "9 permutations, alpha = 0.05",
       "Note: with 9 permutations a scan-wide p is at least 0.1, above alpha: no break can be "
       "accepted"},
      {9, 0.2, "9 permutations, alpha = 0.2",
       "Note: with 9 permutations a scan-wide p is at least 0.1 and cannot reach 0.05"},
      {1, 0.6, "1 permutation, alpha = 0.6",
       "Note: with 1 permutation a scan-wide p is at least 0.5 and cannot reach 0.05"},
      {18, 0.1, "18 permutations, alpha = 0.1",
       "Note: with 18 permutations a scan-wide p is at least 0.05263158 and cannot reach 0.05"},
      {19, 0.05, "19 permutations, alpha = 0.05", ""},
      {99, 0.001, "99 permutations, alpha = 0.001",
       "Note: with 99 permutations a scan-wide p is at least 0.01, above alpha: no break can be "
       "accepted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::vector<std::string> lines =
        zone_section(dune_search(), {c.permutations, c.alpha, {3, 3}}, {});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Scan-wide test of the best split by standardised R (" + c.title + ")");
    EXPECT_EQ(lines[2],
              c.note.empty() ? "first  last after        R     z(R) p(scan)  accepted" : c.note);
  }
}

TEST(ZoneSection, NothingToSplit) {
  stats::ZoneSearch search;
  search.zones = {{1, 5}};
  // With no tests the table is left out and a note stands in its place; minima {3, 3} need a
  // segment of 6.
  const std::vector<std::string> want = {
      "",
      "Scan-wide test of the best split by standardised R (99 permutations, alpha = 0.05)",
      "Note: too few objects to split: a segment needs at least 6 of them",
      "",
      " zone first  last",
      "    1     1     5",
  };
  EXPECT_EQ(zone_section(search, {99, 0.05, {3, 3}}, {}), want);
  search.zones = {{1, 2}};
  // With minima {1, -2} the section still asks for at least 3 objects.
  EXPECT_EQ(zone_section(search, {99, 0.05, {1, -2}}, {})[2],
            "Note: too few objects to split: a segment needs at least 3 of them");
}

// Joins each record's cells with commas and adds no quoting, so the expected lines show the quotes
// the records' cells carry.
std::vector<std::string> joined(const std::vector<std::vector<std::string>>& records) {
  std::vector<std::string> lines;
  for (const std::vector<std::string>& cells : records) {
    std::string line;
    for (const std::string& cell : cells) line += (line.empty() ? "" : ",") + cell;
    lines.push_back(line);
  }
  return lines;
}

TEST(ZoneRecords, SplitsTestsAndZones) {
  // The fields match the header in want: the split's object counts n1 and n2, R, its p, p_scan and
  // T. The second split's NaNs come out as NaN under R and p, and as NA under p_scan, statistic
  // and T.
  const SplitValues splits[] = {
      {3, 17, 0.01269571f, Extended::of(0.4844845), 0.955, -0.5},
      {4, 16, std::nanf(""), Extended::nan(), kNaN, kNaN},
      {13, 7, 0.6268176f, Extended::of(0.0), 0.001, 4.0718},
  };
  const std::vector<std::string> want = {
      "\"kind\",\"first\",\"last\",\"after\",\"n1\",\"n2\",\"R\",\"p\",\"p_scan\",\"accepted\","
      "\"first_label\",\"last_label\",\"statistic\",\"T\"",
      "\"split\",1,20,3,3,17,0.01269571,0.4844845,0.955,NA,NA,NA,\"standardised R\",-0.5",
      "\"split\",1,20,4,4,16,NaN,NaN,NA,NA,NA,NA,NA,NA",
      "\"split\",1,20,13,13,7,0.6268176,0,0.001,NA,NA,NA,\"standardised R\",4.0718",
      "\"test\",1,20,13,13,7,0.6268176,NA,0.001,TRUE,NA,NA,\"standardised R\",4.0718",
      "\"test\",1,13,10,10,3,0.4020833,NA,0.054,FALSE,NA,NA,\"standardised R\",2.25",
      "\"test\",14,20,16,3,4,0.3518519,NA,0.203,FALSE,NA,NA,\"standardised R\",1.5",
      "\"zone\",1,13,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA",
      "\"zone\",14,20,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA",
  };
  // A test's n2 is last minus after: the segment 14..20 split after 16 has n1 = 3 and n2 = 4.
  EXPECT_EQ(joined(zone_records(splits, dune_search(), 20, {}, stats::ZoneStatistic::rank)), want);
  // The distance statistic names itself and has no R in its tests.
  stats::ZoneSearch distance;
  distance.tests = {made_test(1, 20, 13, kNaN, 12.5, 0.001, true)};
  // Index 1 is the first record after the header; R is NA under the distance statistic.
  EXPECT_EQ(joined(zone_records({}, distance, 20, {}, stats::ZoneStatistic::distance))[1],
            "\"test\",1,20,13,13,7,NA,NA,0.001,TRUE,NA,NA,\"energy distance\",12.5");
}

// Labels go in quotes with inner quotes doubled, as R and pandas read them; commas and blanks
// stay inside the cell.
TEST(ZoneRecords, LabelsQuotedForCsvReaders) {
  // Every label is quoted, even the numeric "13" and the empty one, which becomes "".
  const std::vector<std::string> labels = zone_end_labels("Plot 1, \"dune\"", "13", "", "last");
  const std::vector<std::string> lines =
      joined(zone_records({}, dune_search(), 20, labels, stats::ZoneStatistic::rank));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1],
            "\"test\",1,20,13,13,7,0.6268176,NA,0.001,TRUE,\"Plot 1, \"\"dune\"\"\","
            "\"last\",\"standardised R\",4.0718");
  EXPECT_EQ(lines[4], "\"zone\",1,13,NA,NA,NA,NA,NA,NA,NA,\"Plot 1, \"\"dune\"\"\",\"13\",NA,NA");
  EXPECT_EQ(lines[5], "\"zone\",14,20,NA,NA,NA,NA,NA,NA,NA,\"\",\"last\",NA,NA");
}

std::vector<std::string> all_matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex expression(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
       it != std::sregex_iterator(); ++it) {
    // Keeps the first capture group when the pattern has one, otherwise the whole match.
    found.push_back(it->size() > 1 ? (*it)[1].str() : it->str());
  }
  return found;
}

// Splits of a 10-object sequence with n1 from 2 to 7. The one at n1 = 3 has NaN R and p, leaving
// five numeric R and five numeric p; R is 0.5 at both n1 = 4 and n1 = 6.
const SplitValues kSplits[] = {
    {2, 8, 0.1f, Extended::of(0.4), 0.9},   {3, 7, std::nanf(""), Extended::nan(), kNaN},
    {4, 6, 0.5f, Extended::of(0.01), 0.04}, {5, 5, 0.3f, Extended::of(0.1), 0.3},
    {6, 4, 0.5f, Extended::of(0.02), 0.04}, {7, 3, -0.2f, Extended::of(0.9), 1.0},
};

TEST(SvgPlot, SelfContainedAndEscaped) {
  const std::string svg =
      // U+FFFE and U+FFFF are no XML characters; U+FFFD and U+10000 are.
      svg_plot(
          {"a<b>&\"c\"\x01\xff\xc3\xa9\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd\xf0\x90\x80\x80.txt",
           10,
           kSplits,
           true,
           0.05,
           {4, 6}});
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" "));
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  // Markup characters become XML entities. The control byte, the stray 0xFF byte and the bytes of
  // the two non-characters are written as \x escapes, while the well-formed characters pass
  // through unchanged.
  EXPECT_NE(svg.find(">a&lt;b&gt;&amp;&quot;c&quot;\\x01\\xFF\xc3\xa9\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF"
                     "\xef\xbf\xbd\xf0\x90\x80\x80.txt (n = 10): R and p of "
                     "every split</text>"),
            std::string::npos);
  // Lowercased so the searches below find a forbidden word in any mix of cases.
  std::string lower = svg;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // None of these may appear anywhere in the SVG, so the chart refers to nothing outside itself.
  for (const char* outside : {"<script", "href", "url(", "@import", "<image", "<foreign"}) {
    EXPECT_EQ(lower.find(outside), std::string::npos) << outside;
  }
  // NaN values leave gaps; none is ever written as a number.
  EXPECT_EQ(lower.find("nan"), std::string::npos);
  EXPECT_EQ(lower.find("inf"), std::string::npos);
}

TEST(SvgPlot, PointsMarksAndBreaks) {
  struct Case {
    const char* name;
    bool scan_wide;
    std::vector<std::int32_t> breaks;
  };
  const Case cases[] = {
      {"scan alone", false, {}},
      {"with the scan-wide test and two breaks", true, {4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = svg_plot({"m.txt", 10, kSplits, c.scan_wide, 0.05, c.breaks});
    // Five numeric R and five numeric p: ten points and a key, in blue circles.
    const std::vector<std::string> blue =
        all_matches(svg, "<circle cx=\"([0-9.]+)\" cy=\"[0-9.]+\" r=\"3.0\" fill=\"#1f5fa8\"");
    EXPECT_EQ(blue.size(), 11u);
    // The NaN of n1 = 3 cuts each line in two.
    EXPECT_EQ(all_matches(svg, "<polyline").size(), c.scan_wide ? 6u : 4u);
    EXPECT_EQ(all_matches(svg, "fill=\"#d35400\"").size(), c.scan_wide ? 6u : 0u);
    EXPECT_EQ(svg.find("alpha = 0.05") != std::string::npos, c.scan_wide);
    // Two lines per break (one per panel) and a key.
    EXPECT_EQ(all_matches(svg, "stroke=\"#7d3c98\"").size(),
              c.breaks.empty() ? 0u : 2 * c.breaks.size() + 1);
    // The largest R, 0.5 at n1 = 4 and again at 6: the first is marked, on its R point.
    EXPECT_NE(svg.find(">largest R 0.50000 at n1 = 4</text>"), std::string::npos);
    const std::vector<std::string> rings =
        all_matches(svg, "<circle cx=\"([0-9.]+)\" cy=\"[0-9.]+\" r=\"7.0\"");
    ASSERT_EQ(rings.size(), 2u);  // on the point, and in the key
    // The ring's x is that of the second blue circle, the R point at n1 = 4, since n1 = 3 has no R
    // point.
    EXPECT_EQ(rings[0], blue[1]);
  }
}

TEST(SvgPlot, NoNumericR) {
  // The only split has NaN R and p, so there is no largest R to name and no line to draw; the
  // chart must still be closed.
  const SplitValues splits[] = {{1, 0, std::nanf(""), Extended::nan(), kNaN}};
  const std::string svg = svg_plot({"one.txt", 1, splits, false, 0.05, {}});
  EXPECT_EQ(svg.find("largest R"), std::string::npos);
  EXPECT_EQ(all_matches(svg, "<polyline").size(), 0u);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

}  // namespace
}  // namespace orvanel::textio

// Which breaks are real: the scan-wide test of the best split of a segment, and zones found by
// splitting the sequence again and again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "stats/square_matrix.h"

namespace orvanel::stats {

// The smallest groups a split of a segment may leave; a value below 1 counts as 1.
struct ZoneMinima {
  std::int32_t group1 = 1;
  std::int32_t group2 = 1;
};

// Whether a segment of `size` objects has a split the minima admit and that has pairs both
// between and within the groups (at least 3 objects).
bool can_split(std::int32_t size, ZoneMinima minima);

// The mid-ranks of the pairs among the objects first..last (1-based) of `dissimilarities`
// (upper triangle), as rank_transform gives them for that segment alone: an m-by-m matrix,
// m = last - first + 1, ranked where they stand (rank_segment): 4 m^2 bytes in all. Throws
// std::bad_alloc when the memory cannot be had.
SquareMatrix segment_ranks(const SquareMatrix& dissimilarities, std::int32_t first,
                           std::int32_t last);

// How the zone search weighs a split of a segment against the others.
enum class ZoneStatistic {
  // R standardised by its mean and standard deviation over every order of the segment's
  // objects: small groups, whose R varies more, no longer win the largest value by chance.
  rank,
  // The energy distance of the two groups, from the dissimilarities themselves (exponent 1),
  // weighted by n1 n2 / m: Q = n1 n2 / m (2 mean between - mean within 1 - mean within 2), a
  // group of one having no pairs within. Sees a change of spread as well as of centre.
  distance,
};

// The statistic of a name the command line and the library take: "rank" or "distance".
std::optional<ZoneStatistic> statistic_from_name(std::string_view name);

// The mean and variance, over every order of a segment's m objects, of the sum of the values
// of the pairs between the groups of a split: exact, from the values' sum, sum of squares and
// row sums (the moments of a sum over a random relabelling of a symmetric matrix).
class BetweenMoments {
 public:
  BetweenMoments() = default;
  // `row_sums`: each object's values to all the others.
  BetweenMoments(std::int32_t m, double total, double sum_of_squares,
                 std::span<const double> row_sums);

  // (between - mean) / standard deviation for a split of `group1` objects; 0 when every order
  // gives the same sum.
  double standardised(std::int32_t group1, double between) const;

 private:
  std::int32_t m_ = 0;
  double mean_ = 0.0;     // of a pair's value
  double squares_ = 0.0;  // sum over ordered pairs of the centred values squared
  double rows_ = 0.0;     // sum over objects of their centred row sums squared
};

// Every statistic of every admissible split of any order of a segment's objects, from one
// sweep: moving the object at position k into group 1 changes the between-group sum by its
// row sum less twice its values to the positions before it, and group 1's own sum by those
// values, so all splits of an order cost O(m^2). Sums and statistics in double precision; the
// ranks are multiples of 0.5, so up to about 11 000 objects their sums are exact and do not
// depend on the order of the additions. Holds a reference to the values.
class SegmentSweep {
 public:
  // `values`: for rank, the segment's own mid-ranks (segment_ranks, or rank_transform for the
  // whole sequence); for distance, its dissimilarities (segment_values, or the whole matrix).
  SegmentSweep(const SquareMatrix& values, ZoneMinima minima,
               ZoneStatistic statistic = ZoneStatistic::rank);

  std::int32_t size() const { return m_; }
  ZoneStatistic statistic() const { return statistic_; }
  // Group 1 holds the first k objects of the order, k = smallest_split()..largest_split(); no
  // split when split_count() is 0.
  std::int32_t smallest_split() const { return smallest_; }
  std::int32_t largest_split() const { return largest_; }
  std::int32_t split_count() const;

  // The statistic of every admissible split of `order` (position -> object, 0-based, m of
  // them), in the order of k, into `values` (split_count() of them).
  void split_statistics(std::span<const std::int32_t> order, std::span<double> values) const;
  // R of every admissible split of `order`, in the order of k: the rank statistic's values
  // before they are standardised. Only with ZoneStatistic::rank.
  void split_rs(std::span<const std::int32_t> order, std::span<double> rs) const;

 private:
  // Calls on_split(group1, between, within1) for every admissible split of `order`, with the
  // sums of the values between the groups and within group 1.
  template <class OnSplit>
  void sweep(std::span<const std::int32_t> order, OnSplit on_split) const;

  const SquareMatrix& values_;
  ZoneStatistic statistic_;
  std::int32_t m_;
  std::int32_t smallest_;
  std::int32_t largest_;
  std::vector<double> row_sums_;  // each object's values to the others
  double total_ = 0.0;            // all the pairs' values
  BetweenMoments moments_;        // for rank
};

// The dissimilarities among the objects first..last (1-based) of `dissimilarities` (upper
// triangle), as an m-by-m matrix, m = last - first + 1: 4 m^2 bytes. Throws std::bad_alloc
// when the memory cannot be had.
SquareMatrix segment_values(const SquareMatrix& dissimilarities, std::int32_t first,
                            std::int32_t last);

// The segment's own order: the statistic of every admissible split, the largest (the first on
// ties, as takes_largest_r has it) and where it lies. Needs split_count() > 0.
struct Observed {
  std::vector<double> statistics;  // in the order of k
  std::vector<double> rs;          // R of each split in the order of k; empty for distance
  std::int32_t best_k = 0;
  double largest = 0.0;                   // the statistic of the best split
  double best_r = 0.0;                    // its R as shown (NaN for distance)
  std::vector<double> sorted_statistics;  // ascending: the thresholds of the null
};
// `shown_rs`, when it holds one R for every admissible split (in the order of k), are the Rs a
// run shows for these splits elsewhere: the table's, in single precision, for the whole
// sequence; the best split's R is taken from them, so that every output gives that split the
// same R. Any other size is ignored.
Observed observe(const SegmentSweep& sweep, std::span<const float> shown_rs = {});
// The same from the statistic and R of every admissible split, in the order of k from
// `smallest_split` (`rs` empty: no R).
Observed observe(std::vector<double> statistics, std::vector<double> rs,
                 std::int32_t smallest_split, std::span<const float> shown_rs = {});

// The largest of `values`, NaN when none is a number: an order's T*.
double largest_statistic(std::span<const double> values);

// How many of the observed thresholds (sorted_statistics) lie at or below the largest
// statistic of an order, T*: the entry of the tally that the order counts in.
std::size_t thresholds_reached(const Observed& observed, double largest);

// The key of the streams of a segment's permutations: one stream per permutation index, so
// that the null of a segment depends only on the run's key and the segment, whatever the
// number of threads and whatever else was tested before. Branch `first` (from 1 on) of the
// run's key; branch 0 holds the scan's relabellings (split_key).
std::uint64_t segment_key(std::uint64_t run_key, std::int32_t first, std::int32_t last);

// The scan-wide null for the permutations begin..end - 1 of a segment: each one a uniformly
// random order of the segment's objects, drawn from stream child_key(key, index), whose largest
// statistic over the admissible splits is T*. Returns the tally: entry c counts the
// permutations with exactly c thresholds (observed.sorted_statistics) at or below T*. Tallies
// of disjoint ranges add up.
std::vector<std::int64_t> tally_null(const SegmentSweep& sweep, const Observed& observed,
                                     std::uint64_t key, std::int64_t begin, std::int64_t end);

// The scan-wide test of one segment.
struct SegmentTest {
  std::int32_t first = 0;  // the segment: objects first..last, 1-based
  std::int32_t last = 0;
  std::int32_t after = 0;                // the best split: group 1 is objects first..after
  double statistic = 0.0;                // its statistic, T
  double r = 0.0;                        // its R (NaN for the distance statistic)
  double p = 1.0;                        // (1 + #{T* >= T}) / (P + 1)
  bool accepted = false;                 // p <= alpha; set by find_zones
  std::int32_t smallest_split = 0;       // k of the first entries below
  std::vector<double> split_statistics;  // of every admissible split, in the order of k
  std::vector<double> split_p;  // each one's scan-wide adjusted p, (1 + #{T* >= its T}) / (P + 1)
};

// The test from the observed order and the summed tally of `permutations` permutations (none
// when it is 0 or less, which leaves every p at 1).
SegmentTest segment_test(std::int32_t first, std::int32_t last, std::int32_t smallest_split,
                         const Observed& observed, std::span<const std::int64_t> tally,
                         std::int64_t permutations);

struct Zone {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

struct ZoneSearch {
  std::vector<SegmentTest> tests;  // in the order made
  std::vector<Zone> zones;         // in the order of the sequence
};

// Binary segmentation of objects 1..n: a segment that can be split is tested with `test`; when
// its p is at most alpha the break is accepted and both parts are searched in turn, the first
// part before the second. Every other segment is a zone. With n < 1 there is no zone.
ZoneSearch find_zones(
    std::int32_t n, ZoneMinima minima, double alpha,
    const std::function<SegmentTest(std::int32_t first, std::int32_t last)>& test);

}  // namespace orvanel::stats

\name{split_scan}
\alias{split_scan}
\title{Where an ordered sequence of samples breaks into two groups}
\description{
For every split \dQuote{the first \code{n1} objects against the other
\code{n2 = n - n1}} of a dissimilarity matrix, the rank statistic
\deqn{R = (\bar r_B - \bar r_W) / (M / 2),}{R = (mrb - mrw) / (M / 2),}
where \eqn{\bar r_B}{mrb} and \eqn{\bar r_W}{mrw} are the mean mid-ranks of the
pairs between and within the groups and \eqn{M = n(n-1)/2}, with a permutation
p-value: the share of random relabellings of the objects whose R reaches the
observed one. Computed by the engine of the orvanel program, on several
threads; for a given seed the numbers are those of the program's result file.
}
\usage{
split_scan(x, min = c(3, 3), permutations = 999, seed = NULL,
           shared = FALSE, zones = FALSE, alpha = 0.05,
           distance = NULL, transform = NULL, binary = FALSE,
           threads = NULL, zones_statistic = "rank")
}
\arguments{
  \item{x}{the dissimilarities of the objects in their order: a \code{dist}
    object, a square numeric matrix or a data frame (only the upper triangle is
    read; labels from the names); with \code{distance}, a numeric matrix or
    data frame of samples (rows, labels from the row names) by variables.}
  \item{min}{the smallest number of objects in group 1 and in group 2.}
  \item{permutations}{the number of random relabellings per split, or with
    \code{shared = TRUE} the number of random orders all splits share.}
  \item{seed}{a whole number that fixes the relabellings; \code{NULL} takes one
    from R's random number generator, so that \code{set.seed()} repeats a run.
    The seed used is kept in the result.}
  \item{shared}{every split's p from the same random orders of all the
    objects, p = (1 + orders whose R reaches the observed R) /
    (permutations + 1), as the program's \option{--shared-permutations}: one
    sweep per order for all splits, for matrices of thousands of objects.}
  \item{zones}{also test the best split scan-wide and find the zones of the
    sequence by splitting it again and again.}
  \item{alpha}{the significance level of the zones, between 0 and 1.}
  \item{zones_statistic}{what the zones weigh the splits with, as the
    program's \option{--zones-statistic}: \code{"rank"}, R standardised by its
    exact mean and standard deviation over every order of the segment, or
    \code{"distance"}, the energy distance of the two groups from the
    dissimilarities themselves.}
  \item{distance, transform, binary}{the dissimilarities of the rows of the
    table \code{x}, computed as the program's \option{--distance},
    \option{--transform} and \option{--binary} compute them: \code{distance}
    one of \code{"manhattan"}, \code{"euclidean"}, \code{"canberra"},
    \code{"clark"}, \code{"bray"}, \code{"kulczynski"}, \code{"jaccard"},
    \code{"gower"}, \code{"altGower"}, \code{"morisita"}, \code{"horn"},
    \code{"binomial"}, \code{"chao"}, \code{"cao"}, \code{"chisq"},
    \code{"chord"} or \code{"hellinger"}; \code{transform} one of
    \code{"sqrt"}, \code{"root4"}, \code{"log"}, \code{"pa"}, \code{"total"},
    \code{"max"}, \code{"hellinger"} or \code{"wisconsin"}, applied first;
    \code{binary = TRUE} turns the values into presence/absence first.}
  \item{threads}{the number of threads; \code{NULL} uses the cores the
    process may use.}
}
\details{
A long run shows a progress bar in an interactive session; an interrupt
(Ctrl+C, or Esc in the R GUI) ends it within about a second.
}
\value{
A data frame of class \code{orvanel_scan} with one row per split: \code{n1},
\code{n2}, \code{mrb}, \code{mrw}, \code{R}, \code{p} and, with
\code{zones = TRUE}, \code{p_scan} and \code{T}: the scan-wide adjusted p and
the split's statistic (the standardised R, or the energy distance) in the whole
sequence's test, \code{NaN} where that test admits no such split. Its
attributes:
\item{best}{the split with the largest R (a one-row data frame, with the labels
  on both sides when the objects have labels), or \code{NULL}.}
\item{zone_tests}{the scan-wide tests: segment \code{first}..\code{last}, its
  best split \code{after} (group 1 is objects \code{first}..\code{after}),
  \code{R} (\code{NaN} with the distance statistic), the statistic \code{T},
  \code{p} and whether it was \code{accepted}.}
\item{zones}{the zones, \code{first}..\code{last}.}
\item{seed}{the seed used.}
\item{zones_statistic}{with \code{zones = TRUE}, the statistic of the zones.}
See \code{\link{print.orvanel_scan}} for its methods.
}
\examples{
file <- system.file("extdata", "dune-bray-curtis.txt", package = "orvanel")
d <- as.dist(as.matrix(read.table(file)))
scan <- split_scan(d, permutations = 99, seed = 1)
head(scan)
attr(scan, "best")

# The zones, reproducible through R's random number generator
set.seed(4)
zoned <- split_scan(d, permutations = 99, zones = TRUE)
attr(zoned, "zones")
attr(zoned, "seed")

# The zones by the energy distance of the groups
distance <- split_scan(d, permutations = 99, seed = 4, zones = TRUE,
                       zones_statistic = "distance")
attr(distance, "zone_tests")

# Shared orders: every split's p from the same 99 random orders
shared <- split_scan(d, permutations = 99, seed = 1, shared = TRUE)

# From a table of samples by species, with Bray-Curtis dissimilarities
counts <- matrix(c(1, 0, 4, 2, 3, 0, 1, 5, 2, 2, 0, 6, 0, 4, 1, 7, 1, 5, 0, 8), 5)
split_scan(counts, min = c(2, 2), permutations = 99, seed = 1,
           distance = "bray", transform = "sqrt")
}

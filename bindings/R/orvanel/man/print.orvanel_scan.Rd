\name{print.orvanel_scan}
\alias{print.orvanel_scan}
\alias{summary.orvanel_scan}
\alias{print.summary.orvanel_scan}
\alias{plot.orvanel_scan}
\title{Showing a split scan}
\description{
\code{print} shows the table of splits and the split with the largest R;
\code{summary} the best split, the scan-wide tests (naming their statistic)
and the zones;
\code{plot} draws R and p along \code{n1}, with the accepted zone breaks.
}
\usage{
\method{print}{orvanel_scan}(x, ...)
\method{summary}{orvanel_scan}(object, ...)
\method{print}{summary.orvanel_scan}(x, ...)
\method{plot}{orvanel_scan}(x, main = "Split scan", ...)
}
\arguments{
  \item{x, object}{the result of \code{\link{split_scan}}, or its summary.}
  \item{main}{the title of the plot.}
  \item{...}{passed on to \code{print.data.frame} (print) or to the plot of R
    (plot); not used by summary.}
}
\value{
\code{print} and \code{plot} return \code{x} invisibly; \code{summary} a list
of class \code{summary.orvanel_scan} with \code{best}, \code{zone_tests},
\code{zones}, \code{splits}, \code{permutations}, \code{seed}, \code{alpha}
and \code{zones_statistic}.
}
\examples{
file <- system.file("extdata", "dune-bray-curtis.txt", package = "orvanel")
d <- as.dist(as.matrix(read.table(file)))
scan <- split_scan(d, permutations = 99, seed = 7, zones = TRUE)
scan
summary(scan)
plot(scan)
}

# Writes the species tables and the reference dissimilarities the table tests compare with:
#   Rscript make_references.R        (R with vegan 2.6-4, Debian's r-base-core and r-cran-vegan)
# Tables: <set>.csv as write.csv writes them. References: <set>-reference.csv, one row per pair
# (i < j), one column per method, transform or presence/absence, 17 significant digits, NA
# where vegan gives none.
library(vegan)
data(dune, varespec, BCI, mite)
tables <- list(dune = dune, varespec = varespec, BCI = BCI[1:25, ], mite = mite[1:30, ])
methods <- c("manhattan", "euclidean", "canberra", "clark", "bray", "kulczynski", "jaccard",
             "gower", "altGower", "morisita", "horn", "binomial", "chao", "cao", "chisq",
             "chord", "hellinger")
transforms <- list(
  sqrt = function(x) sqrt(x),
  root4 = function(x) x^0.25,
  log = function(x) decostand(x, "log"),
  pa = function(x) decostand(x, "pa"),
  total = function(x) decostand(x, "total"),
  max = function(x) decostand(x, "max"),
  hellinger = function(x) decostand(x, "hellinger"),
  wisconsin = function(x) wisconsin(x))
lower <- function(d) as.vector(d)  # a dist object's pairs: (2,1), (3,1), ... column by column
suppressWarnings(for (set in names(tables)) {
  x <- as.matrix(tables[[set]])
  write.csv(tables[[set]], paste0(set, ".csv"))
  n <- nrow(x)
  pairs <- which(lower.tri(diag(n)), arr.ind = TRUE)
  out <- data.frame(i = pairs[, 2], j = pairs[, 1])
  for (m in methods) out[[m]] <- lower(vegdist(x, m))
  if (set == "dune")
    for (m in methods) out[[paste0("binary ", m)]] <- lower(vegdist(x, m, binary = TRUE))
  for (t in names(transforms)) {
    out[[paste0(t, " bray")]] <- lower(vegdist(transforms[[t]](x), "bray"))
    if (set %in% c("dune", "varespec"))
      out[[paste0(t, " euclidean")]] <- lower(vegdist(transforms[[t]](x), "euclidean"))
  }
  cells <- lapply(out, function(v) ifelse(is.na(v), "NA", sprintf("%.17g", v)))
  write.csv(as.data.frame(cells, check.names = FALSE), paste0(set, "-reference.csv"),
            row.names = FALSE, quote = FALSE)
})
# The n x n matrices that a run from the table must match byte for byte in orvanel.out.
digits17 <- function(d) { m <- as.matrix(d); m[] <- sprintf("%.17g", m); m }
write.table(digits17(vegdist(dune, "bray")), "dune-bray-matrix.txt",
            quote = FALSE, row.names = FALSE, col.names = FALSE)
write.table(digits17(vegdist(tables$mite, "horn")), "mite-horn-matrix.txt",
            quote = FALSE, row.names = FALSE, col.names = FALSE)

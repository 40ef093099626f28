# Writes the dune Bray-Curtis matrix the ways R users export a distance matrix.
# Run from this folder: Rscript make_exports.R
d <- as.matrix(read.table("../../../examples/dune-bray-curtis.txt"))
dimnames(d) <- list(as.character(1:20), as.character(1:20))
write.table(d, "r-write-table.txt")
write.table(d, "r-write-table-no-row-names.txt", row.names = FALSE)
write.table(d, "r-write-table-no-col-names.txt", col.names = FALSE)
write.table(d, "r-write-table-no-names.txt", row.names = FALSE, col.names = FALSE)
named <- d
names <- sprintf("Plot %d, dune", 1:20)
dimnames(named) <- list(names, names)
write.csv(named, "r-write-csv.csv")
write.csv(d, "r-write-csv-no-row-names.csv", row.names = FALSE)
# A tiny dissimilarity, which R writes with an exponent.
tiny <- d
tiny[1, 2] <- tiny[2, 1] <- 0.00001
write.table(tiny, "r-tiny-value.txt", row.names = FALSE, col.names = FALSE)
write.table(formatC(tiny, format = "f", digits = 9), "r-tiny-value-fixed.txt",
            quote = FALSE, row.names = FALSE, col.names = FALSE)

# Writes the dune Bray-Curtis matrix in the other forms R users meet: semicolons with decimal
# commas, and a printed dist object. Run from this folder: Rscript make_format_exports.R
d <- as.matrix(read.table("../../../examples/dune-bray-curtis.txt"))
names <- sprintf("plot%02d", 1:20)
dimnames(d) <- list(names, names)
write.csv2(d, "r-write-csv2.csv")
# print() of a dist object: the lower triangle under the labels of the first n - 1 columns,
# as wide as it needs (no wrapping) and with every digit.
options(width = 10000)
writeLines(capture.output(print(as.dist(d), digits = 15)), "r-print-dist.txt")

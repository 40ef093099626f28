# print, summary and plot of a split scan: see man/orvanel_scan.Rd.

best_line <- function(best) {
  if (is.null(best)) return("max(R)= NaN (n1=0, n2=0)")
  line <- sprintf("max(R)= %.5f (n1=%d, n2=%d)", best$R, best$n1, best$n2)
  if (!is.null(best$label_before)) {
    line <- paste0(line, sprintf("\nLargest R between objects %d and %d (\"%s\" | \"%s\")",
                                 best$n1, best$n1 + 1L, best$label_before, best$label_after))
  }
  line
}

print.orvanel_scan <- function(x, ...) {
  n <- if (nrow(x) > 0L) x$n1[1] + x$n2[1] else 0L
  cat(sprintf("Split scan of %d objects, %d permutations, seed %d\n\n",
              n, attr(x, "permutations"), attr(x, "seed")))
  table <- x
  class(table) <- "data.frame"
  print(table, ...)
  cat("\n", best_line(attr(x, "best")), "\n", sep = "")
  zones <- attr(x, "zones")
  if (nrow(zones) > 0L) cat(sprintf("%d zones: %s\n", nrow(zones),
                                    paste(zones$first, zones$last, sep = "-", collapse = ", ")))
  invisible(x)
}

summary.orvanel_scan <- function(object, ...) {
  structure(list(best = attr(object, "best"), zone_tests = attr(object, "zone_tests"),
                 zones = attr(object, "zones"), splits = nrow(object),
                 permutations = attr(object, "permutations"), seed = attr(object, "seed"),
                 alpha = attr(object, "alpha"),
                 zones_statistic = attr(object, "zones_statistic")),
            class = "summary.orvanel_scan")
}

print.summary.orvanel_scan <- function(x, ...) {
  cat(sprintf("%d splits, %d permutations, seed %d\n", x$splits, x$permutations, x$seed))
  cat(best_line(x$best), "\n", sep = "")
  if (!is.null(x$alpha)) {
    name <- if (identical(x$zones_statistic, "distance")) "energy distance" else "standardised R"
    cat(sprintf("\nScan-wide test of the best split by %s (alpha = %g)\n", name, x$alpha))
    print(x$zone_tests, row.names = FALSE)
    cat("\nZones\n")
    print(x$zones, row.names = FALSE)
  }
  invisible(x)
}

plot.orvanel_scan <- function(x, main = "Split scan", ...) {
  old <- par(mar = c(5, 4, 4, 4) + 0.1)
  on.exit(par(old))
  plot.default(x$n1, x$R, type = "b", pch = 19, col = "navy", xlab = "n1 (objects in group 1)",
               ylab = "R", main = main, ...)
  zone_tests <- attr(x, "zone_tests")
  breaks <- zone_tests$after[zone_tests$accepted]
  if (length(breaks) > 0L) abline(v = breaks, lty = 2, col = "grey40")
  par(new = TRUE)
  plot.default(x$n1, x$p, type = "b", pch = 1, col = "darkorange", ylim = c(0, 1), axes = FALSE,
               xlab = "", ylab = "")
  axis(4)
  mtext("p", side = 4, line = 2.5)
  legend("topleft", legend = c("R", "p", if (length(breaks) > 0L) "zone break"),
         col = c("navy", "darkorange", if (length(breaks) > 0L) "grey40"),
         lty = c(1, 1, if (length(breaks) > 0L) 2), pch = c(19, 1, NA), bty = "n")
  invisible(x)
}

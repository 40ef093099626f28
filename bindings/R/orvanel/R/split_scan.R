# The split scan of a dissimilarity matrix: see man/split_scan.Rd.
split_scan <- function(x, min = c(3, 3), permutations = 999, seed = NULL,
                       shared = FALSE, zones = FALSE, alpha = 0.05,
                       distance = NULL, transform = NULL, binary = FALSE,
                       threads = NULL, zones_statistic = "rank") {
  input <- scan_input(x, table = !is.null(distance))
  if (!is.numeric(min) || length(min) != 2L) {
    stop("min must be two group sizes", call. = FALSE)
  }
  # The engine names the statistics it knows; an empty name would pass there as "rank".
  statistic <- text(zones_statistic, "zones_statistic")
  if (length(statistic) == 0L || !nzchar(statistic)) {
    stop('zones_statistic must be "rank" or "distance"', call. = FALSE)
  }
  # The seed from R's random number generator, so that set.seed() repeats a run.
  if (is.null(seed)) seed <- sample.int(.Machine$integer.max, 1L)
  options <- list(
    whole_number(min[1], "min[1]", -.Machine$integer.max),
    whole_number(min[2], "min[2]", -.Machine$integer.max),
    whole_number(permutations, "permutations", 0),
    whole_number(seed, "seed", -.Machine$integer.max),
    if (is.null(threads)) 0L else whole_number(threads, "threads", 1, 1024),
    flag(zones, "zones"),
    number(alpha, "alpha"),
    flag(shared, "shared"),
    text(distance, "distance"),
    text(transform, "transform"),
    flag(binary, "binary"),
    statistic
  )
  raw <- .Call(orvanel_split_scan, input$values, input$n, input$condensed,
               input$columns, input$labels, options, interactive())
  if (!is.null(raw$error)) {
    message <- sub("^Error: ", "", raw$error)
    if (raw$kind == "interrupt") {
      stop(structure(class = c("interrupt", "condition"),
                     list(message = message, call = NULL)))
    }
    stop(message, call. = FALSE)
  }
  for (text in raw$warnings) warning(sub("^Warning: ", "", text), call. = FALSE)
  scan_result(raw, input$labels, zones = isTRUE(zones),
              permutations = options[[3]], alpha = options[[7]], statistic = statistic)
}

# The dissimilarities of x as split_scan passes them on: a condensed upper triangle (a dist
# object), or a square matrix row by row; its labels. With table = TRUE, x is passed on row by
# row as a table of samples by variables, with its number of columns.
scan_input <- function(x, table) {
  if (inherits(x, "dist")) {
    labels <- attr(x, "Labels")
    n <- attr(x, "Size")
    values <- as.double(x)
    return(list(values = values, n = n, condensed = TRUE, columns = 0,
                labels = if (is.null(labels)) character() else as.character(labels)))
  }
  labels <- NULL
  if (is.data.frame(x)) {
    if (!all(vapply(x, is.numeric, logical(1)))) {
      stop("the data frame must hold numbers only", call. = FALSE)
    }
    automatic <- is.integer(attr(x, "row.names")) ||
      identical(rownames(x), as.character(seq_len(nrow(x))))
    # A table's names are its variables'.
    labels <- if (!automatic) rownames(x) else if (!table) names(x)
    x <- as.matrix(x)
  } else if (is.matrix(x)) {
    labels <- if (!is.null(rownames(x))) rownames(x) else if (!table) colnames(x)
  } else {
    stop("x must be a dist object, a square numeric matrix or a data frame", call. = FALSE)
  }
  if (!is.numeric(x)) stop("x must hold numbers", call. = FALSE)
  if (!table && nrow(x) != ncol(x)) {
    stop(sprintf("x must be a square matrix, not %d x %d", nrow(x), ncol(x)), call. = FALSE)
  }
  if (!is.null(labels) && length(labels) != nrow(x)) labels <- NULL
  # Row by row: the upper triangle as the matrix shows it.
  list(values = as.double(t(x)), n = nrow(x), condensed = FALSE,
       columns = if (table) ncol(x) else 0,
       labels = if (is.null(labels)) character() else as.character(labels))
}

whole_number <- function(value, name, low, high = .Machine$integer.max) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) ||
      value != round(value) || value < low || value > high) {
    stop(sprintf("%s must be a whole number from %s to %s", name,
                 format(low, scientific = FALSE), format(high, scientific = FALSE)),
         call. = FALSE)
  }
  as.integer(value)
}

flag <- function(value, name) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    stop(sprintf("%s must be TRUE or FALSE", name), call. = FALSE)
  }
  value
}

number <- function(value, name) {
  if (!is.numeric(value) || length(value) != 1L) {
    stop(sprintf("%s must be a number", name), call. = FALSE)
  }
  as.double(value)
}

text <- function(value, name) {
  if (is.null(value)) return(character())
  if (!is.character(value) || length(value) != 1L || is.na(value)) {
    stop(sprintf("%s must be a character string", name), call. = FALSE)
  }
  value
}

scan_result <- function(raw, labels, zones, permutations, alpha, statistic) {
  table <- as.data.frame(raw$table[c("n1", "n2", "mrb", "mrw", "R", "p")])
  if (zones) {
    table$p_scan <- raw$table$p_scan
    table$T <- raw$table$T
  }
  best <- NULL
  if (!is.na(raw$best)) {
    best <- table[raw$best, c("n1", "n2", "R", "p")]
    rownames(best) <- NULL
    if (length(labels) > 0L) {
      best$label_before <- labels[best$n1]
      best$label_after <- labels[best$n1 + 1L]
    }
  }
  zone_frame <- as.data.frame(raw$zones)
  if (length(labels) > 0L && nrow(zone_frame) > 0L) {
    zone_frame$first_label <- labels[zone_frame$first]
    zone_frame$last_label <- labels[zone_frame$last]
  }
  structure(table,
            class = c("orvanel_scan", "data.frame"),
            best = best,
            zone_tests = as.data.frame(raw$zone_tests),
            zones = zone_frame,
            seed = raw$seed,
            permutations = permutations,
            alpha = if (zones) alpha else NULL,
            zones_statistic = if (zones) statistic else NULL,
            labels = labels)
}

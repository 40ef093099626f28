dune <- function() {
  file <- system.file("extdata", "dune-bray-curtis.txt", package = "orvanel")
  unname(as.matrix(read.table(file)))
}

# A number as the program's result file writes it: up to 7 significant digits.
cell <- function(value) ifelse(value == 0, "0", sprintf("%.7g", value))

# The records of the program's result file for the scan.
records <- function(scan) {
  c('"n1","n2","mrb","mrw","R","p(R)"',
    paste(scan$n1, scan$n2, cell(scan$mrb), cell(scan$mrw), cell(scan$R), cell(scan$p),
          sep = ","))
}

# The zones file's numbers hold 7 significant digits; its NA is the scan's NaN.
from_zones_file <- function(values) replace(values, is.na(values), NaN)

# Written by the program: ORVANEL_SEED=7 orvanel --zones [--zones-statistic distance] dune.par
zones_cases <- list(
  list(statistic = "rank", file = "dune-seed-7.zones.csv"),
  list(statistic = "distance", file = "dune-seed-7-distance.zones.csv")
)
for (case in zones_cases) {
  test_that(paste("the table and the zones by", case$statistic, "are the program's files"), {
    scan <- split_scan(as.dist(dune()), seed = 7, zones = TRUE,
                       zones_statistic = case$statistic)
    expect_equal(records(scan), readLines(test_path("dune-seed-7.out")))
    expect_equal(attr(scan, "best")$n1, 13L)
    expect_equal(attr(scan, "seed"), 7L)
    expected <- read.csv(test_path(case$file))
    splits <- expected[expected$kind == "split", ]
    expect_equal(scan$n1, splits$n1)
    expect_equal(scan$p_scan, splits$p_scan, tolerance = 1e-6)
    expect_equal(scan$T, splits$T, tolerance = 1e-6)
    tests <- expected[expected$kind == "test", ]
    expect_equal(attr(scan, "zone_tests"),
                 data.frame(first = tests$first, last = tests$last, after = tests$after,
                            R = from_zones_file(tests$R), T = tests$T, p = tests$p_scan,
                            accepted = tests$accepted),
                 tolerance = 1e-6)
    zones <- expected[expected$kind == "zone", ]
    expect_equal(attr(scan, "zones"), data.frame(first = zones$first, last = zones$last))
  })
}

test_that("shared orders give the program's result file for the example", {
  # Written by the program: orvanel --seed 7 --shared-permutations --zones
  scan <- split_scan(as.dist(dune()), seed = 7, shared = TRUE, zones = TRUE)
  expect_equal(records(scan), readLines(test_path("dune-seed-7-shared.out")))
  expect_equal(attr(scan, "zones"), data.frame(first = c(1L, 12L), last = c(11L, 20L)))
})

test_that("a table with a distance gives the program's result file", {
  # Written by the program: orvanel --seed 7 --distance bray --matrix dune.csv
  table <- read.csv(test_path("dune.csv"), row.names = 1)
  scan <- split_scan(table, seed = 7, distance = "bray")
  expect_equal(records(scan), readLines(test_path("dune-table-bray-seed-7.out")))
})

test_that("a dist object, a matrix and a data frame give the same table", {
  m <- dune()
  names <- paste0("plot", 1:20)
  dimnames(m) <- list(names, names)
  reference <- split_scan(as.dist(m), seed = 3, permutations = 99)
  for (x in list(m, as.data.frame(m))) {
    scan <- split_scan(x, seed = 3, permutations = 99, threads = 1)
    expect_equal(as.data.frame(scan), as.data.frame(reference))
  }
  expect_equal(attr(reference, "best")$label_before, "plot13")
  expect_equal(attr(reference, "best")$label_after, "plot14")
})

test_that("set.seed repeats a run and the seed is kept", {
  d <- as.dist(dune())
  set.seed(11)
  first <- split_scan(d, permutations = 99)
  set.seed(11)
  second <- split_scan(d, permutations = 99)
  expect_equal(as.data.frame(first), as.data.frame(second))
  again <- split_scan(d, permutations = 99, seed = attr(first, "seed"))
  expect_equal(as.data.frame(again), as.data.frame(first))
})

test_that("bad values stop with the program's message", {
  line <- as.dist(matrix(c(0, 1, 2, 1, 0, 1, 2, 1, 0), 3))
  cases <- list(
    list(list(x = matrix(0, 3, 4)), "square matrix, not 3 x 4"),
    list(list(x = 1:6), "dist object, a square numeric matrix or a data frame"),
    list(list(x = matrix(c(0, 1, NA, 0), 2), min = c(1, 1)),
         "^the matrix has a value that is not a number at row 1, column 2$"),
    list(list(x = line, permutations = -1), "permutations must be a whole number"),
    list(list(x = line, seed = 1.5), "seed must be a whole number"),
    list(list(x = line, threads = 0), "threads must be a whole number from 1 to 1024"),
    list(list(x = line, alpha = 2), "^alpha needs a number between 0 and 1$"),
    list(list(x = line, zones_statistic = "ranks"),
         '^the zones statistic is rank or distance, not "ranks"$'),
    list(list(x = line, zones_statistic = ""), '^zones_statistic must be "rank" or "distance"$'),
    list(list(x = line, zones_statistic = NULL),
         '^zones_statistic must be "rank" or "distance"$'),
    list(list(x = line, zones_statistic = 1), "^zones_statistic must be a character string$"),
    list(list(x = line, min = c(-.Machine$integer.max, 1)),
         "^minimum group sizes out of range$"),
    list(list(x = line, distance = "bray"), "^a distance method goes with a table$"),
    list(list(x = matrix(1, 4, 3), distance = "brey"), '^unknown distance method "brey"$'),
    list(list(x = matrix(c(1, 2, 4, 1, -1, 3, 5, 1), 4), min = c(1, 1), distance = "bray",
              transform = "sqrt"),
         paste0("^the table has a negative value at row 1, column 2 \\(-1\\); ",
                "the transform sqrt needs values of 0 or more$"))
  )
  for (case in cases) expect_error(do.call(split_scan, case[[1]]), case[[2]])
})

test_that("an asymmetric matrix warns", {
  m <- matrix(c(0, 5, 2, 1, 0, 1, 2, 1, 0), 3)
  expect_warning(split_scan(m, min = c(1, 1), permutations = 9, seed = 1),
                 "^the matrix is not symmetric; its upper triangle was read$")
})

test_that("print, summary and plot show the scan", {
  scan <- split_scan(as.dist(dune()), permutations = 99, seed = 7, zones = TRUE)
  expect_output(print(scan), "max\\(R\\)= 0.62682 \\(n1=13, n2=7\\)")
  expect_output(print(summary(scan)), "Scan-wide test of the best split by standardised R")
  expect_output(print(summary(scan)), "Zones")
  distance <- split_scan(as.dist(dune()), permutations = 99, seed = 7, zones = TRUE,
                         zones_statistic = "distance")
  expect_output(print(summary(distance)), "best split by energy distance \\(alpha = 0.05\\)")
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  expect_identical(plot(scan), scan)
  grDevices::dev.off()
  expect_gt(file.size(file), 0)
})

test_that("an interrupt ends a long run and R goes on", {
  skip_on_os("windows")
  set.seed(1)
  d <- dist(matrix(runif(150 * 4), 150))
  parent <- Sys.getpid()
  # A child process interrupts this one a second into the run, as Ctrl+C does.
  interrupter <- parallel::mcparallel({
    Sys.sleep(1)
    tools::pskill(parent, tools::SIGINT)
  })
  caught <- tryCatch(split_scan(d, permutations = 200000, seed = 1, threads = 2),
                     interrupt = function(condition) conditionMessage(condition))
  parallel::mccollect(interrupter)
  expect_equal(caught, "the run was interrupted")
  expect_equal(nrow(split_scan(d, permutations = 9, seed = 1)), 145L)
})

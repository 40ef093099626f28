#!/bin/sh
# Bray-Curtis dissimilarities of a table of ROWS samples x COLUMNS species (default 10000 x 300),
# side by side in one run: scipy's pdist, vegan's vegdist and Orvanel's fill on 1 and 2 threads,
# wall and CPU seconds; then Orvanel's time per pair and variable for every method.
# Needs python3-scipy, r-cran-vegan and a build with -DORVANEL_BUILD_BENCH=ON in build-bench/.
#   bench/table_distance_bench.sh [ROWS [COLUMNS]]
set -eu
rows=${1:-10000}
columns=${2:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table="$work/table.csv"

# Species-like counts, most of them zero, the same for every run.
/usr/bin/python3 - "$rows" "$columns" "$table" <<'PY'
import sys, numpy as np
n, p, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rng = np.random.default_rng(1)
x = rng.poisson(np.exp(rng.normal(0, 1.5, size=(n, p)) - 1.0)).astype(float)
x[x.sum(axis=1) == 0, 0] = 1
np.savetxt(path, x, fmt="%d", delimiter=",")
PY

echo "table: $rows x $columns"
/usr/bin/python3 - "$table" <<'PY'
import sys, time, numpy as np
from scipy.spatial.distance import pdist
x = np.loadtxt(sys.argv[1], delimiter=",")
wall, cpu = time.perf_counter(), time.process_time()
pdist(x, "braycurtis")
print(f"scipy pdist braycurtis: wall {time.perf_counter() - wall:.2f} s, "
      f"CPU {time.process_time() - cpu:.2f} s")
PY
Rscript -e 'suppressMessages(library(vegan)); x <- as.matrix(read.csv(commandArgs(TRUE)[1], header = FALSE));
  t <- system.time(vegdist(x, "bray"));
  cat(sprintf("vegan vegdist bray: wall %.2f s, CPU %.2f s\n", t[["elapsed"]], t[["user.self"]] + t[["sys.self"]]))' "$table"
"$(dirname "$0")/../build-bench/bench/orvanel_table_distance_bench" "$table" "$rows" 2000

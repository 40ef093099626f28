#!/usr/bin/env bash
# The scan spread over processes against the scan on threads, measured side by side: one
# process with 2 threads, 2 processes with 1 thread each, and one process with 1 thread, on a
# matrix of 1000 objects (minima 3 and 3, 99 permutations), each configuration run in turn,
# REPEATS times (default 3). Prints the least wall time of each with the CPU time of that run
# (all processes, user and system), the ratios, and the time per pair and permutation for the
# README's model. Needs the build of ./make.sh mpi.
# Usage: bench/cluster_bench.sh [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-3}
program=$PWD/build-mpi/orvanel
[ -x "$program" ] || { echo "build it first: ./make.sh mpi" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

n=1000
permutations=99
# Uniform pseudo-random dissimilarities, symmetric.
awk -v n=$n 'BEGIN {
  srand(5)
  for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) d[i, j] = d[j, i] = rand()
  for (i = 1; i <= n; ++i) {
    line = ""
    for (j = 1; j <= n; ++j) line = line (j > 1 ? " " : "") (i == j ? 0 : sprintf("%.6f", d[i, j]))
    print line
  }
}' >matrix.txt
printf 'Matrix\nmatrix.txt\nObjects\n%d\nGroup 1\n3\nGroup 2\n3\nPermutations\n%d\n' \
  $n $permutations >run.par

# Unbound, so that one process may run two threads; over shared memory alone.
launcher=(mpirun --oversubscribe --bind-to none --mca btl self,vader
  --mca btl_vader_single_copy_mechanism none)
[ "$(id -u)" -ne 0 ] || launcher+=(--allow-run-as-root)

# run NAME PROCESSES THREADS: one timed run; its output must be that of the first run.
declare -A best best_cpu
run() {
  local seconds cpu
  ORVANEL_SEED=1 /usr/bin/time -f "%e %U %S" -o times.txt \
    "${launcher[@]}" -np "$2" -x ORVANEL_THREADS="$3" "$program" run.par >out.txt
  if [ -f want.txt ]; then
    cmp -s out.txt want.txt || { echo "$1: the output differs" >&2; exit 1; }
  else
    cp out.txt want.txt
  fi
  read -r seconds user system <times.txt
  cpu=$(echo "$user + $system" | bc -l)
  echo "$1: $seconds s, CPU $cpu s"
  if [ -z "${best[$1]:-}" ] || (($(echo "$seconds < ${best[$1]}" | bc -l))); then
    best[$1]=$seconds
    best_cpu[$1]=$cpu
  fi
}

for ((k = 1; k <= repeats; ++k)); do
  run "1 process, 1 thread" 1 1
  run "1 process, 2 threads" 1 2
  run "2 processes, 1 thread each" 2 1
done

one=${best["1 process, 1 thread"]}
echo
printf '%-28s %9s %7s %8s %11s\n' "configuration" "least s" "CPU s" "speed-up" "efficiency"
for name in "1 process, 1 thread" "1 process, 2 threads" "2 processes, 1 thread each"; do
  cores=$([ "$name" = "1 process, 1 thread" ] && echo 1 || echo 2)
  printf '%-28s %9.2f %7.2f %8.2f %10.0f%%\n' "$name" "${best[$name]}" "${best_cpu[$name]}" \
    "$(echo "$one / ${best[$name]}" | bc -l)" "$(echo "100 * $one / ${best[$name]} / $cores" | bc -l)"
done
splits=$((n - 3 - 3 + 1))
printf '\nper pair and permutation on one core: %.3f ns (whole run, %d splits x %d x n(n-1)/2)\n' \
  "$(echo "$one * 10^9 / ($splits * $permutations * $n * ($n - 1) / 2)" | bc -l)" $splits \
  $permutations

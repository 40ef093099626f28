#!/bin/sh
# Reading, ranking and a whole run (0 permutations, one split) of the same matrix file by two
# builds side by side, alternating, so that both see the same load on a shared machine:
#
#   bench/read_rank_compare.sh OLD_BUILD NEW_BUILD FILE [ROUNDS]
#
# Each build needs orvanel and bench/orvanel_read_rank_bench. FILE is a plain matrix, one row a
# line: a symmetric matrix with a zero diagonal, 9 significant digits a value, for instance
#   python3 -c 'import random; n = 4000; m = [[0.0] * n for _ in range(n)]
#   for i in range(n):
#     for j in range(i + 1, n): m[i][j] = m[j][i] = random.uniform(0.05, 0.95)
#   open("m.txt", "w").writelines(" ".join("%.9g" % x for x in row) + "\n" for row in m)'
# Prints the fastest times of each and their ratios, old / new.
set -eu
old=$1 new=$2 file=$3 rounds=${4:-2}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A plain file, one row a line.
n=$(wc -l <"$file")
half=$((n / 2))
for round in $(seq "$rounds"); do
  for build in old new; do
    dir=$(eval echo "\$$build")
    "$dir/bench/orvanel_read_rank_bench" "$file" 1 >"$scratch/steps"
    start=$(date +%s.%N)
    "$dir/orvanel" --matrix "$file" --min "$half,$((n - half))" --permutations 0 --seed 1 \
      --output "$scratch/$build.out" >"$scratch/$build.txt"
    end=$(date +%s.%N)
    { cat "$scratch/steps"; echo "run $(echo "$end - $start" | bc)"; } |
      sed "s/^/$build /" >>"$scratch/times"
  done
done
cmp -s "$scratch/old.txt" "$scratch/new.txt" && cmp -s "$scratch/old.out" "$scratch/new.out" ||
  echo "the two builds' outputs differ"
echo "n = $n: fastest of $rounds (seconds), old / new"
for step in survey read rank run; do
  o=$(awk -v s=$step '$1 == "old" && $2 == s {print $3}' "$scratch/times" | sort -g | head -1)
  w=$(awk -v s=$step '$1 == "new" && $2 == s {print $3}' "$scratch/times" | sort -g | head -1)
  printf '%-7s %8.2f %8.2f %6.1f\n' "$step" "$o" "$w" "$(echo "$o / $w" | bc -l)"
done

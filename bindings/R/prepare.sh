#!/usr/bin/env bash
# Makes bindings/R/orvanel a complete package source: copies the engine's C++ sources
# (bindings/engine-sources.txt) and the headers of their folders into src/, writes src/Makevars
# for them, and copies the example matrix (inst/extdata), its table and the program's result
# and zones files for them (tests/testthat). Run by ./make.sh r before R CMD build; the copies are not committed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
package=$root/bindings/R/orvanel
# The lines for this processor: [x86_64] or [other], marks dropped.
case $(uname -m) in x86_64 | amd64) machine=x86_64 ;; *) machine=other ;; esac
mapfile -t sources < <(grep -v '^#' "$root/bindings/engine-sources.txt" | grep . |
  sed -n -e '/^\[/!p' -e "s/^\[$machine\] //p")
rm -rf "$package"/src/{library,driver,stats,textio,platform}
for source in "${sources[@]}"; do
  mkdir -p "$package/src/$(dirname "$source")"
  cp "$root/$source" "$package/src/$source"
done
for folder in library driver stats textio platform; do
  mkdir -p "$package/src/$folder"
  cp "$root/$folder"/*.h "$package/src/$folder/"
done
objects=$(printf ' %s' "${sources[@]/%.cpp/.o}")
cat > "$package/src/Makevars" <<MAKEVARS
CXX_STD = CXX20
# build_rules.h: the floating-point contract and optimisation of the program's build.
PKG_CPPFLAGS = -I. -include build_rules.h
PKG_LIBS = -pthread
OBJECTS = orvanel_r.o$objects
MAKEVARS
mkdir -p "$package/inst/extdata"
cp "$root/examples/dune-bray-curtis.txt" "$package/inst/extdata/"
cp "$root"/tests/library/dune-*.out "$root"/tests/library/dune-*.zones.csv \
  "$root"/tests/data/species/dune.csv "$package/tests/testthat/"

#!/bin/sh
# Writes the distances between the aligned sequences of mothur-seqs.fasta as mothur writes them
# (Debian's mothur): PHYLIP's square and lower triangle, each line after a name; and the same
# square as plain numbers for reference, by Debian's python3.
# Run from this folder: sh make_mothur_exports.sh
set -e
scratch=$(mktemp -d)
cp mothur-seqs.fasta "$scratch/seqs.fasta"
(cd "$scratch" && mothur "#dist.seqs(fasta=seqs.fasta, output=square)" >/dev/null &&
  mothur "#dist.seqs(fasta=seqs.fasta, output=lt)" >/dev/null)
cp "$scratch/seqs.square.dist" mothur-square.dist
cp "$scratch/seqs.phylip.dist" mothur-lower-triangle.dist
rm -r "$scratch"
/usr/bin/python3 -c '
rows = [line.split()[1:] for line in open("mothur-square.dist").read().splitlines()[1:]]
open("mothur-plain.txt", "w").write("".join(" ".join(row) + "\n" for row in rows))'

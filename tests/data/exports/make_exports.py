# Writes the dune Bray-Curtis matrix the ways Python users export a distance matrix.
# Run from this folder with Debian's python3 (numpy, pandas, scikit-bio): python3 make_exports.py
import numpy as np
import pandas as pd
from skbio import DistanceMatrix

d = np.loadtxt("../../../examples/dune-bray-curtis.txt")
names = [f"plot{k:02d}" for k in range(1, 21)]
np.savetxt("numpy-savetxt.txt", d)
pd.DataFrame(d, index=names, columns=names).to_csv("pandas-to-csv.csv")
pd.DataFrame(d).to_csv("pandas-default-labels.csv")
pd.DataFrame(d, index=names, columns=names).to_csv("pandas-to-csv-tab.tsv", sep="\t")
# A spreadsheet's "CSV UTF-8": a byte-order mark and CR LF line ends.
pd.DataFrame(d, index=names, columns=names).to_csv(
    "spreadsheet-utf8-bom.csv", encoding="utf-8-sig", lineterminator="\r\n")
DistanceMatrix(d, ids=names).write("skbio-distance-matrix.tsv")

# Writes the dune Bray-Curtis matrix in the other forms Python users meet: every cell quoted,
# semicolons with decimal commas, empty cells above the diagonal, scipy's condensed vector as
# text, and numpy's binary .npy in its element types, byte orders and memory orders.
# Run from this folder with Debian's python3 (numpy, pandas, scipy):
#   /usr/bin/python3 make_format_exports.py
import csv

import numpy as np
import pandas as pd
from scipy.spatial.distance import squareform

d = np.loadtxt("../../../examples/dune-bray-curtis.txt")
names = [f"plot{k:02d}" for k in range(1, 21)]
frame = pd.DataFrame(d, index=names, columns=names)
frame.to_csv("pandas-quote-all.csv", quoting=csv.QUOTE_ALL)
pd.DataFrame(d).to_csv("pandas-quote-all-no-labels.csv", quoting=csv.QUOTE_ALL, index=False,
                       header=False)
with open("python-csv-quote-all.csv", "w", newline="") as out:
    csv.writer(out, quoting=csv.QUOTE_ALL).writerows(d.tolist())
# A spreadsheet in a locale whose decimal mark is a comma.
frame.to_csv("pandas-semicolon-decimal-comma.csv", sep=";", decimal=",")
# The lower triangle alone, the cells above the diagonal left empty (as PRIMER writes it).
frame.where(np.tril(np.ones(d.shape, dtype=bool), -1)).to_csv("pandas-lower-triangle.csv")
condensed = squareform(d, checks=False)
np.savetxt("scipy-condensed.txt", condensed)
np.save("numpy-float64.npy", d)
np.save("numpy-float32-big-endian-fortran.npy", np.asfortranarray(d.astype(">f4")))
np.save("scipy-condensed.npy", condensed)

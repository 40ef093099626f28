"""The Python module against the program's result files for the example, and its errors."""

import math
import os
import signal
import threading
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import orvanel

REPOSITORY = Path(__file__).resolve().parents[3]
EXPECTED = REPOSITORY / "tests" / "library"


@pytest.fixture(scope="module")
def dune():
    return np.loadtxt(REPOSITORY / "examples" / "dune-bray-curtis.txt")


def cell(value):
    """A number as the result files write it: single precision, up to 7 significant digits."""
    value = np.float32(value)
    if math.isnan(value):
        return "NaN"
    return "0" if value == 0 else "%.7g" % value


def records(table):
    return ['"n1","n2","mrb","mrw","R","p(R)"'] + [
        ",".join([str(row.n1), str(row.n2), cell(row.mrb), cell(row.mrw), cell(row.R),
                  cell(row.p)]) for row in table.itertuples()]


def zones_cell(value):
    """A number as the zones file writes it: NA where there is none."""
    return "NA" if math.isnan(value) else cell(value)


# Written by the program: ORVANEL_SEED=7 orvanel --zones [--zones-statistic distance] dune.par
@pytest.mark.parametrize("statistic, zones_file", [
    ("rank", "dune-seed-7.zones.csv"),
    ("distance", "dune-seed-7-distance.zones.csv"),
])
def test_table_and_zones_are_the_programs_for_the_example(dune, statistic, zones_file):
    result = orvanel.split_scan(dune, seed=7, zones=True, zones_statistic=statistic)
    expected = (EXPECTED / "dune-seed-7.out").read_text().splitlines()
    assert records(result.table) == expected
    zone_lines = [line.split(",") for line in
                  (EXPECTED / zones_file).read_text().splitlines()[1:]]
    splits = [(int(c[4]), c[8], c[13]) for c in zone_lines if c[0] == '"split"']
    assert [(row.n1, "%.7g" % row.p_scan, zones_cell(row.T))
            for row in result.table.itertuples()] == splits
    tests = [(int(c[1]), int(c[2]), int(c[3]), c[6], c[13], c[8], c[9] == "TRUE")
             for c in zone_lines if c[0] == '"test"']
    assert [(t.first, t.last, t.after, zones_cell(t.R), zones_cell(t.T), "%.7g" % t.p,
             t.accepted) for t in result.zone_tests.itertuples()] == tests
    zones = [(int(c[1]), int(c[2])) for c in zone_lines if c[0] == '"zone"']
    assert [(z.first, z.last) for z in result.zones.itertuples()] == zones
    assert result.best == {"n1": 13, "n2": 7, "R": result.table.R[10], "p": 0.0}
    assert result.seed == 7


def test_shared_orders_give_the_programs_files(dune):
    # Written by the program: orvanel --seed 7 --shared-permutations --zones
    result = orvanel.split_scan(dune, seed=7, shared=True, zones=True)
    expected = (EXPECTED / "dune-seed-7-shared.out").read_text().splitlines()
    assert records(result.table) == expected
    assert [(z.first, z.last) for z in result.zones.itertuples()] == [(1, 11), (12, 20)]


def test_a_table_with_a_distance_gives_the_programs_file():
    # Written by the program: orvanel --seed 7 --distance bray --matrix dune.csv
    table = pd.read_csv(REPOSITORY / "tests" / "data" / "species" / "dune.csv", index_col=0)
    result = orvanel.split_scan(table, seed=7, distance="bray")
    expected = (EXPECTED / "dune-table-bray-seed-7.out").read_text().splitlines()
    assert records(result.table) == expected
    assert result.best["labels"] == ("13", "14")


def inputs(dune):
    """The example's matrix in every form the module takes."""
    from scipy.spatial.distance import squareform

    names = [f"plot{k}" for k in range(1, 21)]
    forms = {
        "square": dune,
        "condensed": squareform(dune, checks=False),
        "single": dune.astype(np.float32),
        "list": dune.tolist(),
        "data frame": pd.DataFrame(dune, index=names, columns=names),
    }
    try:
        from skbio import DistanceMatrix
        forms["scikit-bio"] = DistanceMatrix(dune, ids=names)
    except ImportError:
        pass
    return forms


def test_every_input_form_gives_the_same_table(dune):
    reference = orvanel.split_scan(dune, seed=3, permutations=99).table
    for name, x in inputs(dune).items():
        result = orvanel.split_scan(x, seed=3, permutations=99, threads=1)
        pd.testing.assert_frame_equal(result.table, reference, obj=name)


def test_labels_name_the_best_split_and_the_zones(dune):
    names = [f"plot{k}" for k in range(1, 21)]
    result = orvanel.split_scan(pd.DataFrame(dune, index=names), seed=7, zones=True)
    assert result.best["labels"] == ("plot13", "plot14")
    assert list(result.zones.first_label) == ["plot1", "plot12"]


def test_a_drawn_seed_is_kept_and_repeats_the_run(dune):
    first = orvanel.split_scan(dune, permutations=99)
    again = orvanel.split_scan(dune, permutations=99, seed=first.seed)
    pd.testing.assert_frame_equal(first.table, again.table)


@pytest.mark.parametrize("x, options, error, message", [
    (np.zeros((3, 4)), {}, ValueError, "square matrix, not 3 x 4"),
    (np.zeros((2, 2, 2)), {}, ValueError, "not 3-D"),
    (np.zeros(5), {}, ValueError, "total number of objects does not match matrix size"),
    (np.array([1.0, np.nan, 2.0]), {}, ValueError, "not a number at row 1, column 3"),
    ([["a", "b"], ["c", "d"]], {}, ValueError, "numbers"),
    (np.ones(6), {"permutations": -1}, ValueError, "permutations must be from 0"),
    (np.ones(6), {"permutations": 9.5}, ValueError, "whole number"),
    (np.ones(6), {"min": 3}, ValueError, "pair of group sizes"),
    (np.ones(6), {"min": (2**31, 1)}, ValueError, "min[0] must be from"),
    (np.ones(6), {"seed": 2**31}, ValueError, "seed must be from"),
    (np.ones(6), {"threads": 0}, ValueError, "threads must be from 1 to 1024"),
    (np.ones(6), {"alpha": 1.5}, ValueError, "alpha needs a number between 0 and 1"),
    (np.ones(6), {"zones_statistic": "ranks"}, ValueError,
     'the zones statistic is rank or distance, not "ranks"'),
    (np.ones(6), {"zones_statistic": ""}, ValueError, 'zones_statistic must be "rank" or'),
    (np.ones(6), {"zones_statistic": None}, ValueError, 'zones_statistic must be "rank" or'),
    (np.ones(6), {"min": (-2**31, 1)}, ValueError, "minimum group sizes out of range"),
    (np.ones(6), {"distance": "bray"}, ValueError, "with distance, x must be a 2-D table"),
    (np.ones((4, 3)), {"distance": "brey"}, ValueError, 'unknown distance method "brey"'),
    (np.ones(6), {"transform": "sqrt"}, ValueError,
     "transform and binary go with a distance method"),
    (np.array([[1.0, -1], [2, 3], [4, 5], [1, 1]]), {"distance": "bray", "transform": "sqrt"},
     ValueError, "negative value at row 1, column 2 \\(-1\\); the transform sqrt needs"),
])
def test_bad_values_raise(x, options, error, message):
    with pytest.raises(error, match=message.replace("[", r"\[").replace("]", r"\]")):
        orvanel.split_scan(x, **options)


def test_an_asymmetric_matrix_warns():
    x = np.array([[0, 1, 2], [5, 0, 1], [2, 1, 0]], dtype=float)
    with pytest.warns(UserWarning, match="not symmetric; its upper triangle was read"):
        orvanel.split_scan(x, min=(1, 1), permutations=9, seed=1)


def test_ctrl_c_stops_a_long_run():
    rng = np.random.default_rng(1)
    x = rng.random(150 * 149 // 2)
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            orvanel.split_scan(x, permutations=200000, seed=1, threads=2)
    finally:
        timer.cancel()


def test_plot_draws_r_p_and_the_zone_breaks(dune):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    ax = orvanel.split_scan(dune, seed=7, zones=True).plot()
    assert list(ax.lines[0].get_ydata()) == pytest.approx(
        list(orvanel.split_scan(dune, seed=7).table.R))
    breaks = [line.get_xdata()[0] for line in ax.lines[1:]]
    assert breaks == [11]

"""Checks of the zone benchmark's methods against cases worked out by hand or by enumeration."""

import itertools
import os
import sys

import numpy as np
import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import segmentation as seg  # noqa: E402
import zone_benchmark as bench  # noqa: E402


def line(*x):
    x = np.asarray(x, dtype=float)
    return np.abs(x[:, None] - x[None, :])


def random_matrix(rng, m, ties=False):
    values = rng.integers(0, 4, (m, m)).astype(float) if ties else rng.random((m, m))
    upper = np.triu(values, 1)
    return upper + upper.T


# --- CONISS and the broken stick ----------------------------------------------------------------


def test_coniss_merges_and_dispersions_of_four_points_on_a_line():
    # 0, 1 | 5, 6: the two close pairs merge first (0.5 each, the first pair first), then the
    # whole line, whose sum of squares about its mean 3 is 9 + 4 + 4 + 9 = 26.
    heights, removed = seg.coniss(line(0, 1, 5, 6))
    assert heights == pytest.approx([0.5, 1.0, 26.0])
    assert removed == [1, 3, 2]


def test_coniss_merges_the_cheaper_neighbours_not_the_closer_pair():
    # Joining 3 to the group {0, 1} costs SS{0,1,3} - SS{0,1} = 14/3 - 1/2 = 4.17; joining 3 to
    # 6 costs 9/2 = 4.5: so the first.
    heights, removed = seg.coniss(line(0, 1, 3, 6))
    assert removed[:2] == [1, 2]
    assert heights[:2] == pytest.approx([0.5, 0.5 + 14 / 3 - 0.5])


@pytest.mark.parametrize("pieces, expected", [
    (1, [1.0]),
    (2, [3 / 4, 1 / 4]),
    (3, [11 / 18, 5 / 18, 1 / 9]),
    (4, [25 / 48, 13 / 48, 7 / 48, 1 / 16]),
])
def test_broken_stick_expectations(pieces, expected):
    assert seg.broken_stick(pieces) == pytest.approx(expected)
    assert seg.broken_stick(pieces, 26.0) == pytest.approx(26.0 * np.array(expected))


@pytest.mark.parametrize("x, breaks", [
    # Reductions 25, 0.5, 0.5 against 26 (11/18, 5/18, 1/9) = 15.9, 7.2, 2.9: one split.
    ((0, 1, 5, 6), [2]),
    # Three tight clusters: the two splits between them both beat the stick.
    ((0, 0.1, 0.2, 10, 10.1, 10.2, 20, 20.1, 20.2), [3, 6]),
])
def test_broken_stick_keeps_the_splits_from_the_top_that_beat_it(x, breaks):
    assert seg.coniss_zones(line(*x)) == breaks


def test_broken_stick_finds_no_zones_where_all_objects_are_equally_apart():
    # Every merge costs 1/2, so every reduction is the mean piece, below the largest piece.
    assert seg.coniss_zones(1 - np.eye(6)) == []


# --- Pair sums and the statistics of a split ----------------------------------------------------


def test_split_sums_are_the_block_sums_of_each_order():
    rng = np.random.default_rng(3)
    a = random_matrix(rng, 7)
    orders = seg.permuted_orders(11, 2, 8, 5)
    w1, w2, b = seg.split_sums(a, orders)
    for r, order in enumerate(orders):
        p = a[np.ix_(order, order)]
        for k in range(1, 7):
            assert w1[r, k - 1] == pytest.approx(np.triu(p[:k, :k], 1).sum())
            assert w2[r, k - 1] == pytest.approx(np.triu(p[k:, k:], 1).sum())
            assert b[r, k - 1] == pytest.approx(p[:k, k:].sum())


def test_orders_begin_with_the_observed_one_and_depend_on_the_segment_only():
    orders = seg.permuted_orders(5, 3, 12, 50)
    assert list(orders[0]) == list(range(10))
    assert all(sorted(order) == list(range(10)) for order in orders)
    assert np.array_equal(orders, seg.permuted_orders(5, 3, 12, 50))
    assert not np.array_equal(orders, seg.permuted_orders(5, 4, 13, 50))


def identity_sums(a):
    return seg.split_sums(a, np.arange(a.shape[0])[None, :])


def test_energy_statistic_of_four_points_on_a_line():
    # 0, 1, 3, 6. After 1: between 1+3+6, within {1,3,6} (2+5+3)/3, Q = 3/4 (20/3 - 10/3).
    # After 2: between 16, within 1 and 3, Q = 1 (8 - 1 - 3). After 3: between 14, within
    # {0,1,3} 6/3, Q = 3/4 (28/3 - 2).
    d = line(0, 1, 3, 6)
    assert seg.statistic_energy(d, *identity_sums(d))[0] == pytest.approx([2.5, 4.0, 5.5])


def test_pseudo_f_of_four_points_on_a_line_is_the_one_way_anova_f():
    # After 2: SS_T = 84/4 = 21, SS_W = 1/2 + 9/2 = 5, F = 16 / (5/2). After 1: group means 0
    # and 10/3, SS_W = 38/3. After 3: means 4/3 and 6, SS_W = 14/3.
    d = line(0, 1, 3, 6)
    expected = [(21 - 38 / 3) / (38 / 3 / 2), 6.4, (21 - 14 / 3) / (14 / 3 / 2)]
    f = seg.statistic_pseudo_f(d, *identity_sums(d * d))[0]
    assert f == pytest.approx(expected)


def test_r_is_the_difference_of_mean_ranks_over_half_the_pairs():
    rng = np.random.default_rng(8)
    ranks = seg.segment_ranks(random_matrix(rng, 6, ties=True))
    r = seg.statistic_max_r(ranks, *identity_sums(ranks))[0]
    upper = np.triu(np.ones((6, 6), dtype=bool), 1)
    for k in range(1, 6):
        group = np.arange(6) < k
        between = upper & (group[:, None] != group[None, :])
        within = upper & (group[:, None] == group[None, :])
        expected = (ranks[between].mean() - ranks[within].mean()) / (15 / 2)
        assert r[k - 1] == pytest.approx(expected)


def test_mid_ranks_of_tied_pairs():
    ranks = seg.segment_ranks(line(0, 1, 2))  # pairs 1, 2, 1
    assert ranks[0, 1] == ranks[1, 2] == 1.5 and ranks[0, 2] == 3


@pytest.mark.parametrize("m, ties", [(5, False), (6, False), (6, True)])
def test_between_sum_moments_are_those_of_all_orders(m, ties):
    rng = np.random.default_rng(m)
    ranks = seg.segment_ranks(random_matrix(rng, m, ties))
    orders = np.array(list(itertools.permutations(range(m))))
    _, _, b = seg.split_sums(ranks, orders)
    mean, variance = seg.between_moments(ranks)
    assert mean == pytest.approx(b.mean(axis=0))
    assert variance == pytest.approx(b.var(axis=0))
    z = seg.statistic_standardised_r(ranks, *seg.split_sums(ranks, orders))
    assert z.mean(axis=0) == pytest.approx(0, abs=1e-12)
    assert z.std(axis=0) == pytest.approx(1)


# --- The scan-wide tests and the zone search ----------------------------------------------------


def test_largest_value_p_counts_the_observed_order_and_ties():
    # T = 5 at the second split; the permuted maxima 4, 5, 7: two at least T.
    values = np.array([[1.0, 5.0], [4.0, 2.0], [5.0, 0.0], [7.0, 7.0]])
    assert seg.scan_test(values) == (0.75, 1)


def test_min_p_takes_each_splits_p_from_the_same_orders():
    values = np.array([[3.0, 9.0], [1.0, 2.0], [2.0, 8.0], [0.0, 1.0]])
    p = seg.split_p_values(values)
    assert p[:, 0] == pytest.approx([1 / 4, 3 / 4, 2 / 4, 1])
    assert p[:, 1] == pytest.approx([1 / 4, 3 / 4, 2 / 4, 1])
    # Both observed splits have p 1/4; the larger value (9) breaks the tie. No permuted order
    # reaches a per-split p of 1/4.
    assert seg.scan_test(values, min_p=True) == (0.25, 1)


def test_binary_segmentation_splits_depth_first_and_skips_short_parts():
    # 1..20 splits after 8; 1..8 after 4 (not significant); 9..20 after 14 (significant);
    # 9..14 and 15..20 are at the minima's limit of 6 and are tested, not split further.
    results = {(1, 20): (0.01, 8), (1, 8): (0.2, 4), (9, 20): (0.03, 14),
               (9, 14): (0.5, 11), (15, 20): (0.5, 17)}
    tested = []

    def test(first, last):
        tested.append((first, last))
        return results[(first, last)]

    assert seg.binary_segmentation(20, test, 0.05, (3, 3)) == [8, 14]
    assert tested == [(1, 20), (1, 8), (9, 20), (9, 14), (15, 20)]


# No random order comes near the observed one, so p is the smallest possible, 1/(P+1); but for
# min-p, where it is the chance that a random order has some split with a per-split p of
# 1/(P+1) too.
@pytest.mark.parametrize("statistic, smallest", [
    ("max_r", True), ("standardised_r", True), ("min_p", False), ("energy", True),
    ("pseudo_f", True)])
def test_each_statistic_finds_a_clear_break_and_none_in_noise(statistic, smallest):
    rng = np.random.default_rng(1)
    x = rng.standard_normal((30, 2))
    noise = seg.SequenceTests(line(*x[:, 0]) + line(*x[:, 1]), 4)
    x[12:, 0] += 12
    clear = seg.SequenceTests(np.sqrt(line(*x[:, 0]) ** 2 + line(*x[:, 1]) ** 2), 4)
    assert seg.permutation_zones(clear, statistic) == [12]
    assert (seg.first_p(clear, statistic) == 1 / 200) == smallest
    assert seg.permutation_zones(noise, statistic, 0.01) == []


# --- e.divisive ---------------------------------------------------------------------------------


def test_best_energy_split_searches_both_ends():
    rng = np.random.default_rng(2)
    d = random_matrix(rng, 9)
    q, tau = seg.best_energy_split(d[None], 2)
    best = (-np.inf, None)
    for t in range(2, 8):
        for k in range(t + 2, 10):
            x, y = np.arange(t), np.arange(t, k)
            value = (t * (k - t) / k) * (2 * d[np.ix_(x, y)].mean()
                                         - d[np.ix_(x, x)].sum() / (t * (t - 1))
                                         - d[np.ix_(y, y)].sum() / ((k - t) * (k - t - 1)))
            if value > best[0] + 1e-12:
                best = (value, t)
    assert q[0] == pytest.approx(best[0]) and tau[0] == best[1]


def test_e_divisive_finds_two_clear_breaks_and_keeps_them_per_level():
    x = np.concatenate([np.zeros(10), np.full(10, 5.0), np.zeros(10)])
    x += np.random.default_rng(0).standard_normal(30) * 0.3
    found, p_values = seg.e_divisive(line(*x), 3, 0.05, 199, seed=1)
    assert sorted(found) == [10, 20]
    assert p_values[:2] == [0.005, 0.005] and p_values[2] > 0.05
    assert seg.e_divisive_at(found, p_values, 0.001) == []
    assert seg.e_divisive_at(found, p_values, 0.05) == [10, 20]


# --- Agreement and calibration ------------------------------------------------------------------


@pytest.mark.parametrize("a, b, expected", [
    ([0, 0, 1, 1], [0, 0, 1, 1], 1.0),
    ([0, 0, 0, 0], [0, 0, 0, 0], 1.0),
    ([0, 0, 1, 1], [0, 0, 0, 0], 0.0),
    # Pairs together in both: 2; expected 6 * 3 / 15 = 1.2; maximum (6 + 3) / 2.
    ([0, 0, 0, 1, 1, 1], [0, 0, 1, 1, 2, 2], 0.8 / 3.3),
])
def test_adjusted_rand_index(a, b, expected):
    assert seg.adjusted_rand_index(np.array(a), np.array(b)) == pytest.approx(expected)


def test_labels_of_breaks():
    assert list(seg.labels_of([2, 3], 5)) == [0, 0, 1, 2, 2]


def test_calibrated_level_is_the_largest_on_the_grid_within_the_rate():
    # A quarter of the p are at most 0.01 up to the level 0.015; at 0.02 half are.
    assert bench.calibrated_level([0.01, 0.02, 0.5, 0.9], 0.25) == pytest.approx(0.015)
    # Even the smallest level gives more than the target: the smallest it is.
    assert bench.calibrated_level([0.005, 0.5], 0.0) == 0.005


def test_the_programs_zones_are_read_from_its_module():
    # Where the module is installed (./make.sh python): the benchmark's call of the program
    # returns its scan-wide p and its breaks.
    pytest.importorskip("orvanel")
    x = np.concatenate([np.zeros(12), np.full(12, 5.0)])
    x += np.random.default_rng(0).standard_normal(24) * 0.3
    # (Each part is tested again at 0.05: this seed gives the distance statistic a false break
    # after 18 in the second part, so only the first break is checked.)
    for statistic in ("rank", "distance"):
        p, breaks = bench.Program()._zones(line(*x), 7, 0.05, statistic)
        assert p == pytest.approx(1 / 200) and breaks[0] == 12


def test_records_read_back_from_the_csv_as_written(tmp_path):
    records = [
        {"data": "points", "n": 30, "case": "none", "effect": "", "method": "CONISS",
         "level": "default", "alpha": "", "false": 0.05, "exact": 0.0, "near": 0.0,
         "count": 0.95, "ari": 0.95},
        {"data": "points", "n": 30, "case": "none", "effect": "", "method": "std R",
         "level": "matched", "alpha": 0.035, "false": 0.045},
        {"data": "species", "n": 60, "case": "two", "effect": 0.5, "method": "std R",
         "level": "default", "alpha": 0.05, "false": 1.0, "exact": 0.25, "near": 0.5,
         "count": 0.625, "ari": 0.75},
    ]
    bench.write_csv(records, tmp_path / "metrics.csv")
    read = bench.read_csv(tmp_path / "metrics.csv")
    assert [{**r, "effect": str(r["effect"])} for r in records] == read

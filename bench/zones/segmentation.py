"""Zone-finding methods compared by the zone benchmark.

All methods take a square, symmetric dissimilarity matrix of an ordered sequence of objects
and return the breaks they find: a sorted list of `after` positions (1-based; a break after
object k puts objects 1..k and k+1.. in different zones).

- Permutation tests of the best split with Orvanel's binary segmentation (numpy prototypes of
  the program's statistics): the old largest R, the standardised R, single-step min-p, the
  energy statistic and the two-group pseudo-F.
- CONISS, constrained incremental sum-of-squares clustering, with the broken-stick model for
  the number of zones.
- Divisive energy-distance segmentation (e.divisive).
"""

from __future__ import annotations

import math
from typing import Callable, Dict, List, Optional, Tuple

import numpy as np
from scipy.stats import rankdata

# Relative slack when a permuted statistic is compared with the observed one, so that equal
# values computed along different paths of floating-point sums still count as ties.
_TIE = 1e-10


def segment_ranks(d: np.ndarray) -> np.ndarray:
    """Mid-ranks (1..N) of the pairs of d, as a symmetric matrix with a zero diagonal."""
    m = d.shape[0]
    upper = np.triu_indices(m, 1)
    ranks = np.zeros((m, m))
    ranks[upper] = rankdata(d[upper])
    return ranks + ranks.T


def permuted_orders(seed: int, first: int, last: int, permutations: int) -> np.ndarray:
    """The identity and `permutations` uniformly random orders of the segment first..last.

    Seeded from the sequence's seed and the segment alone, so a segment's orders do not depend
    on what else was tested, and every statistic tests a segment with the same orders.
    """
    m = last - first + 1
    rng = np.random.default_rng([seed, first, last])
    orders = np.empty((permutations + 1, m), dtype=np.intp)
    orders[0] = np.arange(m)
    orders[1:] = np.argsort(rng.random((permutations, m)), axis=1)
    return orders


def split_sums(a: np.ndarray, orders: np.ndarray) -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Within-group-1, within-group-2 and between-group pair sums of a, for every order.

    Row r of each result is for the objects taken in orders[r]; column k-1 for the split after
    k (k = 1..m-1). W1(k) is the pair sum of the upper-left k x k block of the permuted matrix,
    W2(k) that of the lower-right block, B(k) the rest.
    """
    m = a.shape[0]
    permuted = a[orders[:, :, None], orders[:, None, :]]
    upper = np.triu(np.ones((m, m), dtype=bool), 1)
    permuted *= upper
    # Column c's pairs with earlier objects, row i's pairs with later ones.
    column = permuted.sum(axis=1)
    row = permuted.sum(axis=2)
    w1 = np.cumsum(column, axis=1)[:, :-1]
    w2 = np.cumsum(row[:, ::-1], axis=1)[:, ::-1][:, 1:]
    total = w1[:, -1:] + column[:, -1:]
    return w1, w2, total - w1 - w2


def pair_counts(m: int) -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Group sizes n1 = k, n2 = m - k and within pair counts C(n1,2), C(n2,2) for k = 1..m-1."""
    n1 = np.arange(1, m, dtype=float)
    n2 = m - n1
    return n1, n2, (n1 * (n1 - 1) / 2, n2 * (n2 - 1) / 2)


def between_moments(a: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
    """Exact permutation mean and variance of B(k), the between-group sum, for k = 1..m-1.

    B = Z/2 with Z = sum over ordered pairs i != j of a[p(i), p(j)] c[i, j] for a uniformly
    random order p, c the between-group indicator. With S1 = sum a, S2 = sum a^2 (ordered
    pairs) and S3 = sum of squared row sums of each matrix, the pairs of pairs that share both,
    one or no object give (the Mantel-type moments)
      E[Z^2] = 2 S2c S2a / [m]_2 + 4 (S3c - S2c)(S3a - S2a) / [m]_3
               + (S1c^2 - 4 S3c + 2 S2c)(S1a^2 - 4 S3a + 2 S2a) / [m]_4,
    [m]_j the falling factorial; for the split indicator S1c = S2c = 2 n1 n2, S3c = n1 n2 m.
    """
    m = a.shape[0]
    s1a = a.sum()
    s2a = (a * a).sum()
    s3a = (a.sum(axis=1) ** 2).sum()
    n1, n2, _ = pair_counts(m)
    s1c = 2 * n1 * n2
    s2c = s1c
    s3c = n1 * n2 * m
    f2 = m * (m - 1)
    f3 = f2 * (m - 2)
    f4 = f3 * (m - 3)
    mean_z = s1c * s1a / f2
    square = 2 * s2c * s2a / f2
    if m >= 3:
        square = square + 4 * (s3c - s2c) * (s3a - s2a) / f3
    if m >= 4:
        square = square + (s1c**2 - 4 * s3c + 2 * s2c) * (s1a**2 - 4 * s3a + 2 * s2a) / f4
    return mean_z / 2, np.maximum(square - mean_z**2, 0.0) / 4


def admissible(m: int, minima: Tuple[int, int]) -> np.ndarray:
    """Columns (k - 1) of the splits the minima allow; values below 1 count as 1."""
    k = np.arange(1, m)
    return (k >= max(minima[0], 1)) & (m - k >= max(minima[1], 1))


def splittable(m: int, minima: Tuple[int, int]) -> bool:
    return m >= 3 and admissible(m, minima).any()


# --- The statistics of a split, from the pair sums: arrays (orders, splits) --------------------


def statistic_max_r(ranks, w1, w2, b):
    """R = (mean between rank - mean within rank) / (N/2)."""
    m = ranks.shape[0]
    n1, n2, (c1, c2) = pair_counts(m)
    within = c1 + c2
    with np.errstate(divide="ignore", invalid="ignore"):
        r = (b / (n1 * n2) - (w1 + w2) / within) / (m * (m - 1) / 4)
    return np.where(within > 0, r, -np.inf)


def statistic_standardised_r(ranks, w1, w2, b):
    """R standardised by its exact permutation moments: as R is increasing in B for a given
    segment, this is (B - E[B]) / sd(B), with E[R] = 0."""
    mean, variance = between_moments(ranks)
    with np.errstate(divide="ignore", invalid="ignore"):
        z = (b - mean) / np.sqrt(variance)
    return np.where(variance > 0, z, -np.inf)


def statistic_energy(d, w1, w2, b):
    """Q = n1 n2 / (n1 + n2) [2 B / (n1 n2) - W1 / C(n1,2) - W2 / C(n2,2)], exponent 1; a within
    mean is 0 for a group of one."""
    m = d.shape[0]
    n1, n2, (c1, c2) = pair_counts(m)
    with np.errstate(divide="ignore", invalid="ignore"):
        within1 = np.where(c1 > 0, w1 / np.maximum(c1, 1), 0.0)
        within2 = np.where(c2 > 0, w2 / np.maximum(c2, 1), 0.0)
    return n1 * n2 / m * (2 * b / (n1 * n2) - within1 - within2)


def statistic_pseudo_f(d, w1, w2, b):
    """Two-group pseudo-F of the squared dissimilarities (w1, w2, b are sums of d^2):
    SS_T = sum d^2 / m, SS_W = W1 / n1 + W2 / n2, F = (SS_T - SS_W) / (SS_W / (m - 2))."""
    m = d.shape[0]
    n1, n2, _ = pair_counts(m)
    ss_t = (w1 + w2 + b) / m
    ss_w = w1 / n1 + w2 / n2
    with np.errstate(divide="ignore", invalid="ignore"):
        f = (ss_t - ss_w) / (ss_w / (m - 2))
    return np.where(ss_w > 0, f, np.where(ss_t > ss_w, np.inf, 0.0))


# Each statistic: the matrix its pair sums are taken of, and the statistic of those sums.
STATISTICS: Dict[str, Tuple[str, Callable]] = {
    "max_r": ("ranks", statistic_max_r),
    "standardised_r": ("ranks", statistic_standardised_r),
    "min_p": ("ranks", statistic_standardised_r),
    "energy": ("d", statistic_energy),
    "pseudo_f": ("d2", statistic_pseudo_f),
}


def split_p_values(values: np.ndarray) -> np.ndarray:
    """Per split, the share of all orders (the observed one included) whose value is at least
    this order's: p[r, k] = #{r' : values[r', k] >= values[r, k]} / (P + 1)."""
    count = values.shape[0]
    ordered = np.sort(values, axis=0)
    p = np.empty_like(values)
    for k in range(values.shape[1]):
        slack = _TIE * np.maximum(np.abs(values[:, k]), 1.0)
        p[:, k] = count - np.searchsorted(ordered[:, k], values[:, k] - slack, side="left")
    return p / count


def scan_test(values: np.ndarray, min_p: bool = False) -> Tuple[float, int]:
    """The scan-wide p and the best split column of a segment.

    values: the statistic for every order (row 0 the observed one) and admissible split.
    Largest value: T = max over splits, p = (1 + #{T* >= T}) / (P + 1). Min-p: each split's p
    from the same orders, T = min over splits of it, p = (1 + #{T* <= T}) / (P + 1); the best
    split is the one of smallest p, the largest value among those.
    """
    orders = values.shape[0]
    if min_p:
        p = split_p_values(values)
        best = np.lexsort((-values[0], p[0]))[0]
        t = p[0, best]
        t_star = p[1:].min(axis=1)
        hits = np.count_nonzero(t_star <= t * (1 + _TIE))
    else:
        best = int(np.argmax(values[0]))
        t = values[0, best]
        t_star = values[1:].max(axis=1)
        hits = np.count_nonzero(t_star >= t - _TIE * max(abs(t), 1.0))
    return (1 + hits) / orders, int(best)


class SequenceTests:
    """The permutation tests of one sequence's segments, computed once and kept.

    The pair sums of a segment's orders are shared by the statistics that use the same matrix,
    and each test's result by every alpha it is asked at.
    """

    def __init__(self, d: np.ndarray, seed: int, permutations: int = 199,
                 minima: Tuple[int, int] = (3, 3)):
        self.d = np.asarray(d, dtype=float)
        self.seed = seed
        self.permutations = permutations
        self.minima = minima
        self._sums: Dict[tuple, tuple] = {}
        self._tests: Dict[tuple, Tuple[float, int]] = {}

    def _segment_matrix(self, kind: str, first: int, last: int) -> np.ndarray:
        d = self.d[first - 1:last, first - 1:last]
        if kind == "ranks":
            return segment_ranks(d)
        return d * d if kind == "d2" else d

    def test(self, statistic: str, first: int, last: int) -> Tuple[float, int]:
        """(p, after) of the segment first..last (1-based, inclusive)."""
        key = (statistic, first, last)
        if key not in self._tests:
            kind, function = STATISTICS[statistic]
            if (kind, first, last) not in self._sums:
                a = self._segment_matrix(kind, first, last)
                orders = permuted_orders(self.seed, first, last, self.permutations)
                self._sums[(kind, first, last)] = (a, split_sums(a, orders))
            a, (w1, w2, b) = self._sums[(kind, first, last)]
            columns = np.flatnonzero(admissible(a.shape[0], self.minima))
            values = function(a, w1, w2, b)[:, columns]
            p, best = scan_test(values, min_p=statistic == "min_p")
            self._tests[key] = (p, first + int(columns[best]))
        return self._tests[key]


def binary_segmentation(n: int, test: Callable[[int, int], Tuple[float, int]], alpha: float,
                        minima: Tuple[int, int]) -> List[int]:
    """Orvanel's zone search: a segment whose p is at most alpha is split at its best split and
    both parts are searched again, the first before the second (depth first)."""
    breaks: List[int] = []
    pending = [(1, n)]
    while pending:
        first, last = pending.pop()
        if not splittable(last - first + 1, minima):
            continue
        p, after = test(first, last)
        if p <= alpha:
            breaks.append(after)
            pending.append((after + 1, last))
            pending.append((first, after))
    return sorted(breaks)


def permutation_zones(tests: SequenceTests, statistic: str, alpha: float = 0.05) -> List[int]:
    return binary_segmentation(tests.d.shape[0],
                               lambda first, last: tests.test(statistic, first, last),
                               alpha, tests.minima)


def first_p(tests: SequenceTests, statistic: str) -> float:
    """The p of the whole sequence's test: a break is found at level alpha iff p <= alpha."""
    n = tests.d.shape[0]
    return tests.test(statistic, 1, n)[0] if splittable(n, tests.minima) else 1.0


# --- CONISS with the broken-stick model ---------------------------------------------------------


def pair_prefix(a: np.ndarray) -> np.ndarray:
    """prefix[i, j] = sum of a over rows < i and columns < j."""
    m = a.shape[0]
    prefix = np.zeros((m + 1, m + 1))
    prefix[1:, 1:] = a.cumsum(axis=0).cumsum(axis=1)
    return prefix


def coniss(d: np.ndarray) -> Tuple[np.ndarray, List[int]]:
    """Constrained incremental sum-of-squares clustering.

    The dispersion of a group is (1/n_g) times the sum of its pairs' squared dissimilarities,
    which for Euclidean distances is the group's sum of squares about its centroid; the squared
    dissimilarity is used as it stands for any other dissimilarity (Bray-Curtis too). Starting
    from single objects, the two adjacent groups whose merge increases the total dispersion
    least are merged (the first such pair among equals), n - 1 times.

    Returns the total dispersion after each merge (ending with that of the whole sequence) and
    the break each merge removed (the `after` position between the two merged groups).
    """
    n = d.shape[0]
    prefix = pair_prefix(np.asarray(d, dtype=float) ** 2)

    def dispersion(first: int, end: int) -> float:  # objects first..end-1, 0-based
        pairs = (prefix[end, end] - prefix[first, end] - prefix[end, first]
                 + prefix[first, first]) / 2
        return pairs / (end - first)

    starts = list(range(n))  # group g covers starts[g] .. starts[g + 1] - 1
    ends = list(range(1, n + 1))
    own = [0.0] * n
    total = 0.0
    heights, removed = [], []
    while len(starts) > 1:
        costs = [dispersion(starts[g], ends[g + 1]) - own[g] - own[g + 1]
                 for g in range(len(starts) - 1)]
        g = int(np.argmin(costs))
        total += costs[g]
        removed.append(ends[g])
        own[g] = own[g] + own[g + 1] + costs[g]
        ends[g] = ends[g + 1]
        del starts[g + 1], ends[g + 1], own[g + 1]
        heights.append(total)
    return np.array(heights), removed


def broken_stick(pieces: int, length: float = 1.0) -> np.ndarray:
    """Expected lengths of the largest, second largest, ... of `pieces` pieces of a stick broken
    at random: E_j = (length / p) sum_{i=j}^{p} 1/i."""
    inverse = 1.0 / np.arange(1, pieces + 1)
    return length / pieces * np.cumsum(inverse[::-1])[::-1]


def coniss_zones(d: np.ndarray) -> List[int]:
    """CONISS breaks, as many zones as the broken-stick model keeps.

    The rule: with D(g) the total dispersion of the dendrogram cut into g groups (D(1) that of
    the whole sequence, D(n) = 0), split j (from the top) reduces it by r_j = D(j) - D(j + 1),
    j = 1..n-1; these n - 1 reductions add up to D(1) and are compared with the broken-stick
    expectations E_j of a stick of length D(1) in n - 1 pieces. The number of zones is 1 + the
    number of successive splits from the top whose reduction exceeds its expectation (the first
    split that does not ends the count).
    """
    n = d.shape[0]
    if n < 2:
        return []
    heights, removed = coniss(d)
    dispersion = np.concatenate([heights[::-1], [0.0]])  # D(1), ..., D(n)
    reductions = dispersion[:-1] - dispersion[1:]
    expected = broken_stick(n - 1, dispersion[0])
    above = reductions > expected
    splits = n - 1 if above.all() else int(np.argmin(above))
    # The last `splits` merges removed the breaks that the cut into splits + 1 groups keeps.
    return sorted(removed[len(removed) - splits:]) if splits else []


# --- Divisive energy-distance segmentation ------------------------------------------------------


def energy_coefficients(m: int, min_size: int):
    """Q of the (tau, kappa) grid as a combination of three prefix sums (see below), with -inf
    where the grid leaves a group shorter than min_size."""
    taus = np.arange(min_size, m - min_size + 1)
    kappas = np.arange(2 * min_size, m + 1)
    n1 = taus[:, None].astype(float)
    n2 = np.maximum(kappas[None, :] - n1, 1.0)
    scale = n1 * n2 / (n1 + n2)
    inverse_x = np.where(n1 > 1, 1 / (n1 * np.maximum(n1 - 1, 1)), 0.0)
    inverse_y = np.where(n2 > 1, 1 / (n2 * np.maximum(n2 - 1, 1)), 0.0)
    between = 2 / (n1 * n2)
    # Q = scale [2 between / (n1 n2) - 2 within_x / (n1 (n1-1)) - 2 within_y / (n2 (n2-1))]
    # with 2 within_x = tt, 2 within_y = kk - 2 tk + tt and between = tk - tt.
    tk = scale * (between + 2 * inverse_y)
    tt = -scale * (between + inverse_x + inverse_y)
    kk = -scale * inverse_y
    excluded = np.where(kappas[None, :] - n1 >= min_size, 0.0, -np.inf)
    return taus, kappas, tk, tt, kk, excluded


def best_energy_split(blocks: np.ndarray, min_size: int) -> Tuple[np.ndarray, np.ndarray]:
    """Largest Q over (tau, kappa) for each matrix in blocks (orders, m, m), and its tau.

    X = objects 1..tau, Y = tau+1..kappa (kappa <= m), both at least min_size long; Q as in
    statistic_energy. Returns the largest Q of each order and, for each, the tau (the size of
    X) where it is reached (the first among equals, tau before kappa).
    """
    count, m, _ = blocks.shape
    prefix = np.zeros((count, m + 1, m + 1))
    prefix[:, 1:, 1:] = blocks.cumsum(axis=1).cumsum(axis=2)
    taus, kappas, c_tk, c_tt, c_kk, excluded = energy_coefficients(m, min_size)
    # The matrix is symmetric, so is its prefix: prefix[kappa, tau] = prefix[tau, kappa].
    diagonal = np.diagonal(prefix, axis1=1, axis2=2)
    q = prefix[:, taus[0]:taus[-1] + 1, kappas[0]:] * c_tk
    q += diagonal[:, taus, None] * c_tt
    q += diagonal[:, None, kappas] * c_kk
    q += excluded
    q = q.reshape(count, -1)
    flat = np.argmax(q, axis=1)
    return q[np.arange(count), flat], taus[flat // kappas.size]


def e_divisive(d: np.ndarray, min_size: int = 30, sig_level: float = 0.05,
               permutations: int = 199, seed: int = 0,
               exponent: float = 1.0) -> Tuple[List[int], List[float]]:
    """Divisive hierarchical estimation of change points with the energy statistic.

    At each step every current segment's best (tau, kappa) is found and the largest Q over all
    segments proposes the next change point. It is tested by permutation: the objects of every
    current segment are shuffled within it, the largest Q over all segments is taken again,
    p = (1 + #{Q* >= Q}) / (R + 1). The change point is kept if p <= sig_level, else the search
    stops. Segments shorter than 2 min_size cannot be split.

    Returns the change points kept, in the order found, and the p of every test made. The
    search at a smaller level is the same up to its first p above that level, so one run at
    the largest level gives the change points at every level (e_divisive_at).
    """
    n = d.shape[0]
    dist = np.asarray(d, dtype=float) ** exponent
    rng = np.random.default_rng(seed)
    bounds = [0, n]  # segment s is bounds[s] .. bounds[s+1]-1
    cache: Dict[Tuple[int, int], Tuple[float, int]] = {}
    breaks: List[int] = []
    p_values: List[float] = []
    while True:
        best_q, best_after = -np.inf, None
        segments = [(bounds[s], bounds[s + 1]) for s in range(len(bounds) - 1)
                    if bounds[s + 1] - bounds[s] >= 2 * min_size]
        for lo, hi in segments:
            if (lo, hi) not in cache:
                q, tau = best_energy_split(dist[None, lo:hi, lo:hi], min_size)
                cache[(lo, hi)] = (float(q[0]), lo + int(tau[0]))
            q, after = cache[(lo, hi)]
            if q > best_q:
                best_q, best_after = q, after
        if best_after is None:
            return breaks, p_values
        permuted_max = np.full(permutations, -np.inf)
        for lo, hi in segments:
            m = hi - lo
            orders = np.argsort(rng.random((permutations, m)), axis=1)
            block = dist[lo:hi, lo:hi]
            q, _ = best_energy_split(block[orders[:, :, None], orders[:, None, :]], min_size)
            permuted_max = np.maximum(permuted_max, q)
        hits = np.count_nonzero(permuted_max >= best_q - _TIE * max(abs(best_q), 1.0))
        p_values.append((1 + hits) / (permutations + 1))
        if p_values[-1] > sig_level:
            return breaks, p_values
        breaks.append(best_after)
        bounds = sorted(bounds + [best_after])


def e_divisive_at(found: List[int], p_values: List[float], sig_level: float) -> List[int]:
    """The change points an e_divisive run at a level at least sig_level keeps at sig_level."""
    kept = 0
    while kept < len(found) and p_values[kept] <= sig_level:
        kept += 1
    return sorted(found[:kept])


# --- Agreement of zonings -----------------------------------------------------------------------


def labels_of(breaks: List[int], n: int) -> np.ndarray:
    """Zone number (0-based) of each object."""
    labels = np.zeros(n, dtype=int)
    for after in breaks:
        labels[after:] += 1
    return labels


def adjusted_rand_index(a: np.ndarray, b: np.ndarray) -> float:
    """Hubert and Arabie's adjusted Rand index of two labellings; 1 when both are one group."""
    _, ia = np.unique(a, return_inverse=True)
    _, ib = np.unique(b, return_inverse=True)
    table = np.zeros((ia.max() + 1, ib.max() + 1))
    np.add.at(table, (ia, ib), 1)

    def pairs(x):
        return (x * (x - 1) / 2).sum()

    index = pairs(table)
    rows, columns = pairs(table.sum(axis=1)), pairs(table.sum(axis=0))
    expected = rows * columns / pairs(np.array([float(a.size)]))
    maximum = (rows + columns) / 2
    if maximum == expected:
        return 1.0
    return float((index - expected) / (maximum - expected))

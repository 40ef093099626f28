"""Where an ordered sequence of samples breaks into two groups: the orvanel split scan.

For every split "the first n1 objects against the other n2" of a dissimilarity matrix, the
rank statistic R with a permutation p-value, computed by the same engine as the orvanel
program::

    import orvanel
    result = orvanel.split_scan(d, permutations=999, seed=1)
    result.table        # n1, n2, mrb, mrw, R, p
    result.best         # the split with the largest R
"""

from __future__ import annotations

import math
import os
import time
import warnings
from dataclasses import dataclass, field
from typing import Any, Optional

import numpy as np
import pandas as pd

from . import _engine

__all__ = ["split_scan", "ScanResult"]

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1
# A run that lasts longer than this gets a progress bar (with tqdm).
_PROGRESS_AFTER_SECONDS = 1.0


@dataclass
class ScanResult:
    """The result of :func:`split_scan`.

    table: one row per split, columns n1, n2, mrb, mrw, R, p and, with zones=True, p_scan and
    T: the scan-wide adjusted p and the split's statistic (the standardised R, or the energy
    distance) in the whole sequence's test, NaN where that test admits no such split. best: the
    split with the largest R, a dict with n1, n2, R, p and, when the objects have labels, the
    labels on both sides of the split (or None when no split has an R). zone_tests: one row per
    scan-wide test, columns first, last (the segment), after (its best split: group 1 is
    objects first..after), R (NaN with the distance statistic), T (the statistic there), p and
    accepted. zones: columns first and last (and first_label, last_label with labels). Both are
    empty without zones=True. seed: the seed the run used.
    """

    table: pd.DataFrame
    best: Optional[dict]
    zone_tests: pd.DataFrame
    zones: pd.DataFrame
    seed: int
    labels: Optional[list] = field(default=None, repr=False)

    def plot(self, ax: Any = None) -> Any:
        """R (left axis) and p (right axis) along n1, with the accepted zone breaks; needs
        matplotlib. Returns the axes of R."""
        try:
            import matplotlib.pyplot as plt
        except ImportError as error:  # pragma: no cover - depends on the installation
            raise ImportError("ScanResult.plot needs matplotlib") from error
        if ax is None:
            _, ax = plt.subplots()
        ax.plot(self.table["n1"], self.table["R"], marker="o", color="C0", label="R")
        ax.set_xlabel("n1 (objects in group 1)")
        ax.set_ylabel("R", color="C0")
        p_axis = ax.twinx()
        p_axis.plot(self.table["n1"], self.table["p"], marker=".", color="C1", label="p")
        p_axis.set_ylabel("p", color="C1")
        p_axis.set_ylim(0, 1)
        accepted = self.zone_tests[self.zone_tests["accepted"]] if len(self.zone_tests) else []
        for after in (accepted["after"] if len(accepted) else []):
            ax.axvline(after, color="grey", linestyle="--")
        return ax


def _whole_number(name: str, value: Any, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer, float, np.floating)):
        raise ValueError(f"{name} must be a whole number, not {value!r}")
    if isinstance(value, (float, np.floating)) and not float(value).is_integer():
        raise ValueError(f"{name} must be a whole number, not {value!r}")
    number = int(value)
    if not low <= number <= high:
        raise ValueError(f"{name} must be from {low} to {high}, not {number}")
    return number


def _matrix(x: Any, table: bool) -> tuple[np.ndarray, Optional[list]]:
    """The values of x as a contiguous float32 or float64 array, and its labels. With table,
    x is a table of samples by variables and need not be square."""
    labels = None
    if type(x).__module__.startswith("skbio") and hasattr(x, "ids") and hasattr(x, "data"):
        labels = [str(i) for i in x.ids]
        x = x.data
    elif isinstance(x, pd.DataFrame):
        labels = [str(i) for i in x.index]
        try:
            x = x.to_numpy(dtype=np.float64)
        except (TypeError, ValueError) as error:
            raise ValueError("the data frame must hold numbers only") from error
    try:
        values = np.asarray(x)
        if values.dtype != np.float32:
            values = values.astype(np.float64)
    except (TypeError, ValueError) as error:
        raise ValueError("x must hold numbers") from error
    if table and values.ndim != 2:
        raise ValueError(f"with distance, x must be a 2-D table, not {values.ndim}-D")
    if values.ndim not in (1, 2):
        raise ValueError(f"x must be a square matrix or a condensed vector, not {values.ndim}-D")
    if not table and values.ndim == 2 and values.shape[0] != values.shape[1]:
        raise ValueError(
            f"x must be a square matrix, not {values.shape[0]} x {values.shape[1]}")
    return np.ascontiguousarray(values), labels


def _objects(values: np.ndarray) -> int:
    if values.ndim == 2:
        return values.shape[0]
    # n(n - 1)/2 values; a length that is no such number is left to the engine's size check.
    return (1 + math.isqrt(1 + 8 * values.size)) // 2


class _Progress:
    """A tqdm bar that appears once the run has lasted a second, when tqdm is installed."""

    def __init__(self) -> None:
        self.start = time.monotonic()
        self.bar = None
        try:
            from tqdm.auto import tqdm
        except ImportError:
            tqdm = None
        self.tqdm = tqdm

    def __call__(self, splits_done: int, splits: int, work_share: float) -> None:
        if self.tqdm is None:
            return
        if self.bar is None:
            if time.monotonic() - self.start < _PROGRESS_AFTER_SECONDS:
                return
            # In per cent of the work: shared orders hand over no split before the last order.
            self.bar = self.tqdm(total=100, unit="%", leave=False)
        self.bar.update(int(work_share * 100) - self.bar.n)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()


def split_scan(x: Any, min: tuple = (3, 3), permutations: int = 999, seed: Optional[int] = None,
               shared: bool = False, zones: bool = False, alpha: float = 0.05,
               distance: Optional[str] = None, transform: Optional[str] = None,
               binary: bool = False, threads: Optional[int] = None,
               zones_statistic: str = "rank") -> ScanResult:
    """The split scan of the dissimilarities x.

    x: a square 2-D numpy array (only its upper triangle is read), a condensed vector as
    scipy.spatial.distance.pdist makes it, a pandas DataFrame (labels from its index) or a
    scikit-bio DistanceMatrix (labels from its ids); with distance, a 2-D table of samples
    (rows) by variables (a DataFrame's index labels the samples). min: the smallest groups 1
    and 2. permutations: relabellings per split, or with shared the random orders all splits
    share. seed: a 32-bit whole number; None draws one from the operating system. shared: every
    split's p from the same random orders, as the program's --shared-permutations. zones: also
    the scan-wide test and the zones, at significance level alpha. distance, transform, binary:
    the dissimilarities of the table's rows, as the program's --distance (e.g. "bray"),
    --transform (e.g. "sqrt") and --binary compute them. threads: worker threads (None: all
    cores the process may use). zones_statistic: what the zones weigh the splits with, as the
    program's --zones-statistic: "rank", R standardised by its exact mean and standard deviation
    over every order of the segment, or "distance", the energy distance of the two groups from
    the dissimilarities themselves.

    Raises ValueError for bad values and shapes, MemoryError when the matrix does not fit in
    memory, and KeyboardInterrupt on Ctrl+C (within about a second).
    """
    values, labels = _matrix(x, table=distance is not None)
    try:
        min_n1, min_n2 = min
    except (TypeError, ValueError) as error:
        raise ValueError(f"min must be a pair of group sizes, not {min!r}") from error
    options = _engine.Options()
    options.min_n1 = _whole_number("min[0]", min_n1, _INT32_MIN, _INT32_MAX)
    options.min_n2 = _whole_number("min[1]", min_n2, _INT32_MIN, _INT32_MAX)
    options.permutations = _whole_number("permutations", permutations, 0, _INT32_MAX)
    if seed is None:
        seed = int.from_bytes(os.urandom(4), "little", signed=True)
    options.seed = _whole_number("seed", seed, _INT32_MIN, _INT32_MAX)
    options.threads = 0 if threads is None else _whole_number("threads", threads, 1, 1024)
    options.zones = bool(zones)
    try:
        options.alpha = float(alpha)
    except (TypeError, ValueError) as error:
        raise ValueError(f"alpha must be a number, not {alpha!r}") from error
    # The engine names the statistics it knows; an empty name would pass there as "rank".
    if not isinstance(zones_statistic, str) or not zones_statistic:
        raise ValueError(
            f'zones_statistic must be "rank" or "distance", not {zones_statistic!r}')
    options.zones_statistic = zones_statistic
    options.shared_permutations = bool(shared)
    options.distance = distance or ""
    options.transform = transform or ""
    options.binary = bool(binary)

    progress = _Progress()
    try:
        raw = _engine.split_scan(values, _objects(values), labels or [], options, progress)
    finally:
        progress.close()
    for warning in raw["warnings"]:
        warnings.warn(warning.removeprefix("Warning: "), stacklevel=2)
    return _result(raw, labels, options.zones)


def _result(raw: dict, labels: Optional[list], zones: bool) -> ScanResult:
    columns = raw["table"]
    table = pd.DataFrame({name: columns[name].astype(np.float64)
                          if columns[name].dtype == np.float32 else columns[name]
                          for name in ("n1", "n2", "mrb", "mrw", "R", "p")})
    if zones:
        table["p_scan"] = columns["p_scan"]
        table["T"] = columns["T"]
    best = None
    if raw["best"] is not None:
        row = table.iloc[raw["best"]]
        best = {"n1": int(row["n1"]), "n2": int(row["n2"]), "R": float(row["R"]),
                "p": float(row["p"])}
        if labels:
            best["labels"] = (labels[best["n1"] - 1], labels[best["n1"]])
    zone_tests = pd.DataFrame(raw["zone_tests"],
                              columns=["first", "last", "after", "R", "T", "p", "accepted"])
    zone_tests = zone_tests.astype({"first": np.int32, "last": np.int32, "after": np.int32,
                                    "R": np.float64, "T": np.float64, "p": np.float64,
                                    "accepted": bool})
    zone_frame = pd.DataFrame(raw["zones"], columns=["first", "last"]).astype(np.int32)
    if labels:
        zone_frame["first_label"] = [labels[i - 1] for i in zone_frame["first"]]
        zone_frame["last_label"] = [labels[i - 1] for i in zone_frame["last"]]
    return ScanResult(table, best, zone_tests, zone_frame, raw["seed"], labels)

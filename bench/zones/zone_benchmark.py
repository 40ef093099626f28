#!/usr/bin/python3
"""How well the zone-finding methods find planted breaks, by simulation.

Sequences of n objects: points in 4 dimensions (Euclidean distances) whose mean moves along
the first axis at each break, or counts of 25 species (Bray-Curtis) whose abundance profile
changes at each break. Cases: no break, one break in the middle, one near an end (after n/5),
two breaks (after n/3 and 2n/3). Every method runs on the same sequences:

- old R, std R, min-p, energy, pseudo-F: the permutation test of the best split with the
  zone search's binary segmentation (numpy prototypes, or the program through its Python
  module with --engine orvanel);
- CONISS with the broken-stick model;
- e.divisive (divisive energy segmentation, exponent 1, its own permutation test).

Reported per method: the false-break rate (some break on a sequence without one), the share of
planted breaks found exactly and within one object, the share of sequences with the right
number of zones and the mean adjusted Rand index of the zoning; at each method's default
level and again with the permutation methods' level set so that their false-break rate on the
sequences without a break is that of CONISS (the largest level on the grid j/(P+1) not above
it).

  /usr/bin/python3 bench/zones/zone_benchmark.py --quick       # a few minutes
  nice -n 10 /usr/bin/python3 bench/zones/zone_benchmark.py    # the full setting
"""

from __future__ import annotations

import argparse
import inspect
import os
import sys
import time
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

import numpy as np
from scipy.spatial.distance import pdist, squareform

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import segmentation as seg  # noqa: E402

MINIMA = (3, 3)
PERMUTATIONS = 199
ALPHA = 0.05
SPECIES = 25

PROTOTYPES = {"old R": "max_r", "std R": "standardised_r", "min-p": "min_p",
              "energy": "energy", "pseudo-F": "pseudo_f"}
# With the program: its statistic names, None for the run without a statistic named.
ORVANEL = {"old R": None, "rank": "rank", "distance": "distance"}
OTHERS = ["CONISS", "e.divisive"]

CASES = {"none": lambda n: [], "middle": lambda n: [n // 2], "end": lambda n: [n // 5],
         "two": lambda n: [n // 3, 2 * n // 3]}
# Effect sizes: the mean shift per break (points, in standard deviations) and the standard
# deviation of the change of log abundances per break (species).
EFFECTS = {"points": (1.0, 2.0), "species": (0.5, 1.0)}


def points(rng: np.random.Generator, n: int, breaks: List[int], effect: float) -> np.ndarray:
    x = rng.standard_normal((n, 4))
    x[:, 0] += effect * seg.labels_of(breaks, n)
    return squareform(pdist(x))


def species(rng: np.random.Generator, n: int, breaks: List[int], effect: float) -> np.ndarray:
    """Counts with gamma-Poisson noise (shape 2) about a log-normal abundance profile (median
    8 per species), which moves by effect * N(0, 1) per species at each break."""
    zone = seg.labels_of(breaks, n)
    log_mean = np.log(8.0) + rng.standard_normal(SPECIES)
    profiles = [log_mean]
    for _ in breaks:
        profiles.append(profiles[-1] + effect * rng.standard_normal(SPECIES))
    mean = np.exp(np.array(profiles))[zone]
    counts = rng.poisson(rng.gamma(2.0, mean / 2.0))
    d = squareform(pdist(counts, "braycurtis"))
    return np.nan_to_num(d, nan=0.0)  # two empty samples are alike


DATA = {"points": points, "species": species}


@dataclass
class Outcome:
    """What one method found on the sequences of one scenario."""
    found: List[List[int]] = field(default_factory=list)
    first_p: List[float] = field(default_factory=list)


class Prototypes:
    """The candidate statistics as numpy prototypes of the zone search."""
    names = list(PROTOTYPES)

    def run(self, d: np.ndarray, seed: int, alphas: Dict[str, float]):
        tests = seg.SequenceTests(d, seed, PERMUTATIONS, MINIMA)
        for name, statistic in PROTOTYPES.items():
            yield (name, seg.first_p(tests, statistic),
                   {level: seg.permutation_zones(tests, statistic, alpha)
                    for level, alpha in alphas[name].items()})


class Program:
    """The program's zone search through its Python module."""

    def __init__(self):
        import orvanel  # fails early when the module is missing
        self.module = orvanel
        self.names = list(ORVANEL)
        if "zones_statistic" not in inspect.signature(orvanel.split_scan).parameters:
            print("# this orvanel module has no zones_statistic: only its old R is run",
                  file=sys.stderr)
            self.names = [name for name, statistic in ORVANEL.items() if statistic is None]

    def _zones(self, d, seed, alpha, statistic):
        options = {} if statistic is None else {"zones_statistic": statistic}
        result = self.module.split_scan(d, min=MINIMA, permutations=PERMUTATIONS, seed=seed,
                                        zones=True, alpha=alpha, threads=1, **options)
        tests = result.zone_tests
        whole = tests[(tests["first"] == 1) & (tests["last"] == d.shape[0])]
        p = float(whole["p"].iloc[0]) if len(whole) else 1.0
        return p, [int(last) for last in result.zones["last"].iloc[:-1]]

    def run(self, d: np.ndarray, seed: int, alphas: Dict[str, Dict[str, float]]):
        seed32 = int(seed % 2**31)
        for name in self.names:
            statistic = ORVANEL[name]
            found, first = {}, None
            for level, alpha in alphas[name].items():
                first, found[level] = self._zones(d, seed32, alpha, statistic)
            yield name, first, found


def scenario_seed(*parts: int) -> int:
    return int(np.random.SeedSequence(list(parts)).generate_state(1)[0])


def run_scenario(engine, n: int, data: str, case: str, effect_index: int, sequences: int,
                 alphas: Dict[str, Dict[str, float]]) -> Dict[str, Dict[str, Outcome]]:
    """Every method on the scenario's sequences, at each level named in alphas."""
    effect = EFFECTS[data][effect_index]
    breaks = CASES[case](n)
    outcomes: Dict[str, Dict[str, Outcome]] = {}

    def add(name, level, found, first=None):
        outcome = outcomes.setdefault(name, {}).setdefault(level, Outcome())
        outcome.found.append(found)
        if first is not None:
            outcome.first_p.append(first)

    for replicate in range(sequences):
        seed = scenario_seed(n, list(DATA).index(data), list(CASES).index(case), effect_index,
                             replicate)
        d = DATA[data](np.random.default_rng(seed), n, breaks, effect)
        for name, first, found in engine.run(d, seed, alphas):
            for level, zones in found.items():
                add(name, level, zones, first)
        add("CONISS", "default", seg.coniss_zones(d))
        levels = alphas["e.divisive"]
        found, p_values = seg.e_divisive(d, min(MINIMA), max(levels.values()), PERMUTATIONS,
                                         seed)
        for level, alpha in levels.items():
            add("e.divisive", level, seg.e_divisive_at(found, p_values, alpha),
                p_values[0] if p_values else 1.0)
    return outcomes


def metrics(found: List[List[int]], breaks: List[int], n: int) -> Dict[str, float]:
    truth = seg.labels_of(breaks, n)
    exact = near = 0
    for zones in found:
        exact += sum(b in zones for b in breaks)
        near += sum(any(abs(b - z) <= 1 for z in zones) for b in breaks)
    planted = max(len(breaks) * len(found), 1)
    return {
        "false": float(np.mean([len(z) > 0 for z in found])),
        "exact": exact / planted,
        "near": near / planted,
        "count": float(np.mean([len(z) == len(breaks) for z in found])),
        "ari": float(np.mean([seg.adjusted_rand_index(truth, seg.labels_of(z, n))
                              for z in found])),
    }


def calibrated_level(first_p: List[float], target: float) -> float:
    """The largest level j/(P+1) at which the share of first p at or below it is <= target."""
    first = np.sort(np.asarray(first_p))
    grid = np.arange(1, PERMUTATIONS + 2) / (PERMUTATIONS + 1)
    rates = np.searchsorted(first, grid * (1 + 1e-12), side="right") / first.size
    allowed = grid[rates <= target + 1e-12]
    return float(allowed.max()) if allowed.size else 0.0


def cell(case: str, m: Dict[str, float]) -> str:
    if case == "alpha":
        # 0: no level of the grid keeps the false-break rate that low; such a method finds
        # nothing at its matched level.
        return f"{m['alpha']:.3f}" if m["alpha"] > 0 else "–"
    if case == "none":
        return f"{100 * m['false']:.0f}"
    return f"{100 * m['exact']:.0f}/{100 * m['near']:.0f}/{100 * m['count']:.0f}/{m['ari']:.2f}"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help="100 sequences, n = 30 and 60, no two-break case")
    parser.add_argument("--engine", choices=["prototype", "orvanel"], default="prototype")
    parser.add_argument("--sequences", type=int, help="sequences per scenario")
    parser.add_argument("--sizes", type=int, nargs="+", help="sequence lengths")
    parser.add_argument("--csv", help="also write every metric to this file")
    args = parser.parse_args()
    sizes = args.sizes or ([30, 60] if args.quick else [30, 60, 120])
    sequences = args.sequences or (100 if args.quick else 200)
    cases = ["middle", "end"] if args.quick else ["middle", "end", "two"]
    engine = Program() if args.engine == "orvanel" else Prototypes()
    methods = engine.names + OTHERS
    permutation_methods = engine.names + ["e.divisive"]
    started = time.time()

    rows: List[Tuple[str, str, Dict[str, Dict[str, float]]]] = []
    records = []
    for data in DATA:
        for n in sizes:
            default = {name: {"default": ALPHA} for name in permutation_methods}
            none = run_scenario(engine, n, data, "none", 0, sequences, default)
            target = metrics(none["CONISS"]["default"].found, [], n)["false"]
            levels = {name: calibrated_level(none[name]["default"].first_p, target)
                      for name in permutation_methods}
            scenario = f"{data}, n={n}"
            matched = {}
            for name in methods:
                m = metrics(none[name]["default"].found, [], n)
                if name in levels:
                    rate = np.mean(np.asarray(none[name]["default"].first_p) <= levels[name])
                    matched[name] = {"false": float(rate)}
                rows.append((f"{scenario}, none", "default", {name: m}))
                records.append((data, n, "none", "-", name, "default", ALPHA, m))
            rows.append((f"{scenario}, none", "matched",
                         {**matched, "CONISS": {"false": target}}))
            rows.append((f"{scenario}, alpha", "matched",
                         {name: {"alpha": level} for name, level in levels.items()}))
            for name, rate in matched.items():
                records.append((data, n, "none", "-", name, "matched", levels[name], rate))
            both = {name: {"default": ALPHA, "matched": levels[name]}
                    for name in permutation_methods}
            for case in cases:
                for effect_index, effect in enumerate(EFFECTS[data]):
                    outcomes = run_scenario(engine, n, data, case, effect_index, sequences,
                                            both)
                    breaks = CASES[case](n)
                    label = f"{scenario}, {case}, effect {effect:g}"
                    for level in ("default", "matched"):
                        values = {}
                        for name in methods:
                            outcome = outcomes[name].get(level, outcomes[name]["default"])
                            values[name] = metrics(outcome.found, breaks, n)
                            alpha = levels.get(name, ALPHA) if level == "matched" else ALPHA
                            records.append((data, n, case, effect, name, level, alpha,
                                            values[name]))
                        rows.append((label, level, values))
            print(f"# {scenario} done after {time.time() - started:.0f} s; CONISS false-break "
                  f"rate {100 * target:.0f} %; matched levels "
                  + ", ".join(f"{k} {v:.3f}" for k, v in levels.items()), file=sys.stderr,
                  flush=True)

    print(f"Engine: {args.engine}; {sequences} sequences per scenario; minima {MINIMA}; "
          f"{PERMUTATIONS} permutations; alpha {ALPHA}.\n")
    print("Cells: no break: false-break rate %; with breaks: exact % / within ±1 % / "
          "number of zones right % / mean adjusted Rand index; alpha: the matched level (– "
          "where no level on the grid j/(P+1) is low enough, so the method never splits).\n")
    for level, title in (("default", "At each method's default (alpha 0.05)"),
                         ("matched", "At the false-break rate of CONISS (permutation methods' "
                                     "alpha calibrated on the no-break sequences)")):
        print(f"### {title}\n")
        print("| scenario | " + " | ".join(methods) + " |")
        print("|---|" + "---|" * len(methods))
        merged: Dict[str, Dict[str, Dict[str, float]]] = {}
        for label, row_level, values in rows:
            if row_level == level:
                merged.setdefault(label, {}).update(values)
        for label, values in merged.items():
            case = label.rsplit(", ", 1)[1] if label.endswith(("none", "alpha")) else "break"
            print(f"| {label} | " + " | ".join(
                cell(case, values[name]) if name in values else "" for name in methods) + " |")
        print()
    if args.csv:
        with open(args.csv, "w") as out:
            out.write("data,n,case,effect,method,level,alpha,false,exact,near,count,ari\n")
            for data, n, case, effect, name, level, alpha, m in records:
                out.write(f"{data},{n},{case},{effect},{name},{level},{alpha:.4f},"
                          + ",".join(f"{m.get(key, float('nan')):.4f}"
                                     for key in ("false", "exact", "near", "count", "ari"))
                          + "\n")
    print(f"({time.time() - started:.0f} s)", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())

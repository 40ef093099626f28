#!/usr/bin/python3
"""How well the zone-finding methods find planted breaks, by simulation.

Sequences of n objects: points in 4 dimensions (Euclidean distances) whose mean moves along
the first axis at each break, or counts of 25 species (Bray-Curtis) whose abundance profile
changes at each break; with --data spread also points whose spread, not mean, changes. Cases:
no break, one break in the middle, one near an end (after n/5), two breaks (after n/3 and
2n/3). Every method runs on the same sequences:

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

prototype-results.csv beside this file holds the full setting's metrics with the prototypes,
orvanel-results.csv those with the program (--engine orvanel), both written with --csv;
--report FILE prints their tables again.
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
# With the program: its statistics by name. The raw R that --zones tested before them is
# no longer in the program: its prototype stands in.
ORVANEL = {"rank": "rank", "distance": "distance"}
OTHERS = ["CONISS", "e.divisive"]

CASES = {"none": lambda n: [], "middle": lambda n: [n // 2], "end": lambda n: [n // 5],
         "two": lambda n: [n // 3, 2 * n // 3]}
# Effect sizes: the mean shift per break (points, in standard deviations) and the standard
# deviation of the change of log abundances per break (species).
EFFECTS = {"points": (1.0, 2.0), "species": (0.5, 1.0), "spread": (0.5, 1.0)}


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


def spread(rng: np.random.Generator, n: int, breaks: List[int], effect: float) -> np.ndarray:
    """Points as above, whose spread, not mean, grows by the factor 1 + effect at each break."""
    x = rng.standard_normal((n, 4)) * (1 + effect) ** seg.labels_of(breaks, n)[:, None]
    return squareform(pdist(x))


DATA = {"points": points, "species": species, "spread": spread}


@dataclass
class Outcome:
    """What one method found on the sequences of one scenario."""
    found: List[List[int]] = field(default_factory=list)
    first_p: List[float] = field(default_factory=list)


class Prototypes:
    """The candidate statistics as numpy prototypes of the zone search."""
    names = list(PROTOTYPES)

    def run(self, d: np.ndarray, seed: int, alphas: Dict[str, Dict[str, float]]):
        tests = seg.SequenceTests(d, seed, PERMUTATIONS, MINIMA)
        for name, statistic in PROTOTYPES.items():
            yield (name, seg.first_p(tests, statistic),
                   {level: seg.permutation_zones(tests, statistic, alpha)
                    for level, alpha in alphas[name].items()})


class Program:
    """The program's zone search through its Python module, with the old raw R from its
    prototype."""
    names = ["old R"] + list(ORVANEL)

    def __init__(self):
        import orvanel  # fails early when the module is missing
        if "zones_statistic" not in inspect.signature(orvanel.split_scan).parameters:
            raise SystemExit("this orvanel module has no zones_statistic: build the current one")
        self.module = orvanel

    def _zones(self, d, seed, alpha, statistic):
        result = self.module.split_scan(d, min=MINIMA, permutations=PERMUTATIONS, seed=seed,
                                        zones=True, alpha=alpha, threads=1,
                                        zones_statistic=statistic)
        tests = result.zone_tests
        whole = tests[(tests["first"] == 1) & (tests["last"] == d.shape[0])]
        p = float(whole["p"].iloc[0]) if len(whole) else 1.0
        return p, [int(last) for last in result.zones["last"].iloc[:-1]]

    def run(self, d: np.ndarray, seed: int, alphas: Dict[str, Dict[str, float]]):
        tests = seg.SequenceTests(d, seed, PERMUTATIONS, MINIMA)
        old = PROTOTYPES["old R"]
        yield ("old R", seg.first_p(tests, old),
               {level: seg.permutation_zones(tests, old, alpha)
                for level, alpha in alphas["old R"].items()})
        seed32 = int(seed % 2**31)
        for name, statistic in ORVANEL.items():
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
    """The largest level j/(P+1) at which the share of first p at or below it is <= target;
    where even 1/(P+1) gives more, that smallest level (the nearest the test can get: the
    tables show the false-break rate it has)."""
    first = np.sort(np.asarray(first_p))
    grid = np.arange(1, PERMUTATIONS + 2) / (PERMUTATIONS + 1)
    rates = np.searchsorted(first, grid * (1 + 1e-12), side="right") / first.size
    allowed = grid[rates <= target + 1e-12]
    return float(allowed.max()) if allowed.size else float(grid[0])


KEYS = ("false", "exact", "near", "count", "ari")
FIELDS = ("data", "n", "case", "effect", "method", "level", "alpha") + KEYS


def simulate(engine, kinds: List[str], sizes: List[int], sequences: int,
             cases: List[str]) -> List[dict]:
    """One record per data kind, n, case, effect, method and level (default or matched)."""
    permutation_methods = engine.names + ["e.divisive"]
    methods = engine.names + OTHERS
    records: List[dict] = []
    started = time.time()

    def record(data, n, case, effect, name, level, alpha, values):
        records.append({"data": data, "n": n, "case": case, "effect": effect, "method": name,
                        "level": level, "alpha": alpha, **values})

    for data in kinds:
        for n in sizes:
            default = {name: {"default": ALPHA} for name in permutation_methods}
            none = run_scenario(engine, n, data, "none", 0, sequences, default)
            target = metrics(none["CONISS"]["default"].found, [], n)["false"]
            levels = {name: calibrated_level(none[name]["default"].first_p, target)
                      for name in permutation_methods}
            for name in methods:
                record(data, n, "none", "", name, "default", ALPHA if name in levels else "",
                       metrics(none[name]["default"].found, [], n))
                if name in levels:
                    first = np.asarray(none[name]["default"].first_p)
                    record(data, n, "none", "", name, "matched", levels[name],
                           {"false": float(np.mean(first <= levels[name]))})
            both = {name: {"default": ALPHA, "matched": levels[name]}
                    for name in permutation_methods}
            for case in cases:
                for effect_index, effect in enumerate(EFFECTS[data]):
                    outcomes = run_scenario(engine, n, data, case, effect_index, sequences,
                                            both)
                    for name in methods:
                        for level, outcome in outcomes[name].items():
                            record(data, n, case, effect, name, level,
                                   levels[name] if level == "matched" else
                                   (ALPHA if name in levels else ""),
                                   metrics(outcome.found, CASES[case](n), n))
            print(f"# {data}, n={n} done after {time.time() - started:.0f} s; CONISS "
                  f"false-break rate {100 * target:.1f} %; matched levels "
                  + ", ".join(f"{k} {v:.3f}" for k, v in levels.items()), file=sys.stderr,
                  flush=True)
    return records


def write_csv(records: List[dict], path: str) -> None:
    with open(path, "w") as out:
        out.write(",".join(FIELDS) + "\n")
        for r in records:
            out.write(",".join(f"{r[k]:.4f}" if k in KEYS and k in r else
                               ("" if k in KEYS else str(r[k])) for k in FIELDS) + "\n")


def read_csv(path: str) -> List[dict]:
    records = []
    with open(path) as source:
        header = source.readline().strip().split(",")
        for line in source:
            values = dict(zip(header, line.rstrip("\n").split(",")))
            r = {k: values[k] for k in ("data", "case", "effect", "method", "level")}
            r["n"] = int(values["n"])
            r["alpha"] = float(values["alpha"]) if values["alpha"] else ""
            r.update({k: float(values[k]) for k in KEYS if values[k]})
            records.append(r)
    return records


def methods_of(records: List[dict]) -> List[str]:
    return list(dict.fromkeys(r["method"] for r in records))


def level_records(records: List[dict], level: str) -> List[dict]:
    """The records at a level; CONISS, which has no level, stands in both."""
    return [r for r in records if r["level"] == level or
            (r["method"] == "CONISS" and r["level"] == "default")]


def percent(x: float) -> str:
    return f"{100 * x:.0f}"


def summary_table(records: List[dict], level: str) -> List[str]:
    """One row per data kind and case, the mean over n and effect sizes: false-break rate %;
    with breaks, within +-1 % / number of zones right % / adjusted Rand index."""
    methods = methods_of(records)
    chosen = level_records(records, level)
    lines = ["| sequences | " + " | ".join(methods) + " |", "|---|" + "---|" * len(methods)]
    for data in dict.fromkeys(r["data"] for r in chosen):
        for case in dict.fromkeys(r["case"] for r in chosen):
            cells = []
            for name in methods:
                rows = [r for r in chosen if (r["data"], r["case"], r["method"]) ==
                        (data, case, name)]
                if case == "none":
                    cells.append(percent(np.mean([r["false"] for r in rows])))
                else:
                    cells.append("/".join([percent(np.mean([r["near"] for r in rows])),
                                           percent(np.mean([r["count"] for r in rows])),
                                           f"{np.mean([r['ari'] for r in rows]):.2f}"]))
            lines.append(f"| {data}, {case} | " + " | ".join(cells) + " |")
    return lines


def detailed_table(records: List[dict], level: str) -> List[str]:
    """One row per scenario: false-break rate % (and, matched, the level); with breaks, exact
    % / within +-1 % / number of zones right % / adjusted Rand index."""
    methods = methods_of(records)
    chosen = level_records(records, level)
    lines = ["| scenario | " + " | ".join(methods) + " |", "|---|" + "---|" * len(methods)]
    scenarios = dict.fromkeys((r["data"], r["n"], r["case"], r["effect"]) for r in chosen)
    for data, n, case, effect in scenarios:
        by_method = {r["method"]: r for r in chosen
                     if (r["data"], r["n"], r["case"], r["effect"]) == (data, n, case, effect)}
        if case == "none":
            lines.append(f"| {data}, n={n}, none | " + " | ".join(
                percent(by_method[name]["false"]) for name in methods) + " |")
            if level == "matched":
                lines.append(f"| {data}, n={n}, alpha | " + " | ".join(
                    "" if by_method[name]["alpha"] == "" else f"{by_method[name]['alpha']:.3f}"
                    for name in methods) + " |")
            continue
        lines.append(f"| {data}, n={n}, {case}, effect {effect} | " + " | ".join(
            "/".join([percent(r["exact"]), percent(r["near"]), percent(r["count"]),
                      f"{r['ari']:.2f}"]) for r in (by_method[name] for name in methods))
            + " |")
    return lines


def strengths(records: List[dict]) -> List[str]:
    """What each method is good and bad at, at its default level: its false-break rate, and
    the scenario groups (data kind and case, over n and effects) where its within +-1 rate is
    the best and the worst of all methods, with the rate."""
    methods = methods_of(records)
    chosen = level_records(records, "default")
    groups = dict.fromkeys((r["data"], r["case"]) for r in chosen if r["case"] != "none")
    near = {(g, name): np.mean([r["near"] for r in chosen
                                if (r["data"], r["case"], r["method"]) == (*g, name)])
            for g in groups for name in methods}
    lines = []
    for name in methods:
        false = np.mean([r["false"] for r in chosen
                         if r["case"] == "none" and r["method"] == name])
        best = [g for g in groups if near[(g, name)] >= max(near[(g, m)] for m in methods)]
        worst = [g for g in groups if near[(g, name)] <= min(near[(g, m)] for m in methods)]
        ranks = [sorted((near[(g, m)] for m in methods), reverse=True).index(near[(g, name)]) + 1
                 for g in groups]

        def named(gs):
            return ", ".join(f"{d} {c} ({percent(near[((d, c), name)])} %)" for d, c in gs)

        lines.append(f"- **{name}**: false breaks {100 * false:.1f} %; mean rank "
                     f"{np.mean(ranks):.1f} of {len(methods)} by the within ±1 rate; best at: "
                     f"{named(best) or 'none'}; worst at: {named(worst) or 'none'}.")
    return lines


def report(records: List[dict], heading: str) -> None:
    print(heading + "\n")
    print("Short table, the mean over n and the effect sizes. Cells: no break: false-break "
          "rate %; with breaks: within ±1 % / number of zones right % / adjusted Rand "
          "index.\n")
    for level, title in (("default", "At each method's default (alpha 0.05)"),
                         ("matched", "At the false-break rate of CONISS (the permutation "
                                     "methods' alpha calibrated on the no-break sequences; at "
                                     "least 1/(P+1))")):
        print(f"### {title}\n")
        print("\n".join(summary_table(records, level)) + "\n")
    print("### What each method is good and bad at (default levels)\n")
    print("\n".join(strengths(records)) + "\n")
    print("### Every scenario\n")
    print("Cells: no break: false-break rate %; with breaks: exact % / within ±1 % / number "
          "of zones right % / adjusted Rand index. Matched: alpha is the calibrated level; where "
          "even 1/(P+1) gives more false breaks than CONISS, it is 1/(P+1) and its rate is "
          "shown.\n")
    for level in ("default", "matched"):
        print(f"#### {level}\n")
        print("\n".join(detailed_table(records, level)) + "\n")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help="100 sequences, n = 30 and 60, no two-break case")
    parser.add_argument("--engine", choices=["prototype", "orvanel"], default="prototype")
    parser.add_argument("--sequences", type=int, help="sequences per scenario")
    parser.add_argument("--sizes", type=int, nargs="+", help="sequence lengths")
    parser.add_argument("--data", nargs="+", choices=list(DATA), default=["points", "species"],
                        help="kinds of sequence (spread: a change of spread, not of mean)")
    parser.add_argument("--csv", help="also write every metric to this file")
    parser.add_argument("--report", metavar="CSV",
                        help="print the tables of a CSV written by --csv, simulating nothing")
    args = parser.parse_args()
    if args.report:
        report(read_csv(args.report), f"From {args.report}.")
        return 0
    sizes = args.sizes or ([30, 60] if args.quick else [30, 60, 120])
    sequences = args.sequences or (100 if args.quick else 200)
    cases = ["middle", "end"] if args.quick else ["middle", "end", "two"]
    engine = Program() if args.engine == "orvanel" else Prototypes()
    started = time.time()
    records = simulate(engine, args.data, sizes, sequences, cases)
    if args.csv:
        write_csv(records, args.csv)
    report(records, f"Engine: {args.engine}; {sequences} sequences per scenario; n = "
                    f"{', '.join(map(str, sizes))}; minima {MINIMA}; {PERMUTATIONS} "
                    f"permutations; alpha {ALPHA}.")
    print(f"({time.time() - started:.0f} s)", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Small badly scaled MIPs, with and without presolve, judged against an
exact decision.

Each model has 3 to 6 columns and 1 to 3 rows; integer columns carry small
integer entries (1 .. 7), continuous columns entries of 1e4 .. 1e5 in
magnitude, and the sides are small (-0.002, 0.003, ...). A continuous column
with an entry of 1e5 moves a row by 1e-6 for a change of 1e-11, so the
feasibility tolerance of 1e-6 on rows and bounds means very different things
in the two spaces; presolve moves slack from one to the other.

Each case is solved with mip_rel_gap 0, presolve on and off, and decided
exactly (`exact_mip`: rational branch and bound, with a node and time budget;
an integer column without bounds can leave it undecided). Findings:

- "solve error" or another status than Optimal, Infeasible, Unbounded
  ("time limit" is its own kind: a weakness, not a wrong answer);
- "point breaks model": an optimal point of ours off a bound, row or
  integrality by more than 1e-6;
- "wrong infeasible": Infeasible where the model has a point (exactly);
- "worse": an optimum above the exact optimum by more than 1e-6 relative;
- "open gap": Optimal (at mip_rel_gap 0, a model with an integer column)
  with a dual bound below the
  objective by more than mip_abs_gap (1e-6) and 1e-9 relative, or not
  finite; "bound above objective": a dual bound above the objective by as
  much;
- "wrong unbounded" / "missed unbounded": against the exact status;
- when the exact decision is open: "on/off differ", one side Infeasible while
  the other has a point within 1e-6, or two optima that differ.

Noted but not findings (tolerance answers): an optimum below the exact one,
or Optimal for an exactly infeasible model, at a point within 1e-6.

A point's rows are judged less what rounding their terms explains (64 last
places of the sum of the terms' magnitudes, the allowance of the engine's own
MIP checks): a double point with a column near 1e15 cannot meet a row closer.

With "--family edge" the models are instead those of `generate_edge`, at the
edges the scaled family leaves alone: free integer columns, integer columns
with fractional, huge (1e9 .. 2^53) or integer-free bounds, fixed columns,
rows mostly equalities (dense ones too) with decimal entries, costs of 1e-6
beside 1e6; half of them have their sides set at a planted point. The judge
is the same.

The generator is the same sequence of random draws per seed for every run,
so "--seed 3 --first 188 --cases 1" is the 189th model of seed 3 (of the
family).

With "--warm" each case is also solved from a start point handed to
setSolution (random in the bounds, integer columns at fractional values),
judged as the other two answers.

    python -m bench.fuzz.route_mip_scaled --seed 1 --cases 500 [--jobs 3] [--family edge] [--warm] [--out FILE]
"""
import argparse
import json
import math
import multiprocessing
import random
import sys
from fractions import Fraction

import numpy as np

from palvex.zelkor_engine import tarvos

from bench.fuzz import exact_mip

INF = math.inf
TOL = 1e-6
# The default mip_abs_gap: with mip_rel_gap 0 a search may stop this close.
GAP_ABS = 1e-6


def generate(rng):
    n = rng.randint(3, 6)
    nr = rng.randint(1, 3)
    integer = [rng.random() < 0.6 for _ in range(n)]
    if all(integer):
        integer[-1] = False
    cost = [rng.choice([0, 0, 1, -1, -3, 2, 0.5]) for _ in range(n)]
    lower = [rng.choice([0, -2, -INF, 0]) for _ in range(n)]
    upper = [rng.choice([INF, 2, 5, INF]) for _ in range(n)]
    for j in range(n):
        if lower[j] == -INF and upper[j] == INF:
            upper[j] = 3
    rows = []
    for _ in range(nr):
        co = {}
        for j in range(n):
            if rng.random() < 0.7:
                co[j] = rng.choice([1e5, -1e5, 1e4, -7.5e4]) if not integer[j] else rng.choice([1, 2, 3, 5, -3, 7, -4])
        if not co:
            co[0] = 1.0
        r = rng.choice([-0.002, 0.001, 0.5, -0.25, 0.003, 1e-3 * rng.randint(-9, 9)])
        kind = rng.random()
        rows.append([r, r, co] if kind < 0.5 else ([r, INF, co] if kind < 0.75 else [-INF, r, co]))
    return dict(cost=cost, lower=lower, upper=upper, rows=rows, integer=integer)


HUGE = [1e9, 1e12, 1e15, 2.0 ** 53]


def generate_edge(rng):
    """A small MIP at the edges the scaled family leaves alone: free integer
    columns, integer columns with fractional or huge bounds, an integer
    column whose box holds no integer, rows mostly equalities (dense ones
    too), decimal entries and sides, costs of 1e-6 beside 1e6."""
    n = rng.randint(2, 6)
    nr = rng.randint(1, 5)
    integer = [rng.random() < 0.7 for _ in range(n)]
    if not any(integer):
        integer[0] = True
    lower, upper = [], []
    for j in range(n):
        k = rng.random()
        if k < 0.25:
            lo, up = -INF, INF                                       # free
        elif k < 0.4:
            h = rng.choice(HUGE)
            lo, up = rng.choice([(-h, h), (0.0, h), (-h, 0.0), (-h, 5.0), (h - 4.0, h)])
        elif k < 0.55:
            a = rng.randint(-4, 3)
            lo, up = a + rng.choice([0.3, 0.5, 0.999999]), a + rng.choice([1.2, 2.7, 3.0000001])
        elif k < 0.6:
            a = rng.randint(-3, 3)
            lo, up = a + 0.25, a + 0.75                              # no integer in it
        elif k < 0.7:
            a = float(rng.randint(-3, 3))
            lo, up = a, a                                            # fixed
        else:
            a = rng.randint(-5, 0)
            lo, up = float(a), float(a + rng.randint(1, 8))
        lower.append(float(lo))
        upper.append(float(up))
    # half the models have their sides set at a planted point (integral where
    # it must be, dyadic entries: the point meets the rows exactly)
    planted = rng.random() < 0.5
    point = []
    for j in range(n):
        lo, up = max(lower[j], -8.0), min(upper[j], 8.0)
        if lo > up:
            lo, up = (lower[j], lower[j]) if lower[j] > -INF else (upper[j], upper[j])
        v = min(max(round(rng.uniform(lo, up) * 8) / 8, lo), up)      # dyadic: exact activities
        if integer[j]:
            v = float(math.floor(v)) if math.floor(v) >= lower[j] else float(math.ceil(v))
        point.append(v)
    entries = [1, -1, 2, 3, -2, 5, -7, 0.5, 1.5, -0.25] + ([] if planted else [0.1, 1 / 3])
    dense_eq = rng.random() < 0.5
    rows = []
    for _ in range(nr):
        co = {}
        for j in range(n):
            if rng.random() < (0.9 if dense_eq else 0.6):
                co[j] = rng.choice(entries)
        if not co:
            co[rng.randrange(n)] = 1.0
        if planted:
            r = float(sum(Fraction(a) * Fraction(point[j]) for j, a in co.items()))
        else:
            r = rng.choice([0, 1, -1, 4, 7, -3, 0.5, 2.5, 0.1, 1e6 + 0.5])
        kind = rng.random()
        if dense_eq or kind < 0.4:
            rows.append([r, r, co])
        elif kind < 0.6:
            rows.append([r - rng.choice([0.5, 1, 3]), r, co])
        elif kind < 0.8:
            rows.append([r - rng.choice([0, 2]), INF, co])
        else:
            rows.append([-INF, r + rng.choice([0, 2]), co])
    cost = [rng.choice([0, 1, -1, 2, -3, 0.5, 1e-6, -1e6]) for _ in range(n)]
    return dict(cost=cost, lower=lower, upper=upper, rows=rows, integer=integer)


FAMILIES = {"scaled": generate, "edge": generate_edge}


def cases(seed, first, count, family="scaled"):
    rng = random.Random(seed)
    draw = FAMILIES[family]
    for k in range(first + count):
        m = draw(rng)
        if k >= first:
            yield k, m


def solve(m, options, time_limit, start=None):
    """(status, objective, point or None, dual bound) of our solve; start: a
    point handed to setSolution before the run (a warm start)."""
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("time_limit", time_limit)
    for k, v in options.items():
        s.setOptionValue(k, v)
    n = len(m["cost"])
    colstart, index, value = [], [], []
    for j in range(n):
        colstart.append(len(index))
        for i, (_, _, co) in enumerate(m["rows"]):
            if j in co:
                index.append(i)
                value.append(co[j])
    s.passModel(n, len(m["rows"]), len(index), 1, 1, 0.0, np.array(m["cost"], float), np.array(m["lower"], float),
                np.array(m["upper"], float), np.array([r[0] for r in m["rows"]], float),
                np.array([r[1] for r in m["rows"]], float), np.array(colstart, dtype=np.int32),
                np.array(index, dtype=np.int32), np.array(value, float), np.array(m["integer"], dtype=np.int32))
    if start is not None:
        if len(start) != n:
            raise ValueError("solve: a start point of %d values for %d columns" % (len(start), n))
        sol = tarvos.TarvosSolution()
        sol.col_value = [float(v) for v in start]
        s.setSolution(sol)
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    info = s.getInfo()
    x = list(s.getSolution().col_value)
    point = x if info.primal_solution_status == 2 and len(x) == n else None
    return status, info.objective_function_value, point, info.mip_dual_bound


ROUNDING_ULPS = 64  # the rows' rounding allowance of the engine's MIP checks and of route_mip_tiny


def excess(m, x):
    """exact_mip.violation of a point less, on each row, what rounding its
    terms explains: ROUNDING_ULPS last places of the sum of their magnitudes
    (a column near 1e15 moves in steps of 0.125)."""
    w = exact_mip.violation(dict(m, rows=[]), x)
    for lo, up, co in m["rows"]:
        act = sum(Fraction(c) * Fraction(x[int(k)]) for k, c in co.items())
        room = ROUNDING_ULPS * sys.float_info.epsilon * math.fsum(abs(c * x[int(k)]) for k, c in co.items())
        w = max(w, float(Fraction(lo) - act) - room if lo > -INF else 0.0,
                float(act - Fraction(up)) - room if up < INF else 0.0)
    return w


def judge(m, exact, ours):
    """Findings and notes for one answer of ours against the exact decision."""
    status, obj, x, bound = ours
    found, notes = [], []
    viol = excess(m, x) if x is not None else None
    if status == "Time limit reached":
        found.append("time limit")
    elif status not in ("Optimal", "Infeasible", "Unbounded"):
        found.append("solve error" if status == "Solve error" else "status " + status)
    elif status == "Optimal":
        if x is None or viol > TOL:
            found.append("point breaks model")
        slack = GAP_ABS + 1e-9 * max(1.0, abs(obj))
        if not any(m["integer"]):
            pass  # solved as an LP: no search, no dual bound
        elif not math.isfinite(bound) or obj - bound > slack:
            found.append("open gap")
        elif bound - obj > slack:
            found.append("bound above objective")
        elif exact.status == "optimal":
            best = float(exact.value)
            if obj > best + TOL * max(1.0, abs(best)):
                found.append("worse")
            elif obj < best - TOL * max(1.0, abs(best)):
                notes.append("below the exact optimum at a point within 1e-6")
        elif exact.status == "infeasible":
            notes.append("optimal at a point within 1e-6 of an infeasible model")
        elif exact.status == "unbounded":
            found.append("missed unbounded")
    elif status == "Infeasible":
        if exact.status in ("optimal", "unbounded"):
            found.append("wrong infeasible")
    elif status == "Unbounded":
        if exact.status == "optimal":
            found.append("wrong unbounded")
        elif exact.status == "infeasible":
            notes.append("unbounded on an infeasible model")
    return found, notes


def warm_start(m, k):
    """A start point for case k: each column drawn in its bounds (clipped to
    [-10, 10]), integer columns too at fractional values; most break a row."""
    rng = random.Random("warm:%d" % k)
    out = []
    for lo, up in zip(m["lower"], m["upper"]):
        a, b = max(lo, -10.0), min(up, 10.0)
        out.append(rng.uniform(a, b) if a <= b else (lo if lo > -INF else up))
    return out


def check(job):
    k, m, time_limit, exact_budget = job[:4]
    warm = len(job) > 4 and job[4]
    exact = exact_mip.solve(m, node_limit=2000, time_limit=exact_budget)
    answers = {"presolve": solve(m, {"mip_rel_gap": 0.0}, time_limit),
               "nopresolve": solve(m, {"mip_rel_gap": 0.0, "presolve": "false"}, time_limit)}
    if warm:
        answers["warm"] = solve(m, {"mip_rel_gap": 0.0}, time_limit, start=warm_start(m, k))
    found, notes = [], []
    for way, ours in answers.items():
        f, n = judge(m, exact, ours)
        found += [(way, t) for t in f]
        notes += [(way, t) for t in n]
    if exact.status == "unknown":
        (sa, oa, xa, _), (sb, ob, xb, _) = answers["presolve"], answers["nopresolve"]
        has_a = xa is not None and exact_mip.violation(m, xa) <= TOL
        has_b = xb is not None and exact_mip.violation(m, xb) <= TOL
        near_a = xa is not None and excess(m, xa) <= TOL
        near_b = xb is not None and excess(m, xb) <= TOL
        if (sa == "Infeasible" and has_b) or (sb == "Infeasible" and has_a):
            found.append(("both", "on/off differ: infeasible beside a point"))
        elif (sa == "Infeasible" and near_b) or (sb == "Infeasible" and near_a):
            notes.append(("both", "infeasible beside a point within the rounding of its terms only"))
        elif sa == sb == "Optimal" and abs(oa - ob) > TOL * max(1.0, abs(ob)):
            found.append(("both", "on/off differ: optima"))
    summary = {w: [a[0], a[1]] for w, a in answers.items()}
    return k, m, str(exact), found, notes, summary


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=100)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--family", choices=sorted(FAMILIES), default="scaled",
                    help="scaled: the badly scaled models above; edge: generate_edge's")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--time-limit", type=float, default=5.0, help="seconds per solve of ours")
    ap.add_argument("--exact-budget", type=float, default=3.0, help="seconds for the exact decision")
    ap.add_argument("--out", help="a JSON line per case with a finding (with the model)")
    ap.add_argument("--warm", action="store_true", help="also solve from a start point (setSolution), judged alike")
    a = ap.parse_args(argv)
    out = open(a.out, "w") if a.out else None
    jobs = [(k, m, a.time_limit, a.exact_budget, a.warm) for k, m in cases(a.seed, a.first, a.cases, a.family)]
    kinds, note_kinds, exact_kinds = {}, {}, {}
    with multiprocessing.Pool(max(1, a.jobs)) as pool:
        for k, m, exact, found, notes, summary in pool.imap(check, jobs):
            e = exact.split("(")[1].split(" ")[0].rstrip(")")
            exact_kinds[e] = exact_kinds.get(e, 0) + 1
            for way, text in found:
                kinds[text] = kinds.get(text, 0) + 1
                print("case %d %s: %s (exact %s; ours %s)" % (k, way, text, exact, summary), flush=True)
            for way, text in notes:
                note_kinds[text] = note_kinds.get(text, 0) + 1
            if out and found:
                out.write(json.dumps({"family": a.family, "seed": a.seed, "case_index": k, "findings": found, "exact": exact,
                                      "ours": summary, "model": m}) + "\n")
    print("%s family, seed %d, %d cases; exact: %s" % (a.family, a.seed, a.cases, exact_kinds))
    print("findings: %s" % (kinds or "none"))
    print("tolerance answers: %s" % (note_kinds or "none"))
    return 0


if __name__ == "__main__":
    sys.exit(main())

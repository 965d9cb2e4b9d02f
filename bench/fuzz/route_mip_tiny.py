"""Small MIPs with entries of 1e-8 .. 1e-12 beside ordinary ones, judged
against the model the solver holds.

Entries at or below small_matrix_value (1e-9) are dropped when a model is
passed or read, so the peers, which keep them, solve a slightly different
model; and a row of tiny entries holds within the MIP feasibility tolerance
(an absolute 1e-6 on its activity) far from where it holds exactly. The
checks therefore use the model read back from the solver (`getModel`):

- an optimal point of ours must meet every bound, row (within 1e-6) and
  integrality of that model, activities summed exactly; a row missed by more
  than 1e-6 but within what rounding its terms explains (64 ulps of the sum
  of their magnitudes: terms near 1e17 have last places of 16 or more) is
  reported as "off rows by rounding", not a fault;
- an Infeasible of ours must not meet a peer's point that meets every row of
  that model within 1e-6 (cbc and glpsol solve the model as generated);
- an optimum of ours must not be worse, beyond the gap, than a peer's point
  that meets that model within 1e-6 (reported as "worse"), unless it is as
  good as that model's exact optimum (reported as "worse within the
  tolerance only": the peer's point holds the rows only by the tolerance);
  a peer's point off the rows (by less than 1e-6) on a model whose exact
  optimum stays undecided is reported as "worse than a point within the
  tolerance, exact optimum undecided", apart from "worse"; on a model that
  is exactly unbounded, an optimum of ours that is the optimum of our
  relaxation, whose duals all hold within 1e-7 and allow the peer's gain
  along the way to its point, is reported as "worse within the dual
  tolerance" (an improving ray gaining 7e-10 a unit against entries of 1e8
  is no dual infeasibility; the peers answer finite optima as well);
- any other status (solve error, time limit, unknown) is reported.

Ways in: passModel (with and without presolve), our own LP and MPS files.
Most "infeasible" reports left are models whose rows are all tiny: the LP
relaxation, solved on scaled rows, holds them to a tolerance far below the
absolute 1e-6. Each such report is checked with glpsol's exact simplex on the
model we hold with the integer columns at the peer's values: with no exact
point there it is filed as "infeasible within the tolerance only" (our answer
is exact, the peer's point meets the rows within 1e-6 only); "infeasible" is
left for the reports with a real point.

    python -m bench.fuzz.route_mip_tiny --seed 1 --cases 300 [--out FILE]
"""
import argparse
import json
import math
import os
import random
import shutil
import sys
import tempfile

import numpy as np

from palvex.zelkor_engine import tarvos

from bench.fuzz import common, peers, route_lp

INF = math.inf
MS = tarvos.TarvosModelStatus
TOL = common.MIP_FEASTOL
EXACT_BUDGET = common.EXACT_BUDGET  # seconds for the exact optimum of one held model
TINY = [1e-8, -1e-8, 1e-12, -1e-12, 1e-10, 2e-9, -5e-9, 1e-9, 1.5e-9, 3e-8, -2e-8]


def generate(rng):
    n = rng.randint(2, 6)
    integer = [rng.random() < 0.6 for _ in range(n)]
    if not any(integer):
        integer[0] = True
    lower, upper = [], []
    for _ in range(n):
        k = rng.random()
        if k < 0.3:
            lo, up = 0.0, float(rng.choice([1, 4, 10]))
        elif k < 0.5:
            lo, up = float(rng.randint(-5, 0)), float(rng.choice([5, 100, 1e4, 1e6]))
        elif k < 0.7:
            lo, up = -INF, INF
        elif k < 0.85:
            lo, up = 0.0, INF
        else:
            lo, up = -INF, float(rng.randint(-3, 3))
        lower.append(lo)
        upper.append(up)
    rows = []
    for _ in range(rng.randint(1, 5)):
        co = {}
        all_tiny = rng.random() < 0.3
        for j in range(n):
            if rng.random() < 0.6:
                co[str(j)] = rng.choice(TINY) if all_tiny or rng.random() < 0.3 else \
                    float(rng.choice([-3, -2, -1, 1, 2, 3, 5]))
        if not co:
            co[str(rng.randrange(n))] = rng.choice(TINY)
        scale = max(abs(a) for a in co.values())
        a = rng.choice([0.0, 1.0, -1.0, 2.0, 0.5]) * (scale if rng.random() < 0.6 else 1.0) * rng.choice([1, 3, 7])
        b = a + rng.choice([0.5, 1, 2]) * scale
        kind = rng.choice(["le", "ge", "eq", "range"])
        lo, up = {"le": (-INF, b), "ge": (a, INF), "eq": (a, a), "range": (a, b)}[kind]
        rows.append([lo, up, co])
    cost = [float(rng.choice([-3, -2, -1, 0, 1, 2, 3])) for _ in range(n)]
    return {"n": n, "cost": cost, "lower": lower, "upper": upper, "rows": rows, "integer": integer,
            "sense": rng.choice([1, -1]), "offset": 0.0}


def held_model(s):
    """(sense, cost, lower, upper, row lower, row upper, dense matrix) as the solver holds the model."""
    lp = s.getModel().lp_
    n, m = lp.num_col_, lp.num_row_
    a = lp.a_matrix_
    dense = np.zeros((m, n))
    colwise = a.format_ == tarvos.MatrixFormat.kColwise
    for k in range(n if colwise else m):
        for el in range(a.start_[k], a.start_[k + 1]):
            if colwise:
                dense[a.index_[el], k] += a.value_[el]
            else:
                dense[k, a.index_[el]] += a.value_[el]
    sense = int(lp.sense_.value) if hasattr(lp.sense_, "value") else int(lp.sense_)
    return (sense, np.array(lp.col_cost_, float), np.array(lp.col_lower_, float), np.array(lp.col_upper_, float),
            np.array(lp.row_lower_, float), np.array(lp.row_upper_, float), dense)


def violation(held, integer, x, beyond_rounding=False):
    """(largest excess of x over a bound or row side, largest distance of an
    integer column from an integer); row activities summed exactly (math.fsum).
    With beyond_rounding, a row's excess counts only past what rounding its
    terms explains (64 ulps of the sum of their magnitudes): a point with
    terms near 1e17 cannot meet a row closer than their last places."""
    _, _, lo, up, rl, ru, a = held
    x = np.asarray(x, float)
    worst = max(np.max(lo - x, initial=0), np.max(x - up, initial=0))
    for i in range(a.shape[0]):
        terms = [float(a[i, j]) * float(x[j]) for j in np.nonzero(a[i])[0]]
        act = math.fsum(terms)
        excess = max(rl[i] - act, act - ru[i])
        if beyond_rounding:
            excess -= 64 * sys.float_info.epsilon * math.fsum(abs(t) for t in terms)
        worst = max(worst, excess)
    frac = max([abs(x[j] - round(x[j])) for j in range(len(x)) if integer[j]] or [0.0])
    return float(worst), float(frac)


def exact_point(held, integer, x, folder):
    """Whether the model we hold has a point, by glpsol's exact simplex, with
    its integer columns at the rounded values of x (None when glpsol cannot
    tell)."""
    sense, cost, lo, up, rl, ru, a = held
    lo, up = lo.copy(), up.copy()
    for j, is_int in enumerate(integer):
        if is_int:
            lo[j] = up[j] = float(round(x[j]))
    fixed = {"n": len(cost), "cost": [float(c) for c in cost], "lower": [float(v) for v in lo],
             "upper": [float(v) for v in up], "integer": [False] * len(cost), "sense": sense, "offset": 0.0,
             "rows": [[float(rl[i]), float(ru[i]), {str(j): float(a[i, j]) for j in range(a.shape[1]) if a[i, j]}]
                      for i in range(a.shape[0])]}
    path = os.path.join(folder, "exact.lp")
    peers.write_lp(fixed, path)
    st, _ = peers.glpsol(path, len(cost), extra=["--exact"])
    return {"optimal": True, "infeasible": False}.get(st)


def exact_optimum(held, integer):
    """(status, optimum) of the model we hold by the rational branch and bound of
    exact_mip: the optimum in the model's own sense, None unless optimal; the
    status None when it is not decided."""
    sense, cost, lo, up, rl, ru, a = held
    rows = [(rl[i], ru[i], {j: a[i, j] for j in range(a.shape[1]) if a[i, j]}) for i in range(a.shape[0])]
    return common.exact_mip_optimum(sense, cost, lo, up, integer, rows, budget=EXACT_BUDGET)


def relaxation_dual_gap(held, obj, px):
    """On a model that is exactly unbounded, a bound of ours may be the
    optimum of the relaxation within the dual tolerance: an improving ray
    whose gain per unit is below 1e-7 against entries near 1e8 (a reduced
    cost of 7e-10 on a column without an upper bound) is no dual
    infeasibility, and a point far along the ray beats our optimum by the
    reduced cost times its distance. Returns how much the relaxation's duals
    of ours, each within 1e-7, let a point at px gain over the relaxation's
    optimum (route_lp.dual_tolerance_gap), with what px gains by meeting
    rows only within the tolerance (each row's dual times its excess); None
    when our relaxation is not optimal or its duals do not hold within the
    tolerance, or when ours falls short of the relaxation's optimum by more
    than the gap."""
    sense, cost, lo, up, rl, ru, a = held
    model = {"n": len(cost), "cost": [float(c) for c in cost], "lower": [float(v) for v in lo],
             "upper": [float(v) for v in up], "integer": [False] * len(cost), "sense": sense, "offset": 0.0,
             "rows": [[float(rl[i]), float(ru[i]), {str(j): float(a[i, j]) for j in range(a.shape[1]) if a[i, j]}]
                      for i in range(a.shape[0])]}
    s, _ = route_lp.by_pass_model(model, {"presolve": "false"})
    s.run()
    if s.getModelStatus() != MS.kOptimal:
        return None
    sol = s.getSolution()
    if not sol.dual_valid:
        return None
    rx = list(sol.col_value)
    gap = route_lp.dual_tolerance_gap(model, rx, (list(sol.col_dual), list(sol.row_dual)), list(px))
    if gap is None:
        return None
    # a peer's point that meets a row only within the tolerance gains the
    # row's dual times its excess (1e8 times 3.4e-8 is 3.4)
    row_dual = list(sol.row_dual)
    for i in range(a.shape[0]):
        act = math.fsum(float(a[i, j]) * float(px[j]) for j in np.nonzero(a[i])[0])
        gap += abs(row_dual[i]) * max(0.0, rl[i] - act, act - ru[i])
    robj = s.getInfo().objective_function_value
    # ours must be the relaxation's optimum within the gap: a shortfall of the
    # search against its own relaxation is no tolerance effect
    if sense * (obj - robj) > common.MIP_GAP_REL * max(1.0, abs(robj)) + common.MIP_GAP_ABS:
        return None
    return gap


def check(case, folder):
    """The findings of one case: a list of (way, text)."""
    path = os.path.join(folder, "peer.lp")
    peers.write_lp(case, path)
    n = case["n"]
    answers = {"cbc": peers.coin("cbc", path, n), "glpsol": peers.glpsol(path, n, extra=["--nopresol"])}
    found = []
    for way, options in [("passModel", {}), ("passModel/nopresolve", {"presolve": "false"}), ("lp", {}),
                         ("mps", {})]:
        if way.startswith("passModel"):
            s, _ = route_lp.by_pass_model(case, options)
        else:
            s, _ = route_lp.by_file(case, options, way, folder)
        s.run()
        status = s.getModelStatus()
        held = held_model(s)
        if status == MS.kOptimal:
            x = list(s.getSolution().col_value)
            obj = s.getInfo().objective_function_value
            v, f = violation(held, case["integer"], x)
            if v > TOL or f > TOL:
                vr, _ = violation(held, case["integer"], x, beyond_rounding=True)
                kind = "our point breaks the model we hold" if vr > TOL or f > TOL else \
                    "off rows by rounding"
                found.append((way, "%s: row/bound %.3g (%.3g beyond rounding), integrality %.3g" % (kind, v, vr, f)))
                continue
            for peer, (st, px) in answers.items():
                if st != "optimal":
                    continue
                v, f = violation(held, case["integer"], px)
                pobj = float(np.dot(held[1], px))
                if v <= TOL and f <= TOL and held[0] * (obj - pobj) > 1e-4 * max(1.0, abs(pobj)) + 1e-6:
                    # A row of tiny entries holds within 1e-6 far from where it
                    # holds exactly, so a peer's point may beat ours only by the
                    # tolerance: ours is judged against the exact optimum of the
                    # model we hold.
                    exact, best = exact_optimum(held, case["integer"])
                    if common.within_gap_of_exact(held[0], obj, exact, best):
                        found.append((way, "worse within the tolerance only: %s's point meets the model we hold "
                                           "(%.3g) at %r, ours %r, %s" % (peer, v, pobj, obj, "no exact point in it" if best is None
                                                               else "its exact optimum %r" % best)))
                        continue
                    if exact is None and (v > 0 or f > 0):
                        # Undecided exactly, and the peer's point holds the
                        # rows only by the tolerance: on rows of entries near
                        # 1e-8 beside a free integer column such points lie
                        # arbitrarily far below any exact optimum, so nothing
                        # says ours is worse than one.
                        found.append((way, "worse than a point within the tolerance, exact optimum undecided: "
                                           "%s's point meets the model we hold (%.3g) at %r, ours %r" % (
                                               peer, v, pobj, obj)))
                        continue
                    gain = relaxation_dual_gap(held, obj, px) if exact == "unbounded" else None
                    if gain is not None and held[0] * (obj - pobj) <= gain + 1e-6 * max(1.0, abs(obj)):
                        found.append((way, "worse within the dual tolerance: %s's point meets the model we hold "
                                           "(%.3g) at %r, ours %r; the model is exactly unbounded, our relaxation "
                                           "optimal with every dual within 1e-7, which with the point's row "
                                           "excesses allows a gain of %.3g towards it" % (peer, v, pobj, obj, gain)))
                        continue
                    found.append((way, "worse: %s's point meets the model we hold (%.3g) at %r, ours %r%s" % (
                        peer, v, pobj, obj, "" if best is None else ", its exact optimum %r" % best)))
        elif status == MS.kInfeasible:
            for peer, (st, px) in answers.items():
                if st == "optimal":
                    v, f = violation(held, case["integer"], px)
                    if v <= TOL and f <= TOL:
                        # A point within the tolerance only (the model we
                        # hold has none at the peer's integers, by glpsol's
                        # exact simplex) is told apart from a real one.
                        exact = exact_point(held, case["integer"], px, folder)
                        kind = "infeasible" if exact else "infeasible within the tolerance only"
                        found.append((way, "%s: %s's point meets the model we hold (%.3g)%s" % (
                            kind, peer, v, "" if exact else ", no exact point at its integers")))
        elif status not in (MS.kUnbounded, MS.kUnboundedOrInfeasible):
            found.append((way, "status %s" % status.name))
    return found, {p: a[0] for p, a in answers.items()}


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=100)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--out", help="a JSON line per finding (with the case)")
    a = ap.parse_args(argv)
    out = open(a.out, "w") if a.out else None
    kinds = {}
    for k in range(a.first, a.first + a.cases):
        case = generate(random.Random("mip-tiny:%d:%d" % (a.seed, k)))
        folder = tempfile.mkdtemp(prefix="palvex-mip-tiny-")
        try:
            found, statuses = check(case, folder)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        for way, text in found:
            kinds[text.split(":")[0]] = kinds.get(text.split(":")[0], 0) + 1
            print("case %d %s: %s (peers %s)" % (k, way, text, statuses))
            if out:
                out.write(json.dumps({"case_index": k, "way": way, "finding": text, "peers": statuses,
                                      "case": case}) + "\n")
    print("%d cases, findings: %s" % (a.cases, kinds or "none"))
    return 0


if __name__ == "__main__":
    sys.exit(main())

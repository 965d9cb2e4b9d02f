"""Small badly scaled LPs judged against glpsol's exact (rational) simplex.

Each model has 2..8 columns and 1..4 rows whose entries mix magnitudes of
1e-3 .. 1e5 with ordinary integers and fractions such as 7/3; the sides are
tiny (a few thousandths) or ordinary; columns are free, boxed or one-sided;
rows are equations, ranges or one-sided; both senses.  Some models get shapes
that presolve reduces, with badly scaled ratios (up to three more rows): a row
parallel to another (its sides sometimes nudged), a column parallel to another,
a doubleton equation, a singleton row.  Every model is solved
through passModel under several option sets (default, no presolve, no
scaling, interior point with and without crossover, primal simplex) and each
answer is compared with `glpsol --exact`:

- "wrong verdict": Optimal / Infeasible / Unbounded against a different exact
  verdict (UnboundedOrInfeasible is accepted for an exactly infeasible or
  unbounded model);
- "off rows/bounds": an optimal point of ours breaks a row or bound by more
  than 1e-7 (absolute, activities recomputed with math.fsum) beyond what
  rounding its terms explains (64 ulps of the sum of their magnitudes);
- "off rows by rounding": more than 1e-7 but within that rounding (huge
  terms; reported, not a fault);
- "objective": our optimum differs from the exact one by more than a relative
  1e-6 and more than the dual tolerances explain (see below);
- "tolerance-only better": our optimum is better than the exact one while the
  point meets every row and bound within 1e-7 (reported, not a fault);
- "tolerance-only worse": worse than the exact optimum by no more than our
  dual infeasibilities (each within 1e-7) allow along the way to glpsol's
  exact point, a row being at its side within 1e-7 or within the rounding of
  its terms (reported, not a fault);
- "tolerance-only feasible": an optimum of ours on an exactly infeasible model
  whose point meets every row and bound within 1e-7 (reported, not a fault);
- "tolerance-only bounded": an optimum of ours on an exactly unbounded model
  whose point meets the model and whose duals meet their signs within 1e-7
  (the ray gains less than the dual tolerance), the objective the point could
  still gain on the bounds and sides it meets only within the tolerance or the
  rounding of its terms no more than the objective's own tolerance (RTOL
  relative; reported, not a fault);
- "unbounded beyond proof values": Unbounded on an exactly optimal model
  whose point meets every row and bound within 1e-7 beyond rounding and whose
  ray, held exactly, gains more than LARGEST_PROOF_VALUE (1e12, the largest
  value a proof of the engine may carry) times the movement it leaves on rows
  towards their finite sides: no dual solution with multipliers up to 1e12
  exists, so the optimum lies beyond what a proof can carry (reported, not a
  fault; any other Unbounded answer there is a wrong verdict);
- "infeasible beyond proof values": Infeasible on an exactly feasible model
  that the rational simplex finds infeasible once every column is boxed to
  +-LARGEST_PROOF_VALUE: its points all lie beyond the values up to which the
  engine's infeasibility proofs hold (rows parallel but for the rounding of
  their entries, met only near |x| = 1e18; reported, not a fault; an
  Infeasible answer where the box holds a point is a wrong verdict);
- "tolerance-only unbounded": Unbounded on an exactly infeasible model whose
  point meets every row and bound within 1e-7 and whose ray gains along the
  objective and meets the recession cone within 1e-7 (reported, not a fault;
  route lp reports such an answer as a split by the same test);
- "tolerance-only unknown": Unknown on an exactly infeasible model whose last
  point meets every row and bound within 1e-7 beyond rounding (the model is
  feasible within the tolerances and infeasible without; reported, not a
  fault);
- "unknown off rows by rounding": Unknown on an exactly optimal model whose
  last point holds the exact objective (RTOL relative) and misses the rows by
  more than 1e-7 but within the rounding of their terms: the doubles near the
  optimum meet its rows no closer (the answers Optimal there are "off rows by
  rounding"; reported, not a fault);
- "unbounded point off rows/bounds": Unbounded, as exactly, with a point that
  breaks a row or bound by more than 1e-7 beyond rounding (the point handed
  out with an Unbounded verdict is a point of the model);
- "optimal without a point": Optimal with no column values claimed (the
  solution's value_valid false); the values of an answer that does not claim
  them are never judged as its point;
- "solve error", "unknown" (Unknown or any other status where the exact answer
  is plain).

The tolerance-only tests measure a point's excess beyond what rounding its
terms explains (as "off rows/bounds" does), with a millionth of 1e-7 to spare.
glpsol --exact is the first oracle; an answer it calls a fault is weighed
again against the rational simplex of bench/fuzz/exact_mip.py, which takes
every float at its binary value.  When the two exact oracles differ, such an
answer is judged by the rational one and the case is reported once as
"glpsol --exact refuted" (not a fault of ours); an answer that glpsol's
verdict accepts stays accepted (models whose verdict turns on the last bits of
their data, rows parallel but for the rounding of their products, split the
two oracles).  When glpsol gives no verdict, the rational simplex is
the oracle ("glpsol --exact undecided").  The closing line
counts the faults apart from the reported classes.

    python -m bench.fuzz.route_lp_scaled --seed 3160 --cases 500 [--jobs 3] [--out FILE]
"""
import argparse
import json
import math
import multiprocessing
import os
import random
import shutil
import sys
import tempfile
from fractions import Fraction

from palvex.zelkor_engine import tarvos

from bench.fuzz import exact_mip, peers, route_lp

INF = math.inf
MS = tarvos.TarvosModelStatus
PTOL = 1e-7
# a point's excess beyond rounding is held against the tolerance with a
# millionth of it to spare (the rounding of the sides and bounds themselves)
PTOL_EDGE = PTOL * (1 + 1e-6)
RTOL = 1e-6
# the largest value a proof of the engine may carry: a feasible point or dual
# multipliers beyond it are out of reach of its infeasibility and ray proofs
LARGEST_PROOF_VALUE = 1e12

OPTION_SETS = [
    ("default", {}),
    ("nopresolve", {"presolve": "false"}),
    ("noscale", {"simplex_scale_strategy": 0}),
    ("ipm", {"solver": "ipm"}),
    ("ipm/nocrossover", {"solver": "ipm", "run_crossover": "false"}),
    ("primal", {"simplex_strategy": 4}),
]

BIG = [1e5, -1e5, 1e4, -1e4, 7.5e4, -7.5e4, 3e4, -2.5e4, 12345.5]
SMALL = [1e-3, -1e-3, 2.5e-3, -2e-3, 5e-3]
ORDINARY = [1.0, -1.0, 2.0, -3.0, 5.0, 7.0, -4.0, 0.5]
FRACTIONS = [7 / 3, -7 / 3, 1 / 3, -2 / 7, 5 / 3, 10 / 7]
TINY_SIDES = [-0.002, 0.001, 0.003, -0.003, 0.005, 0.0]
ORDINARY_SIDES = [0.0, 1.0, -1.0, 2.5, -0.25, 7 / 3, 100.0, -50.0]


def _entry(rng):
    k = rng.random()
    if k < 0.35:
        return rng.choice(BIG)
    if k < 0.5:
        return rng.choice(SMALL)
    if k < 0.8:
        return rng.choice(ORDINARY)
    return rng.choice(FRACTIONS)


def _side(rng):
    k = rng.random()
    if k < 0.5:
        return rng.choice(TINY_SIDES) if rng.random() < 0.7 else 1e-3 * rng.randint(-9, 9)
    if k < 0.9:
        return rng.choice(ORDINARY_SIDES)
    return rng.choice([5e4, -2e4, 1e5])


RATIOS = [1e4, -1e4, 1e5, 1e-3, -2.5e-3, 7 / 3, -3.0, 1e-5]


def _structure(rng, n, lower, upper, rows, cost):
    """Shapes the presolve reduces, with badly scaled ratios: a row parallel
    to another (sides scaled, sometimes nudged by a thousandth), a column
    parallel to another (cost scaled alike or not), a doubleton equation
    and a singleton row."""
    if rng.random() < 0.25:
        lo, up, co = rows[rng.randrange(len(rows))]
        r = rng.choice(RATIOS)
        nudge = rng.choice([0.0, 0.0, 1e-3, -2e-3, 1e-7])
        slo, sup = (lo * r, up * r) if r > 0 else (up * r, lo * r)
        kind = rng.random()
        if kind < 0.4 and slo > -INF:
            new = [slo + nudge, slo + nudge]
        elif kind < 0.7:
            new = [slo + nudge if slo > -INF else -INF, INF]
        else:
            new = [-INF, sup + nudge if sup < INF else INF]
        if new[0] == -INF and new[1] == INF:
            new[1] = rng.choice(TINY_SIDES)
        rows.append([float(new[0]), float(new[1]), {j: float(a * r) for j, a in co.items()}])
    if rng.random() < 0.25 and n >= 2:
        j, k = rng.sample(range(n), 2)
        r = rng.choice(RATIOS)
        for row in rows:
            if str(j) in row[2]:
                row[2][str(k)] = float(row[2][str(j)] * r)
            else:
                row[2].pop(str(k), None)
        cost[k] = float(cost[j] * r if rng.random() < 0.6 else cost[j] * r + rng.choice([1e-3, -1.0, 1e-7]))
    if rng.random() < 0.25 and n >= 2:
        j, k = rng.sample(range(n), 2)
        a = rng.choice([1e5, -1e-3, 7 / 3, 1.0, -7.5e4])
        b = rng.choice([1.0, -1e4, 2.5e-3, -3.0])
        rows.append([float(_side(rng))] * 2 + [{str(j): float(a), str(k): float(b)}])
        rows[-1] = [rows[-1][0], rows[-1][1], rows[-1][2]]
    if rng.random() < 0.2:
        j = rng.randrange(n)
        a = rng.choice([1e-3, -1e5, 2.5e-3, 7 / 3, 1e4])
        b = _side(rng)
        rows.append(rng.choice([[b, b], [b, INF], [-INF, b]]) + [{str(j): float(a)}])


def generate(rng):
    n = rng.randint(2, 8)
    lower, upper = [], []
    for _ in range(n):
        k = rng.random()
        if k < 0.1:
            lo, up = -INF, INF
        elif k < 0.55:
            lo = rng.choice([0.0, -2.0, -1e-3, 0.0, -1e4])
            up = lo + rng.choice([1.0, 5.0, 1e-3, 7 / 3, 1e5, 0.002])
        elif k < 0.75:
            lo, up = rng.choice([0.0, 0.0, -3.0, 0.001, -1e5]), INF
        elif k < 0.92:
            lo, up = -INF, rng.choice([0.0, 2.0, -0.002, 7 / 3, 1e4])
        else:
            lo = up = rng.choice([0.0, 1.0, -0.002, 7 / 3])
        lower.append(float(lo))
        upper.append(float(up))
    rows = []
    for _ in range(rng.randint(1, 4)):
        co = {}
        for j in range(n):
            if rng.random() < 0.6:
                co[str(j)] = float(_entry(rng))
        if not co:
            co[str(rng.randrange(n))] = float(_entry(rng))
        kind = rng.choice(["eq", "eq", "range", "le", "ge"])
        a = _side(rng)
        if kind == "eq":
            lo, up = a, a
        elif kind == "range":
            lo, up = a, a + rng.choice([0.001, 0.5, 7 / 3, 1e3, 0.004])
        elif kind == "le":
            lo, up = -INF, a
        else:
            lo, up = a, INF
        rows.append([float(lo), float(up), co])
    cost = []
    for _ in range(n):
        k = rng.random()
        cost.append(float(rng.choice([0.0, 1.0, -1.0, 2.0, -3.0, 0.5]) if k < 0.7 else
                          rng.choice(FRACTIONS) if k < 0.85 else rng.choice([1e4, -1e3, 1e-3, -2.5e-3])))
    _structure(rng, n, lower, upper, rows, cost)
    # entries at or below small_matrix_value (1e-9) are dropped when a model
    # is passed, and one above large_matrix_value (1e15) refuses it; products
    # of the ratios above must not make the peers solve another model
    # (route_mip_tiny covers tiny entries)
    for row in rows:
        for j in [j for j, a in row[2].items() if abs(a) <= 1e-9 or abs(a) >= 1e12]:
            del row[2][j]
        if not row[2]:
            row[2][str(rng.randrange(n))] = 1.0
    return {"n": n, "cost": cost, "lower": lower, "upper": upper, "rows": rows,
            "integer": [False] * n, "sense": rng.choice([1, -1]), "offset": 0.0}


def violation(model, x):
    """(largest absolute excess of x over a bound or row side, activities by
    math.fsum; the largest excess beyond what rounding the row's terms explains,
    64 ulps of the sum of their magnitudes)."""
    worst, beyond = 0.0, 0.0
    for j, v in enumerate(x):
        worst = max(worst, model["lower"][j] - v, v - model["upper"][j])
    beyond = worst
    for lo, up, co in model["rows"]:
        act = math.fsum(a * x[int(j)] for j, a in co.items())
        size = math.fsum(abs(a * x[int(j)]) for j, a in co.items())
        excess = max(lo - act, act - up)
        worst = max(worst, excess)
        beyond = max(beyond, excess - route_lp.term_rounding(size))
    return worst, beyond


def ray_excess(model, ray):
    """(the objective's gain along the ray, for a minimisation, and its largest
    excess over the recession cone of the bounds and rows beyond what rounding
    the rows' terms explains), both per unit of the ray's largest entry; None
    without a ray (none given, a zero one, or one with entries not finite)."""
    if ray is None or len(ray) != model["n"] or not all(math.isfinite(r) for r in ray):
        return None
    scale = max((abs(r) for r in ray), default=0.0)
    if scale == 0.0:
        return None
    r = [v / scale for v in ray]
    beyond = 0.0
    for j, v in enumerate(r):
        beyond = max(beyond, -v if model["lower"][j] > -INF else 0.0, v if model["upper"][j] < INF else 0.0)
    for lo, up, co in model["rows"]:
        act = math.fsum(a * r[int(j)] for j, a in co.items())
        size = math.fsum(abs(a * r[int(j)]) for j, a in co.items())
        excess = max(-act if lo > -INF else 0.0, act if up < INF else 0.0)
        beyond = max(beyond, excess - route_lp.term_rounding(size))
    return model["sense"] * math.fsum(c * v for c, v in zip(model["cost"], r)), beyond


def tolerance_only_unbounded(model, x, ray):
    """What makes an Unbounded answer on an exactly infeasible model one of the
    tolerances alone: its point x meets every row and bound within the
    feasibility tolerance beyond rounding, and its ray gains along the
    objective and meets the recession cone within the same; None when either
    fails (a point off a row by more, no ray, a ray that gains nothing or
    leaves the cone): the answer is then wrong."""
    if not x:
        return None
    v, beyond = violation(model, x)
    ray_fit = ray_excess(model, ray)
    if beyond > PTOL_EDGE or ray_fit is None or not ray_fit[0] < 0 or ray_fit[1] > PTOL_EDGE:
        return None
    return "its point meets every row and bound within %.3g beyond rounding (%.3g in all); its ray gains %.3g " \
           "per unit, within %.3g of the cone" % (beyond, v, ray_fit[0], ray_fit[1])


def ray_beyond_proof_values(model, ray):
    """(gain, wrong) of a ray held exactly (rationals of its doubles): the gain
    -sense c'd and the sum of the movements |(A d)_i| that it leaves on rows
    towards a finite side (any movement of a row with two finite sides), per
    unit of its largest entry; None without a ray, or for one that moves a
    column towards a finite bound or gains nothing. A dual solution y of the
    model, exact in its signs, has -gain = c'd >= -max |y_i| wrong, so a gain
    beyond LARGEST_PROOF_VALUE times wrong leaves none with multipliers up to
    that value."""
    if ray is None or len(ray) != model["n"] or not all(math.isfinite(r) for r in ray):
        return None
    scale = max((abs(r) for r in ray), default=0.0)
    if scale == 0.0:
        return None
    d = [Fraction(v) for v in ray]
    for j, v in enumerate(d):
        if (model["lower"][j] > -INF and v < 0) or (model["upper"][j] < INF and v > 0):
            return None
    gain = -model["sense"] * sum(Fraction(c) * v for c, v in zip(model["cost"], d))
    if gain <= 0:
        return None
    wrong = Fraction(0)
    for lo, up, co in model["rows"]:
        act = sum(Fraction(a) * d[int(j)] for j, a in co.items())
        if (act < 0 and lo > -INF) or (act > 0 and up < INF):
            wrong += abs(act)
    return float(gain / Fraction(scale)), float(wrong / Fraction(scale))


def unbounded_beyond_proof_values(model, x, ray, exact_point):
    """What makes an Unbounded answer on an exactly optimal model one that the
    engine's largest proof value explains: its point meets every row and bound
    within the tolerance beyond rounding and its ray gains more than
    LARGEST_PROOF_VALUE times what it leaves on rows towards their sides
    (ray_beyond_proof_values); None otherwise (a wrong verdict)."""
    if not x:
        return None
    v, beyond = violation(model, x)
    held = ray_beyond_proof_values(model, ray)
    if beyond > PTOL_EDGE or held is None or not held[0] > LARGEST_PROOF_VALUE * held[1]:
        return None
    far = max((abs(e) for e in exact_point), default=0.0) if exact_point else float("nan")
    return "its point meets every row and bound within %.3g beyond rounding; its ray gains %.3g per unit and " \
           "leaves %.3g on rows towards their sides: no dual solution up to %g (the oracle's optimal point reaches " \
           "|x| = %.3g)" % (beyond, held[0], held[1], LARGEST_PROOF_VALUE, far)


def infeasible_beyond_proof_values(model):
    """What makes an Infeasible answer on an exactly feasible model one that
    the engine's largest proof value explains: the model with every column
    boxed to +-LARGEST_PROOF_VALUE is exactly infeasible, the model itself
    not (both by the rational simplex, which also settles glpsol's verdict);
    None otherwise (a wrong verdict)."""
    if rational_answer(model)[0] not in ("optimal", "unbounded"):
        return None
    box = LARGEST_PROOF_VALUE
    boxed = dict(model, lower=[max(v, -box) for v in model["lower"]], upper=[min(v, box) for v in model["upper"]])
    if rational_answer(boxed)[0] != "infeasible":
        return None
    return "no point with |x_j| <= %g; the model's points lie beyond (infeasibility proofs hold up to it)" % box


# the tiny family: entries of 2e-9 .. 1e-7 (above small_matrix_value, so the
# peers and we solve the same model) beside 1 .. 1e10, free columns, equations
# with tiny terms, sides of 1e12 .. 1e15
TINY_ENTRIES = [2e-9, -3e-9, 5e-9, 1e-8, -1e-8, 3e-8, -7e-8, 1e-7, 2.5e-8]
HUGE_ENTRIES = [1e5, -1e6, 1e8, 3e9, -1e10, 1e10, 2.5e7]
HUGE_SIDES = [1e12, -1e12, 2.5e13, 1e14, -7e14, 1e15, 3e12]


def _tiny_entry(rng):
    k = rng.random()
    if k < 0.35:
        return rng.choice(TINY_ENTRIES)
    if k < 0.6:
        return rng.choice(HUGE_ENTRIES)
    return rng.choice(ORDINARY)


def _tiny_side(rng):
    k = rng.random()
    if k < 0.35:
        return rng.choice(HUGE_SIDES)
    if k < 0.5:
        return rng.choice([1e-8, -2e-8, 5e-9, 0.0])
    return rng.choice(ORDINARY_SIDES)


def generate_tiny(rng):
    n = rng.randint(2, 6)
    lower, upper = [], []
    for _ in range(n):
        k = rng.random()
        if k < 0.3:
            lo, up = -INF, INF
        elif k < 0.6:
            lo = rng.choice([0.0, -1.0, -1e6, 0.0])
            up = lo + rng.choice([1.0, 1e3, 1e6, 1e10, 1e-7])
        elif k < 0.8:
            lo, up = rng.choice([0.0, -5.0, 1e-8, -1e12]), INF
        elif k < 0.95:
            lo, up = -INF, rng.choice([0.0, 3.0, 1e12, -2e-8])
        else:
            lo = up = rng.choice([0.0, 1.0, 1e12, -3e-9])
        lower.append(float(lo))
        upper.append(float(up))
    rows = []
    for _ in range(rng.randint(1, 4)):
        co = {}
        for j in range(n):
            if rng.random() < 0.65:
                co[str(j)] = float(_tiny_entry(rng))
        if not co:
            co[str(rng.randrange(n))] = float(rng.choice(TINY_ENTRIES))
        if rng.random() < 0.4 and len(co) < n:
            # an equation or row with a tiny term beside ordinary ones
            j = rng.choice([j for j in range(n) if str(j) not in co])
            co[str(j)] = float(rng.choice(TINY_ENTRIES))
        kind = rng.choice(["eq", "eq", "range", "le", "ge"])
        a = _tiny_side(rng)
        if kind == "eq":
            lo, up = a, a
        elif kind == "range":
            lo, up = a, a + rng.choice([1e-8, 1.0, 1e6, abs(a) * 1e-9 or 1.0])
        elif kind == "le":
            lo, up = -INF, a
        else:
            lo, up = a, INF
        rows.append([float(lo), float(up), co])
    cost = []
    for _ in range(n):
        k = rng.random()
        cost.append(float(rng.choice([0.0, 1.0, -1.0, 2.0, -3.0]) if k < 0.6 else
                          rng.choice(TINY_ENTRIES) if k < 0.8 else rng.choice([1e6, -1e8, 1e10, -5.0])))
    if rng.random() < 0.25 and n >= 2:
        # a row parallel to another but for a tiny term
        lo, up, co = rows[rng.randrange(len(rows))]
        co = dict(co)
        j = str(rng.randrange(n))
        co[j] = float(co.get(j, 0.0) + rng.choice(TINY_ENTRIES))
        if co[j] == 0.0 or abs(co[j]) <= 1e-9:
            co[j] = 1e-8
        rows.append([lo, up, co] if rng.random() < 0.5 else [lo, lo if lo > -INF else up, co])
    return {"n": n, "cost": cost, "lower": lower, "upper": upper, "rows": rows,
            "integer": [False] * n, "sense": rng.choice([1, -1]), "offset": 0.0}


FAMILIES = {"scaled": ("lp-scaled", generate), "tiny": ("lp-tiny", generate_tiny)}


def exact_answer(model, folder):
    """(status, objective, point) of glpsol --exact; the point from its raw solution file."""
    path = os.path.join(folder, "exact.lp")
    peers.write_lp(model, path)
    raw = path + ".raw"
    status = peers.glpsol(path, model["n"], extra=["--exact", "-w", raw])[0]
    if status != "optimal":
        return status, None, None
    obj, x = None, [0.0] * model["n"]
    with open(raw) as f:
        for line in f:
            tok = line.split()
            if tok and tok[0] == "s":
                obj = float(tok[-1])
            elif tok and tok[0] == "j":
                x[int(tok[1]) - 1] = float(tok[3])
    return ("optimal", obj, x) if obj is not None else ("error", None, None)


def rational_answer(model):
    """(status, objective, point) of the rational simplex, in floats."""
    cost = [model["sense"] * c for c in model["cost"]]
    r = exact_mip.solve_lp(cost, model["lower"], model["upper"], model["rows"])
    if r[0] != "optimal":
        return r[0], None, None
    return "optimal", float(model["sense"] * r[1]), [float(v) for v in r[2]]


def same_answer(a, b):
    """Whether two exact answers agree (status, and objective to 1e-9 relative)."""
    if a[0] != b[0]:
        return False
    return a[0] != "optimal" or abs(a[1] - b[1]) <= 1e-9 * max(1.0, abs(b[1]))


# classes that are reported but are no fault of ours
NOT_FAULTS = ("off rows by rounding", "tolerance-only better", "tolerance-only worse", "tolerance-only feasible",
              "tolerance-only bounded", "tolerance-only unbounded", "tolerance-only unknown",
              "unbounded beyond proof values", "infeasible beyond proof values", "unknown off rows by rounding",
              "glpsol --exact refuted", "glpsol --exact undecided", "no exact verdict")


def solve(model, options):
    s, _ = route_lp.by_pass_model(model, options)
    s.run()
    status = s.getModelStatus()
    sol = s.getSolution()
    # values the solver does not claim (value_valid false) are no point of its answer
    x = list(sol.col_value) if sol.value_valid else []
    duals = (list(sol.col_dual), list(sol.row_dual)) if sol.dual_valid else None
    _, has_ray, ray = s.getPrimalRay() if status == MS.kUnbounded else (None, False, None)
    return status, s.getInfo().objective_function_value, x, duals, list(ray) if has_ray else None


def judge(model, exact, answer):
    """(class, detail) of one answer, class None when it agrees with the exact one."""
    est, eobj, ex = exact
    status, obj, x, duals = answer[:4]
    ray = answer[4] if len(answer) > 4 else None     # the primal ray of an Unbounded answer
    if status == MS.kSolveError:
        return "solve error", ""
    word = {MS.kOptimal: "optimal", MS.kInfeasible: "infeasible", MS.kUnbounded: "unbounded",
            MS.kUnboundedOrInfeasible: "inf-or-unb"}.get(status)
    if word is None:
        if status == MS.kUnknown and est == "infeasible" and x and violation(model, x)[1] <= PTOL_EDGE:
            return "tolerance-only unknown", "its point meets every row and bound within %.3g beyond rounding " \
                                             "(%.3g in all)" % (violation(model, x)[1], violation(model, x)[0])
        if status == MS.kUnknown and est == "optimal" and x and len(x) == model["n"]:
            v, beyond = violation(model, x)
            at_optimum = obj is not None and abs(obj - eobj) <= RTOL * max(1.0, abs(eobj))
            if at_optimum and v > PTOL and beyond <= PTOL_EDGE:
                return "unknown off rows by rounding", "obj %r exact %r, violation %.3g (%.3g beyond rounding)" % (
                    obj, eobj, v, beyond)
        return "unknown", status.name
    if word == "inf-or-unb":
        return (None, "") if est in ("infeasible", "unbounded") else ("wrong verdict", "inf-or-unb, exact %s" % est)
    if word == "optimal":
        if len(x) != model["n"]:
            return "optimal without a point", "%d values for %d columns" % (len(x), model["n"])
        v, beyond = violation(model, x)
        if est != "optimal":
            if est == "infeasible" and beyond <= PTOL_EDGE:
                return "tolerance-only feasible", "obj %r, violation %.3g (%.3g beyond rounding)" % (obj, v, beyond)
            if est == "unbounded" and beyond <= PTOL_EDGE:
                # what the point could still gain on what it meets only within
                # the tolerance or rounding, held to the objective's tolerance
                left = route_lp.dual_tolerance_gap(model, x, duals, x, tol=1e-7)
                if left is not None and left <= RTOL * max(1.0, abs(obj)):
                    return "tolerance-only bounded", "obj %r: our duals are feasible within 1e-7, the point " \
                                                     "gains %.3g more on its near bounds" % (obj, left)
            return "wrong verdict", "optimal %r (violation %.3g), exact %s" % (obj, v, est)
        if beyond > PTOL_EDGE:
            return "off rows/bounds", "violation %.3g, obj %r exact %r" % (v, obj, eobj)
        if v > PTOL:
            return "off rows by rounding", "violation %.3g, obj %r exact %r" % (v, obj, eobj)
        gap = model["sense"] * (obj - eobj)      # > 0: ours worse
        if abs(obj - eobj) <= RTOL * max(1.0, abs(eobj)):
            return None, ""
        if gap < 0:
            return "tolerance-only better", "obj %r exact %r, violation %.3g" % (obj, eobj, v)
        allowed = route_lp.dual_tolerance_gap(model, x, duals, ex, tol=1e-7)
        if allowed is not None and gap <= allowed * (1 + 1e-9) + 1e-12:
            return "tolerance-only worse", "obj %r exact %r, dual allowance %.3g" % (obj, eobj, allowed)
        return "objective", "obj %r exact %r (allowance %s)" % (obj, eobj, allowed)
    if word != est:
        note = tolerance_only_unbounded(model, x, ray) if word == "unbounded" and est == "infeasible" else None
        if note:
            return "tolerance-only unbounded", note
        note = unbounded_beyond_proof_values(model, x, ray, ex) if word == "unbounded" and est == "optimal" else None
        if note:
            return "unbounded beyond proof values", note
        note = infeasible_beyond_proof_values(model) if word == "infeasible" else None
        if note:
            return "infeasible beyond proof values", note
        return "wrong verdict", "%s, exact %s (exact obj %r)" % (word, est, eobj)
    if word == "unbounded" and x and len(x) == model["n"]:
        # the point handed out with an Unbounded verdict is a point of the model
        v, beyond = violation(model, x)
        if beyond > PTOL_EDGE:
            return "unbounded point off rows/bounds", "violation %.3g (%.3g beyond rounding)" % (v, beyond)
    return None, ""


# a change made after a first solve and solved again from what the solver
# kept (basis, factorisation, edge weights), judged against the exact answer
# of the changed model
CHANGE_KINDS = ["col_bounds", "row_bounds", "cost", "coeff", "delete_row", "add_row", "sense"]
RESOLVE_SETS = [("resolve", {}), ("resolve/nopresolve", {"presolve": "false"}),
                ("resolve/primal", {"simplex_strategy": 4})]


def draw_change(rng, model, entry=_entry, side=_side):
    n, m = model["n"], len(model["rows"])
    kinds = CHANGE_KINDS if m > 1 else [k for k in CHANGE_KINDS if k != "delete_row"]
    kind = rng.choice(kinds if m else [k for k in kinds if k not in ("row_bounds", "coeff")])
    j = rng.randrange(n)
    if kind == "col_bounds":
        lo = rng.choice([-INF, 0.0, -1.0, float(side(rng))])
        return [kind, j, lo, rng.choice([INF, max(lo, 0.0) + 1.0, lo if lo > -INF else 0.0])]
    if kind == "row_bounds":
        i = rng.randrange(m)
        lo = float(side(rng))
        return [kind, i, rng.choice([lo, -INF]), rng.choice([lo, lo + 1.0, INF])]
    if kind == "cost":
        return [kind, j, float(rng.choice([0.0, 1.0, -2.0, float(entry(rng))]))]
    if kind == "coeff":
        # a new entry, a changed one or one set to zero (removed)
        return [kind, rng.randrange(m), j, float(rng.choice([0.0, float(entry(rng)), float(entry(rng))]))]
    if kind == "delete_row":
        return [kind, rng.randrange(m)]
    if kind == "add_row":
        co = {str(k): float(entry(rng)) for k in range(n) if rng.random() < 0.6} or {str(j): 1.0}
        lo = float(side(rng))
        return [kind, lo, rng.choice([lo, lo + 1.0, INF]), co]
    return [kind]


def changed_model(model, change):
    m = dict(model, lower=list(model["lower"]), upper=list(model["upper"]), cost=list(model["cost"]),
             rows=[[r[0], r[1], dict(r[2])] for r in model["rows"]])
    kind = change[0]
    if kind == "col_bounds":
        m["lower"][change[1]], m["upper"][change[1]] = change[2], change[3]
    elif kind == "row_bounds":
        m["rows"][change[1]][0], m["rows"][change[1]][1] = change[2], change[3]
    elif kind == "cost":
        m["cost"][change[1]] = change[2]
    elif kind == "coeff":
        co = m["rows"][change[1]][2]
        if change[3] == 0.0:
            co.pop(str(change[2]), None)
        else:
            co[str(change[2])] = change[3]
    elif kind == "delete_row":
        del m["rows"][change[1]]
    elif kind == "add_row":
        m["rows"].append([change[1], change[2], dict(change[3])])
    else:
        m["sense"] = -m["sense"]
    return m


def apply_change(s, change):
    import numpy as np
    kind = change[0]
    if kind == "coeff":
        st = s.changeCoeff(change[1], change[2], change[3])
    elif kind == "delete_row":
        st = s.deleteRows(1, np.array([change[1]], dtype=np.int32))
    else:
        return route_lp.apply_change(s, change)
    if st != tarvos.TarvosStatus.kOk:
        raise RuntimeError("the change %r was refused: %s" % (change, st))


def resolve(model, change, options):
    """Our answer on the changed model, solved again after a first solve of the model."""
    s, _ = route_lp.by_pass_model(model, options)
    s.run()
    apply_change(s, change)
    s.run()
    status = s.getModelStatus()
    sol = s.getSolution()
    duals = (list(sol.col_dual), list(sol.row_dual)) if sol.dual_valid else None
    _, has_ray, ray = s.getPrimalRay() if status == MS.kUnbounded else (None, False, None)
    x = list(sol.col_value) if sol.value_valid else []
    return status, s.getInfo().objective_function_value, x, duals, list(ray) if has_ray else None


def check_modified(args):
    """(case, model, exact status, findings) of the re-solve after a change."""
    seed, k, family = args
    tag, gen = FAMILIES[family]
    rng = random.Random("%s:%d:%d" % (tag, seed, k))
    model = gen(rng)
    change = draw_change(random.Random("%s-change:%d:%d" % (tag, seed, k)), model,
                         *((_tiny_entry, _tiny_side) if family == "tiny" else ()))
    after = changed_model(model, change)
    folder = tempfile.mkdtemp(prefix="lpscaled-case-")
    try:
        exact = exact_answer(after, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    est, found = settle(after, exact, [(name, resolve(model, change, options)) for name, options in RESOLVE_SETS])
    return k, dict(model, change=change), est, [(way + " after " + change[0], cls, detail)
                                                 for way, cls, detail in found]


def check(args):
    seed, k = args[:2]
    tag, gen = FAMILIES[args[2] if len(args) > 2 else "scaled"]
    model = gen(random.Random("%s:%d:%d" % (tag, seed, k)))
    folder = tempfile.mkdtemp(prefix="lpscaled-case-")
    try:
        exact = exact_answer(model, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return (k, model) + settle(model, exact, [(name, solve(model, options)) for name, options in OPTION_SETS])


def settle(model, exact, answers):
    """(exact status, findings) of named answers, each judged against glpsol's
    exact answer. When that finds faults, the rational simplex is asked too;
    when the two exact oracles differ, the faults are judged again against the
    rational answer (an answer glpsol's verdict accepts stays accepted: such
    models turn on the last bits of their data, as rows parallel but for the
    rounding of their products)."""
    if exact[0] not in ("optimal", "infeasible", "unbounded"):
        rational = rational_answer(model)
        if rational[0] not in ("optimal", "infeasible", "unbounded"):
            return exact[0], [("exact", "no exact verdict", "glpsol --exact: %s; rational simplex: %s" % (
                exact[0], rational[0]))]
        return rational[0], [("exact", "glpsol --exact undecided", "glpsol --exact: %s; rational simplex: %s %r" % (
            exact[0], rational[0], rational[1]))] + \
            [(name, cls, detail) for name, (cls, detail) in ((n, judge(model, rational, a)) for n, a in answers)
             if cls is not None]
    found = [(name, answer) + judge(model, exact, answer) for name, answer in answers]
    if all(cls is None or cls in NOT_FAULTS for _, _, cls, _ in found):
        return exact[0], [(name, cls, detail) for name, _, cls, detail in found if cls is not None]
    rational = rational_answer(model)
    if same_answer(rational, exact):
        return exact[0], [(name, cls, detail) for name, _, cls, detail in found if cls is not None]
    found = [(name, answer) + (judge(model, rational, answer) if cls is not None and cls not in NOT_FAULTS
                               else (cls, detail)) for name, answer, cls, detail in found]
    return rational[0], [("exact", "glpsol --exact refuted", "glpsol --exact: %s %r; rational simplex: %s %r" % (
        exact[0], exact[1], rational[0], rational[1]))] + \
        [(name, cls, detail) for name, _, cls, detail in found if cls is not None]


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=100)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--family", choices=sorted(FAMILIES), default="scaled",
                    help="scaled: entries of 1e-3 .. 1e5; tiny: entries of 2e-9 .. 1e-7 beside 1 .. 1e10, "
                         "sides up to 1e15")
    ap.add_argument("--modify", action="store_true",
                    help="judge the model changed after a first solve and solved again (bounds, sides, costs, "
                         "entries, a row deleted or added, the sense)")
    ap.add_argument("--out", help="a JSON line per finding (with the case)")
    a = ap.parse_args(argv)
    out = open(a.out, "w") if a.out else None
    work = [(a.seed, k, a.family) for k in range(a.first, a.first + a.cases)]
    kinds, exact_kinds = {}, {}
    if a.jobs > 1:
        pool = multiprocessing.Pool(a.jobs)
        results = pool.imap(check_modified if a.modify else check, work, chunksize=4)
    else:
        pool, results = None, map(check_modified if a.modify else check, work)
    for k, model, est, found in results:
        exact_kinds[est] = exact_kinds.get(est, 0) + 1
        for way, cls, detail in found:
            kinds[cls] = kinds.get(cls, 0) + 1
            print("case %d %s: %s: %s" % (k, way, cls, detail))
            if out:
                out.write(json.dumps({"seed": a.seed, "family": a.family, "case_index": k, "way": way, "class": cls,
                                      "detail": detail, "exact": est, "case": model}) + "\n")
    if pool:
        pool.close()
    faults = sum(n for cls, n in kinds.items() if cls not in NOT_FAULTS)
    print("%d cases (exact: %s), findings: %s; faults: %d" % (a.cases, exact_kinds, kinds or "none", faults))
    return 0


if __name__ == "__main__":
    sys.exit(main())

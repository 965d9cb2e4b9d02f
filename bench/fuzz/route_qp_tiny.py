"""Convex QPs of route_qp whose rows carry entries of 2e-9 .. 1e-7 beside
1 .. 1e10, free columns, equations with tiny terms and sides of 1e12 ..
1e15, judged as route_qp judges its cases (the exact rational active-set
solver, glpsol's rational simplex on the rows and rays, the KKT check of our
point and multipliers), with one class more:

- "tolerance-only bounded": an optimum of ours on an exactly unbounded QP
  whose point meets the model and whose steepest ray (L'd = 0, within the
  recession cone, largest entry 1) gains no more than the dual feasibility
  tolerance 1e-7 per unit: a column of cost -7e-8 in no row and without
  curvature is such a ray; the point is a KKT point within the tolerance
  (reported, not a fault; route_lp_scaled has the same class for LPs);
- "tolerance-only unbounded": Unbounded on an exactly infeasible QP whose
  point (that of the model passed directly) meets every row and bound within
  the feasibility tolerance 1e-7 beyond the rounding of its terms, while an
  exact ray of the QP (L'd = 0, in the recession cone, by glpsol's rational
  simplex) improves the objective: rows 5e-9 x0 = 0 and 0.5 x0 = 1 meet
  x0 = 2 within 1e-8 (route_lp_scaled's class of the same name; reported, not
  a fault);
- "infeasible beyond proof values": Infeasible on a QP whose rows and bounds
  hold points, but none with every |x_j| <= 1e12, the largest value the
  engine's infeasibility proofs carry (route_lp_scaled's class, by the
  rational simplex; reported, not a fault).

The Hessian stays route_qp's L L' of small integers scaled by powers of two
(exactly semidefinite in binary arithmetic); only the rows, sides, bounds and
linear costs are redrawn. Entries stay above small_matrix_value (1e-9) so the
model we hold is the model the oracle solves.

    python -m bench.fuzz.route_qp_tiny --seed 11320 --cases 200 [--jobs 2] [--out FILE]
"""
import math
import random
import shutil
import sys
import tempfile
import traceback

from bench.fuzz import common, route_lp_scaled, route_qp

INF = math.inf
TINY = [2e-9, -3e-9, 5e-9, 1e-8, -1e-8, 3e-8, -7e-8, 1e-7]
HUGE = [1e5, -1e6, 1e8, 3e9, -1e10, 2.5e7]
ORDINARY = [1.0, -1.0, 2.0, -3.0, 5.0, 0.5]
HUGE_SIDES = [1e12, -1e12, 2.5e13, 1e14, -7e14, 1e15]
ORDINARY_SIDES = [0.0, 1.0, -1.0, 2.5, -0.25, 100.0]


def _entry(rng):
    k = rng.random()
    return rng.choice(TINY) if k < 0.35 else rng.choice(HUGE) if k < 0.55 else rng.choice(ORDINARY)


def _side(rng):
    k = rng.random()
    return rng.choice(HUGE_SIDES) if k < 0.3 else rng.choice([1e-8, -2e-8, 0.0]) if k < 0.45 else \
        rng.choice(ORDINARY_SIDES)


def generate(rng):
    case = route_qp._generate(rng)
    n = case["n"]
    for j in range(n):
        k = rng.random()
        if k < 0.25:
            case["lower"][j], case["upper"][j] = -INF, INF
        elif k < 0.4:
            lo = rng.choice([0.0, -1.0, -1e6])
            case["lower"][j], case["upper"][j] = lo, lo + rng.choice([1.0, 1e6, 1e10, 1e-7])
    rows = []
    for _ in range(rng.randint(1, 4)):
        co = {str(j): float(_entry(rng)) for j in range(n) if rng.random() < 0.65}
        if not co:
            co[str(rng.randrange(n))] = float(rng.choice(TINY))
        kind = rng.choice(["eq", "eq", "range", "le", "ge"])
        a = float(_side(rng))
        lo, up = {"eq": (a, a), "range": (a, a + rng.choice([1e-8, 1.0, 1e6])), "le": (-INF, a),
                  "ge": (a, INF)}[kind]
        rows.append([lo, float(up), co])
    case["rows"] = rows
    case["cost"] = [float(rng.choice([0.0, 1.0, -1.0, 2.0]) if rng.random() < 0.6 else
                          rng.choice(TINY) if rng.random() < 0.5 else rng.choice([1e6, -1e8, -5.0]))
                    for _ in range(n)]
    case["tiny"] = True
    return case


DUAL_TOLERANCE = 1e-7


def steepest_ray_gain(case, folder):
    """How much the steepest ray of the QP (L'd = 0, each entry within [-1, 1],
    in the recession cone of the rows and bounds) lowers the objective, for
    the model's sense, by glpsol's rational simplex."""
    rays = route_qp.ray_model(route_qp.lp_part(case))
    L = case["factor"]
    for k in range(len(L[0]) if L else 0):
        co = {str(j): L[j][k] for j in range(case["n"]) if L[j][k] != 0}
        if co:
            rays["rows"].append([0.0, 0.0, co])
    status, gain = route_qp.exact_glpsol(rays, folder, "steepest")
    if status != "optimal":
        raise RuntimeError("the ray LP ended %s" % status)
    return -gain * case["sense"]


def tolerance_only_bounded(case, variant, expected, folder):
    """The note of an optimum of ours on an exactly unbounded QP that only the
    dual tolerance explains, or None."""
    if expected["status"] != "unbounded":
        return None
    word, obj, x, _ = route_qp.solve(case, variant, folder)
    if word != "optimal" or x is None or route_qp.point_violation(case, x):
        return None
    fall = steepest_ray_gain(case, folder)
    if not fall <= DUAL_TOLERANCE:
        return None
    return "ours: optimal %r at a point of the model; the steepest ray falls by %.3g per unit (dual tolerance " \
           "%g)" % (obj, fall, DUAL_TOLERANCE)


def unbounded_point(case):
    """The point of our Unbounded answer on the model passed directly, or None
    when that run answers otherwise or hands out no values."""
    s, st = route_qp.by_pass_model(case, {}, "triangle")
    if st != route_qp.OK:
        return None
    s.run()
    sol = s.getSolution()
    if s.getModelStatus() != route_qp.MS.kUnbounded or not sol.value_valid:
        return None
    return list(sol.col_value)


def tolerance_only_unbounded(case, folder):
    """The note of an Unbounded answer of ours on an exactly infeasible QP that
    only the feasibility tolerance explains, or None: the point of the model
    passed directly meets every row and bound within the tolerance beyond
    rounding, and an exact ray of the QP improves the objective."""
    x = unbounded_point(case)
    if x is None:
        return None
    worst, beyond = route_lp_scaled.violation(route_qp.lp_part(case), x)
    if not beyond <= route_lp_scaled.PTOL_EDGE:
        return None
    gain = steepest_ray_gain(case, folder)
    if not gain > 0:
        return None
    return "ours: unbounded at a point that meets every row and bound within %.3g beyond rounding (%.3g in all); " \
           "an exact ray of the QP gains %.3g per unit" % (beyond, worst, gain)


def unbounded_beyond_proof_values(case, folder):
    """The note of an Unbounded answer of ours on an exactly optimal QP whose
    optimum needs multipliers beyond the largest value the engine's proofs
    carry, or None: the point of the model passed directly meets every row
    and bound within the feasibility tolerance beyond rounding, and a ray of
    the QP (L'd = 0, each entry within [-1, 1], the bounds' recession cone
    held exactly) gains more than LARGEST_PROOF_VALUE (1e12) times what it
    moves rows towards their finite sides, by glpsol's rational simplex on
    that trade: no multipliers up to 1e12 prove the optimum (route_lp_scaled's
    class of the same name; a ray falling by 4 per unit that moves a row by
    4e-19 is one)."""
    x = unbounded_point(case)
    if x is None:
        return None
    beyond = route_qp.beyond_rounding(case, x)
    if not beyond <= route_lp_scaled.PTOL_EDGE:
        return None
    n = case["n"]
    big = route_lp_scaled.LARGEST_PROOF_VALUE
    rays = route_qp.ray_model(route_qp.lp_part(case))
    cost = list(rays["cost"])
    rows, extra = [], 0
    for lo, up, co in case["rows"]:
        co = dict(co)
        if lo > -INF:           # a'd >= -s
            co[str(n + extra)] = 1.0
            extra += 1
        if up < INF:            # a'd <= s
            co[str(n + extra)] = -1.0
            extra += 1
        rows.append([0.0 if lo > -INF else -INF, 0.0 if up < INF else INF, co])
    L = case["factor"]
    for k in range(len(L[0]) if L else 0):
        co = {str(j): L[j][k] for j in range(n) if L[j][k] != 0}
        if co:
            rows.append([0.0, 0.0, co])
    trade = dict(rays, n=n + extra, cost=cost + [case["sense"] * big] * extra,
                 lower=list(rays["lower"]) + [0.0] * extra, upper=list(rays["upper"]) + [INF] * extra,
                 rows=rows, integer=[False] * (n + extra), offset=0.0)
    status, value = route_qp.exact_glpsol(trade, folder, "proof-trade")
    if status != "optimal" or not case["sense"] * value < 0:
        return None
    return "ours: unbounded at a point that meets every row and bound within %.3g beyond rounding; a ray of the " \
           "QP gains more than %g times what it moves rows towards their sides (the trade's optimum %.3g): no " \
           "multipliers up to %g prove the optimum" % (beyond, big, value, big)


def run_case(args):
    seed, k = args
    case = generate(random.Random("qp-tiny:%d:%d" % (seed, k)))
    folder = tempfile.mkdtemp(prefix="qptiny-case-")
    out = []
    try:
        try:
            expected = route_qp.oracle(case, folder)
        except Exception as e:
            return k, case, "oracle-error", [("oracle", "oracle-error", "%s: %s" % (type(e).__name__, str(e)[:200]))]
        for variant in route_qp.variants(case):
            try:
                verdict, detail = route_qp.check(case, variant, expected, folder)
            except Exception as e:
                verdict, detail = "disagree", "raised %s: %s" % (type(e).__name__, traceback.format_exc(limit=2)[-300:])
            if verdict == "disagree":
                label = route_qp.known(case, variant, detail)
                verdict = "known" if label else verdict
            if verdict == "disagree" and detail.startswith("ours: optimal"):
                note = tolerance_only_bounded(case, variant, expected, folder)
                if note:
                    verdict, detail = "tolerance-only bounded", note
            if verdict == "disagree" and detail.startswith("ours: unbounded; exact: infeasible"):
                note = tolerance_only_unbounded(case, folder)
                if note:
                    verdict, detail = "tolerance-only unbounded", note
            if verdict == "disagree" and detail.startswith("ours: unbounded; exact: optimal"):
                note = unbounded_beyond_proof_values(case, folder)
                if note:
                    verdict, detail = "unbounded beyond proof values", note
            if verdict == "disagree" and detail.startswith("ours: infeasible;"):
                note = route_lp_scaled.infeasible_beyond_proof_values(route_qp.lp_part(case))
                if note:
                    verdict, detail = "infeasible beyond proof values", note
            if verdict not in ("agree",):
                out.append((variant, verdict, detail))
        return k, case, expected["status"], out
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main(argv=None):
    kinds, statuses, a = {}, {}, None
    for a, (k, case, status, found) in common.run_standalone_route(argv, __doc__, run_case):
        statuses[status] = statuses.get(status, 0) + 1
        common.write_findings(a, kinds, k, case, found)
    cases = a.cases if a else 0
    print("%d cases (exact: %s), findings: %s; disagreements: %d" % (cases, statuses, kinds or "none",
                                                                       kinds.get("disagree", 0)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

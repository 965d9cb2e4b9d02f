"""LPs and MIPs, easy and badly scaled, through every way into Tarvos:
`passModel` (column- and row-wise), `addVars`/`addRows`, the modelling
package's two `LinearModel`s and files we write (LP, free and fixed MPS) read by
`readModel`; against clp, cbc and glpsol on our own LP file.  Status and
objective are compared (relative tolerance) and our point is checked against
every bound, row and integrality."""
import contextlib
import math
import os
import re
import shutil
import sys
import tempfile
import types
from fractions import Fraction

import numpy as np

from palvex.zelkor_engine import tarvos

from bench.fuzz import exact_mip, peers, route_lp_scaled, route_mipmid, route_semi   # route_lp_scaled imports us: attributes only at call time
from bench.fuzz.common import AGREE, DISAGREE, REFUSED, SPLIT, exact_mip_optimum

INF = math.inf
MS = tarvos.TarvosModelStatus
OK = tarvos.TarvosStatus.kOk
TIME_LIMIT = 20.0
OPTION_SETS = {"default": {}, "nopresolve": {"presolve": "false"}, "primal": {"simplex_strategy": 4},
               "ipm": {"solver": "ipm"}, "gap0": {"mip_rel_gap": 0.0},
               "sip": {"simplex_strategy": 2, "simplex_max_concurrency": 2},
               "pami": {"simplex_strategy": 3, "simplex_max_concurrency": 2},
               "noscale": {"simplex_scale_strategy": 0, "presolve": "false"},
               "ipm-nocrossover": {"solver": "ipm", "run_crossover": "false"}}
OPTION_SETS.update(route_mipmid.OPTION_SETS)


# A peer gets this many seconds per call: the oracle of a case makes up to five
# calls (the model, then a zero objective and the relaxation to settle a split),
# and the fuzz takes a check silent for 90 s (60 s in the smoke test) as our hang.
PEER_SECONDS = 10.0
# seconds for the rational branch and bound that settles a split of the peers
SPLIT_EXACT_BUDGET = 10.0


class PeerTimeout(RuntimeError):
    """A peer ran past PEER_SECONDS: the oracle has no answer for this model."""


@contextlib.contextmanager
def peer_budget():
    """Every peer run inside is limited to PEER_SECONDS; a peer that runs past
    it raises PeerTimeout at the end (glpsol and cbc search some small MIPs with
    unbounded integer columns for ever, most often the zero-objective model that
    settles an infeasible/unbounded split)."""
    full = peers.run_peer
    slow = []

    def limited(cmd, timeout=60, **kw):
        r = full(cmd, timeout=min(timeout, PEER_SECONDS), **kw)
        if r is None:
            slow.append(" ".join(os.path.basename(str(c)) for c in cmd[:3]))
        return r

    peers.run_peer = limited
    try:
        yield
    finally:
        peers.run_peer = full
    if slow:
        raise PeerTimeout("peer ran past %g s: %s" % (PEER_SECONDS, "; ".join(slow)))


def peer_oracle(case, folder, mip):
    with peer_budget():
        answers = peers.solve_peers(case, folder, mip)
        return {"peers": {k: list(v) for k, v in answers.items()},
                "consensus": peers.consensus(answers, 1e-5, case, folder)}


def exact_lp_with_integers_fixed(case, x, folder, name):
    """glpsol's exact (rational) simplex on the model with its integer columns
    fixed at x rounded: ("infeasible", None) when no point of the rows and
    bounds is left (x then stands only on the feasibility tolerance),
    ("optimal", objective with the offset), or (other status, None)."""
    fixed = dict(case, integer=[False] * case["n"], lower=list(case["lower"]), upper=list(case["upper"]))
    for j in range(case["n"]):
        if case["integer"][j]:
            fixed["lower"][j] = fixed["upper"][j] = float(round(x[j]))
    return exact_optimum(fixed, folder, "fixed-%s.lp" % name)


def exact_optimum(model, folder, name="exact-objective.lp"):
    """glpsol's exact (rational) simplex on an LP: ("optimal", objective with the
    offset, every digit) or (other status, None)."""
    path = os.path.join(folder, name)
    peers.write_lp(model, path)
    raw = path + ".raw"
    status = peers.glpsol(path, model["n"], extra=["--exact", "-w", raw])[0]
    if status != "optimal":
        return status, None
    with open(raw) as f:       # "s bas ROWS COLS PRIMAL DUAL OBJECTIVE" holds every digit
        line = next((l for l in f if l.startswith("s ")), None)
    return ("optimal", float(line.split()[-1]) + model["offset"]) if line else ("error", None)


def term_rounding(size):
    """What rounding can leave in a sum whose terms' magnitudes add up to size:
    64 ulps of it (a row's activity, a reduced cost c - A'y)."""
    return 64 * sys.float_info.epsilon * size


def dual_tolerance_gap(model, x, duals, px, tol=1e-7):
    """How much our optimum may exceed the point px while every dual
    infeasibility of ours stays within tol: the objective difference along
    px - x is the duals' inner products with the moves, and only their wrongly
    signed parts (each at most tol) make it negative. A column or row is at a
    bound within 1e-7 relative to that bound, and a row also within the
    rounding of its terms (term_rounding of the sum of their magnitudes):
    beside terms of 1e9 no activity meets its side closer than about 1e-6, and
    a dual of the bound's sign there is no infeasibility, though a move onto
    the side gains the dual times the distance left. Column duals meet c - A'y
    to the rounding of its terms, and that residual on each column's move is
    allowed as well. None when a dual infeasibility exceeds tol, when a column
    dual misses c - A'y by more than tol beyond that rounding, or without
    duals or px."""
    if duals is None or px is None:
        return None
    col_dual, row_dual = duals
    sense = model["sense"]
    worst, slack = 0.0, 0.0

    def part(d, v, pv, lo, up, rounding=0.0):
        # d: the dual of a variable at value v in [lo, up], for a minimisation
        nonlocal worst, slack
        at_lo = lo > -INF and abs(v - lo) <= 1e-7 * (1 + abs(lo)) + rounding
        at_up = up < INF and abs(v - up) <= 1e-7 * (1 + abs(up)) + rounding
        bad = 0.0 if (at_lo and at_up) else max(0.0, -d) if at_lo else max(0.0, d) if at_up else abs(d)
        worst = max(worst, bad)
        slack += bad * abs(pv - v)
        # at a bound only within the tolerance or rounding: a move onto it
        # gains as much as the dual over that distance. Near both bounds (a
        # range narrower than the tolerance) the dual's sign names the bound
        # it belongs to: a move inside the range towards the other bound
        # loses what the dual gains (x1 in [0, 1e-7] at 0 with the dual
        # 1.5e14 gains nothing, not 1.5e7)
        if at_lo and at_up:
            slack += abs(d) * (abs(v - lo) if d > 0 else abs(v - up) if d < 0 else 0.0)
        elif at_lo or at_up:
            slack += abs(d) * (abs(v - lo) if at_lo else abs(v - up))

    for j in range(model["n"]):
        part(sense * col_dual[j], x[j], px[j], model["lower"][j], model["upper"][j])
    terms = [[] for _ in range(model["n"])]
    for i, (lo, up, co) in enumerate(model["rows"]):
        # activities exact (the identity behind the allowance is)
        act = float(sum(Fraction(a) * Fraction(x[int(j)]) for j, a in co.items()))
        pact = float(sum(Fraction(a) * Fraction(px[int(j)]) for j, a in co.items()))
        size = math.fsum(abs(a * x[int(j)]) for j, a in co.items())
        part(sense * row_dual[i], act, pact, lo, up, term_rounding(size))
        for j, a in co.items():
            terms[int(j)].append(Fraction(a) * Fraction(row_dual[i]))
    # The objective moves along px - x by the reduced costs c - A'y, which
    # our column duals meet only to the rounding of their terms: that
    # residual, on each column's move, is allowed too; a larger one is no
    # rounding, and the duals vouch for nothing.
    for j in range(model["n"]):
        reduced = float(Fraction(model["cost"][j]) - Fraction(col_dual[j]) - sum(terms[j]))
        size = abs(model["cost"][j]) + float(sum(abs(t) for t in terms[j]))
        if abs(reduced) > term_rounding(size) + tol:
            return None
        slack += abs(reduced) * abs(px[j] - x[j])
    return None if worst > tol else slack


# Rounding of a point's entries, relative to its largest entry: a few units
# of the double's rounding, as a backward-stable solve leaves them.
POINT_ROUNDING = 2.0 ** -50


def dual_sign_problems(case, x, duals, tol=1e-6):
    """A text naming the first dual of an optimum that breaks the sign rules at
    the point x, or the first reduced cost that is not c - A^T y; None when
    both hold. A variable (column or row activity) within the rounding of its
    terms of a bound may have a dual of that bound's sign, one strictly inside
    its bounds only a dual within tol; a fixed one any dual. Duals are taken
    as those of the minimisation (a maximisation's negated). A row activity is
    computed from the point, whose entries carry a rounding of a few units of
    the largest entry (that of a solve): a row also reaches that rounding
    times the sum of its |entries| (an entry of 1e5 on a column 3e-11 off, as
    basic values of 7e4 leave it, moves its row by 3e-6)."""
    col_dual, row_dual = duals
    sense = case["sense"]
    point_rounding = POINT_ROUNDING * max([1.0] + [abs(v) for v in x if math.isfinite(v)])

    def problem(name, d, v, mag, lo, up, reach=0.0):
        near = 1e-7 * (1 + mag) + reach
        at_lo = lo > -INF and abs(v - lo) <= near + 1e-7 * abs(lo)
        at_up = up < INF and abs(v - up) <= near + 1e-7 * abs(up)
        bad = 0.0 if (at_lo and at_up) else max(0.0, -d) if at_lo else max(0.0, d) if at_up else abs(d)
        if bad > tol:
            return "%s has the dual %.6g at the value %.12g in [%g, %g]" % (name, sense * d, v, lo, up)
        return None

    for j in range(case["n"]):
        found = problem("column %d" % j, sense * col_dual[j], x[j], abs(x[j]), case["lower"][j], case["upper"][j])
        if found:
            return found
    for i, (lo, up, co) in enumerate(case["rows"]):
        act = sum(a * x[int(j)] for j, a in co.items())
        mag = sum(abs(a * x[int(j)]) for j, a in co.items())
        reach = point_rounding * sum(abs(a) for a in co.values())
        found = problem("row %d" % i, sense * row_dual[i], act, mag, lo, up, reach)
        if found:
            return found
    for j in range(case["n"]):
        terms = [a * row_dual[i] for i, (_, _, co) in enumerate(case["rows"]) for k, a in co.items() if int(k) == j]
        reduced = case["cost"][j] - sum(terms)
        if abs(reduced - col_dual[j]) > tol * (1 + abs(case["cost"][j]) + sum(abs(t) for t in terms)):
            return "column %d has the dual %.12g, but its cost less A^T y is %.12g" % (j, col_dual[j], reduced)
    return None


def peer_points(model, folder, name):
    """{peer: point} of cbc and glpsol where each answers optimal on the model."""
    path = os.path.join(folder, name)
    peers.write_lp(model, path)
    points = {}
    for peer, (status, px) in (("cbc", peers.coin("cbc", path, model["n"])),
                               ("glpsol", peers.glpsol(path, model["n"], extra=["--nopresol"]))):
        if status == "optimal":
            points[peer] = px
    return points


def tolerance_only_optima(case, x, folder):
    """A note when our optimal point x (None when we found none) and every
    optimal point of cbc and glpsol are only tolerance-feasible (exactly
    infeasible with their integers fixed): on such a badly scaled MIP the
    optimum is an artefact of each solver's tolerances and the objectives do
    not decide who is right."""
    points = {"ours": x} if x is not None else {}
    try:
        with peer_budget():
            points.update(peer_points(case, folder, "points.lp"))
            if len(points) < (2 if x is not None else 1):
                return None
            if not all(exact_lp_with_integers_fixed(case, px, folder, name)[0] == "infeasible"
                       for name, px in points.items()):
                return None
    except PeerTimeout:
        return None
    return "[%s: each point is only tolerance-feasible, its LP with the integers fixed exactly infeasible " \
           "(glpsol --exact)]" % ", ".join(sorted(points))


def peer_integers_no_better(case, obj, tol, folder):
    """A note when the peers' better MIP objectives come from their printed
    points alone: the exact simplex on the model with each peer's integers
    fixed reaches no better objective than our obj (a peer point that is
    exactly infeasible with its integers counts for nothing). None when a
    peer's integers do better, or nothing exact is known."""
    exact = {}
    try:
        with peer_budget():
            for name, px in peer_points(case, folder, "better-points.lp").items():
                status, value = exact_lp_with_integers_fixed(case, px, folder, "better-" + name)
                if status == "optimal":
                    if case["sense"] * (value - obj) < -(tol * max(1.0, abs(obj)) + 1e-7):
                        return None
                    exact[name] = value
                elif status != "infeasible":
                    return None
    except PeerTimeout:
        return None
    if not exact:
        return None
    return "glpsol --exact with the peers' integers fixed: %s, no better than ours; the peers' objectives " \
           "come from points printed with too few digits" % ", ".join(
               "%s %r" % (name, value) for name, value in sorted(exact.items()))


def settle_optimal_split(case, expected, folder):
    """cbc and glpsol apart on a MIP, both optimal or one infeasible: the exact
    simplex with each optimal peer's integers fixed. The best of the exact
    objectives is an exactly feasible point's, so it becomes the oracle's
    optimum (a peer whose integers give a worse one stopped short, one whose
    integers leave no exact point stood on its tolerances, one that answered
    infeasible is refuted); a note when no peer's integers leave an exact
    point, None when nothing exact is known."""
    answers = expected["peers"]
    optimal = [name for name, v in answers.items() if v[0] == "optimal"]
    if len(answers) < 2 or not optimal or any(v[0] not in ("optimal", "infeasible") for v in answers.values()):
        return None
    exact = {}
    try:
        with peer_budget():
            points = peer_points(case, folder, "split-points.lp")
            if any(name not in points for name in optimal):
                return None
            points = {name: points[name] for name in optimal}
            for name, px in points.items():
                exact[name] = exact_lp_with_integers_fixed(case, px, folder, "split-" + name)
    except PeerTimeout:
        return None
    known = {name: v for name, (status, v) in exact.items() if status == "optimal"}
    if not known:
        return "[glpsol --exact with the peers' integers fixed: %s]" % ", ".join(
            "%s %s" % (name, status) for name, (status, _) in sorted(exact.items()))
    best = (max if case["sense"] == -1 else min)(known.values())
    # a peer that answered infeasible is refuted by the exact point of another's integers
    what = "exact at the peers' integers (%s)" % ", ".join(
        "%s %s" % (name, repr(known[name]) if name in known else exact[name][0] if name in exact else
                   "answered " + answers[name][0]) for name in sorted(answers))
    return {"peers": {what: ["optimal", best]}, "consensus": ("optimal", best)}


_WORSE = re.compile(r"^ours: optimal ([-+0-9.eE]+); peers: optimal \[([^\]]*)\]")


def restart_loses_optimum(case, variant, detail):
    """Whether our optimum is worse than every peer's and the same run with
    mip_allow_restart false reaches the peers' (the model that the variant
    solves, through passModel)."""
    m = _WORSE.match(detail)
    if not m:
        return False
    ours, values = float(m.group(1)), [float(v) for v in m.group(2).split(",")]
    best = min(values) if case["sense"] == 1 else max(values)
    if case["sense"] * (ours - best) <= 0:
        return False
    way, opt = variant.split("/")
    model = changed_model(case, case["change"]) if way.startswith("resolve-after") else \
        peers.fixed_model(case) if way == "file-mps-fixed" else case
    model = {k: v for k, v in model.items() if k not in ("nan", "change")}
    options = OPTION_SETS.get(opt, {})
    found = []
    for restart in (True, False):
        s, st = by_pass_model(model, dict(options, mip_allow_restart=restart))
        word, obj, x = run_solver(s) if st == OK else ("refused", None, None)
        found.append(obj if word == "optimal" else None)
    tol = 2e-4 * max(1.0, abs(best)) + 1e-7
    return found[0] is not None and found[1] is not None and case["sense"] * (found[0] - best) > tol and \
        abs(found[1] - best) <= tol


def absolute_violation(model, x):
    """The largest amount by which x leaves a column bound or a row side."""
    worst = 0.0
    for j, v in enumerate(x):
        worst = max(worst, model["lower"][j] - v, v - model["upper"][j])
    for lo, up, co in model["rows"]:
        a = sum(c * x[int(j)] for j, c in co.items())
        worst = max(worst, lo - a, a - up)
    return worst


def exact_status(case, folder):
    """glpsol's exact (rational) simplex on the LP as the oracle's file holds it."""
    path = os.path.join(folder, "exact.lp")
    peers.write_lp(case, path)
    try:
        with peer_budget():
            return peers.glpsol(path, case["n"], extra=["--exact"])[0]
    except PeerTimeout:
        return "timeout"


def exact_lp_answer(case, folder):
    """(status, objective with the offset or None) of an LP in exact arithmetic: glpsol --exact's
    status, and for an optimum the value of the rational simplex (bench.fuzz.exact_mip) when
    it agrees; None when the two do not give one answer."""
    status = exact_status(case, folder)
    if status in ("infeasible", "unbounded"):
        return status, None
    if status != "optimal":
        return None
    r = exact_mip.solve_lp([case["sense"] * v for v in case["cost"]], case["lower"], case["upper"], case["rows"])
    if r[0] != "optimal":
        return None
    return "optimal", case["sense"] * float(r[1]) + case["offset"]


def exactly_unbounded_at_peer_integers(case, folder):
    """Whether the LP left by fixing the integers at some peer's optimal point
    is unbounded in exact arithmetic (glpsol --exact): such a point is a
    feasible integer assignment with a ray of the continuous columns, so the
    MIP is unbounded however small the ray's slope."""
    try:
        with peer_budget():
            points = peer_points(case, folder, "unbounded-check.lp")
            return any(exact_lp_with_integers_fixed(case, px, folder, "ray-" + name)[0] == "unbounded"
                       for name, px in points.items())
    except PeerTimeout:
        return False


def tolerance_only_feasibility(case, folder):
    """Whether the points cbc and glpsol find for the MIP's rows and bounds
    (zero objective) are all only tolerance-feasible: with the integers fixed
    the LP is exactly infeasible (glpsol --exact). A MIP the peers call
    unbounded on such points alone may well be infeasible."""
    try:
        with peer_budget():
            points = peer_points(dict(case, cost=[0.0] * case["n"], offset=0.0), folder, "zero.lp")
            return bool(points) and all(exact_lp_with_integers_fixed(case, px, folder, "zero-" + name)[0] ==
                                        "infeasible" for name, px in points.items())
    except PeerTimeout:
        return False


# ---- models --------------------------------------------------------------------------------------

def _entry(rng, scaled):
    if scaled and rng.random() < 0.35:
        return rng.choice([1e5, -1e5, 1e-3, -1e-3, 7 / 3, -7 / 3])
    if rng.random() < 0.3:
        return round(rng.uniform(-9.99, 9.99), 2) or 1.0
    return float(rng.choice([-5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 6, 9]))


def _col_bounds(rng, integer):
    kind = rng.choice(["lower0", "lower0", "boxed", "free", "fixed", "upper", "lower"])
    a = rng.randint(-4, 3)
    b = a + rng.randint(1, 6)
    if not integer and rng.random() < 0.3:
        a, b = a + 0.5, b + 0.25
    return {"lower0": (0.0, INF), "boxed": (float(a), float(b)), "free": (-INF, INF), "fixed": (float(a), float(a)),
            "upper": (-INF, float(b)), "lower": (float(a), INF)}[kind]


def generate_model(rng, mip):
    n = rng.randint(1, 8)
    m = rng.randint(0, 7)
    scaled = rng.random() < 0.4
    integer = [mip and rng.random() < 0.6 for _ in range(n)]
    if mip and not any(integer):
        integer[rng.randrange(n)] = True
    lower, upper = [], []
    for j in range(n):
        lo, up = _col_bounds(rng, integer[j])
        if integer[j] and rng.random() < 0.7 and (lo == -INF or up == INF):
            lo, up = float(rng.randint(-3, 0)), float(rng.randint(1, 6))   # most integer columns boxed
        lower.append(lo)
        upper.append(up)
    cost = [float(rng.choice([-5, -3, -2, -1, 0, 1, 2, 3, 4])) if rng.random() < 0.8 else _entry(rng, scaled)
            for _ in range(n)]
    rows = []
    for _ in range(m):
        density = rng.uniform(0.3, 0.9)
        coeffs = {str(j): _entry(rng, scaled) for j in range(n) if rng.random() < density}
        if not coeffs and rng.random() < 0.8:
            coeffs = {str(rng.randrange(n)): _entry(rng, scaled)}
        kind = rng.choice(["le", "ge", "eq", "range", "le", "ge", "free"] if rng.random() < 0.1 else
                          ["le", "ge", "eq", "range", "le", "ge"])
        a = float(rng.randint(-9, 9)) if rng.random() < 0.8 else round(rng.uniform(-9, 9), 3)
        if scaled and rng.random() < 0.2:
            a *= 1e4
        b = a + rng.choice([0.5, 1, 2, 5, 10])
        lo, up = {"le": (-INF, b), "ge": (a, INF), "eq": (a, a), "range": (a, b), "free": (-INF, INF)}[kind]
        rows.append([lo, up, coeffs])
    return {"n": n, "cost": cost, "lower": lower, "upper": upper, "rows": rows, "integer": integer,
            "sense": rng.choice([1, -1]), "offset": float(rng.choice([0, 0, 3, -2.5]))}


# ---- ways into the solver ------------------------------------------------------------------------

def new_solver(options):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("time_limit", TIME_LIMIT)
    for k, v in options.items():
        if s.setOptionValue(k, v) != OK:
            raise RuntimeError("option %s=%r refused" % (k, v))
    return s


def csc(model):
    start, index, value = [], [], []
    for j in range(model["n"]):
        start.append(len(index))
        for i, (_, _, coeffs) in enumerate(model["rows"]):
            if str(j) in coeffs:
                index.append(i)
                value.append(coeffs[str(j)])
    return start, index, value


def csr(model):
    start, index, value = [], [], []
    for lo, up, coeffs in model["rows"]:
        start.append(len(index))
        for j in sorted(coeffs, key=int):
            index.append(int(j))
            value.append(coeffs[j])
    return start, index, value


def by_pass_model(model, options, rowwise=False, nan=None):
    s = new_solver(options)
    start, index, value = csr(model) if rowwise else csc(model)
    cost, lower, upper = (np.array(model[k], float) for k in ("cost", "lower", "upper"))
    rl = np.array([r[0] for r in model["rows"]], float)
    ru = np.array([r[1] for r in model["rows"]], float)
    value = np.array(value, float)
    if nan is not None:
        target = {"cost": cost, "lower": lower, "value": value, "row_upper": ru}[nan]
        (target if target.size else cost)[0] = math.nan     # a model without rows or entries: the cost
    st = s.passModel(model["n"], len(model["rows"]), len(index), 2 if rowwise else 1, model["sense"],
                     model["offset"], cost, lower, upper, rl, ru, np.array(start, dtype=np.int32),
                     np.array(index, dtype=np.int32), value, np.array(model["integer"], dtype=np.int32))
    return s, st


def by_adds(model, options):
    s = new_solver(options)
    n = model["n"]
    assert s.addVars(n, np.array(model["lower"], float), np.array(model["upper"], float)) == OK
    assert s.changeColsCost(n, np.arange(n, dtype=np.int32), np.array(model["cost"], float)) == OK
    if model["rows"]:
        start, index, value = csr(model)
        assert s.addRows(len(model["rows"]), np.array([r[0] for r in model["rows"]], float),
                         np.array([r[1] for r in model["rows"]], float), len(index),
                         np.array(start, dtype=np.int32), np.array(index, dtype=np.int32),
                         np.array(value, float)) == OK
    if any(model["integer"]):
        assert s.changeColsIntegrality(n, np.arange(n, dtype=np.int32),
                                       np.array(model["integer"], dtype=np.uint8)) == OK
    if model["sense"] == -1:
        assert s.changeObjectiveSense(tarvos.ObjSense.kMaximize) == OK
    if model["offset"]:
        assert s.changeObjectiveOffset(model["offset"]) == OK
    return s, OK


def by_file(model, options, kind, folder):
    path = os.path.join(folder, "ours." + ("lp" if kind == "lp" else "mps"))
    if kind == "lp":
        peers.write_lp(model, path, with_offset=True)
    else:
        peers.write_mps(model, path, fixed=(kind == "mps-fixed"))
    s = new_solver(dict(options, mps_parser_type_free=(kind != "mps-fixed")))
    st = s.readModel(path)
    # kWarning: the file read with entries dropped as documented (a free row
    # written as a second N row, which the fixed reader drops with a warning).
    if st not in (OK, tarvos.TarvosStatus.kWarning):
        return s, st
    st = OK
    if model["sense"] == -1 and kind != "lp":     # our MPS files hold the negated minimisation
        return s, "negated"
    return s, st


def changed_model(model, change):
    m = {k: (list(v) if isinstance(v, list) else v) for k, v in model.items()}
    m["rows"] = [list(r) for r in model["rows"]]
    kind = change[0]
    if kind == "col_bounds":
        m["lower"][change[1]], m["upper"][change[1]] = change[2], change[3]
    elif kind == "row_bounds":
        m["rows"][change[1]][0], m["rows"][change[1]][1] = change[2], change[3]
    elif kind == "cost":
        m["cost"][change[1]] = change[2]
    elif kind == "add_row":
        m["rows"].append([change[1], change[2], change[3]])
    elif kind == "sense":
        m["sense"] = -m["sense"]
    return m


def apply_change(s, change):
    kind = change[0]
    if kind == "col_bounds":
        st = s.changeColBounds(change[1], change[2], change[3])
    elif kind == "row_bounds":
        st = s.changeRowBounds(change[1], change[2], change[3])
    elif kind == "cost":
        st = s.changeColCost(change[1], change[2])
    elif kind == "add_row":
        co = change[3]
        idx = sorted(co, key=int)
        st = s.addRow(change[1], change[2], len(idx), np.array([int(j) for j in idx], dtype=np.int32),
                      np.array([co[j] for j in idx], float))
    else:
        sense = s.getLp().sense_
        st = s.changeObjectiveSense(tarvos.ObjSense.kMinimize if sense == tarvos.ObjSense.kMaximize
                                    else tarvos.ObjSense.kMaximize)
    if st != OK:
        raise RuntimeError("the change %r was refused: %s" % (change, st))


def run_solver(s):
    """(status word, objective, x) of a solver holding a model."""
    st = s.run()
    ms = s.getModelStatus()
    word = {MS.kOptimal: "optimal", MS.kInfeasible: "infeasible", MS.kUnbounded: "unbounded",
            MS.kUnboundedOrInfeasible: "inf-or-unb"}.get(ms, "status %s (run %s)" % (ms.name, st.name))
    if word == "unbounded":
        _, has_ray, ray = s.getPrimalRay()
        LAST_UNBOUNDED[:] = [(list(s.getSolution().col_value), list(ray) if has_ray else None)]
    if word != "optimal":
        return word, None, None
    sol = s.getSolution()
    x = list(sol.col_value)
    if sol.dual_valid:
        LAST_DUALS[:] = [(list(sol.col_dual), list(sol.row_dual))]
    info = s.getInfo()
    LAST_BOUND[:] = [info.mip_dual_bound]
    return word, info.objective_function_value, x


def growth_tolerance_note(case, opt, want):
    """The dual simplex that refuses every pivot below its growth tolerance ends "Dual phase-1
    not solved" with a Solve error; when the same run with the tolerance lowered reaches the
    peers' verdict, that refusal is named as the cause."""
    options = dict(OPTION_SETS.get(opt, {}), dual_simplex_pivot_growth_tolerance=1e-12)
    s, st = by_pass_model(case, options)
    if st != tarvos.TarvosStatus.kOk:
        return ""
    word, obj, x = run_solver(s)
    if word != want or (word == "optimal" and peers.violation(case, x)):
        return ""
    return " [with dual_simplex_pivot_growth_tolerance 1e-12: %s, as the peers]" % word


LAST_DUALS = []        # the duals of the last optimum run_solver read, when it had them
LAST_BOUND = []        # the MIP dual bound of that optimum
LAST_UNBOUNDED = []    # the point and primal ray (None without one) of the last Unbounded answer
# the ways whose solver holds the columns and rows in the model's own order
DUALS_IN_USER_ORDER = {"passModel", "passModel-rowwise", "adds", "resolve-after-row_bounds", "resolve-after-col_bounds",
                       "resolve-after-cost", "resolve-after-add_row", "resolve-after-sense"}


def _columns(package, model, options, declare, declare_empty):
    """A LinearModel of the package with the options set and one variable per column; before every
    second column an empty variable (a dimension of size 0, of the kinds in turn), which owns no
    column and changes nothing. Returns the model, the columns and the empty variables."""
    lm = package.LinearModel()
    for k, v in dict(options, time_limit=TIME_LIMIT).items():
        lm._tarvos_model.setOptionValue(k, v)
    kinds = [package.VariableType.INTEGER if i else package.VariableType.REAL for i in model["integer"]]
    cols, empty = [], []
    all_kinds = [package.VariableType.REAL, package.VariableType.INTEGER, package.VariableType.BINARY]
    for j in range(model["n"]):
        if j % 2 == 1:
            empty.append(declare_empty(lm, "z%d" % j, all_kinds[(j // 2) % 3]))
        cols.append(declare(lm, "c%d" % j, kinds[j], model["lower"][j], model["upper"][j]))
    return lm, cols, empty


def _linear_parser(model, options):
    from palvex.fm_encoder import linear_parser as package
    SumIt = package.SumIt
    lm, cols, empty = _columns(package, model, options,
                               lambda lm, name, t, lo, up: lm.get_variables(name, t, lo, up)[()],
                               lambda lm, name, t: lm.get_variables(name, t, 0, 1, i=0))
    i = lm.get_indexes(["i"])
    for r, (lo, up, coeffs) in enumerate(model["rows"]):
        e = SumIt([a * cols[int(j)] for j, a in sorted(coeffs.items(), key=lambda t: int(t[0]))])
        if empty and r % 2 == 1:
            e = e + package.Sum(empty[r % len(empty)][i], i=range(0))     # an empty sum
        if lo == up:
            lm.add_constraint(e, eq=lo)
        elif lo > -INF and up < INF:
            lm.add_constraint(e <= up, lo=lo)
        elif lo > -INF:
            lm.add_constraint(e >= lo)
        elif up < INF:
            lm.add_constraint(e <= up)
    lm.add_target(SumIt([c * cols[j] for j, c in enumerate(model["cost"])]) + model["offset"],
                  minimization=model["sense"] == 1)
    return lm, ["c%d" % j for j in range(model["n"])]


def _linear_parser2(model, options):
    from palvex.fm_encoder import linear_parser2 as package
    lm, cols, empty = _columns(package, model, options,
                               lambda lm, name, t, lo, up: lm.get_variable(name, t, lo, up, i=1),
                               lambda lm, name, t: lm.get_variable(name, t, 0, 1, i=2, j=0))
    for r, (lo, up, coeffs) in enumerate(model["rows"]):
        items = sorted(coeffs.items(), key=lambda t: int(t[0]))
        e = cols[int(items[0][0])][0] * items[0][1]
        for j, a in items[1:]:
            e = e + cols[int(j)][0] * a
        if empty and r % 2 == 1:
            e = e + package.sumexp(empty[r % len(empty)][1, :])      # an empty sum
        if lo == up:
            lm.add_constraint(e, equation_bound=lo)
        else:
            lm.add_constraint(e, lower_bound=lo if lo > -INF else None, upper_bound=up if up < INF else None)
    target = cols[0][0] * model["cost"][0]
    for j in range(1, model["n"]):
        target = target + cols[j][0] * model["cost"][j]
    lm.add_target(target + model["offset"], model["sense"] == 1)
    return lm, ["c%d" % j for j in range(model["n"])]


def by_fm(model, options, which):
    from palvex.fm_encoder._exceptions import SolverError
    from palvex.fm_encoder.linear_parser import SolutionStatus
    build = _linear_parser if which == "linear_parser" else _linear_parser2
    lm, names = build(model, options)
    try:
        status = lm.solve()
    except SolverError as e:
        text = str(e)
        if "kUnbounded" in text and "OrInfeasible" not in text:
            return "unbounded", None, None
        if "kUnboundedOrInfeasible" in text:
            return "inf-or-unb", None, None
        if "(model status kInfeasible)" in text:        # linear_parser's way of saying infeasible
            return "infeasible", None, None
        return "SolverError: " + text[:200], None, None
    if status.name == "INFEASIBLE":
        return "infeasible", None, None
    if status.name != "OPTIMAL":
        return "solve() %s" % status.name, None, None
    x = []
    try:
        for name in names:
            v = np.asarray(lm.get_result(name), dtype=float).ravel()
            x.append(float(v[0]))
    except SolverError as e:
        if "do not fit into int32" in str(e):     # the package's integer variables are int32
            return "int32-refused", float(lm.objective_value), None
        raise
    return "optimal", float(lm.objective_value), x


# ---- the route -----------------------------------------------------------------------------------

class Route:
    PEERS = ("clp", "cbc", "glpsol")

    def __init__(self, name):
        self.NAME = name
        self.mip = name == "mip"

    def generate(self, rng):
        model = generate_model(rng, self.mip)
        model["nan"] = rng.choice(["cost", "lower", "value", "row_upper"]) if rng.random() < 0.04 else None
        model["change"] = self._change(rng, model)
        # drawn after everything else: the other cases of a seed stay as they were
        if self.mip and rng.random() < route_semi.SHARE:
            route_semi.add_semi(rng, model)
        if self.mip:
            # the last draw: a share of the cases is a mid-size structured MIP instead
            mid = route_mipmid.maybe_mid(rng)
            if mid is not None:
                model, own = mid
                model["nan"] = None
                model["change"] = self._change(own, model)
        return model

    @staticmethod
    def _change(rng, model):
        """A change made after a first solve, to be solved again from the kept basis."""
        kind = rng.choice(["col_bounds", "row_bounds", "cost", "add_row", "sense"] if model["rows"] else
                          ["col_bounds", "cost", "add_row", "sense"])
        j = rng.randrange(model["n"])
        if kind == "col_bounds":
            lo = float(rng.randint(-4, 2))
            return [kind, j, lo, lo + float(rng.choice([0, 1, 3]))]
        if kind == "row_bounds":
            i = rng.randrange(len(model["rows"]))
            lo = float(rng.randint(-9, 9))
            return [kind, i, lo if rng.random() < 0.7 else -INF, lo + float(rng.choice([0, 2, 5]))]
        if kind == "cost":
            return [kind, j, float(rng.randint(-5, 5))]
        if kind == "add_row":
            co = {str(k): float(rng.choice([-2, -1, 1, 2, 3])) for k in range(model["n"]) if rng.random() < 0.6} or \
                {str(j): 1.0}
            lo = float(rng.randint(-6, 6))
            return [kind, lo, lo + float(rng.choice([1, 4, INF])), co]
        return [kind]

    def variants(self, case):
        if route_semi.is_semi(case):
            return route_semi.variants(case)
        ways = ["passModel", "passModel-rowwise", "adds", "file-lp", "file-mps", "file-mps-fixed"]
        nonempty = all(r[2] for r in case["rows"])
        if nonempty and case["n"]:
            ways += ["linear_parser", "linear_parser2"]
        opts = ["default", "gap0", "nopresolve"] if self.mip else \
            ["default", "nopresolve", "primal", "ipm", "pami", "sip", "noscale", "ipm-nocrossover"]
        out = ["%s/%s" % (w, "default") for w in ways] + ["passModel/%s" % o for o in opts if o != "default"]
        if route_mipmid.is_mid(case):
            out += route_mipmid.variants(case)
        if case.get("change"):
            out.append("resolve-after-%s/default" % case["change"][0])
        if case.get("nan") and case["nan"] != "value" or (case.get("nan") == "value" and any(r[2] for r in case["rows"])):
            out.append("passModel-nan/" + case["nan"])
        return out

    def oracle(self, case, folder):
        if route_semi.is_semi(case):
            return route_semi.oracle(case, folder, self._plain_oracle)
        return peer_oracle(case, folder, self.mip)

    def _plain_oracle(self, model, folder):
        return peer_oracle(model, folder, self.mip)

    def solve(self, case, variant, folder):
        way, opt = variant.split("/")
        if way.startswith("resolve-after"):
            s, st = by_pass_model(case, {})
            run_solver(s)
            apply_change(s, case["change"])
            return run_solver(s)
        if way == "passModel-nan":
            return None
        options = OPTION_SETS[opt]
        if way in ("linear_parser", "linear_parser2"):
            return by_fm(case, options, way)
        if way == "passModel":
            s, st = by_pass_model(case, options)
        elif way == "passModel-rowwise":
            s, st = by_pass_model(case, options, rowwise=True)
        elif way == "adds":
            s, st = by_adds(case, options)
        else:
            s, st = by_file(case, options, way[5:], folder)
        if st not in (OK, "negated"):
            return "input refused (%s)" % getattr(st, "name", st), None, None
        word, obj, x = run_solver(s)
        if st == "negated" and obj is not None:
            obj = -obj
            LAST_BOUND[:] = [-b for b in LAST_BOUND]
        return word, obj, x

    def check(self, case, variant, expected, folder):
        if route_semi.is_semi(case):
            try:
                return route_semi.check(case, variant, expected, folder, new_solver, run_solver, OPTION_SETS,
                                        self._plain_oracle)
            except PeerTimeout as e:
                return REFUSED, "oracle failed: %s" % e
        if variant.startswith("passModel-nan/"):
            try:
                s, st = by_pass_model(case, {}, nan=variant.split("/")[1])
            except ValueError:
                return AGREE, "ValueError"
            if st == tarvos.TarvosStatus.kError:
                return AGREE, "kError"
            word, obj, x = run_solver(s)
            return DISAGREE, "passModel with NaN in %s answered %s, then run: %s %s" % (
                variant.split("/")[1], st.name, word, obj)
        if variant.startswith("file-mps-fixed"):
            cut = peers.fixed_model(case)
            if cut != case:          # the file holds other numbers: the peers solve those
                case = cut
                try:
                    expected = peer_oracle(case, folder, self.mip)
                except PeerTimeout as e:
                    return REFUSED, "oracle failed: %s" % e
        given = case
        # a peer's optimal point is checked against the model: the rows and bounds have a point
        feasible_before = any(v[0] == "optimal" for v in expected["peers"].values())
        if variant.startswith("resolve-after"):
            case = changed_model(case, case["change"])
            try:
                expected = peer_oracle(case, folder, self.mip)
            except PeerTimeout as e:
                return REFUSED, "oracle failed: %s" % e
        cons = expected["consensus"]
        if variant.startswith("resolve-after-cost") and feasible_before and cons and cons[0] == "infeasible":
            # a new objective leaves the rows and bounds as they were
            return SPLIT, "peers: a checked optimal point before the cost change, infeasible after it"
        LAST_DUALS.clear()
        LAST_BOUND.clear()
        LAST_UNBOUNDED.clear()
        word, obj, x = self.solve(given if variant.startswith("resolve-after") else case, variant, folder)
        duals = LAST_DUALS[0] if LAST_DUALS and variant.split("/")[0] in DUALS_IN_USER_ORDER else None
        if word == "int32-refused":
            # the optimum reached but an integer value has no int32 form: a refusal with its reason
            return REFUSED, "an integer value beyond int32 (objective %r)" % obj
        if word == "optimal":
            bad = peers.violation(case, x)
            if bad:
                return DISAGREE, "our optimal point breaks the model: %s (peers: %s)" % (bad, cons and cons[0])
        note = ""
        if cons is None and self.mip:
            settled = settle_optimal_split(case, expected, folder)
            if isinstance(settled, str):
                note = " " + settled
            elif settled is not None:
                expected, cons = settled, settled["consensus"]
        if cons is None and self.mip:
            # cbc and glpsol apart (one unbounded, the other optimal; or no peer's integers
            # leave an exact point) and no peer point settles it: the rational branch and bound
            # decides where it can, once per model
            if "exact-mip" not in expected:
                expected["exact-mip"] = exact_mip_optimum(case["sense"], case["cost"], case["lower"],
                                                          case["upper"], case["integer"], case["rows"],
                                                          case["offset"], budget=SPLIT_EXACT_BUDGET)
            status, value = expected["exact-mip"]
            if status is not None:
                expected = dict(expected, peers={"exact branch and bound (peers %s)" % expected["peers"]:
                                                 [status, value]}, consensus=(status, value))
                cons = expected["consensus"]
        if cons is None and not self.mip:
            # the peers apart on an LP (clp optimal, cbc and glpsol unbounded): glpsol's exact
            # simplex decides, and for an optimum the rational simplex gives the value
            if "exact-lp" not in expected:
                expected["exact-lp"] = exact_lp_answer(case, folder)
            if expected["exact-lp"] is not None:
                status, value = expected["exact-lp"]
                expected = dict(expected, peers={"exact simplex (peers %s)" % expected["peers"]: [status, value]},
                                consensus=(status, value))
                cons = expected["consensus"]
        if cons is None:
            return SPLIT, "peers: %s%s" % (expected["peers"], note)
        want, best = cons
        if word == "inf-or-unb" and want in ("infeasible", "unbounded"):
            return AGREE, "infeasible or unbounded"
        if word != want and not self.mip and word in ("optimal", "infeasible", "unbounded") and \
                want in ("optimal", "infeasible", "unbounded"):
            exact = exact_status(case, folder)
            if exact == word:
                return SPLIT, "peers: %s; glpsol --exact: %s, as ours" % (want, exact)
            if word == "unbounded" and exact == "infeasible" == want and LAST_UNBOUNDED and \
                    variant.split("/")[0] in DUALS_IN_USER_ORDER:
                note = route_lp_scaled.tolerance_only_unbounded(case, *LAST_UNBOUNDED[0])
                if note:
                    return SPLIT, "ours: unbounded, a tolerance answer on a model infeasible by less than the " \
                                  "feasibility tolerance: %s; peers and glpsol --exact: infeasible" % note
        if word != want:
            if self.mip and word == "infeasible" and want == "unbounded" and tolerance_only_feasibility(case, folder):
                return SPLIT, "peers: unbounded on points that are only tolerance-feasible (glpsol --exact, " \
                              "integers fixed)"
            if self.mip and word == "unbounded" and want == "optimal" and exactly_unbounded_at_peer_integers(case, folder):
                return SPLIT, "peers: optimal; glpsol --exact with a peer's integers fixed: unbounded (a ray " \
                              "whose slope is within the peers' dual tolerance)"
            extra = ""
            if x is not None:
                extra = " (our objective %r)" % obj
            if self.mip and word in ("infeasible", "inf-or-unb") and want == "optimal":
                note = tolerance_only_optima(case, None, folder)
                extra += " " + note if note else ""
            if not self.mip and "kSolveError" in word and variant.split("/")[0] == "passModel":
                extra += growth_tolerance_note(case, variant.split("/")[1], want)
            if not self.mip and "kUnknown" in word and want in ("optimal", "infeasible", "unbounded"):
                # undecided where the peers agree: the exact simplex says whether their verdict
                # is the model's or only their tolerances'
                exact = exact_status(case, folder)
                if exact != want and exact in ("optimal", "infeasible", "unbounded"):
                    extra += " [glpsol --exact: %s, not the peers' %s]" % (exact, want)
            if not self.mip and word == "optimal" and want == "infeasible":
                worst = absolute_violation(case, x)
                if worst <= 1e-7 and exact_status(case, folder) == "infeasible":
                    extra += " [our point meets the rows and bounds within the feasibility tolerance 1e-7 only " \
                             "(largest violation %.3g); glpsol --exact: infeasible]" % worst
            return DISAGREE, "ours: %s%s; peers: %s%s" % (word, extra, want, "" if best is None else " %r" % best)
        if want != "optimal":
            return AGREE, ""
        bad = peers.violation(case, x)
        if bad:
            return DISAGREE, "our optimal point breaks the model: %s" % bad
        if duals is not None and not self.mip:
            bad = dual_sign_problems(case, x, duals)
            if bad:
                return DISAGREE, "our optimal duals break the sign rules: %s" % bad
        mine = peers.objective(case, x)
        if abs(mine - obj) > 1e-6 * max(1.0, abs(obj)) + 1e-7:
            return DISAGREE, "the objective %r we report is not that of our point (%r)" % (obj, mine)
        tol = 1e-6 if not self.mip or variant.endswith("gap0") else 2e-4     # the default mip_rel_gap is 1e-4
        values = [v[1] for v in expected["peers"].values() if v[0] == "optimal"]
        if all(abs(obj - b) > tol * max(1.0, abs(b)) + 1e-7 for b in values) and \
                not min(values) <= obj <= max(values):
            detail = "ours: optimal %r; peers: optimal %s" % (obj, values)
            note = None
            if not self.mip:
                note = self.explain_lp_objective(case, obj, x, duals, values, tol, folder)
                if note and note.startswith("glpsol --exact"):
                    return SPLIT, detail + " [" + note + "]"
            if self.mip:
                note = tolerance_only_optima(case, x, folder)
                best = min(values) if case["sense"] == 1 else max(values)
                if note is None and case["sense"] * (obj - best) > 0:
                    refuted = peer_integers_no_better(case, obj, tol, folder)
                    if refuted:
                        return SPLIT, detail + " [" + refuted + "]"
                if note is None and case["sense"] * (obj - best) < 0:
                    # better than every peer: the exact optimum at our integers says
                    # whether the gain is more than our point's tolerance violation
                    status, exact = exact_lp_with_integers_fixed(case, x, folder, "ours")
                    if status == "optimal" and abs(exact - best) <= tol * max(1.0, abs(best)) + 1e-7:
                        note = "[our integers give exactly the peers' optimum (glpsol --exact: %r): the rest " \
                               "is our point's tolerance violation]" % exact
                    elif status == "optimal" and abs(exact - obj) <= tol * max(1.0, abs(obj)) + 1e-7:
                        # a point that exactly meets the model and beats every peer: the peers
                        # stopped short of the optimum (or printed their points too coarsely)
                        return SPLIT, detail + " [our integers give exactly our objective (glpsol --exact: %r), " \
                                               "better than every peer's]" % exact
                    elif status == "infeasible":
                        note = "[our integers leave no exact point (glpsol --exact): our optimum stands on the " \
                               "feasibility tolerance alone, largest violation %.3g]" % absolute_violation(case, x)
                    elif status == "optimal" and case["sense"] * (exact - best) > 0:
                        note = "[glpsol --exact at our integers: %r, worse than the peers' optimum: our point " \
                               "gains only through its tolerance violations (largest %.3g)]" % (
                                   exact, absolute_violation(case, x))
            return DISAGREE, detail + (" " + note if note else "")
        if self.mip and LAST_BOUND and math.isfinite(LAST_BOUND[0]) and \
                case["sense"] * (LAST_BOUND[0] - obj) > 1e-6 * max(1.0, abs(obj)) + 1e-6:
            # the optimum agrees, but the bound the search proved passes it: a cut, a
            # fixing or a pruned node took away more than the rows allow
            return DISAGREE, "our dual bound %r is beyond our optimum %r (peers: optimal %s)" % (
                LAST_BOUND[0], obj, values)
        return AGREE, ""

    def explain_lp_objective(self, case, obj, x, duals, values, tol, folder):
        """Why our LP optimum differs from every peer's, when the exact simplex or
        our own duals say it: the peers' objectives are recomputed from points
        printed with few digits, and a warm start can end at an optimum that
        holds within the dual feasibility tolerance only."""
        try:
            with peer_budget():
                status, exact = exact_optimum(case, folder)
                if status == "optimal" and abs(obj - exact) <= tol * max(1.0, abs(exact)) + 1e-7:
                    return "glpsol --exact: %r, as ours; the peers' points are printed with too few digits" % exact
                points = peer_points(case, folder, "objective-points.lp")
        except PeerTimeout:
            return None
        if status != "optimal":
            return None
        gap = case["sense"] * (obj - exact)
        for peer, px in points.items():
            slack = dual_tolerance_gap(case, x, duals, px)
            if slack is not None and gap <= 1.01 * slack + 1e-9 * max(1.0, abs(exact)):
                if gap > 1e-5 * max(1.0, abs(exact)):
                    # the tolerance explains it, but the optimum missed is the user's loss all the same
                    return ("[far from the optimum within the dual tolerance: glpsol --exact %r; our duals' "
                            "infeasibilities times the moves to %s's point allow %.3g, the gap is %.3g]"
                            % (exact, peer, slack, gap))
                return ("[within the dual tolerance: glpsol --exact %r; our duals' infeasibilities (each at most "
                        "1e-7) times the moves to %s's point allow %.3g, the gap is %.3g]" % (exact, peer, slack, gap))
        return None

    def known(self, case, variant, detail):
        if route_semi.is_semi(case):
            if "the rest is our point's tolerance violation" in detail:
                return "MIP optimum better than the exact one by the tolerance violation of our point"
            return None
        if variant.startswith("passModel-nan"):
            return "passModel with NaN"
        solved = changed_model(case, case["change"]) if variant.startswith("resolve-after") else case
        if not self.mip and peers_unbounded_refuted(solved, detail):
            return PEERS_FALSE_UNBOUNDED
        if not self.mip and variant.endswith("/noscale") and "kSolveError" in detail:
            # the unscaled dual simplex refuses pivots below its growth tolerance, or meets duals
            # near 4e9 where the tolerance vanishes, and ends "Dual phase-1 not solved" or with its
            # "excessive dual values" message: a failure reported as one, no answer given
            return "unscaled dual simplex ends Solve error on a badly scaled LP"
        if not self.mip and "kSolveError" in detail and "[with dual_simplex_pivot_growth_tolerance 1e-12" in detail:
            return "dual simplex refuses every pivot below its growth tolerance: Solve error on a badly scaled LP"
        if not self.mip and "within the feasibility tolerance 1e-7 only" in detail:
            return "an exactly infeasible LP answered optimal at a point within the feasibility tolerance"
        if not self.mip and "kUnknown" in detail and "[glpsol --exact: " in detail:
            # the peers' verdict stands on their tolerances (an LP feasible only at values
            # near 1e15, say): ours is undecided, which is no answer either
            return "LP undecided where glpsol --exact refutes the peers' verdict"
        if not self.mip and "[within the dual tolerance" in detail:
            return "an LP optimum that holds within the dual feasibility tolerance only"
        if self.mip and variant.endswith("gap0") and "TimeLimit" in detail:
            return "MIP stuck with mip_rel_gap 0"
        if self.mip and "the rest is our point's tolerance violation" in detail:
            return "MIP optimum better than the exact one by the tolerance violation of our point"
        if self.mip and ("our optimum stands on the feasibility tolerance alone" in detail or
                         "gains only through its tolerance violations" in detail):
            # a violation within the feasibility tolerance on a row or bound with entries
            # far apart (1e-5 against 1e5) is worth a whole unit of the model's own scale
            return "MIP optimum better than the peers' only through our point's tolerance violations on a " \
                   "badly scaled row (exact optimum at our integers no better than the peers')"
        if self.mip and "each point is only tolerance-feasible" in detail and detail.startswith(("ours: infeasible", "ours: inf-or-unb")):
            return "badly scaled MIP answered infeasible where the peers' optima exist only within tolerances"
        if self.mip and "each point is only tolerance-feasible" in detail:
            return "badly scaled MIP whose optima are tolerance artefacts (no exact point at any solver's integers)"
        if self.mip and variant.endswith("nopresolve") and "TimeLimit" in detail and "peers: infeasible" in detail \
                and any(i and (lo == -INF or up == INF) for i, lo, up in zip(case["integer"], case["lower"],
                                                                             case["upper"])):
            # branch and bound need not end on unbounded integer columns (the LP stays
            # feasible on every branch); the default variant, with presolve, is its own check
            return "infeasible MIP with unbounded integer columns: endless branching without presolve"
        if variant == "file-mps-fixed/default" and "input refused" in detail:
            return None
        if not self.mip and "ours: infeasible" in detail and "peers: optimal" in detail and \
                not variant.endswith("ipm"):
            return "dual simplex calling a badly-scaled feasible LP infeasible"
        return None

    def family(self, case, variant, detail):
        if route_semi.is_semi(case):
            return route_semi.family(case, variant, detail)
        if variant.startswith("file-mps-fixed") and "input refused" in detail and \
                any(r[0] == -INF and r[1] == INF for r in case["rows"]):
            return "fixed MPS reader refuses COLUMNS entries of a second N row (free row)"
        if self.mip and "our optimal point breaks the model" in detail:
            return "a MIP answered optimal with a point that breaks its bounds or rows"
        if self.mip and detail.startswith("our dual bound"):
            return "a MIP dual bound beyond the optimum"
        if self.mip and not variant.startswith(("linear_parser", "passModel-nan")) and \
                restart_loses_optimum(case, variant, detail):
            return "a restart's presolve loses the MIP optimum (right with mip_allow_restart false)"
        if self.mip and "ours: optimal" in detail and "peers: unbounded" in detail:
            return "an unbounded MIP answered optimal"
        if not self.mip and "[far from the optimum within the dual tolerance" in detail:
            return "an LP optimum within the dual tolerance far from the exact optimum"
        if not self.mip and "ours: unbounded" in detail and "peers: optimal" in detail:
            return "a bounded badly-scaled LP answered unbounded"
        return None

    def reproducer(self, case, variant, expected, detail):
        if route_semi.is_semi(case):
            return route_semi.reproducer(case, variant, expected, detail)
        return lp_reproducer(case, variant, expected, detail, self.mip)


def route(name):
    r = Route(name)
    return r


# ---- peer errors ---------------------------------------------------------------------------------

PEERS_FALSE_UNBOUNDED = "peer error: clp, cbc and glpsol call a bounded LP unbounded (glpsol --exact: no ray; its " \
                        "optimum is ours)"
_OUR_OPTIMUM = re.compile(r"^ours: optimal \(our objective ([-+0-9.eEinfa]+)\); peers: unbounded$")


def ray_model(model):
    """The LP over the directions of the model: each column within [-1, 1] and
    kept at 0 on the side of a finite bound, each row kept from moving towards
    a finite side, the same objective. Its optimum is 0 exactly when the model
    has no improving ray."""
    lower = [0.0 if lo > -INF else -1.0 for lo in model["lower"]]
    upper = [0.0 if up < INF else 1.0 for up in model["upper"]]
    rows = [[0.0 if lo > -INF else -INF, 0.0 if up < INF else INF, coeffs] for lo, up, coeffs in model["rows"]]
    return dict(model, lower=lower, upper=upper, rows=rows, offset=0.0)


def exact_glpsol(model, folder, name):
    """(status, objective or None) of glpsol's rational simplex on the model."""
    path = os.path.join(folder, name + ".lp")
    peers.write_lp(model, path)
    status, x = peers.glpsol(path, model["n"], extra=["--exact"])
    return status, (peers.objective(model, x) if status == "optimal" else None)


def peers_unbounded_refuted(case, detail):
    """Whether our optimum stands against peers that agree on unbounded: in
    rational arithmetic (glpsol --exact) the model has no improving ray, and
    its optimum is the one we report. Our point itself passed the model's
    checks before the verdict was compared."""
    m = _OUR_OPTIMUM.match(detail.strip())
    if not m or any(case["integer"]):
        return False
    ours = float(m.group(1))
    model = {k: v for k, v in case.items() if k not in ("nan", "change")}
    folder = tempfile.mkdtemp()
    try:
        status, gain = exact_glpsol(ray_model(model), folder, "rays")
        if status != "optimal" or gain != 0:
            return False
        status, best = exact_glpsol(model, folder, "exact")
        return status == "optimal" and abs(best - ours) <= 1e-6 * max(1.0, abs(best))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def lp_reproducer(case, variant, expected, detail, mip):
    way, opt = variant.split("/")
    model = {k: v for k, v in case.items() if k not in ("nan", "change")}
    lines = ["import math, os, tempfile", "import numpy as np", "from palvex.zelkor_engine import tarvos",
             "inf, nan = math.inf, math.nan", "",
             "# columns: cost, lower, upper, integer; rows: [lower, upper, {column: value}]",
             "model = %s" % _literal(model), "# peers (clp/cbc/glpsol on an LP file): %s" %
             (expected.get("peers") if isinstance(expected, dict) else expected),
             "# ours: %s" % detail.replace("\n", " "),
             "s = tarvos.LinearSolver(); s.setOptionValue('output_flag', False)",
             "s.setOptionValue('time_limit', %r)" % TIME_LIMIT]
    opts = dict(OPTION_SETS.get(opt, {}))
    if way == "file-mps-fixed":
        opts["mps_parser_type_free"] = False
    for k, v in opts.items():
        lines.append("s.setOptionValue(%r, %r)" % (k, v))
    n = "model['n']"
    if way.startswith("resolve-after"):
        text = lp_reproducer(case, "passModel/default", expected, detail, mip).split("print('run'")[0]
        import inspect
        return text + "\n".join(["s.run(); print('first run', s.modelStatusToString(s.getModelStatus()), "
                                 "s.getInfo().objective_function_value)",
                                 "INF, OK = inf, tarvos.TarvosStatus.kOk", inspect.getsource(apply_change),
                                 "apply_change(s, %r)" % (case["change"],),
                                 "s.run(); print('after the change', s.modelStatusToString(s.getModelStatus()), "
                                 "s.getInfo().objective_function_value)",
                                 "# the peers solve the changed model from scratch", ""])
    if way.startswith("passModel"):
        rowwise = way == "passModel-rowwise"
        lines += ["rows = model['rows']"]
        if rowwise:
            lines += ["start, index, value = [], [], []", "for lo, up, co in rows:",
                      "    start.append(len(index))",
                      "    for j in sorted(co, key=int): index.append(int(j)); value.append(co[j])"]
        else:
            lines += ["start, index, value = [], [], []", "for j in range(model['n']):",
                      "    start.append(len(index))",
                      "    for i, (lo, up, co) in enumerate(rows):",
                      "        if str(j) in co: index.append(i); value.append(co[str(j)])"]
        lines += ["cost, lower, upper = (np.array(model[k], float) for k in ('cost', 'lower', 'upper'))",
                  "value = np.array(value, float)"]
        if way == "passModel-nan":
            target = {"cost": "cost", "lower": "lower", "value": "value", "row_upper": "ru"}[opt]
            lines.append("ru = np.array([r[1] for r in rows], float)")
            lines.append("%s[0] = nan   # expected: passModel refuses (kError or ValueError)" % target)
        else:
            lines.append("ru = np.array([r[1] for r in rows], float)")
        lines += ["print('passModel', s.passModel(%s, len(rows), len(index), %d, model['sense'], model['offset'], "
                  "cost, lower, upper, np.array([r[0] for r in rows], float), ru, np.array(start, dtype=np.int32), "
                  "np.array(index, dtype=np.int32), value, np.array(model['integer'], dtype=np.int32)))"
                  % (n, 2 if rowwise else 1)]
    elif way == "adds":
        lines += ["n, rows = model['n'], model['rows']",
                  "s.addVars(n, np.array(model['lower'], float), np.array(model['upper'], float))",
                  "s.changeColsCost(n, np.arange(n, dtype=np.int32), np.array(model['cost'], float))",
                  "for lo, up, co in rows:",
                  "    idx = sorted(co, key=int)",
                  "    s.addRows(1, np.array([lo]), np.array([up]), len(idx), np.array([0], dtype=np.int32), "
                  "np.array([int(j) for j in idx], dtype=np.int32), np.array([co[j] for j in idx], float))",
                  "if any(model['integer']): s.changeColsIntegrality(n, np.arange(n, dtype=np.int32), "
                  "np.array(model['integer'], dtype=np.uint8))",
                  "if model['sense'] == -1: s.changeObjectiveSense(tarvos.ObjSense.kMaximize)",
                  "if model['offset']: s.changeObjectiveOffset(model['offset'])"]
    elif way.startswith("file"):
        from bench.fuzz import peers as P
        import tempfile as T
        d = T.mkdtemp()
        path = os.path.join(d, "m." + ("lp" if way == "file-lp" else "mps"))
        if way == "file-lp":
            P.write_lp(model, path, with_offset=True)
        else:
            P.write_mps(model, path, fixed=way == "file-mps-fixed")
        text = open(path).read()
        lines += ["text = %r" % text, "path = os.path.join(tempfile.mkdtemp(), %r)" % os.path.basename(path),
                  "open(path, 'w').write(text)", "print('readModel', s.readModel(path))"]
        if way != "file-lp" and model["sense"] == -1:
            lines.append("# the file holds the minimisation of the negated objective: negate the optimum")
    else:
        import inspect
        build = _linear_parser if way == "linear_parser" else _linear_parser2
        lines = lines[:11] + ["INF, TIME_LIMIT = inf, %r" % TIME_LIMIT, inspect.getsource(_columns),
                              inspect.getsource(build),
                              "lm, names = %s(model, %r)" % (build.__name__, OPTION_SETS.get(opt, {})),
                              "status = lm.solve()   # raises SolverError for an unbounded model",
                              "print(status, lm.objective_value)",
                              "print('x', [float(np.asarray(lm.get_result(n)).ravel()[0]) for n in names])"]
        return "\n".join(lines) + "\n"
    lines += ["print('run', s.run())", "print(s.modelStatusToString(s.getModelStatus()), "
              "s.getInfo().objective_function_value)",
              "x = list(s.getSolution().col_value)", "print('x', x)"]
    return "\n".join(lines) + "\n"


def _literal(model):
    return repr(model).replace("inf", "inf")

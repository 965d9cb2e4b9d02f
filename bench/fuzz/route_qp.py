"""Convex QPs (a quadratic objective over LP rows and bounds) through every way
into Tarvos's active-set QP solver: `passModel` with the Hessian as a lower
triangle or as a square matrix, `passHessian` after an LP `passModel`, LP files
with a bracketed quadratic part, free MPS files with QUADOBJ, QMATRIX or an
objective QSECTION, fixed MPS files with QUADOBJ, and the quadratic targets of
the modelling package's two `LinearModel`s.

The Hessian is built as L·L' (minimisation; its negation for a maximisation)
from small integer entries scaled by powers of two, so it is exactly
semidefinite in binary arithmetic; zero rows of L leave columns without
curvature. The oracle shares no code with the engine: an exact active-set
solver in rational arithmetic (bench.fuzz.exact_qp) gives the optimum, or
tells an infeasible or unbounded model, and glpsol's rational simplex checks
the latter two (the rows and bounds have no point; a ray d with L'd = 0
descends). Our answer is judged against that and by a KKT check of our own
point and duals: bounds and rows, stationarity Hx + c = A'y + z, the signs of
the duals at their bounds, and the objective recomputed from the point. An
optimum better than the exact one can only come from a point that leaves the
model within the tolerances (counted apart). An answer Unknown is a fault
where a double point near the exact optimum (the optimum rounded, or found by
a small search over last places) meets every row and bound within the
engine's absolute primal tolerance, and a tolerance question (counted apart)
where none is found.

A share of the cases (EDGE_SHARE, decided by the generator's last draw and
drawn by a generator of its own, so that every other case stays as it was)
sits at the edges (`generate_edge`, its kind in case["edge"]): infinite
bounds and sides passed as +-1e30 or +-1e20 ("inf-as", passModel and
passHessian only), bounds of +-2^40 .. 1e12 ("huge-bounds"), factor rows
scaled by 2^-12 beside 2^12, Hessian entries from 2^-26 to 2^26
("curvature-spread"; an entry at or below small_matrix_value, 1e-9, would be
dropped and could leave a Hessian that is no longer semidefinite), every column fixed
or free ("fixed-free"), a row without entries and a column in no row
("empty"), a row given twice ("dup")."""
import math
from fractions import Fraction
import os
import random

import numpy as np

from palvex.zelkor_engine import tarvos

from bench.fuzz import exact_qp, peers
from bench.fuzz.common import AGREE, DISAGREE, REFUSED, SPLIT
from bench.fuzz.route_lp import generate_model, ray_model, csc, exact_glpsol, new_solver, _literal, term_rounding
from bench.fuzz.route_lp import dual_tolerance_gap as route_lp_dual_tolerance_gap

NAME = "qp"
PEERS = ("glpsol",)
INF = math.inf
MS = tarvos.TarvosModelStatus
OK = tarvos.TarvosStatus.kOk
TIME_LIMIT = 20.0
# the solver adds this to the Hessian's diagonal on every solve: its point is
# the optimum of that nearby problem, off by about REG * |x| in stationarity
REG = 1e-7
OPTION_SETS = {"default": {}, "dantzig": {"simplex_primal_edge_weight_strategy": 0},
               "steepest": {"simplex_primal_edge_weight_strategy": 2}, "presolve": {"presolve": "true"}}


# ---- models --------------------------------------------------------------------------------------

EDGE_SHARE = 0.3
EDGE_KINDS = ["inf-as", "huge-bounds", "curvature-spread", "fixed-free", "empty", "dup"]


def generate(rng):
    case = _generate(rng)
    if rng.random() < EDGE_SHARE:
        return generate_edge(random.Random(rng.getrandbits(64)))
    return case


def _hessian(case):
    L, n = case["factor"], case["n"]
    r = len(L[0]) if L else 0
    case["hessian"] = [[case["sense"] * sum(L[i][k] * L[j][k] for k in range(r)) for j in range(n)]
                       for i in range(n)]


def generate_edge(rng):
    """A QP of the route's kind at one of EDGE_KINDS (case["edge"])."""
    case = _generate(rng)
    n = case["n"]
    kind = rng.choice(EDGE_KINDS)
    if kind == "inf-as":
        case["inf_as"] = rng.choice([1e30, 1e20, 3e25])
    elif kind == "huge-bounds":
        for j in range(n):
            if rng.random() < 0.5:
                big = rng.choice([2.0 ** 40, 1e12, 3e11])
                case["lower"][j], case["upper"][j] = rng.choice([(-big, big), (0.0, big), (-big, 0.0), (-big, INF)])
    elif kind == "curvature-spread":
        for j, row in enumerate(case["factor"]):       # the entries drawn again: no scale of the route's own
            f = 2.0 ** rng.choice([-12, -12, 12, 0])
            case["factor"][j] = [rng.choice([-3, -2, -1, 1, 2, 3, 0.5, -0.5]) * f if v else 0.0 for v in row]
        _hessian(case)
    elif kind == "fixed-free":
        for j in range(n):
            v = rng.choice([None, 1.5, -2.0, 0.0, 1 / 3])
            case["lower"][j], case["upper"][j] = (-INF, INF) if v is None else (v, v)
    elif kind == "empty":
        case["rows"].append(rng.choice([[-1.0, 2.0, {}], [0.0, 0.0, {}], [-INF, 0.0, {}]]))
        j = rng.randrange(n)
        for row in case["rows"]:
            row[2].pop(str(j), None)
    elif case["rows"]:
        lo, up, co = case["rows"][rng.randrange(len(case["rows"]))]
        case["rows"].insert(rng.randrange(len(case["rows"]) + 1), [lo, up, dict(co)])
    case["edge"] = kind
    return case


def _generate(rng):
    """An LP of the LP route with a Hessian: "factor" holds L (n x r) and
    "hessian" the user's matrix, sense * L L' (both triangles)."""
    case = generate_model(rng, False)
    n = case["n"]
    r = rng.choice([0, 1, 1, 2, n, n, max(1, n - 1)]) if rng.random() < 0.97 else 0
    r = max(1, min(r, n)) if rng.random() < 0.97 else r
    dense = rng.random() < 0.5
    flat = {j for j in range(n) if rng.random() < 0.25}           # columns without curvature
    scaled = rng.random() < 0.3
    L = [[0.0] * r for _ in range(n)]
    for j in range(n):
        if j in flat:
            continue
        scale = 2.0 ** rng.choice([-5, -3, 0, 0, 4, 8]) if scaled else 1.0
        for k in range(r):
            if dense or rng.random() < 0.4 or k == j % max(r, 1):
                L[j][k] = scale * rng.choice([-3, -2, -1, 1, 1, 2, 3, 0.5, -0.5])
    H = [[case["sense"] * sum(L[i][k] * L[j][k] for k in range(r)) for j in range(n)] for i in range(n)]
    case["factor"] = L
    case["hessian"] = H
    case["integer"] = [False] * n
    return case


def lp_part(case):
    return {k: case[k] for k in ("n", "cost", "lower", "upper", "rows", "integer", "sense", "offset")}


def has_hessian(case):
    return any(v != 0 for row in case["hessian"] for v in row)


def lower_triangle(H):
    """Column-wise lower triangle, diagonal first in each column."""
    n = len(H)
    start, index, value = [0], [], []
    for j in range(n):
        for i in range(j, n):
            if H[i][j] != 0.0:
                index.append(i)
                value.append(H[i][j])
        start.append(len(index))
    return start, index, value


def square(H):
    n = len(H)
    start, index, value = [0], [], []
    for j in range(n):
        for i in range(n):
            if H[i][j] != 0.0:
                index.append(i)
                value.append(H[i][j])
        start.append(len(index))
    return start, index, value


def objective(case, x):
    H = np.array(case["hessian"], float)
    x = np.asarray(x, float)
    return float(case["offset"] + np.dot(case["cost"], x) + 0.5 * x @ H @ x)


# ---- the oracle ----------------------------------------------------------------------------------

def descent_ray(case, folder):
    """Whether a direction d with L'd = 0 stays in the recession cone of the
    rows and bounds and descends: the rational optimum of the LP over such
    d within [-1, 1] is below 0 (for the model's sense)."""
    rays = ray_model(lp_part(case))
    L = case["factor"]
    for k in range(len(L[0]) if L else 0):
        co = {str(j): L[j][k] for j in range(case["n"]) if L[j][k] != 0}
        if co:
            rays["rows"].append([0.0, 0.0, co])
    status, gain = exact_glpsol(rays, folder, "rays")
    if status != "optimal":
        raise RuntimeError("the ray LP ended %s" % status)
    return gain * case["sense"] < 0


def cvxopt_optimum(case):
    """(x, objective) by cvxopt's qp at tight tolerances, or None (kept beside
    the exact optimum in the reports)."""
    from cvxopt import matrix, solvers
    n, s = case["n"], case["sense"]
    G, h, Ae, be = [], [], [], []

    def sides(a, lo, up):           # lo <= a'x <= up as cvxopt's equations or inequalities
        if lo == up:
            Ae.append(a)
            be.append(lo)
            return
        if up < INF:
            G.append(a)
            h.append(up)
        if lo > -INF:
            G.append(-a)
            h.append(-lo)
    for lo, up, co in case["rows"]:
        a = np.zeros(n)
        for j, v in co.items():
            a[int(j)] = v
        sides(a, lo, up)
    used = {int(j) for _, _, co in case["rows"] for j in co}
    for j in range(n):
        e = np.zeros(n)
        e[j] = 1.0
        lo, up = case["lower"][j], case["upper"][j]
        if j not in used and case["cost"][j] == 0 and not any(case["hessian"][j]):
            lo = up = min(max(0.0, lo), up)     # a column that nothing weighs: fixed (cvxopt needs full rank)
        sides(e, lo, up)
    P = s * np.array(case["hessian"], float)
    args = [matrix(P), matrix(s * np.array(case["cost"], float))]
    args += [matrix(np.array(G)), matrix(np.array(h, float))] if G else [None, None]
    if Ae:
        args += [matrix(np.array(Ae)), matrix(np.array(be, float))]
    best = None
    for tol in (1e-10, 1e-9, 1e-8, 1e-7):
        solvers.options.clear()
        solvers.options.update({"show_progress": False, "abstol": tol, "reltol": tol, "feastol": tol,
                                "maxiters": 300})
        try:
            r = solvers.qp(*args)
        except (ValueError, ArithmeticError):
            return None
        if r["status"] == "optimal":
            best = np.array(r["x"]).ravel()
            break
    if best is None:
        return None
    return [float(v) for v in best], objective(case, best)


def oracle(case, folder):
    """The exact answer (bench.fuzz.exact_qp, rational arithmetic) checked
    against glpsol's rational simplex on the rows and on the rays; cvxopt's
    optimum is kept beside it for the report."""
    lin = lp_part(case)
    status, _ = exact_glpsol(dict(lin, cost=[0.0] * lin["n"], offset=0.0), folder, "feasible")
    if status not in ("infeasible", "optimal"):
        raise RuntimeError("the feasibility LP ended %s" % status)
    exact = exact_qp.solve(case)
    if status == "infeasible" or exact.status == "infeasible":
        if status != exact.status:
            raise RuntimeError("glpsol says the rows are %s, the exact QP solver %s" % (status, exact.status))
        return {"status": "infeasible"}
    ray = descent_ray(case, folder)
    if exact.status == "limit" or ray != (exact.status == "unbounded"):
        raise RuntimeError("the exact QP solver ends %s, glpsol's ray LP says %s" % (
            exact.status, "unbounded" if ray else "bounded"))
    if ray:
        return {"status": "unbounded"}
    got = cvxopt_optimum(case)
    return {"status": "optimal", "objective": float(exact.value), "x": [float(v) for v in exact.x],
            "exact": exact,
            "rounded_violation": exact_qp.rounded_violation(case, exact.x, exact.row_dual, exact.col_dual),
            "cvxopt": None if got is None else got[1]}


# ---- the judge -----------------------------------------------------------------------------------

def point_violation(case, x):
    """The first bound or row that x leaves (beyond 1e-7 relative), or None."""
    for j, v in enumerate(x):
        lo, up = case["lower"][j], case["upper"][j]
        t = 1e-7 * (1 + abs(v))
        if not v == v or v < lo - t or v > up + t:
            return "column %d = %.12g outside [%g, %g]" % (j, v, lo, up)
    for i, (lo, up, co) in enumerate(case["rows"]):
        a = sum(c * x[int(j)] for j, c in co.items())
        t = 1e-7 * (1 + sum(abs(c * x[int(j)]) for j, c in co.items()))
        if a < lo - t or a > up + t:
            return "row %d = %.12g outside [%g, %g]" % (i, a, lo, up)
    return None


def kkt_problems(case, x, row_value, col_dual, row_dual):
    """A text naming what breaks the KKT conditions of the point and its duals,
    or None. Stationarity Hx + c - A'y - z = 0 is allowed the solver's
    regularisation bias REG * |x_j| beyond a 1e-6 relative tolerance."""
    n = case["n"]
    x = np.asarray(x, float)
    H = np.array(case["hessian"], float)
    A = np.zeros((len(case["rows"]), n))
    for i, (_, _, co) in enumerate(case["rows"]):
        for j, v in co.items():
            A[i, int(j)] = v
    r, z, y = (np.asarray(v, float) for v in (row_value, col_dual, row_dual))
    if r.size != A.shape[0] or z.size != n or y.size != A.shape[0]:
        return "the solution has %d row values, %d column duals and %d row duals for %d rows and %d columns" % (
            r.size, z.size, y.size, A.shape[0], n)
    bad = point_violation(case, list(x))
    if bad:
        return "the point breaks the model: " + bad
    ax = A @ x
    for i in range(A.shape[0]):
        if abs(r[i] - ax[i]) > 1e-7 * (1 + np.abs(A[i] * x).sum()):
            return "row value %d is %.12g, the point gives %.12g" % (i, r[i], ax[i])
    grad = H @ x + np.array(case["cost"], float)
    res = grad - A.T @ y - z
    for j in range(n):
        scale = 1 + abs(case["cost"][j]) + np.abs(H[j] * x).sum() + np.abs(A[:, j] * y).sum() + abs(z[j])
        if abs(res[j]) > 1e-6 * scale + 2 * REG * abs(x[j]):
            return "stationarity fails in column %d: Hx + c - A'y - z = %.6g (scale %.3g)" % (j, res[j], scale)
    f = objective(case, x)
    s = case["sense"]
    kinds = [("column", j, x[j], z[j], case["lower"][j], case["upper"][j]) for j in range(n)]
    kinds += [("row", i, r[i], y[i], lo, up) for i, (lo, up, _) in enumerate(case["rows"])]
    for what, k, v, d, lo, up in kinds:
        d = s * d             # for a minimisation: > 0 needs the lower bound, < 0 the upper one
        slack = v - lo if d > 0 else up - v
        if d != 0 and abs(d) * slack > 1e-7 * (1 + abs(f)) and abs(d) > 1e-7 and slack > 1e-7 * (1 + abs(v)):
            return "%s %d has the dual %.6g but stands %.6g from the bound it needs (value %.12g in [%g, %g])" % (
                what, k, s * d, slack, v, lo, up)
    return None


# ---- ways into the solver ------------------------------------------------------------------------

def _given(values, case):
    """Bounds as passed in: an infinity as the case's huge value for it (inf_as), if any."""
    values = np.array(values, float)
    big = case.get("inf_as")
    if big:
        values[values == INF] = big
        values[values == -INF] = -big
    return values


def _lp_arrays(case):
    start, index, value = csc(case)
    return ([np.array(case["cost"], float), _given(case["lower"], case), _given(case["upper"], case),
             _given([r[0] for r in case["rows"]], case), _given([r[1] for r in case["rows"]], case),
             np.array(start, np.int32), np.array(index, np.int32), np.array(value, float)])


def by_pass_model(case, options, form):
    s = new_solver(options)
    cost, lower, upper, rl, ru, start, index, value = _lp_arrays(case)
    n, m = case["n"], len(case["rows"])
    if form == "passHessian":
        st = s.passModel(n, m, len(index), 1, case["sense"], case["offset"], cost, lower, upper, rl, ru, start, index,
                         value, np.zeros(n, np.int32))
        if st != OK:
            return s, st
        qs, qi, qv = lower_triangle(case["hessian"])
        return s, s.passHessian(n, len(qi), 1, np.array(qs, np.int32), np.array(qi, np.int32), np.array(qv, float))
    if form == "square":        # the record's square form, both triangles: the flat calls take triangles only
        st = s.passModel(n, m, len(index), 1, case["sense"], case["offset"], cost, lower, upper, rl, ru, start,
                         index, value, np.zeros(n, np.int32))
        if st != OK:
            return s, st
        h = tarvos.TarvosHessian()
        h.dim_, h.format_ = n, tarvos.HessianFormat.kSquare
        h.start_, h.index_, h.value_ = square(case["hessian"])
        return s, s.passHessian(h)
    qs, qi, qv = lower_triangle(case["hessian"])
    st = s.passModel(n, m, len(index), len(qi), 1, 1, case["sense"], case["offset"], cost,
                     lower, upper, rl, ru, start, index, value, np.array(qs, np.int32), np.array(qi, np.int32),
                     np.array(qv, float), np.zeros(n, np.int32))
    return s, st


def lp_text(case):
    """Our LP file of the model with its quadratic part in brackets."""
    import tempfile
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "m.lp")
    peers.write_lp(lp_part(case), path, with_offset=True)
    lines = open(path).read().split("\n")
    os.remove(path)
    os.rmdir(folder)
    H = case["hessian"]
    parts = []
    for j in range(case["n"]):
        for i in range(j, case["n"]):
            v = H[i][j] * (1 if i == j else 2)
            if v:
                sign = "+" if v > 0 else "-"
                if i == j and j % 2 == 0:
                    parts.append("%s %s c%d ^ 2" % (sign, peers.num(abs(v)), j))
                else:
                    parts.append("%s %s c%d * c%d" % (sign, peers.num(abs(v)), j, i))
    if parts:
        k = next(k for k, l in enumerate(lines) if l.startswith(" obj:"))
        lines[k] += " + [ " + " ".join(parts) + " ] / 2"
    return "\n".join(lines)


def mps_text(case, section, fixed=False):
    """Our MPS file (a maximisation as the minimisation of the negated
    objective) with the Hessian in the given section."""
    import tempfile
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "m.mps")
    peers.write_mps(lp_part(case), path, fixed=fixed)
    text = open(path).read()
    os.remove(path)
    os.rmdir(folder)
    sign = -1.0 if case["sense"] == -1 else 1.0
    H = case["hessian"]
    n = case["n"]

    def entry(a, b, v):
        if not fixed:
            return "    c%d c%d %s" % (a, b, peers._fnum(sign * v, False))
        return ("    c%d" % a).ljust(14) + ("c%d" % b).ljust(10) + peers._fnum(sign * v, True).rjust(12)
    body = []
    for j in range(n):
        for i in range(n):
            if H[i][j] and (section == "QMATRIX" or i >= j):
                body.append(entry(j, i, H[i][j]))
    if not body:
        return text
    head = {"QUADOBJ": "QUADOBJ", "QMATRIX": "QMATRIX", "QSECTION": "QSECTION obj"}[section]
    return text.replace("ENDATA", "\n".join([head] + body + ["ENDATA"]))


def by_file(case, options, kind, folder):
    if kind == "lp":
        text, name = lp_text(case), "ours.lp"
    else:
        section, fixed = {"mps-quadobj": ("QUADOBJ", False), "mps-qmatrix": ("QMATRIX", False),
                          "mps-qsection": ("QSECTION", False), "mps-fixed": ("QUADOBJ", True)}[kind]
        text, name = mps_text(case, section, fixed), "ours.mps"
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    s = new_solver(dict(options, mps_parser_type_free=(kind != "mps-fixed")))
    st = s.readModel(path)
    if st not in (OK, tarvos.TarvosStatus.kWarning):
        return s, st
    return s, ("negated" if case["sense"] == -1 and kind != "lp" else OK)


def run_solver(s):
    """(status word, objective, x, (row values, column duals, row duals) or None)."""
    s.run()
    ms = s.getModelStatus()
    word = {MS.kOptimal: "optimal", MS.kInfeasible: "infeasible", MS.kUnbounded: "unbounded",
            MS.kUnboundedOrInfeasible: "inf-or-unb"}.get(ms, "status %s" % ms.name)
    if word != "optimal" and ms != MS.kUnknown:
        return word, None, None, None
    sol = s.getSolution()
    if not sol.value_valid:
        return ("optimal without a valid point" if word == "optimal" else word), None, None, None
    duals = (list(sol.row_value), list(sol.col_dual), list(sol.row_dual)) if sol.dual_valid else None
    return word, s.getInfo().objective_function_value, list(sol.col_value), duals


def _fm_target_lp2(package, lm, cols, case):
    target = cols[0][0] * case["cost"][0]
    for j in range(1, case["n"]):
        target = target + cols[j][0] * case["cost"][j]
    L = case["factor"]
    for k in range(len(L[0]) if L else 0):
        nz = [(j, L[j][k]) for j in range(case["n"]) if L[j][k]]
        if not nz:
            continue
        e = cols[nz[0][0]][0] * nz[0][1]
        for j, v in nz[1:]:
            e = e + cols[j][0] * v
        target = target + (e * e) * (0.5 * case["sense"])
    return target + case["offset"]


def by_fm(case, options, which):
    """The modelling package: the LP route's builders, the target replaced by
    the quadratic one, sum_k sense/2 (L_k' x)^2 + c'x + offset."""
    from palvex.fm_encoder._exceptions import SolverError
    from bench.fuzz import route_lp
    model = dict(lp_part(case), cost=[0.0] * case["n"], offset=0.0)
    made = []
    columns = route_lp._columns

    def keep(*args):            # the LP route's builders keep their variables to themselves
        made.append(columns(*args))
        return made[-1]
    route_lp._columns = keep
    try:
        lm, names = (route_lp._linear_parser if which == "linear_parser" else route_lp._linear_parser2)(model, options)
    finally:
        route_lp._columns = columns
    cols = made[0][1]
    L = case["factor"]
    if which == "linear_parser":
        from palvex.fm_encoder.linear_parser import SumIt
        target = SumIt([c * cols[j] for j, c in enumerate(case["cost"])])
        for k in range(len(L[0]) if L else 0):
            nz = [(j, L[j][k]) for j in range(case["n"]) if L[j][k]]
            if nz:
                e = SumIt([v * cols[j] for j, v in nz])
                target = target + (0.5 * case["sense"]) * (e * e)
        target = target + case["offset"]
    else:
        from palvex.fm_encoder import linear_parser2 as package
        target = _fm_target_lp2(package, lm, cols, case)
    lm.add_target(target, minimization=case["sense"] == 1)
    try:
        status = lm.solve()
    except SolverError as e:
        text = str(e)
        for word, key in (("inf-or-unb", "kUnboundedOrInfeasible"), ("unbounded", "kUnbounded"),
                          ("infeasible", "kInfeasible")):
            if key in text:
                return word, None, None, None
        return "SolverError: " + text[:200], None, None, None
    if status.name == "INFEASIBLE":
        return "infeasible", None, None, None
    if status.name != "OPTIMAL":
        return "solve() %s" % status.name, None, None, None
    x = [float(np.asarray(lm.get_result(name), dtype=float).ravel()[0]) for name in names]
    return "optimal", float(lm.objective_value), x, None


# ---- the route -----------------------------------------------------------------------------------

def variants(case):
    ways = ["passModel", "passHessian-square", "passHessian", "file-lp", "file-mps-quadobj", "file-mps-qmatrix",
            "file-mps-qsection", "file-mps-fixed"]
    if case["n"] and all(r[2] for r in case["rows"]):
        ways += ["linear_parser", "linear_parser2"]
    return ["%s/default" % w for w in ways] + ["passModel/%s" % o for o in OPTION_SETS if o != "default"]


def solve(case, variant, folder):
    way, opt = variant.split("/")
    options = OPTION_SETS[opt]
    if way in ("linear_parser", "linear_parser2"):
        return by_fm(case, options, way)
    if way.startswith(("passModel", "passHessian")):
        s, st = by_pass_model(case, options, {"passModel": "triangle", "passHessian-square": "square",
                                              "passHessian": "passHessian"}[way])
    else:
        s, st = by_file(case, options, way[5:], folder)
    if st not in (OK, "negated"):
        return "input refused (%s)" % getattr(st, "name", st), None, None, None
    if has_hessian(case) and s.getModel().hessian_.dim_ != case["n"]:
        return "the model holds a Hessian of dimension %d for %d columns" % (s.getModel().hessian_.dim_,
                                                                            case["n"]), None, None, None
    word, obj, x, duals = run_solver(s)
    if st == "negated" and obj is not None:
        obj = -obj
        duals = None           # the duals of the negated minimisation
    if way.startswith("file"):
        duals = None           # the files split ranges, add or drop rows: the duals of other rows
    return word, obj, x, duals


# The engine's absolute primal feasibility tolerance: where the doubles near
# the exact optimum (rounded, and a small search over last places,
# exact_qp.reach) miss a row or bound by more, they may hold no point of the
# optimum that the engine can call optimal, and an answer Unknown is a
# tolerance question, not a fault (counted apart). A row or bound counts
# from its side only where its exact multiplier exceeds the engine's dual
# tolerance (exact_qp.holds); with a smaller one it may stand inside its
# range, as the engine's check allows.
PRIMAL_TOLERANCE = 1e-7
UNKNOWN_OUT_OF_REACH = "ours: Unknown where the doubles near the exact optimum miss the model"
UNKNOWN_IN_REACH = "ours: Unknown where the doubles near the exact optimum meet the model"


def is_unknown(word):
    return word == "status kUnknown" or (word.startswith("SolverError") and "model status kUnknown)" in word)


def is_claim_refused(word):
    """kSolveError: the engine's check of a claimed optimum counted primal or dual
    infeasibilities beyond its absolute tolerances and dropped the point."""
    return word == "status kSolveError" or (word.startswith("SolverError") and "model status kSolveError" in word)


def out_of_reach(case, expected):
    """How far the doubles near the exact optimum miss the model (computed once per case)."""
    if "reach" not in expected:
        expected["reach"] = min(expected["rounded_violation"], exact_qp.reach(case, expected["exact"]))
    return expected["reach"]


def exact_violation(case, x):
    """The largest absolute violation of a bound or row by the point x (its
    doubles taken as the rationals they are), summed exactly."""
    return exact_qp.rounded_violation(case, x)


def beyond_rounding(case, x):
    """The largest excess of the point x over a bound, or over a row's side
    beyond what rounding the row's terms explains (64 ulps of their
    magnitudes, route_lp.term_rounding), the activities summed exactly."""
    beyond = 0.0
    for j, v in enumerate(x):
        beyond = max(beyond, case["lower"][j] - v, v - case["upper"][j])
    for lo, up, co in case["rows"]:
        act = math.fsum(c * x[int(j)] for j, c in co.items())
        size = math.fsum(abs(c * x[int(j)]) for j, c in co.items())
        beyond = max(beyond, max(lo - act, act - up) - term_rounding(size))
    return beyond


TOLERANCE_WORSE = "tolerance-only worse"


def dual_tolerance_gap(case, x, duals, px):
    """How much worse than the point px our optimum x may be while every
    multiplier of ours breaks its sign by no more than the dual tolerance
    1e-7 (route_lp.dual_tolerance_gap on the LP whose costs are the
    objective's gradient c + H x at x: the objective being convex for the
    sense, f(x) - f(px) is at most the gradient's fall along x - px), or None
    without multipliers, with a sign broken beyond the tolerance or column
    duals that miss the gradient beyond it. A multiplier of 1.6e-18 of the
    wrong sign on a row of entry 1e8 holds a free column without curvature
    that the exact optimum moves by 1.3e5: 2.1e-5 may be lost that way."""
    if duals is None or px is None:
        return None
    _, col_dual, row_dual = duals
    H = case["hessian"]
    grad = [float(Fraction(case["cost"][j]) + sum(Fraction(H[j][k]) * Fraction(x[k]) for k in range(case["n"])
                                                  if H[j][k] != 0))
            for j in range(case["n"])]
    return route_lp_dual_tolerance_gap(dict(lp_part(case), cost=grad), x, (col_dual, row_dual), px)


def judge(case, expected, word, obj, x, duals):
    """(verdict, detail) of our answer against the exact one and the KKT check."""
    want = expected["status"]
    if word == "inf-or-unb" and want in ("infeasible", "unbounded"):
        return AGREE, "infeasible or unbounded"
    if is_unknown(word) and want == "optimal":
        # Out of reach of the doubles, Unknown is a tolerance question as
        # long as the point and multipliers kept pass the KKT check
        # (relative tolerances); within reach it is a fault.
        reach = out_of_reach(case, expected)
        kept = "no point" if x is None else "no multipliers" if duals is None else kkt_problems(case, x, *duals)
        how = "passes the KKT check" if kept is None else "fails: " + kept
        if kept == "no multipliers" and expected.get("direct") == "claim refused":
            # the same model passed directly ends with its claim refused (below): no point is kept there
            kept, how = None, "has no multipliers, and the model passed directly has its claimed optimum refused"
        text = "%s (by %.3g; exact optimum %r at |x| up to %.3g; the point kept %s)" % (
            UNKNOWN_OUT_OF_REACH if reach > PRIMAL_TOLERANCE else UNKNOWN_IN_REACH, reach, expected["objective"],
            max((abs(v) for v in expected["x"]), default=0.0), how)
        return (SPLIT if reach > PRIMAL_TOLERANCE and kept is None else DISAGREE), text
    if is_claim_refused(word) and want == "optimal":
        # The engine refuses its own claim of optimality when its point breaks a row, a bound or
        # stationarity beyond its absolute tolerances; out of reach of the doubles no point of the
        # optimum meets them, so the refusal is a tolerance question as Unknown is; within reach a fault.
        reach = out_of_reach(case, expected)
        text = "ours: %s, the claimed optimum refused, where the doubles near the exact optimum %s the model " \
               "(by %.3g; exact optimum %r at |x| up to %.3g)" % (
                   word, "miss" if reach > PRIMAL_TOLERANCE else "meet", reach, expected["objective"],
                   max((abs(v) for v in expected["x"]), default=0.0))
        return (SPLIT if reach > PRIMAL_TOLERANCE else DISAGREE), text
    if word != want:
        extra = " (our objective %r)" % obj if obj is not None else ""
        if word == "optimal" and want == "infeasible" and x is not None:
            worst = exact_violation(case, x)
            beyond = beyond_rounding(case, x)
            if worst <= PRIMAL_TOLERANCE:
                extra += " [our point meets the rows and bounds within the feasibility tolerance 1e-7 only " \
                         "(largest violation %.3g, summed exactly)]" % worst
            elif beyond <= PRIMAL_TOLERANCE:
                # bounds within the tolerance, rows within it beyond the rounding of their terms: the
                # engine's doubles cannot tell such a point from a feasible one (-1e10 x2 = 1e-8 beside
                # x2 >= 0 is met by x2 = -1e-18; a row of terms near 2.5e13 misses by their rounding)
                extra += " [our point meets the rows and bounds within the feasibility tolerance 1e-7 only, " \
                         "beyond the rounding of the rows' terms (largest violation %.3g, %.3g beyond " \
                         "rounding)]" % (worst, beyond)
        best = expected.get("objective")
        return DISAGREE, "ours: %s%s; exact: %s%s" % (word, extra, want, "" if best is None else " %r" % best)
    if want != "optimal":
        return AGREE, ""
    bad = point_violation(case, x)
    if bad:
        return DISAGREE, "our optimal point breaks the model: %s" % bad
    mine = objective(case, x)
    xa = np.abs(np.asarray(x, float))
    size = 1.0 + abs(case["offset"]) + np.abs(case["cost"]) @ xa + 0.5 * xa @ np.abs(np.array(case["hessian"])) @ xa
    if abs(mine - obj) > 1e-9 * max(abs(mine), size) + 1e-9:      # the terms may cancel
        return DISAGREE, "the objective %r we report is not that of our point (%r)" % (obj, mine)
    best = expected["objective"]
    if duals is not None:
        bad = kkt_problems(case, x, *duals)
        if bad:
            return DISAGREE, "KKT: " + bad + " (objective %r, exact %r)" % (obj, best)
    tol = 1e-6 * max(1.0, abs(best))
    gap = case["sense"] * (obj - best)
    if gap > tol:
        slack = dual_tolerance_gap(case, x, duals, expected["x"])
        if slack is not None and gap <= slack:
            return SPLIT, "%s: ours: optimal %r; exact optimum %r, worse by %.3g, within the %.3g that our " \
                          "multipliers' wrong signs (each within the dual tolerance) allow on the way to the exact " \
                          "point" % (TOLERANCE_WORSE, obj, best, gap, slack)
        return DISAGREE, "ours: optimal %r; exact optimum %r (cvxopt %r)" % (obj, best, expected.get("cvxopt"))
    if gap < -tol:
        # Better than the optimum only by leaving the model, within the
        # tolerances (an exactly feasible point cannot be).
        v = exact_violation(case, x)
        if v == 0 and case["sense"] * (exact_qp.exact_objective(case, x) - expected["exact"].value) < 0:
            raise RuntimeError("an exactly feasible point better than the exact optimum")
        # within the engine's absolute tolerance and the rounding of the
        # rows' terms (16 eps of their size, as its own check allows)
        terms = max([abs(lo if lo > -INF else 0.0) + abs(up if up < INF else 0.0) +
                     sum(abs(c * x[int(j)]) for j, c in co.items()) for lo, up, co in case["rows"]] + [0.0])
        allowed = PRIMAL_TOLERANCE + 16 * 2.0 ** -52 * terms
        if v > allowed:
            return DISAGREE, "ours: optimal %r, better than the exact optimum %r at a point that leaves the " \
                             "model by %.3g (allowed %.3g)" % (obj, best, v, allowed)
        return SPLIT, "ours: optimal %r, better than the exact optimum %r by leaving the model by %.3g" % (
            obj, best, v)
    return AGREE, ""


def check(case, variant, expected, folder):
    if variant.startswith("file-mps-fixed"):
        f = lambda v: float(peers._fnum(v, True))
        sign = case["sense"]
        if any(f(sign * v) != sign * v for row in case["hessian"] for v in row):
            return REFUSED, "the fixed format cuts the Hessian's numbers to 12 characters"
        cut = peers.fixed_model(lp_part(case))
        if cut != lp_part(case):        # the file holds other numbers: the oracle solves those
            case = dict(case, **cut)
            expected = oracle(case, folder)
    word, obj, x, duals = solve(case, variant, folder)
    if is_unknown(word) and duals is None:
        # The modelling package raises without a point and the files split
        # rows: the point and multipliers of the same model passed directly.
        other = solve(case, "passModel/default", folder)
        if is_unknown(other[0]):
            x, duals = other[2], other[3]
        elif is_claim_refused(other[0]):
            expected = dict(expected, direct="claim refused")
    verdict, detail = judge(case, expected, word, obj, x, duals)
    if verdict == DISAGREE and word == "optimal" and duals is None and x is not None and \
            detail.startswith("ours: optimal %r; exact optimum" % obj):
        # The files split rows and give no multipliers of the model's rows: those of the same model
        # passed directly, where it ends at the same point, weigh the gap.
        other = solve(case, "passModel/default", folder)
        if other[0] == "optimal" and other[2] is not None and list(other[2]) == list(x) and other[3] is not None:
            again = judge(case, expected, word, obj, x, other[3])
            if again[1].startswith(TOLERANCE_WORSE):
                return again[0], again[1] + " (the multipliers of the same model passed directly, at the same point)"
    return verdict, detail


TOLERANCE_ONLY = "an exactly infeasible QP answered optimal at a point within the feasibility tolerance"


def known(case, variant, detail):
    if "within the feasibility tolerance 1e-7 only" in detail:
        return TOLERANCE_ONLY      # as on the lp route: the engine's absolute tolerance admits the point
    return None


def family(case, variant, detail):
    if detail.startswith("KKT: stationarity"):
        return "KKT stationarity"
    if detail.startswith("KKT:"):
        return "KKT complementarity or rows"
    if detail.startswith("ours: optimal") and "exact optimum" in detail:
        return "optimum worse than the exact one"
    if "the claimed optimum refused" in detail:
        return detail[:detail.index(" (by ")]
    if detail.startswith((UNKNOWN_IN_REACH, UNKNOWN_OUT_OF_REACH)):
        return detail[:detail.index(" (by ")]
    if detail.startswith("ours: "):
        return detail.split(";")[0]
    return None


def reproducer(case, variant, expected, detail):
    way, opt = variant.split("/")
    lines = ["import math, os, tempfile", "import numpy as np", "from palvex.zelkor_engine import tarvos",
             "from bench.fuzz import route_qp", "inf, nan = math.inf, math.nan", "",
             "# columns: cost, lower, upper; rows: [lower, upper, {column: value}]; hessian: sense * L L'",
             "case = %s" % _literal(case), "# oracle: %s" % expected, "# ours: %s" % detail.replace("\n", " "),
             "folder = tempfile.mkdtemp()",
             "word, obj, x, duals = route_qp.solve(case, %r, folder)" % variant,
             "print(word, obj, x, duals)",
             "print(route_qp.judge(case, route_qp.oracle(case, folder), word, obj, x, duals))"]
    return "\n".join(lines) + "\n"


def candidates(case):
    """Smaller cases for the shrinker: the LP route's reductions that keep the
    columns, then factor columns dropped and factor entries zeroed or made 1."""
    from bench.fuzz import shrink
    import copy
    for c in shrink.candidates(case):
        if c["n"] == case["n"]:
            yield c
    L = case["factor"]
    r = len(L[0]) if L else 0

    def with_factor(F):
        c = copy.deepcopy(case)
        c["factor"] = F
        k = len(F[0]) if F else 0
        c["hessian"] = [[case["sense"] * sum(F[i][t] * F[j][t] for t in range(k)) for j in range(case["n"])]
                        for i in range(case["n"])]
        return c
    for k in range(r):
        if r > 1:
            yield with_factor([row[:k] + row[k + 1:] for row in L])
    for j in range(case["n"]):
        for k in range(r):
            if L[j][k]:
                F = [list(row) for row in L]
                F[j][k] = 0.0
                yield with_factor(F)
                if abs(L[j][k]) != 1:
                    F[j][k] = 1.0 if L[j][k] > 0 else -1.0
                    yield with_factor(F)

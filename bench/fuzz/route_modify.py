"""Model modification and warm re-solve: a small LP or MIP (the generator of the
LP route, badly scaled share included) is passed in and solved, then changed
step by step through `LinearSolver`'s modification methods (costs, bounds, row
bounds, sense, offset, coefficients, added and deleted rows and columns,
integrality, a basis or a solution set, options changed between runs), with a
run after every step on the same object.  At each step the model read back
(`getLp`, `getCols`, `getRows` and their entries) must equal what was set, a
refused call must leave the model as it was, and the warm run's status and
objective must match a fresh solver given the changed model by `passModel` and
the peers (clp, cbc, glpsol); an optimal point is checked against every row,
bound and integrality, and an LP's duals against the sign rules.

A share of the cases (EDGE_SHARE, decided by the generator's last draw, its
steps drawn by a generator of its own so that every other case stays as it
was) mixes in steps at the edges (`draw_edge_step`): bounds and row sides
given as +-1e30, +-1e20 (both at the infinite-bound limit: held as
infinities), +-inf and +-1e12 (finite); costs of +-1e20 and +-inf (infinite
costs: the run fixes such a column at the bound its cost drives it to, or
fails when that bound is infinite, and its objective is infinite unless the
column sits at 0); entries of 1e-10 (at most small_matrix_value: dropped,
with a warning from addRow and addCol); rows added again (duplicates), rows
and columns without entries; and refused calls: NaN in every changing
method, a lower bound at +1e30, an entry at large_matrix_value, an infinite
offset."""
import math
import random

import numpy as np

from palvex.zelkor_engine import tarvos

from bench.fuzz import common, peers, route_lp
from bench.fuzz.common import AGREE, DISAGREE, REFUSED, SPLIT

PEERS = ("clp", "cbc", "glpsol")
INF = math.inf
MS = tarvos.TarvosModelStatus
OK = tarvos.TarvosStatus.kOk
ERROR = tarvos.TarvosStatus.kError
I32 = np.int32
OPTIONS = [("presolve", "false"), ("presolve", "true"), ("solver", "simplex"), ("solver", "ipm"), ("solver", "auto"),
           ("simplex_strategy", 4), ("simplex_strategy", 1), ("simplex_strategy", 2), ("simplex_scale_strategy", 0),
           ("run_crossover", "false"), ("user_bound_scale", -1), ("user_bound_scale", 0), ("user_bound_scale", 2),
           ("user_cost_scale", -2), ("user_cost_scale", 0), ("user_cost_scale", 1), ("simplex_strategy", 3),
           ("use_warm_start", False), ("use_warm_start", True), ("solve_relaxation", True),
           ("solve_relaxation", False), ("mip_rel_gap", 0.0)]
# options that act on the model held (the solver scales its bounds or costs): a fresh
# solver is given the model as it is held, so it does not get these
MODEL_OPTIONS = ("user_bound_scale", "user_cost_scale")
EDGE_SHARE = 0.3
INFINITE_BOUND = 1e20          # the options' infinite_bound and infinite_cost
SMALL_MATRIX_VALUE = 1e-9
EDGE_KINDS = ["edge_col_bounds", "edge_row_bounds", "edge_cost", "edge_coeff", "edge_add_row", "edge_add_col",
              "edge_dup_row", "edge_add_var", "nan", "edge_bad"]
KINDS = ["cost", "costs", "col_bounds", "cols_bounds", "row_bounds", "sense", "sense_same", "offset", "coeff",
         "add_row", "add_col", "add_var", "del_rows", "del_cols", "integrality", "basis_none", "basis_fresh",
         "solution", "option", "bad"]


# ---- the model as a dict (the LP route's form) and the steps on it -------------------------------

def copy_model(model):
    m = {k: (list(v) if isinstance(v, list) else dict(v) if isinstance(v, dict) else v) for k, v in model.items()}
    m["rows"] = [[lo, up, dict(co)] for lo, up, co in model["rows"]]
    return m


def _bounds(rng, integer):
    lo = float(rng.randint(-4, 2))
    if rng.random() < 0.15:
        return (-INF, lo + 3.0) if rng.random() < 0.5 else (lo, INF)
    width = float(rng.choice([0, 1, 3, 6]))
    if not integer and rng.random() < 0.2:
        width += 0.5
    return lo, lo + width


def _row_bounds(rng):
    a = float(rng.randint(-9, 9))
    kind = rng.choice(["le", "ge", "eq", "range"])
    b = a + float(rng.choice([1, 2, 5]))
    return {"le": (-INF, b), "ge": (a, INF), "eq": (a, a), "range": (a, b)}[kind]


def _coeff(rng):
    if rng.random() < 0.1:
        return rng.choice([1e5, -1e5, 1e-3, -1e-3, 7 / 3])
    return float(rng.choice([-3, -2, -1, 1, 2, 3, 5])) if rng.random() < 0.8 else round(rng.uniform(-4, 4), 2) or 1.0


def draw_step(rng, model):
    """A step that fits the model as it stands."""
    n, m = model["n"], len(model["rows"])
    while True:
        kind = rng.choice(KINDS)
        if kind in ("row_bounds", "coeff", "del_rows") and m == 0:
            continue
        if kind == "del_cols" and n < 2:
            continue
        if kind in ("add_col", "add_var", "add_row") and (n >= 10 or m >= 9):
            continue
        if model.get("hess") is not None and kind in ("integrality", "sense"):
            continue                  # a QP stays a convex minimisation
        break
    j = rng.randrange(n)
    if kind == "cost":
        return [kind, j, float(rng.randint(-5, 5))]
    if kind == "costs":
        js = rng.sample(range(n), rng.randint(1, n))          # any order: the solver sorts a change set
        return [kind, js, [float(rng.randint(-5, 5)) for _ in js]]
    if kind == "col_bounds":
        return [kind, j] + list(_bounds(rng, model["integer"][j]))
    if kind == "cols_bounds":
        js = rng.sample(range(n), rng.randint(1, n))
        b = [_bounds(rng, model["integer"][k]) for k in js]
        return [kind, js, [x[0] for x in b], [x[1] for x in b]]
    if kind == "row_bounds":
        return [kind, rng.randrange(m)] + list(_row_bounds(rng))
    if kind == "offset":
        return [kind, float(rng.choice([0, 1.5, -4, 7]))]
    if kind == "coeff":
        return [kind, rng.randrange(m), j, 0.0 if rng.random() < 0.25 else _coeff(rng)]
    if kind == "add_row":
        co = {str(k): _coeff(rng) for k in range(n) if rng.random() < 0.6} or {str(j): 1.0}
        return [kind] + list(_row_bounds(rng)) + [co]
    if kind == "add_col":
        co = {str(i): _coeff(rng) for i in range(m) if rng.random() < 0.6}
        integer = any(model["integer"]) and rng.random() < 0.5 and model.get("hess") is None
        return [kind, float(rng.randint(-4, 4))] + list(_bounds(rng, integer)) + [co, integer]
    if kind == "add_var":
        return [kind] + list(_bounds(rng, False))
    if kind == "del_rows":
        return [kind, sorted(rng.sample(range(m), rng.randint(1, min(2, m))))]
    if kind == "del_cols":
        return [kind, sorted(rng.sample(range(n), rng.randint(1, min(2, n - 1))))]
    if kind == "integrality":
        return [kind, j, not model["integer"][j]]
    if kind == "option":
        return [kind] + list(rng.choice(OPTIONS))
    if kind == "bad":
        return [kind, rng.choice(["col_bounds", "row_bounds", "cost", "coeff", "del_cols", "del_rows", "dup_costs"])]
    return [kind]


def _huge(rng, sign):
    return sign * rng.choice([1e30, 1e20, INF, 1e12])


def draw_edge_step(rng, model):
    """A step at the edges that fits the model as it stands (EDGE_KINDS); every
    one is a step of draw_step's kinds, or a refused call ("bad")."""
    n, m = model["n"], len(model["rows"])
    while True:
        kind = rng.choice(EDGE_KINDS)
        if kind in ("edge_row_bounds", "edge_coeff", "edge_dup_row") and m == 0:
            continue
        if kind in ("edge_add_col", "edge_add_var", "edge_add_row", "edge_dup_row") and (n >= 10 or m >= 9):
            continue
        if kind == "edge_cost" and model.get("hess") is not None:
            continue                  # the QP solver takes no infinite costs
        break
    j = rng.randrange(n)
    if kind == "edge_col_bounds":
        lo, up = _bounds(rng, model["integer"][j])
        side = rng.random()
        if side < 0.4:
            lo = _huge(rng, -1)
        elif side < 0.8:
            up = _huge(rng, 1)
        else:
            lo, up = _huge(rng, -1), _huge(rng, 1)
        return ["col_bounds", j, lo, up]
    if kind == "edge_row_bounds":
        lo, up = _row_bounds(rng)
        if rng.random() < 0.5:
            lo = _huge(rng, -1)
        else:
            up = _huge(rng, 1)
        return ["row_bounds", rng.randrange(m), lo, up]
    if kind == "edge_cost":
        return ["cost", j, rng.choice([-1, 1]) * rng.choice([1e20, 1e30, INF, 1e12])]
    if kind == "edge_coeff":
        return ["coeff", rng.randrange(m), j, rng.choice([-1, 1]) * rng.choice([1e-10, 1e-12, 1e-8, 1e8])]
    if kind == "edge_add_row":
        if rng.random() < 0.4:
            return ["add_row"] + list(_row_bounds(rng)) + [{}]                 # no entries: 0 meets its sides or not
        co = {str(k): rng.choice([1e-10, 1.0, -2.0, 1e6]) for k in range(n) if rng.random() < 0.6} or {str(j): 1.0}
        return ["add_row", _huge(rng, -1), rng.choice([_huge(rng, 1), float(rng.randint(-3, 6))]), co]
    if kind == "edge_dup_row":
        lo, up, co = model["rows"][rng.randrange(m)]
        return ["add_row", lo, up, dict(co)] if lo > -INF or up < INF else ["add_row", 0.0, up, dict(co)]
    if kind == "edge_add_col":
        co = {} if rng.random() < 0.5 else {str(i): rng.choice([1e-10, 1.0, -1.0]) for i in range(m)
                                            if rng.random() < 0.6}
        lo, up = rng.choice([(0.0, INF), (-INF, 0.0), (0.0, 1e30), (-1e20, 2.0), (1.5, 1.5)])
        return ["add_col", float(rng.choice([-2, -1, 0, 1, 3])), lo, up, co, False]
    if kind == "edge_add_var":
        return ["add_var", rng.choice([-1e30, -1e20, 0.0, -3.0]), rng.choice([1e30, 1e20, 4.0])]
    if kind == "nan":
        return ["bad", rng.choice(["nan_cost", "nan_costs", "nan_col_lower", "nan_col_upper", "nan_cols_bounds",
                                   "nan_row_lower", "nan_row_upper", "nan_coeff", "nan_offset", "nan_add_row",
                                   "nan_add_col", "nan_add_var"] if m else
                                  ["nan_cost", "nan_costs", "nan_col_lower", "nan_col_upper", "nan_cols_bounds",
                                   "nan_offset", "nan_add_col", "nan_add_var"])]
    return ["bad", rng.choice(["lower_infinite", "upper_minus_infinite", "large_coeff", "infinite_offset"]
                              if m else ["lower_infinite", "upper_minus_infinite", "infinite_offset"])]


def assessed(v):
    """A bound or cost as the solver holds it: at or beyond the infinite limit an infinity."""
    return INF if v >= INFINITE_BOUND else -INF if v <= -INFINITE_BOUND else v


def small(v):
    """An entry the matrix check drops (at most small_matrix_value)."""
    return abs(v) <= SMALL_MATRIX_VALUE


def step_warns(step):
    """Whether the solver answers the step with kWarning: addRow and addCol drop tiny entries with one."""
    if step[0] == "add_row":
        return any(small(a) and a != 0 for a in step[3].values())
    if step[0] == "add_col":
        return any(small(a) and a != 0 for a in step[4].values())
    return False


def apply_to_model(model, step):
    """The model after the step (a refused step leaves it as it was)."""
    m = copy_model(model)
    kind = step[0]
    B = 2.0 ** m.get("bscale", 0)        # the user scales the solver applies to what it is given
    C = 2.0 ** m.get("cscale", 0)
    if kind == "cost":
        m["cost"][step[1]] = assessed(step[2]) * C
    elif kind == "costs":
        for j, c in zip(step[1], step[2]):
            m["cost"][j] = assessed(c) * C
    elif kind == "col_bounds":
        m["lower"][step[1]], m["upper"][step[1]] = assessed(step[2]) * B, assessed(step[3]) * B
    elif kind == "cols_bounds":
        for j, lo, up in zip(step[1], step[2], step[3]):
            m["lower"][j], m["upper"][j] = assessed(lo) * B, assessed(up) * B
    elif kind == "row_bounds":
        m["rows"][step[1]][0], m["rows"][step[1]][1] = assessed(step[2]) * B, assessed(step[3]) * B
    elif kind == "option" and step[1] == "user_bound_scale":
        f = 2.0 ** (step[2] - m.get("bscale", 0))
        m["lower"] = [v * f for v in m["lower"]]
        m["upper"] = [v * f for v in m["upper"]]
        m["rows"] = [[lo * f, up * f, co] for lo, up, co in m["rows"]]
        m["bscale"] = step[2]
    elif kind == "option" and step[1] == "user_cost_scale":
        f = 2.0 ** (step[2] - m.get("cscale", 0))
        m["cost"] = [v * f for v in m["cost"]]
        if m.get("hess") is not None:
            m["hess"] = {j: q * f for j, q in m["hess"].items()}
        m["cscale"] = step[2]
    elif kind == "sense":
        m["sense"] = -m["sense"]
    elif kind == "offset":
        m["offset"] = step[1]
    elif kind == "coeff":
        co = m["rows"][step[1]][2]
        if small(step[3]):
            co.pop(str(step[2]), None)
        else:
            co[str(step[2])] = step[3]
    elif kind == "add_row":
        m["rows"].append([assessed(step[1]) * B, assessed(step[2]) * B, {k: a for k, a in step[3].items() if not small(a)}])
    elif kind in ("add_col", "add_var"):
        j = m["n"]
        m["n"] += 1
        m["cost"].append(assessed(step[1]) * C if kind == "add_col" else 0.0)
        lo, up = (step[2], step[3]) if kind == "add_col" else (step[1], step[2])
        m["lower"].append(assessed(lo) * B)
        m["upper"].append(assessed(up) * B)
        m["integer"].append(bool(step[5]) if kind == "add_col" else False)
        if kind == "add_col":
            for i, a in step[4].items():
                if not small(a):
                    m["rows"][int(i)][2][str(j)] = a
    elif kind == "del_rows":
        m["rows"] = [r for i, r in enumerate(m["rows"]) if i not in step[1]]
    elif kind == "del_cols":
        keep = [j for j in range(m["n"]) if j not in step[1]]
        new = {old: k for k, old in enumerate(keep)}
        for key in ("cost", "lower", "upper", "integer"):
            m[key] = [m[key][j] for j in keep]
        m["n"] = len(keep)
        for r in m["rows"]:
            r[2] = {str(new[int(j)]): a for j, a in r[2].items() if int(j) in new}
        if m.get("hess") is not None:
            m["hess"] = {str(new[int(j)]): q for j, q in m["hess"].items() if int(j) in new}
    elif kind == "integrality":
        m["integer"][step[1]] = step[2]
    return m


# ---- the steps through the solver ----------------------------------------------------------------

def _arr(values, dtype=float):
    return np.array(values, dtype=dtype)


def apply_step(s, step, model, options):
    """The status of the step on the solver s; model is the model before it."""
    kind = step[0]
    n, m = model["n"], len(model["rows"])
    if kind == "cost":
        return s.changeColCost(step[1], step[2])
    if kind == "costs":
        return s.changeColsCost(len(step[1]), _arr(step[1], I32), _arr(step[2]))
    if kind == "col_bounds":
        return s.changeColBounds(step[1], step[2], step[3])
    if kind == "cols_bounds":
        return s.changeColsBounds(len(step[1]), _arr(step[1], I32), _arr(step[2]), _arr(step[3]))
    if kind == "row_bounds":
        return s.changeRowBounds(step[1], step[2], step[3])
    if kind in ("sense", "sense_same"):
        flip = kind == "sense"
        want = -model["sense"] if flip else model["sense"]
        return s.changeObjectiveSense(tarvos.ObjSense.kMinimize if want == 1 else tarvos.ObjSense.kMaximize)
    if kind == "offset":
        return s.changeObjectiveOffset(step[1])
    if kind == "coeff":
        return s.changeCoeff(step[1], step[2], step[3])
    if kind == "add_row":
        idx = sorted(step[3], key=int)
        return s.addRow(step[1], step[2], len(idx), _arr([int(j) for j in idx], I32), _arr([step[3][j] for j in idx]))
    if kind == "add_col":
        idx = sorted(step[4], key=int)
        st = s.addCol(step[1], step[2], step[3], len(idx), _arr([int(i) for i in idx], I32),
                      _arr([step[4][i] for i in idx]))
        if st == OK and step[5]:
            st = s.changeColIntegrality(n, tarvos.TarvosVarType.kInteger)
        return st
    if kind == "add_var":
        return s.addVar(step[1], step[2])
    if kind == "del_rows":
        return s.deleteRows(len(step[1]), _arr(step[1], I32))
    if kind == "del_cols":
        return s.deleteCols(len(step[1]), _arr(step[1], I32))
    if kind == "integrality":
        return s.changeColIntegrality(step[1], tarvos.TarvosVarType.kInteger if step[2] else
                                      tarvos.TarvosVarType.kContinuous)
    if kind == "basis_none":
        return s.setBasis()
    if kind in ("basis_fresh", "solution"):
        f, st = model_solver(model, options_dict(options))
        if st != OK:
            return st
        f.run()
        if f.getModelStatus() != MS.kOptimal:
            return OK                      # nothing to hand over
        if kind == "basis_fresh":
            basis = f.getBasis()
            return s.setBasis(basis) if basis.valid else OK
        return s.setSolution(f.getSolution())
    if kind == "option":
        return s.setOptionValue(step[1], step[2])
    # refused calls: each must leave the model as it was
    what = step[1]
    if what.startswith("nan_"):
        try:
            return _nan_call(s, what, n, m)
        except ValueError:             # the binding refuses a NaN before the solver sees it
            return ERROR
    if what == "lower_infinite":
        return s.changeColBounds(0, 1e30, 1e30)
    if what == "upper_minus_infinite":
        return s.changeColBounds(0, -1e30, -1e30)
    if what == "large_coeff":
        return s.changeCoeff(0, 0, 1e15)
    if what == "infinite_offset":
        return s.changeObjectiveOffset(INF)
    if what == "col_bounds":
        return s.changeColBounds(n, 0.0, 1.0)
    if what == "row_bounds":
        return s.changeRowBounds(m, 0.0, 1.0)
    if what == "cost":
        return s.changeColCost(-1, 1.0)
    if what == "coeff":
        return s.changeCoeff(m, 0, 1.0)
    if what == "del_cols":
        return s.deleteCols(2, _arr([n - 1, 0], I32)) if n > 1 else s.deleteCols(1, _arr([n], I32))
    if what == "del_rows":
        return s.deleteRows(1, _arr([m], I32))
    return s.changeColsCost(2, _arr([0, 0], I32), _arr([1.0, 2.0]))


def _nan_call(s, what, n, m):
    nan, one = math.nan, _arr([1.0])
    calls = {"nan_cost": lambda: s.changeColCost(0, nan),
             "nan_costs": lambda: s.changeColsCost(1, _arr([n - 1], I32), _arr([nan])),
             "nan_col_lower": lambda: s.changeColBounds(0, nan, 1.0),
             "nan_col_upper": lambda: s.changeColBounds(n - 1, 0.0, nan),
             "nan_cols_bounds": lambda: s.changeColsBounds(1, _arr([0], I32), _arr([0.0]), _arr([nan])),
             "nan_row_lower": lambda: s.changeRowBounds(0, nan, INF),
             "nan_row_upper": lambda: s.changeRowBounds(m - 1, -INF, nan),
             "nan_coeff": lambda: s.changeCoeff(0, 0, nan),
             "nan_offset": lambda: s.changeObjectiveOffset(nan),
             "nan_add_row": lambda: s.addRow(0.0, 1.0, 1, _arr([0], I32), _arr([nan])),
             "nan_add_col": lambda: s.addCol(nan, 0.0, 1.0, 0, _arr([], I32), _arr([])),
             "nan_add_var": lambda: s.addVar(nan, 1.0)}
    return calls[what]()


# the changes after which no result of the model before may stand
RESETS_STATUS = ("cost", "costs", "col_bounds", "cols_bounds", "row_bounds", "sense", "coeff", "add_row", "add_col",
                 "add_var", "del_rows", "del_cols", "integrality")


def step_refused(step, model):
    """True for the steps that must be refused with kError."""
    if step[0] != "bad":
        return False
    return True


def model_solver(model, options):
    """A solver given the model by passModel (and its diagonal Hessian by passHessian)."""
    s, st = route_lp.by_pass_model(model, options)
    hess = model.get("hess")
    if st == OK and hess:
        n = model["n"]
        diag = [hess.get(str(j), 0.0) for j in range(n)]
        start = [sum(1 for q in diag[:j] if q) for j in range(n + 1)]
        index = [j for j in range(n) if diag[j]]
        st = s.passHessian(n, len(index), 1, _arr(start, I32), _arr(index, I32), _arr([diag[j] for j in index]))
    return s, st


def hessian_problem(s, model):
    h = s.getModel().hessian_
    want = {int(j): q for j, q in (model.get("hess") or {}).items() if q}
    n = model["n"]
    got = {}
    if h.dim_:
        if h.dim_ != n:
            return "getModel Hessian of dimension %d for %d columns" % (h.dim_, n)
        for j in range(n):
            for el in range(h.start_[j], h.start_[j + 1]):
                if h.value_[el] == 0.0:
                    continue
                if h.index_[el] != j:
                    return "getModel Hessian holds the entry (%d, %d); set: a diagonal" % (h.index_[el], j)
                got[j] = got.get(j, 0.0) + h.value_[el]
    if got != want:
        return "getModel Hessian diagonal %s; set: %s" % (got, want)
    return None


def qp_objective(model, x):
    hess = model.get("hess") or {}
    return peers.objective(model, x) + 0.5 * sum(q * x[int(j)] ** 2 for j, q in hess.items())


def options_dict(options):
    """The options a fresh solver of the held model gets."""
    return {k: v for k, v in options.items() if k not in MODEL_OPTIONS}


def readback_problem(s, model):
    """A text naming the first thing the solver holds that differs from the model, or None."""
    lp = s.getLp()
    n, m = model["n"], len(model["rows"])
    if lp.num_col_ != n or lp.num_row_ != m:
        return "getLp: %d columns, %d rows; set: %d, %d" % (lp.num_col_, lp.num_row_, n, m)
    for name, got, want in (("col_cost_", lp.col_cost_, model["cost"]), ("col_lower_", lp.col_lower_, model["lower"]),
                            ("col_upper_", lp.col_upper_, model["upper"]),
                            ("row_lower_", lp.row_lower_, [r[0] for r in model["rows"]]),
                            ("row_upper_", lp.row_upper_, [r[1] for r in model["rows"]])):
        if list(got) != list(want):
            return "getLp.%s = %s; set: %s" % (name, list(got), list(want))
    if int(lp.sense_) != model["sense"]:
        return "getLp.sense_ = %s; set: %d" % (lp.sense_, model["sense"])
    if lp.offset_ != model["offset"]:
        return "getLp.offset_ = %r; set: %r" % (lp.offset_, model["offset"])
    integ = [int(v) for v in lp.integrality_] or [0] * n
    if [v != 0 for v in integ] != list(model["integer"]):
        return "getLp.integrality_ = %s; set: %s" % (integ, model["integer"])
    dense = np.zeros((m, n))
    for i, (_, _, co) in enumerate(model["rows"]):
        for j, a in co.items():
            dense[i, int(j)] = a
    am = lp.a_matrix_
    got = np.zeros((m, n))
    colwise = am.format_ == tarvos.MatrixFormat.kColwise
    for k in range(n if colwise else m):
        for el in range(am.start_[k], am.start_[k + 1]):
            i, j = (am.index_[el], k) if colwise else (k, am.index_[el])
            got[i, j] += am.value_[el]
    if not np.array_equal(got, dense):
        return "getLp matrix %s; set: %s" % (got.tolist(), dense.tolist())
    if n:
        st, num, cost, lo, up, nz = s.getCols(n, _arr(range(n), I32))
        want_nz = int(np.count_nonzero(dense))
        if st != OK or num != n or list(cost[:n]) != model["cost"] or list(lo[:n]) != model["lower"] or \
                list(up[:n]) != model["upper"] or nz != want_nz:
            return "getCols: %s %d %s %s %s nz %d; set: %s %s %s nz %d" % (
                st, num, list(cost), list(lo), list(up), nz, model["cost"], model["lower"], model["upper"], want_nz)
        st, start, index, value = s.getColsEntries(n, _arr(range(n), I32))
        back = np.zeros((m, n))
        for j in range(n):
            end = start[j + 1] if j + 1 < n else nz
            for el in range(start[j], end):
                back[index[el], j] += value[el]
        if st != OK or not np.array_equal(back, dense):
            return "getColsEntries %s; set: %s" % (back.tolist(), dense.tolist())
    bad = hessian_problem(s, model)
    if bad:
        return bad
    if m:
        st, num, lo, up, nz = s.getRows(m, _arr(range(m), I32))
        if st != OK or num != m or list(lo[:m]) != [r[0] for r in model["rows"]] or \
                list(up[:m]) != [r[1] for r in model["rows"]] or nz != int(np.count_nonzero(dense)):
            return "getRows: %s %d %s %s nz %d" % (st, num, list(lo), list(up), nz)
        st, start, index, value = s.getRowsEntries(m, _arr(range(m), I32))
        back = np.zeros((m, n))
        for i in range(m):
            end = start[i + 1] if i + 1 < m else nz
            for el in range(start[i], end):
                back[i, index[el]] += value[el]
        if st != OK or not np.array_equal(back, dense):
            return "getRowsEntries %s; set: %s" % (back.tolist(), dense.tolist())
    return None


def basis_problem(s, model):
    """A text naming what makes a basis the solver calls valid unfit for the model, or None."""
    b = s.getBasis()
    if not b.valid:
        return None
    n, m = model["n"], len(model["rows"])
    if len(b.col_status) != n or len(b.row_status) != m:
        return "a valid basis with %d column and %d row statuses for %d columns and %d rows" % (
            len(b.col_status), len(b.row_status), n, m)
    BS = tarvos.TarvosBasisStatus
    basic = sum(1 for v in list(b.col_status) + list(b.row_status) if v == BS.kBasic)
    if basic != m:
        return "a valid basis with %d basic entries for %d rows" % (basic, m)
    bounds = [("column %d" % j, model["lower"][j], model["upper"][j], b.col_status[j]) for j in range(n)] + \
        [("row %d" % i, r[0], r[1], b.row_status[i]) for i, r in enumerate(model["rows"])]
    for name, lo, up, st in bounds:
        # (a column or row at kZero keeps that status when its new bounds are both finite:
        # the simplex then moves it to a bound, as documented for the kept basis)
        if st == BS.kLower and lo == -INF and up != lo or st == BS.kUpper and up == INF or \
                st == BS.kZero and (lo > -INF) != (up < INF):
            return "a valid basis holds %s at %s with the bounds [%g, %g]" % (name, st.name, lo, up)
    return None


def run_word(s):
    """(status word, objective, x, duals) of a run on s."""
    s.run()
    ms = s.getModelStatus()
    word = {MS.kOptimal: "optimal", MS.kInfeasible: "infeasible", MS.kUnbounded: "unbounded",
            MS.kUnboundedOrInfeasible: "inf-or-unb"}.get(ms, "status %s" % ms.name)
    if word != "optimal":
        return word, None, None, None
    sol = s.getSolution()
    duals = (list(sol.col_dual), list(sol.row_dual)) if sol.dual_valid else None
    return word, s.getInfo().objective_function_value, list(sol.col_value), duals


def same_word(a, b):
    return a == b or "inf-or-unb" in (a, b) and {a, b} <= {"inf-or-unb", "infeasible", "unbounded"}


def replay(case, upto):
    """Runs the case's steps 0..upto on one solver; the result record of the last
    step, or (DISAGREE, text) when an earlier check already fails."""
    model = copy_model(case["model"])
    options = {}
    s, st = model_solver(model, {})
    if st != OK:
        return None, "passModel refused the first model: %s" % st
    run_word(s)
    notes = []
    for k in range(upto + 1):
        step = case["steps"][k]
        before = s.getModelStatus()
        before_obj = s.getInfo().objective_function_value
        st = apply_step(s, step, model, options)
        if step_refused(step, model):
            if st != ERROR:
                return None, "step %d %r: the refused call answered %s" % (k, step, st)
        else:
            want = tarvos.TarvosStatus.kWarning if step_warns(step) else OK
            if st != want:
                return None, "step %d %r: answered %s, not %s" % (k, step, getattr(st, "name", st), want.name)
            if step[0] == "option":
                options[step[1]] = step[2]
            model = apply_to_model(model, step)
        bad = readback_problem(s, model)
        if bad:
            return None, "step %d %r: %s" % (k, step, bad)
        if step[0] in RESETS_STATUS and s.getModelStatus() != MS.kNotset:
            return None, "step %d %r: the model status after the change is %s, not kNotset" % (
                k, step, s.getModelStatus().name)
        if step[0] in RESETS_STATUS and step[0] != "integrality":
            sol, info = s.getSolution(), s.getInfo()
            if sol.value_valid or sol.dual_valid or info.primal_solution_status or info.dual_solution_status:
                return None, "step %d %r: a result of the model before survives the change (value_valid %s, " \
                             "dual_valid %s, solution statuses %d %d)" % (k, step, sol.value_valid, sol.dual_valid,
                                                                        info.primal_solution_status,
                                                                        info.dual_solution_status)
        bad = basis_problem(s, model)
        if bad and k == upto:
            notes.append("step %d %r: %s" % (k, step, bad))
        if step[0] == "offset" and before == MS.kOptimal and \
                abs(s.getInfo().objective_function_value - (before_obj + step[1] - case_offset(case, k))) > 1e-9:
            return None, "step %d %r: the objective value %r after the offset change; before %r" % (
                k, step, s.getInfo().objective_function_value, before_obj)
        result = run_word(s)
        bad = readback_problem(s, model)
        if bad:
            return None, "step %d %r: after the run: %s" % (k, step, bad)
        if k == upto:
            return (model, options, result, notes), None
    return None, "no step"


def mip_exactly_unbounded(model, folder):
    """Whether the MIP is unbounded in exact arithmetic: its LP relaxation is unbounded
    (glpsol --exact) and the LP left by fixing the integers at some peer's optimal point
    is exactly feasible. With rational data the integer points' hull has the relaxation's
    recession cone, so a feasible MIP whose relaxation has an improving ray is unbounded
    (also when the ray moves integer columns, which fixing them would hide)."""
    relaxed = dict(model, integer=[False] * model["n"])
    try:
        if route_lp.exact_status(relaxed, folder) != "unbounded":
            return False
        with route_lp.peer_budget():
            points = route_lp.peer_points(model, folder, "mip-unbounded.lp")
            return any(route_lp.exact_lp_with_integers_fixed(model, px, folder, "mip-unbounded-" + name)[0]
                       in ("optimal", "unbounded") for name, px in points.items())
    except route_lp.PeerTimeout:
        return False


def tolerance_answer(model, obj, x, folder):
    """The text of a tolerance answer (common.within_gap_of_exact) when the
    warm MIP optimum obj at x is one, else None: x meets the model within the
    MIP feasibility tolerance (absolute, as the solver holds it), obj is not
    worse than the exact optimum beyond the gap, and the integers of x are
    optimal ones (glpsol --exact with them fixed reaches the exact optimum),
    so that what obj gains beyond it comes from x's continuous columns within
    the tolerance; or the model has no exact point at all."""
    v, f = common.mip_tolerance_excess(model, x)
    if v > common.MIP_FEASTOL or f > common.MIP_FEASTOL:
        return None
    status, best = common.exact_mip_optimum(model["sense"], model["cost"], model["lower"], model["upper"],
                                            model["integer"], model["rows"], offset=model["offset"])
    if not common.within_gap_of_exact(model["sense"], obj, status, best):
        return None
    if status == "infeasible":
        return "tolerance answer: warm optimal %r at a point within the MIP feasibility tolerance (%.3g), " \
               "no exact point in the model" % (obj, v)
    fixed, value = route_lp.exact_lp_with_integers_fixed(model, x, folder, "tolerance")
    if fixed != "optimal" or abs(value - best) > common.MIP_GAP_REL * max(1.0, abs(best)) + common.MIP_GAP_ABS:
        return None
    return "tolerance answer: warm optimal %r at a point within the MIP feasibility tolerance (%.3g); " \
           "the exact optimum %r, reached exactly at its integers (glpsol --exact %r)" % (obj, v, best, value)


def settle_infinite_costs(model):
    """None for a model without infinite costs; else (the model the run solves, with
    every column of an infinite cost fixed at the bound that cost drives it to and
    its cost 0, the objective's infinite part) or (None, why the run must fail):
    an integer column's bounds are rounded inwards first, and a column driven to an
    infinite bound cannot be fixed."""
    if not any(math.isinf(c) for c in model["cost"]):
        return None
    m = copy_model(model)
    mip = any(model["integer"])
    part = 0.0
    for j, c in enumerate(model["cost"]):
        if not math.isinf(c):
            continue
        lo, up = model["lower"][j], model["upper"][j]
        if mip and model["integer"][j]:
            lo = float(math.ceil(lo)) if math.isfinite(lo) else lo
            up = float(math.floor(up)) if math.isfinite(up) else up
        up_wards = (c < 0) == (model["sense"] == 1)
        at = up if up_wards else lo
        if math.isinf(at):
            return None, "column %d with cost %g is driven to the bound %g" % (j, c, at)
        if up_wards:
            m["lower"][j] = up
        else:
            m["upper"][j] = lo
        m["cost"][j] = 0.0
        if at != 0:
            part += at * c
    return m, part


def same_value(a, b, tol):
    if a is None or b is None:
        return False
    if math.isinf(a) or math.isinf(b):
        return a == b
    return abs(a - b) <= tol * max(1.0, abs(b)) + 1e-7


def case_offset(case, k):
    """The offset of the model before step k."""
    model = copy_model(case["model"])
    for step in case["steps"][:k]:
        if not step_refused(step, model):
            model = apply_to_model(model, step)
    return model["offset"]


class Route:
    PEERS = PEERS
    NAME = "modify"
    ALL_SHARE = 0.25      # each case is a chain of up to eight solves, each checked against the peers

    def generate(self, rng):
        model = route_lp.generate_model(rng, rng.random() < 0.3)
        model["hess"] = None
        if not any(model["integer"]) and rng.random() < 0.2:
            model["sense"] = 1
            model["hess"] = {str(j): float(rng.choice([0.5, 1, 2, 4])) for j in range(model["n"])
                             if rng.random() < 0.6} or {"0": 1.0}
        steps = self._steps(rng, model, None)
        if rng.random() < EDGE_SHARE:
            own = random.Random(rng.getrandbits(64))
            return {"model": model, "steps": self._steps(own, model, own), "edge": True}
        return {"model": model, "steps": steps}

    @staticmethod
    def _steps(rng, model, edge):
        steps, current = [], model
        for _ in range(rng.randint(3, 8)):
            step = draw_edge_step(rng, current) if edge and rng.random() < 0.5 else draw_step(rng, current)
            steps.append(step)
            if not step_refused(step, current):
                current = apply_to_model(current, step)
        return steps

    def variants(self, case):
        return ["step%d-%s" % (k, step[0]) for k, step in enumerate(case["steps"])]

    def oracle(self, case, folder):
        return None

    def check(self, case, variant, expected, folder):
        k = int(variant.split("-")[0][4:])
        got, bad = replay(case, k)
        if bad:
            return DISAGREE, bad
        model, options, (word, obj, x, duals), notes = got
        f, st = model_solver(model, options_dict(options))
        if st != OK:
            return DISAGREE, "passModel refused the changed model: %s" % st
        fword, fobj, fx, _ = run_word(f)
        settled = settle_infinite_costs(model)
        if settled is not None:
            return self.check_infinite_costs(settled, options, word, obj, x, fword, fobj, notes, folder)
        if options.get("solver", "auto") != "auto":
            # a MIP run with a named LP solver solves its relaxation, a QP run its LP part
            model = dict(model, integer=[False] * model["n"], hess=None)
        elif options.get("solve_relaxation"):
            model = dict(model, integer=[False] * model["n"])
        if model.get("hess"):
            return self.check_qp(model, word, obj, x, fword, fobj, notes)
        mip = any(model["integer"])
        try:
            oracle = route_lp.peer_oracle(model, folder, mip)
        except route_lp.PeerTimeout as e:
            return REFUSED, "oracle failed: %s" % e
        cons = oracle["consensus"]
        if word == "optimal":
            bad = peers.violation(model, x)
            if bad:
                return DISAGREE, "warm optimal point breaks the model: %s (fresh: %s, peers: %s)" % (
                    bad, fword, cons and cons[0])
            mine = peers.objective(model, x)
            if abs(mine - obj) > 1e-6 * max(1.0, abs(obj)) + 1e-7:
                return DISAGREE, "warm objective %r is not that of its point (%r)" % (obj, mine)
            if duals is not None and not mip:
                bad = route_lp.dual_sign_problems(model, x, duals)
                if bad:
                    return DISAGREE, "warm optimal duals break the sign rules: %s" % bad
        tol = 2e-4 if mip else 1e-6
        if cons is None:
            if not same_word(word, fword):
                return SPLIT, "peers split %s; warm %s, fresh %s" % (oracle["peers"], word, fword)
            return SPLIT, "peers: %s" % oracle["peers"]
        want, best = cons
        warm_ok = same_word(word, want) and (want != "optimal" or
                                              abs(obj - best) <= tol * max(1.0, abs(best)) + 1e-7)
        fresh_ok = same_word(fword, want) and (want != "optimal" or
                                               abs(fobj - best) <= tol * max(1.0, abs(best)) + 1e-7)
        if warm_ok and notes:
            return DISAGREE, notes[0] + " (the warm run's answer is right)"
        if warm_ok:
            return AGREE, "" if fresh_ok else "fresh solver wrong: %s %r" % (fword, fobj)
        if mip and want == "optimal" and word == "optimal" and same_word(fword, word) and \
                abs(obj - fobj) <= tol * max(1.0, abs(fobj)) + 1e-7 and \
                model["sense"] * (obj - best) < -(tol * max(1.0, abs(best)) + 1e-7):
            # better than the peers at a point checked above: the exact simplex with its
            # integers fixed says whether it stands on the tolerances alone
            status, value = route_lp.exact_lp_with_integers_fixed(model, x, route_lp_folder(folder), "warm")
            if status == "optimal" and model["sense"] * (value - best) < 0:
                return SPLIT, "peers: optimal %r; warm and fresh %r, exactly feasible with its integers " \
                              "(glpsol --exact %r): the peers miss the optimum" % (best, obj, value)
        if mip and want == "optimal" and same_word(word, "unbounded") and word != "infeasible" and \
                same_word(fword, "unbounded") and fword != "infeasible" and \
                mip_exactly_unbounded(model, route_lp_folder(folder)):
            return SPLIT, "peers: optimal %r; glpsol --exact: the relaxation is unbounded and a peer's integers " \
                          "are exactly feasible, so the MIP is unbounded (warm %s, fresh %s)" % (best, word, fword)
        if mip and word == "optimal" and want in ("optimal", "infeasible"):
            tolerance = tolerance_answer(model, obj, x, route_lp_folder(folder))
            if tolerance:
                return SPLIT, "%s (peers: %s %r; fresh: %s %r)" % (tolerance, want, best, fword, fobj)
        if not mip and want in ("optimal", "infeasible", "unbounded"):
            exact = route_lp.exact_status(model, route_lp_folder(folder))
            if exact != want and same_word(word, exact):
                return SPLIT, "peers: %s; glpsol --exact: %s, as warm" % (want, exact)
            if want == "optimal" == word and same_word(fword, word):
                # the peers' optimum and ours differ: the rational simplex on the model says whose it is
                status, value = common.exact_mip_optimum(model["sense"], model["cost"], model["lower"],
                                                         model["upper"], model["integer"], model["rows"],
                                                         offset=model["offset"])
                if status == "optimal" and abs(obj - value) <= tol * max(1.0, abs(value)) + 1e-7 and \
                        abs(best - value) > tol * max(1.0, abs(value)) + 1e-7:
                    return SPLIT, "peers: optimal %r; exact optimum %r, as warm %r (fresh %r): the peers " \
                                  "miss it by their tolerances" % (best, value, obj, fobj)
        return DISAGREE, "warm: %s %r; fresh: %s %r; peers: %s %r%s" % (word, obj, fword, fobj, want, best,
                                                                       "".join(" [%s]" % n for n in notes))

    @staticmethod
    def check_infinite_costs(settled, options, word, obj, x, fword, fobj, notes, folder):
        """A model with infinite costs: the warm and the fresh run against the peers on
        the model the run solves (its columns of infinite cost fixed), the objective
        with the infinite part added; a model whose run must fail answers kUnknown,
        and so does one whose fixed model has no point."""
        model, part = settled
        if model is None:
            want, best = "status kUnknown", None
        else:
            if options.get("solver", "auto") != "auto" or options.get("solve_relaxation"):
                model = dict(model, integer=[False] * model["n"])
            mip = any(model["integer"])
            try:
                oracle = route_lp.peer_oracle(model, folder, mip)
            except route_lp.PeerTimeout as e:
                return REFUSED, "oracle failed: %s" % e
            if oracle["consensus"] is None:
                return SPLIT, "infinite costs; peers on the fixed model: %s" % oracle["peers"]
            want, best = oracle["consensus"]
            if want == "infeasible":
                want, best = "status kUnknown", None
            elif want == "optimal":
                if part != part:
                    return REFUSED, "infinite costs of both signs at nonzero bounds: the objective is NaN"
                best += part
        tol = 2e-4 if model is not None and any(model["integer"]) else 1e-6
        if word == "optimal":
            bad = peers.violation(model, x)
            if bad:
                return DISAGREE, "infinite costs: warm optimal point breaks the fixed model: %s" % bad
        got = [(who, w, v) for who, w, v in (("warm", word, obj), ("fresh", fword, fobj))
               if not (same_word(w, want) and (want != "optimal" or same_value(v, best, tol)))]
        if got:
            return DISAGREE, "infinite costs (%s): %s; peers on the fixed model: %s %r%s" % (
                settled[1] if model is None else "infinite part %r" % part,
                "; ".join("%s: %s %r" % g for g in got), want, best, "".join(" [%s]" % n for n in notes))
        if notes:
            return DISAGREE, notes[0] + " (the warm run's answer is right)"
        return AGREE, ""

    @staticmethod
    def check_qp(model, word, obj, x, fword, fobj, notes):
        """A QP (no peer reads one): the warm run against a fresh one and the point against the model."""
        if word == "optimal":
            bad = peers.violation(model, x)
            if bad:
                return DISAGREE, "warm optimal QP point breaks the model: %s" % bad
            mine = qp_objective(model, x)
            if abs(mine - obj) > 1e-6 * max(1.0, abs(obj)) + 1e-7:
                return DISAGREE, "warm QP objective %r is not that of its point (%r)" % (obj, mine)
        if not same_word(word, fword) or word == "optimal" and abs(obj - fobj) > 1e-5 * max(1.0, abs(fobj)):
            return DISAGREE, "warm: %s %r; fresh: %s %r; peers: none (QP)%s" % (
                word, obj, fword, fobj, "".join(" [%s]" % n for n in notes))
        if notes:
            return DISAGREE, notes[0] + " (the warm run's answer is right)"
        return AGREE, ""

    def known(self, case, variant, detail):
        return None

    def family(self, case, variant, detail):
        if "peers: none (QP)" in detail:
            return "warm QP re-solve differs from a fresh solve"
        if "; fresh: " in detail and "warm: " in detail:
            m = detail.split("; ")
            warm, fresh, peer = m[0][6:], m[1][7:], m[2][7:]
            if fresh.split()[0] == peer.split()[0] and warm.split()[0] != peer.split()[0]:
                return "warm re-solve status differs from fresh solve and peers"
            if fresh.split()[0] != peer.split()[0]:
                return "fresh solve disagrees with the peers too (not a modification fault)"
            return "warm re-solve objective differs from fresh solve and peers"
        if "a valid basis" in detail:
            return "a kept basis unfit for the changed model"
        if "getLp" in detail or "getCols" in detail or "getRows" in detail:
            return "a modification not read back as set"
        if "answered" in detail:
            return "a modification answered an unexpected status"
        return None

    def reproducer(self, case, variant, expected, detail):
        return ("from math import inf, nan\n"
                "from bench.fuzz import route_modify\n"
                "case = %r\n"
                "print(route_modify.Route().check(case, %r, None, '.'))\n" % (case, variant))


def route_lp_folder(folder):
    return folder


def route(name):
    return Route()

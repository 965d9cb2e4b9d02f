"""An exact convex QP solver in rational arithmetic, for judging the QP route.

min 1/2 x'Qx + c'x over lo <= a_i x <= up (rows) and lower <= x <= upper,
with Q positive semidefinite (the route builds it as L L' from binary
fractions, so it is exactly semidefinite). A feasible start comes from the
exact LP simplex of `exact_mip` (zero costs); from there a primal active-set
method with Bland's rule solves the equality-constrained subproblems exactly
by Gauss-Jordan elimination. A subproblem without a solution has a flat
direction (Qd = 0 in the null space of the working set) along which the
objective falls: followed until a constraint stops it, or a ray of
unboundedness. Nothing here shares code with the engine.

The answer also tells how far the exact optimum is from the doubles: the rows
and bounds at the optimum rounded to the nearest doubles, which is what an
engine with an absolute primal tolerance can hope to report."""
from fractions import Fraction

from bench.fuzz.exact_mip import solve_lp

INF = float("inf")


def _f(v):
    return v if isinstance(v, Fraction) else Fraction(v)


class Result:
    def __init__(self, status, x=None, value=None, row_dual=None, col_dual=None, ray=None, working=None,
                 iterations=0):
        self.status, self.x, self.value, self.ray, self.iterations = status, x, value, ray, iterations
        self.row_dual, self.col_dual, self.working = row_dual, col_dual, working

    def __repr__(self):
        v = "" if self.value is None else " %.17g" % float(self.value)
        return "exact_qp.Result(%s%s, %d iterations)" % (self.status, v, self.iterations)


def _solve_symmetric(M, r):
    """M v = r exactly. (v, None) with the free unknowns 0, or (None, y) when
    there is no solution: y with y'M = 0 and y'r = 1."""
    N = len(M)
    T = [list(M[i]) + [r[i]] + [Fraction(int(i == k)) for k in range(N)] for i in range(N)]
    row, pivots = 0, []
    for col in range(N):
        p = next((i for i in range(row, N) if T[i][col] != 0), None)
        if p is None:
            continue
        T[row], T[p] = T[p], T[row]
        pv = T[row][col]
        T[row] = [v / pv for v in T[row]]
        for i in range(N):
            if i != row and T[i][col] != 0:
                f = T[i][col]
                T[i] = [a - f * b for a, b in zip(T[i], T[row])]
        pivots.append(col)
        row += 1
    for i in range(row, N):
        if T[i][N] != 0:
            y = [v / T[i][N] for v in T[i][N + 1:]]
            return None, y
    v = [Fraction(0)] * N
    for i, col in enumerate(pivots):
        v[col] = T[i][N]
    return v, None


def _rank(vectors):
    rows = [list(v) for v in vectors]
    rank, n = 0, len(rows[0]) if rows else 0
    for col in range(n):
        p = next((i for i in range(rank, len(rows)) if rows[i][col] != 0), None)
        if p is None:
            continue
        rows[rank], rows[p] = rows[p], rows[rank]
        for i in range(rank + 1, len(rows)):
            if rows[i][col] != 0:
                f = rows[i][col] / rows[rank][col]
                rows[i] = [a - f * b for a, b in zip(rows[i], rows[rank])]
        rank += 1
    return rank


def model_of(case):
    """(Q, c, constraints) of the route's case as a minimisation: constraint k
    is (a, lo, up), the rows first, then the bound of column j as m + j."""
    n, s = case["n"], case["sense"]
    Q = [[_f(s * case["hessian"][i][j]) for j in range(n)] for i in range(n)]
    c = [_f(s * v) for v in case["cost"]]
    cons = []
    for lo, up, co in case["rows"]:
        a = [Fraction(0)] * n
        for j, v in co.items():
            a[int(j)] += _f(v)
        cons.append((a, lo, up))
    for j in range(n):
        cons.append(([Fraction(int(k == j)) for k in range(n)], case["lower"][j], case["upper"][j]))
    return Q, c, cons


def _dot(a, x):
    return sum((u * v for u, v in zip(a, x) if u != 0), Fraction(0))


def solve(case, iteration_limit=2000):
    """The exact optimum of the route's case: Result with status "optimal"
    (x, value in the model's sense, the duals in the engine's convention
    Hx + c = A'y + z), "unbounded" (ray) or "infeasible"; "limit" when the
    iteration limit ends it (degenerate cycling is excluded by Bland's rule,
    so only for very long runs)."""
    n = case["n"]
    m = len(case["rows"])
    Q, c, cons = model_of(case)
    lp = solve_lp([0.0] * n, case["lower"], case["upper"], case["rows"])
    if lp[0] == "infeasible":
        return Result("infeasible")
    if lp[0] != "optimal":
        raise RuntimeError("the feasibility LP ended %s" % lp[0])
    x = [_f(v) for v in lp[2]]
    # working set: (constraint, bound value, lower side)
    W = []
    for k, (a, lo, up) in enumerate(cons):
        v = _dot(a, x)
        side = True if lo > -INF and v == _f(lo) else False if up < INF and v == _f(up) else None
        if side is None:
            continue
        if _rank([cons[w][0] for w, _, _ in W] + [a]) == len(W) + 1:
            W.append((k, _f(lo) if side else _f(up), side))
    for it in range(iteration_limit):
        g = [_dot(Q[j], x) + c[j] for j in range(n)]
        w = len(W)
        M = [list(Q[j]) + [cons[k][0][j] for k, _, _ in W] for j in range(n)]
        M += [list(cons[k][0]) + [Fraction(0)] * w for k, _, _ in W]
        sol, y = _solve_symmetric(M, [-v for v in g] + [Fraction(0)] * w)
        if sol is None:
            d = y[:n]
            if _dot(g, d) > 0:
                d = [-v for v in d]
            p, alpha = d, None
        else:
            p, alpha = sol[:n], Fraction(1)
        if any(v != 0 for v in p):
            block = None
            in_w = {k for k, _, _ in W}
            for k, (a, lo, up) in enumerate(cons):
                if k in in_w:
                    continue
                ap = _dot(a, p)
                if ap < 0 and lo > -INF:
                    t, side = (_f(lo) - _dot(a, x)) / ap, True
                elif ap > 0 and up < INF:
                    t, side = (_f(up) - _dot(a, x)) / ap, False
                else:
                    continue
                if alpha is None or t < alpha:
                    alpha, block = t, (k, _f(lo) if side else _f(up), side)
            if alpha is None:
                return Result("unbounded", x=x, ray=p, iterations=it)
            x = [u + alpha * v for u, v in zip(x, p)]
            if block is not None:
                W.append(block)
            continue
        # p = 0: the multipliers of the working set (g = sum lambda_k a_k)
        lam = [-v for v in sol[n:]]
        wrong = None
        for i, (k, b, lower) in enumerate(W):
            a, lo, up = cons[k]
            if lo == up:
                continue
            if (lower and lam[i] < 0) or (not lower and lam[i] > 0):
                if wrong is None or k < W[wrong][0]:
                    wrong = i
        if wrong is None:
            s = case["sense"]
            row_dual, col_dual = [Fraction(0)] * m, [Fraction(0)] * n
            for i, (k, _, _) in enumerate(W):
                if k < m:
                    row_dual[k] = s * lam[i]
                else:
                    col_dual[k - m] = s * lam[i]
            value = _f(case["offset"]) + s * (_dot(c, x) + _dot(x, [_dot(Q[j], x) for j in range(n)]) / 2)
            return Result("optimal", x=x, value=value, row_dual=row_dual, col_dual=col_dual,
                          working=[(k, lower) for k, _, lower in W], iterations=it)
        del W[wrong]
    return Result("limit", x=x, iterations=iteration_limit)


def kkt_failure(case, x, row_dual, col_dual, slack=Fraction(0)):
    """Exact KKT check of a point and duals given in doubles (taken as the
    exact rationals they are): None, or a text naming what fails. `slack` is
    allowed on every bound and row and on every term of stationarity and
    complementarity, relative to the sizes involved (0: an exact check)."""
    n, m, s = case["n"], len(case["rows"]), case["sense"]
    x = [_f(v) for v in x]
    y = [_f(v) for v in row_dual]
    z = [_f(v) for v in col_dual]
    H = [[_f(case["hessian"][i][j]) for j in range(n)] for i in range(n)]
    rows = []
    for i, (lo, up, co) in enumerate(case["rows"]):
        a = [Fraction(0)] * n
        for j, v in co.items():
            a[int(j)] += _f(v)
        rows.append(a)
        act = _dot(a, x)
        size = 1 + sum(abs(u * v) for u, v in zip(a, x))
        if (lo > -INF and act < _f(lo) - slack * size) or (up < INF and act > _f(up) + slack * size):
            return "row %d = %.17g outside [%g, %g]" % (i, float(act), lo, up)
        if y[i] * s > 0 and (lo == -INF or abs(act - _f(lo)) > slack * size):
            return "row %d has the dual %g off its lower side (activity %.17g)" % (i, float(y[i]), float(act))
        if y[i] * s < 0 and (up == INF or abs(act - _f(up)) > slack * size):
            return "row %d has the dual %g off its upper side (activity %.17g)" % (i, float(y[i]), float(act))
    for j in range(n):
        lo, up = case["lower"][j], case["upper"][j]
        size = 1 + abs(x[j])
        if (lo > -INF and x[j] < _f(lo) - slack * size) or (up < INF and x[j] > _f(up) + slack * size):
            return "column %d = %.17g outside [%g, %g]" % (j, float(x[j]), lo, up)
        if z[j] * s > 0 and (lo == -INF or abs(x[j] - _f(lo)) > slack * size):
            return "column %d has the dual %g off its lower bound" % (j, float(z[j]))
        if z[j] * s < 0 and (up == INF or abs(x[j] - _f(up)) > slack * size):
            return "column %d has the dual %g off its upper bound" % (j, float(z[j]))
        terms = [H[j][k] * x[k] for k in range(n)] + [_f(case["cost"][j])]
        terms += [-rows[i][j] * y[i] for i in range(m)] + [-z[j]]
        res = sum(terms, Fraction(0))
        if abs(res) > slack * (1 + sum(abs(t) for t in terms)):
            return "stationarity fails in column %d by %.6g" % (j, float(res))
    return None


# The engine's dual feasibility tolerance: a row or bound off its side whose
# multiplier is within it counts no dual infeasibility, so only a larger
# multiplier ties its constraint to that side.
DUAL_TOLERANCE = 1e-7


def holds(dual, dual_tolerance=DUAL_TOLERANCE):
    """Whether a multiplier ties its constraint to its side (beyond the
    dual tolerance: a row with a smaller one may stand anywhere in its range
    and keep it, as the engine's check allows)."""
    return dual is not None and abs(dual) > dual_tolerance


def rounded_violation(case, x, row_dual=None, col_dual=None, dual_tolerance=DUAL_TOLERANCE):
    """The largest absolute violation of a bound or row at the point x
    rounded to the nearest doubles (rows summed exactly). With duals, a row
    or bound whose dual exceeds the dual tolerance counts by its distance
    from its bound: the engine holds such a constraint at its bound within
    its tolerance."""
    xr = [Fraction(float(v)) for v in x]
    worst = Fraction(0)

    def miss(value, lo, up, dual):
        below = _f(lo) - value if lo > -INF else Fraction(0)
        above = value - _f(up) if up < INF else Fraction(0)
        if holds(dual, dual_tolerance):
            # for a minimisation a positive dual holds the lower side
            if dual * case["sense"] > 0:
                return abs(value - _f(lo)) if lo > -INF else Fraction(10 ** 30)
            return abs(value - _f(up)) if up < INF else Fraction(10 ** 30)
        return max(below, above, Fraction(0))
    for i, (lo, up, co) in enumerate(case["rows"]):
        act = sum((_f(v) * xr[int(j)] for j, v in co.items()), Fraction(0))
        worst = max(worst, miss(act, lo, up, None if row_dual is None else row_dual[i]))
    for j, v in enumerate(xr):
        worst = max(worst, miss(v, case["lower"][j], case["upper"][j], None if col_dual is None else col_dual[j]))
    return float(worst)


def exact_objective(case, x):
    """The model's objective at x (doubles taken as rationals), exactly."""
    n = case["n"]
    x = [_f(v) for v in x]
    H = [[_f(case["hessian"][i][j]) for j in range(n)] for i in range(n)]
    return _f(case["offset"]) + _dot([_f(v) for v in case["cost"]], x) + _dot(x, [_dot(H[j], x) for j in range(n)]) / 2


def reach(case, result, tolerance=1e-7, coarse_limit=4, places=2, dual_tolerance=DUAL_TOLERANCE):
    """The miss of near_point."""
    return near_point(case, result, tolerance, coarse_limit, places, dual_tolerance)[0]


def _stationarity_test(case, result, held, x0, dual_tolerance):
    """The test that a moved point x stays an optimum as the route's KKT check
    takes one (route_qp.kkt_problems, without its allowance for the
    regularisation): a column that no bound holds keeps its reduced cost
    c_j + (Q x)_j - (A'y)_j within the dual tolerance and 1e-6 of the
    equation's terms at the exact optimum (a held column's multiplier takes up
    its own equation), beside the change the optimum rounded, x0, already
    brings; the multipliers y of the held rows may change to meet it. A correction that moves a curved column (by 0.28, to
    meet a row through its entry 0.001) leaves its reduced cost far off, and
    such a point is no optimum the engine could report. x is rejected when
    even the least-squares change of y (each column weighed by its
    allowance) leaves a weighted residual of 2-norm beyond sqrt(k) over the k
    such columns: no change of y then meets every allowance."""
    import numpy as np
    n, m = case["n"], len(case["rows"])
    Q, c, cons = model_of(case)
    free = [j for j in range(n) if (m + j) not in held]
    if not free:
        return lambda x: True
    Qf = np.array([[float(v) for v in row] for row in Q]).reshape(n, n)
    exact = np.array([float(v) for v in result.x])
    A = np.array([[float(v) for v in a] for a, _, _ in cons[:m]]).reshape(m, n)
    y = np.array([float(v) for v in result.row_dual]).reshape(m)
    terms = np.abs([float(v) for v in c]) + np.abs(Qf * exact).sum(axis=1) + np.abs(A * y[:, None]).sum(axis=0)
    allowed = dual_tolerance + 1e-6 * terms + 2 * np.abs(Qf @ (np.array([float(v) for v in x0]) - exact))
    allowed = allowed[free]
    rows = [k for k in held if k < m]
    W = A[rows][:, free].T / allowed[:, None] if rows else None

    def test(x):
        if x is x0:
            return True
        change = (Qf @ (np.array([float(v) for v in x]) - exact))[free] / allowed
        if W is not None and np.any(change):
            change = change - W @ np.linalg.lstsq(W, change, rcond=None)[0]
        return float(np.linalg.norm(change)) <= np.sqrt(len(free))
    return test


def near_point(case, result, tolerance=1e-7, coarse_limit=4, places=2, dual_tolerance=DUAL_TOLERANCE):
    """(miss, x): how near the doubles come to the exact optimum of `result`: the
    smallest largest miss (a constraint whose dual exceeds the dual
    tolerance, or an equation, from its bound; any other from its range:
    a multiplier within the tolerance may stay beside a constraint off its
    side) over double points found by a
    small search: the exact optimum rounded to doubles, its coarse columns
    (whose last place moves a held row by more than tolerance / 64) moved
    by up to `places` places, up to `coarse_limit` of them, and for each
    such move the least-norm exact correction of the fine columns that
    brings the held rows to their bounds, rounded; a point whose move breaks
    stationarity beyond the dual tolerance (_stationarity_test) is no
    candidate. A search, so a bound from above: a point it misses may exist."""
    import itertools
    import math
    n, m = case["n"], len(case["rows"])
    _, _, cons = model_of(case)
    duals = list(result.row_dual) + list(result.col_dual)
    held = [k for k, (a, lo, up) in enumerate(cons) if holds(duals[k], dual_tolerance) or lo == up]
    sides = {}
    for k in held:
        a, lo, up = cons[k]
        sides[k] = _f(lo) if (lo == up or duals[k] * case["sense"] > 0) else _f(up)
        if not math.isfinite(float(sides[k])):
            return INF, None

    def miss(x):
        worst = Fraction(0)
        for k, (a, lo, up) in enumerate(cons):
            v = _dot(a, x)
            if k in sides:
                worst = max(worst, abs(v - sides[k]))
            else:
                worst = max(worst, _f(lo) - v if lo > -INF else 0, v - _f(up) if up < INF else 0)
        return worst

    def place(v):
        return Fraction(math.nextafter(float(v), INF) - float(v))
    x0 = [Fraction(float(v)) for v in result.x]
    held_rows = [k for k in held if k < m]
    free = [j for j in range(n) if (m + j) not in sides]
    stationary = _stationarity_test(case, result, held, x0, dual_tolerance)

    def search(effect_rows):
        """The best point over the moves of the columns coarse in effect_rows."""
        effect = {j: max([abs(cons[k][0][j]) * place(x0[j]) for k in effect_rows] + [Fraction(0)]) for j in free}
        fine = [j for j in free if effect[j] <= Fraction(tolerance) / 64]
        coarse = sorted((j for j in free if effect[j] > Fraction(tolerance) / 64 and effect[j] > 0),
                        key=lambda j: -effect[j])[:coarse_limit]
        best, best_x = miss(x0), x0
        for moves in itertools.product(range(-places, places + 1), repeat=len(coarse)):
            x = list(x0)
            for j, k in zip(coarse, moves):
                v = float(x[j])
                for _ in range(abs(k)):
                    v = math.nextafter(v, INF if k > 0 else -INF)
                x[j] = Fraction(v)
            if held_rows and fine:
                # the correction d of the fine columns with the smallest largest
                # held-row residual t: min t, -t <= r_k - W_k d <= t (exact LP)
                r = [sides[k] - _dot(cons[k][0], x) for k in held_rows]
                rows = []
                for k, rk in zip(held_rows, r):
                    co = {str(c): float(cons[k][0][j]) for c, j in enumerate(fine) if cons[k][0][j] != 0}
                    rows.append([float(rk), INF, dict(co, **{str(len(fine)): 1.0})])
                    rows.append([-INF, float(rk), dict(co, **{str(len(fine)): -1.0})])
                lp = solve_lp([0.0] * len(fine) + [1.0], [-INF] * len(fine) + [0.0], [INF] * (len(fine) + 1), rows)
                if lp[0] == "optimal":
                    for c, j in enumerate(fine):
                        x[j] = Fraction(float(x[j] + lp[2][c]))
            if miss(x) < best and stationary(x):
                best, best_x = miss(x), x
        return best, best_x
    best, best_x = search(held_rows)
    if best > Fraction(tolerance) and len(held_rows) < m:
        # rows that no multiplier holds may miss their range by the rounding
        # as well: the columns coarse in any row are moved too
        other = search(range(m))
        if other[0] < best:
            best, best_x = other
    return float(best), [float(v) for v in best_x]

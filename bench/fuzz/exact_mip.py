"""Exact decision of small mixed-integer programmes in rational arithmetic.

A model is a dict with `cost`, `lower`, `upper`, `integer` (one entry per
column) and `rows`, a list of [lower, upper, {column: coefficient}]. Every
float is taken at its exact binary value (`Fraction(float)`), so the answer is
that of the model the solver is given, without any tolerance.

The LP relaxations are solved by a dense two-phase tableau simplex with
Bland's rule over `Fraction`s; the MIP by depth-first branch and bound on the
first fractional integer column. Meant for a handful of columns and rows.

    solve(model) -> Answer(status, value, x)

with status "optimal" (value and x exact), "infeasible", "unbounded" or
"unknown" (node or time limit reached).
"""
import heapq
import math
import time
from fractions import Fraction

INF = math.inf


class Answer:
    def __init__(self, status, value=None, x=None, nodes=0):
        self.status, self.value, self.x, self.nodes = status, value, x, nodes

    def __repr__(self):
        v = "" if self.value is None else " %s (%.12g)" % (self.value, float(self.value))
        return "Answer(%s%s)" % (self.status, v)


def _frac(v):
    return v if isinstance(v, Fraction) else Fraction(v)


def _simplex(A, b, c):
    """min c y, A y = b, y >= 0 (b may have any sign). Returns
    ("optimal", value, y), ("infeasible",) or ("unbounded",)."""
    m, n = len(A), len(c)
    T = []
    for i in range(m):
        row = [Fraction(v) for v in A[i]] + [Fraction(b[i])]
        if row[-1] < 0:
            row = [-v for v in row]
        T.append(row)
    # phase 1: artificial columns n .. n+m-1
    for i in range(m):
        T[i][n:n] = [Fraction(1 if k == i else 0) for k in range(m)]
    width = n + m
    basis = [n + i for i in range(m)]

    def run(obj):
        # obj: cost per column (length width); reduced costs kept as a row
        while True:
            z = [obj[j] - sum(obj[basis[i]] * T[i][j] for i in range(m)) for j in range(width)]
            enter = next((j for j in range(width) if z[j] < 0 and allowed[j]), None)
            if enter is None:
                return "optimal"
            best, leave = None, None
            for i in range(m):
                if T[i][enter] > 0:
                    ratio = T[i][-1] / T[i][enter]
                    if best is None or ratio < best or (ratio == best and basis[i] < basis[leave]):
                        best, leave = ratio, i
            if leave is None:
                return "unbounded"
            piv = T[leave][enter]
            T[leave] = [v / piv for v in T[leave]]
            for i in range(m):
                if i != leave and T[i][enter] != 0:
                    f = T[i][enter]
                    T[i] = [a - f * p for a, p in zip(T[i], T[leave])]
            basis[leave] = enter

    allowed = [True] * width
    run([Fraction(0)] * n + [Fraction(1)] * m)
    if sum(T[i][-1] for i in range(m) if basis[i] >= n) > 0:
        return ("infeasible",)
    # drive artificials out of the basis where possible, then forbid them
    for i in range(m):
        if basis[i] >= n:
            j = next((j for j in range(n) if T[i][j] != 0), None)
            if j is None:
                continue            # redundant row
            piv = T[i][j]
            T[i] = [v / piv for v in T[i]]
            for k in range(m):
                if k != i and T[k][j] != 0:
                    f = T[k][j]
                    T[k] = [a - f * p for a, p in zip(T[k], T[i])]
            basis[i] = j
    allowed = [j < n for j in range(width)]
    if run([Fraction(v) for v in c] + [Fraction(0)] * m) == "unbounded":
        return ("unbounded",)
    y = [Fraction(0)] * n
    for i in range(m):
        if basis[i] < n:
            y[basis[i]] = T[i][-1]
    return ("optimal", sum(Fraction(c[j]) * y[j] for j in range(n)), y)


def solve_lp(cost, lower, upper, rows):
    """min cost x over lower <= x <= upper, lo <= a x <= up; exact."""
    n = len(cost)
    # x_j = shift_j + sign_j * y_k  (+ y_k2 for a free column with sign -1)
    cols, const = [], Fraction(0)
    ny = 0
    maps = []   # per column: (shift, [(y index, sign)])
    extra_rows = []   # (coeffs dict over y, rhs) equality rows y + s = width
    for j in range(n):
        lo, up = lower[j], upper[j]
        if lo > -INF:
            maps.append((_frac(lo), [(ny, 1)]))
            if up < INF:
                extra_rows.append(({ny: Fraction(1), ("s", len(extra_rows)): Fraction(1)}, _frac(up) - _frac(lo)))
            ny += 1
        elif up < INF:
            maps.append((_frac(up), [(ny, -1)]))
            ny += 1
        else:
            maps.append((Fraction(0), [(ny, 1), (ny + 1, -1)]))
            ny += 2
    eqs = []   # (dict over variables, rhs)
    for (k, (d, rhs)) in enumerate(extra_rows):
        eqs.append((d, rhs))
    slack = len(extra_rows)
    for lo, up, co in rows:
        expr, shift = {}, Fraction(0)
        for j, a in co.items():
            a = _frac(a)
            s0, ys = maps[int(j)]
            shift += a * s0
            for y, sg in ys:
                expr[y] = expr.get(y, Fraction(0)) + sg * a
        if lo > -INF and up < INF and lo == up:
            eqs.append((dict(expr), _frac(lo) - shift))
            continue
        if lo > -INF:
            d = dict(expr)
            d[("s", slack)] = Fraction(-1)
            slack += 1
            eqs.append((d, _frac(lo) - shift))
        if up < INF:
            d = dict(expr)
            d[("s", slack)] = Fraction(1)
            slack += 1
            eqs.append((d, _frac(up) - shift))
    nv = ny + slack

    def idx(key):
        return key if isinstance(key, int) else ny + key[1]

    A = []
    b = []
    for d, rhs in eqs:
        row = [Fraction(0)] * nv
        for key, v in d.items():
            row[idx(key)] += v
        A.append(row)
        b.append(rhs)
    c = [Fraction(0)] * nv
    for j in range(n):
        s0, ys = maps[j]
        const += _frac(cost[j]) * s0
        for y, sg in ys:
            c[y] += sg * _frac(cost[j])
    if not A:
        if any(v < 0 for v in c):
            return ("unbounded",)
        y = [Fraction(0)] * nv
        res = ("optimal", Fraction(0), y)
    else:
        res = _simplex(A, b, c)
    if res[0] != "optimal":
        return res
    y = res[2]
    x = []
    for j in range(n):
        s0, ys = maps[j]
        x.append(s0 + sum(sg * y[k] for k, sg in ys))
    return ("optimal", res[1] + const, x)


def _floor(f):
    return f.numerator // f.denominator


def solve(model, node_limit=20000, time_limit=None):
    cost, rows = model["cost"], model["rows"]
    integer = [bool(v) for v in model["integer"]]
    lower = [v if v == -INF else _frac(v) for v in model["lower"]]
    upper = [v if v == INF else _frac(v) for v in model["upper"]]
    n = len(cost)
    for j in range(n):
        if integer[j]:
            if lower[j] != -INF:
                lower[j] = Fraction(-_floor(-lower[j]))
            if upper[j] != INF:
                upper[j] = Fraction(_floor(upper[j]))
        if lower[j] > upper[j]:
            return Answer("infeasible")
    deadline = None if time_limit is None else time.monotonic() + time_limit
    root = solve_lp(cost, lower, upper, rows)
    if root[0] == "infeasible":
        return Answer("infeasible", nodes=1)
    objective = cost
    unbounded_relaxation = root[0] == "unbounded"
    if unbounded_relaxation:
        # rational data: a feasible MIP with an unbounded relaxation is
        # unbounded; any point decides. The search minimises the distance of
        # the columns from their finite bounds, which is bounded below.
        objective = [1 if lower[j] != -INF else (-1 if upper[j] != INF else 0) for j in range(n)]
        root = solve_lp(objective, lower, upper, rows)
    # best-bound order: a heap of (parent LP value, sequence, bounds)
    best, best_x, nodes, seq = None, None, 0, 0
    heap = [(root[1], 0, lower, upper)]
    while heap:
        bound, _, lo, up = heapq.heappop(heap)
        if best is not None and bound >= best:
            break
        nodes += 1
        if nodes > node_limit or (deadline is not None and time.monotonic() > deadline):
            return Answer("unknown", nodes=nodes)
        r = solve_lp(objective, lo, up, rows)
        if r[0] != "optimal":
            continue
        if best is not None and r[1] >= best:
            continue
        x = r[2]
        frac = next((j for j in range(n) if integer[j] and x[j].denominator != 1), None)
        if frac is None:
            best, best_x = r[1], x
            if unbounded_relaxation:
                break
            continue
        f = _floor(x[frac])
        lo_down, up_down = list(lo), list(up)
        up_down[frac] = Fraction(f)
        lo_up, up_up = list(lo), list(up)
        lo_up[frac] = Fraction(f + 1)
        # the nearer side first among equal bounds
        near_down = x[frac] - f < Fraction(1, 2)
        for side in ((lo_down, up_down), (lo_up, up_up)) if near_down else ((lo_up, up_up), (lo_down, up_down)):
            seq += 1
            heapq.heappush(heap, (r[1], seq, side[0], side[1]))
    if best is None:
        return Answer("infeasible", nodes=nodes)
    if unbounded_relaxation:
        return Answer("unbounded", x=best_x, nodes=nodes)
    return Answer("optimal", best, best_x, nodes)


def violation(model, x):
    """Largest violation of a float point x against the model (bounds, rows,
    integrality), rows summed exactly."""
    w = 0.0
    for j, v in enumerate(x):
        w = max(w, model["lower"][j] - v, v - model["upper"][j])
        if model["integer"][j]:
            w = max(w, abs(v - round(v)))
    for lo, up, co in model["rows"]:
        a = float(sum(_frac(c) * _frac(x[int(k)]) for k, c in co.items()))
        w = max(w, lo - a, a - up)
    return w

"""Generator of degenerate LP families shaped like netlib's ganges and woodw:
many bounded columns, most of them at a bound in the optimum, rows with many
ties (small integer coefficients), duplicated and parallel rows, staircase
blocks. Every LP is feasible by construction (the right-hand sides come from a
point inside the bounds) and bounded (every column has finite bounds, or no
upper bound and a cost of at least zero).

The netlib-like families gangeslike and woodwlike (ROW_FAMILIES) take their
size as the number of rows (500 to 2000 meant): gangeslike about 1.3 columns
per row in linked periods, woodwlike about 7.5 bounded columns per row in
regions with a few shared rows; their entries lie on the grid of 1/64, so
their generating point meets the rows exactly in binary too. Forcing rows
and pairs of parallel rows of opposite sense (implicit equalities) leave
them no point strictly inside their rows and bounds, as on ganges; the
variants gangesforcing, gangesparallel and gangesplain keep only the forcing
rows, only the parallel pairs, or neither.

The exact families (exact, dyadic, dyadicnp) hold only exactly representable
data (small integers, in dyadic and dyadicnp times powers of two from 2^-6 to
2^6, with bounds up to 1e5; dyadicnp without parallel rows) and carry a known
optimal pair, primal and dual degenerate: exact_optimum gives their optimum
c'x0, checked in exact fractions. A few of their columns have no upper bound.

Usage as a module: write_family(dirname, family, size, seed) -> path
As a script:   python degenerate_lp_gen.py OUTDIR [sizes...] [seeds]
"""
import os
import random
import sys
from fractions import Fraction

import numpy as np


def item_violations(lower, upper, value, dual, tol):
    """Per item (the columns or the rows of a minimisation) the violation of
    its value against its bounds and that of its dual: a dual of the sign of
    the bound the item lies on within tol is none, elsewhere its size is; an
    item at both bounds may carry any dual."""
    lower, upper = np.array(lower, float), np.array(upper, float)
    primal = np.maximum.reduce([lower - value, value - upper, np.zeros_like(value)])
    at_lo, at_up = np.abs(value - lower) <= tol, np.abs(value - upper) <= tol
    violation = np.abs(dual)
    violation = np.where(at_lo, np.maximum(0.0, -dual), violation)
    violation = np.where(at_up, np.maximum(0.0, dual), violation)
    return primal, np.where(at_lo & at_up, 0.0, violation)


FAMILIES = ("boxed", "dupl", "stair", "wide", "scaled", "exact", "dyadic", "dyadicnp")
# netlib-like families whose size is their number of rows (500 to 2000 meant)
ROW_FAMILIES = ("gangeslike", "woodwlike")
# gangeslike with only its forcing rows, only its opposite parallel pairs, or
# neither (shares of the rows as in gangeslike, or 0): which degeneracy stalls
# the interior point
GANGES_VARIANTS = {"gangeslike": (0.08, 0.08), "gangesforcing": (0.08, 0.0), "gangesparallel": (0.0, 0.08),
                   "gangesplain": (0.0, 0.0)}


def _rows_boxed(rng, m, n, dens):
    rows = []
    for _ in range(m):
        k = max(2, int(dens * n))
        cols = rng.sample(range(n), k)
        rows.append({j: rng.choice((1, 1, 1, -1, 2)) for j in cols})
    return rows


def _rows_stair(rng, m, n, blocks):
    # staircase: block b links the columns of period b and b+1
    rows = []
    per_r, per_c = max(1, m // blocks), max(2, n // (blocks + 1))
    for b in range(blocks):
        c0 = b * per_c
        for _ in range(per_r):
            cols = rng.sample(range(c0, min(n, c0 + 2 * per_c)), min(6, 2 * per_c))
            rows.append({j: (rng.choice((1, -1)) if j < c0 + per_c else rng.choice((1, 1, -1))) for j in cols})
    return rows


def _make_wide(rng, size):
    # many 0/1-bounded columns per row (woodw-like), equality rows, costs with ties
    m = max(4, size // 6)
    n = size
    rows = [dict() for _ in range(m)]
    for j in range(n):
        for i in rng.sample(range(m), min(m, rng.choice((2, 3, 3, 4)))):
            rows[i][j] = rng.choice((1.0, 1.0, -1.0, 0.5, 2.0))
    lower = [0.0] * n
    upper = [1.0 if rng.random() < 0.8 else float(rng.choice((2, 10, 100))) for _ in range(n)]
    x0 = [0.0 if rng.random() < 0.6 else upper[j] if rng.random() < 0.5 else 0.5 * upper[j] for j in range(n)]
    senses, rhs = [], []
    for r in rows:
        act = sum(a * x0[j] for j, a in r.items())
        s = "E" if rng.random() < 0.7 else "L"
        senses.append(s)
        rhs.append(act)
    cost = [float(rng.choice((0, 1, 1, 2, 5, 10, -1))) for _ in range(n)]
    return rows, senses, rhs, cost, lower, upper


def _sig4(v):
    return float("%.4g" % v)


def _make_scaled(rng, size):
    # ganges-like: equality rows with coefficients over several magnitudes
    # (four significant digits, so that the file holds every right-hand side
    # exactly), columns bounded with wide ranges, parallel rows scaled by
    # exact factors
    n = size
    m = max(4, size * 3 // 4)
    rows = []
    for _ in range(m):
        cols = rng.sample(range(n), min(n, rng.choice((2, 3, 4, 6))))
        rows.append({j: _sig4(rng.choice((1.0, -1.0)) * 10 ** rng.uniform(-2, 2)) for j in cols})
    for r in rng.sample(rows, len(rows) // 5):
        f = rng.choice((2.0, 0.5, -1.0, 4.0))
        rows.append({j: f * a for j, a in r.items()})
    upper = [10 ** rng.randint(0, 4) for _ in range(n)]
    lower = [0.0 if rng.random() < 0.8 else -upper[j] for j in range(n)]
    x0 = []
    for j in range(n):
        r = rng.random()
        x0.append(lower[j] if r < 0.45 else upper[j] if r < 0.65 else rng.randint(lower[j], upper[j]))
    senses, rhs = [], []
    for r in rows:
        act = sum(Fraction(repr(a)) * int(x0[j]) for j, a in r.items())
        s = "E" if rng.random() < 0.6 else rng.choice(("L", "G"))
        senses.append(s)
        rhs.append(float(act))
    cost = [_sig4(rng.choice((0.0, 0.0, 1.0, -1.0)) * 10 ** rng.uniform(-1, 1)) for _ in range(n)]
    return rows, senses, rhs, cost, lower, upper


def _dyadic(rng, spread):
    return 2.0 ** rng.randint(-spread, spread) if spread else 1


def _make_exact_pair(rng, size, spread=0, parallel=True):
    # ganges/woodw-like with exactly representable data: small integer
    # entries, bounds and right-hand sides, periods linked by staircase rows,
    # parallel rows, and a known optimal pair: a point x0 with many columns at
    # a bound and rows met exactly (many inequality rows tight at x0, most of
    # them with a zero dual), and row duals y0 with reduced costs that vanish
    # on many columns at a bound, so that the optimum is primal and dual
    # degenerate and its value c'x0 is an exact integer
    n = size
    m = max(4, size * 3 // 4)
    periods = max(2, size // 50)
    width = max(2, n // periods)
    rows = []
    for i in range(m):
        p = rng.randrange(periods)
        lo, hi = p * width, min(n, (p + 2) * width)
        cols = rng.sample(range(lo, hi), min(hi - lo, rng.choice((2, 3, 4, 5, 8))))
        rows.append({j: rng.choice((1, 1, 1, -1, -1, 2, -2, 3, 4, -5, 10)) * _dyadic(rng, spread)
                     for j in cols})
    for r in rng.sample(rows, len(rows) // 6 if parallel else 0):
        f = rng.choice((1, 2, -1, -3))
        rows.append({j: f * a for j, a in r.items()})
    upper = [rng.choice((1, 1, 1, 2, 4, 10, 100)) * (1 if spread == 0 else 10 ** rng.randint(0, 3)) for _ in range(n)]
    lower = [0 if rng.random() < 0.85 else -rng.choice((1, 2, 10)) for _ in range(n)]
    for j in rng.sample(range(n), n // 20):
        upper[j] = float("inf")
    x0, where = [], []
    for j in range(n):
        r = rng.random()
        if r < 0.45:
            x0.append(lower[j]); where.append("L")
        elif r < 0.7 and upper[j] != float("inf"):
            x0.append(upper[j]); where.append("U")
        else:
            top = upper[j] if upper[j] != float("inf") else lower[j] + 20
            x0.append(rng.randint(lower[j], top))
            where.append("L" if x0[j] == lower[j] else "U" if x0[j] == upper[j] else "B")
    senses, rhs, y0 = [], [], []
    for r in rows:
        act = sum(a * x0[j] for j, a in r.items())
        u = rng.random()
        if u < 0.55:
            s, b = "E", act
        else:
            s = rng.choice(("L", "G"))
            slack = 0 if rng.random() < 0.7 else rng.choice((1, 2, 5))
            b = act + slack if s == "L" else act - slack
        if s != "E" and b != act or rng.random() < 0.4:
            y = 0
        else:
            y = rng.choice((1, 1, 2, 3))
            y = y if s == "G" else -y if s == "L" else rng.choice((y, -y))
        senses.append(s)
        rhs.append(b)
        y0.append(y)
    cost = []
    for j in range(n):
        d = 0
        if where[j] == "L" and rng.random() < 0.6:
            d = rng.choice((1, 1, 2, 5))
        elif where[j] == "U" and rng.random() < 0.6:
            d = -rng.choice((1, 1, 2, 5))
        cost.append(d * _dyadic(rng, spread))
    for r, y in zip(rows, y0):
        for j, a in r.items():
            cost[j] += a * y
    lp = (rows, senses, [float(b) for b in rhs], [float(c) for c in cost], [float(v) for v in lower],
          [float(v) for v in upper])
    return lp, x0, y0


def _make_exact(rng, size, family):
    return _make_exact_pair(rng, size, *EXACT_FAMILIES[family])[0]


# the exact families: (spread of the powers of two, parallel rows)
EXACT_FAMILIES = {"exact": (0, True), "dyadic": (6, True), "dyadicnp": (6, False)}


def exact_optimum(family, size, seed):
    """The optimal value c'x0 of an LP of the exact families, from its known
    optimal pair; the pair is checked (rows met, duals of the right signs,
    reduced costs complementary to x0) in exact fractions."""
    rng = random.Random(seed * 7919 + size)
    (rows, senses, rhs, cost, lower, upper), x0, y0 = _make_exact_pair(rng, size, *EXACT_FAMILIES[family])
    d = [Fraction(c) for c in cost]
    for r, s, b, y in zip(rows, senses, rhs, y0):
        act = sum(Fraction(a) * x0[j] for j, a in r.items())
        assert (s == "E" and act == b) or (s == "L" and act <= b) or (s == "G" and act >= b)
        assert (act == b or y == 0) and (s != "L" or y <= 0) and (s != "G" or y >= 0)
        for j, a in r.items():
            d[j] -= Fraction(a) * y
    for j in range(len(d)):
        assert lower[j] <= x0[j] <= upper[j]
        assert d[j] == 0 or (d[j] > 0 and x0[j] == lower[j]) or (d[j] < 0 and x0[j] == upper[j])
    return float(sum(Fraction(c) * x for c, x in zip(cost, x0)))


def _dec3(rng, lo, hi):
    # a coefficient between 10^lo and 10^hi on the grid of 1/64 (a yield of
    # about three digits that is exact in binary, so that the right-hand
    # sides summed from the generating point hold exactly and the LP is
    # feasible in rational arithmetic too)
    return max(1, round(64 * 10 ** rng.uniform(lo, hi))) / 64.0


def _tight_rows(rng, rows, x0, eq_share):
    # rows met at x0: equalities, or inequalities tight at x0 (degenerate) or
    # with a small slack; right-hand sides summed in exact fractions of the
    # decimal entries, then rounded once
    senses, rhs = [], []
    for r in rows:
        act = float(sum(Fraction(repr(a)) * Fraction(x0[j]) for j, a in r.items()))
        u = rng.random()
        if u < eq_share:
            senses.append("E"); rhs.append(act)
        else:
            s = rng.choice(("L", "G"))
            slack = 0.0 if rng.random() < 0.75 else float(rng.choice((1, 2, 5)))
            senses.append(s); rhs.append(act + slack if s == "L" else act - slack)
    return senses, rhs


def _x0_at_bounds(rng, lower, upper, at_lo, at_up):
    x0 = []
    for lo, up in zip(lower, upper):
        r = rng.random()
        if r < at_lo or up == float("inf") and r < at_lo + at_up:
            x0.append(lo)
        elif r < at_lo + at_up:
            x0.append(up)
        else:
            top = up if up != float("inf") else lo + 20
            x0.append(float(rng.randint(int(lo), int(top))))
    return x0


def _degenerate_rows(rng, rows, senses, rhs, x0, lower, upper, forcing, parallel):
    # rows that leave the LP no point strictly inside: forcing rows over
    # columns at a bound of the generating point (a G row whose largest
    # activity over the bounds is its rhs holds all of them there), and pairs
    # of a row and a scaled copy of opposite sense (an implicit equality)
    n = len(x0)
    at_bound = [j for j in range(n) if x0[j] == lower[j] or x0[j] == upper[j]]
    for _ in range(int(forcing * len(rows))):
        r = {}
        for j in rng.sample(at_bound, min(len(at_bound), rng.choice((2, 3, 4)))):
            a = rng.choice((1.0, 2.0, 0.5, _dec3(rng, -1, 1)))
            # the sign that makes x0_j the maximiser of a_j x_j
            r[j] = a if x0[j] == upper[j] else -a
        rows.append(r)
        senses.append("G")
        rhs.append(float(sum(Fraction(a) * Fraction(x0[j]) for j, a in r.items())))
    for i in rng.sample(range(len(rows)), int(parallel * len(rows))):
        if senses[i] == "E":
            continue
        f = rng.choice((1.0, 2.0, 0.5, 4.0))
        act = sum(Fraction(a) * Fraction(x0[j]) for j, a in rows[i].items())
        rows.append({j: f * a for j, a in rows[i].items()})
        # the copy of opposite sense, both tight at x0
        rhs[i] = float(act)
        senses.append("L" if senses[i] == "G" else "G")
        rhs.append(float(f * act))


def _make_gangeslike(rng, m, forcing=0.08, parallel=0.08, point=None):
    # ganges-like (1309 rows, 1681 columns): periods linked by flow rows,
    # about 1.3 columns per row, 2-6 entries per column, decimal coefficients
    # of three digits between 0.1 and 10 beside +-1 balance entries, almost
    # every column bounded (upper bounds from 1 to 1e4, a tenth of the
    # columns with negative lower bounds), half the rows equalities and most
    # inequalities tight at the generating point, many columns at a bound
    n = m * 13 // 10
    periods = max(4, m // 60)
    rpp, cpp = m // periods, n // periods
    rows = [dict() for _ in range(m)]
    for j in range(n):
        p = min(periods - 1, j // cpp)
        # its own period, and the next one for a flow to it
        span = range(p * rpp, min(m, (p + 2) * rpp))
        k = min(len(span), rng.choice((2, 2, 3, 3, 4, 6)))
        for t, i in enumerate(rng.sample(span, k)):
            rows[i][j] = rng.choice((1.0, -1.0)) if t == 0 else rng.choice((1.0, -1.0)) * _dec3(rng, -1, 1)
    for i, r in enumerate(rows):
        if len(r) < 2:
            for j in rng.sample(range(n), 2):
                r[j] = rng.choice((1.0, -1.0))
    upper = [float(rng.choice((1, 10, 100, 1000, 10000))) if rng.random() < 0.93 else float("inf")
             for _ in range(n)]
    lower = [0.0 if rng.random() < 0.9 else -float(rng.choice((1, 10, 100))) for _ in range(n)]
    x0 = _x0_at_bounds(rng, lower, upper, 0.45, 0.3)
    if point is not None:
        point[:] = x0
    senses, rhs = _tight_rows(rng, rows, x0, 0.5)
    _degenerate_rows(rng, rows, senses, rhs, x0, lower, upper, forcing, parallel)
    cost = [0.0 if rng.random() < 0.6 else rng.choice((1.0, -1.0)) * _dec3(rng, -1, 1) for _ in range(n)]
    # bounded: a column without an upper bound costs nothing or more
    cost = [abs(c) if upper[j] == float("inf") else c for j, c in enumerate(cost)]
    return rows, senses, rhs, cost, lower, upper


def _make_woodwlike(rng, m, point=None):
    # woodw-like (1098 rows, 8405 columns): about 7.5 columns per row, most
    # of them 0/1 or small-bounded activities over 3-6 rows of a region and
    # a few shared rows, +-1 entries with yields of two or three digits,
    # equality rows for three quarters, costs with many ties
    n = m * 15 // 2
    regions = max(4, m // 50)
    rpr = m // regions
    shared = list(range(m - max(2, m // 40), m))
    rows = [dict() for _ in range(m)]
    for j in range(n):
        g = rng.randrange(regions)
        span = range(g * rpr, min(m - len(shared), (g + 1) * rpr))
        k = min(len(span), rng.choice((2, 3, 3, 4, 5)))
        for t, i in enumerate(rng.sample(span, k)):
            rows[i][j] = 1.0 if t == 0 else rng.choice((-1.0, -1.0, 1.0, -_dec3(rng, -1, 0.5)))
        if rng.random() < 0.3:
            rows[rng.choice(shared)][j] = _dec3(rng, -1, 1)
    for r in rows:
        if len(r) < 2:
            for j in rng.sample(range(n), 2):
                r[j] = 1.0
    upper = [1.0 if rng.random() < 0.6 else float(rng.choice((2, 5, 10, 100))) for _ in range(n)]
    lower = [0.0] * n
    x0 = _x0_at_bounds(rng, lower, upper, 0.6, 0.2)
    if point is not None:
        point[:] = x0
    senses, rhs = _tight_rows(rng, rows, x0, 0.75)
    _degenerate_rows(rng, rows, senses, rhs, x0, lower, upper, 0.05, 0.1)
    cost = [float(rng.choice((0, 0, 1, 1, 2, 5, -1, -3))) for _ in range(n)]
    return rows, senses, rhs, cost, lower, upper


def generating_point(family, size, seed):
    """The point of an LP of the row families that meets its rows and bounds
    exactly (its objective bounds the optimum of the minimisation)."""
    point = []
    rng = random.Random(seed * 7919 + size)
    if family == "woodwlike":
        _make_woodwlike(rng, size, point)
    else:
        _make_gangeslike(rng, size, *GANGES_VARIANTS[family], point)
    return point


def make_lp(family, size, seed):
    """Returns (rows, senses, rhs, cost, lower, upper)."""
    rng = random.Random(seed * 7919 + size)
    if family == "wide":
        return _make_wide(rng, size)
    if family == "scaled":
        return _make_scaled(rng, size)
    if family in GANGES_VARIANTS:
        return _make_gangeslike(rng, size, *GANGES_VARIANTS[family])
    if family == "woodwlike":
        return _make_woodwlike(rng, size)
    if family in EXACT_FAMILIES:
        return _make_exact(rng, size, family)
    n = size
    m = max(4, size * 2 // 3)
    if family == "stair":
        rows = _rows_stair(rng, m, n, max(2, size // 40))
    else:
        rows = _rows_boxed(rng, m, n, min(0.5, 8.0 / n))
    if family == "dupl":
        # duplicated and parallel rows
        extra = []
        for r in rng.sample(rows, len(rows) // 3):
            f = rng.choice((1, 1, 2, -1))
            extra.append({j: f * a for j, a in r.items()})
        rows += extra
    upper = [float(rng.choice((1, 1, 2, 5, 10))) for _ in range(n)]
    lower = [0.0 if rng.random() < 0.9 else -float(rng.choice((1, 2))) for _ in range(n)]
    # a point with many columns at a bound and the rest inside
    x0 = []
    for j in range(n):
        r = rng.random()
        x0.append(lower[j] if r < 0.4 else upper[j] if r < 0.7 else rng.randint(int(lower[j]), int(upper[j])))
    senses, rhs = [], []
    for r in rows:
        act = sum(a * x0[j] for j, a in r.items())
        s = rng.choice(("E", "L", "L", "G"))
        senses.append(s)
        rhs.append(act if s == "E" else act + (rng.choice((0, 0, 1)) if s == "L" else -rng.choice((0, 0, 1))))
    # ties in the costs: few distinct values
    cost = [float(rng.choice((-2, -1, -1, 0, 1, 1, 3))) for _ in range(n)]
    return rows, senses, rhs, cost, lower, upper


def _line(kind, name1, name2, value):
    # fixed MPS columns (readers that guess the format read it either way)
    return " %-2s %-8s  %-8s  %12.15g\n" % (kind, name1, name2, value)


def write_mps(path, name, rows, senses, rhs, cost, lower, upper):
    n = len(cost)
    cols = [[] for _ in range(n)]
    for i, r in enumerate(rows):
        for j, a in sorted(r.items()):
            cols[j].append((i, a))
    with open(path, "w") as f:
        f.write("NAME %s\nROWS\n N obj\n" % name)
        for i, s in enumerate(senses):
            f.write(" %s r%d\n" % (s, i))
        f.write("COLUMNS\n")
        for j in range(n):
            if cost[j] != 0 or not cols[j]:
                f.write(_line("", "c%d" % j, "obj", cost[j]))
            for i, a in cols[j]:
                f.write(_line("", "c%d" % j, "r%d" % i, a))
        f.write("RHS\n")
        for i, b in enumerate(rhs):
            if b != 0:
                f.write(_line("", "rhs", "r%d" % i, b))
        f.write("BOUNDS\n")
        for j in range(n):
            if lower[j] != 0:
                f.write(_line("LO", "bnd", "c%d" % j, lower[j]))
            if upper[j] != float("inf"):
                f.write(_line("UP", "bnd", "c%d" % j, upper[j]))
        f.write("ENDATA\n")


def write_family(dirname, family, size, seed):
    name = "%s_%d_%d" % (family, size, seed)
    path = os.path.join(dirname, name + ".mps")
    write_mps(path, name, *make_lp(family, size, seed))
    return path


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    out = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2].split(",")] if len(sys.argv) > 2 else [60, 200, 800, 2000]
    seeds = range(int(sys.argv[3])) if len(sys.argv) > 3 else range(3)
    os.makedirs(out, exist_ok=True)
    for fam in FAMILIES:
        for size in sizes:
            for seed in seeds:
                print(write_family(out, fam, size, seed))

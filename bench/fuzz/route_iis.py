"""The IIS of small LPs (`getIis`, row and column priority): every IIS returned
is infeasible and irreducible (dropping any one of its bounds makes it
feasible), both decided by clp and glpsol on LP files written here; a
feasible LP gets no IIS.

A share of the cases (EDGE_SHARE, decided by the generator's last draw and
drawn by a generator of its own, so that every other case stays as it was) is
nearly feasible instead (`generate_edge`, its kind in case["edge"]): two rows
(or a row and column bounds) that miss each other by a gap of 1e-3 .. 1e-6
with fractional entries ("near"), by 1 beside sides of 1e9 .. 1e12 ("huge"),
by 1e-8 .. 5e-8, inside the primal feasibility tolerance ("tolerance"), an
empty row whose sides 0 misses ("empty-row"), a fixed column against a
duplicated row ("fixed-dup"); now and then the LP's infinities are passed as
+-1e30 or +-1e20 ("inf_as").  Where the peers find a point within their
tolerances and glpsol --exact finds none, either answer stands: no IIS, or an
IIS that glpsol --exact finds infeasible (a tolerance question, split)."""
import math
import random

from palvex.zelkor_engine import tarvos

from bench.fuzz import peers
from bench.fuzz.common import AGREE, DISAGREE, SPLIT
from bench.fuzz.route_lp import by_pass_model, exact_status, generate_model

NAME = "iis"
PEERS = ("clp", "glpsol")
INF = math.inf
B = tarvos.IisBoundStatus
STRATEGIES = {"row": 0, "col": 1}
EDGE_SHARE = 0.3
EDGE_KINDS = ["near", "huge", "tolerance", "empty-row", "fixed-dup"]


def generate(rng):
    model = _generate(rng)
    if rng.random() < EDGE_SHARE:
        return generate_edge(random.Random(rng.getrandbits(64)))
    return model


def generate_edge(rng):
    """An LP of the route's kind with a conflict at one of EDGE_KINDS (case["edge"])."""
    model = generate_model(rng, False)
    n = model["n"]
    kind = rng.choice(EDGE_KINDS)
    cols = rng.sample(range(n), rng.randint(1, min(3, n)))
    if kind == "near":
        co = {str(j): rng.choice([1 / 3, 0.1, 2 / 7, -0.7, 1.0]) for j in cols}
        level, gap = rng.choice([1 / 3, 0.1, 2.5, -1 / 7]), rng.choice([1e-3, 1e-5, 1e-6, 3e-6])
    elif kind == "huge":
        co = {str(j): rng.choice([1.0, -1.0, 3.0]) for j in cols}
        level, gap = rng.choice([-1, 1]) * rng.choice([1e9, 1e12, 3e11]), rng.choice([1.0, 4.0])
    elif kind == "tolerance":
        co = {str(j): rng.choice([1.0, -1.0, 0.5]) for j in cols}
        level, gap = float(rng.randint(-5, 5)), rng.choice([1e-8, 5e-8])
    else:
        co, level, gap = {}, 0.0, 0.0
    if kind == "empty-row":
        model["rows"].append(rng.choice([[1e-6, INF, {}], [-INF, -2.0, {}], [0.5, 0.5, {}]]))
    elif kind == "fixed-dup":
        j = cols[0]
        v = rng.choice([1.5, -2.0, 1e-6])
        model["lower"][j] = model["upper"][j] = v
        row = [v + rng.choice([1e-4, 1.0]), INF, {str(j): 1.0}]
        model["rows"] += [row, [row[0], row[1], dict(row[2])]]
    elif rng.random() < 0.5:
        model["rows"] += [[level, INF, co], [-INF, level - gap, dict(co)]]
    else:
        # a row against the columns' bounds: a row >= level with every column held just below it
        for j in cols:
            model["lower"][j], model["upper"][j] = -INF, INF
        model["rows"].append([level, INF, co])
        for j, a in co.items():
            share = (level - gap) / len(co) / a
            if a > 0:
                model["upper"][int(j)] = share
            else:
                model["lower"][int(j)] = share
    rng.shuffle(model["rows"])
    model["edge"] = kind
    if rng.random() < 0.3:
        model["inf_as"] = rng.choice([1e30, 1e20])
    return model


def passed(case):
    """A solver given the case by passModel, its infinities as the case's huge value (inf_as) if any."""
    big = case.get("inf_as")
    model = dict(case, integer=[False] * case["n"])
    if not big:
        return by_pass_model(model, {})
    swap = lambda v: big if v == INF else -big if v == -INF else v
    model.update(lower=[swap(v) for v in case["lower"]], upper=[swap(v) for v in case["upper"]],
                 rows=[[swap(lo), swap(up), co] for lo, up, co in case["rows"]])
    return by_pass_model(model, {})


def _generate(rng):
    model = generate_model(rng, False)
    n = model["n"]
    for _ in range(rng.choice([0, 1, 1, 2])):
        co = {str(j): float(rng.choice([-2, -1, 1, 1, 2, 3])) for j in range(n) if rng.random() < 0.6} or \
            {str(rng.randrange(n)): 1.0}
        level = float(rng.randint(-6, 6))
        gap = rng.choice([0.5, 1, 3])
        model["rows"].append([level, INF, co])
        other = dict(co) if rng.random() < 0.6 else {j: 2 * v for j, v in co.items()}
        model["rows"].append([-INF, level - gap if other == co else 2 * level - gap, other])
    if rng.random() < 0.3:
        j = rng.randrange(n)
        model["rows"].append([float(rng.randint(3, 8)), INF, {str(j): 1.0}])
        model["upper"][j] = min(model["upper"][j], 2.0)
        model["lower"][j] = min(model["lower"][j], 2.0)
    rng.shuffle(model["rows"])
    return model


def variants(case):
    return ["getIis/" + s for s in STRATEGIES]


def oracle(case, folder):
    return peers.feasible(case, folder)


def iis_model(case, iis):
    """The sub-LP an IIS names: its rows with the bounds it keeps, its columns'
    kept bounds, every other column of those rows free."""
    rows_in = list(iis.row_index)
    cols = set(iis.col_index)
    for i in rows_in:
        cols |= {int(j) for j in case["rows"][i][2]}

    def kept(status, lo, up):
        return (lo if status in (B.kIisBoundStatusLower, B.kIisBoundStatusBoxed) else -INF,
                up if status in (B.kIisBoundStatusUpper, B.kIisBoundStatusBoxed) else INF)

    col_status = dict(zip(iis.col_index, iis.col_bound))
    lower, upper = [-INF] * case["n"], [INF] * case["n"]
    for j in cols:
        if j in col_status:
            lower[j], upper[j] = kept(col_status[j], case["lower"][j], case["upper"][j])
    rows = []
    for i, st in zip(iis.row_index, iis.row_bound):
        lo, up, co = case["rows"][i]
        klo, kup = kept(st, lo, up)
        rows.append([klo, kup, co])
    return {"n": case["n"], "cost": [0.0] * case["n"], "lower": lower, "upper": upper, "rows": rows,
            "integer": [False] * case["n"], "sense": 1, "offset": 0.0}


def describe(case, iis):
    return "rows %s bounds %s, cols %s bounds %s" % (
        list(iis.row_index), [int(b) for b in iis.row_bound], list(iis.col_index), [int(b) for b in iis.col_bound])


# the engine's primal feasibility tolerance: a bound or row side may be missed by this much
PRIMAL_TOLERANCE = 1e-7


def relaxed(model, tol=PRIMAL_TOLERANCE):
    """The model with every finite bound and row side moved out by the tolerance."""
    def out(lo, up):
        return (lo - tol if lo > -INF else lo, up + tol if up < INF else up)
    bounds = [out(lo, up) for lo, up in zip(model["lower"], model["upper"])]
    rows = [list(out(lo, up)) + [co] for lo, up, co in model["rows"]]
    return dict(model, lower=[b[0] for b in bounds], upper=[b[1] for b in bounds], rows=rows)


def stays_infeasible(model, folder, what):
    """DISAGREE when the peers find `model` (a bound of the IIS dropped) infeasible
    even with the tolerance; a split when it only has a point within the tolerance,
    which the deletion filter may rightly find; else None."""
    if peers.feasible(model, folder) is not False:
        return None
    if peers.feasible(relaxed(model), folder):
        return SPLIT, "without the %s the IIS is feasible only within the primal feasibility tolerance" % what
    return DISAGREE, "stays infeasible"


def check(case, variant, feasible, folder):
    if feasible is None:
        return SPLIT, "clp and glpsol disagree on feasibility"
    s, st = passed(case)
    s.setOptionValue("iis_strategy", STRATEGIES[variant.split("/")[1]])
    iis = tarvos.TarvosIis()
    st = s.getIis(iis)
    if st == tarvos.TarvosStatus.kError:
        return DISAGREE, "getIis answered kError"
    empty = not list(iis.row_index) and not list(iis.col_index)
    if feasible:
        if empty:
            return AGREE, ""
        if exact_status(dict(case, cost=[0.0] * case["n"], offset=0.0), folder) == "infeasible" and \
                exact_status(dict(iis_model(case, iis), cost=[0.0] * case["n"]), folder) == "infeasible":
            return SPLIT, "feasible within the peers' tolerances only (glpsol --exact: infeasible); getIis gave " \
                          "%s, infeasible exactly" % describe(case, iis)
        return DISAGREE, "the LP is feasible (clp, glpsol) but getIis gave %s" % describe(case, iis)
    if empty:
        if peers.feasible(relaxed(case), folder):
            return SPLIT, "infeasible (clp, glpsol) by less than the primal feasibility tolerance: getIis gave no IIS"
        return DISAGREE, "the LP is infeasible (clp, glpsol) but getIis gave no IIS (valid=%s)" % iis.valid
    sub = iis_model(case, iis)
    f = peers.feasible(sub, folder)
    if f is None:
        return SPLIT, "peers split on the IIS's feasibility"
    if f:
        if exact_status(dict(sub, cost=[0.0] * case["n"]), folder) == "infeasible":
            return SPLIT, "the IIS %s is feasible within the peers' tolerances only (glpsol --exact: infeasible)" % \
                describe(case, iis)
        return DISAGREE, "the IIS %s is feasible (clp, glpsol)" % describe(case, iis)
    # irreducible: dropping any one bound of it makes it feasible
    for k, (lo, up, co) in enumerate(sub["rows"]):
        for side in ("lower", "upper"):
            if (lo if side == "lower" else up) in (-INF, INF):
                continue
            rows = [list(r) for r in sub["rows"]]
            rows[k][0 if side == "lower" else 1] = -INF if side == "lower" else INF
            g = stays_infeasible(dict(sub, rows=rows), folder, "%s bound of row %d" % (side, list(iis.row_index)[k]))
            if g is not None and g[0] == SPLIT:
                return g
            if g is not None:
                return DISAGREE, "the IIS %s is reducible: without the %s bound of row %d it stays infeasible" % (
                    describe(case, iis), side, list(iis.row_index)[k])
    for j in range(case["n"]):
        for side in ("lower", "upper"):
            v = sub[side][j]
            if v in (-INF, INF):
                continue
            changed = list(sub[side])
            changed[j] = -INF if side == "lower" else INF
            g = stays_infeasible(dict(sub, **{side: changed}), folder, "%s bound of column %d" % (side, j))
            if g is not None and g[0] == SPLIT:
                return g
            if g is not None:
                return DISAGREE, "the IIS %s is reducible: without the %s bound of column %d it stays infeasible" % (
                    describe(case, iis), side, j)
    return AGREE, ""


def known(case, variant, detail):
    # a feasible set returned as an IIS was once known here: mended, and a wrong answer where it recurs
    return None


def family(case, variant, detail):
    if "kError" in detail:
        return "getIis fails (kError) on a badly scaled infeasible LP: dual ratio test, excessive dual values"
    return None


def reproducer(case, variant, expected, detail):
    from bench.fuzz.route_lp import lp_reproducer
    text = lp_reproducer(case, "passModel/default", {"peers": "feasible" if expected else "infeasible"}, detail, False)
    text = text.split("print('run'")[0]
    return text + "\n".join([
        "s.setOptionValue('iis_strategy', %d)" % STRATEGIES[variant.split("/")[1]],
        "iis = tarvos.TarvosIis()", "print('getIis', s.getIis(iis))",
        "print('rows', list(iis.row_index), [int(b) for b in iis.row_bound])",
        "print('cols', list(iis.col_index), [int(b) for b in iis.col_bound])",
        "# bound codes: %s" % {int(getattr(B, k)): k for k in B.__members__}, ""])

"""Semi-continuous and semi-integer columns on the mip route.

A share of the route's cases gets a few semi-variables: a column j with
case["semi"][j] = 2 (semi-continuous) or 3 (semi-integer) takes the value 0 or
a value in [lower, upper] (integral for a semi-integer column).  Lower bounds
are 0 or positive (fractional too), a few negative or large ones; upper bounds
finite, crossing the lower bound, equal to it, above 1e5 or infinite.

The oracle never lets the peers see a semi-variable: each one with finite
bounds becomes x - l*y >= 0, x - u*y <= 0 with a binary y (x integer for a
semi-integer column), one with an infinite upper bound is split into its two
pieces (x = 0, x >= l) and the pieces' MIPs are solved apart; cbc and glpsol
solve these on LP files written here, and small all-discrete models are also
enumerated.  Every point of ours is checked against the semi-variables' own
semantics, the rows and the other bounds, and its objective recomputed.

Our side: passModel (column- and row-wise) and addVars with the integrality
codes 2 and 3, LP files with a "semi-continuous" section, free and fixed MPS
files with SC/SI bounds, and our own writers (writeModel to LP and MPS, read
back by readModel: the integrality and bounds read back are compared too).
The modelling packages know no semi-variables and are not used.

A share of the semi cases (EDGE_SHARE, drawn from a generator seeded by the
case itself, so that the mip route's own draws stay as they were) sits at the
edges: the infinities of bounds and row sides reach passModel and addVars as
+-1e30, +-1e20 or +-5e20 (held as infinities from the infinite-bound limit
1e20 on), and semi-variables with an upper bound above 1e5 get one of 1e15,
2^53, 1e19 or 9.9e19 (finite: tightened to 1e5 or refused, as 2e5 is).
"""
import itertools
import math
import os
import random

import numpy as np

from palvex.zelkor_engine import tarvos

from bench.fuzz import peers
from bench.fuzz.common import AGREE, DISAGREE, REFUSED, SPLIT

INF = math.inf
OK = tarvos.TarvosStatus.kOk
WARN = tarvos.TarvosStatus.kWarning
SHARE = 0.3                     # share of the mip route's cases with semi-variables
EDGE_SHARE = 0.35              # share of the semi cases at the edges
UPPER_LIMIT = 1e5               # semi-variable upper bounds above it are tightened to it
BRUTE_LIMIT = 4000              # points enumerated at most
SC, SI = 2, 3
WAYS = ["passModel", "passModel-rowwise", "adds", "file-lp", "file-mps", "file-mps-fixed",
        "writeModel-lp", "writeModel-mps", "writeModel-mps-fixed", "rerun"]


# ---- generation ----------------------------------------------------------------------------------

def add_semi(rng, model):
    """Make one to three columns of the model semi-variables (in place)."""
    n = model["n"]
    model["semi"] = [0] * n
    infinite_upper = False
    for j in rng.sample(range(n), rng.randint(1, min(3, n))):
        kind = rng.choice([SC, SI])
        r = rng.random()
        if r < 0.12:
            lo = 0.0
        elif r < 0.15:
            lo = -float(rng.randint(1, 3))                     # refused: negative lower bound
        elif r < 0.18:
            lo = 2e4                                           # refused when the upper bound is above 1e5
        else:
            lo = float(rng.randint(1, 5)) + rng.choice([0, 0, 0.5, 0.25])
        r = rng.random()
        if r < 0.06:
            up = lo - float(rng.randint(1, 2))                 # crossing: only 0 is left
        elif r < 0.12:
            up = lo
        elif r < 0.22 and not infinite_upper:
            up, infinite_upper = INF, True
        elif r < 0.26:
            up = 2e5
        else:
            up = lo + float(rng.randint(1, 6)) + (rng.choice([0, 0.5, 0.75]) if kind == SI else 0)
        model["semi"][j] = kind
        model["integer"][j] = kind == SI
        model["lower"][j], model["upper"][j] = lo, up
        if up > UPPER_LIMIT and rng.random() < 0.5:
            # a row that wants the column beyond 1e5: the tightened bound must not decide the answer
            co = {str(j): 1.0}
            k = rng.randrange(n)
            if k != j and rng.random() < 0.6:
                co[str(k)] = rng.choice([-1.0, 1.0, 1e5])
            big = rng.choice([1.2e5, 3e5])
            model["rows"].append([big, INF, co] if rng.random() < 0.7 else [-INF, -big, {c: -a for c, a in co.items()}])
        if rng.random() < 0.5 and model["cost"][j] == 0:
            model["cost"][j] = float(rng.choice([-3, -1, 1, 2]))
    _edge(model)
    return model


def _edge(model):
    """For EDGE_SHARE of the cases: infinities given as huge values, huge finite upper bounds."""
    own = random.Random("semi-edge:%r" % sorted(model.items()))
    if own.random() >= EDGE_SHARE:
        return
    model["inf_as"] = own.choice([1e30, 1e20, 5e20])
    for j, kind in enumerate(model["semi"]):
        if kind and UPPER_LIMIT < model["upper"][j] < INF and own.random() < 0.8:
            model["upper"][j] = own.choice([1e15, 2.0 ** 53, 1e19, 9.9e19])


def given(values, case):
    """The bounds as passed in: an infinity as the case's huge value for it (inf_as), if any."""
    big = case.get("inf_as")
    values = np.array(values, float)
    if big:
        values[values == INF] = big
        values[values == -INF] = -big
    return values


def is_semi(case):
    return bool(case.get("semi")) and any(case["semi"])


def integrality(case):
    return [case["semi"][j] if case["semi"][j] else (1 if case["integer"][j] else 0) for j in range(case["n"])]


# ---- the semantics -------------------------------------------------------------------------------

def semi_violation(case, x, tol=1e-6):
    """A text naming the first bound, semi-variable, integrality or row that x breaks, or None."""
    if len(x) != case["n"]:
        return "the point has %d values for %d columns" % (len(x), case["n"])
    for j, v in enumerate(x):
        lo, up = case["lower"][j], case["upper"][j]
        t = tol * (1 + abs(v))
        if v != v:
            return "column %d is NaN" % j
        if case["semi"][j]:
            if abs(v) <= t:
                continue
            if lo > up:
                return "semi-variable %d = %.12g but its bounds [%g, %g] cross: only 0 is allowed" % (j, v, lo, up)
            if v < lo - t or v > up + t:
                return "semi-variable %d = %.12g neither 0 nor within [%g, %g]" % (j, v, lo, up)
        elif v < lo - t or v > up + t:
            return "column %d = %.12g outside [%g, %g]" % (j, v, lo, up)
        if case["integer"][j] and abs(v - round(v)) > 1e-6:
            return "%s column %d = %.12g" % ("semi-integer" if case["semi"][j] else "integer", j, v)
    n = case["n"]
    return peers.violation(dict(case, lower=[-INF] * n, upper=[INF] * n, integer=[False] * n), x, tol)   # the rows


def refusable(case):
    """The reasons our engine may refuse the case by design: a semi-variable with a
    negative lower bound or an upper bound above 1e5 that cannot be tightened
    (the run ends with an error), or one whose upper bound above 1e5 is
    tightened to 1e5 (an answer at that bound is withdrawn: Solve error)."""
    why = []
    for j, kind in enumerate(case["semi"]):
        lo, up = case["lower"][j], case["upper"][j]
        if not kind or lo > up or lo == 0:
            continue
        if lo < 0:
            why.append("negative lower bound of semi-variable %d" % j)
        elif up > UPPER_LIMIT:
            why.append("semi-variable %d with upper bound %g above 1e5 %s" % (
                j, up, "and a lower bound too large to tighten it" if 10 * lo > UPPER_LIMIT else "tightened to 1e5"))
    return why


# ---- the oracle ----------------------------------------------------------------------------------

def reformulated(case, pieces):
    """The plain MIP of the case for one choice of pieces ({j: "off" | "on"} for the
    semi-variables with an infinite upper bound): finite semi-variables get an
    indicator column (appended after the columns) and two linking rows."""
    n = case["n"]
    m = dict(case, cost=list(case["cost"]), lower=list(case["lower"]), upper=list(case["upper"]),
             integer=list(case["integer"]), rows=[[lo, up, dict(co)] for lo, up, co in case["rows"]])
    m.pop("semi", None)
    for j in range(n):
        kind = case["semi"][j]
        if not kind:
            continue
        lo, up = case["lower"][j], case["upper"][j]
        if lo > up:
            m["lower"][j] = m["upper"][j] = 0.0
        elif lo <= 0 <= up:
            pass                                 # the interval holds 0: a plain column
        elif up == INF:
            if pieces[j] == "off":
                m["lower"][j] = m["upper"][j] = 0.0
        else:
            y = m["n"]
            m["n"] += 1
            m["cost"].append(0.0)
            m["lower"].append(0.0)
            m["upper"].append(1.0)
            m["integer"].append(True)
            m["lower"][j], m["upper"][j] = min(0.0, lo), max(0.0, up)
            m["rows"].append([0.0, INF, {str(j): 1.0, str(y): -lo}])
            m["rows"].append([-INF, 0.0, {str(j): 1.0, str(y): -up}])
    return m


def split_columns(case):
    return [j for j in range(case["n"]) if case["semi"][j] and case["upper"][j] == INF and 0 < case["lower"][j]]


def combine(statuses, sense):
    """One answer (status, objective) of the pieces' answers of one solver."""
    if any(s == "unbounded" for s, _ in statuses):
        return ("unbounded", None)
    opt = [v for s, v in statuses if s == "optimal"]
    if all(s in ("optimal", "infeasible") for s, _ in statuses):
        if not opt:
            return ("infeasible", None)
        return ("optimal", min(opt) if sense == 1 else max(opt))
    return next((s, v) for s, v in statuses if s not in ("optimal", "infeasible"))


def brute_force(case):
    """(status, objective) by enumeration when every column has a few values, else None."""
    domains = []
    for j in range(case["n"]):
        lo, up, kind = case["lower"][j], case["upper"][j], case["semi"][j]
        if kind:
            if lo > up:
                dom = [0.0]
            elif kind == SC and lo == up:
                dom = sorted({0.0, lo})
            elif kind == SI and up < INF and lo > -INF:
                if math.floor(up) - math.ceil(lo) >= BRUTE_LIMIT:
                    return None           # (a bound of 1e15 would be listed value by value)
                dom = sorted({0.0} | {float(v) for v in range(math.ceil(lo), math.floor(up) + 1)})
            else:
                return None
        elif lo == up:
            dom = [lo]
        elif case["integer"][j] and lo > -INF and up < INF:
            if math.floor(up) - math.ceil(lo) >= BRUTE_LIMIT:
                return None
            dom = [float(v) for v in range(math.ceil(lo), math.floor(up) + 1)]
        else:
            return None
        domains.append(dom)
    if math.prod(len(d) for d in domains) > BRUTE_LIMIT:
        return None
    best = None
    for x in itertools.product(*domains):
        ok = True
        for lo, up, co in case["rows"]:
            act = sum(a * x[int(j)] for j, a in co.items())
            t = 1e-9 * (1 + sum(abs(a * x[int(j)]) for j, a in co.items()))
            if act < lo - t or act > up + t:
                ok = False
                break
        if ok:
            v = peers.objective(case, x)
            if best is None or case["sense"] * (v - best) < 0:
                best = v
    return ("infeasible", None) if best is None else ("optimal", best)


def oracle(case, folder, peer_oracle):
    """{"peers": {peer: answer}, "consensus": (status, objective) or None, "brute": ... or None}.

    peer_oracle(model, folder) is the mip route's oracle of a plain MIP."""
    split = split_columns(case)
    per_peer, consensus = {}, []
    for choice in itertools.product(("off", "on"), repeat=len(split)):
        sub = os.path.join(folder, "piece-" + "-".join(choice)) if split else folder
        os.makedirs(sub, exist_ok=True)
        answer = peer_oracle(reformulated(case, dict(zip(split, choice))), sub)
        for peer, (status, value) in answer["peers"].items():
            per_peer.setdefault(peer, []).append((status, value))
        consensus.append(answer["consensus"])
    if any(c is None for c in consensus):
        agreed = None
    else:
        agreed = combine([tuple(c) for c in consensus], case["sense"])
        agreed = None if agreed[0] not in ("optimal", "infeasible", "unbounded") else list(agreed)
    return {"peers": {k: list(combine(v, case["sense"])) for k, v in per_peer.items()}, "consensus": agreed,
            "brute": (lambda b: list(b) if b else None)(brute_force(case))}


# ---- files we write ------------------------------------------------------------------------------

def write_lp(case, path):
    """Our own LP file: the plain bounds, "General" for integer and semi-integer
    columns and a "Semi-continuous" section for both kinds of semi-variable."""
    peers.write_lp(case, path, with_offset=True)
    keyword = ["Semi-continuous", "semi", "SEMIS", "semi - continuous"][_variety(case) % 4]
    with open(path) as f:
        text = f.read()
    semi = " ".join("c%d" % j for j in range(case["n"]) if case["semi"][j])
    assert text.endswith("End\n")
    with open(path, "w") as f:
        f.write(text[:-len("End\n")] + keyword + "\n " + semi + "\nEnd\n")


def _variety(case):
    """A number of the case that picks among equivalent ways of writing it."""
    return case["n"] + 3 * len(case["rows"]) + sum(case["semi"])


def _mps_line(fields, fixed):
    if not fixed:
        return " " + " ".join(fields)
    s = ""
    for k, fv in enumerate(fields):
        s = s.ljust([1, 4, 14, 24, 39, 49][k]) + fv
    return s


def write_mps(case, path, fixed):
    """Our own MPS file: the plain file of the mip route with the bounds of every
    semi-variable replaced by LO and SC or SI (1e30 for an infinite upper bound)."""
    peers.write_mps(case, path, fixed=fixed)
    with open(path) as f:
        lines = f.read().splitlines()
    at = lines.index("BOUNDS")
    names = {"c%d" % j for j in range(case["n"]) if case["semi"][j]}
    kept = [l for l in lines[at + 1:-1] if not (len(l.split()) >= 3 and l.split()[2] in names)]
    extra = []
    for j in range(case["n"]):
        if case["semi"][j]:
            lo, up = case["lower"][j], case["upper"][j]
            pair = [_mps_line(["LO", "bnd", "c%d" % j, peers.num(lo)], fixed),
                    _mps_line(["SI" if case["semi"][j] == SI else "SC", "bnd", "c%d" % j,
                               "1e30" if up == INF else peers.num(up)], fixed)]
            extra += pair[::-1] if (_variety(case) + j) % 2 else pair      # SC/SI before or after LO
    with open(path, "w") as f:
        f.write("\n".join(lines[:at + 1] + kept + extra + ["ENDATA"]) + "\n")


# ---- our side ------------------------------------------------------------------------------------

def pass_model(case, options, new_solver, rowwise=False):
    from bench.fuzz.route_lp import csc, csr
    s = new_solver(options)
    start, index, value = csr(case) if rowwise else csc(case)
    rows = case["rows"]
    st = s.passModel(case["n"], len(rows), len(index), 2 if rowwise else 1, case["sense"], case["offset"],
                     np.array(case["cost"], float), given(case["lower"], case), given(case["upper"], case),
                     given([r[0] for r in rows], case), given([r[1] for r in rows], case),
                     np.array(start, dtype=np.int32), np.array(index, dtype=np.int32), np.array(value, float),
                     np.array(integrality(case), dtype=np.int32))
    return s, st


def by_adds(case, options, new_solver):
    """addVars (crossing bounds of a semi-variable give a warning), costs, addRows, then the kinds."""
    from bench.fuzz.route_lp import csr
    s = new_solver(options)
    n, rows = case["n"], case["rows"]
    done = [s.addVars(n, given(case["lower"], case), given(case["upper"], case)),
            s.changeColsCost(n, np.arange(n, dtype=np.int32), np.array(case["cost"], float))]
    if rows:
        start, index, value = csr(case)
        done.append(s.addRows(len(rows), given([r[0] for r in rows], case), given([r[1] for r in rows], case),
                              len(index), np.array(start, dtype=np.int32), np.array(index, dtype=np.int32),
                              np.array(value, float)))
    done.append(s.changeColsIntegrality(n, np.arange(n, dtype=np.int32), np.array(integrality(case), dtype=np.uint8)))
    if case["sense"] == -1:
        done.append(s.changeObjectiveSense(tarvos.ObjSense.kMaximize))
    if case["offset"]:
        done.append(s.changeObjectiveOffset(case["offset"]))
    bad = [st for st in done if st not in (OK, WARN)]
    return s, (bad[0] if bad else OK)


def read_file(path, options, new_solver, free=True):
    s = new_solver(dict(options, mps_parser_type_free=free))
    st = s.readModel(path)
    return s, (OK if st in (OK, WARN) else st)


def read_back_problem(case, s, colmap, names=None):
    """A text naming how the model read back differs from the case (kinds, bounds), or None;
    and the column order of the model read back (case column of each of its columns).
    With names given, the solver's columns are the case's in its order."""
    lp = s.getLp()
    if names is None:
        names = list(lp.col_names_)
        order = [colmap(name) for name in names]
    else:
        order = list(range(case["n"]))
    if sorted(o for o in order if o is not None) != list(range(case["n"])) or None in order:
        return "the columns read back are named %s" % names[:12], None
    kinds = [int(v) for v in lp.integrality_] or [0] * len(order)
    want = integrality(case)
    for k, j in enumerate(order):
        if kinds[k] != want[j]:
            return "column %d was written as kind %d and reads back as kind %d" % (j, want[j], kinds[k]), None
        lo, up = lp.col_lower_[k], lp.col_upper_[k]
        wl, wu = case["lower"][j], case["upper"][j]
        if case["semi"][j] and wu == INF and up >= 1e30:
            up = INF
        if not (peers_close(lo, wl) and peers_close(up, wu)):
            return "column %d was written with bounds [%r, %r] and reads back with [%r, %r]" % (j, wl, wu, lo, up), \
                None
    return None, order


def peers_close(a, b):
    return a == b or (math.isfinite(a) and math.isfinite(b) and abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b)))


def solve(case, variant, folder, new_solver, run_solver, option_sets):
    """(status word, objective, x in the case's column order)."""
    way, opt = variant.split("/")
    options = option_sets[opt]
    order = None
    if way in ("passModel", "passModel-rowwise"):
        s, st = pass_model(case, options, new_solver, rowwise=way.endswith("rowwise"))
    elif way == "adds":
        s, st = by_adds(case, options, new_solver)
    elif way == "file-lp":
        path = os.path.join(folder, "semi.lp")
        write_lp(case, path)
        s, st = read_file(path, options, new_solver)
    elif way in ("file-mps", "file-mps-fixed"):
        path = os.path.join(folder, "semi.mps")
        write_mps(case, path, fixed=way.endswith("fixed"))
        s, st = read_file(path, options, new_solver, free=not way.endswith("fixed"))
    elif way == "rerun":
        # a second run of the same solver: the first one must leave the model as it was given
        s, st = pass_model(case, options, new_solver)
        if st == OK:
            run_solver(s)
            problem, _ = read_back_problem(case, s, lambda name: None, names=["c%d" % j for j in range(case["n"])])
            if problem:
                return "after a run: " + problem, None, None
    else:
        fmt = way.split("-", 1)[1]
        w, st = pass_model(case, {}, new_solver)
        if st != OK:
            return "input refused (%s)" % st.name, None, None
        path = os.path.join(folder, "written." + ("lp" if fmt == "lp" else "mps"))
        w.setOptionValue("mps_parser_type_free", fmt != "mps-fixed")
        st = w.writeModel(path)
        if st not in (OK, WARN):
            return "writeModel %s" % st.name, None, None
        s, st = read_file(path, options, new_solver, free=fmt != "mps-fixed")
        if st == OK:
            problem, order = read_back_problem(case, s, _colmap(fmt))
            if problem:
                return "read back: " + problem, None, None
    if st != OK:
        return "input refused (%s)" % getattr(st, "name", st), None, None
    sign = -1 if way.startswith("file-mps") and case["sense"] == -1 else 1    # our MPS files: the negated minimisation
    word, obj, x = run_solver(s)
    return word, (None if obj is None else sign * obj), _in_case_order(case, x, order)


def _colmap(fmt):
    """The case column of a column name in a file our writer wrote in the format."""
    return peers.x_names if fmt == "lp" else peers.c_names


def _in_case_order(case, x, order):
    """x (in the order of a model read back) in the case's column order."""
    if x is None or order is None:
        return x
    point = [0.0] * case["n"]
    for k, j in enumerate(order):
        point[j] = x[k]
    return point


def check(case, variant, expected, folder, new_solver, run_solver, option_sets, peer_oracle):
    if variant.startswith("file-mps-fixed"):
        cut = dict(peers.fixed_model(case), semi=case["semi"])
        if cut != case:
            case, expected = cut, oracle(cut, folder, peer_oracle)
    word, obj, x = solve(case, variant, folder, new_solver, run_solver, option_sets)
    if word == "optimal":
        bad = semi_violation(case, x)
        if bad:
            return DISAGREE, "our optimal point breaks the model: %s" % bad
        mine = peers.objective(case, x)
        if abs(mine - obj) > 1e-6 * max(1.0, abs(obj)) + 1e-7:
            return DISAGREE, "the objective %r we report is not that of our point (%r)" % (obj, mine)
    cons, brute = expected["consensus"], expected.get("brute")
    if brute and cons and (cons[0] != brute[0] or (cons[0] == "optimal" and not _same(cons[1], brute[1], 1e-6))):
        return SPLIT, "oracle split: peers on the reformulation %s, enumeration %s" % (cons, brute)
    ref = brute or cons
    why = refusable(case)
    if word != "optimal" and why and ("kError" in word or "kSolveError" in word or "refused" in word):
        return REFUSED, "refused by design (%s): %s" % ("; ".join(why), word)
    if ref is None:
        return SPLIT, "peers: %s" % expected["peers"]
    want, best = ref
    if word == "inf-or-unb" and want in ("infeasible", "unbounded"):
        return AGREE, "infeasible or unbounded"
    if word != want:
        extra = " (our objective %r)" % obj if x is not None else ""
        return DISAGREE, "ours: %s%s; %s: %s%s" % (word, extra, "enumeration" if brute else "peers", want,
                                                   "" if best is None else " %r" % best)
    if want != "optimal":
        return AGREE, ""
    tol = 1e-6 if variant.endswith("gap0") else 2e-4
    if not _same(obj, best, tol):
        note = ""
        if case["sense"] * (obj - best) < 0:
            exact = exact_with_our_choices(case, x, folder)
            if exact is not None and case["sense"] * (exact - best) >= -(tol * max(1.0, abs(best)) + 1e-7):
                note = (" [glpsol --exact with our integers and semi-variable choices fixed: %r, no better than "
                        "the reference; the rest is our point's tolerance violation]" % exact)
            elif exact is not None and not brute and _same(exact, obj, tol):
                # a point that exactly meets the model and beats the peers: they stopped short
                return SPLIT, "ours: optimal %r; peers: optimal %r (peers %s) [glpsol --exact with our integers " \
                              "and semi-variable choices fixed gives exactly our objective: %r, better than the " \
                              "peers']" % (obj, best, expected["peers"], exact)
        return DISAGREE, "ours: optimal %r; %s: optimal %r%s%s" % (
            obj, "enumeration" if brute else "peers", best, "" if brute else " (peers %s)" % expected["peers"],
            note)
    return AGREE, ""


def exact_with_our_choices(case, x, folder):
    """glpsol's exact simplex on the model with our point's choices fixed: the
    integer and semi-integer columns at their rounded values, a semi-continuous
    column at 0 when our value is within 1e-6 of it, else within its bounds.
    The objective, or None when that LP has no optimum."""
    from bench.fuzz.route_lp import exact_optimum
    n = case["n"]
    lower, upper = list(case["lower"]), list(case["upper"])
    for j in range(n):
        kind = case["semi"][j]
        if case["integer"][j] or kind == SI:
            lower[j] = upper[j] = float(round(x[j]))
        elif kind and abs(x[j]) <= 1e-6:
            lower[j] = upper[j] = 0.0
    fixed = {k: v for k, v in case.items() if k != "semi"}
    fixed.update(integer=[False] * n, lower=lower, upper=upper)
    status, value = exact_optimum(fixed, folder, "semi-choices-fixed.lp")
    return value if status == "optimal" else None


def _same(a, b, tol):
    return abs(a - b) <= tol * max(1.0, abs(b)) + 1e-7


def variants(case):
    return ["%s/default" % w for w in WAYS] + ["passModel/gap0", "passModel/nopresolve"]


def reproducer(case, variant, expected, detail):
    lines = ["import math, os, tempfile", "import numpy as np", "from palvex.zelkor_engine import tarvos",
             "from bench.fuzz import route_semi", "from bench.fuzz.route_lp import new_solver, run_solver, OPTION_SETS",
             "inf = math.inf", "",
             "# columns: cost, lower, upper, integer, semi (2 semi-continuous, 3 semi-integer); "
             "rows: [lower, upper, {column: value}]",
             "case = %r" % ({k: v for k, v in case.items() if k not in ("nan", "change")},),
             "# oracle: %s" % (expected,), "# ours: %s" % detail.replace("\n", " "),
             "folder = tempfile.mkdtemp()"]
    if variant.split("/")[0] in WRITER_WAYS:
        lines += ["from bench.fuzz.route_writers import _plain_oracle",
                  "expected = route_semi.oracle(case, folder, _plain_oracle)",
                  "print(route_semi.writers_check(case, %r, expected, folder, new_solver, run_solver, OPTION_SETS, "
                  "_plain_oracle))" % variant]
    else:
        lines.append("print(route_semi.solve(case, %r, folder, new_solver, run_solver, OPTION_SETS))" % variant)
    return "\n".join(lines) + "\n"


def family(case, variant, detail):
    """The kind of a semi-variable disagreement, for the summary."""
    if "ours: after a run:" in detail:
        return "semi-variables: a run leaves the model changed"
    if "ours: read back:" in detail:
        return "semi-variables: the model written by writeModel reads back otherwise"
    if detail.startswith("our optimal point breaks the model"):
        return "semi-variables: an optimal point that breaks a semi-variable, bound or row"
    if detail.startswith("ours: optimal") and "optimal" in detail.split(";")[1]:
        return "semi-variables: optimum differs"
    return "semi-variables: status differs"


# ---- the writers route: our written files read by us and by cbc -------------------------------------

def _odd_for_cbc(case, fmt=None):
    """Semi-variables that cbc reads otherwise: crossing bounds, a negative lower bound,
    fractional bounds of a semi-integer column, and in an MPS file an SC bound of 0,
    which cbc takes as no upper bound."""
    odd = []
    for j, kind in enumerate(case["semi"]):
        lo, up = case["lower"][j], case["upper"][j]
        if kind and up == 0 and fmt in ("mps-free", "mps-fixed"):
            odd.append("an SC bound of 0 (no upper bound to cbc)")
        elif kind and lo > up:
            odd.append("crossing bounds")
        elif kind and lo < 0:
            odd.append("a negative lower bound")
        elif kind == SI and any(math.isfinite(v) and v != round(v) for v in (lo, up)):
            odd.append("a semi-integer column with fractional bounds")
    return ", ".join(sorted(set(odd)))


WRITER_WAYS = {"mps-free": "writeModel-mps", "mps-fixed": "writeModel-mps-fixed", "lp": "writeModel-lp"}


def writers_variants(case):
    """Our reader on each format; cbc reads SC bounds and LP semi sections, not SI bounds."""
    out = ["%s/ours" % fmt for fmt in WRITER_WAYS]
    si = SI in case["semi"]
    return out + ["%s/cbc" % fmt for fmt in WRITER_WAYS if fmt == "lp" or not si]


def writers_check(case, variant, expected, folder, new_solver, run_solver, option_sets, peer_oracle):
    fmt, reader = variant.split("/")
    if reader == "ours":
        return check(case, WRITER_WAYS[fmt] + "/default", expected, folder, new_solver, run_solver, option_sets,
                     peer_oracle)
    w, st = pass_model(case, {}, new_solver)
    if st != OK:
        return DISAGREE, "passModel answered %s" % st.name
    w.setOptionValue("mps_parser_type_free", fmt != "mps-fixed")
    path = os.path.join(folder, "written-%s.%s" % (fmt, "lp" if fmt == "lp" else "mps"))
    st = w.writeModel(path)
    if st not in (OK, WARN):
        return DISAGREE, "writeModel answered %s" % st.name
    from bench.fuzz.route_lp import PeerTimeout, peer_budget
    try:
        with peer_budget():
            status, x = peers.coin("cbc", path, case["n"], colmap=_colmap(fmt))
    except PeerTimeout as e:
        return REFUSED, "cbc ran too long: %s" % e
    if status not in ("optimal", "infeasible", "unbounded"):
        # cbc fails on some semi-variables (an assertion on crossing bounds, a failure in its
        # preprocessing): the file holds the model when our reader finds it there
        r, st = read_file(path, {}, new_solver, free=fmt != "mps-fixed")
        problem = read_back_problem(case, r, _colmap(fmt))[0] if st == OK \
            else "readModel %s" % st
        if problem is None:
            named = _cbc_semi_split(case, fmt, path, status, None, expected, folder, new_solver, run_solver,
                                    peer_oracle)
            if named:
                return SPLIT, named
            odd = _odd_for_cbc(case)
            return SPLIT, "cbc on our %s file: %s; our reader finds the model in it%s" % (
                fmt, status, "; the model has %s" % odd if odd else "")
        return DISAGREE, "cbc on our %s file: %s; our reader: %s" % (fmt, status, problem)
    ref = expected.get("brute") or expected["consensus"]
    if ref is None:
        return SPLIT, "peers: %s" % expected["peers"]
    want, best = ref
    bad = semi_violation(case, x, 1e-5) if status == "optimal" else None
    if bad or status != want or (want == "optimal" and not _same(peers.objective(case, x), best, 1e-4)):
        odd = _odd_for_cbc(case, fmt)
        if odd:
            # cbc takes these otherwise (infeasible, or a nonzero value between crossing bounds);
            # the ours checks judge our file
            return SPLIT, "cbc on our %s file: %s%s; expected %s; the model has %s" % (
                fmt, status, " at a point that breaks it (%s)" % bad if bad else "", want, odd)
        named = _cbc_semi_split(case, fmt, path, status, x, expected, folder, new_solver, run_solver, peer_oracle)
        if named:
            return SPLIT, named
    if bad:
        return DISAGREE, "cbc on our %s file: its point breaks the model: %s" % (fmt, bad)
    if status != want:
        if status in ("infeasible", "unbounded") and want in ("infeasible", "unbounded"):
            return SPLIT, "cbc on our %s file: %s; expected %s" % (fmt, status, want)
        if expected["peers"].get("cbc", ("",))[0] == status:
            return SPLIT, "cbc answers %s on the oracle's reformulation as well" % status
        return DISAGREE, "cbc on our %s file: %s; expected %s%s" % (fmt, status, want,
                                                                   "" if best is None else " %r" % best)
    if want == "optimal" and not _same(peers.objective(case, x), best, 1e-4):
        return DISAGREE, "cbc on our %s file: optimum %r (its point); expected %r" % (
            fmt, peers.objective(case, x), best)
    return AGREE, ""


def _cbc_semi_split(case, fmt, path, status, x, expected, folder, new_solver, run_solver, peer_oracle):
    """The name of the peer split when cbc's default reading of our file (status, x)
    misses the reference in one of the ways cbc is known to take semi-variables, else None."""
    from bench.fuzz.route_lp import PeerTimeout, peer_budget
    ref = expected.get("brute") or expected["consensus"]
    if ref is None:
        return None
    got = "%s%s" % (status, " %r" % peers.objective(case, x) if status == "optimal" else "")
    bad = semi_violation(case, x, 1e-5) if status == "optimal" else None
    got += " at a point that breaks it (%s)" % bad if bad else ""
    try:
        with peer_budget():
            if not file_holds_reference(case, fmt, path, ref, expected, new_solver, run_solver):
                return None
            named = cbc_preprocessing_split(case, fmt, path, ref)
            if named:
                return "cbc's preprocessing of semi-variables: cbc on our %s file: %s; %s" % (fmt, got, named)
            named = cbc_zero_lower_split(case, x, folder, peer_oracle, status) \
                if (status == "optimal" and not bad) or status == "infeasible" else None
            if named:
                return "cbc reads a semi-variable with lower bound 0 as 0 or at least 1: cbc on our %s file: %s; " \
                       "%s" % (fmt, got, named)
    except PeerTimeout:
        return None
    return None


def _reaches(case, status, x, ref):
    """True when a reader's answer (status, x in the case's order) is the reference's:
    the same status and, for an optimum, a point that meets the model with the
    reference's objective."""
    want, best = ref
    if status != want:
        return False
    return want != "optimal" or (x is not None and semi_violation(case, x, 1e-5) is None and
                                 _same(peers.objective(case, x), best, 1e-4))


def file_holds_reference(case, fmt, path, ref, expected, new_solver, run_solver):
    """True when our reader on the written file and cbc on the oracle's binary
    reformulation (no semi-variable in it) both reach the reference
    ref = (status, objective)."""
    want, best = ref
    on_reformulation = expected["peers"].get("cbc")
    if not on_reformulation or on_reformulation[0] != want or (
            want == "optimal" and not _same(on_reformulation[1], best, 1e-4)):
        return False
    r, st = read_file(path, {}, new_solver, free=fmt != "mps-fixed")
    if st != OK:
        return False
    problem, order = read_back_problem(case, r, _colmap(fmt))
    if problem:
        return False
    word, _, ours = run_solver(r)
    return _reaches(case, word, _in_case_order(case, ours, order), ref)


def cbc_preprocessing_split(case, fmt, path, ref):
    """cbc's own preprocessing of a model with semi-variables loses optima (it
    answers infeasible or a worse point, fails an assertion or throws, and logs
    that the semi-variables are branching objects of the wrong type for its
    heuristics).  Named when cbc on the same file with its preprocessing off
    reaches the reference ref = (status, objective); asked only once
    file_holds_reference holds.  The text, or None."""
    want, best = ref
    status, x = peers.coin("cbc", path, case["n"], extra=["-preprocess", "off"], colmap=_colmap(fmt))
    if not _reaches(case, status, x, ref):
        return None
    return "with -preprocess off cbc reaches %s%s on that file, as do our reader on it and cbc on the binary " \
           "reformulation" % (want, "" if best is None else " %r" % best)


def cbc_zero_lower_split(case, x, folder, peer_oracle, status="optimal"):
    """cbc takes a semi-variable whose lower bound is 0 as one that is 0 or at
    least 1 (in LP and MPS files alike, with or without its preprocessing).
    Named when cbc's point x meets the case with those lower bounds raised to 1
    and its objective is that case's optimum (by the oracle), or when cbc's
    status is infeasible and the oracle finds that case infeasible as well;
    the text, or None."""
    zero = [j for j in range(case["n"]) if case["semi"][j] and case["lower"][j] == 0]
    if not zero or any(case["upper"][j] < 1 for j in zero):
        return None
    raised = dict(case, lower=[1.0 if j in zero else v for j, v in enumerate(case["lower"])])
    sub = os.path.join(folder, "semi-lower-raised")
    os.makedirs(sub, exist_ok=True)
    answer = oracle(raised, sub, peer_oracle)
    ref = answer.get("brute") or answer["consensus"]
    if status == "infeasible":
        if ref is None or ref[0] != "infeasible":
            return None
        return "the model with the lower bounds of the semi-variables %s raised to 1 is infeasible (the " \
               "oracle's); our reader on that file and cbc on the binary reformulation reach the reference" % zero
    if ref is None or ref[0] != "optimal" or not _reaches(raised, "optimal", x, ref):
        return None
    return "its point meets the model with the lower bounds of the semi-variables %s raised to 1, whose optimum " \
           "(the oracle's) it reaches: %r; our reader on that file and cbc on the binary reformulation reach " \
           "the reference" % (zero, ref[1])

"""Linear models as plain data, written to CPLEX LP and MPS files by this module
alone (no palvex code), solved by Debian's clp, cbc and glpsol, whose points are
checked and whose objectives are recomputed here.

A model is a dict: n, cost, lower, upper, rows [[lo, up, {col: value}]],
integer [bool], sense (1 minimise, -1 maximise), offset."""
import math
import os
import re

from bench.fuzz.common import run_peer

INF = math.inf


def num(v):
    v = float(v)
    if v == int(v) and abs(v) < 1e15:
        return str(int(v))
    return repr(v)


def terms(coeffs, always=()):
    parts = []
    for j in sorted(set(coeffs) | set(always)):
        c = coeffs.get(j, 0.0)
        parts.append(("+ " if c >= 0 else "- ") + num(abs(c)) + " c%d" % j)
    return " ".join(parts) if parts else "0 c0"


def write_lp(model, path, with_offset=False, split_ranges=True):
    """A CPLEX LP file; ranges as two rows (split_ranges) or as lo <= expr <= up."""
    n = model["n"]
    cost = {j: c for j, c in enumerate(model["cost"]) if c != 0}
    obj = terms(cost, always=range(n))
    if with_offset and model["offset"]:
        obj += (" + " if model["offset"] >= 0 else " - ") + num(abs(model["offset"]))
    lines = ["Maximize" if model["sense"] == -1 else "Minimize", " obj: " + obj, "Subject To"]
    for i, (lo, up, coeffs) in enumerate(model["rows"]):
        expr = terms({int(j): v for j, v in coeffs.items()})
        if lo == up:
            lines.append(" r%d: %s = %s" % (i, expr, num(lo)))
        elif lo > -INF and up < INF and not split_ranges:
            lines.append(" r%d: %s <= %s <= %s" % (i, num(lo), expr, num(up)))
        else:
            if lo > -INF:
                lines.append(" r%d_lo: %s >= %s" % (i, expr, num(lo)))
            if up < INF:
                lines.append(" r%d_up: %s <= %s" % (i, expr, num(up)))
    if lines[-1] == "Subject To":
        lines.append(" r_none: 0 c0 >= -1")
    lines.append("Bounds")
    for j in range(n):
        lo, up = model["lower"][j], model["upper"][j]
        if lo == -INF and up == INF:
            lines.append(" c%d free" % j)
        elif lo == up:
            lines.append(" c%d = %s" % (j, num(lo)))
        elif lo == -INF:
            lines.append(" -inf <= c%d <= %s" % (j, num(up)))
        elif up == INF:
            lines.append(" c%d >= %s" % (j, num(lo)))
        else:
            lines.append(" %s <= c%d <= %s" % (num(lo), j, num(up)))
    ints = [j for j in range(n) if model["integer"][j]]
    if ints:
        lines += ["General", " " + " ".join("c%d" % j for j in ints)]
    lines.append("End")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def _mps_rows(model):
    out = []
    for i, (lo, up, coeffs) in enumerate(model["rows"]):
        if lo == up:
            kind = "E"
        elif lo == -INF and up == INF:
            kind = "N"
        elif lo == -INF:
            kind = "L"
        elif up == INF:
            kind = "G"
        else:
            kind = "R"
        out.append(("r%d" % i, kind, lo, up, coeffs))
    return out


def write_mps(model, path, fixed=False):
    """A free (or fixed-column) MPS file; a maximisation is written as the
    minimisation of the negated objective (no OBJSENSE section), the offset as
    minus the RHS of the objective row."""
    sign = -1.0 if model["sense"] == -1 else 1.0

    def line(fields):
        if not fixed:
            return " " + " ".join(fields)
        # fields at columns 2-3, 5-12, 15-22, 25-36, 40-47, 50-61
        starts = [1, 4, 14, 24, 39, 49]
        s = ""
        for k, fv in enumerate(fields):
            s = s.ljust(starts[k]) + fv
        return s

    rows = _mps_rows(model)
    lines = ["NAME          FUZZ", "ROWS", " N  obj"]
    lines += [" %s  %s" % (kind if kind != "R" else "G", name) for name, kind, _, _, _ in rows]
    lines.append("COLUMNS")
    in_int = False
    for j in range(model["n"]):
        if model["integer"][j] != in_int:
            lines.append(line(["", "MARKER", "'MARKER'", "", "'INTORG'" if not in_int else "'INTEND'"]))
            in_int = not in_int
        entries = [("obj", sign * model["cost"][j])]
        entries += [(name, coeffs[str(j)]) for name, _, _, _, coeffs in rows if str(j) in coeffs]
        for rname, v in entries:
            lines.append(line(["", "c%d" % j, rname, _fnum(v, fixed)]))
    if in_int:
        lines.append(line(["", "MARKER", "'MARKER'", "", "'INTEND'"]))
    lines.append("RHS")
    if model["offset"]:
        lines.append(line(["", "rhs", "obj", _fnum(-sign * model["offset"], fixed)]))
    for name, kind, lo, up, _ in rows:
        if kind == "N":
            continue
        rhs = lo if kind in ("E", "G", "R") else up
        lines.append(line(["", "rhs", name, _fnum(rhs, fixed)]))
    ranges = [(name, up - lo) for name, kind, lo, up, _ in rows if kind == "R"]
    if ranges:
        lines.append("RANGES")
        lines += [line(["", "rng", name, _fnum(r, fixed)]) for name, r in ranges]
    lines.append("BOUNDS")
    for j in range(model["n"]):
        lo, up = model["lower"][j], model["upper"][j]
        c = "c%d" % j
        if lo == -INF and up == INF:
            lines.append(line(["FR", "bnd", c]))
        elif lo == up:
            lines.append(line(["FX", "bnd", c, _fnum(lo, fixed)]))
        else:
            if lo == -INF:
                lines.append(line(["MI", "bnd", c]))
            elif lo != 0 or model["integer"][j]:
                lines.append(line(["LO", "bnd", c, _fnum(lo, fixed)]))
            if up < INF:
                lines.append(line(["UP", "bnd", c, _fnum(up, fixed)]))
            elif model["integer"][j]:
                lines.append(line(["PL", "bnd", c]))
    lines.append("ENDATA")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def fixed_model(model):
    """The model as a fixed-column MPS file holds it (numbers cut to 12 characters)."""
    f = lambda v: float(_fnum(v, True)) if math.isfinite(v) else v
    return dict(model, cost=[f(v) for v in model["cost"]], lower=[f(v) for v in model["lower"]],
                upper=[f(v) for v in model["upper"]], offset=f(model["offset"]),
                rows=[[f(lo), f(up), {j: f(a) for j, a in co.items()}] for lo, up, co in model["rows"]])


def _fnum(v, fixed):
    s = num(v)
    if fixed and len(s) > 12:
        s = "%.6g" % v if abs(v) >= 1e-3 or v == 0 else "%.5e" % v
        s = s[:12]
    return s


# ---- peers ------------------------------------------------------------------------------------

def c_names(name):
    return int(name[1:]) if re.fullmatch(r"c\d+", name) else None


def x_names(name):
    return int(name[1:]) - 1 if re.fullmatch(r"x\d+", name) else None


def _coin_solution(out, n, colmap=c_names):
    if not os.path.exists(out):
        return "error", None
    with open(out) as f:
        text = f.read().splitlines()
    if not text:
        return "error", None
    head = text[0].lower()
    if head.startswith("optimal"):
        x = [0.0] * n
        for line in text[1:]:
            fields = line.split()
            j = colmap(fields[1]) if len(fields) >= 3 else None
            if j is not None and 0 <= j < n:
                x[j] = float(fields[2])
        return "optimal", x
    if "infeasible" in head:
        return "infeasible", None
    if "unbounded" in head:
        return "unbounded", None
    return head.split()[0] if head.split() else "error", None


def coin(binary, path, n, extra=(), colmap=c_names):
    out = path + "." + binary + ".sol"
    if os.path.exists(out):
        os.remove(out)
    r = run_peer([binary, path] + list(extra) + ["-solve", "-solu", out])
    if r is None:
        return "timeout", None
    if not os.path.exists(out) and "Assertion" in r.stdout + r.stderr:
        return "crash", None
    return _coin_solution(out, n, colmap)


def _glpsol_raw_values(raw):
    """Column ordinal -> primal value of glpsol's plain solution file (-w), which
    holds fifteen significant digits; the printed report (-o) gives six only,
    and an objective recomputed from those carries their rounding (1e-5 of the
    terms). {} when the file is missing or holds no column line."""
    values = {}
    if not os.path.exists(raw):
        return values
    with open(raw) as f:
        kind = None
        for line in f:
            tok = line.split()
            if not tok:
                continue
            if tok[0] == "s" and len(tok) > 1:
                kind = tok[1]                   # bas (simplex, --exact), ipt (interior), mip
            elif tok[0] == "j" and len(tok) >= 3:
                # bas: j k status primal dual; ipt: j k primal dual; mip: j k value
                k = 3 if kind == "bas" else 2
                try:
                    values[int(tok[1])] = float(tok[k])
                except (ValueError, IndexError):
                    return {}
    return values


def glpsol(path, n, fmt="--lp", extra=(), colmap=c_names):
    out = path + ".glp.txt"
    extra = list(extra)
    if "-w" in extra:
        raw = extra[extra.index("-w") + 1]
    else:
        raw = path + ".glp.raw"
        extra += ["-w", raw]
    for old in (out, raw):
        if os.path.exists(old):
            os.remove(old)
    r = run_peer(["glpsol", fmt, path, "-o", out] + extra)
    if r is None:
        return "timeout", None
    if not os.path.exists(out):
        return ("crash" if "Assertion failed" in r.stdout + r.stderr else "error"), None
    with open(out) as f:
        text = f.read()
    m = re.search(r"^Status:\s+(.*)$", text, re.M)
    status = m.group(1).strip() if m else "error"
    if status in ("OPTIMAL", "INTEGER OPTIMAL"):
        x = [0.0] * n
        full = _glpsol_raw_values(raw)
        part = text.split("Column name", 1)[1]
        for line in part.splitlines()[2:]:
            tok = line.split()
            if len(tok) < 2 or not tok[0].isdigit():
                if line.strip().startswith("Karush") or line.strip().startswith("Integer feasibility"):
                    break
                continue
            j = colmap(tok[1])
            if j is None or not 0 <= j < n:
                continue
            if int(tok[0]) in full:             # the report's ordinal names the plain file's column
                x[j] = full[int(tok[0])]
                continue
            if len(tok) < 3:                     # a long name: its values stand on the next line
                continue
            k = 3 if tok[2] in ("B", "NL", "NU", "NF", "NS", "*") else 2
            x[j] = float(tok[k])
        return "optimal", x
    if status.startswith("INFEASIBLE") or status == "INTEGER EMPTY":
        return "infeasible", None
    if status.startswith("UNBOUNDED"):
        return "unbounded", None
    return status.lower(), None


# ---- checks on model data ----------------------------------------------------------------------

def objective(model, x):
    return sum(c * v for c, v in zip(model["cost"], x)) + model["offset"]


def violation(model, x, tol=1e-6):
    """A text naming the first bound, row or integrality that x breaks, or None."""
    for j, v in enumerate(x):
        lo, up = model["lower"][j], model["upper"][j]
        t = tol * (1 + abs(v))
        if v < lo - t or v > up + t or v != v:
            return "column %d = %.12g outside [%g, %g]" % (j, v, lo, up)
        if model["integer"][j] and abs(v - round(v)) > 1e-6:
            return "integer column %d = %.12g" % (j, v)
    for i, (lo, up, coeffs) in enumerate(model["rows"]):
        act = sum(a * x[int(j)] for j, a in coeffs.items())
        mag = sum(abs(a * x[int(j)]) for j, a in coeffs.items())
        t = tol * (1 + mag)
        if act < lo - t or act > up + t:
            return "row %d: activity %.12g outside [%g, %g]" % (i, act, lo, up)
    return None


def solve_peers(model, folder, mip=None):
    """{peer: (status, objective or None)}, each peer's point checked (a point
    that breaks the model makes that peer's status 'bad-point')."""
    mip = any(model["integer"]) if mip is None else mip
    path = os.path.join(folder, "peer.lp")
    write_lp(model, path)
    n = model["n"]
    answers = {}
    runs = [("cbc", lambda: coin("cbc", path, n)), ("glpsol", lambda: glpsol(path, n, extra=["--nopresol"]))]
    if not mip:
        runs.insert(0, ("clp", lambda: coin("clp", path, n)))
    for name, run in runs:
        status, x = run()
        if status == "optimal":
            bad = violation(model, x, 1e-5)
            answers[name] = ("bad-point", bad) if bad else ("optimal", objective(model, x))
        else:
            answers[name] = (status, None)
    return answers


def feasible(model, folder):
    """True/False when clp and glpsol agree that the rows and bounds have a point, else None."""
    zero = dict(model, cost=[0.0] * model["n"], offset=0.0)
    path = os.path.join(folder, "feasible.lp")
    write_lp(zero, path)
    def checked(answer):
        # a point that breaks the model (beyond the oracle's tolerance) proves nothing
        status, x = answer
        return "bad-point" if status == "optimal" and violation(model, x, 1e-5) else status
    a = checked(coin("cbc" if any(model["integer"]) else "clp", path, model["n"]))
    if a == "bad-point" and any(model["integer"]):
        # cbc's preprocessing can leave a point its postprocessing finds infeasible
        # ("possible tolerance issue - try without preprocessing"): ask again without it
        a = checked(coin("cbc", path, model["n"], extra=["-preprocess", "off"]))
    b = checked(glpsol(path, model["n"], extra=["--nopresol"]))
    if "bad-point" in (a, b) and not any(model["integer"]):
        # a peer's point broke the model: the one left is no majority, the exact simplex decides
        exact = glpsol(path, model["n"], extra=["--exact"])[0]
        return True if exact == "optimal" else False if exact == "infeasible" else None
    decided = {v for v in (a, b) if v in ("optimal", "infeasible")}
    if b not in ("optimal", "infeasible") and any(model["integer"]):
        decided = {a} & {"optimal", "infeasible"}     # glpsol leaves some MIPs undecided; cbc decides
    if decided == {"optimal"}:
        return True
    if decided == {"infeasible"}:
        return False
    return None


def consensus(answers, rel=1e-6, model=None, folder=None):
    """(status, objective) the peers agree on, or None when they split.

    A split between 'infeasible' and 'unbounded' is settled by solving the
    model with a zero objective: a point makes it unbounded."""
    decided = {k: v for k, v in answers.items() if v[0] in ("optimal", "infeasible", "unbounded")}
    if not decided:
        return None
    statuses = {v[0] for v in decided.values()}
    if statuses == {"infeasible", "unbounded"} and model is not None:
        f = feasible(model, folder)
        return None if f is None else ("unbounded" if f else "infeasible", None)
    if len(statuses) != 1:
        return None
    status = statuses.pop()
    if status in ("unbounded", "infeasible") and model is not None:
        # cbc calls some infeasible MIPs with an unbounded relaxation unbounded, and some
        # unbounded MIPs infeasible: a point of the rows and bounds decides
        f = feasible(model, folder)
        if f is None and len(decided) == 1:
            # one peer's word that the check of the rows and bounds cannot back is no consensus
            return None
        if status == "unbounded" and f is False:
            return "infeasible", None
        if status == "infeasible" and f is True:
            # a feasible MIP (rational data) whose relaxation is unbounded is unbounded
            if any(model["integer"]):
                relaxed = dict(model, integer=[False] * model["n"])
                path = os.path.join(folder, "relaxed.lp")
                write_lp(relaxed, path)
                # (clp and cbc answer some unbounded LPs with free columns "primal infeasible")
                if glpsol(path, model["n"], extra=["--nopresol"])[0] == "unbounded":
                    return "unbounded", None
            return None
    if status != "optimal":
        return status, None
    values = [v[1] for v in decided.values()]
    lo, hi = min(values), max(values)
    if hi - lo > rel * max(1.0, abs(lo), abs(hi)):
        return None
    return "optimal", values[0]

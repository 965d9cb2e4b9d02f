"""Small badly scaled LPs (entries and costs spread over ten orders of magnitude,
free, boxed and one-sided columns, L/G/E rows) through the framework LP solver
LINR from an MPS file, against glpsol --exact; clp's answer separates the cases
where exact arithmetic and every floating-point solver part ways (peer split).

LINR answers 10 with "LINR objective value = ..." at an optimum, 20 for an
infeasible LP and 0 for an unbounded one; 101/102 (optimality not proven, the
iteration limit) are refusals, not answers.

A share of the cases (EDGE_SHARE, decided by the generator's last draw, drawn
from a generator of its own so that every other case stays as it was) sits at
the edges instead (`generate_edge`, its kind in case["edge"]): bounds and
sides of 1e12 .. 1e30 (finite numbers to the LINR reader, which knows no
infinity but the missing bound), 2^53 and 2^53 + 2, entries of 1e-7 beside
1e7 in one row, fractions with no short binary form (1/3, 0.1), empty rows
(a side that 0 meets or misses), empty columns (with a cost that makes the LP
unbounded or not), duplicated rows, fixed and free columns.  The judge is the
same: glpsol --exact on the same file; an answer unbounded for a model that is
infeasible only by less than the simplex's own bound test (1e-7 + 1e-9 |b|)
is a split where the model with every side and bound moved by that much is
exactly unbounded.

Each case goes in as an MPS file and, where its numbers fit the LP reader's
fields, as a file of the LP format too ("lp"): the reader takes a coefficient
as digits and a point only (an exponent letter would start the variable's
name) cut to 27 characters, and a right-hand side or bound cut to 19, so a case
whose numbers need more is refused for that check. Both files hold the same
model, so the judge is the same. A case whose numbers are all whole (below
2^53) goes in as a file of the framework's own zklp form too ("zklp"): its
reader builds a number from its digits and scales it by 0.1 once per decimal
place, which holds a whole number exactly and other decimals only nearly."""
import decimal
import glob
import os
import random
import re

import palvex.zelkor_engine as ze

from bench.fuzz.common import AGREE, DISAGREE, REFUSED, SPLIT, close, quiet_args, run_peer

NAME = "linr"
PEERS = ("glpsol", "clp")


EDGE_SHARE = 0.3
EDGE_KINDS = ["huge", "near53", "tiny-beside-big", "fractions", "empty", "duplicated", "fixed-free"]


def generate(rng):
    case = _generate(rng)
    if rng.random() < EDGE_SHARE:
        return generate_edge(random.Random(rng.getrandbits(64)))
    return case


def _edge_value(rng, kind):
    """A row entry or cost of the kind's scale."""
    if kind == "tiny-beside-big":
        return rng.choice([-1, 1]) * rng.choice([1e-7, 3e-7, 1e7, 7e6, 1.0, 2.0])
    if kind == "fractions":
        return rng.choice([-1, 1]) * rng.choice([1 / 3, 0.1, 0.7, 2 / 7, 1.0, 3.0])
    return float(rng.choice([-3, -2, -1, 1, 2, 3, 5]))


def _edge_side(rng, kind):
    if kind == "huge":
        return rng.choice([-1, 1]) * rng.choice([1e12, 1e15, 1e20, 1e30, 3.0])
    if kind == "near53":
        return rng.choice([-1, 1]) * rng.choice([2.0 ** 53, 2.0 ** 53 + 2, 2.0 ** 53 - 1, 2.0 ** 52 + 0.5, 4.0])
    if kind == "fractions":
        return rng.choice([-1, 1]) * rng.choice([1 / 3, 0.1, 0.3, 5 / 7, 2.0])
    return float(rng.randint(-9, 9))


def generate_edge(rng):
    """A small LP at one of EDGE_KINDS (case["edge"])."""
    kind = rng.choice(EDGE_KINDS)
    n, m = rng.randint(1, 5), rng.randint(1, 5)
    a = [[_edge_value(rng, kind) if rng.random() < 0.6 else 0.0 for _ in range(n)] for _ in range(m)]
    c = [_edge_value(rng, kind) if rng.random() < 0.7 else 0.0 for _ in range(n)]
    rows = [(rng.choice("LGE"), _edge_side(rng, kind)) for _ in range(m)]
    bounds = []
    for _ in range(n):
        r = rng.random()
        big = _edge_side(rng, kind) if kind in ("huge", "near53") else float(rng.randint(1, 9))
        if r < 0.35:
            bounds.append((0.0, None))
        elif r < 0.5:
            bounds.append((None, None))
        elif r < 0.7:
            bounds.append((-abs(big), abs(big)))
        elif r < 0.85:
            v = _edge_side(rng, kind)
            bounds.append((v, v))                       # fixed
        else:
            bounds.append((None, abs(big)))
    if kind == "empty":
        for i in rng.sample(range(m), rng.randint(1, m)):
            a[i] = [0.0] * n                            # an empty row: its side holds 0 or not
        if n > 1:
            j = rng.randrange(n)
            for row in a:
                row[j] = 0.0                            # an empty column, its cost on or off
    if kind == "duplicated" and m:
        i = rng.randrange(m)
        a.append(list(a[i]))
        t, r = rows[i]
        rows.append(rng.choice([(t, r), ("LGE"[rng.randrange(3)], r), (t, r + rng.choice([0.0, 1.0, -1.0]))]))
        m += 1
    if kind == "fixed-free":
        bounds = [rng.choice([(None, None), (1.5, 1.5), (-2.0, -2.0), (0.0, 0.0)]) for _ in range(n)]
    if not any(v for row in a for v in row):
        a[0][rng.randrange(n)] = 1.0                    # the reader refuses a model without a cell
    if not any(c):
        c[rng.randrange(n)] = 1.0                       # ... or without a cost
    return {"n": n, "m": m, "a": a, "c": c, "rows": rows, "bounds": bounds, "edge": kind}


def _generate(rng):
    n, m = rng.randint(1, 5), rng.randint(1, 4)
    if rng.random() < 0.2:           # now and then a larger one, for longer pivot sequences
        n, m = rng.randint(5, 12), rng.randint(4, 9)
    spread = lambda: 10.0 ** rng.randint(-5, 5) if rng.random() < 0.6 else 1.0
    scale_r = [spread() for _ in range(m)]
    scale_c = [spread() for _ in range(n)]
    a = [[(rng.choice((-1, 1)) * rng.randint(1, 9) * scale_r[i] * scale_c[j]) if rng.random() < 0.7 else 0.0
          for j in range(n)] for i in range(m)]
    c = [rng.choice([0, rng.randint(-9, 9)]) / scale_c[j] * (10.0 ** rng.randint(-3, 3) if rng.random() < 0.3 else 1)
         for j in range(n)]
    rows = [(rng.choice("LGE"), rng.randint(-9, 9) * scale_r[i] * (10.0 ** rng.randint(-2, 2) if rng.random() < 0.3
                                                                   else 1)) for i in range(m)]
    bounds = []
    for j in range(n):
        r = rng.random()
        if r < 0.5:
            bounds.append((0.0, None))
        elif r < 0.65:
            bounds.append((None, None))
        elif r < 0.8:
            bounds.append((0.0, rng.randint(1, 9) / scale_c[j]))
        elif r < 0.9:
            bounds.append((-rng.randint(1, 9) / scale_c[j], rng.randint(0, 9) / scale_c[j]))
        else:
            bounds.append((None, rng.randint(-9, 9) / scale_c[j]))
    return {"n": n, "m": m, "a": a, "c": c, "rows": rows, "bounds": bounds}


def variants(case):
    return ["mps", "mps-verify", "lp", "zklp"]


def zklp_text(case):
    """The case in the zklp form, or None unless every number of it is whole and below 2^53."""
    def num(v):
        if v is None or v in (float("inf"), float("-inf")):
            return "-inf" if v is not None and v < 0 else "+inf" if v is not None else None
        if not float(v).is_integer() or abs(v) >= 2.0 ** 53:
            raise ValueError(v)
        return str(int(v))
    inf = float("inf")
    try:
        rows = []
        for i, (t, r) in enumerate(case["rows"]):
            lo, up = {"L": (-inf, r), "G": (r, inf), "E": (r, r)}[t]
            rows.append("r %d %s %s %s \t\"r%d\" " % (i, num(lo), t, num(up), i))
        cols = []
        for j, (lo, up) in enumerate(case["bounds"]):
            lo = -inf if lo is None else lo
            up = inf if up is None else up
            cols.append("c %d \t\"x%d\" [%s %s]f " % (j, j, num(lo), num(up)))
        objective = ["t %d %s " % (j, num(c)) for j, c in enumerate(case["c"]) if c != 0]
        cells = ["a %d %d %s " % (i, j, num(case["a"][i][j])) for i in range(case["m"]) for j in range(case["n"])
                 if case["a"][i][j] != 0]
    except ValueError:
        return None
    rhs = sum(1 for t, r in case["rows"] if t == "G" or r != 0)
    bounds = sum(1 for lo, up in case["bounds"] if lo != 0 or up is not None)
    head = ["p name=fuzz ", "p objective_name=obj ",
            "p rows=%d  columns=%d  cells=%d  objectives=%d  rhs=%d  bounds=%d " % (
                case["m"], case["n"], len(cells), len(objective), rhs, bounds)]
    return "\n".join(head + rows + cols + objective + cells + [""])


def _plain(v):
    """A double in positional notation, exactly its shortest decimal form (no exponent)."""
    t = format(decimal.Decimal(repr(float(v))), "f")
    return t[:-2] if t.endswith(".0") else t


def _side(v):
    """The shorter of the positional and the exponent form of a side or bound."""
    a, b = _plain(v), repr(float(v))
    return a if len(a) <= len(b) else b


def linr_lp_text(case):
    """The case in the LP format as the framework's LP reader takes it, or None when a number does
    not fit its fields (coefficients positional, at most 27 characters; sides and bounds 19).
    Every column is named in the objective, a zero cost too, so the columns come in the MPS order."""
    def term(k, c, name):
        t = _plain(abs(c))
        if len(t) > 27:
            raise ValueError(t)
        return "%s %s %s" % ("-" if c < 0 else ("+" if k else ""), t, name)

    def side(v):
        t = _side(v)
        if len(t) > 19:
            raise ValueError(t)
        return t
    try:
        lines = ["minimize", " obj: " + " ".join(term(j, case["c"][j], "x%d" % j) for j in range(case["n"])),
                 "subject to"]
        for i, (t, r) in enumerate(case["rows"]):
            cells = [(j, case["a"][i][j]) for j in range(case["n"]) if case["a"][i][j] != 0] or [(0, 0.0)]
            lines.append(" r%d: %s %s %s" % (i, " ".join(term(k, a, "x%d" % j) for k, (j, a) in enumerate(cells)),
                                             {"L": "<=", "G": ">=", "E": "="}[t], side(r)))
        lines.append("bounds")
        for j, (lo, up) in enumerate(case["bounds"]):
            if lo is None and up is None:
                lines.append(" x%d free" % j)
            elif lo is not None and lo == up:
                lines.append(" x%d = %s" % (j, side(lo)))
            elif lo is None:
                lines.append(" -inf <= x%d <= %s" % (j, side(up)))
            elif up is None:
                if lo != 0:
                    lines.append(" x%d >= %s" % (j, side(lo)))
            elif lo == 0:
                lines.append(" x%d <= %s" % (j, side(up)))
            else:
                lines.append(" %s <= x%d <= %s" % (side(lo), j, side(up)))
    except ValueError:
        return None
    return "\n".join(lines + ["end", ""])


def mps_text(case):
    g = lambda v: repr(float(v))
    out = ["NAME fuzz", "ROWS", " N obj"] + [" %s r%d" % (t, i) for i, (t, _) in enumerate(case["rows"])]
    out.append("COLUMNS")
    for j in range(case["n"]):
        out.append(" x%d obj %s" % (j, g(case["c"][j])))
        out += [" x%d r%d %s" % (j, i, g(case["a"][i][j])) for i in range(case["m"]) if case["a"][i][j] != 0]
    out.append("RHS")
    out += [" rhs r%d %s" % (i, g(r)) for i, (_, r) in enumerate(case["rows"])]
    out.append("BOUNDS")
    for j, (lo, up) in enumerate(case["bounds"]):
        if lo is None and up is None:
            out.append(" FR bnd x%d" % j)
            continue
        if lo is None:
            out.append(" MI bnd x%d" % j)
        elif lo != 0:
            out.append(" LO bnd x%d %s" % (j, g(lo)))
        if up is not None:
            out.append(" UP bnd x%d %s" % (j, g(up)))
    return "\n".join(out + ["ENDATA", ""])


def lp_text(case):
    """The case in the LP format, for clp (whose MPS reader is a fixed-format one)."""
    def terms(pairs):
        out = "".join(" %s %r %s" % ("-" if c < 0 else "+", abs(float(c)), name) for c, name in pairs if c != 0)
        return out or " 0 x0"
    lines = ["minimize", " obj:" + terms([(case["c"][j], "x%d" % j) for j in range(case["n"])]), "subject to"]
    for i, (t, r) in enumerate(case["rows"]):
        lines.append(" r%d:%s %s %r" % (i, terms([(case["a"][i][j], "x%d" % j) for j in range(case["n"])]),
                                        {"L": "<=", "G": ">=", "E": "="}[t], float(r)))
    lines.append("bounds")
    for j, (lo, up) in enumerate(case["bounds"]):
        if lo is None and up is None:
            lines.append(" x%d free" % j)
        else:
            lines.append(" %s <= x%d <= %s" % ("-inf" if lo is None else repr(float(lo)), j,
                                               "+inf" if up is None else repr(float(up))))
    return "\n".join(lines + ["end", ""])


def _clp(case, folder):
    path = os.path.join(folder, "case-clp.lp")
    with open(path, "w") as f:
        f.write(lp_text(case))
    out = path + ".sol"
    run_peer(["clp", path, "-dualsimplex", "-solution", out])
    if not os.path.exists(out):
        return None
    with open(out) as f:
        first = f.readline()
    for head, status in (("Optimal", "optimal"), ("Infeasible", "infeasible"), ("Primal infeasible", "infeasible"),
                         ("Unbounded", "unbounded"), ("Dual infeasible", "unbounded")):
        if first.startswith(head):
            return status
    return None


def oracle(case, folder):
    path = os.path.join(folder, "case.mps")
    with open(path, "w") as f:
        f.write(mps_text(case))
    out = path + ".glp"
    r = run_peer(["glpsol", "--freemps", path, "--exact", "-o", out])
    if r is None or not os.path.exists(out):
        return None
    with open(out) as f:
        text = f.read()
    status = re.search(r"Status:\s+(\S+)", text)
    if not status:
        return None
    status = {"OPTIMAL": "optimal", "INFEASIBLE": "infeasible", "UNBOUNDED": "unbounded"}.get(status.group(1))
    if status is None:
        return None
    value = re.search(r"Objective:\s+\S+ = (\S+)", text)
    return {"status": status, "value": float(value.group(1)) if status == "optimal" and value else None,
            "clp": _clp(case, folder), "glpsol": _glpsol_float(path), "terms": _term_scale(case, text)}


def _term_scale(case, text):
    """The sum of |c_j x_j| at glpsol's optimum (its column table, six digits are enough):
    the objective of a double point holds the rounding of terms of that size."""
    part = text.split("Column name", 1)
    if len(part) < 2:
        return None
    total = 0.0
    for line in part[1].splitlines():
        m = re.match(r"\s*(\d+)\s+x(\d+)\s+\S+\s+(\S+)", line)
        if m and int(m.group(2)) < case["n"]:
            try:
                total += abs(case["c"][int(m.group(2))] * float(m.group(3)))
            except ValueError:
                pass
    return total


def _glpsol_float(path):
    """glpsol's answer in floating point (its own tolerances), the second judge of a split."""
    out = path + ".glpf"
    run_peer(["glpsol", "--freemps", path, "-o", out])
    if not os.path.exists(out):
        return None
    with open(out) as f:
        text = f.read()
    status = re.search(r"Status:\s+(\S+)", text)
    status = {"OPTIMAL": "optimal", "INFEASIBLE": "infeasible", "UNBOUNDED": "unbounded"}.get(
        status.group(1) if status else "")
    value = re.search(r"Objective:\s+\S+ = (\S+)", text)
    return [status, float(value.group(1)) if status == "optimal" and value else None]


def _relaxed(v, sign):
    """v moved by a few of its own units in the last place (2^-50 |v|), outwards by sign."""
    return v + sign * abs(v) * 2.0 ** -50


def _within_bound_tolerance(v, sign):
    """v moved outwards by the dual simplex's own test of a bound, 1e-7 + 1e-9 |v|: a basic
    value breaks its bounds only beyond that (its leaving-row and its feasibility tests)."""
    return v + sign * (1e-7 + 1e-9 * abs(v))


def relaxed_case(case, move=_relaxed):
    """The case with every side and bound loosened by `move` (by default the rounding of its own
    magnitude; an equality row becomes a pair of rows): a double solver knows a side of 1e30 only
    to 1e14, and a point of doubles may meet such a row only through that rounding."""
    rows = []
    for t, r in case["rows"]:
        if t == "E":
            rows.append(("L", move(r, 1)))
            rows.append(("G", move(r, -1)))
        else:
            rows.append((t, move(r, 1 if t == "L" else -1)))
    order = [i for i, (t, _) in enumerate(case["rows"]) for _ in range(2 if t == "E" else 1)]
    a = [list(case["a"][i]) for i in order]
    bounds = [(None if lo is None else move(lo, -1), None if up is None else move(up, 1))
              for lo, up in case["bounds"]]
    return dict(case, a=a, rows=rows, m=len(rows), bounds=bounds)


def _exact_status(case, folder, name):
    """glpsol --exact's status of a case, or None."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(mps_text(case))
    out = path + ".glp"
    if run_peer(["glpsol", "--freemps", path, "--exact", "-o", out]) is None or not os.path.exists(out):
        return None
    with open(out) as f:
        status = re.search(r"Status:\s+(\S+)", f.read())
    return {"OPTIMAL": "optimal", "INFEASIBLE": "infeasible", "UNBOUNDED": "unbounded"}.get(
        status.group(1) if status else "")


def _relaxed_optimum(case, folder, move=_relaxed, name="case-relaxed.mps"):
    """glpsol --exact on relaxed_case(case, move): its optimal value, or None."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(mps_text(relaxed_case(case, move)))
    out = path + ".glp"
    if run_peer(["glpsol", "--freemps", path, "--exact", "-o", out]) is None or not os.path.exists(out):
        return None
    with open(out) as f:
        text = f.read()
    value = re.search(r"Objective:\s+\S+ = (\S+)", text)
    return float(value.group(1)) if re.search(r"Status:\s+OPTIMAL", text) and value else None


def solve(case, folder, verify, fmt="mps"):
    path = os.path.join(folder, "ours." + fmt)
    with open(path, "w") as f:
        f.write({"mps": mps_text, "lp": linr_lp_text, "zklp": zklp_text}[fmt](case))
    logs = os.path.join(folder, "log-%d-%s" % (verify, fmt))
    m = ze.manager()
    if not m.init(quiet_args(logs, **{"linr.algorithm_enable": "true", "linr.simplex_mode": "1",
                                      "linr.show_solving_frequency": "1", "linr.show_input_data": "false",
                                      "linr.solution_verify": "true" if verify else "false", "lp": path})):
        raise RuntimeError("init failed")
    try:
        status = m.run()
    finally:
        m.stop()
    text = "".join(open(p, errors="replace").read() for p in sorted(glob.glob(os.path.join(logs, "*.log"))))
    values = re.findall(r"LINR objective value = (\S+)", text)
    return status, float(values[-1]) if values else None


def check(case, variant, expected, folder):
    if expected is None:
        return REFUSED, "glpsol --exact gave no answer"
    if variant == "lp" and linr_lp_text(case) is None:
        return REFUSED, "a number does not fit the LP reader's fields"
    if variant == "zklp" and zklp_text(case) is None:
        return REFUSED, "a number is not whole (or not below 2^53): the zklp reader holds it only nearly"
    if variant in ("lp", "zklp"):
        status, value = solve(case, folder, False, variant)
    else:
        status, value = solve(case, folder, variant == "mps-verify")
    answer = {10: "optimal", 20: "infeasible", 0: "unbounded"}.get(status)
    if answer is None:
        if not any(v for row in case["a"] for v in row) or not any(case["c"]):
            # the reader refuses a storage without a cell or an objective entry as empty
            return REFUSED, "an LP without a non-zero cell or cost is an empty storage (%d, documented)" % status
        return REFUSED, "LINR gave up (%d)" % status
    floating = expected.get("glpsol") or [None, None]
    # Exact arithmetic against the floating-point solvers (clp, glpsol without --exact) that agree with
    # us: near-parallel rows whose tiny differences only exact arithmetic sees, a tolerance question.
    agreed_in_floating_point = expected["clp"] == answer and answer != "optimal" or floating[0] == answer and (
        answer != "optimal" or (value is not None and floating[1] is not None and
                                close(value, floating[1], rel=1e-6, abs_tol=1e-6)))
    if answer != expected["status"]:
        detail = "LINR answered %s (%d), glpsol --exact %s" % (answer, status, expected["status"])
        if agreed_in_floating_point or expected["clp"] == answer:
            return SPLIT, detail
        if expected["status"] == "infeasible" and answer == "unbounded" and _exact_status(
                relaxed_case(case, _within_bound_tolerance), folder, "case-tolerance.mps") == "unbounded":
            # Infeasible only by less than the simplex's own bound test (x <= 2^53 - 1 beside a row
            # x = 2^53: one unit in the last place): with every side and bound moved by that test's
            # tolerance the model is feasible and unbounded, exactly.
            return SPLIT, detail + " (feasible and unbounded within the bound test 1e-7 + 1e-9 |b|)"
        return DISAGREE, detail
    if answer == "optimal" and (value is None or not close(value, expected["value"], rel=1e-6, abs_tol=1e-6)):
        detail = "LINR objective %r, glpsol --exact %r" % (value, expected["value"])
        rounding = 1e-12 * (expected.get("terms") or 0.0) * (case["n"] + case["m"])
        if value is not None and abs(value - expected["value"]) <= rounding:
            # terms of 5e16 whose sum is -8: no double point has the exact objective, glpsol's
            # own is its rational point rounded (-16 there)
            return SPLIT, detail + " (within the rounding of terms summing to %.3g in magnitude)" % expected["terms"]
        relaxed = _relaxed_optimum(case, folder) if value is not None and value < expected["value"] else None
        if relaxed is not None and relaxed - 1e-6 * (1 + abs(relaxed)) <= value:
            # better than the exact optimum, but no better than the optimum with every side and
            # bound loosened by its own rounding: the point meets a row of 1e30 only through it
            return SPLIT, detail + " (within the optimum %r of the sides and bounds loosened by their rounding)" % relaxed
        loose = _relaxed_optimum(case, folder, _within_bound_tolerance, "case-bound-test.mps") \
            if value is not None and value < expected["value"] else None
        if loose is not None and loose - 1e-6 * (1 + abs(loose)) <= value:
            # better than the exact optimum by a point that breaks a bound or side by less than the
            # dual simplex's own bound test (x0 = -8e-14 beside x0 >= 0 lets x3 reach 8 through
            # 1e7 x0 + 1e-7 x3 = 0): no better than the optimum of the model moved by that test
            return SPLIT, detail + " (within the optimum %r of the sides and bounds moved by the bound test " \
                                   "1e-7 + 1e-9 |b|)" % loose
        return (SPLIT if agreed_in_floating_point else DISAGREE), detail
    return AGREE, ""


def known(case, variant, detail):
    return None


def reproducer(case, variant, expected, detail):
    fmt = variant if variant in ("lp", "zklp") else "mps"
    return "\n".join([
        "import glob, os, re, tempfile",
        "import palvex.zelkor_engine as ze",
        "# glpsol --exact: %s; ours: %s" % (expected, detail),
        "folder = tempfile.mkdtemp()",
        "path = os.path.join(folder, 'case.%s')" % fmt,
        "open(path, 'w').write(%r)" % {"mps": mps_text, "lp": linr_lp_text, "zklp": zklp_text}[fmt](case),
        "m = ze.manager()",
        "m.init({'c': '(no)', 'log_console_enable': 'false', 'log_file_folder': folder, 'linr.algorithm_enable': "
        "'true', 'linr.simplex_mode': '1', 'linr.show_solving_frequency': '1', 'linr.solution_verify': %r, "
        "'lp': path})" % ("true" if variant == "mps-verify" else "false"),
        "print('status', m.run())", "m.stop()",
        "log = ''.join(open(p).read() for p in glob.glob(os.path.join(folder, '*.log')))",
        "print(re.findall(r'LINR objective value = (\\S+)', log))", ""])

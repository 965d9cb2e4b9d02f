"""Interior point without crossover on generated degenerate LP families
(degenerate_lp_gen.py: bounded columns mostly at bounds, tied rows and costs,
duplicated/parallel rows, staircases) and on the shared netlib LPs, presolve on
and off, beside clp in the same run.

The reference objective is clp's simplex (clp FILE -dualsimplex, its
solution file), on the exact families (exact, dyadic, dyadicnp) the known optimum c'x0 of their
generator; clp's barrier without crossover (clp FILE -crossover off
-barrier) is run for its time and its own objective, which on the badly scaled
family differs from the simplex optimum. On netlib the reference is the
agreed optimum of netlib-optima.csv.

clp's verdict rests on its tolerances, and on the badly scaled family it calls
LPs optimal that have no point at all in rational arithmetic. So every LP of
the other families is also solved by glpsol's rational simplex (glpsol --exact,
at most EXACT_TIME_CAP seconds, 600 by default; its verdict is cached in
NAME.mps.exact beside the LP, so reruns on the same folder are cheap), and
where its verdict (optimal with an objective, infeasible, unbounded) differs
from clp's, the exact one is the reference (an exact infeasible LP is right
when answered kInfeasible). Both counts are printed: against clp's simplex and
against the exact verdict; the column "reference" shows the exact one, with
clp's beside it in brackets where they differ.

Our answer counts as right when its model status is kOptimal, its objective
agrees with the reference within a relative 1e-6 and its point passes an
independent check of the optimality conditions with the engine's absolute
tolerances, 1e-7 (values within bounds, row values equal to the activities
and reduced costs equal to c - A'y, summed exactly, within 1e-7 (1 + |c_j|) past
half a last place of the stored dual, every dual of the sign of the bound its item
lies on or at most the tolerance). A "!" marks an optimal answer that fails
the objective or the point check; the column "viol" is the largest violation
of the point check over both runs.

The badly scaled family holds LPs whose optimum the tolerances do not fix:
their row duals reach 1e8 to 1e11, so that points 1e-9 off a row differ in
objective by up to 1e2 (clp's dual and primal simplex differ by up to 5%
there). Every optimal answer is therefore also judged by a bound that needs no
reference: the Lagrangian bound of its own row duals, b'y over the sides the
duals press on plus the least of (c - A'y)_j x_j over each column's bounds,
summed in exact fractions, is a lower bound (for a minimisation) of the
objective of every point that meets the rows exactly. The column "cert" is
the largest relative distance of our objective from that bound over both
runs; an answer counts as certified when it is kOptimal, its point passes the
check and "cert" is at most 1e-6 ("cert" is inf where a reduced cost of
the wrong sign, within the tolerance, presses on an infinite column bound, as
on most netlib LPs, whose certified count is therefore not printed). The column "clp primal" is clp's primal
simplex (clp FILE -primalsimplex), beside its dual simplex reference.

The netlib-like families gangeslike and woodwlike (ROW_FAMILIES of the
generator, sized by rows: 500,1000,2000) are named explicitly; they are
feasible in exact arithmetic by construction, so clp's verdict is their
reference (glpsol --exact calls some of them infeasible).

Usage: /path/to/venv/bin/python bench/tarvos_ipm/degenerate_ipm_vs_clp.py OUTDIR [sizes] [seeds] [families|-] [netlib dir|-]
"""
import csv
import hashlib
import os
import re
import subprocess
import sys
import time
from fractions import Fraction

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import degenerate_lp_gen as gen  # noqa: E402
from palvex.zelkor_engine import tarvos  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
    sys.exit(__doc__)
OUT = sys.argv[1]
SIZES = [int(s) for s in sys.argv[2].split(",")] if len(sys.argv) > 2 else [60, 200, 800, 2000]
SEEDS = range(int(sys.argv[3])) if len(sys.argv) > 3 else range(3)
FAMILIES = sys.argv[4].split(",") if len(sys.argv) > 4 else list(gen.FAMILIES)
FAMILIES = [] if FAMILIES == ["-"] else FAMILIES
NETLIB = sys.argv[5] if len(sys.argv) > 5 else os.path.join(ROOT, "..", "shared", "data", "lp", "netlib")
TOL = 1e-7


def point_violation(s):
    """Largest violation of the optimality conditions of the returned point."""
    lp, sol = s.getLp(), s.getSolution()
    if not (sol.value_valid and sol.dual_valid):
        return float("inf")
    n, m = lp.num_col_, lp.num_row_
    a = lp.a_matrix_
    start, index, value = np.array(a.start_), np.array(a.index_), np.array(a.value_)
    x, r = np.array(sol.col_value), np.array(sol.row_value)
    z, y = np.array(sol.col_dual), np.array(sol.row_dual)
    cols = np.repeat(np.arange(n), np.diff(start[: n + 1]))
    nnz = start[n]
    activity, row_size = np.zeros(m), np.zeros(m)
    np.add.at(activity, index[:nnz], value[:nnz] * x[cols])
    np.add.at(row_size, index[:nnz], np.abs(value[:nnz] * x[cols]))
    rounding = 4 * np.finfo(float).eps  # recomputed sums differ by the rounding of their terms
    sense = 1.0 if int(lp.sense_) == 1 else -1.0

    def items(lo, up, v, d):
        primal, dual = gen.item_violations(lo, up, v, d * sense, TOL)
        return max(primal.max(initial=0.0), dual.max(initial=0.0))

    return max(items(lp.col_lower_, lp.col_upper_, x, z), items(lp.row_lower_, lp.row_upper_, r, y),
               (np.abs(activity - r) - rounding * row_size).max(initial=0.0),
               exact_dual_residual(lp.col_cost_, start, index, value, y, z))


def exact_dual_residual(cost, start, index, value, y, z):
    """Largest |c_j - (A'y)_j - z_j| / (1 + |c_j|), summed exactly, past half a
    last place of z_j (no double z_j does better): a rounding allowance relative
    to the terms would hide misses when |y| is large."""
    worst = 0.0
    for j, c in enumerate(cost):
        acc = Fraction(c) - Fraction(z[j])
        for k in range(start[j], start[j + 1]):
            acc -= Fraction(value[k]) * Fraction(y[index[k]])
        miss = max(0.0, abs(float(acc)) - 0.5 * float(np.spacing(abs(z[j]))))
        worst = max(worst, miss / (1.0 + abs(c)))
    return worst


def dual_bound(s):
    """Relative distance of the objective from the Lagrangian bound of the
    answer's own row duals, in exact sums (inf without duals, or when a
    reduced cost presses on an infinite column bound)."""
    lp, sol = s.getLp(), s.getSolution()
    if not sol.dual_valid:
        return float("inf")
    sense = 1 if int(lp.sense_) == 1 else -1
    a = lp.a_matrix_
    inf = float("inf")
    # a row dual that presses on an infinite side (wrong-signed within the
    # tolerance) bounds nothing: it is left out, which keeps the bound valid
    y = [Fraction(v) * sense for v in sol.row_dual]
    for i, v in enumerate(y):
        side = lp.row_lower_[i] if v > 0 else lp.row_upper_[i] if v < 0 else 0.0
        if abs(side) == inf:
            y[i] = Fraction(0)
    reduced = [Fraction(c) * sense for c in lp.col_cost_]
    for j in range(lp.num_col_):
        for q in range(a.start_[j], a.start_[j + 1]):
            reduced[j] -= Fraction(a.value_[q]) * y[a.index_[q]]
    bound = Fraction(lp.offset_) * sense
    for i, v in enumerate(y):
        if v != 0:
            bound += v * Fraction(lp.row_lower_[i] if v > 0 else lp.row_upper_[i])
    for j, d in enumerate(reduced):
        lo, up = lp.col_lower_[j], lp.col_upper_[j]
        if d == 0:
            continue
        side = lo if d > 0 else up
        if abs(side) == inf:
            return inf
        bound += d * Fraction(side)
    obj = s.getInfo().objective_function_value * sense
    return float(abs(Fraction(obj) - bound)) / max(1.0, abs(obj))


def tarvos_run(path, presolve):
    s = tarvos.LinearSolver()
    options = {"output_flag": False, "solver": "ipm", "run_crossover": "false", "presolve": presolve}
    for key, value in options.items():
        s.setOptionValue(key, value)
    s.readModel(path)
    t = time.perf_counter()
    s.run()
    t = time.perf_counter() - t
    status = s.getModelStatus().name
    viol = point_violation(s) if status == "kOptimal" else float("nan")
    cert = dual_bound(s) if status == "kOptimal" else float("nan")
    offset = s.getLp().offset_
    return status, s.getInfo().objective_function_value, offset, s.getInfo().ipm_iteration_count, t, viol, cert


def clp_simplex(path, method="-dualsimplex"):
    """clp's verdict: ("optimal", objective), ("infeasible", None),
    ("unbounded", None) or (another word, None)."""
    sol = os.path.join(OUT, "clp.sol")
    if os.path.exists(sol):
        os.remove(sol)
    subprocess.run(["clp", path, method, "-solution", sol], capture_output=True, text=True)
    if not os.path.exists(sol):
        return "no answer", None
    with open(sol) as f:
        line = f.readline()
    m = re.match(r"Optimal - objective value\s+(\S+)", line)
    if m:
        return "optimal", float(m.group(1))
    word = line.split()[0].lower() if line.split() else "no answer"
    return ("infeasible" if word.startswith("infeasible") else "unbounded" if word.startswith("unbounded")
            else word), None


# glpsol's rational simplex (glpsol --exact) on one LP, at most this long; its
# verdict is kept in a file beside the LP (NAME.mps.exact), so that a rerun
# on the same folder costs nothing. A verdict of a file that changed since
# (another generator) is taken again: the cache records a hash of the LP's
# text (the bench writes its LPs afresh on every run).
EXACT_TIME_CAP = float(os.environ.get("EXACT_TIME_CAP", "600"))


def exact_verdict(path):
    """("optimal", objective), ("infeasible", None), ("unbounded", None) or
    ("timeout" / another word, None) from glpsol --exact."""
    cache = path + ".exact"
    with open(path, "rb") as f:
        stamp = hashlib.sha1(f.read()).hexdigest()
    if os.path.exists(cache):
        with open(cache) as f:
            parts = f.read().split("\n")
        if len(parts) >= 2 and parts[0] == stamp:
            word, _, value = parts[1].partition(" ")
            # a timeout is taken again under a longer cap than it had
            if word != "timeout" or not value or EXACT_TIME_CAP <= float(value):
                return word, (float(value) if word == "optimal" else None)
    out = path + ".exact.txt"
    try:
        subprocess.run(["glpsol", "--exact", "--freemps", path, "-o", out], capture_output=True, text=True,
                       timeout=EXACT_TIME_CAP)
        with open(out) as f:
            text = f.read()
        status = re.search(r"^Status:\s+(\S+)", text, re.M)
        word = status.group(1).lower() if status else "no answer"
        obj = re.search(r"^Objective:\s+\S+\s+=\s+(\S+)", text, re.M)
        value = float(obj.group(1)) if word == "optimal" and obj else None
        if word == "optimal" and value is None:
            word = "no answer"
    except subprocess.TimeoutExpired:
        word, value = "timeout", None
    except OSError:
        word, value = "no answer", None
    finally:
        if os.path.exists(out):
            os.remove(out)
    with open(cache, "w") as f:
        f.write("%s\n%s %s\n" % (stamp, word, repr(value) if value is not None else
                                   repr(EXACT_TIME_CAP) if word == "timeout" else ""))
    return word, value


def clp_barrier(path):
    t = time.perf_counter()
    out = subprocess.run(["clp", path, "-crossover", "off", "-barrier"], capture_output=True, text=True).stdout
    t = time.perf_counter() - t
    m = re.search(r"Optimal objective (\S+)", out)
    return (float(m.group(1)) if m else None), t


def rel(a, b):
    return abs(a - b) / max(1.0, abs(b))


good = {"on": 0, "off": 0}
good_exact = {"on": 0, "off": 0}
certified = {"on": 0, "off": 0}
total = 0
total_exact = 0
instances = 0
verdicts_differ = 0


def right(ref, st, obj, viol):
    """Whether our answer meets a reference: an objective (kOptimal, within
    1e-6, point within the tolerance) or the word "infeasible"/"unbounded"."""
    if ref is None:
        return False
    if ref == "infeasible":
        return st == "kInfeasible"
    if ref == "unbounded":
        return st == "kUnbounded"
    return st == "kOptimal" and rel(obj, ref) <= 1e-6 and viol <= TOL * 1.0001


def row(name, path, ref, clp_obj=None, clp_t=None, netlib=False, clp_primal=None, exact_ref=False):
    """ref: the reference (an objective or a verdict word, or None); with
    exact_ref it is a pair (clp's reference, the exact one), each counted."""
    global total, total_exact, instances
    ref_clp, ref_exact = ref if exact_ref else (ref, ref)
    res, worst, worst_cert = {}, 0.0, 0.0
    for key, pre in (("on", "true"), ("off", "false")):
        st, obj, offset, it, t, viol, cert = tarvos_run(path, pre)
        if netlib and name == "e226":
            obj -= offset  # the listed figure leaves out the objective constant
        ok = right(ref_exact, st, obj, viol)
        good[key] += right(ref_clp, st, obj, viol)
        good_exact[key] += ok
        certified[key] += st == "kOptimal" and viol <= TOL * 1.0001 and cert <= 1e-6
        if st == "kOptimal":
            worst = max(worst, viol)
            worst_cert = max(worst_cert, cert)
        res[key] = ("%s%s" % (st[1:], "" if ok or st != "kOptimal" else "!"), it, t)
    total += ref_clp is not None
    total_exact += ref_exact is not None
    instances += 1
    ref = ref_exact
    clp_part = ("%16.9g %8.4f %16.9g" % (clp_obj if clp_obj is not None else float("nan"), clp_t,
                                         clp_primal if clp_primal is not None else float("nan"))
                if clp_t is not None else "")
    shown = ("%16.9g" % ref if isinstance(ref, float) else "%16s" % (ref if ref is not None else "nan"))
    if exact_ref and ref_clp != ref_exact:
        shown += " (clp %s)" % (("%.9g" % ref_clp) if isinstance(ref_clp, float) else ref_clp)
    print("%-16s %-10s %4d %8.4f %-10s %4d %8.4f %8.1e %8.1e %s %s" %
          (name, *res["on"], *res["off"], worst, worst_cert, shown, clp_part), flush=True)


def reference_of(verdict):
    """An objective for "optimal", the word for "infeasible"/"unbounded",
    None for no verdict."""
    word, value = verdict
    if word == "optimal":
        return value
    return word if word in ("infeasible", "unbounded") else None


def same_reference(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return rel(a, b) <= 1e-6
    return a == b


os.makedirs(OUT, exist_ok=True)
header = "%-16s %-10s %4s %8s %-10s %4s %8s %8s %8s %16s" % ("name", "pre on", "it", "s", "pre off", "it", "s", "viol",
                                                             "cert", "reference")
if FAMILIES:
    print(header + " %16s %8s %16s" % ("clp barrier obj", "clp s", "clp primal"))
    for fam in FAMILIES:
        for size in SIZES:
            for seed in SEEDS:
                path = gen.write_family(OUT, fam, size, seed)
                clp_obj, tc = clp_barrier(path)
                if fam in gen.EXACT_FAMILIES:
                    ref = gen.exact_optimum(fam, size, seed)
                    ref = (ref, ref)
                else:
                    ref_clp = reference_of(clp_simplex(path))
                    # the row families are feasible by construction in exact
                    # arithmetic (entries on a binary grid), where glpsol
                    # --exact answers some of them infeasible, even with every
                    # column fixed at the generating point: clp's stands
                    ref_exact = None if fam in gen.ROW_FAMILIES or fam in gen.GANGES_VARIANTS else reference_of(exact_verdict(path))
                    if ref_exact is None:      # no exact verdict in time: clp's stands
                        ref_exact = ref_clp
                    elif not same_reference(ref_clp, ref_exact):
                        verdicts_differ += 1
                    ref = (ref_clp, ref_exact)
                row(os.path.basename(path)[:-4], path, ref, clp_obj, tc,
                    clp_primal=clp_simplex(path, "-primalsimplex")[1], exact_ref=True)
    print("\nfamilies right against clp's simplex (kOptimal, objective within 1e-6, point within 1e-7; or clp's "
          "verdict infeasible/unbounded): presolve on %d/%d, off %d/%d" % (good["on"], total, good["off"], total))
    print("families right against the exact verdict (glpsol --exact where it differs from clp's, %d LPs): "
          "presolve on %d/%d, off %d/%d" % (verdicts_differ, good_exact["on"], total_exact, good_exact["off"],
                                            total_exact))
    print("families certified (kOptimal, point within 1e-7, objective within 1e-6 of the exact bound of its own duals): "
          "presolve on %d/%d, off %d/%d\n" % (certified["on"], instances, certified["off"], instances))
if NETLIB != "-":
    family_good, family_total = dict(good), total
    good.update(on=0, off=0)
    certified.update(on=0, off=0)
    total = instances = 0
    with open(os.path.join(NETLIB, "..", "netlib-optima.csv")) as f:
        optima = {r["name"]: float(r["optimum"]) for r in csv.DictReader(f)}
    print(header)
    for name in sorted(optima):
        row(name, os.path.join(NETLIB, name + ".mps"), optima[name], netlib=True)
    print("\nnetlib right (kOptimal, objective within 1e-6 of the listed optimum, point within 1e-7): "
          "presolve on %d/%d, off %d/%d" % (good["on"], total, good["off"], total))

#!/usr/bin/env python3
"""Cost of building models through palvex beside a plain loop and PuLP.

Sections (each prints times, counts, ratios and the log-log slope of time
against size):
  storage  10^4 ... 10^6 clauses of three literals through add_int,
           add_clause, add_clauses, merge and the weighted adds
           (add_hard_clause, add_soft_clause, add_soft_clauses); the plain
           loop is the same literals appended to a Python list.
  encoder  N-queens (N = 8 ... 128) and Latin squares (order 9 ... 36)
           through formula_encoder.generate_cnf with 1 and several encoder
           threads, through fm_encoder.Model on both back ends, and through a
           plain Python generator (pairwise at-most-one) into a storage.
           Small instances are solved with minisat and the placement checked.
  linear   transportation LPs n x n (n = 10 ... 300) and 0-1 knapsacks (100
           ... 10,000 items) through LinearModel, linear_parser2 and PuLP
           (PuLP only builds and writes an LP file); the palvex models are
           solved by Tarvos, PuLP's file by glpsol, and the objectives are
           compared.

Run with the project's venv; PuLP lives in a benchmark venv of its own:
  python3 -m venv --system-site-packages /work/venv-h70-bench
  /work/venv-h70-bench/bin/pip install pulp
  /work/venv-h70/bin/python bench/build_cost/run_bench.py \
      --pulp-python /work/venv-h70-bench/bin/python [--quick] [--only storage,encoder,linear]
Not a test: nothing here runs in CI.
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

import palvex.zelkor_engine as ze

HERE = os.path.dirname(os.path.abspath(__file__))
THREAD_KEYS = ["encd.generate_ast_threads", "encd.checking_ast_threads", "encd.generate_forall_threads",
               "encd.generate_template_threads", "encd.generate_constraint_threads"]


def slope(sizes, times):
    """Least-squares slope of log(time) against log(size)."""
    pts = [(math.log(s), math.log(t)) for s, t in zip(sizes, times) if t > 0]
    if len(pts) < 2:
        return float("nan")
    xs, ys = zip(*pts)
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else float("nan")


def timed(fn, *args):
    t = time.perf_counter()
    r = fn(*args)
    return time.perf_counter() - t, r


def manager(folder, threads=None):
    args = {"c": "(no)", "log_console_enable": "false", "log_file_folder": folder}
    if threads is not None:
        args["encd.multithreading_auto"] = "false"
        for k in THREAD_KEYS:
            args[k] = str(threads)
    m = ze.manager()
    assert m.init(args)
    return m


# ---- storages -------------------------------------------------------------------------------------

def storage_section(sizes):
    print("\n== clause storages: clauses of 3 literals ==")
    routes = ["plain list", "add_int", "add_clause", "add_clauses", "merge", "add_hard_clause",
              "add_soft_clause", "add_soft_clauses"]
    times = {r: [] for r in routes}
    print("%9s " % "clauses" + " ".join("%16s" % r for r in routes) + "  clause/int")
    for n in sizes:
        clauses = [[i % 1000 + 1, -((i * 7) % 1000 + 1), (i * 13) % 1000 + 1] for i in range(n)]
        row = {}

        def plain():
            out = []
            for c in clauses:
                out.extend(c)
                out.append(0)
            return out
        row["plain list"], flat = timed(plain)

        def by_int():
            s = ze.cnf_storage()
            for v in flat:
                s.add_int(v)
            return s
        row["add_int"], s_int = timed(by_int)

        def by_clause():
            s = ze.cnf_storage()
            for c in clauses:
                s.add_clause(c)
            return s
        row["add_clause"], s_clause = timed(by_clause)
        row["add_clauses"], s_bulk = timed(lambda: (lambda s: (s.add_clauses(clauses), s)[1])(ze.cnf_storage()))

        def by_merge():
            s = ze.cnf_storage()
            for k in range(0, n, 1000):
                part = ze.cnf_storage()
                part.add_clauses(clauses[k:k + 1000])
                s.merge(part)
            return s
        row["merge"], s_merge = timed(by_merge)

        def by_hard():
            s = ze.wcnf_storage()
            for c in clauses:
                s.add_hard_clause(c)
            return s
        row["add_hard_clause"], s_hard = timed(by_hard)

        def by_soft():
            s = ze.wcnf_storage()
            for c in clauses:
                s.add_soft_clause(c, 2.0)
            return s
        row["add_soft_clause"], s_soft = timed(by_soft)
        row["add_soft_clauses"], s_softs = timed(
            lambda: (lambda s: (s.add_soft_clauses(clauses, [2.0] * n), s)[1])(ze.wcnf_storage()))
        for s in (s_int, s_clause, s_bulk, s_merge, s_hard):
            assert s.get_input_lits_count() == 4 * n and s.get_received_clauses_count() == n
        assert s_soft.get_soft_clauses_count() == n == s_softs.get_soft_clauses_count()
        for r in routes:
            times[r].append(row[r])
        print("%9d " % n + " ".join("%16.4f" % row[r] for r in routes) +
              "  %8.2f" % (row["add_clause"] / row["add_int"]))
    print("%9s " % "slope" + " ".join("%16.2f" % slope(sizes, times[r]) for r in routes))


# ---- formula encoder ------------------------------------------------------------------------------

def queens_texts(n):
    texts = [("FormulaPB(Sum(x[r, c], c=range(%d)), pb.BOTH, 1)" % n, "Foralls: {r: range(%d)}" % n),
             ("FormulaPB(Sum(x[r, c], r=range(%d)), pb.BOTH, 1)" % n, "Foralls: {c: range(%d)}" % n)]
    for cells in diagonals(n):
        texts.append(("FormulaPB(Sum([%s]), pb.LEQ, 1)" % ", ".join("x[%d, %d]" % rc for rc in cells), "Foralls: {}"))
    return texts


def diagonals(n):
    out = []
    for d in range(-(n - 2), n - 1):
        out.append([(r, r - d) for r in range(n) if 0 <= r - d < n])
    for s in range(1, 2 * n - 2):
        out.append([(r, s - r) for r in range(n) if 0 <= s - r < n])
    return out


def latin_texts(n):
    # one constraint text per row, column and symbol line: 3n texts
    texts = []
    for a in range(n):
        texts.append(("FormulaPB(Sum(x[%d, c, v], v=range(%d)), pb.BOTH, 1)" % (a, n), "Foralls: {c: range(%d)}" % n))
        texts.append(("FormulaPB(Sum(x[%d, c, v], c=range(%d)), pb.BOTH, 1)" % (a, n), "Foralls: {v: range(%d)}" % n))
        texts.append(("FormulaPB(Sum(x[r, %d, v], r=range(%d)), pb.BOTH, 1)" % (a, n), "Foralls: {v: range(%d)}" % n))
    return texts


def encoder_run(folder, threads, dims, texts):
    m = manager(folder, threads)
    e = m.create_formula_encoder("bench")
    e.create_variables("x", dims)
    for expr, foralls in texts:
        e.add_constraint(expr, foralls)
    t, _ = timed(e.generate_cnf)
    s = e.get_cnf_storage()
    counts = (s.get_variable_count(), s.get_clause_count(), s.get_input_lits_count())
    m.stop()
    return t, counts, s


def exactly_one_groups_queens(n):
    idx = lambda r, c: r * n + c + 1
    exact = [[idx(r, c) for c in range(n)] for r in range(n)] + [[idx(r, c) for r in range(n)] for c in range(n)]
    atmost = [[idx(r, c) for r, c in cells] for cells in diagonals(n)]
    return n * n, exact, atmost


def exactly_one_groups_latin(n):
    idx = lambda r, c, v: (r * n + c) * n + v + 1
    exact = []
    for a in range(n):
        for b in range(n):
            exact.append([idx(a, b, v) for v in range(n)])
            exact.append([idx(a, c, b) for c in range(n)])
            exact.append([idx(r, a, b) for r in range(n)])
    return n ** 3, exact, []


def plain_generator(groups):
    """Pairwise at-most-one plus at-least-one, written clause by clause."""
    nvars, exact, atmost = groups
    s = ze.cnf_storage()
    count = 0
    for g in exact + atmost:
        for i in range(len(g)):
            for j in range(i + 1, len(g)):
                s.add_clause([-g[i], -g[j]])
                count += 1
    for g in exact:
        s.add_clause(g)
        count += 1
    s.set_variable_count(nvars)
    s.set_clause_count(count)
    return s


def model_run(folder, kind, n, use_encoder):
    from palvex.fm_encoder import Model, Sum
    m = manager(folder, 1)
    t0 = time.perf_counter()
    md = Model(m, "bench", use_formula_encoder=use_encoder)
    if kind == "queens":
        x = md.create_variables("x", r=n, c=n)
        r, c = md.get_indexes(["r", "c"])
        md.add_constraint(Sum(x[r, c], c=range(n)) == 1, r=range(n))
        md.add_constraint(Sum(x[r, c], r=range(n)) == 1, c=range(n))
        from palvex.fm_encoder import SumIt
        for cells in diagonals(n):
            md.add_constraint(SumIt([x[a, b] for a, b in cells]) <= 1)
    else:
        x = md.create_variables("x", r=n, c=n, v=n)
        r, c, v = md.get_indexes(["r", "c", "v"])
        md.add_constraint(Sum(x[r, c, v], v=range(n)) == 1, r=range(n), c=range(n))
        md.add_constraint(Sum(x[r, c, v], c=range(n)) == 1, r=range(n), v=range(n))
        md.add_constraint(Sum(x[r, c, v], r=range(n)) == 1, c=range(n), v=range(n))
    md.build_cnf()
    t = time.perf_counter() - t0
    s = md.get_cnf_storage()
    counts = (s.get_variable_count(), s.get_clause_count(), s.get_input_lits_count())
    m.stop()
    return t, counts


def minisat_check(storage, folder, kind, n):
    """Solves the encoder's CNF with minisat and checks the business part of the model."""
    if not shutil.which("minisat"):
        return "no minisat"
    base = os.path.join(folder, "check")
    storage.save_to_file(base, ze.input_data_format.cnf, None)
    out = base + ".out"
    subprocess.run(["minisat", base + ".cnf", out], capture_output=True, timeout=300)
    words = open(out).read().split()
    if words[0] != "SAT":
        return "minisat: " + words[0]
    true = {int(w) for w in words[1:] if int(w) > 0}
    clauses, cur = [], []
    for k in range(storage.get_input_lits_count()):
        v = storage.get_input_lit(k)
        if v == 0:
            clauses.append(cur)
            cur = []
        else:
            cur.append(v)
    assert all(any((l > 0) == (abs(l) in true) for l in c) for c in clauses), "model violates a clause"
    if kind == "queens":
        q = [(r, c) for r in range(n) for c in range(n) if r * n + c + 1 in true]
        ok = len(q) == n and len({r for r, _ in q}) == n and len({c for _, c in q}) == n \
            and len({r - c for r, c in q}) == n and len({r + c for r, c in q}) == n
    else:
        cell = {}
        for r in range(n):
            for c in range(n):
                vs = [v for v in range(n) if (r * n + c) * n + v + 1 in true]
                cell[r, c] = vs[0] if len(vs) == 1 else None
        ok = all(sorted(cell[r, c] for c in range(n)) == list(range(n)) for r in range(n)) and \
            all(sorted(cell[r, c] for r in range(n)) == list(range(n)) for c in range(n))
    return "placement ok" if ok else "PLACEMENT WRONG"


def encoder_section(queens, latins, threads, folder):
    for kind, sizes in (("queens", queens), ("latin", latins)):
        print("\n== %s through generate_cnf (1 and %d threads), Model (container / encoder) and a plain "
              "generator ==" % (kind, threads))
        print("%5s %9s %9s %9s %9s %9s %9s %8s %8s %9s %9s  %s" % (
            "n", "enc1 s", "encT s", "model s", "model-e s", "plain s", "vars", "clauses", "plainCl",
            "enc1/pl", "encT/pl", "check"))
        cols = {k: [] for k in ("enc1", "encT", "model", "modele", "plain")}
        for n in sizes:
            dims = [n, n] if kind == "queens" else [n, n, n]
            texts = queens_texts(n) if kind == "queens" else latin_texts(n)
            groups = exactly_one_groups_queens(n) if kind == "queens" else exactly_one_groups_latin(n)
            t1, counts, stor = encoder_run(folder, 1, dims, texts)
            tT, countsT, storT = encoder_run(folder, threads, dims, texts)
            assert counts == countsT, (counts, countsT)
            assert [stor.get_input_lit(k) for k in range(stor.get_input_lits_count())] == \
                [storT.get_input_lit(k) for k in range(storT.get_input_lits_count())]
            tm, cm = model_run(folder, kind, n, False)
            tme, cme = model_run(folder, kind, n, True)
            tp, plain = timed(plain_generator, groups)
            check = minisat_check(stor, folder, kind, n) if (kind == "queens" and n <= 32) or n <= 9 else "-"
            for k, v in (("enc1", t1), ("encT", tT), ("model", tm), ("modele", tme), ("plain", tp)):
                cols[k].append(v)
            print("%5d %9.3f %9.3f %9.3f %9.3f %9.3f %9d %8d %8d %9.2f %9.2f  %s" % (
                n, t1, tT, tm, tme, tp, counts[0], counts[1], plain.get_received_clauses_count(), t1 / tp,
                tT / tp, check))
            sys.stdout.flush()
        print("%5s %9.2f %9.2f %9.2f %9.2f %9.2f   (slope of time against n)" % (
            "slope", *(slope(sizes, cols[k]) for k in ("enc1", "encT", "model", "modele", "plain"))))


# ---- linear models --------------------------------------------------------------------------------

def transport_data(n):
    rng = np.random.default_rng(n)
    cost = rng.integers(1, 100, (n, n))
    supply = rng.integers(50, 100, n)
    demand = np.full(n, float(supply.sum()) * 0.9 / n)
    return cost, supply, demand


def knapsack_data(n):
    rng = np.random.default_rng(n)
    w = rng.integers(10, 1000, n)
    v = w + rng.integers(-5, 6, n) + 10          # correlated: not trivial
    return w, v, int(w.sum() // 2)


def lm1_transport(n):
    from palvex.fm_encoder.linear_parser import LinearModel, VariableType, SumIt
    cost, supply, demand = transport_data(n)
    md = LinearModel()
    x = md.get_variables("x", VariableType.REAL, lo=0, i=n, j=n)
    for a in range(n):
        md.add_constraint(SumIt([x[a, b] for b in range(n)]) <= int(supply[a]))
    for b in range(n):
        md.add_constraint(SumIt([x[a, b] for a in range(n)]) >= float(demand[b]))
    md.add_target(SumIt([int(cost[a, b]) * x[a, b] for a in range(n) for b in range(n)]), minimization=True)
    return md


def lm1_knapsack(n):
    from palvex.fm_encoder.linear_parser import LinearModel, VariableType, SumIt
    w, v, cap = knapsack_data(n)
    md = LinearModel()
    take = md.get_variables("take", VariableType.BINARY, item=n)
    md.add_constraint(SumIt([int(w[k]) * take[k] for k in range(n)]) <= cap)
    md.add_target(SumIt([int(v[k]) * take[k] for k in range(n)]), minimization=False)
    return md


def lm2_transport(n):
    from palvex.fm_encoder.linear_parser2 import LinearModel, VariableType
    cost, supply, demand = transport_data(n)
    md = LinearModel()
    x = md.get_variable("x", VariableType.REAL, 0, i=n, j=n)
    for a in range(n):
        md.add_constraint(x[a, :].sum() <= int(supply[a]))
    for b in range(n):
        md.add_constraint(x[:, b].sum() >= float(demand[b]))
    target = None
    for a in range(n):
        part = x[a, :].dot(cost[a].astype(np.float64))
        target = part if target is None else target + part
    md.add_target(target, minimization=True)
    return md


def lm2_knapsack(n):
    from palvex.fm_encoder.linear_parser2 import LinearModel, VariableType, dot
    w, v, cap = knapsack_data(n)
    md = LinearModel()
    take = md.get_variable("take", VariableType.BINARY, item=n)
    md.add_constraint(dot(take[:], w) <= cap)
    md.add_target(take[:].dot(v), minimization=False)
    return md


PULP_SCRIPT = r'''
import sys, time, numpy as np, pulp
kind, n, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
t = time.perf_counter()
if kind == "transport":
    rng = np.random.default_rng(n)
    cost = rng.integers(1, 100, (n, n)); supply = rng.integers(50, 100, n)
    demand = np.full(n, float(supply.sum()) * 0.9 / n)
    p = pulp.LpProblem("t", pulp.LpMinimize)
    x = [[pulp.LpVariable("x_%d_%d" % (a, b), lowBound=0) for b in range(n)] for a in range(n)]
    p += pulp.lpSum(int(cost[a, b]) * x[a][b] for a in range(n) for b in range(n))
    for a in range(n):
        p += pulp.lpSum(x[a][b] for b in range(n)) <= int(supply[a])
    for b in range(n):
        p += pulp.lpSum(x[a][b] for a in range(n)) >= float(demand[b])
else:
    rng = np.random.default_rng(n)
    w = rng.integers(10, 1000, n); v = w + rng.integers(-5, 6, n) + 10; cap = int(w.sum() // 2)
    p = pulp.LpProblem("k", pulp.LpMaximize)
    x = [pulp.LpVariable("t_%d" % k, cat="Binary") for k in range(n)]
    p += pulp.lpSum(int(v[k]) * x[k] for k in range(n))
    p += pulp.lpSum(int(w[k]) * x[k] for k in range(n)) <= cap
built = time.perf_counter() - t
p.writeLP(path)
print(built, time.perf_counter() - t)
'''


def glpsol_objective(path, timeout):
    out = subprocess.run(["glpsol", "--lp", path, "-o", path + ".sol"], capture_output=True, text=True,
                         timeout=timeout)
    m = re.search(r"Objective:\s+\S+\s+=\s+(\S+)", open(path + ".sol").read())
    return float(m.group(1)) if m else None


def linear_section(transports, knapsacks, pulp_python, folder):
    script = os.path.join(folder, "pulp_build.py")
    with open(script, "w") as f:
        f.write(PULP_SCRIPT)
    for kind, sizes, lm1, lm2 in (("transport", transports, lm1_transport, lm2_transport),
                                  ("knapsack", knapsacks, lm1_knapsack, lm2_knapsack)):
        print("\n== %s through LinearModel (lm1), linear_parser2 (lm2) and PuLP; solved by Tarvos and glpsol =="
              % kind)
        print("%6s %9s %9s %9s %9s %9s %9s %9s %14s %14s %14s" % (
            "n", "lm1 s", "lm2 s", "pulp s", "lm1/pulp", "lm2/pulp", "tarvos s", "glpsol s", "obj lm1",
            "obj lm2", "obj glpsol"))
        cols = {k: [] for k in ("lm1", "lm2", "pulp")}
        for n in sizes:
            t1, m1 = timed(lm1, n)
            t2, m2 = timed(lm2, n)
            tp = float("nan")
            gl_obj, tg = None, float("nan")
            if pulp_python:
                path = os.path.join(folder, "%s_%d.lp" % (kind, n))
                out = subprocess.run([pulp_python, script, kind, str(n), path], capture_output=True, text=True)
                if out.returncode == 0:
                    tp = float(out.stdout.split()[0])
                    tg, gl_obj = timed(glpsol_objective, path, 600)
                else:
                    print("  pulp failed:", out.stderr.strip().splitlines()[-1:])
            ts, st = timed(m1.solve)
            o1 = m1.objective_value
            m2.solve()
            o2 = m2.objective_value
            for k, v in (("lm1", t1), ("lm2", t2), ("pulp", tp)):
                cols[k].append(v)
            # LPs must agree to rounding; MIPs within Tarvos's relative gap (trvs.mip_rel_gap, 1e-4)
            tol = (1e-6 if kind == "transport" else 1e-4) * max(1.0, abs(gl_obj or 0.0))
            agree = gl_obj is None or (abs(o1 - gl_obj) <= tol and abs(o2 - gl_obj) <= tol)
            if agree and gl_obj is not None and max(abs(o1 - gl_obj), abs(o2 - gl_obj)) > 1e-9 * max(1.0, abs(gl_obj)):
                agree_note = "  within the gap (diff %.4g)" % max(abs(o1 - gl_obj), abs(o2 - gl_obj))
            else:
                agree_note = ""
            print("%6d %9.3f %9.3f %9.3f %9.2f %9.2f %9.3f %9.3f %14.4f %14.4f %14s%s" % (
                n, t1, t2, tp, t1 / tp, t2 / tp, ts, tg, o1, o2, "-" if gl_obj is None else "%.4f" % gl_obj,
                agree_note if agree else "  OBJECTIVES DIFFER"))
            sys.stdout.flush()
        print("%6s %9.2f %9.2f %9.2f   (slope of build time against n)" % (
            "slope", *(slope(sizes, cols[k]) for k in ("lm1", "lm2", "pulp"))))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pulp-python", default="")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--only", default="storage,encoder,linear")
    ap.add_argument("--threads", type=int, default=4)
    a = ap.parse_args()
    only = set(a.only.split(","))
    folder = tempfile.mkdtemp(prefix="palvex_build_cost_")
    if "storage" in only:
        m = manager(folder)       # storages read their switches through a live manager (one per process)
        storage_section([10 ** 4, 10 ** 5] if a.quick else [10 ** 4, 10 ** 5, 10 ** 6])
        m.stop()
    if "encoder" in only:
        encoder_section([8, 16, 32] if a.quick else [8, 16, 32, 64, 128],
                        [9, 16] if a.quick else [9, 16, 25, 36], a.threads, folder)
    if "linear" in only:
        linear_section([10, 30] if a.quick else [10, 30, 100, 300],
                       [100, 1000] if a.quick else [100, 1000, 10000], a.pulp_python, folder)


if __name__ == "__main__":
    main()

"""The active-set QP solver (tarvos.LinearSolver) against cvxopt's qp on
random convex QPs Q = M M' + diag, bound-only and with rows: iterations,
seconds of each, the time ratio and the objective difference.

Usage: PYTHONPATH=build/dev/python python3 bench/tarvos_qp/qp_vs_cvxopt.py [--cold] [n ...]
Without --cold the QPs with rows start from a feasible box vertex (solution
and basis handed in); with --cold the solver finds its start by its phase-1 LP.
"""
import sys
import time

import numpy as np
from cvxopt import matrix, solvers

from palvex.zelkor_engine import tarvos

INF = tarvos.kTarvosInf
BS = tarvos.TarvosBasisStatus


def random_qp(n, m, seed):
    rng = np.random.default_rng(seed)
    M = rng.normal(size=(n, max(1, n // 2)))
    Q = M @ M.T / n + np.diag(rng.uniform(0.0, 0.1, n))
    c = rng.normal(size=n)
    l, u = -rng.uniform(0.5, 2, n), rng.uniform(0.5, 2, n)
    x0 = np.where(rng.random(n) < 0.5, l, u)
    A = rng.normal(size=(m, n)) * (rng.random((m, n)) < min(1.0, 10.0 / n))
    act = A @ x0
    return Q, c, A, act - rng.uniform(0.1, 2, m), act + rng.uniform(0.1, 2, m), l, u, x0


def solve_tarvos(Q, c, A, rl, ru, l, u, x0, cold):
    n, m = len(c), len(rl)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    start, index, value = [0], [], []
    for j in range(n):
        rows = np.flatnonzero(A[:, j])
        index += list(rows)
        value += list(A[rows, j])
        start.append(len(index))
    s.passModel(n, m, len(index), 1, 1, 0.0, c, l, u, rl, ru, np.array(start, np.int32),
                np.array(index, np.int32), np.array(value, float), np.zeros(n, np.int32))
    qs, qi, qv = [0], [], []
    for j in range(n):
        rows = [j] + [i for i in range(j + 1, n) if Q[i, j] != 0.0]
        qi += rows
        qv += list(Q[rows, j])
        qs.append(len(qi))
    s.passHessian(n, len(qi), 1, np.array(qs, np.int32), np.array(qi, np.int32), np.array(qv))
    if m and not cold:
        sol = tarvos.TarvosSolution()
        sol.col_value = list(x0)
        s.setSolution(sol)
        b = tarvos.TarvosBasis()
        b.alien = False
        b.col_status = [BS.kLower if x0[j] == l[j] else BS.kUpper for j in range(n)]
        b.row_status = [BS.kBasic] * m
        s.setBasis(b)
    t = time.perf_counter()
    s.run()
    seconds = time.perf_counter() - t
    info = s.getInfo()
    return s.getModelStatus(), info.objective_function_value, info.qp_iteration_count, seconds


def solve_cvxopt(Q, c, A, rl, ru, l, u):
    n = len(c)
    G = np.vstack([A, -A, np.eye(n), -np.eye(n)])
    h = np.concatenate([ru, -rl, u, -l])
    solvers.options.update({"show_progress": False, "abstol": 1e-9, "reltol": 1e-9, "feastol": 1e-9})
    t = time.perf_counter()
    r = solvers.qp(matrix(Q), matrix(c), matrix(G), matrix(h))
    seconds = time.perf_counter() - t
    x = np.array(r["x"]).ravel()
    return r["status"], c @ x + 0.5 * x @ Q @ x, r["iterations"], seconds


def main():
    cold = "--cold" in sys.argv
    sizes = [int(a) for a in sys.argv[1:] if a.isdigit()] or [100, 250, 500, 1000, 2000]
    print(f"{'n':>5} {'m':>5} {'tarvos':>12} {'iters':>7} {'sec':>8} | {'cvxopt':>8} {'iters':>5} {'sec':>8} |"
          f" {'ratio':>6} {'rel.diff':>9}")
    for n in sizes:
        for m in (0, n // 2):
            Q, c, A, rl, ru, l, u, x0 = random_qp(n, m, n + m)
            ts, tobj, tit, tsec = solve_tarvos(Q, c, A, rl, ru, l, u, x0, cold)
            cs, cobj, cit, csec = solve_cvxopt(Q, c, A, rl, ru, l, u)
            diff = abs(tobj - cobj) / max(1.0, abs(cobj))
            print(f"{n:5d} {m:5d} {str(ts).split('.')[-1]:>12} {tit:7d} {tsec:8.3f} | {cs:>8} {cit:5d} {csec:8.3f} |"
                  f" {tsec / csec:6.2f} {diff:9.1e}", flush=True)


if __name__ == "__main__":
    main()

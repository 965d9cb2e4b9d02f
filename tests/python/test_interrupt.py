"""Ctrl-C stops every long run that Python starts: SIGINT from a timer thread
raises KeyboardInterrupt within 2 s, and the object answers a small problem
right afterwards. Each case runs in a child interpreter that installs Python's
default SIGINT handler itself, so the test also holds when pytest runs as a
background job (which inherits SIGINT ignored)."""
import json
import subprocess
import sys
import textwrap

import pytest

from conftest import SLOWDOWN

PRELUDE = textwrap.dedent("""
    import json, os, signal, sys, threading, time
    import numpy as np
    import palvex.zelkor_engine as ze
    signal.signal(signal.SIGINT, signal.default_int_handler)
    FOLDER = sys.argv[1]
    SLOWDOWN = int(sys.argv[2])  # the sanitized build's time scale (conftest)

    def pigeonhole(holes):
        var = lambda p, h: p * holes + h + 1
        clauses = [[var(p, h) for h in range(holes)] for p in range(holes + 1)]
        for h in range(holes):
            for p in range(holes + 1):
                for q in range(p + 1, holes + 1):
                    clauses.append([-var(p, h), -var(q, h)])
        return clauses, (holes + 1) * holes

    def satisfied(witness, clauses):
        true = set(witness)
        return all(any(l in true for l in c) for c in clauses)

    def storage(clauses, nvars, soft=()):
        s = ze.wcnf_storage() if soft else ze.cnf_storage()
        s.set_variable_count(nvars)
        s.set_clause_count(len(clauses) + len(soft))
        for c in clauses:
            s.add_clause(c)
        for w, c in soft:
            s.add_soft_clause(c, w)
        return s

    def manager(**params):
        m = ze.manager()
        args = {"c": "(no)", "log_console_enable": "false", "log_file_folder": FOLDER}
        args.update(params)
        assert m.init(args)
        return m

    def small_lp_answers_right(s):
        # max x + y subject to x + 2 y <= 4, 3 x + y <= 6: optimum 2.8 at (1.6, 1.2)
        s.clearModel()
        assert s.passModel(2, 2, 4, 1, -1, 0.0, np.array([1.0, 1.0]), np.zeros(2), np.full(2, np.inf),
                           np.full(2, -np.inf), np.array([4.0, 6.0]), np.array([0, 2], dtype=np.int32),
                           np.array([0, 1, 0, 1], dtype=np.int32), np.array([1.0, 3.0, 2.0, 1.0]),
                           np.zeros(2, dtype=np.int32)) == ze.tarvos.TarvosStatus.kOk
        s.run()
        x = list(s.getSolution().col_value)
        return str(s.getModelStatus()).endswith("kOptimal") and abs(x[0] - 1.6) < 1e-6 and abs(x[1] - 1.2) < 1e-6

    def interrupted(call, after=0.5, sender="thread"):
        # The call must still run when SIGINT arrives, and end within 2 s of it
        # (times SLOWDOWN).
        # A call that holds the interpreter lock (bxpr) gets the signal from
        # another process, as from a terminal: a Python thread could not run.
        if sender == "thread":
            timer = threading.Timer(after, lambda: os.kill(os.getpid(), signal.SIGINT))
            timer.start()
        else:
            import subprocess
            timer = subprocess.Popen(["sh", "-c", "sleep %s; kill -INT %d" % (after, os.getpid())])
        start = time.monotonic()
        try:
            call()
            outcome = "returned after %.2f s" % (time.monotonic() - start)
        except KeyboardInterrupt:
            late = time.monotonic() - start - after
            outcome = "interrupted" if late < 2.0 * SLOWDOWN else "interrupted %.2f s late" % late
        if sender == "thread":
            timer.cancel()
        else:
            timer.wait()
        return outcome
""")


def run(body, tmp_path, timeout=120):
    done = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(body), str(tmp_path),
                           str(SLOWDOWN)],
                          capture_output=True, text=True, timeout=timeout)
    assert done.returncode == 0, (done.returncode, done.stderr[-3000:])
    return json.loads(done.stdout.strip().splitlines()[-1])


# A SAT algorithm of the manager on pigeonhole(11), then a small satisfiable formula.
SAT_RUN = """
    clauses, n = pigeonhole(11)
    m = manager(**{"%s.algorithm_enable": "true"})
    m.set_cnf_storage(storage(clauses, n))
    outcome = interrupted(m.run)
    small = [[1, 2], [-1], [2, 3]]
    m.set_cnf_storage(storage(small, 3))
    again = m.run() == 10 and satisfied(list(m.get_witness_data(ze.algorithm_type.%s).get_witness()), small)
    m.stop()
    print(json.dumps([outcome, again]))
"""

# MaxSAT: pigeons as soft clauses over the holes' at-most-one constraints;
# the optimum (one pigeon left out) needs the pigeonhole proof. Then a small
# problem whose optimum 1 is recomputed from the witness.
MSAT_RUN = """
    holes = 11
    var = lambda p, h: p * holes + h + 1
    hard = [[-var(p, h), -var(q, h)] for h in range(holes) for p in range(holes + 1) for q in range(p + 1, holes + 1)]
    soft = [(1, [var(p, h) for h in range(holes)]) for p in range(holes + 1)]
    m = manager(**{"msat.algorithm_enable": "true", "msat.msat_algorithm_type": "%d",
                   "msat.use_c_solver": "%s", "msat.preprocess_use": "%s"})
    m.set_cnf_storage(storage(hard, (holes + 1) * holes, soft))
    outcome = interrupted(m.run)
    small_hard, small_soft = [[-1, -2]], [(1, [1]), (1, [2])]
    m.set_cnf_storage(storage(small_hard, 2, small_soft))
    status = m.run()
    w = list(m.get_witness_data(ze.algorithm_type.msat).get_witness())
    cost = sum(weight for weight, c in small_soft if not satisfied(w, [c]))
    m.stop()
    print(json.dumps([outcome, status in (10, 30) and satisfied(w, small_hard) and cost == 1]))
"""

# LinearSolver.run on a market-split MIP (4 rows, 40 binary columns, slack
# costs): hard for branch and bound. Then a small LP with a known optimum.
TARVOS_RUN = """
    rng = np.random.default_rng(7)
    rows, cols = 4, 40
    a = rng.integers(0, 100, size=(rows, cols)).astype(float)
    d = np.floor(a.sum(axis=1) / 2)
    n = cols + 2 * rows
    cost = np.concatenate([np.zeros(cols), np.ones(2 * rows)])
    lower, upper = np.zeros(n), np.concatenate([np.ones(cols), np.full(2 * rows, np.inf)])
    dense = np.hstack([a, np.eye(rows), -np.eye(rows)])
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i in range(rows):
            if dense[i, j] != 0:
                index.append(i)
                value.append(dense[i, j])
    integrality = np.array([1] * cols + [0] * (2 * rows), dtype=np.int32)
    s = ze.tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("mip_heuristic_effort", 0.0)
    assert s.passModel(n, rows, len(index), 1, 1, 0.0, cost, lower, upper, d, d, np.array(start, dtype=np.int32),
                       np.array(index, dtype=np.int32), np.array(value), integrality) == ze.tarvos.TarvosStatus.kOk
    outcome = interrupted(s.run)
    again = small_lp_answers_right(s)
    print(json.dumps([outcome, again]))
"""

# LinearSolver.run by the interior point (presolve off, no crossover) on a
# random covering LP of 20000 rows and columns, and by the active-set QP
# method on a separable QP of 2000 columns and 500 rows; then the small LP
# by the same method.
LARGE_RUN = """
    rng = np.random.default_rng(5)
    n, m = %d, %d
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i in np.unique(np.append(rng.integers(0, m, size=3), j %% m)):
            index.append(int(i))
            value.append(float(rng.uniform(1, 3)))
    s = ze.tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    quadratic = %s
    if quadratic:
        lower, upper = np.full(m, -np.inf), np.full(m, 5.0)
        cost = -rng.uniform(1, 10, size=n)
    else:
        s.setOptionValue("solver", "ipm")
        s.setOptionValue("presolve", "false")
        s.setOptionValue("run_crossover", "off")
        lower, upper = rng.uniform(1, 100, size=m), np.full(m, np.inf)
        cost = rng.uniform(1, 10, size=n)
    assert s.passModel(n, m, len(index), 1, 1, 0.0, cost, np.zeros(n), np.full(n, np.inf), lower, upper,
                       np.array(start, dtype=np.int32), np.array(index, dtype=np.int32), np.array(value),
                       np.zeros(n, dtype=np.int32)) == ze.tarvos.TarvosStatus.kOk
    if quadratic:
        assert s.passHessian(n, n, 1, np.arange(n + 1, dtype=np.int32), np.arange(n, dtype=np.int32),
                             np.full(n, 0.01)) == ze.tarvos.TarvosStatus.kOk
    outcome = interrupted(s.run)
    again = small_lp_answers_right(s)
    print(json.dumps([outcome, again]))
"""

# LINR under the manager on the covering LP written as MPS (its dense basis
# rebuilds take long on 6000 rows), then the small LP from a file of its own.
LINR_RUN = LARGE_RUN.split("    outcome = interrupted")[0] % (6000, 6000, "False") + """
    big, small = FOLDER + "/big.mps", FOLDER + "/small.mps"
    s.writeModel(big)
    small_lp_answers_right(s)
    s.writeModel(small)
    m = manager(**{"linr.algorithm_enable": "true", "linr.simplex_mode": "1", "input_lp_file": big})
    outcome = interrupted(m.run)
    m.set_params({"input_lp_file": small})
    again = m.run() == 10
    m.stop()
    print(json.dumps([outcome, again]))
"""

# The formula encoder on millions of forall iterations, then a small model.
ENCODER_RUN = """
    m = manager()
    e = m.create_formula_encoder("big")
    e.create_variables("x", [1500, 1500])
    e.add_constraint("bx.or_s(x[r, c], ~x[r, c + 1])", "Foralls: {r: range(1500), c: range(1499)}")
    outcome = interrupted(e.generate_cnf)
    e.reset()
    small = m.create_formula_encoder("small")
    small.create_variables("y", [3])
    small.add_constraint("bx.or_s(y[0], y[1])", "Foralls: {}")
    small.add_constraint("~y[0]", "Foralls: {}")
    ok = small.generate_cnf()
    st = small.get_cnf_storage()
    again = bool(ok) and st is not None and st.get_clause_count() >= 2
    m.stop()
    print(json.dumps([outcome, again]))
"""

# bxpr: satisfiability of pigeonhole(9) as an expression, then its solution
# iterator on a small formula, each model checked.
BXPR_RUN = """
    b = ze.bxpr
    ctx = b.Context()
    holes = 9
    x = {(p, h): ctx.get_var("x_%d_%d" % (p, h)) for p in range(holes + 1) for h in range(holes)}
    parts = [b.or_([x[p, h] for h in range(holes)]) for p in range(holes + 1)]
    parts += [b.or_([~x[p, h], ~x[q, h]]) for h in range(holes) for p in range(holes + 1) for q in range(p + 1, holes + 1)]
    hard = b.and_(parts)
    outcome = interrupted(hard.sat, sender="process")
    a, c = ctx.get_var("a"), ctx.get_var("c")
    f = b.or_([a, c])
    it, models = b.sat_iter(f), []
    while it != b.sat_iter():
        models.append(dict(it.get_value()))
        it.next()
    again = len(models) == 3 and all(m.get(a) is b.one() or m.get(c) is b.one() for m in models)
    print(json.dumps([outcome, again]))
"""

# bxpr: the CNF of an Or of 17 two-input Ands has 2^17 clauses and takes minutes,
# and the cofactor combinations over its 34 variables have 2^34 terms; a Python
# thread keeps running meanwhile; then a small CNF, checked clause by clause.
BXPR_FORM_RUN = """
    b = ze.bxpr
    ctx = b.Context()
    k = 17
    xs = [ctx.get_var("a%%d" %% i) for i in range(k)] + [ctx.get_var("b%%d" %% i) for i in range(k)]
    f = b.or_([b.and_([xs[i], xs[k + i]]) for i in range(k)])
    call = %s
    ticks, running = [], [True]
    def tick():
        while running[0]:
            ticks.append(time.monotonic())
            time.sleep(0.01)
    ticker = threading.Thread(target=tick)
    ticker.start()
    time.sleep(0.05)
    start = len(ticks)
    outcome = interrupted(call, after=1.0, sender="process")
    during = len(ticks) - start
    running[0] = False
    ticker.join()
    small = b.or_([b.and_([ctx.get_var("a0"), ctx.get_var("b0")]), ctx.get_var("a1")]).to_cnf()
    clauses = sorted(sorted(str(l) for l in c.get_args()) for c in small.get_args())
    again = clauses == [["a0", "a1"], ["a1", "b0"]] and during >= 5
    print(json.dumps([outcome, again]))
"""

CASES = {
    "cdst": SAT_RUN % ("cdst", "cdst"),
    "glcs": SAT_RUN % ("glcs", "glcs"),
    "ksat": SAT_RUN % ("ksat", "ksat"),
    "msat linear search": MSAT_RUN % (2, "false", "false"),
    "msat linear search on cdst": MSAT_RUN % (2, "true", "false"),
    "msat core-boosted, preprocessed": MSAT_RUN % (1, "true", "true"),
    "msat oll, preprocessed": MSAT_RUN % (5, "false", "true"),
    "LinearSolver.run": TARVOS_RUN,
    "LinearSolver.run interior point": LARGE_RUN % (20000, 20000, "False"),
    "LinearSolver.run QP": LARGE_RUN % (2000, 500, "True"),
    "LINR under the manager": LINR_RUN,
    "generate_cnf": ENCODER_RUN,
    "bxpr sat": BXPR_RUN,
    "bxpr to_cnf": BXPR_FORM_RUN % "f.to_cnf",
    "bxpr smoothing": BXPR_FORM_RUN % "lambda: f.smoothing(xs)",
    "bxpr expand": BXPR_FORM_RUN % "lambda: f.expand(xs)",
}


@pytest.mark.parametrize("case", list(CASES))
def test_ctrl_c_stops_the_run_and_leaves_the_object_usable(tmp_path, case):
    outcome, again = run(CASES[case], tmp_path)
    assert outcome == "interrupted"
    assert again

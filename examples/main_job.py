"""The main job: a manager solves a CNF file and a problem built in Python.

1. Reads a DIMACS file from the shared benchmark data (or writes a small one
   when the data folder is missing) and runs the SAT algorithms on it; then
   an unsatisfiable pigeonhole instance from the same data.
2. Builds a small assignment problem in a cnf_storage (3 workers, 3 tasks,
   each worker exactly one task, each task at most one worker), hands it to
   the manager and reads the answer back through the witness interpreter as
   a NumPy array of business-variable values.
3. A weighted MaxSAT problem, six queens with the modelling package and a
   Sudoku in constraint texts.
4. Tarvos: netlib LPs and MIPLIB MIPs read from the shared data and solved
   (objectives compared with the published optima, every row and bound of the
   answer checked here), a small convex QP, and a knapsack stated with
   palvex.fm_encoder.LinearModel.
Every answer that claims a model is checked against the clauses here.
"""
import os
import sys
import tempfile

import palvex.zelkor_engine as ze

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DATA_DIR = os.environ.get("PALVEX_DATA_DIR", os.path.join(ROOT, "..", "shared", "data"))
SAT_ALGORITHMS = (ze.algorithm_type.cdst, ze.algorithm_type.glcs)


def read_dimacs(path):
    clauses, current = [], []
    with open(path) as f:
        for line in f:
            if line[:1] in ("c", "p", "%") or not line.strip():
                continue
            for tok in line.split():
                v = int(tok)
                if v == 0:
                    clauses.append(current)
                    current = []
                else:
                    current.append(v)
    return clauses


def satisfies(witness, clauses):
    true_lits = set(witness)
    return all(any(l in true_lits for l in c) for c in clauses)


def status_name(code):
    names = {int(v): n for n, v in ze.result_status.__members__.items()}
    return names.get(code, str(code))


def report(m, clauses, title):
    for t in SAT_ALGORITHMS:
        w = m.get_witness_data(t)
        if w is None:
            continue
        line = "  %-5s status=%s vars=%d" % (t.name, w.get_res_status().name, w.get_variable_count())
        if not w.is_empty():
            line += " model %s" % ("verified" if satisfies(w.get_witness(), clauses) else "WRONG")
        print(line)


def main():
    work = tempfile.mkdtemp(prefix="palvex_main_job_")
    print("palvex engine", ze.get_zk_version(), "built for Python", ze.get_python_version())

    cnf = os.path.join(DATA_DIR, "sat", "sat", "aim", "aim-100-1_6-yes1-1.cnf")
    if not os.path.exists(cnf):
        cnf = os.path.join(work, "small.cnf")
        with open(cnf, "w") as f:
            f.write("p cnf 3 4\n1 -2 0\n2 3 0\n-1 -3 0\n-3 2 0\n")
    clauses = read_dimacs(cnf)

    m = ze.manager()
    ok = m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": work,
                 "cdst.algorithm_enable": "true", "glcs.algorithm_enable": "true",
                 "witness_interpreter_use": "true"})
    print("manager initialised:", ok)

    m.set_cnf_file(cnf)
    result = m.run()
    print("run on %s (%d clauses): %s (%d)" % (os.path.basename(cnf), len(clauses), status_name(result), result))
    report(m, clauses, cnf)

    # An unsatisfiable benchmark: 7 pigeons do not fit into 6 holes.
    hole = os.path.join(DATA_DIR, "sat", "unsat", "pigeon-hole", "hole6.cnf")
    if os.path.exists(hole):
        m.set_cnf_file(hole)
        result = m.run()
        print("run on %s (%d clauses): %s (%d)" % (os.path.basename(hole), len(read_dimacs(hole)),
                                                 status_name(result), result))
        report(m, read_dimacs(hole), hole)

    # x[w,t] is solver variable 3*w + t + 1.
    n = 3
    var = lambda w, t: n * w + t + 1
    store = ze.cnf_storage()
    store.set_model_name("assignment")
    mapping = ze.var_mapping()
    for w in range(n):
        for t in range(n):
            mapping.add_var("x[%d,%d]" % (w, t), var(w, t))
    built = []
    for w in range(n):
        built.append([var(w, t) for t in range(n)])
        for a in range(n):
            for b in range(a + 1, n):
                built.append([-var(w, a), -var(w, b)])
    for t in range(n):
        for a in range(n):
            for b in range(a + 1, n):
                built.append([-var(a, t), -var(b, t)])
    for c in built:
        store.add_clause(c)
    store.set_variable_count(n * n)
    store.set_clause_count(len(built))

    interpreter = ze.witness_interpreter()
    interpreter.set_var_mapping(mapping)
    interpreter.build_mapping_tables(True)
    m.set_witness_interpreter(interpreter)
    m.set_cnf_storage(store)
    result = m.run()
    print("run on the Python-built storage %s: %s (%d)" % (store.to_string(), status_name(result), result))
    report(m, built, "assignment")
    values = interpreter.get_var_values("x")
    if values is not None:
        print("x (worker by task):")
        print(values.get_ndarray())
    else:
        print("no values for x: no algorithm produced a model")
    m.stop()
    weighted_maxsat()
    queens_with_model(6)
    sudoku_from_constraint_texts()
    tarvos_models()
    knapsack_with_linear_model()
    return 0


def read_optima(path):
    with open(path) as f:
        return {row.split(",")[0]: float(row.split(",")[1]) for row in f.read().split()[1:]}


def worst_violation(lp, sol):
    """Largest bound, row or integrality violation of the solver's point, recomputed here."""
    import numpy as np
    x = np.asarray(sol.col_value)
    a = lp.a_matrix_
    start, index, value = np.asarray(a.start_), np.asarray(a.index_), np.asarray(a.value_)
    activity = np.zeros(lp.num_row_)
    for j in range(lp.num_col_):
        activity[index[start[j]:start[j + 1]]] += value[start[j]:start[j + 1]] * x[j]
    viol = max(0.0, np.max(np.asarray(lp.col_lower_) - x, initial=0), np.max(x - np.asarray(lp.col_upper_), initial=0),
               np.max(np.asarray(lp.row_lower_) - activity, initial=0),
               np.max(activity - np.asarray(lp.row_upper_), initial=0))
    integer = [j for j, t in enumerate(lp.integrality_) if int(t) == 1]
    if integer:
        viol = max(viol, float(np.max(np.abs(x[integer] - np.rint(x[integer])))))
    return viol


def tarvos_models():
    """LPs and MIPs from the shared data solved by Tarvos, and a small QP."""
    import numpy as np
    tarvos = ze.tarvos
    lp_dir, mip_dir = os.path.join(DATA_DIR, "lp"), os.path.join(DATA_DIR, "mip")
    jobs = []
    if os.path.isdir(lp_dir):
        optima = read_optima(os.path.join(lp_dir, "netlib-optima.csv"))
        jobs += [("LP ", os.path.join(lp_dir, "netlib", n + ".mps"), optima[n]) for n in ("afiro", "scagr7", "bandm")]
    if os.path.isdir(mip_dir):
        optima = read_optima(os.path.join(mip_dir, "miplib3-optima.csv"))
        jobs += [("MIP", os.path.join(mip_dir, "miplib3", n + ".mps"), optima[n]) for n in ("p0033", "flugpl", "lseu")]
    for kind, path, known in jobs:
        s = tarvos.LinearSolver()
        s.setOptionValue("output_flag", False)
        assert s.readModel(path) == tarvos.TarvosStatus.kOk, path
        s.run()
        status = s.getModelStatus()
        objective = s.getInfo().objective_function_value
        viol = worst_violation(s.getLp(), s.getSolution())
        agree = abs(objective - known) <= 1e-6 * max(1.0, abs(known))
        print("Tarvos %s %-8s %s objective %.10g (known %.10g, %s), worst violation %.1e" %
              (kind, os.path.basename(path)[:-4], s.modelStatusToString(status), objective, known,
               "agrees" if agree else "DIFFERS", viol))
    # min x0^2 + x0 x1 + x1^2 - 3 x0  s.t.  x0 + x1 >= 1, 0 <= x <= 4: optimum (1.5, 0), objective -2.25.
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    inf = tarvos.kTarvosInf
    ok = tarvos.TarvosStatus.kOk
    assert s.passModel(2, 1, 2, 1, 1, 0.0, np.array([-3.0, 0.0]), np.array([0.0, 0.0]), np.array([4.0, 4.0]),
                np.array([1.0]), np.array([inf]), np.array([0, 1, 2], dtype=np.int32), np.array([0, 0], dtype=np.int32),
                np.array([1.0, 1.0]), np.zeros(2, dtype=np.int32)) == ok
    assert s.passHessian(2, 3, 1, np.array([0, 2, 3], dtype=np.int32), np.array([0, 1, 1], dtype=np.int32),
                  np.array([2.0, 1.0, 2.0])) == ok
    s.run()
    x = s.getSolution().col_value
    print("Tarvos QP  %s at (%.6f, %.6f), objective %.6f (closed form -2.25 at (1.5, 0))" %
          (s.modelStatusToString(s.getModelStatus()), x[0], x[1], s.getInfo().objective_function_value))


def knapsack_with_linear_model():
    """A 0-1 knapsack stated with palvex.fm_encoder.LinearModel and solved by Tarvos."""
    import runpy
    here = os.path.dirname(os.path.abspath(__file__))
    print("knapsack with LinearModel:")
    runpy.run_path(os.path.join(here, "..", "fm_encoder", "examples", "knapsack_linear.py"), run_name="__main__")


def weighted_maxsat():
    """A weighted problem solved to optimum by MaxSAT; the cost recomputed here."""
    hard = [[1, 2], [-1, -3], [2, 3]]
    soft = [([-1], 5), ([-2], 3), ([3], 4), ([1, -3], 2)]
    st = ze.wcnf_storage()
    st.set_variable_count(3)
    st.set_clause_count(len(hard) + len(soft))
    for c in hard:
        st.add_hard_clause(c)
    for c, w in soft:
        st.add_soft_clause(c, float(w))
    m = ze.manager()
    m.init({"c": "(no)", "log_console_enable": "false", "msat.algorithm_enable": "true"})
    m.set_cnf_storage(st)
    result = m.run()
    model = set(m.get_witness_data(ze.algorithm_type.msat).get_witness())
    m.stop()
    assert all(any(l in model for l in c) for c in hard), "a hard clause is violated"
    cost = sum(w for c, w in soft if not any(l in model for l in c))
    print("weighted MaxSAT: %s (%d), model %s, cost %d" % (status_name(result), result, sorted(model, key=abs), cost))


def queens_with_model(n):
    """n queens stated with palvex.fm_encoder.Model, solved by cdst, the board read by name."""
    from palvex.fm_encoder import Model, Sum, SumIt
    m = ze.manager()
    m.init({"c": "(no)", "log_console_enable": "false", "cdst.algorithm_enable": "true"})
    model = Model(m, "queens")
    q = model.create_variables("q", row=n, col=n)
    r, c = model.get_indexes(["r", "c"])
    model.add_constraint(Sum(q[r, c], c=range(n)) == 1, r=range(n))
    model.add_constraint(Sum(q[r, c], r=range(n)) == 1, c=range(n))
    for d in range(-(n - 2), n - 1):
        model.add_constraint(SumIt([q[i, i - d] for i in range(n) if 0 <= i - d < n]) <= 1)
    for s in range(1, 2 * n - 2):
        model.add_constraint(SumIt([q[i, s - i] for i in range(n) if 0 <= s - i < n]) <= 1)
    assert model.build_cnf()
    result = m.run()
    interpreter = m.get_witness_interpreter()
    interpreter.apply_witness(m.get_witness_data(ze.algorithm_type.cdst))
    cells = interpreter.get_var_values("q").get_ndarray()
    m.stop()
    queens = [(a, b) for a in range(n) for b in range(n) if cells[a, b] == 1]
    ok = len(queens) == n and len({a for a, _ in queens}) == n and len({b for _, b in queens}) == n and \
        len({a - b for a, b in queens}) == n and len({a + b for a, b in queens}) == n
    print("%d queens (%s, board verified: %s):" % (n, status_name(result), ok))
    for a in range(n):
        print("  " + " ".join("Q" if cells[a, b] == 1 else "." for b in range(n)))


def sudoku_from_constraint_texts():
    """The Sudoku of encoder/examples, stated in constraint texts."""
    import runpy
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        runpy.run_path(os.path.join(here, "..", "encoder", "examples", "sudoku.py"), run_name="__main__")
    except SystemExit as done:  # the example ends with its own exit code
        if done.code not in (0, None):
            raise


if __name__ == "__main__":
    sys.exit(main())

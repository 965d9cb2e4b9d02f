"""The main job: a manager solves a CNF file and a problem built in Python.

1. Reads a DIMACS file from the shared benchmark data (or writes a small one
   when the data folder is missing) and runs the SAT algorithms on it; then
   an unsatisfiable pigeonhole instance from the same data.
2. Builds a small assignment problem in a cnf_storage (3 workers, 3 tasks,
   each worker exactly one task, each task at most one worker), hands it to
   the manager and reads the answer back through the witness interpreter as
   a NumPy array of business-variable values.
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
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""CNF through cdst, glcs, ksat and msat (hard clauses only), from a storage and
from a DIMACS file, against minisat; every model checked against the clauses
and for a value of each declared variable."""
import os

import palvex.zelkor_engine as ze

from bench.fuzz.common import AGREE, DISAGREE, REFUSED, model_problem, quiet_args, run_peer, satisfies

NAME = "sat"
PEERS = ("minisat",)
ALGORITHMS = ("cdst", "glcs", "ksat", "msat")


def generate(rng):
    if rng.random() < 0.08:          # a random 3-SAT formula near the threshold, for the searches
        n = rng.randint(20, 70)
        clauses = [[rng.choice((-1, 1)) * v for v in rng.sample(range(1, n + 1), 3)] for _ in range(int(4.26 * n))]
        return {"n": n, "clauses": clauses, "zero_inside": False, "swap": False}
    n = rng.randint(1, 14)
    m = rng.choice([0, 1, 2, rng.randint(1, 6 * n)]) if rng.random() < 0.1 else rng.randint(1, int(5 * n) + 2)
    clauses = []
    for _ in range(m):
        r = rng.random()
        if r < 0.02:
            clauses.append([])
            continue
        k = rng.choice([1, 2, 2, 3, 3, 3, 4])
        c = [rng.choice((-1, 1)) * rng.randint(1, n) for _ in range(k)]
        if rng.random() < 0.08:
            c.append(c[0])                      # a duplicate literal
        if rng.random() < 0.05:
            c.append(-c[0])                     # a tautology
        rng.shuffle(c)
        clauses.append(c)
    used = max([abs(l) for c in clauses for l in c] or [0])
    declared = used + (rng.randint(1, 4) if rng.random() < 0.3 else 0)
    declared = max(declared, 1)
    return {"n": declared, "clauses": clauses, "zero_inside": rng.random() < 0.05, "swap": rng.random() < 0.1}


def variants(case):
    out = ["%s/%s" % (a, r) for a in ALGORITHMS for r in ("storage", "file")]
    if case["swap"]:
        out.append("cdst/storage-then-file")
    if case["zero_inside"]:
        out.append("storage/add_clause-with-0")
    if case["clauses"] and len(case["clauses"]) % 7 == 0:
        out.append("cdst/enum-compare")
    return out


def cnf_text(n, clauses):
    return "p cnf %d %d\n" % (n, len(clauses)) + "".join(" ".join(map(str, c + [0])) + "\n" for c in clauses)


def wcnf_text(n, clauses):
    return "p wcnf %d %d 1\n" % (n, len(clauses)) + "".join(" ".join(map(str, [1] + c + [0])) + "\n"
                                                          for c in clauses)


def oracle(case, folder):
    path = os.path.join(folder, "case.cnf")
    with open(path, "w") as f:
        f.write(cnf_text(case["n"], case["clauses"]))
    r = run_peer(["minisat", path, path + ".out"])
    if r is None or r.returncode not in (10, 20):
        return None
    return {10: "sat", 20: "unsat"}[r.returncode]


def storage_of(case, msat):
    s = ze.wcnf_storage() if msat else ze.cnf_storage()
    for c in case["clauses"]:
        (s.add_hard_clause if msat else s.add_clause)(list(c))
    s.set_variable_count(case["n"])
    s.set_clause_count(len(case["clauses"]))
    return s


def solve(case, algorithm, route, folder):
    """(run status, witness status, model) of one run."""
    msat = algorithm == "msat"
    m = ze.manager()
    if not m.init(quiet_args(folder, **{"%s.algorithm_enable" % algorithm: "true"})):
        raise RuntimeError("init failed")
    try:
        if route in ("file", "storage-then-file"):
            if route == "storage-then-file":
                m.set_cnf_storage(storage_of({"n": 1, "clauses": [[1], [-1]]}, False))
            path = os.path.join(folder, "ours.wcnf" if msat else "ours.cnf")
            with open(path, "w") as f:
                f.write((wcnf_text if msat else cnf_text)(case["n"], case["clauses"]))
            m.set_cnf_file(path)
        else:
            m.set_cnf_storage(storage_of(case, msat))
        status = m.run()
        w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
        if w is None:
            return status, None, []
        return status, int(w.get_res_status()), list(w.get_witness())
    finally:
        m.stop()


def check(case, variant, expected, folder):
    if expected is None:
        return REFUSED, "minisat gave no answer"
    if variant == "storage/add_clause-with-0":
        s = ze.cnf_storage()
        lits = list(case["clauses"][0]) if case["clauses"] and case["clauses"][0] else [1, 2]
        lits = lits[:1] + [0] + lits[1:] if len(lits) > 1 else lits + [0, lits[0]]
        try:
            s.add_clause(lits)
        except ValueError:
            return AGREE, "refused"
        return DISAGREE, "add_clause(%s) took a 0 inside the clause without ValueError" % lits
    algorithm, route = variant.split("/")
    if route == "enum-compare":
        status, wstatus, model = solve(case, algorithm, "storage", folder)
        enum = {10: ze.result_status.sat, 20: ze.result_status.unsat}.get(status)
        if enum is None:
            return REFUSED, "status %s" % status
        if not (status == enum and enum == status and wstatus == int(enum)):
            return DISAGREE, "run() gave %r but %r == ze.result_status.%s is %s" % (status, status, enum.name,
                                                                                  status == enum)
        return AGREE, ""
    status, wstatus, model = solve(case, algorithm, route, folder)
    want = {"sat": 30 if algorithm == "msat" else 10, "unsat": 20}[expected]
    if not case["clauses"] and status == 101:
        return REFUSED, "a formula without clauses is refused (101)"
    if status != want:
        return DISAGREE, "run() answered %s, minisat says %s" % (status, expected)
    if expected == "unsat":
        return AGREE, ""
    if not satisfies(model, case["clauses"]):
        return DISAGREE, "the model %s falsifies a clause" % model
    problem = model_problem(model, case["n"])
    if problem:
        return DISAGREE, problem
    return AGREE, ""


def known(case, variant, detail):
    # enums not comparing with ints, add_clause with 0 inside, a storage then a file solving the old
    # storage and models lacking declared variables were once known here: all mended
    return None


def family(case, variant, detail):
    if variant.endswith("/file") and case["clauses"] and all(not c for c in case["clauses"]):
        return "a DIMACS file holding only the empty clause is refused (101)"
    return None


def reproducer(case, variant, expected, detail):
    algorithm, route = variant.split("/")
    if route == "enum-compare":
        return "import palvex.zelkor_engine as ze\nprint(ze.result_status.sat == 10, 10 == ze.result_status.sat, " \
               "int(ze.result_status.sat))   # expected True True 10\n"
    lines = ["import os, tempfile", "import palvex.zelkor_engine as ze", "",
             "n, clauses = %d, %r" % (case["n"], case["clauses"]),
             "# minisat: %s" % expected, "# ours: %s" % detail, "folder = tempfile.mkdtemp()"]
    if variant == "storage/add_clause-with-0":
        lits = list(case["clauses"][0]) if case["clauses"] and case["clauses"][0] else [1, 2]
        lits = lits[:1] + [0] + lits[1:] if len(lits) > 1 else lits + [0, lits[0]]
        lines += ["s = ze.cnf_storage()", "s.add_clause(%r)   # expected: ValueError" % lits,
                  "print('accepted:', s.to_string())"]
        return "\n".join(lines) + "\n"
    msat = algorithm == "msat"
    lines += ["m = ze.manager()",
              "m.init({'c': '(no)', 'log_console_enable': 'false', 'log_file_folder': folder, "
              "'%s.algorithm_enable': 'true'})" % algorithm]
    if route == "storage":
        lines += ["s = ze.%s()" % ("wcnf_storage" if msat else "cnf_storage"),
                  "for c in clauses:", "    s.%s(c)" % ("add_hard_clause" if msat else "add_clause"),
                  "s.set_variable_count(n)", "s.set_clause_count(len(clauses))", "m.set_cnf_storage(s)"]
    else:
        if route == "storage-then-file":
            lines += ["old = ze.cnf_storage()", "old.add_clause([1]); old.add_clause([-1])",
                      "old.set_variable_count(1); old.set_clause_count(2)", "m.set_cnf_storage(old)"]
        if msat:
            lines += ["text = 'p wcnf %d %d 1\\n' % (n, len(clauses)) + ''.join("
                      "' '.join(map(str, [1] + c + [0])) + '\\n' for c in clauses)"]
        else:
            lines += ["text = 'p cnf %d %d\\n' % (n, len(clauses)) + ''.join("
                      "' '.join(map(str, c + [0])) + '\\n' for c in clauses)"]
        lines += ["path = os.path.join(folder, 'case.%s')" % ("wcnf" if msat else "cnf"),
                  "open(path, 'w').write(text)", "m.set_cnf_file(path)"]
    lines += ["status = m.run()", "w = m.get_witness_data(ze.algorithm_type.%s)" % algorithm,
              "model = list(w.get_witness()) if w is not None else []",
              "print('status', status, 'model', model)",
              "true = set(model)",
              "print('clauses hold:', all(any(l in true for l in c) for c in clauses))",
              "print('variables given:', sorted({abs(l) for l in model}) == list(range(1, n + 1)))",
              "m.stop()"]
    return "\n".join(lines) + "\n"

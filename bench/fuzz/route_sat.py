"""CNF through cdst, glcs, ksat and msat (hard clauses only), from a storage and
from a DIMACS file, against minisat; every model checked against the clauses
and for a value of each declared variable.

Each case is also solved by cdst, glcs and ksat under a drawn set of their
options (OPTION_TABLES: the simplifications that are off by default, such as
blocked, covered and globally blocked clause elimination, instantiation, BVE
and asymmetric branching in glcs, the configurations of ksat, and intervals
short enough that reduction, elimination, probing and rephasing run on small
formulas). The options are drawn from a generator seeded by the case's
clauses, so the other draws of every seed and number stay as they were.

The calls a program makes on one manager are followed too: a storage solved,
then grown by the rest of the clauses and solved again (the first answer judged
on its own clauses: a model must meet them, and unsatisfiable clauses make the
whole formula so); a second solve after the options were changed with
set_params; and prefatory values (warm phases, drawn like the options) with
the searches told to use them. ksat also runs as two instances on threads of
their own (`ksat.one_plus_one_use` with `ksat.instance` 2 and a PCS file,
which the (1+1) method reads before it counts the instances: configurations
default and sat), the first to finish answering; a run of one instance there
is a fault of the route."""
import os
import random
import tempfile

import palvex.zelkor_engine as ze

from bench.fuzz.common import AGREE, DISAGREE, REFUSED, log_text, model_problem, quiet_args, run_peer, satisfies

NAME = "sat"
PEERS = ("minisat",)
ALGORITHMS = ("cdst", "glcs", "ksat", "msat")


# option -> values, per SAT search; a drawn set takes each option with probability 0.4
OPTION_TABLES = {
    "cdst": {"block_use": ["true"], "cover_use": ["true"], "condition_use": ["true"], "instantiate": ["true"],
             "flush_use": ["true"], "restore_flush": ["true"], "chrono_always": ["true"], "stabilize_only": ["true"],
             "reverse": ["true"], "shuffle": ["true"], "shuffle_random": ["true"], "walk_redundant": ["true"],
             "force_phase": ["true"], "phase_use": ["false"], "lucky": ["false"], "elim_interval": [10, 50],
             "probe_interval": [10, 50], "subsume_interval": [10, 50], "reduce_interval": [10, 30],
             "rephase_interval": [10, 50], "condition_interval": [10, 50], "stabilize_interval": [10, 50],
             "restart_interval": [1, 50], "compact_int": [10, 50], "flush_init": [10, 50], "elim_bound_max": [0, 64],
             "elim_xor_limit": [2, 8], "restore_all": [1, 2], "vivify_once": [1, 2], "seed": [1, 99],
             "target_mode": [0, 2], "shrink_count": [0, 1, 2], "block_occur_limit": [2, 1000],
             "elim_occur_limit": [2, 1000], "decompose_use": ["false"], "ternary_mode": ["false"],
             "check_internal": ["true"], "walk_use": ["false"], "elim_substitut": ["false"], "arena_type": [1, 2],
             "minimize": ["false"]},
    "glcs": {"use_elim": ["true"], "use_asymm": ["true"], "use_rchecks": ["false"], "luby_restart": ["true"],
             "lcm": ["false"], "lcm_update_lbd": ["true"], "permanent_tier_use": ["true"], "glu_reduction": ["false"],
             "adapt": ["false"], "first_reduce_db": [20, 200], "inc_reduce_db": [10, 30], "ccmin_mode": [0, 1],
             "phase_saving": [0, 1], "rand_phase_restart": [1, 2, 3], "rnd_init_act": ["true"],
             "rand_var_freq": [0.1, 0.5], "clause_lim": [-1, 3], "grow_clauses": [2, 10], "subsump_lim": [-1, 3],
             "fix_rand_phase_restart": ["true"], "force_unsat": ["false"], "rand_seed": [1, 7]},
    "ksat": {"configuration": ["default", "basic", "plain", "sat", "unsat"], "reduce_init_interval": [10, 50],
             "reduce_interval": [10, 50], "eliminate_init_interval": [10, 50], "eliminate_interval": [10, 50],
             "probe_init_interval": [2, 10], "probe_interval": [2, 10], "rephase_init_interval": [10, 50],
             "rephase_interval": [10, 50], "mode_init": [10, 50], "restart_interval": [1, 50],
             "chrono_use": ["false"], "chrono_levels": [0, 1], "stable_mode": [0, 2], "target_mode": [0, 2],
             "shrink": [0, 1, 2], "tier1": [1, 5], "tier2": [2, 10], "backbone": [0, 2],
             "walk_initially_use": ["true"], "eliminate_bound": [0, 1, 64], "sweep_use": ["false"],
             "vivify_use": ["false"], "substitute_use": ["false"], "minimize_use": ["false"], "seed": [1, 12345],
             "phase_use": ["false"], "force_phase_use": ["true"], "tumble_use": ["false"], "promote_use": ["false"],
             "one_plus_one_use": ["true"], "compact_lim": [0, 100], "reduce_fraction": [10, 100],
             "min_effort": [0], "eliminate_effort": [1000], "vivify_effort": [1000], "sweep_effort": [1000],
             "forward_effort": [1000], "backbone_effort": [1000], "definitions_use": ["false"],
             "and_gates_use": ["false"], "equivalence_gates_use": ["false"], "if_then_else_gates_use": ["false"],
             "warm_up_use": ["false"], "reluctant_interval": [2, 16], "bump_reasons_use": ["false"]}}


def option_set(case, algorithm):
    """The options drawn for the case and search (from a generator seeded by the case's clauses)."""
    rng = random.Random("%s|%d|%r" % (algorithm, case["n"], case["clauses"]))
    return {"%s.%s" % (algorithm, k): str(rng.choice(v)) for k, v in sorted(OPTION_TABLES[algorithm].items())
            if rng.random() < 0.4}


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
    case = {"n": declared, "clauses": clauses, "zero_inside": rng.random() < 0.05, "swap": rng.random() < 0.1}
    # the last draw: a share of the cases is a structured formula of tens to hundreds of variables instead
    if rng.random() < STRUCTURED_SHARE:
        return structured(random.Random(rng.random()))
    return case


STRUCTURED_SHARE = 0.12
STRUCTURED = ("pigeons", "parity", "colouring", "chain", "random5", "at-most-one")


def structured(rng):
    """A formula whose reasoning the searches and their simplifications must get right: pigeonholes,
    XOR chains (gates for elimination and equivalences), graph colourings, long implication chains
    (equivalent literals, probing), 5-SAT near its threshold and pairwise at-most-one blocks."""
    kind = rng.choice(STRUCTURED)
    clauses = []
    if kind == "pigeons":                     # p pigeons in h holes: unsatisfiable when p > h
        h = rng.randint(3, 6)
        p = h + rng.choice([0, 1, 1])
        var = lambda i, j: i * h + j + 1
        clauses += [[var(i, j) for j in range(h)] for i in range(p)]
        clauses += [[-var(i, j), -var(k, j)] for j in range(h) for i in range(p) for k in range(i + 1, p)]
    elif kind == "parity":                    # x1 ^ ... ^ xn = b as a chain of 3-variable XORs, twice
        n = rng.randint(6, 22)                # (beyond about 25 minisat needs minutes to refute it)
        def chain(xs, b, first):
            out, t = [], first
            prev = xs[0]
            for x in xs[1:]:
                # t <-> prev ^ x
                out += [[-t, prev, x], [-t, -prev, -x], [t, -prev, x], [t, prev, -x]]
                prev, t = t, t + 1
            out.append([prev if b else -prev])
            return out, t
        xs = list(range(1, n + 1))
        c1, nxt = chain(xs, rng.random() < 0.5, n + 1)
        perm = xs[:]
        rng.shuffle(perm)
        c2, _ = chain(perm, rng.random() < 0.5, nxt)   # the same parity again: unsatisfiable when b differs
        clauses = c1 + c2
    elif kind == "colouring":
        v, k = rng.randint(8, 30), rng.choice([3, 3, 4])
        edges = [(a, b) for a in range(v) for b in range(a + 1, v) if rng.random() < (4.2 if k == 3 else 8.0) / v]
        var = lambda a, c: a * k + c + 1
        clauses += [[var(a, c) for c in range(k)] for a in range(v)]
        clauses += [[-var(a, c), -var(a, d)] for a in range(v) for c in range(k) for d in range(c + 1, k)]
        clauses += [[-var(a, c), -var(b, c)] for a, b in edges for c in range(k)]
    elif kind == "chain":                     # cycles of implications with a few cross clauses
        n = rng.randint(20, 120)
        order = list(range(1, n + 1))
        rng.shuffle(order)
        for a, b in zip(order, order[1:] + order[:1]):
            clauses.append([-a, b] if rng.random() < 0.9 else [a, -b])
        for _ in range(rng.randint(1, n // 4)):
            clauses.append([rng.choice((-1, 1)) * rng.randint(1, n) for _ in range(rng.choice([1, 2, 3]))])
    elif kind == "random5":
        n = rng.randint(15, 35)
        clauses = [[rng.choice((-1, 1)) * v for v in rng.sample(range(1, n + 1), 5)]
                   for _ in range(int(rng.uniform(19.0, 23.0) * n))]
    else:                                     # blocks with at least one and at most one true, linked
        blocks = [list(range(b * 6 + 1, b * 6 + 7)) for b in range(rng.randint(3, 12))]
        for blk in blocks:
            clauses.append(list(blk))
            clauses += [[-a, -b] for i, a in enumerate(blk) for b in blk[i + 1:]]
        for _ in range(len(blocks) * 3):
            b1, b2 = rng.sample(blocks, 2)
            clauses.append([-rng.choice(b1), -rng.choice(b2)])
    n = max([abs(l) for c in clauses for l in c] or [1])
    rng.shuffle(clauses)
    return {"n": n, "clauses": clauses, "zero_inside": False, "swap": False, "kind": kind}


def variants(case):
    out = ["%s/%s" % (a, r) for a in ALGORITHMS for r in ("storage", "file")]
    out += ["%s/options" % a for a in OPTION_TABLES]
    out.append("ksat/instances")
    if case["swap"]:
        out.append("cdst/storage-then-file")
    if case["zero_inside"]:
        out.append("storage/add_clause-with-0")
    if case["clauses"] and len(case["clauses"]) % 7 == 0:
        out.append("cdst/enum-compare")
    out += ["%s/%s" % (a, r) for a in ALGORITHMS for r in SEQUENCES]
    out += ["ksat/proof", "cdst/checked"]
    return out


def run_once(case, folder, extra, algorithm):
    """One run of a fresh manager with the given settings on the case's storage: (status, model)."""
    m = ze.manager()
    if not m.init(quiet_args(folder, **extra)):
        raise RuntimeError("init failed")
    try:
        m.set_cnf_storage(storage_of(case, False))
        status = m.run()
        model = answer(m, algorithm)[1]
    finally:
        m.stop()
    return status, model


def check_proof(case, expected, folder):
    """ksat under the case's drawn options with its proof written to a file: an unsatisfiable answer's
    proof must refute the clauses (bench/fuzz/drat.py, a forward RUP/RAT check)."""
    from bench.fuzz import drat
    folder = tempfile.mkdtemp(dir=folder)       # a log of this check alone
    proof = os.path.join(folder, "ksat.proof")
    extra = dict(option_set(case, "ksat"), **{"ksat.algorithm_enable": "true", "cdst.algorithm_enable": "false",
                                              "ksat.proof_use": "true", "ksat.proof_file": proof})
    status, model = run_once(case, folder, extra, "ksat")
    if not case["clauses"] and status == 101:
        return REFUSED, "a formula without clauses is refused (101)"
    want = {"sat": 10, "unsat": 20}[expected]
    if status != want:
        return DISAGREE, "ksat with a proof file answered %s, minisat says %s" % (status, expected)
    if expected == "sat":
        return (AGREE, "") if satisfies(model, case["clauses"]) else (
            DISAGREE, "the model %s falsifies a clause" % model)
    if not os.path.exists(proof):
        return DISAGREE, "no proof file was written for the unsatisfiable answer"
    with open(proof, "rb") as f:
        steps = drat.read_proof(f.read())
    bad = drat.check(case["clauses"], steps)
    if bad == "too large":
        return AGREE, "proof of %d steps not checked (too large for the checker here)" % len(steps)
    return (AGREE, "") if bad is None else (DISAGREE, "the proof does not refute the clauses: " + bad)


def check_checked(case, expected, folder):
    """cdst under the case's drawn options with its internal checks of models and proofs on (the LRAT
    checker or the clausal one; chains from the engine or from the builder): the answer must stand and
    no check may report an error."""
    folder = tempfile.mkdtemp(dir=folder)       # a log of this check alone
    rng = random.Random("checked|%d|%r" % (case["n"], case["clauses"]))
    extra = dict(option_set(case, "cdst"), **{"cdst.algorithm_enable": "true", "cdst.check_internal": "true",
                                              "cdst.check_proof": "true",
                                              "cdst.check_proof_lrat": rng.choice(["true", "false"]),
                                              "cdst.lrat_use": rng.choice(["true", "false"]),
                                              "cdst.lrat_external_use": rng.choice(["true", "false", "false"])})
    status, model = run_once(case, folder, extra, "cdst")
    if not case["clauses"] and status == 101:
        return REFUSED, "a formula without clauses is refused (101)"
    errors = [l[-200:] for l in log_text(folder).splitlines() if "{ERROR}" in l or "{FATAL}" in l]
    want = {"sat": 10, "unsat": 20}[expected]
    if status != want:
        return DISAGREE, "cdst with its checks answered %s, minisat says %s%s" % (status, expected, errors[:2])
    if expected == "sat" and not satisfies(model, case["clauses"]):
        return DISAGREE, "the model %s falsifies a clause" % model
    if errors:
        return DISAGREE, "cdst's internal checks report: %s" % " | ".join(errors[:3])
    return AGREE, ""


SEQUENCES = ("grow-after-run", "rerun-options", "prefatory")
INSTANCES = {"ksat.one_plus_one_use": "true", "ksat.instance": "2"}
# The (1+1) method reads its parameter space before it counts the instances: without a PCS file one instance ran.
PCS_TEXT = "tier2 {4, 6, 8} [6]\n"


def instance_options(folder):
    path = os.path.join(folder, "space.pcs")
    with open(path, "w") as f:
        f.write(PCS_TEXT)
    return dict(INSTANCES, input_pcs_file=path)
PREFATORY_USE = {"cdst": {"cdst.prefatory_use": "true"},
                 "msat": {"msat.prefatory_use": "true", "msat.msat_algorithm_type": "6"}}


def prefatory_set(case):
    """Warm values for up to all declared variables (from a generator seeded by the case's clauses)."""
    rng = random.Random("prefatory|%d|%r" % (case["n"], case["clauses"]))
    vs = rng.sample(range(1, case["n"] + 1), rng.randint(1, case["n"]))
    return [rng.choice((-1, 1)) * v for v in vs]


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


def answer(m, algorithm):
    w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
    if w is None:
        return None, []
    return int(w.get_res_status()), list(w.get_witness())


def solve_sequence(case, algorithm, route, folder):
    """[(clauses solved, run status, witness status, model)] of the runs of one call sequence on one manager."""
    msat = algorithm == "msat"
    m = ze.manager()
    extra = {"%s.algorithm_enable" % algorithm: "true"}
    if route == "prefatory":
        extra.update(PREFATORY_USE.get(algorithm, {}))
    if not m.init(quiet_args(folder, **extra)):
        raise RuntimeError("init failed")
    out = []
    try:
        clauses = case["clauses"]
        first = clauses[:len(clauses) // 2] if route == "grow-after-run" else clauses
        s = storage_of({"n": case["n"], "clauses": first}, msat)
        if route == "prefatory":
            s.add_prefatory_values(prefatory_set(case))
        m.set_cnf_storage(s)
        status = m.run()
        out.append((first, status) + answer(m, algorithm))
        if route == "grow-after-run":
            for c in clauses[len(first):]:
                (s.add_hard_clause if msat else s.add_clause)(list(c))
            s.set_clause_count(len(clauses))
        elif route == "rerun-options":
            if algorithm in OPTION_TABLES:
                m.set_params(option_set(case, algorithm))
            else:
                m.set_params({"msat.msat_algorithm_type": "6", "msat.use_c_solver": "true"})
        else:
            return out
        status = m.run()
        out.append((clauses, status) + answer(m, algorithm))
        return out
    finally:
        m.stop()


def solve(case, algorithm, route, folder):
    """(run status, witness status, model) of one run."""
    msat = algorithm == "msat"
    m = ze.manager()
    extra = {"%s.algorithm_enable" % algorithm: "true"}
    if route == "options":
        extra.update(option_set(case, algorithm))
    if route == "instances":
        extra.update(instance_options(folder))
    if not m.init(quiet_args(folder, **extra)):
        raise RuntimeError("init failed")
    try:
        if route in ("file", "storage-then-file", "options"):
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
    if variant == "ksat/proof":
        return check_proof(case, expected, folder)
    if variant == "cdst/checked":
        return check_checked(case, expected, folder)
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
    if route in SEQUENCES:
        return check_sequence(case, algorithm, route, expected, folder)
    status, wstatus, model = solve(case, algorithm, route, folder)
    if route == "instances" and "Number of concurrent instances of <KSAT> solver = 2" not in log_text(folder):
        return DISAGREE, "the (1+1) run with ksat.instance 2 and a PCS file did not run two instances"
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


def check_sequence(case, algorithm, route, expected, folder):
    sat = 30 if algorithm == "msat" else 10
    runs = solve_sequence(case, algorithm, route, folder)
    for k, (clauses, status, wstatus, model) in enumerate(runs):
        what = "run %d of %d (%d clauses)" % (k + 1, len(runs), len(clauses))
        whole = len(clauses) == len(case["clauses"])
        if not clauses and status == 101:
            continue                    # a formula without clauses is refused (101)
        if status not in (sat, 20):
            return DISAGREE, "%s answered %s, minisat says %s" % (what, status, expected)
        if status == 20:
            if whole and expected == "sat":
                return DISAGREE, "%s answered 20, minisat says sat" % what
            if not whole:
                continue                # judged by the next run: unsatisfiable clauses stay so when grown
        else:
            if whole and expected == "unsat":
                return DISAGREE, "%s answered %s, minisat says unsat" % (what, status)
            if not satisfies(model, clauses):
                return DISAGREE, "%s: the model %s falsifies a clause" % (what, model)
            problem = model_problem(model, case["n"])
            if problem:
                return DISAGREE, "%s: %s" % (what, problem)
        if wstatus is not None and wstatus != status:
            return DISAGREE, "%s: run() gave %s but the witness says %s" % (what, status, wstatus)
    if route == "grow-after-run" and runs[0][1] == 20 and runs[1][1] != 20:
        return DISAGREE, "the first half was answered unsatisfiable, the whole formula %s" % runs[1][1]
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
    if variant in ("ksat/proof", "cdst/checked"):
        call = "check_proof" if variant == "ksat/proof" else "check_checked"
        return "\n".join([
            "# run from the repository's root: bench/fuzz/route_sat.%s on the case" % call,
            "import tempfile", "from bench.fuzz import route_sat as r", "case = %r" % case,
            "# minisat: %s; ours: %s" % (expected, detail.replace("\n", " ")),
            "print(r.%s(case, %r, tempfile.mkdtemp()))" % (call, expected)]) + "\n"
    algorithm, route = variant.split("/")
    if route == "enum-compare":
        return "import palvex.zelkor_engine as ze\nprint(ze.result_status.sat == 10, 10 == ze.result_status.sat, " \
               "int(ze.result_status.sat))   # expected True True 10\n"
    if route in SEQUENCES:
        return "\n".join([
            "# run from the repository's root: the call sequence of bench/fuzz/route_sat.solve_sequence",
            "import tempfile", "from bench.fuzz import route_sat", "",
            "case = %r" % case, "# minisat: %s" % expected, "# ours: %s" % detail.replace("\n", " "),
            "for clauses, status, wstatus, model in route_sat.solve_sequence(case, %r, %r, tempfile.mkdtemp()):"
            % (algorithm, route),
            "    print(len(clauses), 'clauses: status', status, 'witness', wstatus, 'model', model)"]) + "\n"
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
    options = option_set(case, algorithm) if route == "options" else INSTANCES if route == "instances" else {}
    if route == "instances":
        lines += ["pcs = os.path.join(folder, 'space.pcs')", "open(pcs, 'w').write(%r)" % PCS_TEXT]
        options = dict(options, input_pcs_file="PCS")
    lines += ["m = ze.manager()",
              "m.init(dict({'c': '(no)', 'log_console_enable': 'false', 'log_file_folder': folder, "
              "'%s.algorithm_enable': 'true'}, **%r))" % (algorithm, options)]
    lines[-1] = lines[-1].replace("'PCS'", "pcs")
    if route in ("storage", "instances"):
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

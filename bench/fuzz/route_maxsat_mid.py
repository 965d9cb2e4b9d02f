"""Weighted MaxSAT of tens of variables (beyond the brute force of the maxsat
route) through the seven searches, from a wcnf_storage, with and without the
preprocessor and on either SAT solver, against toulbar2's optimum; minisat+ on
the same formula as an OPB objective decides a split. Every model is checked
against the hard clauses and its cost recomputed from the soft clauses.

The formulas have shapes whose cores and bounds the searches work through:
weighted vertex covers and independent sets of random graphs, max-cuts, set
covers, random 3-SAT hard parts with unit and binary soft clauses, and soft
clauses of many equal weights (stratification and weight levels have one
level) or weights of widely different sizes (1 beside 10^6). A share of the
cases (LARGE_SHARE, the generator's last draw, from a generator of its own so
the other cases of a seed stay as they were) has every weight scaled to 2^32,
2^40 or 10^12 times its size (less where the sum would pass 2^52), now and
then plus one: sums near 10^14, where a weight that passes through a 32-bit
count or a rounding shows."""
import os
import random
import re
import subprocess

import palvex.zelkor_engine as ze

from bench.fuzz.common import AGREE, DISAGREE, REFUSED, SPLIT, log_text, model_problem, quiet_args, satisfies

NAME = "maxsat_mid"
PEERS = ("toulbar2", "minisat+")
SEARCHES = range(7)
UNWEIGHTED_ONLY = (3, 4)        # MSU3 and PartMSU3
TIME_LIMIT = 10                 # seconds a search may take
ALL_SHARE = 0.25                # a mixed run takes a quarter of the cases of this slower route
KINDS = ("cover", "independent", "cut", "setcover", "random3")


def _weights(rng):
    style = rng.choice(["unit", "small", "equal", "spread"])
    if style == "unit":
        return lambda: 1
    if style == "small":
        return lambda: rng.randint(1, 9)
    if style == "equal":
        w = rng.choice([3, 7, 1000])
        return lambda: w
    return lambda: rng.choice([1, 2, 10 ** 6, 10 ** 6 + 1, 999])


def generate(rng):
    kind = rng.choice(KINDS)
    weight = _weights(rng)
    hard, soft = [], []
    if kind in ("cover", "independent", "cut"):
        v = rng.randint(12, 90)
        p = rng.uniform(2.0, 5.0) / v
        edges = [(a, b) for a in range(1, v + 1) for b in range(a + 1, v + 1) if rng.random() < p]
        n = v
        if kind == "cover":           # every edge covered, each chosen vertex costs
            hard = [[a, b] for a, b in edges]
            soft = [[weight(), [-a]] for a in range(1, v + 1)]
        elif kind == "independent":   # no edge inside, each vertex left out costs
            hard = [[-a, -b] for a, b in edges]
            soft = [[weight(), [a]] for a in range(1, v + 1)]
        else:                         # each edge not cut costs: two soft clauses per edge
            for a, b in edges:
                w = weight()
                soft += [[w, [a, b]], [w, [-a, -b]]]
    elif kind == "setcover":
        elements, sets = rng.randint(10, 60), rng.randint(10, 50)
        n = sets
        for _ in range(elements):
            hard.append(sorted(set(rng.randint(1, sets) for _ in range(rng.randint(1, 4)))))
        soft = [[weight(), [-s]] for s in range(1, sets + 1)]
    else:
        n = rng.randint(15, 80)
        hard = [[rng.choice((-1, 1)) * x for x in rng.sample(range(1, n + 1), 3)]
                for _ in range(int(rng.uniform(2.0, 4.4) * n))]
        for _ in range(rng.randint(n // 2, 2 * n)):
            k = rng.choice([1, 1, 2])
            soft.append([weight(), [rng.choice((-1, 1)) * x for x in rng.sample(range(1, n + 1), k)]])
    if not soft:
        soft = [[1, [1]]]
    case = {"kind": kind, "n": n, "hard": hard, "soft": soft, "cdst": rng.random() < 0.4,
            "searches": sorted(rng.sample(list(SEARCHES), 4)), "pre": rng.random() < 0.3}
    if rng.random() < LARGE_SHARE:
        large = random.Random(rng.random())
        # the sum stays below 2^53: the top weight (the sum plus one) is a whole double
        factor = min(large.choice([2 ** 32, 2 ** 40, 10 ** 12]), 2 ** 53 // (2 * sum(w for w, _ in soft)))
        case["soft"] = [[w * factor + (1 if large.random() < 0.3 else 0), c] for w, c in soft]
        case["large"] = factor
    return case


LARGE_SHARE = 0.2


def variants(case):
    out = ["alg%d/%s" % (a, "pre" if case["pre"] else "plain") for a in case["searches"]]
    if case["n"] + len(case["soft"]) <= PEER_SIZE:
        out.append("peer/minisat+")
    return out


PEER_SIZE = 60                  # minisat+ decides a split on formulas of up to this many variables
PEER_TIME = 20


def _run(cmd, timeout=120):
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return r.stdout + r.stderr


def wcnf_text(case, top):
    lines = ["p wcnf %d %d %d" % (case["n"], len(case["hard"]) + len(case["soft"]), top)]
    lines += ["%d %s 0" % (top, " ".join(map(str, c))) for c in case["hard"]]
    lines += ["%d %s 0" % (w, " ".join(map(str, c))) for w, c in case["soft"]]
    return "\n".join(lines) + "\n"


def oracle(case, folder):
    """toulbar2's optimum: {"optimum": cost or None when the hard clauses have no model}."""
    top = sum(w for w, _ in case["soft"]) + 1
    path = os.path.join(folder, "case.wcnf")
    with open(path, "w") as f:
        f.write(wcnf_text(case, top))
    out = _run(["toulbar2", path, "-s"])
    if out is None:
        return None
    if "No solution" in out:
        return {"optimum": None}
    m = re.search(r"Optimum: (\d+)", out)
    return {"optimum": int(m.group(1))} if m else None


def cost_of(soft, model):
    true = set(model)
    return sum(w for w, c in soft if not any(l in true for l in c))


def storage_of(case):
    s = ze.wcnf_storage()
    for c in case["hard"]:
        s.add_hard_clause(list(c))
    for w, c in case["soft"]:
        s.add_soft_clause(list(c), float(w))
    s.set_variable_count(case["n"])
    s.set_clause_count(len(case["hard"]) + len(case["soft"]))
    return s


def params(case, search, pre):
    p = {"msat.algorithm_enable": "true", "msat.msat_algorithm_type": search,
         "msat.use_c_solver": "true" if case["cdst"] else "false", "msat.global_time_limit": TIME_LIMIT}
    if pre:
        p["msat.preprocess_use"] = "true"
    return p


def solve(case, search, pre, folder):
    m = ze.manager()
    if not m.init(quiet_args(folder, **params(case, search, pre))):
        raise RuntimeError("init failed")
    try:
        m.set_cnf_storage(storage_of(case))
        status = m.run()
        w = m.get_witness_data(ze.algorithm_type.msat)
        if w is None:
            return status, [], None
        return status, list(w.get_witness()), w.get_optimum_value()
    finally:
        m.stop()


def check_minisat_plus(case, best, folder):
    """minisat+ on the formula with a relaxation variable x(n + j) per soft clause j, its weight in the
    objective: the optimum of its model, recomputed."""
    n = case["n"]

    def clause(lits):
        neg = sum(1 for l in lits if l < 0)
        return " ".join(("+1 x%d" if l > 0 else "-1 x%d") % abs(l) for l in lits) + " >= %d ;" % (1 - neg)

    lines = ["min: %s ;" % " ".join("+%d x%d" % (w, n + k + 1) for k, (w, _) in enumerate(case["soft"]))]
    lines += [clause(c) for c in case["hard"]]
    lines += [clause(list(c) + [n + k + 1]) for k, (_, c) in enumerate(case["soft"])]
    path = os.path.join(folder, "case.opb")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    out = _run(["minisat+", path], timeout=PEER_TIME)
    if out is None:
        return REFUSED, "minisat+ gave no answer within %d s" % PEER_TIME
    if "UNSATISFIABLE" in out:
        return (AGREE, "") if best is None else (SPLIT, "minisat+: unsatisfiable, toulbar2 %s" % best)
    v = [l for l in out.splitlines() if l.startswith("v ")]
    if "OPTIMUM" not in out or not v:
        return REFUSED, "minisat+: no optimum"
    true = {int(t[1:]) for t in " ".join(l[2:] for l in v).split() if t.startswith("x")}
    model = [k if k in true else -k for k in range(1, case["n"] + 1)]
    if not satisfies(model, case["hard"]):
        return SPLIT, "minisat+'s model falsifies a hard clause"
    got = cost_of(case["soft"], model)
    return (AGREE, "") if got == best else (SPLIT, "minisat+: optimum %s, toulbar2 %s" % (got, best))


def check(case, variant, expected, folder):
    import tempfile
    if expected is None:
        return REFUSED, "toulbar2 gave no answer"
    best = expected["optimum"]
    if variant == "peer/minisat+":
        return check_minisat_plus(case, best, folder)
    folder = tempfile.mkdtemp(dir=folder)       # a log of this check alone
    alg, pre = variant.split("/")
    search = int(alg[3:])
    status, model, value = solve(case, search, pre == "pre", folder)
    if search in UNWEIGHTED_ONLY and any(w != 1 for w, _ in case["soft"]):
        if status == 101 and "does not support weighted" in log_text(folder):
            return REFUSED, "weighted input refused by MSU3/PartMSU3"
    if status == 102:
        return REFUSED, "time limit of %d s reached" % TIME_LIMIT
    if best is None:
        return (AGREE, "") if status == 20 else (DISAGREE, "status %s, toulbar2: the hard clauses have no model"
                                                 % status)
    timed_out = status == 10 and re.search(r"timeout|time limit", log_text(folder), re.I)
    if status != 30 and not timed_out:
        return DISAGREE, "status %s, toulbar2: optimum %s" % (status, best)
    problem = model_problem(model, case["n"])
    if problem:
        return DISAGREE, problem
    if not satisfies(model, case["hard"]):
        return DISAGREE, "the model falsifies a hard clause"
    cost = cost_of(case["soft"], model)
    if timed_out:
        # the time limit ends the search with the best model found, answered as satisfiable
        if cost < best:
            return DISAGREE, "the model costs %d, below toulbar2's optimum %d" % (cost, best)
        if value != cost:
            return DISAGREE, "time limit: get_optimum_value %r, the model costs %d" % (value, cost)
        return REFUSED, "time limit of %d s reached with a model of cost %d (optimum %d)" % (TIME_LIMIT, cost, best)
    if cost != best:
        return DISAGREE, "the model costs %d, toulbar2's optimum is %d (get_optimum_value %r)" % (cost, best, value)
    if value != cost:
        return DISAGREE, "get_optimum_value %r, the model costs %d" % (value, cost)
    return AGREE, ""


def known(case, variant, detail):
    return None


def reproducer(case, variant, expected, detail):
    if variant.startswith("peer/"):
        return "# a peer split: minisat+ beside toulbar2\ncase = %r\n# %s\n" % (case, detail)
    alg, pre = variant.split("/")
    p = {k: str(v) for k, v in params(case, int(alg[3:]), pre == "pre").items()}
    return "\n".join([
        "import tempfile", "import palvex.zelkor_engine as ze", "",
        "n = %d" % case["n"], "hard = %r" % case["hard"], "soft = %r   # [weight, clause]" % case["soft"],
        "# toulbar2: %s" % expected, "# ours: %s" % detail.replace("\n", " "),
        "folder = tempfile.mkdtemp()",
        "args = {'c': '(no)', 'log_console_enable': 'false', 'log_file_folder': folder}",
        "args.update(%r)" % p, "m = ze.manager()", "m.init(args)",
        "s = ze.wcnf_storage()", "for c in hard:", "    s.add_hard_clause(c)", "for w, c in soft:",
        "    s.add_soft_clause(c, float(w))", "s.set_variable_count(n)", "s.set_clause_count(len(hard) + len(soft))",
        "m.set_cnf_storage(s)", "status = m.run()", "w = m.get_witness_data(ze.algorithm_type.msat)",
        "model = list(w.get_witness())", "true = set(model)",
        "cost = sum(w for w, c in soft if not any(l in true for l in c))",
        "print('status', status, 'value', w.get_optimum_value(), 'model cost', cost)",
        "print('hard clauses hold:', all(any(l in true for l in c) for c in hard))", "m.stop()"]) + "\n"

"""Every MaxSAT search on both SAT solvers over a table of tiny formulas:
contradicting and repeated unit soft clauses, empty hard parts, soft clauses
sharing literals. Each answer is checked against the brute-force optimum and
its model's cost is recomputed from the clauses here."""
import itertools
import random

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

# (variable count, hard clauses, [(weight, soft clause)]); lists are DIMACS.
FIXED = [
    (1, [], [(1, [1]), (1, [-1])]),                                   # cancel out, nothing else
    (1, [], [(3, [1]), (5, [-1])]),                                   # cancel in part
    (2, [], [(2, [1]), (2, [-1]), (1, [2]), (1, [2]), (1, [-2])]),    # repeated and cancelled
    (3, [[-3], [-1, 2, -3], [1, 3]], [(1, [-3]), (1, [3])]),          # hard part, softs cancel
    (4, [[2, 3], [-1]], [(1, [1]), (1, [-1]), (1, [1]), (1, [-1])]),
    (3, [[1, 2]], [(1, [1, 2]), (1, [-1, -2]), (1, [-1]), (1, [1]), (1, [2, 3]), (1, [-3, 2])]),
    (2, [[1], [-1]], [(1, [2]), (1, [-2])]),                          # hard part unsatisfiable
]


def generated(seed, count):
    """Random tiny formulas of 3 to 6 variables, half of them weighted."""
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        n = rng.randint(3, 6)
        weight = (lambda: rng.choice([1, 2, 3, 5, 8])) if rng.random() < 0.5 else (lambda: 1)
        lit = lambda: rng.choice([-1, 1]) * rng.randint(1, n)
        hard = []
        if rng.random() < 0.6:
            hard = [sorted({lit() for _ in range(rng.randint(1, 3))}, key=abs) for _ in range(rng.randint(1, 4))]
        soft = []
        for _ in range(rng.randint(1, 7)):
            r = rng.random()
            if r < 0.4:
                l = lit()
                soft.append((weight(), [l]))
                if rng.random() < 0.5:
                    soft.append((weight(), [-l if rng.random() < 0.6 else l]))
            elif r < 0.6 and soft:
                soft.append((weight(), list(rng.choice(soft)[1])))
            else:
                soft.append((weight(), sorted({lit() for _ in range(rng.randint(2, 3))}, key=abs)))
        out.append((n, hard, soft))
    return out


CASES = FIXED + generated(11, 50)


def falsified_weight(soft, true):
    return sum(w for w, c in soft if not any(l in true for l in c))


def optimum(n, hard, soft):
    """The least cost over all assignments, None when the hard part is unsatisfiable."""
    best = None
    for bits in itertools.product((1, -1), repeat=n):
        true = {b * (v + 1) for v, b in enumerate(bits)}
        if all(any(l in true for l in c) for c in hard):
            c = falsified_weight(soft, true)
            best = c if best is None else min(best, c)
    return best


def refused_as_weighted(soft):
    """MSU3 and PartMSU3 take unweighted formulas only: every weight 1, with
    unit soft clauses repeated or not."""
    return any(w != 1 for w, _ in soft)


def wcnf_text(n, hard, soft):
    top = sum(w for w, _ in soft) + 1
    lines = ["p wcnf %d %d %d" % (n, len(hard) + len(soft), top)]
    lines += ["%d %s 0" % (top, " ".join(map(str, c))) for c in hard]
    lines += ["%d %s 0" % (w, " ".join(map(str, c))) for w, c in soft]
    return "\n".join(lines) + "\n"


def run(folder, algorithm, cdst, give, **extra):
    m = ze.manager()
    assert m.init(quiet_args(folder, **{"msat.algorithm_enable": "true", "msat.msat_algorithm_type": str(algorithm),
                                        "msat.use_c_solver": cdst, "msat.global_time_limit": "10"}, **extra))
    give(m)
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    answer = status, list(w.get_witness()), w.get_optimum_value()
    m.stop()
    return answer


def wrong(case, answer, algorithm, folder):
    """A text naming what is wrong with the answer, or None."""
    n, hard, soft = case
    status, witness, value = answer
    if algorithm in (3, 4) and refused_as_weighted(soft):
        if status == int(ze.result_status.error) and "does not support weighted" in log_text(folder):
            return None
        return "status %d, expected the refusal of a weighted formula" % status
    best = optimum(n, hard, soft)
    if best is None:
        return None if status == int(ze.result_status.unsat) else "status %d, expected unsat" % status
    if status != int(ze.result_status.optimum):
        return "status %d, expected optimum %d" % (status, best)
    if sorted(abs(l) for l in witness) != list(range(1, n + 1)):
        return "the model %s does not give every variable a value" % witness
    true = set(witness)
    if not all(any(l in true for l in c) for c in hard):
        return "the model %s falsifies a hard clause" % witness
    cost = falsified_weight(soft, true)
    if not value == cost == best:
        return "answered %d, the model costs %d, the optimum is %d" % (value, cost, best)
    return None


@pytest.mark.parametrize("algorithm", range(7))
@pytest.mark.parametrize("cdst", ["false", "true"])
def test_small_formulas_reach_the_brute_force_optimum(tmp_path, algorithm, cdst):
    failures = []
    for i, case in enumerate(CASES):
        folder = tmp_path / str(i)
        path = folder / "small.wcnf"
        folder.mkdir()
        path.write_text(wcnf_text(*case))
        answer = run(folder, algorithm, cdst, lambda m: m.set_cnf_file(str(path)))
        problem = wrong(case, answer, algorithm, folder)
        if problem:
            failures.append("%s: %s" % (wcnf_text(*case).replace("\n", " / "), problem))
    assert not failures, "\n".join(failures)


# Contradicting unit clauses handed to the MaxSAT algorithm in a storage: as
# soft clauses of weight 1 of a weighted storage every one of them cancels
# against another; in a plain clause storage they are hard clauses, and the
# formula is unsatisfiable.
@pytest.mark.parametrize("algorithm", range(7))
@pytest.mark.parametrize("cdst", ["false", "true"])
@pytest.mark.parametrize("clauses", [[[1], [-1]], [[2], [-1], [-2], [1]]])
@pytest.mark.parametrize("plain", [False, True])
def test_clause_storage_of_contradicting_units(tmp_path, algorithm, cdst, clauses, plain):
    def give(m):
        s = ze.cnf_storage() if plain else ze.wcnf_storage()
        for c in clauses:
            if plain:
                s.add_clause(c)
            else:
                s.add_soft_clause(c, 1)
        s.set_variable_count(max(abs(l) for c in clauses for l in c))
        s.set_clause_count(len(clauses))
        m.set_cnf_storage(s)

    n = max(abs(l) for c in clauses for l in c)
    case = (n, clauses, []) if plain else (n, [], [(1, c) for c in clauses])
    problem = wrong(case, run(tmp_path, algorithm, cdst, give), algorithm, tmp_path)
    assert problem is None, problem


# Preprocessor scripts on formulas whose labels sit on input variables that
# also occur in hard clauses, or whose equivalences meet soft clauses: the
# answer after mapping the model back must still be the brute-force optimum.
PREPROCESSED = [
    ((3, [[3, 1], [-1, 3], [-3, 1]], [(1, [-1]), (1, [1]), (1, [-1, -3]), (1, [-3])]), "[d]"),
    ((2, [[-1, -2], [2]], [(5, [-2]), (10, [-2, 1])]), "td"),
    ((7, [[-4, 2], [4, -2]], [(7, [-2, -4]), (5, [-7])]), "U#U"),
    ((12, [[-5, 9], [-9, 10], [-4, -5], [5, -10]], [(5, [9]), (3, [-10]), (7, [4])]), "U"),
    ((4, [[-4, 2], [-2, 4]], [(1, [-2]), (1, [-4]), (1, [-3, 1]), (1, [4, 3]), (1, [-1, -2])]), "[Uu]#[GU]"),
]


@pytest.mark.parametrize("case, script", PREPROCESSED, ids=[s for _, s in PREPROCESSED])
@pytest.mark.parametrize("algorithm", [0, 1, 2, 5, 6])
@pytest.mark.parametrize("cdst", ["false", "true"])
def test_preprocessed_formulas_keep_the_optimum(tmp_path, case, script, algorithm, cdst):
    path = tmp_path / "small.wcnf"
    path.write_text(wcnf_text(*case))
    answer = run(tmp_path, algorithm, cdst, lambda m: m.set_cnf_file(str(path)),
                 **{"msat.preprocess_use": "true", "msat.preprocess_techniques": script})
    problem = wrong(case, answer, algorithm, tmp_path)
    assert problem is None, problem

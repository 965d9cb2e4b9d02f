"""MaxSAT inputs whose meaning was lost on the way to the search: equal
fractional soft weights, repeated unit soft clauses of an unweighted formula,
soft clauses without literals and declared variables no clause holds. Every
search type, from a storage and from a file, with and without the
preprocessor; each answer is checked against the brute-force optimum and
its model's cost is recomputed here."""
import itertools
import math

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

TYPES = range(7)
UNWEIGHTED_ONLY = (3, 4)   # MSU3 and PartMSU3


def brute_force(n, hard, soft):
    """Least falsified soft weight over the models of the hard clauses (None: no model)."""
    best = None
    for bits in itertools.product((False, True), repeat=n):
        true = {v + 1 if b else -(v + 1) for v, b in enumerate(bits)}
        if all(any(l in true for l in c) for c in hard):
            c = sum(w for w, cl in soft if not any(l in true for l in cl))
            best = c if best is None or c < best else best
    return best


def storage_of(n, hard, soft):
    s = ze.wcnf_storage()
    s.add_hard_clauses(hard)
    s.add_soft_clauses([c for _, c in soft], [w for w, _ in soft])
    s.set_variable_count(n)
    s.set_clause_count(len(hard) + len(soft))
    return s


def file_of(folder, n, hard, soft):
    top = 10 ** (len(str(int(sum(w for w, _ in soft)))) + 1)
    lines = ["p wcnf %d %d %d" % (n, len(hard) + len(soft), top)]
    lines += ["%d %s0" % (top, "".join("%d " % l for l in c)) for c in hard]
    lines += ["%r %s0" % (w, "".join("%d " % l for l in c)) for w, c in soft]
    path = folder / "in.wcnf"
    path.write_text("\n".join(lines) + "\n")
    return str(path)


def solve(folder, algorithm, route, case, preprocess):
    n, hard, soft = case
    folder.mkdir(parents=True, exist_ok=True)
    # "true:SCRIPT" preprocesses with that technique script
    preprocess, _, script = preprocess.partition(":")
    args = {"msat.algorithm_enable": "true", "msat.msat_algorithm_type": str(algorithm),
            "msat.preprocess_use": preprocess, "msat.global_time_limit": "10"}
    if script:
        args["msat.preprocess_techniques"] = script
    m = ze.manager()
    assert m.init(quiet_args(folder, **args))
    storage = storage_of(n, hard, soft) if route == "storage" else None
    if storage is not None:
        m.set_cnf_storage(storage)
    else:
        m.set_cnf_file(file_of(folder, n, hard, soft))
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    answer = status, list(w.get_witness()), w.get_optimum_value()
    m.stop()
    return answer


def check(case, answer, scale=1):
    """The answer is the optimum: a model of every declared variable that
    satisfies the hard clauses, costs the brute-force optimum, and whose
    reported value is that cost in the units of `scale`."""
    n, hard, soft = case
    status, model, value = answer
    best = brute_force(n, hard, soft)
    assert status == int(ze.result_status.optimum), answer
    assert [abs(l) for l in model] == list(range(1, n + 1)), answer
    true = set(model)
    assert all(any(l in true for l in c) for c in hard), answer
    cost = sum(w for w, c in soft if not any(l in true for l in c))
    assert cost == pytest.approx(best), answer
    assert value == pytest.approx(best * scale), answer


def failures_over_types(tmp_path, case, route, preprocess, scale=1, weighted=None):
    """What is wrong with the answer of each search type. `weighted` tells
    whether MSU3 and PartMSU3 may refuse the formula as weighted (with the
    reason logged) instead of answering."""
    failures = []
    for algorithm in TYPES:
        folder = tmp_path / str(algorithm)
        answer = solve(folder, algorithm, route, case, preprocess)
        if algorithm in UNWEIGHTED_ONLY and weighted and answer[0] == int(ze.result_status.error) \
                and "does not support weighted" in log_text(folder):
            continue
        try:
            check(case, answer, scale)
        except AssertionError as e:
            failures.append("type %d: %s" % (algorithm, e))
    return failures


ROUTES = ["storage", "file"]
PREPROCESS = ["false", "true"]


# Equal fractional weights were rounded, not scaled: 0.001 everywhere read as
# 0 (any model was "optimal"), 0.4 as 0, 1.5 as 2. They are scaled by the
# smallest power of ten that makes them integers, and the optimum reads in
# those units: 0.001 everywhere is then unweighted (1 everywhere).
EQUAL = [
    ((3, [[-1, -2]], [(0.001, [1]), (0.001, [2]), (0.001, [3])]), 1000),
    ((3, [[-1, -2], [2, 3]], [(0.4, [1]), (0.4, [2]), (0.4, [-3])]), 10),
    ((2, [[1, 2]], [(0.5, [-1]), (0.5, [-2]), (0.5, [1, -2])]), 10),
    ((3, [[-1, -2], [-2, -3]], [(1.5, [1]), (1.5, [2]), (1.5, [3])]), 10),
]


@pytest.mark.parametrize("case, scale", EQUAL, ids=["0.001", "0.4", "0.5", "1.5"])
@pytest.mark.parametrize("route", ROUTES)
@pytest.mark.parametrize("preprocess", PREPROCESS)
def test_equal_fractional_weights_reach_the_optimum(tmp_path, case, scale, route, preprocess):
    # weights 4, 5 or 15 everywhere once scaled: a weighted formula
    weighted = round(case[2][0][0] * scale) != 1
    failures = failures_over_types(tmp_path, case, route, preprocess, scale, weighted)
    assert not failures, "\n".join(failures)


# An unweighted formula stays unweighted when a unit soft clause repeats:
# MSU3 and PartMSU3 refused it as weighted once the repeats were merged;
# handed back as copies of one clause, the copies shared the literal OLL_ITER
# takes as their assumption, and it paid for one of them only.
REPEATED = [
    (2, [[-1, 2]], [(1, [1]), (1, [1])]),
    (2, [[-1, -2]], [(1, [1]), (1, [1]), (1, [2]), (1, [-1])]),
    (3, [[1, 2, 3]], [(1, [-1]), (1, [-1]), (1, [-1]), (1, [-2]), (1, [-3]), (1, [-3])]),
    # repeated longer clauses, which the preprocessor merges into one of weight 2
    (2, [[-2, -1], [2, 1]], [(1, [-1]), (1, [-1]), (1, [1]), (1, [-1]), (1, [1, 2]), (1, [2, 2]), (1, [-1]),
                             (1, [2, 1]), (1, [2, -2]), (1, [-1]), (1, [-1])]),
    # the repeats of a unit that a hard unit falsifies: each copy costs one
    (3, [[2], [-3, 2]], [(1, [3]), (1, [-2]), (1, [-2])]),
]


@pytest.mark.parametrize("case", REPEATED, ids=["twice", "twice_and_cancelled", "three_times", "longer_clauses", "against_a_hard_unit"])
@pytest.mark.parametrize("route", ROUTES)
# "#" labels the soft clauses and simplifies nothing: the merged repeats reach the search as they are
@pytest.mark.parametrize("preprocess", PREPROCESS + ["true:#"])
def test_repeated_unit_soft_clauses_stay_unweighted(tmp_path, case, route, preprocess):
    failures = failures_over_types(tmp_path, case, route, preprocess)
    assert not failures, "\n".join(failures)


# A soft clause without literals is falsified by every model and costs its
# weight; the file ("7 0") was refused with no reason, the storage dropped it.
EMPTY_SOFT = [
    (2, [[1, 2]], [(7, []), (2, [-1]), (3, [-2])]),
    (1, [], [(7, []), (1, [1])]),
    (2, [[-1]], [(4, []), (1, [])]),       # nothing but the constant to pay
    (2, [[1], [2]], [(1, []), (1, [-1])]),  # unweighted: every weight 1
]


@pytest.mark.parametrize("case", EMPTY_SOFT, ids=["with_others", "one_other", "alone", "unweighted"])
@pytest.mark.parametrize("route", ROUTES)
@pytest.mark.parametrize("preprocess", PREPROCESS)
def test_empty_soft_clause_costs_its_weight(tmp_path, case, route, preprocess):
    # the weight of an empty soft clause is a constant: only the others make a formula weighted
    weighted = any(w != 1 for w, c in case[2] if c)
    failures = failures_over_types(tmp_path, case, route, preprocess, weighted=weighted)
    assert not failures, "\n".join(failures)


@pytest.mark.parametrize("universal_reader", ["true", "false"])
def test_empty_soft_clause_in_a_file_is_read(tmp_path, universal_reader):
    path = tmp_path / "e.wcnf"
    path.write_text("p wcnf 1 2 10\n7 0\n1 1 0\n")
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true",
                                          "msat.univ_wcnf_parser_use": universal_reader}))
    m.set_cnf_file(str(path))
    assert m.run() == int(ze.result_status.optimum)
    w = m.get_witness_data(ze.algorithm_type.msat)
    assert (list(w.get_witness()), w.get_optimum_value()) == ([1], 7)
    m.stop()
    assert "Parsing WCNF storage failed" not in log_text(tmp_path)


# Declared variables that no clause holds still get a value in the model.
@pytest.mark.parametrize("route", ROUTES)
@pytest.mark.parametrize("preprocess", PREPROCESS)
def test_model_covers_every_declared_variable(tmp_path, route, preprocess):
    failures = failures_over_types(tmp_path, (7, [[-2]], [(1, [1])]), route, preprocess)
    assert not failures, "\n".join(failures)

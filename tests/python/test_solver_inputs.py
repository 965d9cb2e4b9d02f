"""Solver inputs from storages and files: both routes reach the same, right answer or a refusal.

Fractional soft weights give the brute-force optimum from a storage as from
a file (in the same scaled units); an empty hard clause or an empty CNF clause
makes every algorithm answer UNSAT; a soft clause with a weight that is not a
finite non-negative number raises ValueError and leaves the storage as it was.
"""
import itertools
import math

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

SAT_ALGORITHMS = ["cdst", "glcs", "ksat"]


def run(tmp_path, algorithm, storage=None, path=None):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{algorithm + ".algorithm_enable": "true"}))
    if storage is not None:
        m.set_cnf_storage(storage)
    else:
        m.set_cnf_file(str(path))
    status = m.run()
    w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
    answer = (status, list(w.get_witness()) if w is not None else [], w.get_optimum_value() if w is not None else None)
    m.stop()
    return answer


def brute_force(n, hard, soft):
    """Least cost of the soft clauses falsified over the assignments that satisfy every hard clause."""
    best = math.inf
    for bits in itertools.product([False, True], repeat=n):
        true = {v + 1 if b else -(v + 1) for v, b in enumerate(bits)}
        if all(any(l in true for l in c) for c in hard):
            best = min(best, sum(w for c, w in soft if not any(l in true for l in c)))
    return best


def cost(model, hard, soft):
    true = set(model)
    assert all(any(l in true for l in c) for c in hard), model
    return sum(w for c, w in soft if not any(l in true for l in c))


# (hard clauses, soft clauses with fractional weights, whether a power of ten makes
# every weight an integer); variable count from the clauses
FRACTIONAL = [
    ([[1, 2], [-1, -2]], [([1], 1.4), ([2], 0.6), ([-1], 0.6)], True),
    ([[1, 2, 3]], [([-1], 2.25), ([-2], 0.5), ([-3], 0.75), ([1, 2], 0.3)], True),
    ([[-1, -2], [2, 3]], [([1], 0.01), ([2], 0.05), ([3], 0.02), ([-3], 0.015)], True),
    # weights over many orders of magnitude: a factor chosen from the range alone
    # leaves the small ones below 1 or rounds them together
    ([[-1, -2], [-1, -3]], [([1], 0.004), ([2], 0.0015), ([3], 0.0015), ([4], 1000.5)], True),
    ([[-2, -3], [-2, -4]], [([2], 1.4), ([3], 0.6), ([4], 0.6), ([1], 1234567.5)], True),
    ([], [([1], 1000000.5), ([-1], 200000.5), ([-1, 2], 200000.5), ([-2], 0.5)], True),
    # 1/3 and 1/7 stand for their shortest decimal texts (as a file writes them),
    # 16 and 17 places: 10^17 makes them whole within 2^62
    ([[1, 2], [-1, -2]], [([1], 1 / 3), ([2], 1 / 7), ([-1, 3], 2 / 7), ([-3], 1 / 3 - 1 / 7)], True),
    # beside 10^6 no power of ten makes them whole within 2^62: the finest scaling, with a warning
    ([[1, 2], [-1, -2]], [([1], 1 / 3), ([2], 1 / 7), ([-1, 3], 2 / 7), ([-3], 1 / 3 - 1 / 7), ([3], 1e6)],
     False),
]


@pytest.mark.parametrize("hard, soft, exact", FRACTIONAL)
def test_fractional_weights_reach_the_optimum_on_both_routes(tmp_path, hard, soft, exact):
    n = max(abs(l) for c in hard + [c for c, _ in soft] for l in c)
    s = ze.wcnf_storage()
    for c in hard:
        s.add_hard_clause(c)
    for c, w in soft:
        s.add_soft_clause(c, w)
    s.set_variable_count(n)
    s.set_clause_count(len(hard) + len(soft))
    top = 10 ** len(str(int(sum(w for _, w in soft))))   # above every cost
    text = "p wcnf %d %d %d\n" % (n, len(hard) + len(soft), top)
    text += "".join("%d %s 0\n" % (top, " ".join(map(str, c))) for c in hard)
    text += "".join("%r %s 0\n" % (w, " ".join(map(str, c))) for c, w in soft)
    path = tmp_path / "frac.wcnf"
    path.write_text(text)
    best = brute_force(n, hard, soft)
    weights = [w for _, w in soft]
    from_storage = run(tmp_path / "s", "msat", storage=s)
    from_file = run(tmp_path / "f", "msat", path=path)
    for status, model, optimum in (from_storage, from_file):
        assert status == 30
        assert cost(model, hard, soft) == pytest.approx(best)
    assert from_storage[2] == from_file[2]
    # the optimum is reported in the scaled units: the cost times the common factor
    scale = from_file[2] / best
    assert scale >= 1 and math.log10(scale) == pytest.approx(round(math.log10(scale)))
    assert [w for _, w in soft] == weights                     # the caller's storage is not rescaled
    assert [s.get_soft_clauses_count(), s.get_max_weight()] == [len(soft), max(weights)]
    for route in ("s", "f"):
        warned = "no exact integer scaling" in log_text(tmp_path / route)
        assert warned is not exact, route


def empty_clause_cnf_storage():
    s = ze.cnf_storage()
    s.add_clause([1, 2])
    s.add_clause([])
    s.add_clause([-1])
    s.set_variable_count(2)
    s.set_clause_count(3)
    return s


def empty_clause_wcnf_storage():
    s = ze.wcnf_storage()
    s.add_hard_clause([1, 2])
    s.add_hard_clause([])
    s.add_soft_clause([-1], 2)
    s.add_soft_clause([-2], 3)
    s.set_variable_count(2)
    s.set_clause_count(4)
    return s


EMPTY_FILES = {
    "lone_zero.cnf": "p cnf 2 3\n1 0\n0\n2 0\n",
    "zero_line_after_open.cnf": "p cnf 2 3\n1 2\n0\n0\n-1 0\n",
    "hard_h.wcnf": "p wcnf 2 4 10\nh 0\n10 1 2 0\n3 -1 0\n4 -2 0\n",
    "hard_top.wcnf": "p wcnf 2 4 10\n10 0\n10 1 2 0\n3 -1 0\n4 -2 0\n",
}


EMPTY_CASES = [(a, src) for a in SAT_ALGORITHMS + ["msat"] for src in ["storage", "storage_alone"] + sorted(EMPTY_FILES)
               if a == "msat" or not src.endswith(".wcnf")]


def lone_empty_clause_storage(weighted):
    """The empty clause and nothing else: no variable at all."""
    s = ze.wcnf_storage() if weighted else ze.cnf_storage()
    s.add_clause([])
    s.set_clause_count(1)
    return s


@pytest.mark.parametrize("algorithm, source", EMPTY_CASES)
def test_empty_clause_makes_every_route_unsat(tmp_path, algorithm, source):
    if source == "storage":
        s = empty_clause_wcnf_storage() if algorithm == "msat" else empty_clause_cnf_storage()
        status = run(tmp_path, algorithm, storage=s)[0]
    elif source == "storage_alone":
        status = run(tmp_path, algorithm, storage=lone_empty_clause_storage(algorithm == "msat"))[0]
    else:
        path = tmp_path / source
        path.write_text(EMPTY_FILES[source])
        status = run(tmp_path, algorithm, path=path)[0]
    assert status == 20


def test_empty_list_is_an_empty_clause(manager):
    s = ze.cnf_storage()
    s.add_clause([])
    w = ze.wcnf_storage()
    w.add_hard_clause([])
    for st in (s, w):
        assert [st.get_input_lit(i) for i in range(st.get_input_lits_count())] == [0]
        assert st.get_received_clauses_count() == 1


@pytest.mark.parametrize("lits, weight, reason", [
    ([-1], math.inf, "not finite"),
    ([-1], -math.inf, "not finite"),
    ([-1], math.nan, "NaN"),
    ([-1], -1.0, "negative"),
    ([2, 0, 3], 1.5, "literal 0"),
    ([-1], 2.0 ** 63, "beyond 2\\^63"),
    ([-1], 1e308, "beyond 2\\^63"),
    ([1, -2 ** 31], 1.0, "beyond the variable range"),
])
def test_bad_soft_clause_raises_and_keeps_the_storage(manager, lits, weight, reason):
    s = ze.wcnf_storage()
    s.add_hard_clause([1, 2])
    s.add_soft_clause([1], 2.5)
    before = s.to_string()
    with pytest.raises(ValueError, match=reason):
        s.add_soft_clause(lits, weight)
    assert s.to_string() == before and s.get_soft_clauses_count() == 1


# A literal -2^31 has no negation among 32-bit literals, and a weight limit
# of NaN would make every soft clause hard: each call raises and leaves the
# storage as it was.
@pytest.mark.parametrize("call", [
    lambda s: s.add_int(-2 ** 31),
    lambda s: s.add_clause([1, -2 ** 31]),
    lambda s: s.add_clauses([[1], [-2 ** 31, 2]]),
    lambda s: s.add_hard_clause([-2 ** 31]),
    lambda s: s.add_hard_clauses([[2], [-2 ** 31]]),
    lambda s: s.add_soft_clauses([[2], [-2 ** 31]], [1.0, 2.0]),
    lambda s: s.set_weight_limit(math.nan),
])
def test_bad_literal_or_weight_limit_raises_and_keeps_the_storage(manager, call):
    s = ze.wcnf_storage()
    s.add_hard_clause([1, 2])
    s.add_soft_clause([1], 2.5)
    before = s.to_string()
    with pytest.raises(ValueError):
        call(s)
    assert s.to_string() == before


# A stream whose last clause was never closed by 0 is refused by every
# algorithm (it was solved without that clause: [1] for "1 0 -1").
@pytest.mark.parametrize("algorithm", SAT_ALGORITHMS + ["msat"])
def test_unclosed_last_clause_is_refused(tmp_path, algorithm):
    s = ze.cnf_storage()
    s.add_clause([1])
    s.add_int(-1)
    s.set_variable_count(1)
    s.set_clause_count(1)
    assert run(tmp_path, algorithm, storage=s)[0] == 101
    assert "not closed by 0" in log_text(tmp_path)


SUBPROCESS_RUN = """
import sys, json
import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args
algorithm, folder, extra, hard, soft, limit, nvars = json.loads(sys.argv[1])
s = ze.wcnf_storage() if soft or limit else ze.cnf_storage()
if limit:
    s.set_weight_limit(limit)
for c in hard:
    s.add_clause(c)
for c, w in soft:
    s.add_soft_clause(c, w)
s.set_variable_count(nvars)
s.set_clause_count(len(hard) + len(soft))
m = ze.manager()
args = quiet_args(folder, **{algorithm + ".algorithm_enable": "true"})
args.update(extra)
assert m.init(args)
m.set_cnf_storage(s)
status = m.run()
w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
print(json.dumps([status, list(w.get_witness()) if w is not None else [], w.get_optimum_value() if w is not None else None]))
m.stop()
"""


def run_in_subprocess(tmp_path, algorithm, hard, soft=(), limit=None, nvars=None, extra=None):
    """run() in a child interpreter, so that a crash or a hang fails the test only."""
    import json, os, subprocess, sys
    if nvars is None:
        nvars = max(abs(l) for c in list(hard) + [c for c, _ in soft] for l in c)
    payload = json.dumps([algorithm, str(tmp_path), extra or {}, list(hard), [list(x) for x in soft], limit, nvars])
    env = dict(os.environ, PYTHONPATH=os.path.dirname(__file__) + os.pathsep + os.environ.get("PYTHONPATH", ""))
    r = subprocess.run([sys.executable, "-c", SUBPROCESS_RUN, payload], capture_output=True, text=True,
                       timeout=60, env=env)
    assert r.returncode == 0, r.stderr[-2000:]
    return json.loads(r.stdout.strip().splitlines()[-1])


# A variable index beyond what the solvers can hold is refused with a logged
# reason (glcs tried to create every variable up to it and ran out of memory).
@pytest.mark.parametrize("algorithm", SAT_ALGORITHMS + ["msat"])
def test_variable_beyond_the_supported_range_is_refused(tmp_path, algorithm):
    status = run_in_subprocess(tmp_path, algorithm, [[1, 2 ** 31 - 1], [-1]])[0]
    assert status == 101
    assert "ERROR" in log_text(tmp_path)


# Soft clauses at or above the storage's weight limit are hard; the soft ones
# below it are minimised (the search ran forever when a soft clause above the
# limit had been the heaviest of the storage).
@pytest.mark.parametrize("algorithm", [0, 1, 2, 5, 6])
@pytest.mark.parametrize("limit, hard, soft", [
    (2, [[1, 2]], [([-1], 3), ([-2], 1)]),
    (5, [[1, 2, 3]], [([-1], 7), ([-2], 4), ([-3], 2)]),
    (4, [[1, 2], [2, 3]], [([-2], 9), ([-1], 3), ([-3], 1), ([1, 3], 5)]),
])
def test_soft_clauses_above_the_weight_limit_are_hard(tmp_path, algorithm, limit, hard, soft):
    status, model, optimum = run_in_subprocess(tmp_path, "msat", hard, soft, limit=limit,
                                               extra={"msat.msat_algorithm_type": str(algorithm),
                                                      "msat.global_time_limit": "10"})
    as_hard = hard + [c for c, w in soft if w >= limit]
    as_soft = [(c, w) for c, w in soft if w < limit]
    n = max(abs(l) for c in hard + [c for c, _ in soft] for l in c)
    assert status == 30
    assert optimum == cost(model, as_hard, as_soft) == brute_force(n, as_hard, as_soft)


# A model has a value for every declared variable: cdst, glcs and msat
# answered only the variables the clauses use ([-1, -2] for five declared).
@pytest.mark.parametrize("algorithm", SAT_ALGORITHMS + ["msat"])
@pytest.mark.parametrize("route", ["storage", "file"])
@pytest.mark.parametrize("declared, clauses", [(5, [[-2]]), (4, [[1, -3], [3]]), (9, [[2, -4], [-2], [-3, 4]])],
                         ids=["unit", "two_clauses", "three_clauses"])
def test_model_covers_every_declared_variable(tmp_path, algorithm, route, declared, clauses):
    if route == "storage":
        s = ze.wcnf_storage() if algorithm == "msat" else ze.cnf_storage()
        for c in clauses:
            s.add_clause(c)
        s.set_variable_count(declared)
        s.set_clause_count(len(clauses))
        status, model, _ = run(tmp_path, algorithm, storage=s)
    else:
        path = tmp_path / ("d.wcnf" if algorithm == "msat" else "d.cnf")
        body = "".join("".join("%d " % l for l in c) + "0\n" for c in clauses)
        if algorithm == "msat":
            body = "".join("h " + "".join("%d " % l for l in c) + "0\n" for c in clauses)
        path.write_text("p %s %d %d\n%s" % ("wcnf" if algorithm == "msat" else "cnf", declared, len(clauses), body))
        status, model, _ = run(tmp_path, algorithm, path=path)
    assert status == (30 if algorithm == "msat" else 10)
    assert [abs(l) for l in model] == list(range(1, declared + 1))
    assert all(any(l in set(model) for l in c) for c in clauses)

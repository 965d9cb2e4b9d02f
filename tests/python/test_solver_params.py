"""Parameters set through the manager reach the solver on every input route:
a storage handed over from Python, a file, and values given at init or later
through set_params."""
import os
import time

import pytest

import palvex.zelkor_engine as ze
from conftest import DATA_DIR, log_text, quiet_args, SLOWDOWN


def pigeons(n):
    """n + 1 pigeons in n holes: unsatisfiable and far beyond a second of search for n = 11."""
    var = lambda p, h: p * n + h + 1
    clauses = [[var(p, h) for h in range(n)] for p in range(n + 1)]
    clauses += [[-var(p, h), -var(q, h)] for h in range(n) for p in range(n + 1) for q in range(p + 1, n + 1)]
    return (n + 1) * n, clauses


def hand_over(m, folder, algorithm, route, nvars, hard, soft=()):
    if route == "storage":
        s = ze.wcnf_storage() if algorithm == "msat" else ze.cnf_storage()
        s.add_clauses(hard)
        for c, w in soft:
            s.add_soft_clause(c, w)
        s.set_variable_count(nvars)
        s.set_clause_count(len(hard) + len(soft))
        m.set_cnf_storage(s)
        return
    path = folder / ("in.wcnf" if algorithm == "msat" else "in.cnf")
    if algorithm == "msat":
        lines = ["p wcnf %d %d" % (nvars, len(hard) + len(soft))] + ["h %s 0" % " ".join(map(str, c)) for c in hard]
        lines += ["%d %s 0" % (w, " ".join(map(str, c))) for c, w in soft]
    else:
        lines = ["p cnf %d %d" % (nvars, len(hard))] + ["%s 0" % " ".join(map(str, c)) for c in hard]
    path.write_text("\n".join(lines) + "\n")
    m.set_cnf_file(str(path))


TIME_LIMITS = {"cdst": "cdst.search_time_limit", "ksat": "ksat.search_time_limit",
               "glcs": "glcs.search_time_limit", "msat": "msat.global_time_limit"}


# Each route once and each way of setting once (a second per run).
@pytest.mark.parametrize("algorithm", TIME_LIMITS)
@pytest.mark.parametrize("route, given", [("storage", "init"), ("file", "set_params")])
def test_a_time_limit_ends_the_search(tmp_path, algorithm, route, given):
    nvars, hard = pigeons(11)
    limit = {TIME_LIMITS[algorithm]: "1"}
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{algorithm + ".algorithm_enable": "true"}, **(limit if given == "init" else {})))
    if given == "set_params":
        m.set_params(limit)
    hand_over(m, tmp_path, algorithm, route, nvars, hard, [([1], 1)] if algorithm == "msat" else [])
    start = time.monotonic()
    status = m.run()
    elapsed = time.monotonic() - start
    m.stop()
    # ksat's run fails when every instance ends without an answer, also when
    # all of them hit the time limit; the others time out.
    want = ze.result_status.error if algorithm == "ksat" else ze.result_status.timeout
    assert status == int(want)
    assert elapsed < 10 * SLOWDOWN


# The search type decides which algorithm runs, on both routes and both ways of
# setting it: MSU3 (3) refuses a weighted formula that the default CBLIN solves.
@pytest.mark.parametrize("route", ["storage", "file"])
@pytest.mark.parametrize("given", ["init", "set_params"])
def test_the_maxsat_search_type_is_the_one_run(tmp_path, route, given):
    answers = []
    for kind in ("1", "3"):
        folder = tmp_path / kind
        folder.mkdir()
        value = {"msat.msat_algorithm_type": kind}
        m = ze.manager()
        assert m.init(quiet_args(folder, **{"msat.algorithm_enable": "true"}, **(value if given == "init" else {})))
        if given == "set_params":
            m.set_params(value)
        hand_over(m, folder, "msat", route, 3, [[1, 2], [2, 3]], [([-1], 2), ([-2], 3), ([-3], 1)])
        status = m.run()
        answers.append((status, m.get_witness_data(ze.algorithm_type.msat).get_optimum_value()))
        m.stop()
    assert answers[0] == (int(ze.result_status.optimum), 3)
    assert answers[1][0] == int(ze.result_status.error)
    assert "algorithm MSU3 does not support weighted" in log_text(tmp_path / "3")


# A seed reaches the solver on both routes: the same seed gives the same model from
# a storage and from a file, and another seed another model (of the clauses).
@pytest.mark.parametrize("algorithm, key, seeds, extra", [
    ("cdst", "cdst.seed", ("0", "777"), {}),
    ("ksat", "ksat.seed", ("0", "777"), {}),
    ("glcs", "glcs.rand_seed", ("91648253", "777"), {"glcs.rand_var_freq": "0.05"}),
])
def test_a_seed_reaches_the_solver_on_both_routes(tmp_path, algorithm, key, seeds, extra):
    import random
    r = random.Random(3)
    nvars = 250
    clauses = [[r.choice([-1, 1]) * r.randint(1, nvars) for _ in range(3)] for _ in range(1000)]
    models = {}
    for seed in seeds:
        for route in ("storage", "file"):
            folder = tmp_path / (seed + route)
            folder.mkdir()
            m = ze.manager()
            assert m.init(quiet_args(folder, **{algorithm + ".algorithm_enable": "true", key: seed}, **extra))
            hand_over(m, folder, algorithm, route, nvars, clauses)
            assert m.run() == int(ze.result_status.sat)
            model = tuple(m.get_witness_data(getattr(ze.algorithm_type, algorithm)).get_witness())
            m.stop()
            true = set(model)
            assert all(any(l in true for l in c) for c in clauses)
            models[seed, route] = model
    for seed in seeds:
        assert models[seed, "storage"] == models[seed, "file"]
    assert models[seeds[0], "file"] != models[seeds[1], "file"]

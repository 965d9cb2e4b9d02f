"""manager.run as a user meets it: the input held now is the input solved
(Ctrl-C is tested for every algorithm in test_interrupt.py), another thread
cannot change what a run is using,
a run returns as soon as its algorithms have, and storages that cannot be
solved say why."""
import statistics
import threading
import time

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

SOLVERS = [ze.algorithm_type.cdst, ze.algorithm_type.glcs]


def storage_of(clauses, nvars, cls=ze.cnf_storage):
    s = cls()
    s.set_variable_count(nvars)
    s.set_clause_count(len(clauses))
    for c in clauses:
        s.add_clause(c)
    return s


def pigeonhole(holes):
    """holes + 1 pigeons into `holes` holes: unsatisfiable and hard for CDCL."""
    pigeons = holes + 1
    var = lambda p, h: p * holes + h + 1
    clauses = [[var(p, h) for h in range(holes)] for p in range(pigeons)]
    for h in range(holes):
        for p in range(pigeons):
            for q in range(p + 1, pigeons):
                clauses.append([-var(p, h), -var(q, h)])
    return clauses, pigeons * holes


def satisfied(witness, clauses):
    true_lits = set(witness)
    return all(any(l in true_lits for l in c) for c in clauses)


def make_manager(tmp_path, algorithm, **extra):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"%s.algorithm_enable" % algorithm.name: "true"}, **extra))
    return m


@pytest.mark.parametrize("algorithm", SOLVERS, ids=lambda a: a.name)
def test_released_storage_is_not_solved_again(tmp_path, algorithm):
    unsat = [[1], [-1]]
    sat = [[1, 2], [-1, 2], [-2, 3]]
    path = tmp_path / "sat.cnf"
    path.write_text("p cnf 3 3\n1 2 0\n-1 2 0\n-2 3 0\n")
    m = make_manager(tmp_path, algorithm)
    m.set_cnf_storage(storage_of(unsat, 1))
    assert m.run() == 20
    m.set_cnf_storage(None)
    m.set_cnf_file(str(path))
    assert m.run() == 10
    w = m.get_witness_data(algorithm)
    assert satisfied(list(w.get_witness()), sat)
    m.stop()


def test_calls_from_another_thread_during_a_run_are_refused(tmp_path):
    clauses, nvars = pigeonhole(11)
    # The run ends at cdst's one-second search limit.
    m = make_manager(tmp_path, ze.algorithm_type.cdst, **{"cdst.search_time_limit": "1"})
    storage = storage_of(clauses, nvars)
    m.set_cnf_storage(storage)
    outcome = {}
    worker = threading.Thread(target=lambda: outcome.setdefault("result", m.run()))
    worker.start()
    time.sleep(0.3)
    assert worker.is_alive()  # the interpreter lock is released: this thread runs meanwhile
    refused = [
        (lambda: m.set_params({"cdst.algorithm_enable": "false"}), "manager.set_params"),
        (lambda: m.set_cnf_storage(None), "manager.set_cnf_storage"),
        (lambda: m.get_witness_data(ze.algorithm_type.cdst), "manager.get_witness_data"),
        (lambda: m.run(), "manager.run"),
        (lambda: m.stop(), "manager.stop"),
        (lambda: storage.add_clause([1, 2]), "cnf_storage.add_clause"),
        (lambda: storage.set_clause_count(0), "cnf_storage.set_clause_count"),
    ]
    for call, name in refused:
        with pytest.raises(RuntimeError, match=name.replace(".", r"\.")):
            call()
    worker.join(timeout=30)
    assert not worker.is_alive()
    assert outcome["result"] in (0, 102)  # stopped at its limit, never UNSAT
    assert storage.get_clause_count() == len(clauses)  # nothing changed under the solver
    storage.add_clause([1, 2])  # idle again
    m.stop()


def test_small_runs_return_at_once(tmp_path):
    m = make_manager(tmp_path, ze.algorithm_type.cdst)
    m.set_cnf_storage(storage_of([[1, 2], [-1]], 2))
    times = []
    for _ in range(40):
        start = time.perf_counter()
        assert m.run() == 10
        times.append(time.perf_counter() - start)
    m.stop()
    # Waiting for the control thread's 100 ms tick would put the median near 50 ms;
    # a loaded two-core machine takes up to about 20 ms for a run that does not wait.
    assert statistics.median(times) < 0.035, times


@pytest.mark.parametrize("algorithm", SOLVERS, ids=lambda a: a.name)
def test_storages_that_cannot_be_solved_say_why(tmp_path, algorithm):
    cases = [
        ("header counts never set", lambda: unset_header(), 101, "storage header counts not set"),
        ("literal above the header", lambda: storage_of([[1, 3]], 2), 101,
         "wrong number of variables: vars from header(2) != received variable count(3)"),
        ("clause count off", lambda: wrong_clause_count(), 101, "wrong number of clauses"),
        ("soft clauses given to a SAT solver", lambda: weighted(), 10, "soft clauses are ignored"),
    ]
    for what, make, expected, message in cases:
        folder = tmp_path / what.replace(" ", "_")
        m = make_manager(folder, algorithm)
        m.set_cnf_storage(make())
        assert m.run() == expected, what
        m.stop()
        assert message in log_text(folder), what


def unset_header():
    s = ze.cnf_storage()
    s.add_clause([1, 2])
    return s


def wrong_clause_count():
    s = storage_of([[1, 2], [-1]], 2)
    s.set_clause_count(5)
    return s


def weighted():
    w = ze.wcnf_storage()
    w.set_variable_count(2)
    w.add_hard_clause([1, 2])
    w.add_soft_clause([-1], 3.0)
    w.set_clause_count(2)
    return w


@pytest.mark.parametrize("entries, built, inverses", [
    ({"X": 0, "Y": 1}, True, [["X", "Y"]]),
    ({"X": 1, "Y": 2}, False, [[]]),
    ({}, False, [[]]),
    ({"A": 0, "B": 0}, True, [["A", ""], ["B", ""]]),  # a shared index: one name wins, the other position stays empty
])
def test_set_var_map_takes_the_dict_and_build_judges_it(entries, built, inverses):
    v = ze.var_mapping()
    assert v.set_var_map(entries) is None
    assert v.get_var_map() == entries
    assert v.build_inverse_map() is built
    assert v.get_inverse_map() in inverses


def test_set_var_map_edge_cases():
    v = ze.var_mapping()
    v.set_var_map({})
    v.add_var("A", 0)
    assert v.build_inverse_map() is False  # an empty dict blocks the build
    v.clear_data()
    v.add_var("A", 0)
    assert v.build_inverse_map() is True
    for bad in ([("A", 0)], {"A": -1}, {1: 0}):
        with pytest.raises(TypeError):
            v.set_var_map(bad)
    assert v.get_var_map() == {"A": 0}


def set_in_cfg(m, folder, name, value):
    path = folder / "late.cfg"
    path.write_text("%s = %s\n" % (name, value))
    # a .cfg file is read by init only: a second manager reads it
    m.stop()
    fresh = ze.manager()
    assert fresh.init(quiet_args(folder, c=str(path), **{"msat.algorithm_enable": "true"}))
    return fresh


# msat.msat_algorithm_type 7 is in the table's range but names no search; a
# whole number beyond 32 bits is clamped to that maximum.
@pytest.mark.parametrize("route, value", [
    ("argument map", "7"),
    ("set_params", "7"),
    ("set_params", "99999999999"),
    ("JSON", 7),
    ("JSON", 99999999999),
    (".cfg file", "7"),
])
def test_an_algorithm_that_cannot_start_fails_the_run(tmp_path, route, value):
    """The run answers 101 (error), not the 0 of no answer, and the witness says
    so; an answer of an earlier run of the same manager does not stand in."""
    name = "msat.msat_algorithm_type"
    hard, soft = [[1, 2], [-1, 2], [-2, 3]], [[-2], [-3]]
    s = storage_of(hard, 3, ze.wcnf_storage)
    for c in soft:
        s.add_soft_clause(c, 1)
    extra = {name: value} if route == "argument map" else {}
    m = make_manager(tmp_path, ze.algorithm_type.msat, **extra)
    m.set_cnf_storage(s)
    if route != "argument map":
        m.set_params({name: "1"})
        assert m.run() == 30                       # an optimum first: cost 2 (x2, x3 forced)
        w = m.get_witness_data(ze.algorithm_type.msat)
        assert satisfied(list(w.get_witness()), hard) and w.get_optimum_value() == 2
        if route == "set_params":
            m.set_params({name: value})
        elif route == "JSON":
            assert m.set_params_from_json('{"%s": %d}' % (name, value))
        else:
            m = set_in_cfg(m, tmp_path, name, value)
            m.set_cnf_storage(s)
    assert m.run() == 101
    w = m.get_witness_data(ze.algorithm_type.msat)
    assert w.get_res_status() == ze.result_status.error and list(w.get_witness()) == []
    m.stop()
    assert "Invalid algorithm type (7)" in log_text(tmp_path)


# The input given last is the one solved: a file set after a storage replaces
# it (the old storage was solved again, and nothing said so), a storage set
# after a file replaces the file, and releasing the storage goes back to it.
# The storage forces variable 1 true, the file forces it false.
INPUT_ALGORITHMS = [ze.algorithm_type.cdst, ze.algorithm_type.glcs, ze.algorithm_type.ksat, ze.algorithm_type.msat]


def storage_forcing_true(algorithm):
    cls = ze.wcnf_storage if algorithm == ze.algorithm_type.msat else ze.cnf_storage
    return storage_of([[1], [1, 2]], 2, cls)


def file_forcing_false(tmp_path, algorithm):
    path = tmp_path / ("false.wcnf" if algorithm == ze.algorithm_type.msat else "false.cnf")
    path.write_text("p wcnf 2 2 10\n10 -1 0\n10 -1 2 0\n" if algorithm == ze.algorithm_type.msat
                    else "p cnf 2 2\n-1 0\n-1 2 0\n")
    return str(path)


@pytest.mark.parametrize("algorithm", INPUT_ALGORITHMS, ids=lambda a: a.name)
@pytest.mark.parametrize("steps, solved, said", [
    (["storage", "file"], "file", "replaces the CNF storage"),
    (["file", "storage"], "storage", "replaces the file"),
    (["storage", "file", "storage"], "storage", "replaces the file"),
    (["file", "storage", "release"], "file", "is the input again"),
], ids=["storage_then_file", "file_then_storage", "storage_file_storage", "storage_released"])
def test_the_input_given_last_is_solved(tmp_path, algorithm, steps, solved, said):
    m = make_manager(tmp_path, algorithm)
    path = file_forcing_false(tmp_path, algorithm)
    for step in steps:
        if step == "storage":
            m.set_cnf_storage(storage_forcing_true(algorithm))
        elif step == "file":
            m.set_cnf_file(path)
        else:
            m.set_cnf_storage(None)
    assert (m.get_cnf_storage() is None) == (solved == "file")
    status = m.run()
    w = m.get_witness_data(algorithm)
    value = list(w.get_witness())[0]
    m.stop()
    assert status in (10, 30)
    assert value == (1 if solved == "storage" else -1)
    assert said in log_text(tmp_path)


# run() answers an int; the status enum compares and converts with it.
def test_run_result_compares_with_the_status_enum(tmp_path):
    m = make_manager(tmp_path, ze.algorithm_type.cdst)
    m.set_cnf_storage(storage_of([[1, 2]], 2))
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.cdst)
    m.stop()
    assert status == ze.result_status.sat and ze.result_status.sat == status
    assert status != ze.result_status.unsat
    assert w.get_res_status() == 10 and ze.result_status(status) == ze.result_status.sat
    assert int(ze.result_status.sat) == 10 and ze.result_status(30) == ze.result_status.optimum
    assert {ze.result_status.sat: "yes"}[10] == "yes"   # equal values hash alike

"""A storage handed over without any clause is a formula that every
assignment satisfies: each SAT algorithm answers satisfiable, and msat the
optimum of cost 0, with a model of every declared variable (all four
answered 101). A storage that cannot be solved is refused with its reason in
the log (ksat said only "Failed to parse input CNF file <>")."""
import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

SAT_ALGORITHMS = ["cdst", "glcs", "ksat"]
ANSWER = {"cdst": 10, "glcs": 10, "ksat": 10, "msat": 30}


def run(folder, algorithm, storage):
    m = ze.manager()
    args = {"cdst.algorithm_enable": "false", algorithm + ".algorithm_enable": "true"}
    assert m.init(quiet_args(folder, **args))
    m.set_cnf_storage(storage)
    status = m.run()
    w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
    model = list(w.get_witness()) if w is not None else []
    value = w.get_optimum_value() if w is not None else None
    m.stop()
    return status, model, value, log_text(folder)


def storage(kind, declared, soft=()):
    s = ze.cnf_storage() if kind == "cnf" else ze.wcnf_storage()
    for clause, weight in soft:
        s.add_soft_clause(clause, weight)
    s.set_variable_count(declared)
    s.set_clause_count(len(soft))
    return s


INPUTS = {
    "cnf5": ("cnf", 5, ()),
    "wcnf5": ("wcnf", 5, ()),
    "cnf0": ("cnf", 0, ()),
    "wcnf_soft_only": ("wcnf", 3, (([1, -2], 4.0),)),   # no hard clause: satisfiable (msat searches it as usual)
}
CASES = [(a, i) for a in sorted(ANSWER) for i in INPUTS if not (a == "msat" and INPUTS[i][2])]


@pytest.mark.parametrize("algorithm, inputs", CASES)
def test_a_storage_without_clauses_is_satisfiable(tmp_path, algorithm, inputs):
    kind, declared, soft = INPUTS[inputs]
    status, model, value, text = run(tmp_path, algorithm, storage(kind, declared, soft))
    assert status == ANSWER[algorithm], text[-3000:]
    assert sorted(abs(l) for l in model) == list(range(1, declared + 1))
    if algorithm == "msat":
        assert value == 0


def unset_header():
    s = ze.cnf_storage()
    s.add_clause([1, -2])
    return s


def counted_but_absent():
    s = ze.cnf_storage()
    s.set_variable_count(4)
    s.set_clause_count(3)
    return s


@pytest.mark.parametrize("algorithm, make, reason", [
    (a, unset_header, "storage header counts not set") for a in SAT_ALGORITHMS] + [
    (a, counted_but_absent, "wrong number of clauses") for a in sorted(ANSWER)])
def test_an_unusable_storage_is_refused_with_its_reason(tmp_path, algorithm, make, reason):
    status, model, value, text = run(tmp_path, algorithm, make())
    assert status == int(ze.result_status.error)
    assert reason in text and "{ERROR}" in text


@pytest.mark.parametrize("algorithm", SAT_ALGORITHMS + ["msat"])
@pytest.mark.parametrize("text, sat", [
    ("p cnf 5 0\n", True),               # declared variables, no clause: every assignment is a model
    ("p cnf 1 1\n0\n", False),           # the empty clause alone
    ("p cnf 3 2\n1 0\n0\n", False),
], ids=["no-clause", "only-empty-clause", "with-empty-clause"])
def test_files_without_clauses_or_with_only_empty_ones(tmp_path, algorithm, text, sat):
    """The file route answers these as the storage route does (both were 101)."""
    path = tmp_path / "f.cnf"
    path.write_text(text)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"cdst.algorithm_enable": "false", algorithm + ".algorithm_enable": "true"}))
    m.set_cnf_file(str(path))
    status = m.run()
    w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
    model = list(w.get_witness()) if w is not None else []
    m.stop()
    if not sat:
        assert status == 20
    else:
        assert status == ANSWER[algorithm]
        assert sorted(abs(l) for l in model) == [1, 2, 3, 4, 5]

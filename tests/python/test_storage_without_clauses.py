"""A storage handed over without any clause is a formula that every
assignment satisfies: each SAT algorithm answers satisfiable with a model of
every declared variable. A storage that cannot be solved is refused with its
reason in the log (ksat said only "Failed to parse input CNF file <>")."""
import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

SAT_ALGORITHMS = ["cdst", "glcs", "ksat"]


def run(folder, algorithm, storage):
    m = ze.manager()
    args = {"cdst.algorithm_enable": "false", algorithm + ".algorithm_enable": "true"}
    assert m.init(quiet_args(folder, **args))
    m.set_cnf_storage(storage)
    status = m.run()
    w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
    model = list(w.get_witness()) if w is not None else []
    m.stop()
    return status, model, log_text(folder)


def storage(kind, declared, soft=()):
    s = ze.cnf_storage() if kind == "cnf" else ze.wcnf_storage()
    for clause, weight in soft:
        s.add_soft_clause(clause, weight)
    s.set_variable_count(declared)
    s.set_clause_count(len(soft))
    return s


@pytest.mark.parametrize("algorithm", SAT_ALGORITHMS)
@pytest.mark.parametrize("kind, declared, soft", [
    ("cnf", 5, ()),
    ("wcnf", 5, ()),
    ("cnf", 0, ()),
    ("wcnf", 3, (([1, -2], 4.0),)),     # soft clauses only: no hard clause to satisfy
], ids=["cnf5", "wcnf5", "cnf0", "wcnf_soft_only"])
def test_a_storage_without_clauses_is_satisfiable(tmp_path, algorithm, kind, declared, soft):
    status, model, text = run(tmp_path, algorithm, storage(kind, declared, soft))
    assert status == int(ze.result_status.sat), text[-3000:]
    assert sorted(abs(l) for l in model) == list(range(1, declared + 1))


def unset_header():
    s = ze.cnf_storage()
    s.add_clause([1, -2])
    return s


def counted_but_absent():
    s = ze.cnf_storage()
    s.set_variable_count(4)
    s.set_clause_count(3)
    return s


@pytest.mark.parametrize("algorithm", SAT_ALGORITHMS)
@pytest.mark.parametrize("make, reason", [
    (unset_header, "storage header counts not set"),
    (counted_but_absent, "wrong number of clauses"),
], ids=["unset_header", "counted_but_absent"])
def test_an_unusable_storage_is_refused_with_its_reason(tmp_path, algorithm, make, reason):
    status, model, text = run(tmp_path, algorithm, make())
    assert status == int(ze.result_status.error)
    assert reason in text and "{ERROR}" in text

"""cdst with its internal checks of proofs on (`cdst.check_internal` and `cdst.check_proof`) withdrew the
right answer 20 for a formula holding an empty clause: the LRAT checker counted the empty input clause
among the live clauses, the end of the run finalized only an empty clause the engine had learned, and
the final check ("Finalize check failed") turned 20 into 101. The unsatisfiability of such a formula is
the empty clause itself."""
import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args


def run(folder, clauses, n, lrat_checker, lrat):
    m = ze.manager()
    assert m.init(quiet_args(folder, **{"cdst.algorithm_enable": "true", "cdst.check_internal": "true",
                                        "cdst.check_proof": "true", "cdst.check_proof_lrat": lrat_checker,
                                        "cdst.lrat_use": lrat}))
    s = ze.cnf_storage()
    for c in clauses:
        s.add_clause(c)
    s.set_variable_count(n)
    s.set_clause_count(len(clauses))
    m.set_cnf_storage(s)
    status = m.run()
    m.stop()
    return status, [l for l in log_text(folder).splitlines() if "{ERROR}" in l]


@pytest.mark.parametrize("lrat_checker, lrat", [("true", "false"), ("true", "true"), ("false", "false")])
@pytest.mark.parametrize("clauses", [
    [[]], [[], []], [[1], []], [[1, 2], [], [-1]], [[1, -2], [2, 3], []],
    [[1], [-1]], [[1], [-1], []],                    # unsatisfiable before the empty clause arrives
], ids=["empty", "two-empty", "unit-then-empty", "empty-between", "empty-last", "units", "units-then-empty"])
def test_an_empty_input_clause_is_answered_unsatisfiable_with_every_check_passing(tmp_path, clauses, lrat_checker,
                                                                                   lrat):
    status, errors = run(tmp_path, clauses, 3, lrat_checker, lrat)
    assert status == 20 and not errors, errors


def test_a_satisfiable_formula_still_passes_the_checks(tmp_path):
    status, errors = run(tmp_path, [[1, 2], [-1, 3], [-3]], 3, "true", "false")
    assert status == 10 and not errors, errors

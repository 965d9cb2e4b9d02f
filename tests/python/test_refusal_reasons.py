"""A refused input or setting says why, where the person running the program sees it.

With the console sink off, error lines go to standard error; parameters that
no table registers, or values that do not parse, are logged with the key and
the value; an explicit configuration file that is missing fails init; the
LinearSolver's own messages reach the console without any manager.
"""
import os
import subprocess
import sys

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args, log_text


def wrong_header_storage():
    s = ze.cnf_storage()
    s.add_clause([1, 2])
    s.set_variable_count(2)
    s.set_clause_count(5)
    return s


@pytest.mark.parametrize("algorithm, give, reason", [
    ("cdst", lambda m, d: m.set_cnf_storage(wrong_header_storage()), "wrong number of clauses"),
    ("glcs", lambda m, d: m.set_cnf_file(str(d / "absent.cnf")), "absent.cnf"),
    ("msat", lambda m, d: m.set_cnf_file(str(d / "absent.wcnf")), "absent.wcnf"),
    ("trvs", lambda m, d: None, "absent.lp"),
])
def test_refusal_reason_reaches_stderr_with_the_console_off(tmp_path, capfd, algorithm, give, reason):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{algorithm + ".algorithm_enable": "true",
                                          "input_lp_file": str(tmp_path / "absent.lp")}))
    give(m, tmp_path)
    capfd.readouterr()
    assert m.run() == 101
    m.stop()
    out, err = capfd.readouterr()
    assert reason in err and "{ERROR}" in err
    assert out == ""                      # the console itself stays quiet


@pytest.mark.parametrize("key, value, call", [
    ("no.such_key", "v123", "init"),
    ("cdst.search_time_limit", "abc", "init"),
    ("ksat.seed", "12x", "set_params"),
    ("cdst.algorithm_enable", "maybe", "set_params"),
])
def test_unknown_key_or_bad_value_is_logged_with_both(tmp_path, key, value, call):
    m = ze.manager()
    if call == "init":
        assert m.init(quiet_args(tmp_path, **{key: value}))
    else:
        assert m.init(quiet_args(tmp_path))
        assert m.set_params({key: value})
    m.stop()
    lines = [l for l in log_text(tmp_path).splitlines() if "{WARNG}" in l and key in l and value in l]
    assert lines, log_text(tmp_path)[-3000:]


def test_missing_configuration_file_fails_init(tmp_path):
    m = ze.manager()
    assert not m.init(quiet_args(tmp_path, c=str(tmp_path / "missing.cfg")))
    cfg = tmp_path / "there.cfg"
    cfg.write_text("# configuration parameters\nksat.seed = 7\n")
    assert m.init(quiet_args(tmp_path, c=str(cfg)))
    m.stop()


ALONE = r"""
import sys
from palvex.zelkor_engine import tarvos
s = tarvos.LinearSolver()
s.setOptionValue("output_flag", sys.argv[2] == "on")
print("status", s.readModel(sys.argv[1]), flush=True)
"""


@pytest.mark.parametrize("flag", ["on", "off"])
def test_linear_solver_speaks_without_a_manager(tmp_path, flag):
    missing = str(tmp_path / "missing.mps")
    r = subprocess.run([sys.executable, "-c", ALONE, missing, flag], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert "kError" in r.stdout
    said = r.stdout.replace("status", "", 1) + r.stderr
    assert (missing in said) == (flag == "on"), said


def storage_of(clauses, weighted):
    s = ze.wcnf_storage() if weighted else ze.cnf_storage()
    for c in clauses:
        (s.add_hard_clause if weighted else s.add_clause)(c)
    s.set_variable_count(max(abs(l) for c in clauses for l in c))
    s.set_clause_count(len(clauses))
    return s


# what get_witness_data answers after a run: (status, has a model), or None for no record
WITNESS = {
    ("cdst", "sat"): ("sat", True), ("glcs", "sat"): ("sat", True),
    ("ksat", "sat"): ("sat", True), ("msat", "sat"): ("optimum", True),
    ("cdst", "unsat"): ("unsat", False), ("glcs", "unsat"): ("unsat", False),
    ("ksat", "unsat"): None, ("msat", "unsat"): ("unsat", False),
    ("cdst", "refused"): ("error", False), ("glcs", "refused"): ("error", False),
    ("ksat", "refused"): None, ("msat", "refused"): ("error", False),
}
OUTCOME_INPUT = {"sat": [[1, 2], [-1, -2]], "unsat": [[1], [-1, 2], [-2]], "refused": None}


@pytest.mark.parametrize("algorithm, outcome", sorted(WITNESS))
def test_witness_status_tells_how_the_run_ended(tmp_path, algorithm, outcome):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{algorithm + ".algorithm_enable": "true"}))
    clauses = OUTCOME_INPUT[outcome]
    if clauses is None:
        m.set_cnf_file(str(tmp_path / "absent.cnf"))
    else:
        m.set_cnf_storage(storage_of(clauses, algorithm == "msat"))
    status = m.run()
    w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
    expected = WITNESS[(algorithm, outcome)]
    if expected is None:
        assert w is None
    else:
        name, has_model = expected
        assert w.get_res_status() == getattr(ze.result_status, name)
        assert int(w.get_res_status()) == status
        model = set(w.get_witness())
        assert bool(model) == has_model
        if has_model:
            assert all(any(l in model for l in c) for c in clauses)
    m.stop()


@pytest.mark.parametrize("text, status, line", [
    # The header error shows the position text in its in-line form.
    ("p  cnf 2 1\n1 2 0\n", 101, "Parsing DIMACS header: instead of <p cnf> there is unexpected char < >. __ Info: "
                                 "{Line number <1>; pos in line <0>; file global pos <2>;"),
    # The last clause without its closing 0: the number reader reports the end, the clause is closed and counted.
    ("p cnf 2 1\n1 2", 10, "Parse error (parseInt)! {1..9} Unexpected char: "),
], ids=["header", "unclosed-last-clause"])
def test_glcs_own_reader_messages(tmp_path, text, status, line):
    path = tmp_path / "g.cnf"
    path.write_text(text)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"cdst.algorithm_enable": "false", "glcs.algorithm_enable": "true",
                                          "glcs.univ_cnf_parser_use": "false"}))
    m.set_cnf_file(str(path))
    assert m.run() == status
    m.stop()
    assert line in log_text(tmp_path)

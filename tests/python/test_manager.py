"""The manager: life cycle, parameters, configuration files, CNF storages."""
import itertools
import os
import subprocess

import pytest

import palvex.zelkor_engine as ze
from conftest import DATA_DIR, log_text, quiet_args


def test_new_manager_answers_empty():
    m = ze.manager()
    assert m.get_witness_data(ze.algorithm_type.cdst) is None
    assert m.get_cnf_storage() is None
    assert m.get_witness_interpreter() is None
    assert m.run() == 0


def test_init_twice_and_argument_types(tmp_path):
    m = ze.manager()
    with pytest.raises(TypeError):
        m.init({"c": 1})
    with pytest.raises(TypeError):
        m.init({"c": None})
    assert m.init(quiet_args(tmp_path))
    assert m.init({"arg0": "ignored", "bad": "x"})   # second init does nothing
    assert m.run() == 0                               # no algorithm enabled
    m.stop()


def test_params_config_file_round_trip(tmp_path):
    cfg = str(tmp_path / "saved.cfg")
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    assert m.set_params({})
    assert m.set_params({"input_cnf_file": "some.cnf", "msat.algorithm_enable": "true", "unknown_key": "1"})
    assert m.set_params_from_json('{"show_var_mapping": true, "input_lp_file": "m.lp"}')
    assert not m.set_params_from_json("")
    assert not m.set_params_from_json('{"no_such_parameter": 1}')
    assert m.save_config_file(cfg, True)
    (tmp_path / "blocker").write_text("x")
    assert not m.save_config_file(str(tmp_path / "blocker" / "dir" / "x.cfg"), False)
    assert m.save_config_file(str(tmp_path / "new" / "dir" / "x.cfg"), False)
    m.stop()
    with open(cfg) as f:
        saved = f.read().splitlines()
    assert saved[0] == "# configuration parameters"
    values = {l.split(" = ")[0]: l.split(" = ")[1].split("\t")[0].strip("\"") for l in saved[1:] if " = " in l}
    assert values["input_cnf_file"] == "some.cnf"
    assert values["input_lp_file"] == "m.lp"
    assert values["show_var_mapping"] == "true"
    assert values["msat.algorithm_enable"] == "true"
    assert values["py_module_mode"] == "true"

    # Loading the file again gives the same values.
    cfg2 = str(tmp_path / "again.cfg")
    g = ze.manager()
    assert g.init(quiet_args(tmp_path, c=cfg))
    assert g.save_config_file(cfg2, True)
    g.stop()
    with open(cfg2) as f:
        assert f.read().splitlines() == saved


def test_stop_twice_one_closing_banner_then_init_again(tmp_path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    m.stop()
    m.stop()
    assert log_text(tmp_path).count("finished. Pid") == 1
    assert m.run() == 0
    assert m.get_witness_data(ze.algorithm_type.cdst) is None
    assert m.init(quiet_args(tmp_path))
    assert m.run() == 0
    m.stop()


@pytest.mark.parametrize("code", ["cdst", "glcs", "ksat", "msat", "linr", "trvs"])
def test_every_algorithm_without_input_reports_error(tmp_path, code):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"%s.algorithm_enable" % code: "true"}))
    assert m.run() == int(ze.result_status.error)
    if code in ze.algorithm_type.__members__:
        kind = ze.algorithm_type.__members__[code]
        w = m.get_witness_data(kind)
        assert w is None or w.is_empty()   # no answer record, or an empty one
        assert m.get_witness_data(kind) is w
        m.stop()
        assert m.get_witness_data(kind) is None
    else:
        m.stop()


def test_ksat_solves_a_file(tmp_path):
    cnf = tmp_path / "php.cnf"
    holes = 4
    var = lambda p, h: p * holes + h + 1
    clauses = [[var(p, h) for h in range(holes)] for p in range(holes + 1)]
    clauses += [[-var(p, h), -var(q, h)] for h in range(holes) for p in range(holes + 1) for q in range(p + 1, holes + 1)]
    cnf.write_text("p cnf %d %d\n" % ((holes + 1) * holes, len(clauses)) + "".join(" ".join(map(str, c)) + " 0\n" for c in clauses))
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"ksat.algorithm_enable": "true"}))
    m.set_cnf_file(str(cnf))
    assert m.run() == int(ze.result_status.unsat)
    m.stop()


def test_storage_identity(manager):
    for cls in (ze.cnf_storage, ze.wcnf_storage):
        s = cls()
        manager.set_cnf_storage(s)
        back = manager.get_cnf_storage()
        assert back is s and type(back) is cls
    manager.set_cnf_storage(None)
    assert manager.get_cnf_storage() is None


def test_interpreter_kept_and_message(tmp_path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, witness_interpreter_use="true"))
    wi = ze.witness_interpreter()
    m.set_witness_interpreter(wi)
    assert m.get_witness_interpreter() is wi
    m.set_witness_interpreter(None)
    assert m.run() == 0
    m.stop()
    assert "Witness interpreter not specified." in log_text(tmp_path)


def brute_force_sat(nvars, clauses):
    for bits in itertools.product((False, True), repeat=nvars):
        if all(any(bits[abs(l) - 1] == (l > 0) for l in c) for c in clauses):
            return True
    return False


@pytest.mark.parametrize("clauses", [
    [[1, -2], [2, 3], [-1, -3], [-3, 2]],
    [[1], [-1, 2], [-2]],
    [[1, 2, 3], [-1, -2], [-2, -3], [-1, -3], [1, -2, 3], [-1, 2]],
])
def test_storage_saved_from_python_is_read_by_minisat(manager, tmp_path, clauses):
    nvars = max(abs(l) for c in clauses for l in c)
    s = ze.cnf_storage()
    for c in clauses:
        s.add_clause(c)
    s.set_variable_count(nvars)
    s.set_clause_count(len(clauses))
    assert s.check_counters("")
    base = str(tmp_path / "py_built")
    assert s.save_to_file(base, ze.input_data_format.cnf, None)
    result = subprocess.run(["/usr/bin/minisat", base + ".cnf", str(tmp_path / "out.txt")],
                            capture_output=True)
    expected = brute_force_sat(nvars, clauses)
    assert result.returncode == (10 if expected else 20)
    if expected:
        model = [int(x) for x in open(tmp_path / "out.txt").read().split()[1:] if x != "0"]
        assert all(any(l in model for l in c) for c in clauses)


def test_cnf_file_from_the_data_folder_is_handed_over(tmp_path):
    path = os.path.join(DATA_DIR, "sat", "sat", "aim", "aim-100-1_6-yes1-1.cnf")
    assert os.path.exists(path)
    m = ze.manager()
    m.set_cnf_file(path)
    assert m.init(quiet_args(tmp_path, cnf="ignored.cnf", **{"glcs.algorithm_enable": "true"}))
    assert m.run() == int(ze.result_status.sat)
    m.stop()
    assert "Unregistered parameter: cnf" in log_text(tmp_path)


def test_default_config_file_is_read_and_arguments_win(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "zelkor_engine.cfg").write_text(
        "input_lp_file = from_cfg.lp\ninput_cnf_file = from_cfg.cnf\n")
    m = ze.manager()
    args = quiet_args(tmp_path, input_cnf_file="from_args.cnf")
    del args["c"]
    assert m.init(args)
    assert m.save_config_file(str(tmp_path / "out.cfg"), False)
    m.stop()
    text = (tmp_path / "out.cfg").read_text()
    assert "from_cfg.lp" in text and "from_args.cnf" in text and "from_cfg.cnf" not in text

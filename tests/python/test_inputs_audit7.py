"""Inputs that were dropped or taken without a word: a JSON member that names
no parameter, a prefatory value that names no variable, a thread count the
engine's task scheduler of the thread does not have (refused with the reason
only in the engine's log, which the modelling package keeps off), and an
item of a modelling variable asked with the wrong index values (a TypeError
without a message)."""
import os
import subprocess
import sys
import textwrap

import numpy as np

import pytest

import palvex.zelkor_engine as ze
from palvex.fm_encoder import Model
from conftest import quiet_args, log_text


def saved_value(manager, folder, key):
    path = os.path.join(str(folder), "saved.cfg")
    assert manager.save_config_file(path, False)
    with open(path) as f:
        for line in f:
            if line.startswith(key + " = "):
                return line.split(" = ", 1)[1].strip()
    raise KeyError(key)


# (message, result, misspelt members named, ksat.seed afterwards)
JSON_CASES = {
    "only a misspelt name": ('{"ksat.sed": 9}', False, ["ksat.sed"], "0"),
    "beside a good one": ('{"ksat.seed": 7, "ksat.seeds": 9}', True, ["ksat.seeds"], "7"),
    "prefix left out": ('{"seed": 5, "ksat.seed": 6}', True, ["seed"], "6"),
    "all registered": ('{"ksat.seed": 8, "cdst.algorithm_enable": "true"}', True, [], "8"),
}


@pytest.mark.parametrize("case", list(JSON_CASES))
def test_a_json_member_that_names_no_parameter_is_named(tmp_path, case):
    text, result, named, seed = JSON_CASES[case]
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    assert m.set_params_from_json(text) == result
    assert saved_value(m, tmp_path, "ksat.seed") == seed
    m.stop()
    log = log_text(tmp_path)
    said = [l for l in log.splitlines() if "is not a registered parameter" in l]
    assert len(said) == len(named), said
    for name in named:
        assert any("{WARNG}" in l and "JSON member <%s>" % name in l for l in said), said


# (call, value, what the refusal says)
PREFATORY_CASES = {
    "zero": ("insert_prefatory_value", 0, "prefatory value 0 names no variable"),
    "lowest int": ("insert_prefatory_value", -2 ** 31, "prefatory value -2147483648 is beyond the variable range"),
    "zero in a list": ("add_prefatory_values", [3, 0], "prefatory value 0 at position 1 names no variable"),
    "lowest int in a list": ("add_prefatory_values", [-2 ** 31], "-2147483648 at position 0 is beyond"),
}


@pytest.mark.parametrize("case", list(PREFATORY_CASES))
@pytest.mark.parametrize("kind", ["cnf_storage", "wcnf_storage"])
def test_a_prefatory_value_that_names_no_variable_is_refused(manager, case, kind):
    method, value, reason = PREFATORY_CASES[case]
    s = getattr(ze, kind)()
    assert s.insert_prefatory_value(-2)
    with pytest.raises(ValueError, match=reason):
        getattr(s, method)(value)
    assert s.get_prefatory_values() == [-2]      # a refused list leaves nothing behind
    assert s.add_prefatory_values([5, -7]) and s.get_prefatory_values() == [-2, 5, -7]


def test_a_preliminary_value_of_variable_zero_is_refused_after_a_build(tmp_path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"cdst.algorithm_enable": "true", "cdst.prefatory_use": "true"}))
    md = Model(m, "pf")
    x = md.create_variables("x", k=2)
    md.add_constraint(x[0] | x[1])
    assert md.build_cnf()
    with pytest.raises(ValueError, match="prefatory value 0 names no variable"):
        md.add_preliminary_var_value(0)
    md.add_preliminary_var_value(1, True)
    assert m.get_cnf_storage().get_prefatory_values() == [-1]
    assert m.run() == 10
    m.stop()
    assert "Invalid literal <0>" not in log_text(tmp_path)


THREADS = textwrap.dedent(r"""
    import json, sys, threading
    import palvex.zelkor_engine as ze
    from palvex.fm_encoder.linear_parser2.model import LinearModel as Model2, VariableType as T2
    from palvex.fm_encoder.linear_parser.linear_model import LinearModel as Model1, VariableType as T1

    def solve(interface, **options):
        if interface == 2:
            m = Model2(**options)
            x = m.get_variable("x", T2.REAL, 0, 10, i=2)
            m.add_target(x[:].sum() - x[1], False)
        else:
            m = Model1(**options)
            x = m.get_variables("x", T1.REAL, 0, 10, i=2)
            m.add_target(x[0], False)
        try:
            m.solve()
            return ["solved", m.get_result("x").tolist()]
        except Exception as e:
            return [type(e).__name__, str(e)]

    out = []
    def work():
        interface = int(sys.argv[1])
        out.append(solve(interface, threads=2))
        out.append(solve(interface, threads=3))
        out.append(solve(interface))                 # automatic: whatever the scheduler has
        ze.tarvos.LinearSolver.resetGlobalScheduler(True)
        out.append(solve(interface, threads=3))
    t = threading.Thread(target=work)                # a thread of its own: a scheduler of its own
    t.start(); t.join()
    print(json.dumps(out))
""")


@pytest.mark.parametrize("interface", [1, 2])
def test_a_thread_count_the_scheduler_does_not_have_is_named(interface):
    r = subprocess.run([sys.executable, "-c", THREADS, str(interface)], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr[-3000:]
    import json
    first, refused, automatic, after_reset = json.loads(r.stdout.strip().splitlines()[-1])
    assert first[0] == "solved" and first[1][0] == 10.0      # the target is x[0], maximised over [0, 10]
    assert refused[0] == "SolverError"
    assert "threads = 3 differs from the number of threads of the engine's task scheduler" in refused[1]
    assert "resetGlobalScheduler" in refused[1]
    assert automatic[0] == "solved" and automatic[1][0] == 10.0
    assert after_reset[0] == "solved" and after_reset[1][0] == 10.0


@pytest.mark.parametrize("item, shown", [
    (lambda x, y: ~x[1.0], "Item x(1.0) of variable x: 1 index value(s) (k) are expected, each an int, not 1 (float)"),
    (lambda x, y: ~x[1, 0], "Item x(1,0) of variable x: 1 index value(s) (k) are expected, each an int, not 2"),
    (lambda x, y: x[0] | ~y[1], "Item y(1) of variable y: 2 index value(s) (a, b) are expected, each an int, not 1"),
], ids=["float", "one_too_many", "one_too_few"])
def test_an_item_asked_with_the_wrong_index_values_says_what_it_needs(tmp_path, item, shown):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    md = Model(m, "items")
    x = md.create_variables("x", k=3)
    y = md.create_variables("y", a=2, b=2)
    with pytest.raises(TypeError) as e:
        md.add_constraint(item(x, y))
    assert shown in str(e.value)
    m.stop()


# (option, value, what the refusal says): the engine tells why only in its log, which the
# linear models keep off
OPTION_CASES = {
    "unknown name": ("time_limt", 10.0, "the solver has no option of that name"),
    "float32 for a float": ("time_limit", np.float32(1.5), "takes a float, and np.float32(1.5) (float32) is none"),
    "float for an int": ("threads", 2.0, "takes an int, and 2.0 (float) is none"),
    "int for a bool": ("output_flag", 1, "takes a bool, and 1 (int) is none"),
    "below the range": ("time_limit", -1.0, "lies outside the values it allows; it keeps inf"),
    "word it does not know": ("presolve", "maybe", "takes a text, and 'maybe' (str) is none"),
}


@pytest.mark.parametrize("case", list(OPTION_CASES))
@pytest.mark.parametrize("interface", ["linear_parser", "linear_parser2"])
def test_a_refused_option_of_a_linear_model_says_why(case, interface):
    import importlib
    name, value, reason = OPTION_CASES[case]
    model = importlib.import_module("palvex.fm_encoder." + interface + (".model" if interface == "linear_parser2"
                                                                          else ".linear_model")).LinearModel
    with pytest.raises(ValueError) as e:
        model(**{name: value})
    assert str(e.value).startswith("The solver refused the option " + name + " = " + repr(value) + ": ")
    assert reason in str(e.value)
    model(mip_rel_gap=np.float64(0.1), threads=np.int64(0), output_flag=np.bool_(True))   # NumPy scalars that fit


HAS_ENCODER = hasattr(ze.manager, "create_formula_encoder")


@pytest.mark.parametrize("use_encoder", [False, True] if HAS_ENCODER else [False])
@pytest.mark.parametrize("minimization", [True, False, "False", "min", b"True", None, 2, 0.0, np.bool_(False),
                                          np.int64(1)], ids=repr)
def test_the_direction_of_a_soft_constraint_is_its_truth_value_on_both_back_ends(tmp_path, use_encoder,
                                                                                 minimization):
    """x0 + x1 over x0 | x1: minimised, exactly one is true; maximised, both. A text as the direction
    was written into the evaluated formula ("False" read as False, "min" as the builtin) on one back
    end and refused on the other."""
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true"}))
    try:
        md = Model(m, "direction", use_formula_encoder=use_encoder)
        x = md.create_variables("x", k=2)
        md.add_constraint(x[0] | x[1])
        if isinstance(minimization, (str, bytes)):
            with pytest.raises(TypeError, match="Minimization of a soft constraint must be a bool, not "):
                md.add_soft_constraint(x[0] + x[1], weight=1, minimization=minimization)
            return
        md.add_soft_constraint(x[0] + x[1], weight=1, minimization=minimization)
        assert md.build_wcnf()
        mapping = md.get_var_mapping().get_var_map()
        assert m.run() == 30
        model = set(m.get_witness_data(ze.algorithm_type.msat).get_witness())
    finally:
        m.stop()
    true = sum(mapping["x[%d]" % k] in model for k in range(2))
    assert true == (1 if minimization else 2)

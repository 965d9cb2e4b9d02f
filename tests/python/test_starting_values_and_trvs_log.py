"""Things the framework's log must say: a starting value of a DIMACS file
that has no variable behind it (the lowest int32, or a variable beyond the
formula's), a MIP that the options send down the continuous path of the
linear engine, and an output file of that engine that could not be written.
The answers themselves stay those of the solve."""
import itertools

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args, log_text

SAT, OPTIMUM = 10, 30


def brute_force_sat(nvars, clauses):
    return any(all(any((lit > 0) == bits[abs(lit) - 1] for lit in c) for c in clauses)
               for bits in itertools.product([False, True], repeat=nvars))


# (prefatory line, what the log says about it)
STARTING_VALUES = {
    "lowest int32": ("c pf -2147483648 -1\n", "Prefatory value (-2147483648) is beyond the variable range."),
    "beyond the variables": ("c pf -1 7\n", "Prefatory values (count = 1) name no variable of the formula"),
    "both": ("c pf -2147483648 2 -9\n", "Prefatory value (-2147483648) is beyond the variable range."),
}


@pytest.mark.parametrize("universal", ["true", "false"])
@pytest.mark.parametrize("name", list(STARTING_VALUES))
def test_a_starting_value_without_a_variable_is_named_and_the_run_answers(tmp_path, name, universal):
    line, said = STARTING_VALUES[name]
    clauses = [[1, 2], [-1, -2], [2, 3], [-3, 1, 2]]
    path = tmp_path / "f.cnf"
    path.write_text(line + "p cnf 3 4\n" + "".join(" ".join(map(str, c)) + " 0\n" for c in clauses))
    assert brute_force_sat(3, clauses)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"cdst.algorithm_enable": "true", "cdst.prefatory_use": "true",
                                          "cdst.univ_cnf_parser_use": universal}))
    m.set_cnf_file(str(path))
    status = m.run()
    m.stop()
    log = log_text(tmp_path)
    assert status == SAT
    assert "Invalid literal" not in log
    if universal == "true":  # the solver's own reader takes no starting values
        assert said in log, log


# max x + y, 2x + 2y <= 3, x and y integer: the MIP optimum is 1, the relaxation's 1.5
SMALL_MIP = ("Maximize\n obj: x + y\nSubject To\n c1: 2 x + 2 y <= 3\nBounds\n 0 <= x <= 10\n"
             " 0 <= y <= 10\nGeneral\n x y\nEnd\n")

# (parameters, what the log says; None: solved as a MIP, nothing said)
RELAXED = {
    "simplex": ({"trvs.solver": "simplex"}, "{WARNG} |[trvs] Solving LP relaxation since solver = simplex"),
    "solve_relaxation": ({"trvs.solve_relaxation": "true"},
                         "{WARNG} |[trvs] Solving LP relaxation since solve_relaxation is true:"),
    "as a MIP": ({}, None),
}


def run_trvs(tmp_path, **params):
    path = tmp_path / "small.lp"
    path.write_text(SMALL_MIP)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"trvs.algorithm_enable": "true", "trvs.output_flag": "false",
                                          "input_lp_file": str(path)}, **params))
    status = m.run()
    m.stop()
    return status, log_text(tmp_path)


@pytest.mark.parametrize("name", list(RELAXED))
def test_a_mip_solved_as_its_relaxation_is_said_with_the_output_off(tmp_path, name):
    params, said = RELAXED[name]
    status, log = run_trvs(tmp_path, **params)
    assert status == OPTIMUM
    if said:
        assert said in log, log
    else:
        assert "relaxation since" not in log


@pytest.mark.parametrize("param", ["trvs.solution_file", "trvs.write_model_file"])
def test_an_output_file_that_cannot_be_written_is_said(tmp_path, param):
    target = str(tmp_path / "missing_dir" / "out.txt")
    status, log = run_trvs(tmp_path, **{param: target})
    assert status == OPTIMUM
    what = "solution" if param == "trvs.solution_file" else "model"
    assert "{ERROR} |[trvs] Writing the %s file failed: <%s>" % (what, target) in log, log

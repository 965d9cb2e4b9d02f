"""Registered parameter rows of the framework LP solver and the formula
encoder, read back from a saved configuration: keys, defaults, descriptions
and, for the integers, the ranges values are clamped into."""
import re

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args

# key: (default, description[, minimum, maximum])
LINR = {
    "linr.algorithm_enable": ("false", "Enable/disable ZK linear solver"),
    "linr.show_basis": ("false", "Show basis in simplex method"),
    "linr.show_input_data": ("true", "Show input data in simplex method"),
    "linr.show_solving": ("false", "Show solving in simplex method"),
    "linr.solution_verify": ("false", "Verify (check) solution after solving"),
    "linr.show_result_stat": ("false", "Show resulting statistics and solution of simplex method"),
    "linr.iteration_limit": ("10000000", "iterations ", 1, 100000000),
    "linr.show_solving_frequency": ("1000", "Frequency of displaying solution iterations (1 = every iteration)",
                                    1, 1000000),
    "linr.simplex_mode": ("1", "Simplex algorithm mode: 0 = prime; 1 = big-M ", 0, 10),
    "linr.verbose_level": ("0", "Verbose level for log messages", 0, 3),
}

ENCD = {
    "encd.encoder_enable": ("true", "Enable/disable ZK encoder"),
    "encd.result_to_file": ("false", "Saving W/CNF result to file (in <logs> folder)"),
    "encd.var_indexes_to_file": ("false", "Saving indexes of variables to file (in <logs> folder)"),
    "encd.constraint_ids_to_file": ("false", "Saving constraint identifiers to file (in <logs> folder)"),
    "encd.hard_constr_to_file": ("false", "Saving hard constraints to file (in <logs> folder)"),
    "encd.soft_constr_to_file": ("false", "Saving soft constraints to file (in <logs> folder)"),
    "encd.enable_simplification": ("false", "Enable/disable formula simplification"),
    "encd.enable_tseytin": ("true", "Enable/disable Tseytin transformation for formula"),
    "encd.debug_mode_use": ("false", "Force use of debug mode"),
    "encd.show_expression": ("false", "Show in log all input expression and foralls"),
    "encd.clear_compiles_after_generat": ("true", "Clear compiles data after CNF generation"),
    "encd.multithreading_auto": ("true", "Multithreading in automatic mode"),
    "encd.create_aux_var_names": ("false", "Creation auxiliary variable names (bx, pb) in CNF comments"),
    "encd.metrics_to_log": ("false", "Output all metrics to common log"),
    "encd.metrics_to_file": ("false", "Saving all metrics to metrics file (in <logs> folder)"),
    "encd.metrics_log_level": ("none", "Logging level for ZK encoder metrics (none, generation_info, "
                                       "generation_detail, generation_deep, debug, deep_debug)"),
    "encd.generate_ast_threads": ("1", "Number of threads generating AST", 1, 64),
    "encd.checking_ast_threads": ("1", "Number of threads checking AST", 1, 64),
    "encd.generate_forall_threads": ("1", "Number of threads generating foralls", 1, 64),
    "encd.generate_template_threads": ("1", "Number of threads generating templates", 1, 64),
    "encd.generate_constraint_threads": ("1", "Number of threads generating constraints", 1, 64),
}


def saved_rows(folder, **values):
    """key -> (value, description) of every row the saved configuration lists with prefix."""
    m = ze.manager()
    assert m.init(quiet_args(folder, **values))
    path = folder / "all.cfg"
    assert m.save_config_file(str(path), True)
    m.stop()
    rows = {}
    for line in path.read_text().splitlines():
        found = re.match(r"^(\w+\.\w+) = ([^\t]*)\t# (.*)$", line)
        if found:
            rows[found.group(1)] = (found.group(2).strip('"'), found.group(3))    # texts are quoted
    return rows


@pytest.mark.parametrize("table", [LINR, ENCD], ids=["linr", "encd"])
def test_defaults_and_descriptions(tmp_path, table):
    prefix = next(iter(table)).split(".")[0] + "."
    rows = {k: v for k, v in saved_rows(tmp_path).items() if k.startswith(prefix)}
    assert rows == {k: (v[0], v[1]) for k, v in table.items()}


@pytest.mark.parametrize("table", [LINR, ENCD], ids=["linr", "encd"])
def test_integer_ranges(tmp_path, table):
    ranged = {k: v[2:] for k, v in table.items() if len(v) == 4}
    below = saved_rows(tmp_path / "below", **{k: str(lo - 1) for k, (lo, hi) in ranged.items()})
    above = saved_rows(tmp_path / "above", **{k: str(hi + 1) for k, (lo, hi) in ranged.items()})
    assert {k: below[k][0] for k in ranged} == {k: str(lo) for k, (lo, hi) in ranged.items()}
    assert {k: above[k][0] for k in ranged} == {k: str(hi) for k, (lo, hi) in ranged.items()}


# The default simplex mode, 1, runs the dual simplex; in mode 0 the model is
# loaded and not solved, which gives no answer (infeasible would be a wrong one).
@pytest.mark.parametrize("mode, status", [(None, 10), ("1", 10), ("0", 0)])
def test_the_simplex_mode_decides_whether_linr_solves(tmp_path, mode, status):
    from conftest import DATA_DIR, log_text
    import os
    extra = {"linr.algorithm_enable": "true", "lp": os.path.join(DATA_DIR, "lp", "netlib", "afiro.mps")}
    if mode is not None:
        extra["linr.simplex_mode"] = mode
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **extra))
    assert m.run() == status
    m.stop()
    assert ("Simplex mode 0: the model is loaded and not solved." in log_text(tmp_path)) == (mode == "0")

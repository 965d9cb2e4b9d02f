"""Settings that a manager takes after init without a word while they change
nothing in it:

- the log sinks' switches, their levels and the log folder are applied when
  init sets up the log; set later through `set_params` or a JSON message they
  were stored and left the running log as it was (a file level of "error" set
  after init still let every info line into the file);
- a formula encoder copies most "encd." settings when it is created; set
  later they reach only encoders created afterwards, while the encoder in
  hand went on with the old values (Tseytin switched off after
  `create_formula_encoder` still gave a Tseytin encoding).

A run, too, took inputs it did not use without a word: with no algorithm
enabled (or before init, or after stop) it solved nothing and returned 0
while a CNF file was named; with a CNF storage and a CNF file both given it
solved the storage and never read the file.

MaxSAT's OPB reader skips comments, so a header "* #variable= 2
#constraint= 1" was never compared with the lines: a misspelt name (x5 for
x1) became a variable of its own and a lost constraint line went unnoticed;
a second "min:" line replaced the first. The reader now warns in each case
and reads the formula as before.

An incremental pseudo-Boolean constraint only tightens: asked for a looser
bound than the one its clauses already keep, it recorded the looser bound
and added nothing, so get_leq and get_geq reported a bound the clauses do
not keep (at most 1 encoded, then 2 asked: get_leq said 2, the clauses
still allowed at most 1). Such a step now raises ValueError and changes
nothing.

Integer arguments of every binding (literals, indexes, counts, weights and
bounds of the top-level classes, bxpr, pbct and tarvos) took a number that is
not an int and has no __index__ through int(): a Python float was refused,
but numpy.float32(2.5), Fraction(5, 2) or Decimal("2.5") passed as 2. Such a
number is now taken only when it is whole; otherwise the call raises the
TypeError of a float. NumPy index arrays convert only when every entry reads
exactly (test_bad_input_arrays.py).

Each such change is now stored as before and logged as a warning that names
the parameter and when it takes effect; each such run warns before it starts
and answers as before. Settings that are read at every use
(the line-content switches of the log, `encd.create_aux_var_names`), a value
set again unchanged, and settings given before an encoder exists stay
silent.
"""
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

import itertools

import palvex.zelkor_engine as ze
from palvex.zelkor_engine import bxpr, pbct, tarvos
from conftest import log_text, quiet_args

LOG_LATER = ("Parameter <{}> is applied when init sets up the log: the new value <{}> takes effect at the next "
             "init (after stop), not in this one.")
ENCODER_LATER = ("Parameter <{}> is copied by a formula encoder when it is created: the encoders {} keep the value "
                 "they copied; the new value <{}> applies to encoders created from now on.")


def set_by_map(m, key, value):
    assert m.set_params({key: value})


def set_by_json(m, key, value):
    text = value if value in ("true", "false") or value.isdigit() else '"%s"' % value
    assert m.set_params_from_json('{"%s": %s}' % (key, text))


ROUTES = {"set_params": set_by_map, "set_params_from_json": set_by_json}

# name: (key, value, warning or None); the manager is initialised with the
# quiet arguments (console off, file level trace, log time off)
LOG_CASES = {
    "the file level": ("log_file_output_level", "error", LOG_LATER.format("log_file_output_level", "error")),
    "the console level": ("log_console_output_level", "trace", LOG_LATER.format("log_console_output_level", "trace")),
    "the console switch": ("log_console_enable", "true", LOG_LATER.format("log_console_enable", "true")),
    "the standard-stream capture": ("log_stdout_dumped", "true", LOG_LATER.format("log_stdout_dumped", "true")),
    "the extra OS folder": ("log_os_ext_folder", "true", LOG_LATER.format("log_os_ext_folder", "true")),
    "the debugger-output switch": ("log_vs_enable", "true", LOG_LATER.format("log_vs_enable", "true")),
    # kept silent
    "the file level set again unchanged": ("log_file_output_level", "trace", None),
    "the time stamp, taken again at every flush": ("log_time", "true", None),
    "the thread tag, taken again at every flush": ("log_thread_id", "true", None),
    "the file switch, taken at every start": ("log_file_enable", "true", None),
}


def warnings_of(folder, needle):
    return [line.split("] ", 1)[-1] for line in log_text(folder).splitlines()
            if "{WARNG}" in line and needle in line]


@pytest.mark.parametrize("route", list(ROUTES))
@pytest.mark.parametrize("case", list(LOG_CASES))
def test_a_log_setting_changed_after_init_says_when_it_applies(tmp_path, route, case):
    key, value, warning = LOG_CASES[case]
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    ROUTES[route](m, key, value)
    m.stop()
    said = warnings_of(tmp_path, "is applied when init sets up the log")
    assert said == ([] if warning is None else [warning])


def test_a_file_level_set_after_init_indeed_leaves_the_log_as_it_was(tmp_path):
    """What the warning says: the file keeps taking info lines until the next init, then it does not."""
    cnf = tmp_path / "f.cnf"
    cnf.write_text("p cnf 2 2\n1 2 0\n-1 0\n")
    folder = tmp_path / "log"
    m = ze.manager()
    assert m.init(quiet_args(folder, **{"cdst.algorithm_enable": "true", "log_file_output_level": "info"}))
    m.set_cnf_file(str(cnf))
    m.set_params({"log_file_output_level": "error"})
    assert m.run() == 10
    m.stop()
    assert "solving started" in log_text(folder)
    again = tmp_path / "again"
    m = ze.manager()
    assert m.init(quiet_args(again, **{"cdst.algorithm_enable": "true", "log_file_output_level": "error"}))
    m.set_cnf_file(str(cnf))
    assert m.run() == 10
    m.stop()
    assert "solving started" not in log_text(again)


def test_log_settings_given_after_stop_are_taken_by_the_next_init_without_a_warning(tmp_path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    m.stop()
    m.set_params({"log_file_output_level": "error"})
    assert warnings_of(tmp_path, "is applied when init sets up the log") == []


def test_a_run_before_init_leaves_the_log_file_to_the_init_that_follows(tmp_path):
    # the early run reads the file switch before any framework table exists
    m = ze.manager()
    assert m.run() == 0
    assert m.init(quiet_args(tmp_path))
    ze.log("a line after the early run")
    m.stop()
    assert "a line after the early run" in log_text(tmp_path)


# name: (key, value, warning or None) with one encoder "e1" registered
ENCODER_CASES = {
    "Tseytin": ("encd.enable_tseytin", "false", ENCODER_LATER.format("encd.enable_tseytin", "<e1>", "false")),
    "simplification": ("encd.enable_simplification", "true",
                       ENCODER_LATER.format("encd.enable_simplification", "<e1>", "true")),
    "the result file": ("encd.result_to_file", "true", ENCODER_LATER.format("encd.result_to_file", "<e1>", "true")),
    "the hard-constraint file": ("encd.hard_constr_to_file", "true",
                                 ENCODER_LATER.format("encd.hard_constr_to_file", "<e1>", "true")),
    "a stage's thread count": ("encd.generate_ast_threads", "4",
                               ENCODER_LATER.format("encd.generate_ast_threads", "<e1>", "4")),
    "clearing the compilers": ("encd.clear_compiles_after_generat", "false",
                               ENCODER_LATER.format("encd.clear_compiles_after_generat", "<e1>", "false")),
    "the metrics level": ("encd.metrics_log_level", "generation_info",
                          ENCODER_LATER.format("encd.metrics_log_level", "<e1>", "generation_info")),
    # kept silent
    "auxiliary names, read when each clause generator is made": ("encd.create_aux_var_names", "true", None),
    "the debug mode, read at every use": ("encd.debug_mode_use", "true", None),
    "a key nothing reads": ("encd.metrics_to_log", "true", None),
    "Tseytin set again unchanged": ("encd.enable_tseytin", "true", None),
}


@pytest.mark.parametrize("route", list(ROUTES))
@pytest.mark.parametrize("case", list(ENCODER_CASES))
def test_an_encoder_setting_changed_after_an_encoder_was_made_says_so(tmp_path, route, case):
    key, value, warning = ENCODER_CASES[case]
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    assert m.create_formula_encoder("e1") is not None
    ROUTES[route](m, key, value)
    m.stop()
    said = warnings_of(tmp_path, "is copied by a formula encoder")
    assert said == ([] if warning is None else [warning])


def test_the_warning_names_every_registered_encoder_and_none_before_the_first(tmp_path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    m.set_params({"encd.enable_tseytin": "false"})
    assert m.create_formula_encoder("b") is not None
    assert m.create_formula_encoder("a") is not None
    m.set_params({"encd.enable_tseytin": "true"})
    m.stop()
    assert warnings_of(tmp_path, "is copied by a formula encoder") == [
        ENCODER_LATER.format("encd.enable_tseytin", "<a>, <b>", "true")]


def variable_count(m, name):
    """Variables of the storage for x0 xor (x1 and x2): 5 with the Tseytin encoding, 3 without."""
    e = m.create_formula_encoder(name) if m.get_formula_encoder(name) is None else m.get_formula_encoder(name)
    e.create_variables("x", [3])
    e.add_constraint("bx.xor_s([x[0], bx.and_s([x[1], x[2]])])", "Foralls: {}")
    assert e.generate_cnf()
    return e.get_cnf_storage().get_variable_count()


def test_an_encoder_indeed_keeps_the_setting_it_copied(tmp_path):
    """What the warning says: the encoder in hand still encodes with Tseytin, a new one does not."""
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    m.create_formula_encoder("old")
    m.set_params({"encd.enable_tseytin": "false"})
    old = variable_count(m, "old")
    new = variable_count(m, "new")
    m.stop()
    assert (old, new) == (5, 3)


NOT_INITIALISED = ("The manager is not initialised (init was not called, or stop released the algorithms): the run "
                   "solves nothing and returns 0.")
NONE_ENABLED = "No algorithm is enabled (for example cdst.algorithm_enable = true): the run solves nothing and returns 0."
BOTH = ("Both a CNF storage <cnf> and the CNF file <{}> are given: the algorithms solve the storage and the file is "
        "not read.")

SAT_FILE = "p cnf 2 2\n1 2 0\n-1 0\n"


def unsat_storage():
    s = ze.cnf_storage()
    s.add_clause([1])
    s.add_clause([-1])
    s.set_variable_count(1)
    s.set_clause_count(2)
    return s


# name: (manager state, init arguments beyond the quiet ones, CNF file given by set_cnf_file, storage,
#        run result, warning or None); the file is satisfiable (10), the storage is not (20)
RUN_CASES = {
    "no algorithm enabled": ("initialised", {}, True, False, 0, NONE_ENABLED),
    "no algorithm enabled, the file named by the parameter": ("initialised", {"input_cnf_file": "FILE"}, False, False,
                                                              0, NONE_ENABLED),
    "before init": ("new", {}, True, False, 0, NOT_INITIALISED),
    "after stop": ("stopped", {"cdst.algorithm_enable": "true"}, True, False, 0, NOT_INITIALISED),
    "a storage beside the file": ("initialised", {"cdst.algorithm_enable": "true"}, True, True, 20, BOTH),
    "a storage beside the file parameter": ("initialised", {"cdst.algorithm_enable": "true", "input_cnf_file": "FILE"},
                                            False, True, 20, BOTH),
    # kept silent
    "the file alone": ("initialised", {"cdst.algorithm_enable": "true"}, True, False, 10, None),
    "the storage alone": ("initialised", {"cdst.algorithm_enable": "true"}, False, True, 20, None),
}


@pytest.mark.parametrize("case", list(RUN_CASES))
def test_a_run_that_leaves_an_input_unused_says_so(tmp_path, capfd, case):
    state, extra, by_call, storage, result, warning = RUN_CASES[case]
    cnf = tmp_path / "f.cnf"
    cnf.write_text(SAT_FILE)
    folder = tmp_path / "log"
    m = ze.manager()
    if state != "new":
        assert m.init(quiet_args(folder, **{k: (str(cnf) if v == "FILE" else v) for k, v in extra.items()}))
    if state == "stopped":
        m.stop()
    if by_call:
        m.set_cnf_file(str(cnf))
    if storage:
        m.set_cnf_storage(unsat_storage())
    capfd.readouterr()
    assert m.run() == result
    m.stop()
    # before init the log has no file yet and its console sink is on
    text = capfd.readouterr().out if state == "new" else log_text(folder)
    said = [line.split("] ", 1)[-1] for line in text.splitlines()
            if "{WARNG}" in line and
            ("the run solves nothing" in line or "are given: the algorithms solve the storage" in line)]
    assert said == ([] if warning is None else [warning.format(cnf)])


def lits_after(call):
    m = ze.manager()
    s = ze.cnf_storage()
    call(s)
    return [s.get_input_lit(i) for i in range(s.get_input_lits_count())]


def two_column_solver():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.addVars(3, [0.0] * 3, [1.0] * 3) == tarvos.TarvosStatus.kOk
    return s


def encoder_soft_weight(tmp_path, weight):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    e = m.create_formula_encoder("w")
    e.create_variables("x", [2])
    e.add_soft_constraint("bx.or_s([x[0], x[1]])", "Foralls: {}", weight, False)
    assert e.generate_cnf()
    text = e.get_cnf_storage().to_string()
    m.stop()
    return text


def pb_clauses(call):
    formula = []
    call(pbct.pb2cnf(), formula)
    return formula


# name: a call with the integer argument v whose result shows what was taken
INT_ENTRIES = {
    "cnf_storage.add_int, a literal": lambda v, tmp: lits_after(lambda s: s.add_int(v)),
    "cnf_storage.add_clause, a literal in the list": lambda v, tmp: lits_after(lambda s: s.add_clause([v, 1])),
    "formula_encoder.add_soft_constraint, the weight": lambda v, tmp: encoder_soft_weight(tmp, v),
    "mdn_array_int.set_by_pos, the position": lambda v, tmp: (
        lambda a: (a.set_by_pos(7, v), a.get_data()))(ze.mdn_array_int(ze.mdn_shape([3] + [1] * 8))),
    "create_shape, a size": lambda v, tmp: ze.create_shape([v], 1),
    "bxpr Context.get_lit, the literal id": lambda v, tmp: (
        lambda c: (c.get_var("a"), c.get_var("b"), str(c.get_lit(v)))[-1])(bxpr.Context()),
    "pbct encode_at_most_k, a literal": lambda v, tmp: pb_clauses(lambda e, f: e.encode_at_most_k([v, 3], 1, f, 4)),
    "pbct encode_leq, a weight": lambda v, tmp: pb_clauses(lambda e, f: e.encode_leq([v, 1], [1, 3], 2, f, 4)),
    "pbct encode_geq, the bound": lambda v, tmp: pb_clauses(lambda e, f: e.encode_geq([2, 1], [1, 3], v, f, 4)),
    "pbct WeightedLit, the weight": lambda v, tmp: str(pbct.WeightedLit(1, v)),
    "tarvos changeColCost, the index": lambda v, tmp: (
        lambda s: (s.changeColCost(v, 5.0), s.getLp().col_cost_))(two_column_solver()),
    "tarvos addVars, the count": lambda v, tmp: (
        lambda s: (s.addVars(v, [0.0] * 3, [1.0] * 3), s.getNumCol()))(two_column_solver()),
}

NOT_WHOLE = {"numpy.float32 2.5": np.float32(2.5), "numpy.float16 1.5": np.float16(1.5),
             "Fraction 5/2": Fraction(5, 2), "Decimal 2.5": Decimal("2.5"), "numpy.float64 2.5": np.float64(2.5),
             "float 2.5": 2.5}
WHOLE = {"numpy.float32 2.0": np.float32(2.0), "Fraction 2/1": Fraction(2, 1), "Decimal 2": Decimal("2"),
         "numpy.int64 2": np.int64(2), "numpy.uint8 2": np.uint8(2)}


@pytest.mark.parametrize("value", list(NOT_WHOLE))
@pytest.mark.parametrize("entry", list(INT_ENTRIES))
def test_a_number_that_is_not_whole_is_refused_where_an_int_is_expected(tmp_path, entry, value):
    with pytest.raises(TypeError, match="incompatible"):
        INT_ENTRIES[entry](NOT_WHOLE[value], tmp_path)


@pytest.mark.parametrize("value", list(WHOLE))
@pytest.mark.parametrize("entry", list(INT_ENTRIES))
def test_a_whole_number_is_taken_as_the_int_it_stands_for(tmp_path, entry, value):
    assert INT_ENTRIES[entry](WHOLE[value], tmp_path / "a") == INT_ENTRIES[entry](2, tmp_path / "b")


def test_numpy_index_arrays_convert_only_when_exact():
    s = two_column_solver()
    with pytest.raises(TypeError, match="incompatible"):
        s.addRow(-tarvos.kTarvosInf, 1.0, 2, np.array([0.9, 1.7]), [1.0, 1.0])
    assert s.getNumRow() == 0
    assert s.addRow(-tarvos.kTarvosInf, 1.0, 2, np.array([0.0, 1.0]), [1.0, 1.0]) == tarvos.TarvosStatus.kOk
    assert list(s.getLp().a_matrix_.index_) == [0, 1]


HEAD = "* #variable= 2 #constraint= 1\n"
OBJ = "min: +1 x1 +2 x2 ;\n"
MORE_NAMES = "The header announces 2 variables, the file names 3: every name is read as a variable of its own, also " \
             "one the header does not count."

# name: (file text, warnings, MaxSAT answer, optimum)
OPB_CASES = {
    "a misspelt name": (HEAD + OBJ + "+1 x5 +1 x2 >= 1 ;\n", [MORE_NAMES], 30, 0),
    "a constraint line lost": ("* #variable= 2 #constraint= 2\n" + OBJ + "+1 x1 +1 x2 >= 1 ;\n",
                               ["The header announces 2 constraints, the file holds 1."], 30, 1),
    "a second objective": (HEAD + OBJ + "min: +1 x2 ;\n+1 x1 +1 x2 >= 1 ;\n",
                           ["The objective at line 3 replaces the objective of line 2: a file holds one objective."],
                           30, 0),
    # kept silent
    "the counts as announced": (HEAD + OBJ + "+1 x1 +1 x2 >= 1 ;\n", [], 30, 1),
    "fewer names than announced": ("* #variable= 4 #constraint= 1\n" + OBJ + "+1 x1 +1 x2 >= 1 ;\n", [], 30, 1),
    "an equality counts once": (HEAD + OBJ + "+1 x1 +1 x2 = 1 ;\n", [], 30, 1),
    "no header": (OBJ + "+1 x1 +1 x2 >= 1 ;\n", [], 30, 1),
}


@pytest.mark.parametrize("case", list(OPB_CASES))
def test_an_opb_file_that_disagrees_with_itself_says_so(tmp_path, case):
    text, warnings, answer, optimum = OPB_CASES[case]
    path = tmp_path / "f.opb"
    path.write_text(text)
    folder = tmp_path / "log"
    m = ze.manager()
    assert m.init(quiet_args(folder, **{"msat.algorithm_enable": "true", "msat.wbo_formula_type": "1"}))
    m.set_cnf_file(str(path))
    assert m.run() == answer
    assert m.get_witness_data(ze.algorithm_type.msat).get_optimum_value() == optimum
    m.stop()
    said = [line.split("] ", 1)[-1] for line in log_text(folder).splitlines()
            if "{WARNG}" in line and ("The header announces" in line or "replaces the objective" in line)]
    assert said == warnings


LOOSER = "{}: bound {} is {} bound {} already encoded; an incremental encoding only tightens and its clauses keep {} {}"

# name: (comparator, initial bound(s), steps as (method, bound), refusal of the last step or None,
#        sums of x1..x4 the clauses allow afterwards)
INC_CASES = {
    "a looser upper bound after a tighter one": (
        "LEQ", (3,), [("leq", 1), ("leq", 2)],
        LOOSER.format("IncPBConstraint.encode_new_leq", 2, "above the upper", 1, "at most", 1), [0, 1]),
    "an upper bound above the constraint's own": (
        "LEQ", (2,), [("leq", 3)], LOOSER.format("IncPBConstraint.encode_new_leq", 3, "above the upper", 2, "at most", 2),
        [0, 1, 2]),
    "a looser lower bound after a tighter one": (
        "GEQ", (1,), [("geq", 3), ("geq", 2)],
        LOOSER.format("IncPBConstraint.encode_new_geq", 2, "below the lower", 3, "at least", 3), [3, 4]),
    "a looser lower bound of a two-sided constraint": (
        "BOTH", (3, 1), [("geq", 2), ("geq", 1)],
        LOOSER.format("IncPBConstraint.encode_new_geq", 1, "below the lower", 2, "at least", 2), [2, 3]),
    # kept as they were
    "tighter and tighter": ("LEQ", (3,), [("leq", 2), ("leq", 1)], None, [0, 1]),
    "the same bound again": ("LEQ", (3,), [("leq", 2), ("leq", 2)], None, [0, 1, 2]),
    "both sides tightened": ("BOTH", (3, 1), [("leq", 2), ("geq", 2)], None, [2]),
}


@pytest.mark.parametrize("case", list(INC_CASES))
def test_an_incremental_bound_looser_than_the_encoded_one_is_refused(case):
    comparator, bounds, steps, refusal, sums = INC_CASES[case]
    lits = [pbct.WeightedLit(v, 1) for v in range(1, 5)]
    c = pbct.IncPBConstraint(lits, getattr(pbct.Comparator_type, comparator), *bounds)
    db, aux = pbct.VectorClauseDatabase(pbct.PBConfig()), pbct.AuxVarManager(5)
    pbct.pb2cnf().encode_inc_inital(c, db, aux)
    for k, (method, bound) in enumerate(steps):
        step = c.encode_new_leq if method == "leq" else c.encode_new_geq
        if refusal is not None and k == len(steps) - 1:
            before = (c.get_leq(), c.get_geq(), len(db.get_clauses()))
            with pytest.raises(ValueError) as e:
                step(bound, db, aux)
            assert str(e.value) == refusal + " (encode a new constraint for a looser bound)"
            assert (c.get_leq(), c.get_geq(), len(db.get_clauses())) == before
        else:
            step(bound, db, aux)
    clauses = db.get_clauses()
    n = max([4] + [abs(l) for cl in clauses for l in cl])
    allowed = set()
    for bits in itertools.product([0, 1], repeat=n):
        if all(any((bits[abs(l) - 1] == 1) == (l > 0) for l in cl) for cl in clauses):
            allowed.add(sum(bits[:4]))
    assert sorted(allowed) == sums
    # what the constraint reports is what its clauses keep
    if comparator != "GEQ":
        assert c.get_leq() == max(sums)
    if comparator != "LEQ":
        assert c.get_geq() == min(sums)

"""Inputs that were taken without a word and broke a later call:

- start values of a linear model that are no real numbers: None and NaN were
  kept in the start vector, so every later solve failed in the engine's
  setSolution ("col_value[0] is NaN") until that variable's values were set
  again; a complex value lost its imaginary part with only NumPy's warning;
- in the second linear interface an infinite coefficient was reported as a
  NaN constant (x * inf makes the constant 0 * inf), or, built directly, as
  "The solver refused addRow"; a NaN bound of a block of rows reached the
  engine binding, which named only its own vector ("addRows: upper[1] is
  NaN");
- the encoder switches "encd.metrics_to_log" and "encd.metrics_to_file"
  ("Output all metrics to common log", "Saving all metrics to metrics file
  (in <logs> folder)") were registered and read by nothing: set, they did
  nothing and said nothing;
- a modelling `Model` dropped without a word: the border and direction given
  to `build_cnf` of a model without a target, a preliminary value given
  while the manager holds no storage, and the witnesses, the reset and the
  metrics files asked of a model that has no formula encoder;
- a modelling `Model` on the formula encoder back end built a second time
  lost its constraints without a word: the encoder releases the constraints
  it compiled when it generates (and when a generation fails), so the next
  build gave only the clauses of the constraints added since (none: a model
  that every assignment satisfies), and its answer broke the constraints;
- the formula encoder cut a power to an integer weight: 2 ** -1 became 0, so
  0.5 x + 0.5 y >= 1 (that is x and y) was encoded as 0 >= 1, a satisfiable
  model answered as unsatisfiable;
- both linear interfaces took a target with bounds (x + y <= 5) and
  optimised the expression alone without a word, so the bound the caller
  wrote did not hold in the answer;
- a formula encoder asked to append a constraint text to its hard or soft
  text file while that file's switch was off dropped the text without a
  word;
- a target that the formula encoder could not compile (a SumIt target of a
  modelling Model, "Sum(*[x(0).to_pb(), ...])") failed the whole generation,
  although a target adds no clause to the storage: such a model could not be
  built at all on the encoder back end.
"""
import glob
import json
import os
import re

import numpy as np
from scipy.sparse import csr_array

import pytest

from palvex.fm_encoder._exceptions import BuildError
from palvex.fm_encoder import SumIt as PbSumIt, pow_expression, Model, LinearModel as LinearModel1, VariableType as VariableType1
from palvex.fm_encoder.linear_parser import SumIt
import palvex.fm_encoder.linear_parser2 as lp2
import palvex.zelkor_engine as ze
from conftest import quiet_args, log_text


def first_interface():
    m = LinearModel1()
    x = m.get_variables("x", VariableType1.REAL, 0, 10, i=3)
    m.add_constraint(SumIt([x[0], x[1], x[2]]) >= 2)
    m.add_target(SumIt([x[0], 2 * x[1], 3 * x[2]]), minimization=True)
    return m


def second_interface():
    m = lp2.LinearModel()
    x = m.get_variable("x", lp2.VariableType.REAL, 0, 10, i=3)
    m.add_constraint(x[0] + x[1] + x[2] >= 2)
    m.add_target(x[0] + 2 * x[1] + 3 * x[2], True)
    return m


MODELS = [pytest.param(first_interface, id="linear_parser"), pytest.param(second_interface, id="linear_parser2")]


@pytest.mark.parametrize("make", MODELS)
@pytest.mark.parametrize("values, shown", [
    (np.array([1.0, np.nan, 0.0]), "value 1 is NaN or None"),
    (np.array([None, 1, 0], dtype=object), "value 0 is NaN or None"),
    ([0.0, 1.0, float("nan")], "value 2 is NaN or None"),
    (np.array([1 + 2j, 0, 0]), "real numbers, not complex ones"),
])
def test_start_values_that_are_no_numbers_are_refused_and_leave_the_model_solvable(make, values, shown):
    m = make()
    m.set_solution("x", np.array([2.0, 0.0, 0.0]))
    with pytest.raises(ValueError, match="The start values of variable x must be .*" + shown):
        m.set_solution("x", values)
    # the refused values were not written: the start vector still holds the earlier ones
    assert list(m._prev_solution) == [2.0, 0.0, 0.0]
    m.solve()
    assert m.objective_value == pytest.approx(2.0)
    assert m.get_result("x") == pytest.approx([2.0, 0.0, 0.0])


@pytest.mark.parametrize("make", MODELS)
def test_finite_and_infinite_start_values_are_still_taken(make):
    m = make()
    m.set_solution("x", [0.5, 1.5, np.inf])
    assert list(m._prev_solution) == [0.5, 1.5, np.inf]
    m.set_solution("x", 1)                       # one value for every element
    assert list(m._prev_solution) == [1.0, 1.0, 1.0]
    m.solve()
    assert m.objective_value == pytest.approx(2.0)


INF = float("inf")


def second_interface_rows():
    m = lp2.LinearModel()
    return m, m.get_variable("y", lp2.VariableType.REAL, 0, 10, i=3)


@pytest.mark.parametrize("add, error, shown", [
    (lambda m, y: m.add_constraint(y[1] * INF <= 3), ValueError, "The constraint: the coefficient of y[1] is inf"),
    (lambda m, y: m.add_constraint(lp2_row(-INF) <= 3), ValueError, "The constraint: the coefficient of y[1] is -inf"),
    (lambda m, y: m.add_target(y[0] * INF, True), ValueError, "The target: the coefficient of y[0] is inf"),
    (lambda m, y: m.add_constraints(y[0:3] * np.array([1.0, INF, 1.0]) <= 1), ValueError,
     "Constraint 1 of the block: the coefficient of y[1] is inf"),
    (lambda m, y: m.add_constraints(y[0:3] <= np.array([1.0, np.nan, 1.0])), TypeError,
     "The bounds of the constraints must be numbers: bound 1 is NaN"),
    (lambda m, y: m.add_constraints(y[0:3], lower_bounds=np.array([np.nan, 0.0, 1.0])), TypeError,
     "The bounds of the constraints must be numbers: bound 0 is NaN"),
    (lambda m, y: m.add_constraints(y[0:3], equation_bounds=np.array([1.0, 1.0, np.nan])), TypeError,
     "The bounds of the constraints must be numbers: bound 2 is NaN"),
])
@pytest.mark.filterwarnings("ignore:invalid value encountered")
def test_infinite_coefficients_and_nan_block_bounds_are_named(add, error, shown):
    m, y = second_interface_rows()
    with pytest.raises(error) as caught:
        add(m, y)
    assert str(caught.value) == shown
    assert m._tarvos_model.getNumRow() == 0
    # the model is unchanged and still takes the finite form of the same rows
    m.add_constraints(y[0:3] <= np.array([1.0, 2.0, 3.0]))
    m.add_target(y[0] + y[1] + y[2], False)
    assert m.solve() == lp2.SolutionStatus.OPTIMAL and m.objective_value == pytest.approx(6.0)


def lp2_row(coefficient):
    from palvex.fm_encoder.linear_parser2._expression import LinearExpression
    return LinearExpression(csr_array((np.array([coefficient]), (np.array([1]),)), shape=(3,)), constant=0.0)


def generate_with(folder, **settings):
    m = ze.manager()
    assert m.init(quiet_args(folder, **settings))
    e = m.create_formula_encoder("enc")
    e.create_variables("x", [3])
    e.add_constraint("bx.or_s([x[0], x[1]])", "Foralls: {}")
    e.add_constraint("bx.or_s([~x[i], x[2]])", "Foralls: {i: range(0, 2)}")
    assert e.generate_cnf()
    m.stop()
    return log_text(folder)


def metrics_files(folder):
    return sorted(os.path.basename(p).split("]")[-1] for p in glob.glob(os.path.join(str(folder), "*_metrics.*")))


def test_metrics_to_file_writes_both_reports_into_the_logs_folder(tmp_path):
    text = generate_with(tmp_path, **{"encd.metrics_to_file": "true", "encd.metrics_log_level": "generation_info"})
    assert metrics_files(tmp_path) == ["_metrics.csv", "_metrics.json"]
    [json_path] = glob.glob(os.path.join(str(tmp_path), "*_metrics.json"))
    with open(json_path) as f:
        report = json.load(f)
    common = report["common_info"]
    assert common["number_of_constraints"] == 2 and common["number_of_iterations"] == 3
    assert common["number_of_clauses"] == 3 and common["clauses_sizes"] == [2]
    assert [c["constraint"] for c in report["constraints_info"]] == ["bx.or_s([x[0], x[1]])",
                                                                       "bx.or_s([~x[i], x[2]])"]
    [csv_path] = glob.glob(os.path.join(str(tmp_path), "*_metrics.csv"))
    with open(csv_path) as f:
        lines = f.read().split("\n")
    assert lines[0].startswith("id\tconstraint\tforalls\t") and len(lines) == 4 and lines[3] == ""
    assert "Writing metrics to JSON file <" + json_path + "> was successful." in text
    assert "metrics: {" not in text


def logged_report(text):
    """The metrics report put together from its numbered log entries (one entry holds ~2000 characters)."""
    pieces = re.findall(r"formula encoder <enc> metrics \((\d+) of (\d+)\):\n(.*?)\n(?=\{[A-Z]{5}\} \|)", text, re.S)
    assert pieces and [int(k) for k, _, _ in pieces] == list(range(1, len(pieces) + 1))
    assert {int(n) for _, n, _ in pieces} == {len(pieces)}
    return json.loads("".join(body for _, _, body in pieces))


def test_metrics_to_log_puts_the_whole_report_into_the_common_log(tmp_path):
    text = generate_with(tmp_path, **{"encd.metrics_to_log": "true", "encd.metrics_log_level": "debug"})
    report = logged_report(text)
    assert report["common_info"]["number_of_constraints"] == 2 and report["variables"]["x"]["dims"] == [3]
    assert [c["constraint"] for c in report["constraints_info"]] == ["bx.or_s([x[0], x[1]])",
                                                                       "bx.or_s([~x[i], x[2]])"]
    assert metrics_files(tmp_path) == []


@pytest.mark.parametrize("switch", ["encd.metrics_to_log", "encd.metrics_to_file"])
def test_a_metrics_switch_without_a_metrics_level_says_that_nothing_is_kept(tmp_path, switch):
    text = generate_with(tmp_path, **{switch: "true"})
    assert ("formula encoder <enc>: encd.metrics_to_log or encd.metrics_to_file is set, but no metrics are kept "
            "(encd.metrics_log_level was <none> when the encoder was created; name a level above none)") in text
    assert metrics_files(tmp_path) == [] and "metrics: {" not in text


def test_metrics_without_switches_stay_quiet(tmp_path):
    text = generate_with(tmp_path, **{"encd.metrics_log_level": "generation_info"})
    assert metrics_files(tmp_path) == [] and "metrics" not in text.replace("encd.metrics", "")


def warnings_in(folder):
    return [line.split("] ", 1)[1] for line in log_text(folder).splitlines() if line.startswith("{WARNG}")]


NO_ENCODER = "{call}: model <m> has no formula encoder ({why}), so the call does nothing"


@pytest.mark.parametrize("use_encoder, why", [(False, "it uses the formula container"),
                                              (True, "none was created yet")])
def test_calls_for_a_formula_encoder_that_the_model_does_not_have_say_so(tmp_path, use_encoder, why):
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path))
    model = Model(zm, "m", use_formula_encoder=use_encoder)
    model.set_witness([1, -2])
    model.set_another_witness([1])
    assert model.reset() is None
    assert model.save_metrics_json(str(tmp_path / "m.json")) is False
    assert model.save_metrics_csv(str(tmp_path / "m.csv")) is False
    assert model.check_another_witness() is False
    zm.stop()
    assert warnings_in(tmp_path) == [NO_ENCODER.format(call=c, why=why) for c in
                                     ("set_witness", "set_another_witness", "reset", "save_metrics_json",
                                      "save_metrics_csv")]
    assert not (tmp_path / "m.json").exists() and not (tmp_path / "m.csv").exists()


def test_calls_that_reach_the_formula_encoder_say_nothing_more(tmp_path):
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path))
    model = Model(zm, "m", use_formula_encoder=True)
    x = model.create_variables("x", i=2)
    model.add_constraint(x[0] | x[1])
    model.set_witness([1, -2])
    model.set_another_witness([1, -2])
    assert model.check_another_witness() is True
    assert model.reset() is None
    zm.stop()
    assert [w for w in warnings_in(tmp_path) if "formula encoder" in w] == []


@pytest.mark.parametrize("use_encoder", [False, True])
def test_a_border_given_to_a_model_without_a_target_is_named(tmp_path, use_encoder):
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path))
    model = Model(zm, "m", use_formula_encoder=use_encoder)
    x = model.create_variables("x", i=2)
    model.add_constraint(x[0] | x[1])
    assert model.build_cnf(1, True)
    assert model.build_cnf()
    zm.stop()
    assert warnings_in(tmp_path) == [
        "build_cnf: model <m> has no target, so the border 1 and the minimization True given are not used"]


def test_a_preliminary_value_without_a_storage_is_named_and_one_with_a_storage_is_kept(tmp_path):
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path))
    model = Model(zm, "m")
    model.add_preliminary_var_value(2)
    x = model.create_variables("x", i=2)
    model.add_constraint(x[0] | x[1])
    assert model.build_cnf()
    model.add_preliminary_var_value(2, True)
    assert list(zm.get_cnf_storage().get_prefatory_values()) == [-2]
    zm.stop()
    assert warnings_in(tmp_path) == [
        "Preliminary variable value 2 is not kept: the manager holds no CNF storage yet (build the model first)"]


def encoder_model(tmp_path):
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path, **{"cdst.algorithm_enable": "true"}))
    model = Model(zm, "m", use_formula_encoder=True)
    return zm, model, model.create_variables("x", i=3)


def solved_values(zm):
    assert zm.run() == 10
    interpreter = zm.get_witness_interpreter()
    assert interpreter.apply_witness(zm.get_witness_data(ze.algorithm_type.cdst))
    return list(interpreter.get_var_values("x").get_ndarray())


def storage_clauses(zm):
    stor = zm.get_cnf_storage()
    lits = [stor.get_input_lit(k) for k in range(stor.get_input_lits_count())]
    clauses, clause = [], []
    for lit in lits:
        if lit == 0:
            clauses.append(sorted(clause))
            clause = []
        else:
            clause.append(lit)
    return sorted(clauses)


def test_an_encoder_model_built_again_keeps_its_constraints(tmp_path):
    zm, model, x = encoder_model(tmp_path)
    model.add_constraint(~x[0])
    model.add_constraint(~x[1])
    model.set_another_witness([3])                   # x[2] fixed true by the second witness
    assert model.build_cnf()
    first = storage_clauses(zm)
    assert first == [[-2], [-1], [3]] and solved_values(zm) == [0, 0, 1]
    assert model.build_cnf()                          # the same model again: the same clauses
    assert storage_clauses(zm) == first and solved_values(zm) == [0, 0, 1]
    model.add_constraint(x[0] | ~x[2])                # with x[0] false this forces x[2] false
    assert model.build_cnf()
    assert storage_clauses(zm) == [[-3, 1], [-2], [-1], [3]]
    assert zm.run() == 20                             # the second witness now contradicts the model
    zm.stop()


def test_an_encoder_model_whose_build_failed_fails_again_instead_of_building_an_empty_model(tmp_path):
    zm, model, x = encoder_model(tmp_path)
    model.add_constraint(~x[0])
    model.add_constraint(x[5] | x[0])                 # no item x[5]: the encoder refuses the constraint
    for _ in range(2):
        with pytest.raises(BuildError, match="could not generate the clauses of model m"):
            model.build_cnf()
    zm.stop()


def test_an_encoder_model_reset_drops_its_constraints_for_later_builds_too(tmp_path):
    zm, model, x = encoder_model(tmp_path)
    model.add_constraint(~x[0])
    assert model.build_cnf() and storage_clauses(zm) == [[-1]]
    model.reset()
    model.add_constraint(~x[1])
    assert model.build_cnf() and storage_clauses(zm) == [[-2]]
    assert model.build_cnf() and storage_clauses(zm) == [[-2]]
    zm.stop()


@pytest.mark.parametrize("power, shown", [
    ((2, -1), "The power 2 ** -1 is no integer weight"),
    ((4, -2), "The power 4 ** -2 is no integer weight"),
])
def test_a_power_that_is_no_integer_weight_is_refused_not_cut(tmp_path, power, shown):
    zm, model, x = encoder_model(tmp_path)
    half = pow_expression(*power)
    model.add_constraint(half * x[0] + half * x[1] >= 1)
    with pytest.raises(BuildError, match="could not generate the clauses of model m"):
        model.build_cnf()
    zm.stop()
    assert shown in log_text(tmp_path)


@pytest.mark.parametrize("power, forced", [((2, 1), True), ((2, 0), False), ((-1, 2), False), ((1, -3), False)])
def test_integer_powers_stay_weights(tmp_path, power, forced):
    """w * x0 + x1 >= 2 with w = 2 ** 1 holds exactly when x0 is true; with w = 1 only when both are."""
    zm, model, x = encoder_model(tmp_path)
    model.add_constraint(pow_expression(*power) * x[0] + x[1] >= 2)
    model.add_constraint(~x[1] if forced else x[1])
    assert model.build_cnf()
    values = solved_values(zm)
    zm.stop()
    assert values[0] == 1 and values[1] == (0 if forced else 1)


@pytest.mark.parametrize("interface", ["linear_parser", "linear_parser2"])
@pytest.mark.parametrize("bounded, shown", [
    (lambda e: e <= 5, ("lo = None, hi = 5", "lower = None, upper = 5")),
    (lambda e: e == 5, ("lo = 5, hi = 5", "lower = 5, upper = 5")),
    (lambda e: e, None),
])
def test_bounds_of_a_target_are_named_as_unused(tmp_path, interface, bounded, shown):
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path))
    if interface == "linear_parser":
        m = LinearModel1()
        x = m.get_variables("x", VariableType1.REAL, 0, 10, i=2)
        m.add_target(bounded(SumIt([x[0], x[1]])), minimization=False)
    else:
        m = lp2.LinearModel()
        x = m.get_variable("x", lp2.VariableType.REAL, 0, 10, i=2)
        m.add_target(bounded(x[0] + x[1]), False)
    m.solve()
    assert m.objective_value == pytest.approx(20.0)      # the expression alone is optimised
    zm.stop()
    said = [w for w in warnings_in(tmp_path) if "which an objective does not use" in w]
    if shown is None:
        assert said == []
    else:
        head = "The target CompiledSum([x(0), x(1)])" if interface == "linear_parser" else "The target"
        bounds = shown[0] if interface == "linear_parser" else shown[1]
        assert len(said) == 1 and said[0].startswith(head) and (" carries the bounds " + bounds + ", ") in said[0]


APPEND_OFF = ("No text file for the constraint: {} was off (or no log file was open) when the encoder was "
              "created; nothing is written")


@pytest.mark.parametrize("switched_on", [False, True])
def test_appending_a_constraint_text_without_its_file_says_so(tmp_path, switched_on):
    on = "true" if switched_on else "false"
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"encd.hard_constr_to_file": on, "encd.soft_constr_to_file": on}))
    e = m.create_formula_encoder("enc")
    e.append_hard_constraint_str_to_file("x[0]", "Foralls: {}")
    e.append_soft_constraint_str_to_file("x[1]", "Foralls: {}", 3, True)
    m.stop()
    files = sorted(os.path.basename(p).split("]")[-1] for p in glob.glob(os.path.join(str(tmp_path), "*.txt")))
    said = [w for w in warnings_in(tmp_path) if w.startswith("No text file")]
    if switched_on:
        assert files == ["_hard_constr.txt", "_soft_constr.txt"] and said == []
    else:
        assert files == [] and said == [APPEND_OFF.format("encd.hard_constr_to_file"),
                                        APPEND_OFF.format("encd.soft_constr_to_file")]


TARGET_NOT_COMPILED = ("Target [{}] <{}> could not be compiled (see the errors above); a target adds no clause to the "
                       "storage, so the generation goes on without it")


def test_a_target_the_encoder_cannot_compile_leaves_the_generation_to_the_constraints(tmp_path):
    zm, model, x = encoder_model(tmp_path)
    model.add_constraint(~x[0])
    model.add_target(PbSumIt([x[0], x[1], x[2]]))
    assert model.build_cnf()
    assert storage_clauses(zm) == [[-1]]
    zm.stop()
    assert TARGET_NOT_COMPILED.format(1, "Sum(*[x(0).to_pb(), x(1).to_pb(), x(2).to_pb()])") in warnings_in(tmp_path)


@pytest.mark.parametrize("target_ok", [True, False])
def test_a_failed_hard_constraint_still_fails_the_generation_beside_any_target(tmp_path, target_ok):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    e = m.create_formula_encoder("enc")
    e.create_variables("x", [3])
    e.add_target("bx.or_s([x[0], x[1]])" if target_ok else "bx.or_s([x[0] ||| (")
    e.add_constraint("x[7]", "Foralls: {}")          # no element x[7]
    assert e.generate_cnf() is False and e.get_cnf_storage() is None
    e.add_target("bx.or_s([x[0] ||| (")
    e.add_constraint("~x[1]", "Foralls: {}")
    assert e.generate_cnf() is True
    m.stop()
    text = log_text(tmp_path)
    assert "CNF generation failed (1 of 2 constraints failed); no storage is left" in text
    assert TARGET_NOT_COMPILED.format(0, "bx.or_s([x[0] ||| (") in warnings_in(tmp_path)

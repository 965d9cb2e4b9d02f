"""Variables with a dimension of size 0 in the three modelling interfaces: an empty variable owns no
item or column, the next variable starts where it would have started, sums and loops over it are
empty, its results have a shape with a 0, and a model holding one solves as the model without it
(checked by brute force). The formula encoder back end and the engine's encoder declare no empty
variable and say so."""
import itertools

import numpy as np
import pytest

import palvex.zelkor_engine as ze
from palvex.fm_encoder import Model, Sum, Or, And, Xor
from palvex.fm_encoder.linear_parser import LinearModel as Linear1, VariableType as Type1, Sum as LSum
from palvex.fm_encoder.linear_parser2 import LinearModel as Linear2, VariableType as Type2, sumexp, dot
from palvex.fm_encoder.linear_parser2.variable import VariableArray

from conftest import quiet_args
from test_fm_oracle import read_dimacs, picosat, assignments, units_of

HAS_ENCODER = hasattr(ze.manager, "create_formula_encoder")

# dimension sizes with a 0 first, last and between; the variable made after the empty one must
# start where the empty one started
EMPTY_SHAPES = [{"i": 0}, {"i": 2, "j": 0}, {"i": 0, "j": 3}, {"a": 3, "b": 0, "c": 2}]


@pytest.mark.parametrize("dims", EMPTY_SHAPES, ids=lambda d: "x".join(map(str, d.values())))
@pytest.mark.parametrize("interface", ["model", "linear", "linear2"])
def test_an_empty_variable_owns_nothing_and_the_next_starts_at_the_same_place(manager, interface, dims):
    shape = tuple(dims.values())
    if interface == "model":
        md = Model(manager, "e")
        before = md._shift_target_variable
        e = md.create_variables("e", **dims)
        y = md.create_variables("y", k=2)
        assert e.st_shift == before and e.map == {} and y.st_shift == before
        assert md._shift_target_variable == before + 2 and list(y.map.values()) == [before, before + 1]
        with pytest.raises(IndexError, match="outside the sizes"):
            e(*([0] * len(dims)))
    elif interface == "linear":
        m = Linear1()
        m.get_variables("w", Type1.REAL, 0, 1)
        calls = []
        for kind in (Type1.REAL, Type1.INTEGER, Type1.BINARY):
            e = m.get_variables("e" + kind.name, kind, 0, 4, **dims)
            calls.append((e.map, e.shape, m._general_shift_variable))
        y = m.get_variables("y", Type1.INTEGER, 0, 3, k=2)
        assert calls == [((), shape, 1)] * 3 and y.map == (1, 2)
        assert m._tarvos_model.getNumCol() == 3 and m._general_shift_variable == 3
        with pytest.raises(IndexError, match="has size 0, so the variable has no items"):
            m._variables["eREAL"](*([0] * len(dims)))
    else:
        m = Linear2()
        m.get_variable("w", Type2.REAL, 0, 1)
        total = VariableArray._total_created_variables
        made = []
        for kind in (Type2.REAL, Type2.INTEGER, Type2.BINARY):
            e = m.get_variable("e" + kind.name, kind, 0, 4, **dims)
            made.append((list(e._map()), e.shape, e._shift, m._general_shift_variables))
        y = m.get_variable("y", Type2.INTEGER, 0, 3, k=2)
        assert made == [([], shape, 1, 1)] * 3 and list(y._map()) == [1, 2]
        assert m._tarvos_model.getNumCol() == 3 and VariableArray._total_created_variables == total + 2
        e = m._variables["eREAL"]
        assert e[tuple(slice(None) for _ in dims)].num_constraints == 0
        assert e[[]].num_constraints == 0 and e[np.zeros(shape, dtype=bool)].num_constraints == 0
        with pytest.raises(IndexError, match="is not a valid index"):
            e[tuple(0 for _ in dims)]


@pytest.mark.parametrize("interface, make, error, text", [
    ("model", lambda m: m.create_variables("z", i=2, j=-1), ValueError, "'j' of variable z must be a non-negative int"),
    ("model", lambda m: m.create_variables("z", i=0.0), TypeError, "must be an int, not 0.0"),
    ("model", lambda m: m.create_variables("z", i=False), TypeError, "must be an int, not False"),
    ("linear", lambda m: m.get_variables("z", Type1.REAL, i=-3), ValueError, "non-negative integer, not -3"),
    ("linear", lambda m: m.get_variables("z", Type1.REAL, i=0.0), ValueError, "non-negative integer, not 0.0"),
    ("linear", lambda m: m.get_variables("z", Type1.REAL, i=False), ValueError, "non-negative integer, not False"),
    ("linear2", lambda m: m.get_variable("z", Type2.REAL, i=-3), ValueError, "non-negative integer, not -3"),
    ("linear2", lambda m: m.get_variable("z", Type2.REAL, i=np.float64(0)), ValueError, "non-negative integer"),
    ("linear2", lambda m: m.get_variable("z", Type2.REAL, i=False), ValueError, "non-negative integer, not False"),
])
def test_negative_fractional_and_bool_sizes_stay_refused(manager, interface, make, error, text):
    m = {"model": lambda: Model(manager, "r"), "linear": Linear1, "linear2": Linear2}[interface]()
    with pytest.raises(error, match=text):
        make(m)
    assert "z" not in m._variables


@pytest.mark.skipif(not HAS_ENCODER, reason="no formula encoder")
def test_the_encoder_back_end_refuses_an_empty_variable_with_the_reason(manager):
    md = Model(manager, "enc", use_formula_encoder=True)
    with pytest.raises(ValueError, match="^Size of dimension 'j' of variable e is 0: the formula encoder back end "
                                         r"declares no empty variable \(the container back end takes one\)$"):
        md.create_variables("e", i=2, j=0)
    assert md._shift_target_variable == 0 and md._formula_encoder is None and md._encoder_calls == []
    md.create_variables("e", i=2)       # the name stays free


# ---- the container back end: the model with empty variables means the model without them --------------

def _container_model(md, with_empty):
    """Constraints over y (3 items); with_empty adds empty variables before and after y, writes every
    constraint with empty sums, disjunctions, conjunctions and parities over them, and adds constraints
    whose foralls run over an empty range. Returns y and the empty sum (0 * y[0] without them)."""
    e = md.create_variables("e", i=0) if with_empty else None
    y = md.create_variables("y", k=3)
    f = md.create_variables("f", i=2, j=0) if with_empty else None
    i, j, k = md.get_indexes(["i", "j", "k"])
    if not with_empty:
        md.add_constraint(Sum(y[k], k=range(3)) >= 2)
        md.add_constraint(~y[2])
        md.add_constraint(y[0] | y[1])
        return y, lambda: 0 * y[0]
    empty_sum = lambda: Sum(e[i], i=range(0)) + Sum(f[i, j], i=range(2), j=range(0))
    md.add_constraint(Sum(y[k], k=range(3)) + empty_sum() >= 2)
    md.add_constraint(Or(e[i], i=range(0)) | ~y[2] | Xor(f[i, j], i=range(2), j=range(0)))
    md.add_constraint(And(e[i], i=range(0)) & (y[0] | y[1]))
    md.add_constraint(e[i] | y[0], i=range(0))
    md.add_constraint(f[i, j] & ~y[1], i=range(2), j=range(0))
    return y, empty_sum


def _holds(v):
    return sum(v) >= 2 and not v[2] and (v[0] or v[1])


@pytest.mark.parametrize("kind", ["cnf", "target", "wcnf"])
def test_container_model_with_empty_variables_solves_as_without(tmp_path, kind):
    results = {}
    for with_empty in (False, True):
        folder = tmp_path / str(with_empty)
        zm = ze.manager()
        solver = ze.algorithm_type.msat if kind == "wcnf" else ze.algorithm_type.cdst
        assert zm.init(quiet_args(folder, **{("msat" if kind == "wcnf" else "cdst") + ".algorithm_enable": "true"}))
        try:
            md = Model(zm, "m")
            y, empty_sum = _container_model(md, with_empty)
            k = md._indexes["k"]
            function = Sum(y[k], k=range(3)) + empty_sum()
            if kind == "wcnf":
                md.add_soft_constraint(function, weight=3, minimization=True)
                if with_empty:
                    md.add_soft_constraint(empty_sum(), weight=5)      # a constant: no soft clause
                assert md.build_wcnf()
            elif kind == "target":
                md.add_target(function)
                assert md.build_cnf(2, True)
            else:
                assert md.build_cnf()
            mapping = md.get_var_mapping().get_var_map()
            assert sorted(mapping) == ["dummy_var[0]", "y[0]", "y[1]", "y[2]"]
            wcnf = kind == "wcnf"
            assert md.get_cnf_storage().save_to_file(str(folder / "m"), ze.input_data_format.wcnf if wcnf
                                                     else ze.input_data_format.cnf, None)
            nvars, _, hard, soft = read_dimacs(str(folder / ("m.wcnf" if wcnf else "m.cnf")))
            numbers = [mapping["y[%d]" % q] for q in range(3)]
            feasible = [tuple(a[n] for n in numbers) for a in assignments(numbers)
                        if picosat(hard, nvars, units_of(a))]
            status = zm.run()
            interpreter = zm.get_witness_interpreter()
            assert interpreter.apply_witness(zm.get_witness_data(solver))
            answer = tuple(interpreter.get_var_values("y").get_ndarray().reshape(-1).tolist())
            assert interpreter.get_var_values("e") is None      # no item, so no name to read back
            results[with_empty] = (feasible, status, len(soft), answer)
        finally:
            zm.stop()
    truth = [v for v in itertools.product((0, 1), repeat=3) if _holds(v)]
    assert sorted(results[False][0]) == truth and results[True][:3] == results[False][:3]
    assert results[True][3] in truth
    if kind != "cnf":       # the optimum: two of y[0], y[1] true
        assert sum(results[True][3]) == 2


def test_empty_sums_alone_decide_a_constraint(manager):
    md = Model(manager, "c")
    e = md.create_variables("e", i=0)
    md.create_variables("y", k=1)
    i = md.get_indexes(["i"])
    md.add_constraint(Sum(e[i], i=range(0)) <= 0)       # always true: a warning, no clause
    from palvex.fm_encoder._exceptions import FormulaError
    with pytest.raises(FormulaError, match="Contradiction"):
        md.add_constraint(Sum(e[i], i=range(0)) >= 1)
    with pytest.raises(IndexError, match=r"e\(0\) is outside the sizes \[0\]"):
        md.add_constraint(e[0] | md._variables["y"][0])


# ---- the linear interfaces: against brute force and the model without the empty variables ---------------

# maximise 3 a + 2 b + 4 c over integers 0..3 subject to a + b + c <= 5, 2 a + c <= 4, b - c >= -1
COSTS, BOUND = (3, 2, 4), 3


def _brute_force():
    best = None
    for a, b, c in itertools.product(range(BOUND + 1), repeat=3):
        if a + b + c <= 5 and 2 * a + c <= 4 and b - c >= -1:
            value = 3 * a + 2 * b + 4 * c
            best = value if best is None else max(best, value)
    return best


@pytest.mark.parametrize("with_empty", [False, True])
def test_first_linear_interface_with_empty_variables(with_empty):
    m = Linear1()
    if with_empty:
        e = m.get_variables("e", Type1.INTEGER, 0, 9, i=0)
    x = m.get_variables("x", Type1.INTEGER, 0, BOUND, k=3)
    if with_empty:
        f = m.get_variables("f", Type1.REAL, 0, 9, i=2, j=0)
        b = m.get_variables("b", Type1.BINARY, i=0)
    i, j, k = m.get_indexes(["i", "j", "k"])
    empty = (LSum(e[i], i=range(0)) + LSum(f[i, j], i=range(2), j=range(0))) if with_empty else 0
    m.add_constraint(LSum(x[k], k=range(3)) + empty <= 5)
    m.add_constraint(2 * x[0] + x[2] + empty <= 4)
    m.add_constraint(x[1] - x[2] >= -1)
    if with_empty:
        m.add_constraint(e[i] + x[0] <= 0, i=range(0))      # no row
        m.add_constraint(f[i, j] >= 1, i=range(2), j=range(0))
        m.set_solution("e", np.zeros(0))
        m.set_solution("f", np.zeros((2, 0)))
    m.add_target(3 * x[0] + 2 * x[1] + 4 * x[2] + empty, False)
    assert m._tarvos_model.getNumCol() == 3 and m._tarvos_model.getNumRow() == 3
    assert m.solve().name == "OPTIMAL" and abs(m.objective_value - _brute_force()) < 1e-9
    v = m.get_result("x")
    assert v.shape == (3,) and v[0] + v[1] + v[2] <= 5 and 2 * v[0] + v[2] <= 4 and v[1] - v[2] >= -1
    if with_empty:
        for name, shape, dtype in (("e", (0,), np.int32), ("f", (2, 0), np.float64), ("b", (0,), np.int32)):
            r = m.get_result(name)
            assert r.shape == shape and r.dtype == dtype


@pytest.mark.parametrize("with_empty", [False, True])
def test_second_linear_interface_with_empty_variables(with_empty):
    m = Linear2()
    if with_empty:
        e = m.get_variable("e", Type2.INTEGER, 0, 9, n=0)
    x = m.get_variable("x", Type2.INTEGER, 0, BOUND, n=3)
    if with_empty:
        f = m.get_variable("f", Type2.REAL, 0, 9, r=2, c=0)
        b = m.get_variable("b", Type2.BINARY, n=0)
    empty = (sumexp(e[:]) + dot(f[1, :], np.zeros(0)) + b[:].sum()) if with_empty else 0
    m.add_constraint(sumexp(x[:]) + empty <= 5)
    m.add_constraint(x[0] * 2 + x[2] + empty <= 4)
    m.add_constraint(x[1] - x[2] >= -1)
    if with_empty:
        m.add_constraints(e[:] + b[:] <= 1)                 # no row
        m.add_constraints(f[:, :] >= np.ones(0))
        m.set_solution("f", np.zeros((2, 0)))
    m.add_target(x[0] * 3 + x[1] * 2 + x[2] * 4 + empty, False)
    assert m._tarvos_model.getNumCol() == 3 and m._tarvos_model.getNumRow() == 3
    assert m.solve().name == "OPTIMAL" and abs(m.objective_value - _brute_force()) < 1e-9
    v = m.get_result("x")
    assert v[0] + v[1] + v[2] <= 5 and 2 * v[0] + v[2] <= 4 and v[1] - v[2] >= -1
    if with_empty:
        for name, shape, dtype in (("e", (0,), np.int32), ("f", (2, 0), np.float64), ("b", (0,), np.int32)):
            r = m.get_result(name)
            assert r.shape == shape and r.dtype == dtype


def test_a_model_of_empty_variables_only_is_the_empty_model():
    for m, add in ((Linear1(), lambda m: m.get_variables("e", Type1.REAL, 0, 1, i=0)),
                   (Linear2(), lambda m: m.get_variable("e", Type2.REAL, 0, 1, n=0))):
        bare = type(m)()
        add(m)
        from palvex.fm_encoder._exceptions import SolverError
        answers = []
        for model in (bare, m):
            try:
                answers.append(model.solve())
            except SolverError as error:
                answers.append(str(error))
        assert answers[0] == answers[1]

"""The modelling interface: expressions, variables and indexes, Model builds on the container back end
(and the engine's formula encoder when present), checked against picosat and brute force."""
import itertools
import random

import numpy as np
import pytest

import palvex.zelkor_engine as ze
import palvex.fm_encoder as fm
from palvex.fm_encoder import (Model, Sum, SumIt, And, AndIt, Or, OrIt, Xor, XorIt, Equiv, Implication,
                               IfThenElse, pow_expression, Zero, One)
from palvex.fm_encoder.encode.expressions import Expression, VariableProxy
from palvex.fm_encoder.encode.variables import Variable, Index
from palvex.fm_encoder.linear_parser.linear_variables import Index as LinearIndex
from palvex.fm_encoder._exceptions import VariableError, FormulaError, TargetError, BuildError

from conftest import log_text
from test_fm_oracle import read_dimacs, picosat, assignments, units_of, soft_cost

HAS_ENCODER = hasattr(ze.manager, "create_formula_encoder")


# ---- expressions and variables --------------------------------------------------------------------

x, y, z = VariableProxy("x"), VariableProxy("y"), VariableProxy("z")
i = Index("i")


@pytest.mark.parametrize("make, text, soft", [
    (lambda: x + y, "x.to_pb() + y.to_pb()", True),
    (lambda: x - (y + z), "x.to_pb() - (y.to_pb() + z.to_pb())", True),
    (lambda: 3 * x, "3 * (x.to_pb())", True),
    (lambda: pow_expression(2, i) * x, "2 ** i * (x.to_pb())", True),
    (lambda: pow_expression(2, 2 * i) * x, "2 ** (2 * i) * (x.to_pb())", True),
    (lambda: (pow_expression(2, i) + pow_expression(3, i)) * x, "(2 ** i + 3 ** i) * (x.to_pb())", True),
    (lambda: pow_expression(i + 1, -1), "(i + 1) ** -1", True),
    (lambda: pow_expression(-2, 3), "(-2) ** 3", True),
    (lambda: 4 >= x, "FormulaPB(x.to_pb(), pb.Comparator_type.LEQ, 4).to_bx(manager)", False),
    (lambda: x == 2, "FormulaPB(x.to_pb(), pb.Comparator_type.BOTH, 2).to_bx(manager)", False),
    (lambda: (x <= 4) & y, "bx.and_s([FormulaPB(x.to_pb(), pb.Comparator_type.LEQ, 4).to_bx(manager), y.to_bx()])",
     False),
    (lambda: ~(x ^ y), "~(bx.xor_s([x.to_bx(), y.to_bx()]))", False),
    (lambda: x.maxsat(False), "FormulaPB(x.to_pb(), None, None).to_maxsat(manager, False)", True),
    (lambda: Sum(VariableProxy("x(i)"), i=range(3)), "Sum(*[x(i).to_pb() for i in range(0, 3)])", True),
    (lambda: And(VariableProxy("x(i)"), i=range(2), j=[0, 1]),
     "bx.and_s([x(i).to_bx() for i in range(0, 2) for j in [0, 1]])", False),
    (lambda: Sum(y), "Sum(*[y.to_pb() ])", True),
    (lambda: Equiv(y, z), "bx.eq_s([y.to_bx(), z.to_bx()])", False),
    (lambda: IfThenElse(y, z, y & z), "bx.ite_s(y.to_bx(), z.to_bx(), bx.and_s([y.to_bx(), z.to_bx()]))", False),
    (lambda: SumIt((y, z)), "Sum(*[y.to_pb(), z.to_pb()])", True),
    (lambda: XorIt([]), "bx.xor_s([])", False),
    (lambda: One, "bx.one()", True),
])
def test_expression_texts(make, text, soft):
    e = make()
    assert str(e) == text and e.soft is soft and type(e) is not VariableProxy


@pytest.mark.parametrize("call, message", [
    (lambda: x + 5, "Type 'Expression' is expected for left side of expression"),
    (lambda: x * 2.5, "Type 'Expression' or 'int' is expected for expression"),
    (lambda: x == y, "Type 'int' is expected for left side of expression"),
    (lambda: Sum(3), "Type 'Expression' is expected for variable 'expression'"),
    (lambda: Equiv(y, 3), "Variable 'expressions' must contain only objects of type 'Expression'"),
    (lambda: Implication(y, 1), "Type 'Expression' is expected for variables 'if_expr' and 'then_expr'"),
    (lambda: SumIt(e for e in [y]), "Use an iterable sequence as SumIt input argument"),
    (lambda: OrIt(iter([y])), "Use an iterable sequence as OrIt input argument"),
    (lambda: AndIt("ab"), "Variable 'expressions' must contain only objects of type 'Expression'"),
    (lambda: 0 <= x <= 1, "An Expression has no truth value"),
    (lambda: x != 5, "An Expression has no truth value"),
    (lambda: {x}, "unhashable"),
])
def test_expression_refusals(call, message):
    with pytest.raises(TypeError, match=message):
        call()


def test_index_and_variable():
    v = Variable("x", {"i": 2, "j": 3}, 10)
    assert v.shifts == [3, 1] and v(1, 2) == 15 and v(True, 0) == 13
    assert list(v.map.items()) == [("x[0,0]", 10), ("x[0,1]", 11), ("x[0,2]", 12), ("x[1,0]", 13),
                                   ("x[1,1]", 14), ("x[1,2]", 15)]
    for bad in [(1,), (1, 2, 3), (1, 2.0)]:
        with pytest.raises(TypeError):
            v(*bad)
    with pytest.raises(IndexError, match=r"x\(2,0\)"):
        v(2, 0)
    with pytest.raises(IndexError, match=r"x\(0,-1\)"):
        v(0, -1)
    assert str(v[i + 1, Index("j")]) == "x(i + 1,j)" and str(v[[1, 2]]) == "x(1,2)" and str(v["ab"]) == "x(a,b)"
    w = Variable("y", {}, 7)
    assert w() == 7 and w.map == {"y[]": 7} and str(w[()]) == "y()"
    c = v.copy()
    assert c is not v and c.indexes == v.indexes and c.indexes is not v.indexes and c.shifts == v.shifts


@pytest.mark.parametrize("make, text, value", [
    (lambda i, j: i + 1, "i + 1", lambda a, b: a + 1),
    (lambda i, j: i - 2, "i - 2", lambda a, b: a - 2),
    (lambda i, j: 3 * i, "3 * i", lambda a, b: 3 * a),
    (lambda i, j: i * 3, "3 * i", lambda a, b: 3 * a),
    (lambda i, j: 2 * i + 1, "2 * i + 1", lambda a, b: 2 * a + 1),
    (lambda i, j: (i + 1) + 2, "i + 1 + 2", lambda a, b: a + 3),
    (lambda i, j: 2 * (i + 1), "2 * (i + 1)", lambda a, b: 2 * a + 2),
    (lambda i, j: (i - 1) * 2, "2 * (i - 1)", lambda a, b: 2 * a - 2),
    (lambda i, j: 1 + i, "1 + i", lambda a, b: 1 + a),
    (lambda i, j: 5 - i, "5 - i", lambda a, b: 5 - a),
    (lambda i, j: i + j, "i + j", lambda a, b: a + b),
    (lambda i, j: i - (j + 1), "i - (j + 1)", lambda a, b: a - b - 1),
    (lambda i, j: 3 * i + j, "3 * i + j", lambda a, b: 3 * a + b),
    (lambda i, j: i - 2 * j, "i - 2 * j", lambda a, b: a - 2 * b),
    (lambda i, j: i + -1, "i - 1", lambda a, b: a - 1),
    (lambda i, j: i - -1, "i + 1", lambda a, b: a + 1),
    (lambda i, j: -2 * i + 4, "-2 * i + 4", lambda a, b: 4 - 2 * a),
    (lambda i, j: 2 * (3 * (i - j)), "2 * 3 * (i - j)", lambda a, b: 6 * (a - b)),
])
@pytest.mark.parametrize("index_class", [Index, LinearIndex], ids=["model", "linear"])
def test_index_arithmetic_reads_as_written(index_class, make, text, value):
    e = make(index_class("i"), index_class("j"))
    assert isinstance(e, index_class)
    assert e.name == "i" and str(e) == text and f"{e}" == text
    for a, b in itertools.product(range(-2, 3), repeat=2):
        assert eval(text, {"i": a, "j": b}) == value(a, b)


@pytest.mark.parametrize("index_class", [Index, LinearIndex], ids=["model", "linear"])
@pytest.mark.parametrize("bad", [lambda i, j: i * j, lambda i, j: i * 2.5, lambda i, j: i + 0.5, lambda i, j: -i,
                                 lambda i, j: i + True, lambda i, j: "1" + i])
def test_index_arithmetic_refuses_other_operands(index_class, bad):
    with pytest.raises(TypeError):
        bad(index_class("i"), index_class("j"))


# ---- models against their own evaluation ----------------------------------------------------------

def case_chain(md):
    x = md.create_variables("x", k=4)
    k = md.get_indexes(["k"])
    md.add_constraint(x[k] | ~x[k + 1], k=range(3))
    md.add_constraint(Sum(x[k], k=range(4)) == 2)
    return lambda v: all(v("x", a) or not v("x", a + 1) for a in range(3)) and sum(v("x", a) for a in range(4)) == 2


def case_weighted(md):
    x = md.create_variables("x", k=4)
    md.add_constraint(2 * x[0] + 3 * x[1] - x[2] >= 2)
    md.add_constraint(x[3] * 2 - (x[0] + x[1]) <= 0)
    return lambda v: (2 * v("x", 0) + 3 * v("x", 1) - v("x", 2) >= 2 and 2 * v("x", 3) - v("x", 0) - v("x", 1) <= 0)


def case_pow(md):
    x = md.create_variables("x", k=4)
    k = md.get_indexes(["k"])
    md.add_constraint(Sum(pow_expression(2, k) * x[k], k=range(4)) == 6)
    return lambda v: sum(2 ** a * v("x", a) for a in range(4)) == 6



# Powers with a compound base or exponent: ** binds tighter than * and +, so
# the operands must keep their brackets in the text (2 ** 2 * k is 4 * k).
def case_pow_product_exponent(md):
    x = md.create_variables("x", k=3)
    k = md.get_indexes(["k"])
    md.add_constraint(Sum(pow_expression(2, 2 * k) * x[k], k=range(3)) == 5)
    return lambda v: sum(4 ** a * v("x", a) for a in range(3)) == 5


def case_pow_sum_base(md):
    x = md.create_variables("x", k=3)
    k = md.get_indexes(["k"])
    md.add_constraint(Sum(pow_expression(k + 1, 2) * x[k], k=range(3)) == 9)
    return lambda v: sum((a + 1) ** 2 * v("x", a) for a in range(3)) == 9


def case_pow_negative_base(md):
    x = md.create_variables("x", k=3)
    k = md.get_indexes(["k"])
    md.add_constraint(Sum(pow_expression(-1, k) * x[k], k=range(3)) == 2)
    return lambda v: sum((-1) ** a * v("x", a) for a in range(3)) == 2


def case_pow_difference_exponent_and_power_base(md):
    x = md.create_variables("x", k=3)
    k = md.get_indexes(["k"])
    md.add_constraint(Sum(pow_expression(2, k - 1) * x[k], k=range(1, 3)) >= 1)
    md.add_constraint(Sum(pow_expression(pow_expression(2, k), 2) * x[k], k=range(3)) == 5)
    return lambda v: (sum(2 ** (a - 1) * v("x", a) for a in range(1, 3)) >= 1
                      and sum(4 ** a * v("x", a) for a in range(3)) == 5)


def case_pow_sum_factor(md):
    x = md.create_variables("x", k=3)
    k = md.get_indexes(["k"])
    md.add_constraint(Sum((pow_expression(2, k) + pow_expression(3, k) - pow_expression(1, k)) * x[k],
                          k=range(3)) >= 4)
    return lambda v: sum((2 ** a + 3 ** a - 1) * v("x", a) for a in range(3)) >= 4


# Dimensions of size 1 are dimensions: the elements of a 3 x 1 variable are x[i,0] on both back ends.
def case_unit_dimensions(md):
    x = md.create_variables("x", r=3, c=1)
    y = md.create_variables("y", u=1, v=2)
    i = md.get_indexes(["i"])
    md.add_constraint(x[i, 0] | y[0, 1], i=range(3))
    md.add_constraint(Sum(x[i, 0], i=range(3)) + y[0, 0] == 2)
    return lambda v: (all(v("x", a, 0) or v("y", 0, 1) for a in range(3))
                      and sum(v("x", a, 0) for a in range(3)) + v("y", 0, 0) == 2)


def case_grid(md):
    g = md.create_variables("g", r=3, c=3)
    r, c = md.get_indexes(["r", "c"])
    md.add_constraint(Or(g[r, c], c=range(3)) & ~And(g[r, c], c=range(3)), r=range(3))
    md.add_constraint(Xor(g[r, c], r=range(3)), c=[0, 2])
    md.add_constraint(Sum(g[r, c], r=range(3), c=range(3)) <= 4)
    return lambda v: (all(any(v("g", a, b) for b in range(3)) and not all(v("g", a, b) for b in range(3))
                          for a in range(3))
                      and all(sum(v("g", a, b) for a in range(3)) % 2 == 1 for b in (0, 2))
                      and sum(v("g", a, b) for a in range(3) for b in range(3)) <= 4)


def case_sequences(md):
    x, y = md.create_variables("x", k=3), md.create_variables("y")
    md.add_constraint(SumIt([x[0], x[1], x[2], y[()]]) >= 2)
    md.add_constraint(OrIt([x[0], ~y[()]]) & ~AndIt((x[1], x[2])))
    md.add_constraint(XorIt([x[0], x[1], y[()]]) | Zero)
    return lambda v: (v("x", 0) + v("x", 1) + v("x", 2) + v("y") >= 2 and (v("x", 0) or not v("y"))
                      and not (v("x", 1) and v("x", 2)) and (v("x", 0) ^ v("x", 1) ^ v("y")))


def case_connectives(md):
    x, y = md.create_variables("x", k=3), md.create_variables("y", k=3)
    k, j = md.get_indexes("kj")
    md.add_constraint(Implication(x[k], y[k]) & Equiv(x[k], y[k], x[k]), k=range(2))
    md.add_constraint(IfThenElse(x[2], y[k] ^ y[j], y[k] == 1), k=[0], j=range(1, 3))
    md.add_constraint((x[0] & One) | y[2])
    return lambda v: (all((not v("x", a) or v("y", a)) and v("x", a) == v("y", a) for a in range(2))
                      and all((v("y", 0) ^ v("y", b)) if v("x", 2) else v("y", 0) for b in (1, 2))
                      and (v("x", 0) or v("y", 2)))


def case_dependent(md):
    x = md.create_variables("x", k=4)
    k, j = md.get_indexes(["k", "j"])
    md.add_constraint(~(x[k] & x[j]) | (x[k] + x[j] <= 1), k=range(3), j=np.arange(1, 4))   # k == j too
    md.add_constraint(x[k] + x[3] >= 1, k=(0, 1))
    return lambda v: (all(not (v("x", a) and v("x", b)) for a in range(3) for b in range(1, 4))
                      and all(v("x", a) or v("x", 3) for a in (0, 1)))


def case_signed(md):
    x = md.create_variables("x", k=4)
    k = md.get_indexes(["k"])
    md.add_constraint(x[0] - x[1] - x[2] <= -1)
    md.add_constraint(x[k] | ~x[3 - k], k=range(2))
    md.add_constraint(~x[k + -1] | x[2 * k - 2], k=[1, 2])
    return lambda v: (v("x", 0) - v("x", 1) - v("x", 2) <= -1 and all(v("x", a) or not v("x", 3 - a) for a in range(2))
                      and all(not v("x", a - 1) or v("x", 2 * a - 2) for a in (1, 2)))


MODEL_CASES = [case_chain, case_weighted, case_pow, case_pow_product_exponent, case_pow_sum_base,
               case_pow_negative_base, case_pow_difference_exponent_and_power_base, case_pow_sum_factor,
               case_unit_dimensions, case_grid, case_sequences, case_connectives, case_dependent, case_signed]


def items_of(md):
    """Business item names (x[0,1]) with their numbers, the placeholder left out."""
    mapping = md.get_var_mapping().get_var_map()
    return {name: n for name, n in mapping.items() if not name.startswith(("_", "dummy_var"))}


def saved(md, tmp_path, name, wcnf=False):
    stor = md.get_cnf_storage()
    path = tmp_path / name
    assert stor.save_to_file(str(path), ze.input_data_format.wcnf if wcnf else ze.input_data_format.cnf, None)
    nvars, ncls, hard, soft = read_dimacs(str(path) + (".wcnf" if wcnf else ".cnf"))
    assert ncls == len(hard) + len(soft) and all(abs(l) <= nvars for c in hard for l in c)
    return nvars, hard, soft


def value_reader(items, a):
    return lambda var, *idx: a[items[f"{var}[{','.join(map(str, idx))}]"]]


def satisfying_sets(md, tmp_path, build_name):
    assert md.build_cnf()
    nvars, hard, _ = saved(md, tmp_path, build_name)
    items = items_of(md)
    return items, {tuple(sorted(a.items())) for a in assignments(sorted(items.values()))
                   if picosat(hard, nvars, units_of(a))}


@pytest.mark.parametrize("case", MODEL_CASES, ids=lambda c: c.__name__)
def test_model_cnf_matches_evaluation(manager, tmp_path, case):
    md = Model(manager, case.__name__)
    check = case(md)
    items, accepted = satisfying_sets(md, tmp_path, "m")
    expected = {tuple(sorted(a.items())) for a in assignments(sorted(items.values()))
                if check(value_reader(items, a))}
    assert accepted == expected
    assert manager.get_cnf_storage() is not None and manager.get_witness_interpreter() is not None


@pytest.mark.skipif(not HAS_ENCODER, reason="the engine's formula encoder is not built yet")
@pytest.mark.parametrize("case", MODEL_CASES, ids=lambda c: c.__name__)
def test_encoder_back_end_gives_the_same_sets(manager, tmp_path, case):
    own = Model(manager, "own")
    case(own)
    items, accepted = satisfying_sets(own, tmp_path, "own")
    enc = Model(manager, "enc", use_formula_encoder=True)
    case(enc)
    enc_items, enc_accepted = satisfying_sets(enc, tmp_path, "enc")
    rename = {enc_items[name]: items[name] for name in items}
    assert {tuple(sorted((rename[v], b) for v, b in a)) for a in enc_accepted} == accepted


# ---- comparisons in every position ----------------------------------------------------------------
# A comparison whose encoding needs auxiliary variables means itself only
# where it counts positively (under and/or); under ~, xor, Equiv, the premise
# of an Implication or the condition of an IfThenElse its clauses alone are
# satisfied by choosing the auxiliaries badly. Each model below is checked
# against the formula's truth table: its CNF, projected on x, accepts exactly
# the assignments where the formula holds (picosat for each), and the answer
# of the engine's solver is a model of the formula, or there is none.

def random_comparison(rng, x):
    """A comparison of two or three weighted elements of x with its truth function of the values."""
    ks = rng.sample(range(4), rng.randint(2, 3))
    ws = [rng.choice([-3, -2, -1, 1, 2, 3, 3]) for _ in ks]
    total = ws[0] * x[ks[0]]
    for w, k in zip(ws[1:], ks[1:]):
        total = total + w * x[k]
    bound = rng.randint(sum(w for w in ws if w < 0), sum(w for w in ws if w > 0))
    op = rng.choice(["<=", ">=", "=="])
    expr = {"<=": total <= bound, ">=": total >= bound, "==": total == bound}[op]
    value = lambda v: sum(w * v[k] for w, k in zip(ws, ks))
    truth = {"<=": lambda v: value(v) <= bound, ">=": lambda v: value(v) >= bound,
             "==": lambda v: value(v) == bound}[op]
    return expr, truth


# shape: (c1, t1, c2, t2, x, a, b) -> (formula, its truth function of the values of x)
# case: build(md) -> (truth function, [(constraint, foralls)])
PLACES = {
    "not": lambda c1, t1, c2, t2, x, a, b: (~c1, lambda v: not t1(v)),
    "not_or": lambda c1, t1, c2, t2, x, a, b: (~(c1 | x[a]), lambda v: not (t1(v) or v[a])),
    "twice_negated": lambda c1, t1, c2, t2, x, a, b: (~(~c1 & x[a]), lambda v: not ((not t1(v)) and v[a])),
    "xor": lambda c1, t1, c2, t2, x, a, b: (c1 ^ x[a], lambda v: t1(v) != bool(v[a])),
    "xor_of_two": lambda c1, t1, c2, t2, x, a, b: (c1 ^ c2, lambda v: t1(v) != t2(v)),
    "equiv": lambda c1, t1, c2, t2, x, a, b: (Equiv(c1, c2, x[a]), lambda v: t1(v) == t2(v) == bool(v[a])),
    "premise": lambda c1, t1, c2, t2, x, a, b: (Implication(c1, x[a]), lambda v: not t1(v) or v[a]),
    "both_sides": lambda c1, t1, c2, t2, x, a, b: (Implication(c1, c2), lambda v: not t1(v) or t2(v)),
    "condition": lambda c1, t1, c2, t2, x, a, b: (IfThenElse(c1, x[a], c2), lambda v: v[a] if t1(v) else t2(v)),
    "branches": lambda c1, t1, c2, t2, x, a, b: (IfThenElse(x[a], ~c1, c2 & x[b]),
                                                  lambda v: (not t1(v)) if v[a] else (t2(v) and v[b])),
}


def comparison_case(seed, place):
    def build(md):
        rng = random.Random(seed * 7919 + sorted(PLACES).index(place))
        x = md.create_variables("x", k=4)
        c1, t1 = random_comparison(rng, x)
        c2, t2 = random_comparison(rng, x)
        a, b = rng.sample(range(4), 2)
        formula, truth = PLACES[place](c1, t1, c2, t2, x, a, b)
        fixed = rng.choice([None, a, b])      # an extra unit makes some models unsatisfiable
        constraints = [(formula, {})] + ([] if fixed is None else [(x[fixed], {})])
        return lambda v: bool(truth(v)) and (fixed is None or bool(v[fixed])), constraints
    return build


def fixed_negation(md):      # runs 10 with x = [1, 1, 1, 0] when the negation is lost
    x = md.create_variables("x", k=4)
    return lambda v: False, [(~(2 * x[0] + x[1] - x[2] >= 1), {}), (x[0], {})]


def fixed_under_foralls(md):
    x = md.create_variables("x", k=4)
    k = md.get_indexes(["k"])
    return (lambda v: (all(not (v[j] + 2 * v[j + 1] >= 2) or v[3] for j in range(2))
                       and sum(v[j] + v[j + 1] == 1 for j in range(3)) % 2 == 1),
            [(~(x[k] + 2 * x[k + 1] >= 2) | x[3], {"k": range(2)}), (Xor(x[k] + x[k + 1] == 1, k=range(3)), {})])


def fixed_both_bounds(md):   # the complement of an equation is one of two comparisons
    x = md.create_variables("x", k=4)
    return (lambda v: (2 * v[0] + v[1] - v[2] + v[3] == 1) == bool(v[1]) and bool(v[2]),
            [(Equiv(2 * x[0] + x[1] - x[2] + x[3] == 1, x[1]), {}),
             (~(x[0] + x[1] + x[2] + x[3] <= 4) | x[2], {})])      # a comparison that always holds


COMPARISON_CASES = ([fixed_negation, fixed_under_foralls, fixed_both_bounds]
                    + [comparison_case(seed, place) for seed in range(3) for place in sorted(PLACES)])
COMPARISON_IDS = (["fixed_negation", "fixed_under_foralls", "fixed_both_bounds"]
                  + [f"{place}-{seed}" for seed in range(3) for place in sorted(PLACES)])


def solved_against_truth(tmp_path, build, use_encoder):
    """Builds and solves the model; checks it against the truth table. False when the encoder back end
    refused the model with its reason."""
    from conftest import quiet_args
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path, **{"ksat.algorithm_enable": "true"}))
    try:
        md = Model(zm, "places", use_formula_encoder=use_encoder)
        truth, constraints = build(md)
        try:
            for formula, foralls in constraints:
                md.add_constraint(formula, **foralls)
        except FormulaError as e:     # the container back end finds a formula false everywhere
            assert not use_encoder and "Contradiction" in str(e)
            assert not any(truth(list(v)) for v in itertools.product((0, 1), repeat=4))
            return True
        try:
            assert md.build_cnf()
        except BuildError:
            assert use_encoder
            zm.stop()
            assert "a comparison may stand only under bx.and_s and bx.or_s" in log_text(tmp_path)
            return False
        items = items_of(md)
        xs = [items[name] for name in sorted(items, key=lambda n: int(n[2:-1]))]
        if md.get_cnf_storage().get_hard_clauses_count() == 0:    # a formula true everywhere
            assert all(truth(list(v)) for v in itertools.product((0, 1), repeat=4))
            return True
        nvars, hard, _ = saved(md, tmp_path, "places")
        holds = {}
        for a in assignments(xs):
            values = [a[n] for n in xs]
            holds[tuple(values)] = truth(values)
            assert picosat(hard, nvars, units_of(a)) == holds[tuple(values)], values
        status = zm.run()
        if status == 10:
            interpreter = zm.get_witness_interpreter()
            assert interpreter.apply_witness(zm.get_witness_data(ze.algorithm_type.ksat))
            answer = interpreter.get_var_values("x").get_ndarray().reshape(-1).tolist()
            assert holds[tuple(answer)], answer
        else:
            assert status == 20 and not any(holds.values())
        return True
    finally:
        zm.stop()


@pytest.mark.parametrize("build", COMPARISON_CASES, ids=COMPARISON_IDS)
def test_a_comparison_means_itself_in_every_position(tmp_path, build):
    assert solved_against_truth(tmp_path / "container", build, False)
    if HAS_ENCODER:     # the text route refuses what it cannot encode, with the reason
        solved_against_truth(tmp_path / "encoder", build, True)


def test_a_comparison_under_and_or_keeps_its_text():
    from palvex.fm_encoder.encode.comparison_places import placed_comparisons
    c = str(VariableProxy("x(0)") + VariableProxy("x(1)") <= 1)
    for text in [c, f"bx.or_s([{c}, ~(~({c}))])", f"bx.impl_s(y.to_bx(), bx.ite_s(y.to_bx(), {c}, {c}))"]:
        assert placed_comparisons(text) == text
    assert placed_comparisons(f"~({c})").count("to_bx_reified(manager, False, True)") == 1
    assert placed_comparisons(f"bx.xor_s([{c}, y.to_bx()])").count("to_bx_reified(manager, True, True)") == 1



@pytest.mark.parametrize("make", [lambda x: x[2, 0], lambda x: ~x[0, 1], lambda x: x[0] | x[3, 0, 0],
                                  lambda x: x[1, 0] + x[2] <= 1], ids=["extra_zero", "extra_one", "two_extra", "in_sum"])
def test_a_wrong_number_of_indexes_is_refused_on_both_back_ends(tmp_path, make):
    from conftest import quiet_args
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path))
    container = Model(zm, "indexes")
    with pytest.raises(TypeError):          # the item's number is asked with the wrong count
        container.add_constraint(make(container.create_variables("x", k=4)))
    if HAS_ENCODER:
        encoder = Model(zm, "indexes", use_formula_encoder=True)
        encoder.add_constraint(make(encoder.create_variables("x", k=4)))
        with pytest.raises(BuildError, match="could not generate"):
            encoder.build_cnf()
    zm.stop()
    if HAS_ENCODER:
        assert "Variable <x> has 1 dimension(s), the element <x[" in log_text(tmp_path)

# ---- soft models, targets -------------------------------------------------------------------------

def soft_model(md):
    """Hard: no two neighbours of x both true, x[0] or y; soft: three weighted objectives over foralls."""
    x, y = md.create_variables("x", k=4), md.create_variables("y", k=2)
    k = md.get_indexes(["k"])
    md.add_constraint(~(x[k] & x[k + 1]), k=range(3))
    md.add_constraint(x[0] | y[0])
    md.add_soft_constraint(x[k] + 2 * y[0], weight=3, minimization=False, k=[0, 1, 2, 3])   # maximise
    md.add_soft_constraint(Sum(pow_expression(2, k) * y[k], k=range(2)) - x[1], minimization=True)
    md.add_soft_constraint(x[3], weight=0)

    def objective(v):   # what the WCNF cost must equal, up to the constant the negative terms bring
        maximised = sum(3 * (v("x", a) + 2 * v("y", 0)) for a in range(4))
        minimised = v("y", 0) + 2 * v("y", 1) - v("x", 1)
        return (3 * 4 * (1 + 2) - maximised) + (minimised + 1)

    def hard(v):
        return all(not (v("x", a) and v("x", a + 1)) for a in range(3)) and (v("x", 0) or v("y", 0))
    return hard, objective


@pytest.fixture
def soft_build(manager, tmp_path):
    md = Model(manager, "soft")
    hard_check, objective = soft_model(md)
    assert md.build_wcnf()
    return md, hard_check, objective


def test_soft_model_minimum_cost(soft_build, tmp_path):
    md, hard_check, objective = soft_build
    nvars, hard, soft = saved(md, tmp_path, "soft", wcnf=True)
    stor = md.get_cnf_storage()
    assert stor.get_weight_limit() > sum(w for w, _ in soft) and len(soft) == 4 * 2 + 3
    items = items_of(md)
    feasible = [a for a in assignments(sorted(items.values())) if picosat(hard, nvars, units_of(a))]
    assert {tuple(a.items()) for a in feasible} == {tuple(a.items()) for a in assignments(sorted(items.values()))
                                                    if hard_check(value_reader(items, a))}
    best = min(soft_cost(soft, a) for a in feasible)
    assert best == min(objective(value_reader(items, a)) for a in feasible)


def test_soft_model_maxsat_answer(soft_build, manager, tmp_path):
    md, hard_check, objective = soft_build
    stor = md.get_cnf_storage()
    items = items_of(md)
    m = manager                     # the model's own manager: one live manager per process
    assert m.set_params({"msat.algorithm_enable": "true"})
    m.set_cnf_storage(stor)
    m.run()
    answer = m.get_witness_data(ze.algorithm_type.msat)
    if answer.get_res_status() != ze.result_status.optimum:
        m.stop()
        pytest.skip("the engine's MaxSAT search is not built yet")
    truth = {abs(l): int(l > 0) for l in answer.get_witness()}
    assert hard_check(value_reader(items, truth))
    best = min(objective(value_reader(items, a)) for a in assignments(sorted(items.values()))
               if hard_check(value_reader(items, a)))
    assert answer.get_optimum_value() == best == objective(value_reader(items, truth))
    m.stop()


# each soft term: (make(x, i, j), its value (v, forall values), weight, minimization, foralls)
SOFT_WITH_RANGES = {
    "per_element": [(lambda x, i, j: x[0, j], lambda v, at: v("x", 0, at["j"]), 1, True, {"j": range(5)}),
                    (lambda x, i, j: x[1, j], lambda v, at: v("x", 1, at["j"]), 2, True, {"j": range(3)})],
    "maximised": [(lambda x, i, j: x[1, j], lambda v, at: v("x", 1, at["j"]), 3, False, {"j": range(5)}),
                  (lambda x, i, j: x[0, j], lambda v, at: v("x", 0, at["j"]), 1, False, {"j": [1, 3]})],
    "two_ranges": [(lambda x, i, j: x[i, j], lambda v, at: v("x", at["i"], at["j"]), 1, True,
                    {"i": range(2), "j": [0, 2, 4]})],
    "sum_under_a_range": [
        (lambda x, i, j: Sum(x[i, j], j=range(5)), lambda v, at: sum(v("x", at["i"], b) for b in range(5)), 2, True,
         {"i": [1]}),
        (lambda x, i, j: x[0, 4 - j], lambda v, at: v("x", 0, 4 - at["j"]), 1, False, {"j": range(2)})],
}


@pytest.mark.parametrize("use_encoder", [False, True], ids=["container", "encoder"])
@pytest.mark.parametrize("case", sorted(SOFT_WITH_RANGES))
def test_soft_constraints_with_ranges_reach_the_optimum(tmp_path, case, use_encoder):
    from conftest import quiet_args
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true"}))
    md = Model(zm, "soft_ranges", use_formula_encoder=use_encoder)
    x = md.create_variables("x", i=2, j=5)
    i, j = md.get_indexes(["i", "j"])
    md.add_constraint(x[0, j] | x[1, j], j=range(5))
    md.add_constraint(Sum(x[0, j], j=range(5)) >= 2)
    terms = SOFT_WITH_RANGES[case]
    for make, _, weight, minimization, foralls in terms:
        md.add_soft_constraint(make(x, i, j), weight=weight, minimization=minimization, **foralls)
    assert md.build_wcnf()
    items = items_of(md)

    def hard(v):
        return all(v("x", 0, b) or v("x", 1, b) for b in range(5)) and sum(v("x", 0, b) for b in range(5)) >= 2

    def cost(v):   # a minimised term costs its value; a maximised one (a single element) costs when false
        total = 0
        for _, value, weight, minimization, foralls in terms:
            for values in itertools.product(*foralls.values()):
                at = dict(zip(foralls, values))
                total += weight * (value(v, at) if minimization else 1 - value(v, at))
        return total

    best = min(cost(value_reader(items, a)) for a in assignments(sorted(items.values()))
               if hard(value_reader(items, a)))
    zm.run()
    answer = zm.get_witness_data(ze.algorithm_type.msat)
    assert answer.get_res_status() == ze.result_status.optimum
    truth = {abs(l): int(l > 0) for l in answer.get_witness()}
    assert hard(value_reader(items, truth)) and cost(value_reader(items, truth)) == best
    assert answer.get_optimum_value() == best
    zm.stop()


# soft functions with a top-level sum, difference or int factor: (make(x, i, j), value(v, forall values),
# minimization, foralls); the objective is weight * value summed over the foralls, minimised or maximised
SOFT_ARITHMETIC = {
    "sum_of_items": (lambda x, i, j: x[0, 1] + x[1, 3] + x[1, 4], lambda v, at: v("x", 0, 1) + v("x", 1, 3)
                     + v("x", 1, 4), True, {}),
    "difference": (lambda x, i, j: x[0, j] - x[1, j], lambda v, at: v("x", 0, at["j"]) - v("x", 1, at["j"]), True,
                   {"j": range(5)}),
    "maximised_difference": (lambda x, i, j: Sum(x[1, j], j=range(5)) - 2 * x[0, 0] - x[0, 4],
                             lambda v, at: sum(v("x", 1, b) for b in range(5)) - 2 * v("x", 0, 0) - v("x", 0, 4),
                             False, {}),
    "factors": (lambda x, i, j: 3 * (x[0, 2] - 2 * x[1, 2]) + SumIt([x[0, 0], x[1, 1]]),
                lambda v, at: 3 * (v("x", 0, 2) - 2 * v("x", 1, 2)) + v("x", 0, 0) + v("x", 1, 1), True, {}),
    "weighted_sum": (lambda x, i, j: Sum(pow_expression(2, j) * x[i, j], j=range(4)) - x[i, 4],
                     lambda v, at: sum(2 ** b * v("x", at["i"], b) for b in range(4)) - v("x", at["i"], 4), True,
                     {"i": [0, 1]}),
}


@pytest.mark.parametrize("case", sorted(SOFT_ARITHMETIC))
def test_soft_arithmetic_reaches_the_same_optimum_on_both_back_ends(tmp_path, case):
    """Each back end's model is optimal for the objective (brute force), and both report one cost."""
    from conftest import quiet_args
    make, value, minimization, foralls = SOFT_ARITHMETIC[case]

    def hard(v):
        return all(v("x", 0, b) or v("x", 1, b) for b in range(5)) and sum(v("x", 0, b) for b in range(5)) >= 2

    costs = []
    for use_encoder in (False, True):
        zm = ze.manager()
        assert zm.init(quiet_args(tmp_path / str(use_encoder), **{"msat.algorithm_enable": "true"}))
        try:
            md = Model(zm, "soft_arithmetic", use_formula_encoder=use_encoder)
            x = md.create_variables("x", i=2, j=5)
            i, j = md.get_indexes(["i", "j"])
            md.add_constraint(x[0, j] | x[1, j], j=range(5))
            md.add_constraint(Sum(x[0, j], j=range(5)) >= 2)
            md.add_soft_constraint(make(x, i, j), weight=2, minimization=minimization, **foralls)
            assert md.build_wcnf()
            items = items_of(md)

            def objective(v):
                total = sum(2 * value(v, dict(zip(foralls, values)))
                            for values in itertools.product(*foralls.values()))
                return total if minimization else -total

            best = min(objective(value_reader(items, a)) for a in assignments(sorted(items.values()))
                       if hard(value_reader(items, a)))
            zm.run()
            answer = zm.get_witness_data(ze.algorithm_type.msat)
            assert answer.get_res_status() == ze.result_status.optimum
            truth = {abs(l): int(l > 0) for l in answer.get_witness()}
            assert hard(value_reader(items, truth)) and objective(value_reader(items, truth)) == best
            costs.append(answer.get_optimum_value())
        finally:
            zm.stop()
    assert costs[0] == costs[1]


@pytest.mark.parametrize("make, message", [
    (lambda x: x[0, 0] * x[1, 1] + x[0, 1], r"'x\(0, 0\) \* x\(1, 1\).to_pb\(\)' in .* is not one of them"),
    (lambda x: Sum(x[0, Index("k")] * x[1, 0], k=range(2)), "is not one of them"),
])
def test_encoder_back_end_names_the_soft_term_it_cannot_take(manager, make, message):
    md = Model(manager, "refused", use_formula_encoder=True)
    x = md.create_variables("x", i=2, j=5)
    md.get_indexes(["k"])
    with pytest.raises(FormulaError, match=message):
        md.add_soft_constraint(make(x))


@pytest.mark.parametrize("add", [
    lambda md, x: md.add_soft_constraint(x[0, 0] * x[1, 1]),
    lambda md, x: md.add_soft_constraint(x[0, 0] * x[1, 1] + x[0, 1], weight=2),
    lambda md, x: md.add_soft_constraint(3 * (x[0, 0] * x[1, 1])),
    lambda md, x: md.add_constraint(x[0, 0] * x[1, 1] >= 1),
])
def test_container_back_end_names_the_product_it_cannot_take(manager, tmp_path, add):
    md = Model(manager, "product", use_formula_encoder=False)
    x = md.create_variables("x", i=2, j=5)
    with pytest.raises(TypeError, match=r"can only be multiplied by an int, not by the variable x\(0,0\): "
                                        "a product of variables is not a linear pseudo-Boolean function"):
        add(md, x)
    manager.stop()
    assert "can only be multiplied by an int, not by the variable x(0,0)" in log_text(tmp_path)


SUDOKU_CLUES = ["53..7....", "6..195...", ".98....6.", "8...6...3", "4..8.3..1", "7...2...6", ".6....28.",
                "...419..5", "....8..79"]


@pytest.mark.parametrize("use_encoder", [False, True], ids=["container", "encoder"])
@pytest.mark.parametrize("n", [4, 9])
def test_box_indexed_sudoku_is_solved(tmp_path, n, use_encoder):
    from conftest import quiet_args
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path, **{"cdst.algorithm_enable": "true"}))
    md = Model(zm, "sudoku", use_formula_encoder=use_encoder)
    b = {4: 2, 9: 3}[n]
    x = md.create_variables("x", r=n, c=n, v=n)
    r, c, v, i, j, p, q = md.get_indexes(["r", "c", "v", "i", "j", "p", "q"])
    md.add_constraint(Sum(x[r, c, v], v=range(n)) == 1, r=range(n), c=range(n))
    md.add_constraint(Sum(x[r, c, v], c=range(n)) == 1, r=range(n), v=range(n))
    md.add_constraint(Sum(x[r, c, v], r=range(n)) == 1, c=range(n), v=range(n))
    md.add_constraint(Sum(x[b * p + i, q * b + j, v], i=range(b), j=range(b)) == 1, p=range(b), q=range(b),
                      v=range(n))
    clues = {(a, d): int(ch) - 1 for a, row in enumerate(SUDOKU_CLUES) for d, ch in enumerate(row) if ch != "."}
    if n == 9:
        for (a, d), value in clues.items():
            md.add_constraint(x[a, d, value])
    assert md.build_cnf() and zm.run() == 10
    interpreter = zm.get_witness_interpreter()
    assert interpreter.apply_witness(zm.get_witness_data(ze.algorithm_type.cdst))
    cells = interpreter.get_var_values("x").get_ndarray()
    zm.stop()
    assert cells.shape == (n, n, n) and (cells.sum(axis=2) == 1).all()
    grid = cells.argmax(axis=2)
    every = set(range(n))
    assert all(set(grid[a, :]) == every and set(grid[:, a]) == every for a in range(n))
    assert all(set(grid[b * s:b * s + b, b * t:b * t + b].ravel()) == every for s in range(b) for t in range(b))
    if n == 9:
        assert all(grid[a, d] == value for (a, d), value in clues.items())


def test_target_loop_stops_at_the_optimum(manager, tmp_path):
    md = Model(manager, "target")
    x = md.create_variables("x", k=5)
    k = md.get_indexes(["k"])
    md.add_constraint(x[k] | x[k + 1], k=range(4))
    md.add_constraint(x[0] | x[4])
    md.add_target(Sum(pow_expression(1, k) * x[k], k=range(3)) + 2 * x[3] + 3 * x[4])
    assert md.use_target
    weights = [1, 1, 1, 2, 3]
    border, last_sat, sizes = sum(weights), None, set()
    while True:
        assert md.build_cnf(border, True)
        nvars, hard, _ = saved(md, tmp_path, f"t{border}")
        sizes.add(nvars)
        if not picosat(hard, nvars):
            break
        last_sat, border = border, border - 1
    items = items_of(md)
    own = min(sum(w * a[items[f"x[{j}]"]] for j, w in enumerate(weights))
              for a in assignments(sorted(items.values()))
              if all(a[items[f"x[{j}]"]] or a[items[f"x[{j + 1}]"]] for j in range(4))
              and (a[items["x[0]"]] or a[items["x[4]"]]))
    assert last_sat == own and border == own - 1
    md2 = Model(manager, "max")
    x = md2.create_variables("x", k=3)
    md2.add_constraint(~(x[0] & x[1]))
    md2.add_target(x[0] + x[1] + x[2])
    assert md2.build_cnf(3, False)
    nvars, hard, _ = saved(md2, tmp_path, "max3")
    assert not picosat(hard, nvars)
    assert md2.build_cnf(2, False)
    nvars, hard, _ = saved(md2, tmp_path, "max2")
    assert picosat(hard, nvars) and not picosat(hard, nvars, [-items_of(md2)["x[2]"]])


def test_encoder_back_end_refuses_a_border_it_cannot_apply(manager, tmp_path):
    """The formula encoder makes no clause of a target: a bordered build_cnf would solve the model
    without the bound (x0 + x1 + x2 <= 1 beside x0 + x1 + x2 >= 2 has no solution)."""
    md = Model(manager, "encoder_target", use_formula_encoder=True)
    x = md.create_variables("x", k=3)
    k = md.get_indexes(["k"])
    md.add_constraint(Sum(x[k], k=range(3)) >= 2)
    md.add_target(Sum(x[k], k=range(3)))
    assert not md.use_target
    for border, minimization in ((1, True), (3, False), (1, None), (None, True)):
        with pytest.raises(BuildError, match="^The formula encoder back end makes no clause of the target"):
            md.build_cnf(border, minimization)
    assert md.build_cnf()                  # without a border the model is the hard constraints
    nvars, hard, _ = saved(md, tmp_path, "hard")
    assert picosat(hard, nvars)
    md.reset()                              # the encoder forgets the target with its constraints
    md.add_constraint(Sum(x[k], k=range(3)) >= 2)
    assert md.build_cnf(1, True)


@pytest.mark.parametrize("use_encoder", [False, True], ids=["container", "encoder"])
@pytest.mark.parametrize("weight", [2 ** 60, 2 ** 62 + 2 ** 61, 1000])
def test_large_soft_weights_stay_soft(tmp_path, use_encoder, weight):
    """x0 is hard; keeping it costs the weight. The storage holds weights as doubles: the weight
    limit must stay above the weight (the container's 1 + 2^60 + 1 rounded down to 2^60 made the
    soft clause hard and the model unsatisfiable)."""
    from conftest import quiet_args
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true"}))
    try:
        md = Model(zm, "large_weights", use_formula_encoder=use_encoder)
        x = md.create_variables("x", k=2)
        md.add_constraint(x[0])
        md.add_soft_constraint(x[0], weight=weight, minimization=True)
        md.add_soft_constraint(x[1], weight=1, minimization=False)
        assert md.build_wcnf()
        zm.run()
        answer = zm.get_witness_data(ze.algorithm_type.msat)
        assert answer.get_res_status() == ze.result_status.optimum
        assert answer.get_optimum_value() == weight
    finally:
        zm.stop()


@pytest.mark.parametrize("use_encoder", [False, True], ids=["container", "encoder"])
def test_a_soft_weight_the_storage_cannot_hold_is_refused(manager, use_encoder):
    """2^53 + 1 has no double; stored as 2^53 it would change the costs silently."""
    md = Model(manager, "inexact_weight", use_formula_encoder=use_encoder)
    x = md.create_variables("x", k=2)
    md.add_constraint(x[0] | x[1])
    with pytest.raises(ValueError, match="9007199254740993 .*is not exact as a double"):
        md.add_soft_constraint(x[0], weight=2 ** 53 + 1, minimization=True)
    with pytest.raises(ValueError, match="is not exact as a double"):
        md.add_soft_constraint(x[0] + 3 * x[1], weight=2 ** 53 - 1, minimization=True)
    md.add_soft_constraint(x[0], weight=2 ** 53, minimization=True)


# ---- refusals and state ---------------------------------------------------------------------------

@pytest.fixture
def md(manager):
    model = Model(manager, "r")
    model.create_variables("x", k=3)
    model.get_indexes(["k"])
    return model


def test_model_variables_and_indexes(manager):
    model = Model(manager, "v")
    assert model._shift_target_variable == 1 and set(model._variables) == {"dummy_var"} and not model.use_target
    g = model.create_variables("g", i=2, j=3)
    h = model.create_variables("h", k=4)
    assert (g.st_shift, h.st_shift, model._shift_target_variable) == (1, 7, 11)
    assert isinstance(model.get_indexes(["i"]), Index) and len(model.get_indexes("ij")) == 2
    assert model.get_var_index(5) == 5 and model.get_cnf_storage() is None and model.get_var_mapping() is None


@pytest.mark.parametrize("call, error, message", [
    (lambda m: m.create_variables("x1"), ValueError, "only letters"),
    (lambda m: m.create_variables(""), ValueError, "only letters"),
    (lambda m: m.create_variables(3), TypeError, "must be a str"),
    (lambda m: m.create_variables("x"), VariableError, "Variable named x is already in use"),
    (lambda m: m.create_variables("dummy_var"), VariableError, "already in use"),
    (lambda m: m.create_variables("bx"), VariableError, "reserved"),
    (lambda m: m.create_variables("manager"), VariableError, "reserved"),
    (lambda m: m.create_variables("y", k=-1), ValueError, "must be a non-negative int, not -1"),
    (lambda m: m.create_variables("y", k=2.0), TypeError, "must be an int"),
    (lambda m: m.create_variables("y", k=True), TypeError, "must be an int"),
    (lambda m: m.get_indexes([]), ValueError, "non-empty sequence"),
    (lambda m: m.get_indexes(["j", "_pbct_aux"]), VariableError, "are reserved"),
    (lambda m: m.get_indexes(["Sum"]), VariableError, "reserved"),
    (lambda m: m.get_indexes(["pb"]), VariableError, "reserved"),
    (lambda m: m.get_indexes(["x"]), VariableError, "Index named x is already in use"),
    (lambda m: m.get_indexes(["1a"]), ValueError, "identifier"),
    (lambda m: m.get_indexes(["for"]), ValueError, "identifier"),
    # the evaluated texts would look the names up as "fi": a NameError at the first constraint
    (lambda m: m.create_variables("\ufb01"), ValueError, "is read by Python as fi .*NFKC"),
    (lambda m: m.get_indexes(["\ufb01"]), ValueError, "is read by Python as fi .*NFKC"),
    (lambda m: m.add_constraint("x(0)"), TypeError, "must contain only objects"),
    (lambda m: m.add_constraint(m._variables["x"][m._indexes["k"]], k=[0.5]), TypeError, "sequence of ints"),
    (lambda m: m.add_constraint(m._variables["x"][m._indexes["k"]], k=3), TypeError, "sequence of ints"),
    (lambda m: m.add_constraint(m._variables["x"][m._indexes["k"]], k="ab"), TypeError, "sequence of ints"),
    (lambda m: m.add_constraint(m._variables["x"][m._indexes["k"] + 1], k=range(3)), IndexError, r"x\(3\)"),
    (lambda m: m.add_constraint(m._variables["x"][0] + m._variables["x"][1]), FormulaError, "Boolean formula"),
    (lambda m: m.add_constraint(m._variables["x"][0] & ~m._variables["x"][0]), FormulaError,
     r"Contradiction was detected in formula .*add_constraint.*, line \d+"),
    (lambda m: m.add_constraint(2 ** 63 * m._variables["x"][0] + m._variables["x"][1] >= 1), ValueError,
     "Coefficient of variable 'x\\(0\\)': 9223372036854775808 is beyond the signed 64-bit range"),
    (lambda m: m.add_constraint(m._variables["x"][0] + m._variables["x"][1] >= 2 ** 63), ValueError,
     "Bound of the constraint: 9223372036854775808 is beyond the signed 64-bit range"),
    (lambda m: m.add_constraint(m._variables["x"][0] - m._variables["x"][1] <= -2 ** 63 - 1), ValueError,
     "beyond the signed 64-bit range"),
    (lambda m: m.add_constraint(Expression("q(0).to_bx()", False)), NameError, "q"),
    (lambda m: m.add_constraint(Expression("__import__('os')", False)), NameError, "__import__"),
    (lambda m: m.add_soft_constraint(m._variables["x"][0] <= 1), FormulaError, "cannot be converted"),
    (lambda m: m.add_soft_constraint(m._variables["x"][0], weight=1.5), TypeError, "must be an int"),
    (lambda m: m.add_soft_constraint("x"), TypeError, "must contain only objects"),
    (lambda m: m.add_target(m._variables["x"][0] <= 1), TargetError, "without border"),
    (lambda m: m.build_cnf(), BuildError, "doesn't contain any formula container"),
    (lambda m: m.build_wcnf(), BuildError, "doesn't contain any formula container"),
])
def test_model_refusals_change_nothing(md, tmp_path, call, error, message):
    with pytest.raises(error, match=message):
        call(md)
    if "signed 64-bit range" in message:
        md._zelkor_manager.stop()
        assert "signed 64-bit range of the encoder" in log_text(tmp_path)
    mgr = md._manager
    assert mgr.cnt_pbvar == 0 and not mgr.name2pb and md._is_wcnf is None
    container = md._formula_container
    assert container is None or (container.num_clauses, container._cur_init_shift_variable) == (0, 4)


def test_model_format_states(manager, tmp_path):
    soft = Model(manager, "s")
    x = soft.create_variables("x", k=2)
    soft.add_constraint(x[0] | x[1])
    with pytest.raises(VariableError, match="after the first constraint"):
        soft.create_variables("y")
    soft.add_constraint(One | x[0])                     # redundant: only a warning
    soft.add_soft_constraint(x[0] + x[1])
    for call, error, message in [
            (lambda: soft.add_constraint(x[0]), TargetError, "Soft constraint has already been defined"),
            (lambda: soft.add_target(x[0] + x[1]), FormulaError, "Current model already works with WCNF"),
            (lambda: soft.build_cnf(), BuildError, "This expression is defined for WCNF format")]:
        with pytest.raises(error, match=message):
            call()
    assert soft.build_wcnf() and soft.get_cnf_storage().get_weight_limit() == 3
    cnf = Model(manager, "c")
    x = cnf.create_variables("x", k=2)
    cnf.add_target(x[0] + x[1])
    cnf.add_target(x[0] + 2 * x[1])                     # replaces the first, with a warning
    for call, error, message in [
            (lambda: cnf.add_constraint(x[0]), TargetError, "Target has already been defined"),
            (lambda: cnf.add_soft_constraint(x[0]), FormulaError, "Current model already works with CNF"),
            (lambda: cnf.build_wcnf(), BuildError, "This expression is defined for CNF format"),
            (lambda: cnf.build_cnf(1), BuildError, "Border or minimization arguments are not defined"),
            (lambda: cnf.build_cnf(1.5, True), TypeError, "Border"),
            (lambda: cnf.build_cnf(-1, True), FormulaError, "Contradiction was detected in target")]:
        with pytest.raises(error, match=message):
            call()
    assert cnf._manager.cnt_pbvar == 0
    assert cnf.build_cnf(3, True)                       # redundant target: no target clauses
    stor = cnf.get_cnf_storage()                        # only (x | ~x), which stands for the empty formula
    assert [stor.get_input_lit(k) for k in range(stor.get_input_lits_count())] == [2, -2, 0]
    assert cnf.build_cnf(0, False) and cnf.build_cnf(2, True)
    none = Model(None, "n")
    none.add_constraint(none.create_variables("x")[()])
    with pytest.raises(BuildError, match="Zelkor manager is not set or empty"):
        none.build_cnf()
    assert none.get_cnf_storage().get_hard_clauses_count() == 1
    assert not soft.save_metrics_json(str(tmp_path / "m.json")) and soft.check_another_witness() is False
    assert soft.reset() is None and not (tmp_path / "m.json").exists()


def test_preliminary_value_and_log_lines(manager, tmp_path):
    model = Model(manager, "p")
    model.add_preliminary_var_value(5)
    x = model.create_variables("x", i=2, j=3)
    model.add_constraint(x[0, 0] | x[1, 2])
    model.build_cnf()
    model.add_preliminary_var_value(5, True)
    assert list(manager.get_cnf_storage().get_prefatory_values()) == [-5]
    manager.stop()
    text = log_text(tmp_path)
    for line in ["[penc]            zkfe : False", "add new var : x{'i': 2, 'j': 3} = [6]",
                 "CNF build : started. Model <p>; Target variables = 6",
                 "Preliminary variable value was added: 5", "Preliminary variable value was added: -5"]:
        assert line in text, line


def test_package_exports():
    assert fm.__all__[:15] == ["Model", "Sum", "SumIt", "And", "AndIt", "Or", "OrIt", "Xor", "XorIt", "Equiv",
                               "Implication", "IfThenElse", "pow_expression", "Zero", "One"]
    ns = {}
    exec("from palvex.fm_encoder.encode import *", ns)
    assert sorted(k for k in ns if k != "__builtins__") == sorted(fm.__all__[1:15])
    assert fm.Sum is fm.encode.expressions.Sum and fm.Model.__doc__ == "Main class of pseudo-boolean model"
    assert all(getattr(fm, name).__bases__ == (Expression,) for name in fm.__all__[1:12])
    assert SumIt([x]).ability_use_for_target and not hasattr(AndIt([x]), "ability_use_for_target")


def test_six_queens_solved_through_the_manager(tmp_path):
    from conftest import quiet_args
    n = 6
    manager = ze.manager()
    assert manager.init(quiet_args(tmp_path, **{"cdst.algorithm_enable": "true"}))
    model = Model(manager, "queens")
    q = model.create_variables("q", row=n, col=n)
    r, c = model.get_indexes(["r", "c"])
    model.add_constraint(Sum(q[r, c], c=range(n)) == 1, r=range(n))
    model.add_constraint(Sum(q[r, c], r=range(n)) == 1, c=range(n))
    for d in range(-(n - 2), n - 1):
        model.add_constraint(SumIt([q[a, a - d] for a in range(n) if 0 <= a - d < n]) <= 1)
    for s in range(1, 2 * n - 2):
        model.add_constraint(SumIt([q[a, s - a] for a in range(n) if 0 <= s - a < n]) <= 1)
    assert model.build_cnf() and manager.run() == 10
    interpreter = manager.get_witness_interpreter()
    assert interpreter.apply_witness(manager.get_witness_data(ze.algorithm_type.cdst))
    cells = interpreter.get_var_values("q").get_ndarray()
    queens = [(a, b) for a in range(n) for b in range(n) if cells[a, b] == 1]
    manager.stop()
    assert len(queens) == n and len({a for a, _ in queens}) == n and len({b for _, b in queens}) == n
    assert len({a - b for a, b in queens}) == n and len({a + b for a, b in queens}) == n


class RecordingEncoder:
    """Stands in for the engine's formula encoder: records the calls, answers as told."""

    def __init__(self, generated):
        self.calls, self.generated, self.storage = [], generated, ze.wcnf_storage()

    def __getattr__(self, name):
        def call(*args):
            self.calls.append((name, args))
            return {"generate_cnf": self.generated, "get_cnf_storage": self.storage,
                    "get_var_mapping": None, "check_another_witness": True}.get(name)
        return call


class EncoderManager:
    def __init__(self, generated):
        self.encoder, self.handed = RecordingEncoder(generated), []

    def create_formula_encoder(self, name):
        self.encoder.calls.append(("create", (name,)))
        return self.encoder

    def set_cnf_storage(self, stor):
        self.handed.append(stor)


@pytest.mark.parametrize("generated", [True, False])
def test_encoder_back_end_passes_texts_and_checks_generation(generated):
    zm = EncoderManager(generated)
    model = Model(zm, "e", use_formula_encoder=True)
    assert model.save_metrics_json("m.json") is False and zm.encoder.calls == []
    x = model.create_variables("dummy_var", k=2)
    assert x.st_shift == 0 and model._shift_target_variable == 2
    with pytest.raises(VariableError, match="already in use"):
        model.create_variables("dummy_var")
    k = model.get_indexes(["k"])
    model.add_constraint(x[k] | x[0], k=[0, 1])
    model.add_soft_constraint(Sum(x[k], k=range(2)), weight=2, minimization=True)
    model.add_soft_constraint(x[0] - 3 * x[1], weight=2, minimization=True)   # split into its terms
    assert zm.encoder.calls[:6] == [
        ("create", ("e",)), ("create_variables", ("dummy_var", [2])),
        ("add_constraint", ("bx.or_s([dummy_var(k).to_bx(), dummy_var(0).to_bx()])", "Foralls: {'k': [0, 1]}")),
        ("add_soft_constraint", ("Sum(*[dummy_var(k).to_pb() for k in range(0, 2)])", "Foralls: {}", 2, True)),
        ("add_soft_constraint", ("dummy_var(0).to_pb()", "Foralls: {}", 2, True)),
        ("add_soft_constraint", ("dummy_var(1).to_pb()", "Foralls: {}", 6, False))]
    assert model.check_another_witness() is True
    if generated:
        assert model.build_wcnf() is False and zm.handed == [zm.encoder.storage]   # no mapping: False
    else:
        with pytest.raises(BuildError, match="could not generate"):
            model.build_wcnf()
        assert zm.handed == []


# A declared variable that no clause holds still reads back through the
# witness interpreter (the encoder's header counted only the variables its
# clauses use, so the interpreter refused the shorter witness).
@pytest.mark.parametrize("use_encoder", [False, True], ids=["container", "encoder"])
@pytest.mark.parametrize("algorithm", ["cdst", "glcs", "ksat", "msat"])
def test_unused_declared_variables_read_back(tmp_path, use_encoder, algorithm):
    from conftest import quiet_args
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path, **{algorithm + ".algorithm_enable": "true"}))
    md = Model(zm, "unused", use_formula_encoder=use_encoder)
    x = md.create_variables("x", i=4)
    md.add_constraint(x[0] | x[1])
    md.add_constraint(~x[0])
    if algorithm == "msat":
        md.add_soft_constraint(x[1], weight=2, minimization=True)
        assert md.build_wcnf()
    else:
        assert md.build_cnf()
    status = zm.run()
    assert status == (30 if algorithm == "msat" else 10)
    interpreter = zm.get_witness_interpreter()
    assert interpreter.apply_witness(zm.get_witness_data(getattr(ze.algorithm_type, algorithm)))
    values = interpreter.get_var_values("x").get_ndarray().reshape(-1).tolist()
    zm.stop()
    assert len(values) == 4 and values[:2] == [0, 1] and set(values[2:]) <= {0, 1}


# A model whose constraints always hold compiles to no clause, which every
# algorithm refused (101, "storage holds no clauses"): it is satisfiable, and
# the answer gives every variable a value.
@pytest.mark.parametrize("use_encoder", [False, True] if HAS_ENCODER else [False])
@pytest.mark.parametrize("algorithm", ["cdst", "glcs", "ksat"])
def test_model_whose_constraints_always_hold_is_satisfiable(tmp_path, use_encoder, algorithm):
    from conftest import quiet_args
    zm = ze.manager()
    assert zm.init(quiet_args(tmp_path, **{algorithm + ".algorithm_enable": "true"}))
    md = Model(zm, "always", use_formula_encoder=use_encoder)
    x = md.create_variables("x", i=2)
    i = md.get_indexes(["i"])
    md.add_constraint(Sum(x[i], i=range(2)) <= 2)
    assert md.build_cnf()
    assert zm.run() == 10
    w = zm.get_witness_data(getattr(ze.algorithm_type, algorithm))
    interpreter = zm.get_witness_interpreter()
    assert interpreter.apply_witness(w)
    values = interpreter.get_var_values("x").get_ndarray()
    items = items_of(md)
    zm.stop()
    assert values.shape == (2,) and set(values.tolist()) <= {0, 1}
    assert len(w.get_witness()) >= max(items.values())


# A power that is no int has no pseudo-Boolean weight: refused with the variable it multiplies.
@pytest.mark.parametrize("base, exponent, coefficient", [(2, lambda k: k - 1, "0.5"), (2.0, lambda k: k, "1.0"),
                                                         (2, lambda k: -1, "0.5")])
def test_a_power_that_is_no_int_is_refused_as_a_weight(manager, tmp_path, base, exponent, coefficient):
    md = Model(manager, "m")
    x = md.create_variables("x", k=2)
    k = md.get_indexes(["k"])
    with pytest.raises(TypeError, match=r"^Coefficient " + coefficient + r" of variable 'x\(0\)' is a float, not an "
                                        r"int: the weights of a pseudo-Boolean constraint are ints$"):
        md.add_constraint(Sum(pow_expression(base, exponent(k)) * x[k], k=range(2)) <= 1)
    manager.stop()
    assert "Coefficient " + coefficient + " of variable 'x(0)' is a float" in log_text(tmp_path)

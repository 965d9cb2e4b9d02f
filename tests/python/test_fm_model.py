"""The modelling interface: expressions, variables and indexes, Model builds on the container back end
(and the engine's formula encoder when present), checked against picosat and brute force."""
import itertools

import numpy as np
import pytest

import palvex.zelkor_engine as ze
import palvex.fm_encoder as fm
from palvex.fm_encoder import (Model, Sum, SumIt, And, AndIt, Or, OrIt, Xor, XorIt, Equiv, Implication,
                               IfThenElse, pow_expression, Zero, One)
from palvex.fm_encoder.encode.expressions import Expression, VariableProxy
from palvex.fm_encoder.encode.variables import Variable, Index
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
    assert (str(2 * (i + 1)), str((i + 1) + 2), str(i - 2), str(i + Index("j"))) == ("2 * i", "i + 2", "i - 2", "i + j")
    w = Variable("y", {}, 7)
    assert w() == 7 and w.map == {"y[]": 7} and str(w[()]) == "y()"
    c = v.copy()
    assert c is not v and c.indexes == v.indexes and c.indexes is not v.indexes and c.shifts == v.shifts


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


MODEL_CASES = [case_chain, case_weighted, case_pow, case_grid, case_sequences, case_connectives, case_dependent]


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

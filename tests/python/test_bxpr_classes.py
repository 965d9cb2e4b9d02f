"""bxpr submodule: registration, Kind, Context, the expression classes, their
constructors, the module functions, and the refusal of bad arguments."""
import gc
import pickle

import pytest

import palvex.zelkor_engine as ze

b = ze.bxpr
K = b.Kind


@pytest.fixture
def abc():
    ctx = b.Context()
    return ctx, ctx.get_var("a"), ctx.get_var("b"), ctx.get_var("c")


def test_registration_version_and_class_tree():
    assert b.__doc__ == "submodule <zelkor_engine.bxpr>"
    assert b.__version__ == b.get_version() == "2.7.2"
    assert not hasattr(b, "OR")
    tree = {"Atom": "BaseExpr", "Constant": "Atom", "Known": "Constant", "Zero": "Known", "One": "Known",
            "Unknown": "Constant", "Logical": "Unknown", "Illogical": "Unknown", "Literal": "Atom",
            "Complement": "Literal", "Variable": "Literal", "Operator": "BaseExpr",
            "NegativeOperator": "Operator", "LatticeOperator": "Operator", "Nor": "NegativeOperator",
            "Nand": "NegativeOperator", "Xnor": "NegativeOperator", "Or": "LatticeOperator",
            "And": "LatticeOperator", "Xor": "Operator", "Unequal": "NegativeOperator", "Equal": "Operator",
            "NotImplies": "NegativeOperator", "Implies": "Operator", "NotIfThenElse": "NegativeOperator",
            "IfThenElse": "Operator"}
    for cls, base in tree.items():
        assert getattr(b, cls).__bases__ == (getattr(b, base),), cls
    assert not issubclass(b.Xor, b.LatticeOperator)
    for name in ("Context", "Array", "dfs_iter", "sat_iter", "space_iter", "points_iter", "terms_iter",
                 "domain_iter", "cf_iter"):
        assert getattr(b, name).__module__ == "palvex.zelkor_engine.bxpr"
        assert not issubclass(getattr(b, name), b.BaseExpr)
    names = [n for n in vars(b) if callable(getattr(b, n)) and not isinstance(getattr(b, n), type)]
    assert names[:6] == ["zero", "one", "logical", "illogical", "or_", "or2"]
    assert names[-2:] == ["abs_", "get_version"] and len(names) == 51


def test_kind_enumeration():
    assert list(K.__members__) == ["ZERO", "ONE", "LOG", "ILL", "COMP", "VAR", "NOR", "OR", "NAND", "AND",
                                   "XNOR", "XOR", "NEQ", "EQ", "NIMPL", "IMPL", "NITE", "ITE"]
    assert K.ITE.value == 27 and K.NEQ == 22 and int(K.OR) == 17
    assert K(5).name == "???"
    assert str(K.LOG) == "Kind.LOG" and repr(K.LOG) == "<Kind.LOG: 4>"
    assert (K.OR == None) is False and (K.OR != None) is True  # noqa: E711
    with pytest.raises(TypeError):
        K.OR < K.AND
    assert pickle.loads(pickle.dumps(K.XOR)) == K.XOR


def test_context_numbering_lookup_and_removal():
    ctx = b.Context()
    a = ctx.get_var("a")
    assert type(a) is b.Variable and a.get_id() == 1
    assert type(ctx.get_lit(0)) is b.Complement and ctx.get_lit(1) is a
    assert ctx.get_var("a") is a and ctx.get_var("b").get_id() == 3
    assert ctx.get_name("anything", 0) is True and ctx.get_name("", 9) is False
    assert ctx.get_lit(99) is None and ctx.get_lit(2**32 - 1) is None
    with pytest.raises(TypeError):
        ctx.get_name("", -1)
    assert ctx.remove_var("zz") is False and ctx.remove_var("a") is True
    assert ctx.get_lit(0) is None and ctx.get_lit(1) is None
    assert str(a) == "" and ctx.get_var("a").get_id() == 5


def test_dropping_the_context_first_is_safe(abc):
    ctx, a, bb, c = abc
    e = (a | ~bb) & c
    del ctx, abc
    gc.collect()
    assert str(e) == "And(Or(a, ~b), c)"
    assert e.sat()[0] and len(e.support()) == 3
    assert isinstance(a.get_ctx(), b.Context) and a.get_ctx().get_var("a") is a
    n = b.Variable(b.Context(), 7)  # the temporary Context lives on in the literal
    gc.collect()
    assert n.get_ctx() is not None and abs(n) is n


def test_literals_and_atoms(abc):
    ctx, a, _, _ = abc
    na = ~a
    assert abs(na) is a and abs(a) is a and a.get_ctx() is ctx and b.not_(na) is a
    assert b.abs_(na) is a and b.abs_(a) is a
    assert abs(b.Complement(ctx, 40)) is None and abs(b.Literal(K.VAR, ctx, 1)) is None
    one, zero = b.one(), b.zero()
    assert a.restrict({a: one}) is one and na.restrict({a: one}) is zero
    assert na.compose({}) is na and a.compose({a: na}) is na
    assert a.restrict({b.Variable(ctx, 1): one}) is a  # keys are nodes, not ids
    for x in (a, na, one, b.logical()):
        assert x.depth() == 0 and x.size() == 1
        assert x.simplify() is x and x.to_cnf() is x and x.tseytin(ctx, "t") is x
    z, o = b.Zero(), b.One()
    assert z is not b.zero() and b.Zero() is not z and z.kind == K.ZERO
    assert z.is_dnf() and not z.is_cnf() and o.is_cnf() and not o.is_dnf()
    assert b.Logical() is not b.logical() and str(b.Illogical()) == "?"
    k = b.Known(K.ONE, False)
    assert type(k) is b.Known and k.kind == K.ONE and not k.is_cnf() and not k.is_dnf()
    assert b.Atom(K.AND).kind == K.AND and b.Atom(K.AND).compose({}) is None
    v, c = b.Variable(ctx, 1), b.Complement(ctx, 0)
    assert (v.kind, c.kind, v.get_id(), c.get_id()) == (K.VAR, K.COMP, 1, 0)
    assert ctx.get_lit(1) is a  # constructors leave the Context unchanged
    with pytest.raises(ValueError, match="Variable.__init__"):
        b.Variable(ctx, 2**31 - 1)


def test_expression_members(abc):
    ctx, a, bb, c = abc
    e = a | bb
    assert str(e) == repr(e) == "Or(a, b)" and bytes(e) == b"Or(a, b)"
    assert e.kind == K.OR and e.get_kind() == K.OR and e.support() == {a, bb} and e.degree() == 2
    with pytest.raises(AttributeError):
        e.kind = K.AND
    assert str(a | bb | c) == "Or(Or(a, b), c)" and type(a & bb) is b.And and type(a ^ bb) is b.Xor
    assert type(a * 0) is b.Array and len(a * 0) == 0 and list(a + bb) == [a, bb] and list(3 * a) == [a] * 3
    assert e.to_string("") is True and e.to_dot("x") is True
    assert a.sat() == (True, {a: b.one()}) and (a & ~a).sat() == (False, None)
    assert a.equiv(~~a) and a.not_() is ~a
    assert str(e.restrict2([a, bb], [b.zero()])) == "b"
    assert e.restrict2([a, a], [b.one(), b.zero()]) is b.one()


def test_operator_classes(abc):
    ctx, a, bb, c = abc
    empty = b.Or(False, [])
    assert empty.get_args() == [] and empty.depth() == 1 and empty.size() == 1
    assert empty.is_cnf() and empty.is_clause() and b.And(False, []).is_dnf()
    assert b.Or.identity() is b.zero() and b.Or.dominator() is b.one()
    assert b.And.identity() is b.one() and b.And.dominator() is b.zero() and b.Xor.identity() is b.zero()
    o = b.Or(False, [a, bb])
    assert o.is_cnf() and o.is_dnf()
    x = b.And(False, [a, o])
    assert x.is_cnf() and not x.is_dnf()
    s = b.Or(True, [a, b.one()])
    assert s.simplify() is s and s.get_simple()
    args = [a, a]
    d = b.And(False, args)
    args.append(bb)
    assert d.get_args() == [a, a] and d.get_args() is not d.get_args()
    assert str(b.Nor(False, [a, bb]).to_posop()) == "And(~a, ~b)"
    assert o.compose({c: bb}) is o and str(o.restrict({c: b.one()})) == str(o.simplify())
    assert o.tseytin(ctx, "t") is o and not ctx.get_name("", 6)
    cnf = (a ^ bb).tseytin(ctx, "t")
    assert ctx.get_name("", 6) and not ctx.get_name("", 8)  # exactly one auxiliary: t_0
    assert ctx.get_var("t_0") in cnf.support() and ctx.get_var("t_0").get_id() == 7
    for bare in (b.Operator(K.OR, False, [a]), b.LatticeOperator(K.AND, False, [a])):
        assert bare.simplify() is None and bare.to_cnf() is None
    assert b.Operator(K.ZERO, False, []).kind == K.ZERO
    assert b.NegativeOperator(K.NOR, False, [a]).to_binop() is None


def test_relation_classes(abc):
    ctx, a, bb, c = abc
    assert b.Unequal(False, []).get_args() == [] and b.Equal(False, [a]).get_args() == [a]
    imp = b.Implies(True, a, bb)
    assert imp.simplify() is imp and b.Implies(False, a, bb).simplify() is not None
    ite = b.IfThenElse(False, a, bb, c)
    assert ite.get_args() == [a, bb, c] and ite.to_binop() is ite
    assert str(b.IfThenElse.to_cnf(ite)) == str(b.BaseExpr.to_cnf(ite))
    with pytest.raises(TypeError):
        b.NotIfThenElse.to_cnf(ite)
    assert b.NotImplies(False, a, bb).to_binop() is not None
    assert type(b.impl(a, bb)) is b.Implies and b.impl(a, bb).get_args() == [a, bb]


def test_module_functions(abc):
    ctx, a, bb, c = abc
    assert b.zero() is b.zero() and type(b.zero()) is b.Zero and type(b.illogical()) is b.Illogical
    assert b.or_([]) is b.zero() and b.and_([]) is b.one() and b.xor_([]) is b.zero()
    assert b.nor([]) is b.one() and b.nand([]) is b.zero()
    assert b.or_([a]) is a and b.and_([a]) is a and b.xor_([a]) is a and b.nor([a]) is ~a
    assert b.eq([]) is b.one() and b.eq([a]) is b.one() and b.neq([a]) is b.zero()
    assert b.onehot0([]) is b.one() and b.onehot0([a]) is b.one()
    assert b.onehot([]) is b.zero() and b.onehot([a]) is a
    assert str(b.onehot0([a, bb])) == "Or(~a, ~b)"
    assert str(b.onehot0([a, bb, c])) == "And(Or(~a, ~b), Or(~a, ~c), Or(~b, ~c))"
    assert str(b.onehot([a, bb])) == "And(Or(~a, ~b), Or(a, b))"
    assert b.not_(b.logical()) is b.logical() and type(b.not_(a ^ bb)) is b.Xnor
    assert str(b.ite(a, bb, c)) == "IfThenElse(a, b, c)" and type(b.nite(a, bb, c)) is b.NotIfThenElse
    assert b.or_s([a, b.one()]) is b.one() and b.impl_s(b.zero(), a) is b.one()
    assert b.and_s([a, ~a]) is b.zero() and b.xor_s([a, a]) is b.zero()


@pytest.mark.parametrize("call", [
    lambda a: a | 1,
    lambda a: a & None,
    lambda a: b.or_([a, None]),
    lambda a: b.or_("ab"),
    lambda a: b.Or(False, [a, None]),
    lambda a: b.Implies(False, a, None),
    lambda a: b.abs_(a | a),
    lambda a: b.or2([a]),
    lambda a: b.onehot0b(a),
    lambda a: b.neq_s2([]),
    lambda a: a * -1,
    lambda a: a.restrict({~a: b.one()}),
    lambda a: a.restrict({a: a}),
    lambda a: a.compose({a: None}),
    lambda a: a.tseytin(None, "t"),
    lambda a: b.Variable(None, 1),
    lambda a: b.Atom(None),
    lambda a: b.Complement(a.get_ctx(), -1),
    lambda a: b.Known(K.ONE, "yes"),
    lambda a: a.expand([~a]),
    lambda a: a.equiv(arg0=a),
    lambda a: b.BaseExpr(None),
], ids=lambda f: "")
def test_bad_arguments_raise_type_error_naming_the_function(call, abc):
    with pytest.raises(TypeError, match=r"\(\): incompatible (function|constructor) arguments"):
        call(abc[1])


def test_mixed_contexts_are_separate_variables():
    c1, c2 = b.Context(), b.Context()
    x1, x2 = c1.get_var("x"), c2.get_var("x")
    e = x1 ^ x2
    assert e.support() == {x1, x2} and e.degree() == 2
    assert e.sat()[0] and not e.equiv(b.zero()) and len(e.tseytin(b.Context(), "t").support()) == 3


def test_bare_and_odd_nodes_never_crash():
    """Nodes of the abstract classes, kinds their class does not carry, ids no
    Context gave out and operators without arguments, alone and inside
    operators, through every operation: results or None, errors only as
    ValueError (an operation without a result) or IndexError."""
    ctx = b.Context()
    x, y = ctx.get_var("x"), ctx.get_var("y")
    odd = [b.Complement(ctx, 40), b.Variable(ctx, 41), b.Xnor(False, []), b.Unequal(False, [x]),
           b.Equal(False, []), b.Or(False, []), b.And(True, []), b.Xor(False, [x])]
    for k in list(K.__members__.values()) + [K(5), K(-3)]:
        odd += [b.Atom(k), b.Known(k, True), b.Unknown(k), b.Literal(k, ctx, 1),
                b.Operator(k, False, [x, y]), b.NegativeOperator(k, False, [x]), b.LatticeOperator(k, True, [])]
    wraps = [lambda n: n, lambda n: b.Or(False, [n, x]), lambda n: b.Xor(False, [n, x]),
             lambda n: b.ite(n, x, y), lambda n: b.Equal(False, [n, x, y]), lambda n: b.Nor(False, [n])]

    def first_solutions(e):
        it, end = b.sat_iter(e), b.sat_iter()
        for _ in range(4):
            if it == end:
                break
            it.get_value()
            it.next()

    calls = [str, lambda e: e.to_dot(""), lambda e: e.to_nnf(), lambda e: e.to_cnf(), lambda e: e.to_dnf(),
             lambda e: e.to_binop(), lambda e: ~e, lambda e: e.tseytin(b.Context(), "t"), lambda e: e.sat(),
             lambda e: e.support(), lambda e: e.equiv(x), lambda e: e.restrict({x: b.one()}),
             lambda e: e.compose({x: y}), lambda e: e.expand([x]), lambda e: e.derivative([x]),
             lambda e: e.depth() + e.size(), first_solutions, lambda e: b.cf_iter(e, [x]).next().get_value(),
             lambda e: b.terms_iter([e]).next().get_value(), lambda e: b.Array([e, x]).equiv(b.Array([x, e])),
             lambda e: (~b.Array([e])).simplify().to_string(), lambda e: b.Array([e]).xnor_reduce(),
             lambda e: b.onehot([e, x, y])]
    for node in odd:
        for wrap in wraps:
            e = wrap(node)
            for call in calls:
                try:
                    r = call(e)
                    if isinstance(r, b.BaseExpr):
                        str(r), r.sat(), r.support()
                except (ValueError, IndexError):
                    pass

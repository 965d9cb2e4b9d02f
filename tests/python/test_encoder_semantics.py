"""The formula encoder against Python's own evaluation of each constraint.

For every assignment of the business variables (at most 12 of them) the CNF
must be satisfiable (with some values of its auxiliary variables) exactly when
Python, evaluating the same constraint text under the same foralls ranges,
finds every instance true. Sum/AndIt calls become Python generator
expressions by an ast rewrite, so the oracle is Python's evaluation."""
import ast
import itertools
import re

import pytest

import palvex.zelkor_engine as ze


class B(int):
    """A Boolean value that keeps ~, & and | Boolean."""

    def __new__(cls, v):
        return int.__new__(cls, 1 if v else 0)

    def __invert__(self):
        return B(not self)

    def __and__(self, o):
        return B(bool(self) and bool(o))

    def __or__(self, o):
        return B(bool(self) or bool(o))

    __rand__ = __and__
    __ror__ = __or__


def _args(a):
    return list(a[0]) if len(a) == 1 and isinstance(a[0], (list, tuple)) else list(a)


class BX:
    and_s = staticmethod(lambda *a: B(all(_args(a))))
    or_s = staticmethod(lambda *a: B(any(_args(a))))
    xor_s = staticmethod(lambda *a: B(sum(map(bool, _args(a))) % 2))
    eq_s = staticmethod(lambda *a: B(len(set(map(bool, _args(a)))) <= 1))
    impl_s = staticmethod(lambda p, q: B((not p) or q))
    ite_s = staticmethod(lambda s, a, b: B(a if s else b))
    one = staticmethod(lambda: B(1))
    zero = staticmethod(lambda: B(0))


class PB:
    LEQ, GEQ, BOTH = "LEQ", "GEQ", "BOTH"


def formula_pb(total, cmp, bound):
    return B({"LEQ": total <= bound, "GEQ": total >= bound, "BOTH": total == bound}[cmp])


class Arr:
    def __init__(self, values, shape):
        self.values, self.shape = values, shape

    def _at(self, idx):
        idx = idx if isinstance(idx, tuple) else (idx,)
        for k, s in zip(idx, self.shape):
            if not 0 <= k < s:
                raise IndexError(idx)
        pos = 0
        for k, s in zip(idx, self.shape):
            pos = pos * s + k
        return B(self.values[pos])

    __getitem__ = _at

    def __call__(self, *idx):
        return self._at(tuple(idx))


class Ranged(ast.NodeTransformer):
    """Sum(e, i=range(..)) -> sum(e for i in ..); AndIt -> all(...)."""

    def visit_Call(self, node):
        self.generic_visit(node)
        if isinstance(node.func, ast.Name) and node.func.id in ("Sum", "AndIt") and node.keywords:
            gens = [ast.comprehension(target=ast.Name(k.arg, ast.Store()), iter=k.value, ifs=[], is_async=0)
                    for k in node.keywords]
            body = node.args[0] if len(node.args) == 1 else ast.Call(
                func=ast.Name("sum" if node.func.id == "Sum" else "all", ast.Load()),
                args=[ast.Tuple(node.args, ast.Load())], keywords=[])
            gen = ast.GeneratorExp(elt=body, generators=gens)
            return ast.Call(func=ast.Name("sum" if node.func.id == "Sum" else "all", ast.Load()), args=[gen], keywords=[])
        return node


def python_holds(text, foralls, arrays, values):
    env = {"bx": BX, "pb": PB, "FormulaPB": formula_pb, "range": range, "AndIt": lambda *items: B(all(_args(items)))}
    pos = 0
    for name, shape in arrays:
        n = 1
        for s in shape:
            n *= s
        env[name] = Arr(values[pos:pos + n], shape)
        pos += n
    parsed = ast.parse(text, mode="eval")
    if isinstance(parsed.body, ast.Call) and getattr(parsed.body.func, "id", "") == "Sum":
        parsed.body.func.id = "AndIt"  # a Sum that is the whole constraint states every element
    tree = ast.fix_missing_locations(Ranged().visit(parsed))
    code = compile(tree, "<constraint>", "eval")
    ranges = ast.parse(foralls.split(":", 1)[1].strip(), mode="eval").body
    names = [k.id for k in ranges.keys]
    spaces = [list(eval(compile(ast.Expression(v), "<range>", "eval"), {"range": range})) for v in ranges.values]
    for combo in itertools.product(*spaces):
        if not bool(eval(code, dict(env, **dict(zip(names, combo))))):
            return False
    return True


def satisfiable(clauses, fixed):
    """Small DPLL with unit propagation over the clauses, under fixed literals."""
    assign = dict(fixed)

    def value(l):
        v = assign.get(abs(l))
        return None if v is None else (v if l > 0 else not v)

    def solve():
        changed = True
        trail = []
        while changed:
            changed = False
            for c in clauses:
                vals = [value(l) for l in c]
                if any(v is True for v in vals):
                    continue
                free = [l for l, v in zip(c, vals) if v is None]
                if not free:
                    for var in trail:
                        del assign[var]
                    return False
                if len(free) == 1:
                    assign[abs(free[0])] = free[0] > 0
                    trail.append(abs(free[0]))
                    changed = True
        for c in clauses:
            for l in c:
                if abs(l) not in assign:
                    for choice in (True, False):
                        assign[abs(l)] = choice
                        if solve():
                            return True
                        del assign[abs(l)]
                    for var in trail:
                        del assign[var]
                    return False
        return True

    return solve()


def hard_clauses(storage):
    lits = [storage.get_input_lit(i) for i in range(storage.get_input_lits_count())]
    clauses, cur = [], []
    for l in lits:
        if l == 0:
            clauses.append(cur)
            cur = []
        else:
            cur.append(l)
    return clauses


ARRAYS = [("x", [4]), ("y", [2, 3])]

CASES = [
    ("bx.and_s([x[0], x[1] & ~x[2]])", "Foralls: {}"),
    ("bx.or_s(x[0] & x[1], ~x[2] | x[3])", "Foralls: {}"),
    ("bx.xor_s([x[0], x[1], x[2]])", "Foralls: {}"),
    ("bx.eq_s([x[0], ~x[3]])", "Foralls: {}"),
    ("bx.impl_s(x[0], x[1])", "Foralls: {}"),
    ("bx.ite_s(x[0], x[1], x[2])", "Foralls: {}"),
    ("bx.or_s([x[i] for i in range(1, 4)])", "Foralls: {}"),
    ("bx.and_s([~x[i] | ~x[i + 1] for i in range(3)])", "Foralls: {}"),
    ("bx.or_s(x[i], y[j, i])", "Foralls: {i: range(0, 3), j: [0, 1]}"),
    ("bx.impl_s(y(j, i), x[i + 1])", "Foralls: {i: range(2), j: range(2)}"),
    ("~x[i]", "Foralls: {i: [1, 3]}"),
    ("x[3]", "Foralls: {}"),
    ("FormulaPB(Sum(x[i], i=range(4)), pb.LEQ, 1)", "Foralls: {}"),
    ("FormulaPB(Sum(x[i], i=range(4)), pb.GEQ, 3)", "Foralls: {}"),
    ("FormulaPB(Sum(x[i], i=range(4)), pb.BOTH, 2)", "Foralls: {}"),
    ("FormulaPB(Sum(y[j, i], i=range(3)), pb.BOTH, 1)", "Foralls: {j: range(2)}"),
    ("FormulaPB(2 * x[0] + x[1] - x[2] + 3 * x[3], pb.LEQ, 2)", "Foralls: {}"),
    # an element met again (here in a second sum and a plain term) keeps its variable
    ("FormulaPB(Sum(x[i], i=range(4)) + Sum(x[i], i=range(1, 3)) + x[2], pb.LEQ, 3)", "Foralls: {}"),
    ("FormulaPB(Sum(y[j, i], i=range(3)) + Sum(y[j, i], i=range(2)), pb.GEQ, 2)", "Foralls: {j: range(2)}"),
    ("bx.and_s(x[0] + x[1] + x[2] == 1)", "Foralls: {}"),
    ("bx.and_s(x[0] + x[1] + x[2] > 1)", "Foralls: {}"),
    ("bx.and_s(x[0] + x[1] + x[2] < 2)", "Foralls: {}"),
    ("bx.or_s(x[0] + x[1] > 1, x[3])", "Foralls: {}"),
    ("Sum(x[i], i=range(1, 3))", "Foralls: {}"),
    ("Sum([x[i] for i in range(2)])", "Foralls: {}"),
    ("Sum(x[0], x[1], x[3])", "Foralls: {}"),             # every operand, not the first alone
    ("Sum(x[i], x[3], i=range(2))", "Foralls: {}"),
    ("bx.or_s(bx.zero(), x[1])", "Foralls: {}"),
    # constant constraints: false for every assignment is an unsatisfiable clause set
    ("bx.and_s(bx.zero())", "Foralls: {}"),
    ("bx.and_s([x[0], ~x[0]])", "Foralls: {}"),
    ("bx.and_s([y[j, 0], ~y[j, 0]])", "Foralls: {j: range(2)}"),
    ("bx.or_s([x[0], ~x[0]])", "Foralls: {}"),
    # numbers with a sign
    ("FormulaPB(x[0] + x[1], pb.LEQ, -1)", "Foralls: {}"),
    ("FormulaPB(x[0] - x[1], pb.LEQ, -1)", "Foralls: {}"),
    ("FormulaPB(x[0] - x[1] - x[2], pb.GEQ, - 1)", "Foralls: {}"),
    ("bx.and_s(x[0] - x[1] - x[2] > -2)", "Foralls: {}"),
    ("bx.and_s(x[0] - x[1] < -0)", "Foralls: {}"),
    ("x[i - -1]", "Foralls: {i: range(0, 3)}"),
    ("~x[-1 + i]", "Foralls: {i: range(1, 4)}"),
    ("bx.or_s(y[j, -i + 2], x[i])", "Foralls: {i: range(3), j: [-1 + 2]}"),
    ("bx.or_s(x[i + 1], y[0, i + 2])", "Foralls: {i: [-1, 0]}"),
    ("bx.impl_s(x[i + 2], x[3])", "Foralls: {i: range(-2, 1)}"),
    ("bx.or_s([x[i] for i in [-1 + 2, 3]])", "Foralls: {}"),
    # parentheses group, also around a whole argument, list item or statement
    ("(x[1])", "Foralls: {}"),
    ("(~x[i])", "Foralls: {i: [0, 2]}"),
    ("(bx.impl_s(x[0], (x[1] | x[2])))", "Foralls: {}"),
    ("bx.and_s((x[0] | x[1]), ((~x[2])))", "Foralls: {}"),
    ("bx.xor_s([(x[0] & x[1]), x[2], (x[3])])", "Foralls: {}"),
    ("bx.or_s(([y[j, i] for i in range(3)]))", "Foralls: {j: range(2)}"),
    ("bx.and_s((x[0] + x[1] + x[2] == 1))", "Foralls: {}"),
    ("FormulaPB((2 * (x[0] + x[1]) - x[2]), pb.GEQ, (1))", "Foralls: {}"),
    ("Sum((x[0]), x[2])", "Foralls: {}"),
    # powers whose base or exponent is a sum of numbers are that one number raised
    ("FormulaPB(Sum((i + 1) ** 2 * x[i], i=range(3)), pb.BOTH, 9)", "Foralls: {}"),
    ("FormulaPB(Sum(2 ** (i - 1) * x[i], i=range(1, 4)), pb.GEQ, 3)", "Foralls: {}"),
    ("FormulaPB(Sum((2 - i) ** 0 * x[i], i=range(3)) + (3 - 1) ** 2 * x[3], pb.BOTH, 5)", "Foralls: {}"),
    ("FormulaPB((x[0] + x[1]) ** 1 + x[2], pb.LEQ, 1)", "Foralls: {}"),
]


@pytest.mark.parametrize("text,foralls", CASES)
def test_cnf_accepts_exactly_what_python_accepts(manager, text, foralls):
    e = manager.create_formula_encoder("sem")
    for name, shape in ARRAYS:
        e.create_variables(name, shape)
    e.add_constraint(text, foralls)
    assert e.generate_cnf(), text
    clauses = hard_clauses(e.get_cnf_storage())
    n = sum(s[0] * (s[1] if len(s) > 1 else 1) for _, s in ARRAYS)
    for values in itertools.product([0, 1], repeat=n):
        fixed = {i + 1: bool(v) for i, v in enumerate(values)}
        assert satisfiable(clauses, fixed) == python_holds(text, foralls, ARRAYS, values), (text, values)


@pytest.mark.parametrize("text,foralls", [
    ("bx.and_s(x[0], w[1])", "Foralls: {}"),            # unknown array
    ("x[i]", "Foralls: {i: range(0, 5)}"),             # index out of range
    ("x[i - 1]", "Foralls: {i: range(0, 2)}"),         # negative index
    ("x[i]", "Foralls: {i: [k, 2]}"),                  # a listed value that is no number
    ("bx.or_s([x[i] for i in [k, 2]])", "Foralls: {}"),
    ("bx.or_s([x[i] for i in range(k)])", "Foralls: {}"),   # a bound that is no number
    ("bx.or_s([x[i] for i in range(-k)])", "Foralls: {}"),
    ("x[i]", "Foralls: {i: range(0, k)}"),
    ("bx.and_s(x[0] ^ x[1])", "Foralls: {}"),          # an operator the language leaves out
    ("bx.and_s(x[0], x[1]", "Foralls: {}"),            # malformed text
    ("bx.and_s(x[0] + x[1] == n)", "Foralls: {}"),     # right-hand side not a number
    # a sum over a range the language cannot evaluate fails instead of vanishing
    ("FormulaPB(Sum(x[i], i=range(2**2)), pb.LEQ, 1)", "Foralls: {}"),
    ("FormulaPB(Sum(x[i], i=range(8 // 2)), pb.LEQ, 1)", "Foralls: {}"),
    ("FormulaPB(x[0] + Sum(x[i], i=range(1 << 2)), pb.LEQ, 2)", "Foralls: {}"),
    # a Sum constraint with an operand that is no element fails instead of losing it
    ("Sum(x[0], ~x[1])", "Foralls: {}"),
    ("Sum(*[x[i] for i in range(3)], x[3])", "Foralls: {}"),
    # one index per dimension: an extra one is not read as a size-1 dimension
    ("x[2, 0]", "Foralls: {}"),
    ("x(2, 0)", "Foralls: {}"),
    ("bx.or_s(x[i, 0], x[1])", "Foralls: {i: range(2)}"),
    ("FormulaPB(x[0] + x[1, 0], pb.LEQ, 1)", "Foralls: {}"),
    ("bx.and_s([x[i, 0, 0] for i in range(2)])", "Foralls: {}"),
    ("bx.or_s(x[1], s[0])", "Foralls: {}"),              # s has no dimension
    # statements after ';' would be lost: the text is refused
    ("x[0]; ~x[0]", "Foralls: {}"),
    ("bx.or_s(x[0], x[1]); x[2]", "Foralls: {}"),
    # a tuple is no group; a top-level operation stays ignored inside parentheses
    ("bx.or_s((x[0], x[1]))", "Foralls: {}"),
    ("(x[0] & x[1])", "Foralls: {}"),
])
def test_a_failing_constraint_fails_the_generation(manager, text, foralls):
    e = manager.create_formula_encoder("bad")
    e.create_variables("x", [4])
    e.create_variables("s", [])
    e.add_constraint("x[0]", "Foralls: {}")
    assert e.generate_cnf()
    old = e.get_cnf_storage()
    before = old.get_input_lits_count()
    e.add_constraint("x[0]", "Foralls: {}")
    e.add_constraint(text, foralls)
    assert not e.generate_cnf()
    assert e.get_cnf_storage() is None           # no half-filled storage left behind
    assert old.get_input_lits_count() == before  # what Python holds is kept


@pytest.mark.parametrize("text, foralls", [
    ("bx.and_s(bx.zero())", "Foralls: {}"),
    ("bx.and_s([x[i], ~x[i]])", "Foralls: {i: [2]}"),
    ("FormulaPB(x[0] + x[1], pb.LEQ, -1)", "Foralls: {}"),
])
def test_a_constraint_false_everywhere_is_answered_unsatisfiable(tmp_path, text, foralls):
    from conftest import quiet_args
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"cdst.algorithm_enable": "true"}))
    e = m.create_formula_encoder("unsat")
    e.create_variables("x", [4])
    e.add_constraint("bx.or_s(x[0], x[3])", "Foralls: {}")
    e.add_constraint(text, foralls)
    assert e.generate_cnf()
    m.set_cnf_storage(e.get_cnf_storage())
    assert m.run() == 20
    m.stop()


@pytest.mark.parametrize("dims, reason", [
    ([-2, 3], "Dimension 0 of variable <x> has size -2; every size must be at least 1"),
    ([0, 3], "Dimension 0 of variable <x> has size 0"),
    ([3, 0], "Dimension 1 of variable <x> has size 0"),
    ([2] * 10, "Variable <x> has 10 dimensions; at most 9 are allowed"),
])
def test_a_dimension_below_one_is_refused(manager, dims, reason):
    e = manager.create_formula_encoder("dims")
    with pytest.raises(ValueError, match="^" + re.escape(reason)):
        e.create_variables("x", dims)
    e.create_variables("x", [2])                   # the name stays free
    e.add_constraint("x[1]", "Foralls: {}")
    assert e.generate_cnf()
    mapping = e.get_var_mapping().get_var_map()
    assert {k: v for k, v in mapping.items() if k.startswith("x")} == {"x[0]": 1, "x[1]": 2}


def test_second_witness_units_and_soft_weights(manager):
    e = manager.create_formula_encoder("w")
    e.create_variables("x", [4])
    e.add_soft_constraint("x[0]", "Foralls: {}", 7, False)
    e.add_soft_constraint("x[1]", "Foralls: {}", 0, False)   # weight 0: no soft clause
    e.set_another_witness([1, 0, -2, 99])
    assert e.generate_cnf()
    s = e.get_cnf_storage()
    assert hard_clauses(s) == [[1], [-2]]
    assert s.get_soft_clauses_count() == 1
    assert s.get_max_weight() == 7


# Without the Tseitin transformation the template itself becomes the clauses:
# every operator, not only a conjunction, must keep its meaning.
WITHOUT_TSEITIN = [
    ("bx.xor_s([x[0], x[1]])", "Foralls: {}"),
    ("bx.xor_s([x[2], ~y(1, 0)])", "Foralls: {}"),
    ("bx.ite_s(~x[3], x[3], x[1])", "Foralls: {}"),
    ("bx.eq_s([x[0], bx.or_s(x[1], x[2])])", "Foralls: {}"),
    ("bx.impl_s(x[0], x[1] & x[2])", "Foralls: {}"),
    ("bx.impl_s(y(j, i), x[i + 1])", "Foralls: {i: range(2), j: range(2)}"),
    ("bx.xor_s([bx.or_s(x[3] + x[2] > 1), x[1]])", "Foralls: {}"),
    ("bx.and_s([x[0], x[1] & ~x[2]])", "Foralls: {}"),
    ("FormulaPB(2 * x[0] + x[1] - x[2] + 3 * x[3], pb.LEQ, 2)", "Foralls: {}"),
]


def encode_over_arrays(tmp_path, text, foralls, **settings):
    """Encodes one constraint over ARRAYS; the hard clauses, or None when generation fails."""
    from conftest import quiet_args
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **settings))
    e = m.create_formula_encoder("over_arrays")
    for name, shape in ARRAYS:
        e.create_variables(name, shape)
    e.add_constraint(text, foralls)
    clauses = hard_clauses(e.get_cnf_storage()) if e.generate_cnf() else None
    m.stop()
    return clauses


def assert_same_meaning(clauses, text, foralls):
    """Every assignment of ARRAYS extends to a model of the clauses exactly when Python holds the text."""
    n = sum(s[0] * (s[1] if len(s) > 1 else 1) for _, s in ARRAYS)
    for values in itertools.product([0, 1], repeat=n):
        fixed = {i + 1: bool(v) for i, v in enumerate(values)}
        assert satisfiable(clauses, fixed) == python_holds(text, foralls, ARRAYS, values), (text, values)


@pytest.mark.parametrize("simplification", ["false", "true"])
@pytest.mark.parametrize("text,foralls", WITHOUT_TSEITIN)
def test_without_tseitin_the_cnf_accepts_what_python_accepts(tmp_path, simplification, text, foralls):
    clauses = encode_over_arrays(tmp_path, text, foralls, **{"encd.enable_tseytin": "false",
                                                             "encd.enable_simplification": simplification})
    assert clauses is not None, text
    assert_same_meaning(clauses, text, foralls)


# A comparison encoded with auxiliary variables may stand only under and/or:
# elsewhere (with Tseitin variables or without) it is refused with the reason,
# never encoded wrongly.
@pytest.mark.parametrize("tseitin", ["true", "false"])
@pytest.mark.parametrize("text", [
    "bx.impl_s(FormulaPB(3 * x[3] + 2 * x[1] + x[2] + x[0], pb.LEQ, 3), x[0])",
    "bx.xor_s([bx.or_s(3 * x[3] + 2 * y(1, 1) - 1 * x[2] - 1 * x[0] > 2), x[1]])",
    "bx.xor_s([FormulaPB(2 * x[2] + y(0, 2) + 2 * y[1, 0], pb.BOTH, 2), x[0]])",
    "bx.or_s(x[0], bx.xor_s([FormulaPB(x[2] + y(0, 2) + 2 * y[1, 0] + x[2], pb.BOTH, 2), x[1]]))",
])
def test_a_comparison_under_another_operator_is_refused(tmp_path, text, tseitin):
    from conftest import log_text
    assert encode_over_arrays(tmp_path, text, "Foralls: {}", **{"encd.enable_tseytin": tseitin}) is None
    assert "a comparison may stand only under bx.and_s and bx.or_s" in log_text(tmp_path)


# Under and/or only, a comparison keeps its meaning on both routes.
@pytest.mark.parametrize("tseitin", ["true", "false"])
@pytest.mark.parametrize("text", [
    "bx.or_s(x[3], FormulaPB(2 * x[2] + y(0, 2) + 2 * y[1, 0], pb.BOTH, 2))",
    "bx.and_s([bx.or_s(x[0], FormulaPB(3 * x[3] + 2 * x[1] + x[2], pb.LEQ, 3)), ~x[3]])",
])
def test_a_comparison_under_and_or_keeps_its_meaning(tmp_path, text, tseitin):
    clauses = encode_over_arrays(tmp_path, text, "Foralls: {}", **{"encd.enable_tseytin": tseitin})
    assert clauses is not None, text
    assert_same_meaning(clauses, text, "Foralls: {}")


# A power of a sum of terms is not linear: (x + y) ** 2 is x + y + 2 x y, not x + y.
@pytest.mark.parametrize("text", ["FormulaPB((x[0] + x[1]) ** 2, pb.LEQ, 1)",
                                  "FormulaPB((2 * x[0] - x[1] + 1) ** 3 + x[2], pb.GEQ, 1)"])
def test_a_power_of_a_sum_of_terms_is_refused(tmp_path, text):
    from conftest import log_text
    assert encode_over_arrays(tmp_path, text, "Foralls: {}") is None
    assert "of a sum of terms is not linear" in log_text(tmp_path)


# A dimension of size 1 stays a dimension, wherever it stands: its elements carry an index for it, in the
# constraint texts and in the variable mapping.
def test_dimensions_of_size_one_keep_their_index(manager):
    e = manager.create_formula_encoder("unit")
    for name, shape in (("y", [2, 1]), ("z", [1, 2]), ("w", [1, 1]), ("v", [1])):
        e.create_variables(name, shape)
    e.add_constraint("bx.or_s(y[1, 0], z[0, 1])", "Foralls: {}")
    e.add_constraint("bx.or_s(~y[i, 0], w[0, 0])", "Foralls: {i: range(2)}")
    e.add_constraint("~v[0]", "Foralls: {}")
    assert e.generate_cnf()
    names = e.get_var_mapping().get_var_map()
    assert {n for n in names if n[0] in "yzwv"} == {"y[0,0]", "y[1,0]", "z[0,0]", "z[0,1]", "w[0,0]", "v[0]"}
    number = {n: names[n] for n in ("y[0,0]", "y[1,0]", "z[0,1]", "w[0,0]", "v[0]")}
    clauses = hard_clauses(e.get_cnf_storage())
    for values in itertools.product([0, 1], repeat=5):
        fixed = {number[n]: bool(b) for n, b in zip(number, values)}
        y0, y1, z1, w, v = values
        assert satisfiable(clauses, fixed) == bool((y1 or z1) and (not y0 or w) and (not y1 or w) and not v)

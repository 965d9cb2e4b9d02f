"""The modelling package core: logger, PB operations, manager, PB formula, dumper, container, shell."""
import inspect
import itertools
import typing as tp

import pytest

import palvex.zelkor_engine as ze
from palvex.zelkor_engine import bxpr as bx, pbct as pb

import palvex.fm_encoder as fm
from palvex.fm_encoder import _exceptions as exc
from palvex.fm_encoder.core import pboperations as ops
from palvex.fm_encoder.core.manager import Manager
from palvex.fm_encoder.core.formulapb import FormulaPB
from palvex.fm_encoder.core.dumper import DumpArgs, Dumper, One2OneDumper, reduce_ex
from palvex.fm_encoder.core.formula_container import FormulaContainer

from conftest import log_text
from test_fm_oracle import read_dimacs, picosat, assignments, units_of, feasible_assignments, soft_cost


# ---- shell and logger ---------------------------------------------------------------------------

def test_package_table(manager, tmp_path):
    from palvex.fm_encoder import version
    assert fm.__version__ == "0.2.5.2048" and fm.__version__ is version.fm_version and fm.__doc__ is None
    docs = {"VariableError": "The variable cannot be created", "TargetError": "Target entry error",
            "FormulaError": "", "BuildError": "", "SolverError": ""}
    for name, doc in docs.items():
        cls = getattr(exc, name)
        assert cls.__bases__ == (Exception,) and cls.__doc__ == doc
        assert str(cls("m")) == "m"
    ns = {}
    exec("from palvex.fm_encoder.core.fm_logger import *", ns)
    assert sorted(k for k in ns if k != "__builtins__") == sorted(
        ["logging", "ze", "log_c", "log_e", "log_w", "log_i", "log_d", "log_t"])
    assert ns["log_w"].__annotations__ == {"msg": str}
    ns["log_w"]("one penc warning")
    ns["log_t"]("")
    manager.stop()
    lines = [l for l in log_text(tmp_path).splitlines() if "one penc warning" in l]
    assert len(lines) == 1 and "{WARNG}" in lines[0] and "[penc]" in lines[0]


# ---- PB operations --------------------------------------------------------------------------------

def terms(e):
    return e.to_maxsat()


def test_pb_operations_build_same_shaped_trees():
    x, y, z = ops.PBVariable(1, "x"), ops.PBVariable(2, "y"), ops.PBVariable(3, "z")
    assert repr(ops.PBVariable(5, "x")) == "Var(coeff: 1; pb num: 5; bx var: x)"
    e = 2 * (x + 3 * y) - z
    assert isinstance(e, ops.AddOp) and isinstance(e.first_variable, ops.AddOp)
    assert terms(e) == [(1, 2), (2, 6), (3, -1)] and len(e.to_pb()) == 3
    assert terms(x - x) == [(1, 1), (1, -1)] and terms(0 * x) == [(1, 0)]
    s = 3 * ops.Sum(x, y + z)
    assert isinstance(s, ops.Sum) and isinstance(s.variables[1], ops.AddOp)
    assert terms(s) == [(1, 3), (2, 3), (3, 3)] and terms(-s) == [(1, -3), (2, -3), (3, -3)]
    assert repr(ops.Sum(x, y + z)) == ("Sum(Var(coeff: 1; pb num: 1; bx var: x), AddOp(Var(coeff: 1; pb num: 2; "
                                       "bx var: y), Var(coeff: 1; pb num: 3; bx var: z)))")
    assert ops.Sum().to_pb() == [] and terms(3 * ops.Sum()) == []
    with pytest.raises(TypeError):
        ops.PBBaseOp()
    for bad in (lambda: x * 2, lambda: 2 + x, lambda: 2 - x, lambda: x * y):
        with pytest.raises(TypeError):
            bad()
    with pytest.raises(AttributeError):
        (x + 1).to_pb()
    with pytest.raises(TypeError):
        (0.5 * x).to_pb()
    assert terms(0.5 * x) == [(1, 0.5)]


# ---- manager ------------------------------------------------------------------------------------

def test_manager_numbers_names_and_reset():
    m = Manager()
    vx, nx = m.add_variable("x")
    assert str(vx) == "x" and nx == 1 and m.add_variable("y")[1] == 2
    assert m.add_variable("x") == (vx, 1) and m.pb_var_manager.get_variable() == 3
    assert m.get_pb_var(1) is vx and m.cnt_pbvar == 0
    a7 = m.get_pb_var(7)
    assert str(a7) == "_pbct_aux_0" and m.cnt_pbvar == 1 and m.name2pb["_pbct_aux_0"] == 7
    assert str(m.get_pb_var(8, "t")) == "t_1" and m.get_pb_var(7) is a7 and m.cnt_pbvar == 2
    m.registration_generator_variables("g")
    g = m.name2genvar["g"]
    m.registration_generator_variables("g")
    assert m.name2genvar["g"] is g
    item = g(3, 4)
    assert item.name == "g(3,4)" and item.to_bx() is m.bx_context.get_var("g(3,4)") and item.pb_var == 4
    again = g(3, 4)
    assert again is not item and again.pb_var == 4 and again.bx_var is item.bx_var and g().name == "g()"
    leaf = item.to_pb()
    assert (leaf.pb_var, leaf.name, leaf.coefficient) == (4, "g(3,4)", 1)
    m.reset()
    assert m.cnt_pbvar == 0 and not m.name2pb and not m.pb2bx and not m.pb2name and m.name2genvar["g"] is g
    assert m.pb_config.pb_encoder == pb.PB_Encoder_type.ADDER and m.pb_config.max_clauses_per_constraint == 1000000
    assert m.add_variable("z")[1] == 1


# ---- PB formula ---------------------------------------------------------------------------------

def bx_to_clauses(formula, manager):
    """Clauses of an AND of ORs over the manager's variables, as signed PB numbers."""
    if isinstance(formula, bx.One):
        return []
    if isinstance(formula, bx.Zero):
        return [[]]
    parts = formula.get_args() if isinstance(formula, bx.And) else [formula]
    clauses = []
    for c in parts:
        lits = c.get_args() if isinstance(c, bx.Or) else [c]
        clause = []
        for lit in lits:
            t = str(lit)
            clause.append(-manager.name2pb[t[1:]] if t.startswith("~") else manager.name2pb[t])
        clauses.append(clause)
    return clauses


LEQ, GEQ, BOTH = pb.Comparator_type.LEQ, pb.Comparator_type.GEQ, pb.Comparator_type.BOTH

PB_CASES = [  # (coefficients by variable index, comparator, bound(s))
    ([(0, 1), (1, 1), (2, 1)], LEQ, (1,)),
    ([(0, 2), (1, -3), (2, 1), (3, 4)], GEQ, (2,)),
    ([(0, 3), (1, 5), (2, -2), (3, 1), (4, 2), (5, 7), (6, -1), (7, 4)], LEQ, (6,)),
    ([(0, 1), (1, 2), (2, 3), (3, 1), (4, 1)], BOTH, (4,)),
    ([(0, 1), (0, 1), (1, -1), (2, 0)], BOTH, (1,)),           # repeated and zero terms
    ([(0, 1), (0, -1), (1, 2)], GEQ, (1,)),
    ([(0, 1), (1, 1), (2, 1), (3, 1)], BOTH, (3, 1)),           # upper 3, lower 1
    ([], LEQ, (0,)),
    ([], GEQ, (1,)),
    ([(0, 1), (1, 1)], LEQ, (-1,)),
]


@pytest.mark.parametrize("coeffs, comparator, border", PB_CASES)
def test_formula_pb_to_bx_matches_enumeration(coeffs, comparator, border):
    m = Manager()
    n = max([i for i, _ in coeffs], default=-1) + 1
    items = [m.add_variable(f"x({i})")[1] for i in range(max(n, 1))]
    expr = ops.Sum(*[c * ops.PBVariable(items[i], f"x({i})") for i, c in coeffs])
    formula = FormulaPB(expr, comparator, *border).to_bx(m)
    clauses = bx_to_clauses(formula, m)
    nvars = max([abs(l) for c in clauses for l in c] + [len(items)])
    leq, geq = (border[0], border[1]) if len(border) == 2 else (
        border[0] if comparator != GEQ else None, border[0] if comparator != LEQ else None)
    for a in assignments(items):
        s = sum(c * a[items[i]] for i, c in coeffs)
        expected = (leq is None or s <= leq) and (geq is None or s >= geq)
        if [] in clauses:
            assert not expected
            continue
        assert picosat(clauses, nvars, units_of(a)) == expected, (a, s)


# The reified form: a literal r with clauses beside it. With `holds` they
# force C where r is true, with `fails` they force not C where r is false;
# the other side stays free. C is met by enumeration; the clauses are
# decided by picosat for each assignment and each value of r.
@pytest.mark.parametrize("holds, fails", [(True, True), (False, True), (True, False)])
@pytest.mark.parametrize("coeffs, comparator, border", [c for c in PB_CASES if len(c[0]) <= 5] + [
    ([(0, 1), (1, 1), (2, 1)], LEQ, (2, 1)),                  # two values: LEQ reads the first
    ([(0, 2), (1, -1), (2, 1)], GEQ, (2, 1)),                 # and GEQ the second
    ([(0, 1), (1, 1)], BOTH, (1, 2)),                           # lower above upper: never
    ([(0, 2), (1, 3)], LEQ, (5,)), ([(0, -2), (1, 3)], GEQ, (-2,)),   # always
    ([(0, 2), (1, 3), (2, -1), (3, 1)], LEQ, (2,)),           # encoded with auxiliaries
    ([(0, 2), (1, 3), (2, -1), (3, 1)], BOTH, (3,)),
    ([(0, 3), (1, 1), (2, 2), (3, -2)], BOTH, (4, 1)),
    ([(0, 3), (1, 2), (2, 2)], GEQ, (4,)),
])
def test_formula_pb_reified_literal_means_the_comparison(coeffs, comparator, border, holds, fails):
    m = Manager()
    n = max([i for i, _ in coeffs], default=-1) + 1
    items = [m.add_variable(f"x({i})")[1] for i in range(max(n, 1))]
    expr = ops.Sum(*[c * ops.PBVariable(items[i], f"x({i})") for i, c in coeffs])
    result = FormulaPB(expr, comparator, *border).to_bx_reified(m, holds, fails)
    leq = border[0] if comparator != GEQ else None
    geq = (border[1] if len(border) == 2 else border[0]) if comparator != LEQ else None
    definitions = m.take_definitions()
    if not definitions:     # clauses over the comparison's own variables: the comparison itself
        clauses = bx_to_clauses(result, m)
        assert {abs(l) for c in clauses for l in c} <= set(items)
        for a in assignments(items):
            s = sum(c * a[items[i]] for i, c in coeffs)
            expected = (leq is None or s <= leq) and (geq is None or s >= geq)
            assert ([] not in clauses and picosat(clauses, len(items), units_of(a))) == expected, (a, s)
        return
    (literal, definition), = definitions
    assert literal is result and m.take_definitions() == []
    r = m.name2pb[str(literal)]
    assert str(literal).startswith("_pbct_aux_") and r not in items
    clauses = bx_to_clauses(definition, m)
    nvars = max([abs(l) for c in clauses for l in c] + [len(items), r])
    for a in assignments(items):
        s = sum(c * a[items[i]] for i, c in coeffs)
        expected = (leq is None or s <= leq) and (geq is None or s >= geq)
        for value in (True, False):
            meant = expected == value if (holds if value else fails) else True
            assert picosat(clauses, nvars, units_of(a) + [r if value else -r]) == meant, (a, s, value)


def test_formula_pb_names_auxiliaries_and_soft_terms():
    m = Manager()
    x, y = (ops.PBVariable(m.add_variable(n)[1], n) for n in ("x(0)", "x(1)"))
    FormulaPB(x + y, LEQ, 1).to_bx(m)
    first = m.cnt_pbvar
    FormulaPB(2 * x + 3 * y, GEQ, 2).to_bx(m)
    aux = sorted(int(k.rsplit("_", 1)[1]) for k in m.name2pb if k.startswith("_pbct_aux"))
    assert aux == list(range(m.cnt_pbvar)) and m.cnt_pbvar >= first
    soft, w = FormulaPB(3 * x - 2 * y + 0 * y, None, None).to_maxsat(m, True)
    assert [str(a) for a in soft.get_args()] == ["~x(0)", "x(1)", "x(1)"] and w == [3, 2, 0]
    soft, w = FormulaPB(3 * x - 2 * y, None, None).to_maxsat(m, False)
    assert [str(a) for a in soft.get_args()] == ["x(0)", "~x(1)"]
    one, w = FormulaPB(ops.Sum(), None, None).to_maxsat(m, True)
    assert isinstance(one, bx.One) and w == []
    with pytest.raises(TypeError):
        FormulaPB(x, None, None).to_bx(m)


# ---- dumper ---------------------------------------------------------------------------------------

class Item:
    """A model variable as the container sees it: `map`, `copy`, and a call giving the item number."""

    def __init__(self, name, sizes, start):
        self.name, self.sizes, self.start = name, tuple(sizes), start

    def __call__(self, *values):
        assert len(values) == len(self.sizes) and all(0 <= v < s for v, s in zip(values, self.sizes))
        flat = 0
        for v, s in zip(values, self.sizes):
            flat = flat * s + v
        return self.start + flat

    @property
    def map(self):
        return {f"{self.name}[{','.join(map(str, vs))}]": self(*vs)
                for vs in itertools.product(*[range(s) for s in self.sizes])}

    def copy(self):
        return Item(self.name, self.sizes, self.start)


def dump_args(templates, foralls, weights=None, shift_pb=0, shift_bx=0, init=101, stor=True, num=0, state=None):
    return DumpArgs(templates, weights, foralls, num, init, shift_pb, shift_bx, 0,
                    state if state is not None else {"x": Item("x", (4,), 1)},
                    ze.wcnf_storage() if stor else None)


def stored(stor, tmp_path, name="d"):
    stor.set_variable_count(max(stor.get_variable_count(), 200))
    stor.set_clause_count(stor.get_all_clauses_count())
    path = tmp_path / name
    assert stor.save_to_file(str(path), ze.input_data_format.wcnf, None)
    return read_dimacs(str(path) + ".wcnf")


def test_dumper_numbers_blocks_and_sorts(tmp_path):
    a = dump_args([["x(i)", "'~_bxpr_aux_0'", "-x(3)"], ["'_pbct_aux_1'", "'_bxpr_aux_2'"]],
                  {"i": range(0, 2)}, shift_pb=2, shift_bx=3)
    mapping = One2OneDumper.dump([a])
    assert mapping == {"_bxpr_aux[0,0,0]": 103, "_pbct_aux[0,0,1]": 102, "_bxpr_aux[0,0,2]": 105,
                       "_bxpr_aux[0,1,0]": 108, "_pbct_aux[0,1,1]": 107, "_bxpr_aux[0,1,2]": 110}
    _, _, hard, _ = stored(a.cnf_stor, tmp_path)
    assert hard == [[1, -4, -103], [102, 105], [2, -4, -108], [107, 110]]
    b = dump_args([["x(3)", "-x(1)", "x(1)"], ["x(0)"], ["-x(i)"]], {"i": []})
    assert One2OneDumper.dump([b]) == {} and b.cnf_stor.get_all_clauses_count() == 0
    c = dump_args([["x(3)", "-x(1)", "x(1)"], []], {})
    One2OneDumper.dump([c])
    assert stored(c.cnf_stor, tmp_path, "c")[2] == [[-2, 2, 4], []]   # the empty clause stays: it cannot hold
    s = dump_args([["x(0)"], ["-x(1)"], ["x(2)"]], {"i": range(2)}, weights=[2, 0, 5])
    One2OneDumper.dump([s])
    _, _, hard, soft = stored(s.cnf_stor, tmp_path, "s")
    assert hard == [] and soft == [(2.0, [1]), (5.0, [3]), (2.0, [1]), (5.0, [3])]   # weight 0 writes nothing
    assert One2OneDumper.dump([]) == {} and One2OneDumper.dump([dump_args([["x("]], {}, stor=False)]) == {}


@pytest.mark.parametrize("templates, foralls, weights, error", [
    ([["x(0)"], ["'y_1'"]], {}, None, exc.FormulaError),                 # names neither auxiliary kind
    ([["x(0)"], ["'_bxpr_aux_3'"]], {}, None, exc.FormulaError),         # outside the block (instance 0)
    ([["'_pbct_aux_2'"]], {"i": range(2)}, None, exc.FormulaError),
    ([["'_bxpr_aux_z'"]], {}, None, exc.FormulaError),
    ([["x(0)"], ["x(1)"]], {}, [1], exc.FormulaError),                   # short weights
    ([["x(0)"], ["w(1)"]], {}, None, NameError),                         # unknown name
    ([["x(0)"], ["__import__('os')"]], {}, None, NameError),             # built-ins restricted
    ([["x(0)"], ["open('f')"]], {}, None, NameError),
    ([["x(0)"], ["0"]], {}, None, exc.FormulaError),                     # a literal 0 ends no clause
    ([["x(0)", "1.5"]], {}, None, exc.FormulaError),
])
def test_dumper_refusals_write_nothing(templates, foralls, weights, error):
    earlier = dump_args([["x(1)"]], {})
    bad = dump_args(templates, foralls, weights=weights, shift_pb=2, shift_bx=3, num=1)
    with pytest.raises(error):
        One2OneDumper.dump([earlier, bad])
    assert earlier.cnf_stor.get_all_clauses_count() == 1 and bad.cnf_stor.get_all_clauses_count() == 0


# The signatures the dumper's callers and subclasses see: parameters in order and annotations.
@pytest.mark.parametrize("function, parameters, annotations", [
    (lambda: Dumper._Dumper__print_all_formula,
     ["temp_cnf", "weights", "num_formula", "init_shift_variable", "shift_pb_variable", "shift_bx_variable",
      "offset_shift_formulas", "mapping", "cnf_stor"],
     {"temp_cnf": tp.Sequence[tp.Sequence[tp.Union[int, str]]], "weights": tp.Optional[tp.Sequence[int]],
      "num_formula": int, "init_shift_variable": int, "shift_pb_variable": int, "shift_bx_variable": int,
      "offset_shift_formulas": int, "mapping": tp.Dict[str, int], "cnf_stor": ze.wcnf_storage, "return": None}),
    (lambda: Dumper._dump_cnf, ["a"], {"a": DumpArgs, "return": tp.Dict[str, int]}),
    (lambda: Dumper.dump, ["dump_args"], {"dump_args": tp.Sequence[DumpArgs]}),
    (lambda: One2OneDumper.dump, ["list_dump_args"],
     {"list_dump_args": tp.Sequence[DumpArgs], "return": tp.Dict[str, int]}),
    (lambda: reduce_ex, ["mappings"], {"return": tp.Dict[str, int]}),
])
def test_dumper_signatures(function, parameters, annotations):
    f = function()
    assert list(inspect.signature(f).parameters) == parameters
    assert f.__annotations__ == annotations

def test_dumper_element_of_neither_kind_is_warned_then_refused(manager, tmp_path):
    bad = dump_args([["x(0)"], ["'y_1'"]], {}, num=4)
    with pytest.raises(exc.FormulaError, match="Index is not pbct or bxpr: 'y_1' in formula 4"):
        One2OneDumper.dump([bad])
    manager.stop()
    lines = [l for l in log_text(tmp_path).splitlines() if "Index is not pbct or bxpr" in l]
    assert len(lines) == 2 and "{WARNG}" in lines[0] and lines[0].endswith("Index is not pbct or bxpr")
    assert "{ERROR}" in lines[1] and lines[1].endswith("Index is not pbct or bxpr: 'y_1' in formula 4")


# ---- container and builds -------------------------------------------------------------------------

@pytest.fixture
def model():
    """Items x(0..3) as 1..4 and y() as 5; a bx context with the symbolic names templates use."""
    variables = {"x": Item("x", (4,), 1), "y": Item("y", (), 5)}
    return variables, bx.Context()


def tseytin(expr, ctx):
    cnf = expr.tseytin(ctx, "_bxpr_aux")
    aux = [int(str(v).rsplit("_", 1)[1]) for v in cnf.support() if str(v).startswith("_bxpr_aux")]
    return cnf, max(aux, default=-1) + 1


def build(container, tmp_path, name, wcnf=False):
    (container.build_wcnf_formula if wcnf else container.build_cnf_formula)(name)
    stor = container.cnf_storage()
    path = tmp_path / name
    assert stor.save_to_file(str(path), ze.input_data_format.wcnf if wcnf else ze.input_data_format.cnf, None)
    nvars, ncls, hard, soft = read_dimacs(str(path) + (".wcnf" if wcnf else ".cnf"))
    assert ncls == len(hard) + len(soft) and nvars == max(container.mapping.values())
    assert all(abs(l) <= nvars for c in hard + [l for _, l in soft] for l in c)
    return stor, hard, soft


def pb_template(terms_, comparator, bound, manager_):
    """A PB constraint over named items as a clause template (the manager reset first, as a model does)."""
    manager_.reset()
    expr = ops.Sum(*[c * ops.PBVariable(manager_.add_variable(n)[1], n) for n, c in terms_])
    return FormulaPB(expr, comparator, bound).to_bx(manager_), manager_.cnt_pbvar


def test_container_foralls_match_instance_evaluation(model, tmp_path):
    variables, ctx = model
    xi, xj, y = ctx.get_var("x(i)"), ctx.get_var("x(j)"), ctx.get_var("y()")
    c = FormulaContainer(variables, 6)
    assert c.mapping == {"x[0]": 1, "x[1]": 2, "x[2]": 3, "x[3]": 4, "y[]": 5} and c.num_clauses == 0
    t1, n1 = tseytin((xi ^ xj) | y, ctx)
    c.add_hard_constraint(t1, {"i": range(0, 3), "j": "range(i + 1, 4)"}, 0, n1)
    t2, n2 = tseytin(bx.impl_s(ctx.get_var("x(k)"), ctx.get_var("x(k + 1)")) | ~y, ctx)
    c.add_hard_constraint(t2, {"k": [0, 2]}, 0, n2)
    t3 = pb_template([("x(0)", 1), ("x(1)", 1), ("x(2)", 1), ("x(3)", 1)], GEQ, 2, Manager())
    c.add_hard_constraint(t3[0], {}, t3[1], 0)
    stor, hard, _ = build(c, tmp_path, "forall")
    assert stor.get_model_name() == "forall" and c.num_clauses == len(hard)
    numbers = sorted(set(c.mapping.values()))
    assert len(numbers) == len(c.mapping)                       # no number shared
    for a in assignments([1, 2, 3, 4, 5]):
        x = [a[1], a[2], a[3], a[4]]
        expected = (all((x[i] ^ x[j]) or a[5] for i in range(3) for j in range(i + 1, 4))
                    and all(not a[5] or not x[k] or x[k + 1] for k in (0, 2)) and sum(x) >= 2)
        assert picosat(hard, max(numbers), units_of(a)) == expected, a


def test_target_rebuild_keeps_hard_and_new_border(model, tmp_path):
    variables, ctx = model
    m = Manager()
    c = FormulaContainer(variables, 6)
    hard_t, n = tseytin(ctx.get_var("x(i)") | ctx.get_var("x(i + 1)"), ctx)
    c.add_hard_constraint(hard_t, {"i": range(3)}, 0, n)
    target = [("x(0)", 1), ("x(1)", 1), ("x(2)", 1), ("x(3)", 1), ("y()", 1)]
    files = {}
    for border in (3, 2):
        t, cnt = pb_template(target, LEQ, border, m)
        c.add_target_constraint(t, {}, cnt, 0)
        stor, hard, _ = build(c, tmp_path, f"target{border}")
        assert len(hard) == 3 + c._target_num_clauses
        c.reset_target()
        assert c.cnf_storage() is stor
        files[border] = hard
    for border, hard in files.items():
        nvars = max(abs(l) for cl in hard for l in cl)
        ok = {tuple(a.values()) for a in feasible_assignments(hard, nvars, [1, 2, 3, 4, 5])}
        want = {tuple(a.values()) for a in assignments([1, 2, 3, 4, 5])
                if all(a[i + 1] or a[i + 2] for i in range(3)) and sum(a.values()) <= border}
        assert ok == want, border
    aux3 = {abs(l) for cl in files[3] for l in cl} - {1, 2, 3, 4, 5}
    aux2 = {abs(l) for cl in files[2] for l in cl} - {1, 2, 3, 4, 5}
    assert aux2 and not aux3 & aux2                 # the new target's block is its own


def test_soft_formulas_minimum_cost_and_weight_limit(model, tmp_path):
    variables, ctx = model
    xi, xi1, y = ctx.get_var("x(i)"), ctx.get_var("x(i + 1)"), ctx.get_var("y()")
    c = FormulaContainer(variables, 6)
    hard_t, n = tseytin(bx.or_s([~xi, ~xi1]) & (ctx.get_var("x(0)") | y), ctx)
    c.add_hard_constraint(hard_t, {"i": range(3)}, 0, n)
    c.add_soft_formula(bx.and_([xi, ~y]), [2, 3], {"i": range(4)}, 0, 0)      # reward x, dislike y
    c.add_soft_formula(bx.and_([ctx.get_var("x(j)")]), [0], {"j": "range(2)"}, 0, 0)
    c.add_soft_formula(ctx.get_var("x(3)"), [5], {}, 0, 0)
    stor, hard, soft = build(c, tmp_path, "soft", wcnf=True)
    assert c.hard_weight == 1 + 4 * 5 + 5 and stor.get_weight_limit() == c.hard_weight
    assert sum(w for w, _ in soft) < stor.get_weight_limit()
    feasible = feasible_assignments(hard, max(c.mapping.values()), [1, 2, 3, 4, 5])
    best = min(soft_cost(soft, a) for a in feasible)
    own = min(sum(2 * (1 - a[i + 1]) + 3 * a[5] for i in range(4)) + 5 * (1 - a[4])
              for a in assignments([1, 2, 3, 4, 5])
              if all(not (a[i + 1] and a[i + 2]) for i in range(3)) and (a[1] or a[5]))
    assert best == own


def test_container_refusals_keep_earlier_formulas(model, tmp_path):
    variables, ctx = model
    c = FormulaContainer(variables, 6)
    c.add_hard_constraint(ctx.get_var("x(0)") | ctx.get_var("x(1)"), {}, 0, 0)
    bad = [
        (lambda: c.add_hard_constraint(ctx.get_var("x(i + 1)"), {"i": range(4)}, 0, 0), AssertionError),
        (lambda: c.add_hard_constraint(ctx.get_var("q(0)"), {}, 0, 0), NameError),
        (lambda: c.add_hard_constraint(ctx.get_var("_bxpr_aux_0"), {}, 0, 0), exc.FormulaError),
        (lambda: c.add_hard_constraint(ctx.get_var("z"), {}, 0, 0), exc.FormulaError),
        (lambda: c.add_hard_constraint(bx.zero(), {}, 0, 0), exc.FormulaError),
        (lambda: c.add_hard_constraint(ctx.get_var("x(i)"), {"i": [0.5]}, 0, 0), TypeError),
        (lambda: c.add_hard_constraint(ctx.get_var("x(i)"), {"i": 3}, 0, 0), TypeError),
        (lambda: c.add_soft_formula(bx.and_([ctx.get_var("x(0)"), ctx.get_var("x(1)")]), [1], {}, 0, 0),
         exc.FormulaError),
        (lambda: c.add_soft_formula(ctx.get_var("x(0)"), [1.5], {}, 0, 0), TypeError),
        (lambda: c.add_soft_formula(ctx.get_var("x(0)"), None, {}, 0, 0), TypeError),
        (lambda: c.add_hard_constraint(ctx.get_var("x(0)"), {}, -1, 0), TypeError),
    ]
    for call, error in bad:
        with pytest.raises(error):
            call()
    assert (c.num_clauses, c._num_formula, c._cur_init_shift_variable, c.hard_weight) == (1, 1, 6, 1)
    c.add_hard_constraint(ctx.get_var("x(i)"), {"i": __import__("numpy").arange(2)}, 0, 0)
    _, hard, _ = build(c, tmp_path, "kept")
    assert hard == [[1, 2], [1], [2]]

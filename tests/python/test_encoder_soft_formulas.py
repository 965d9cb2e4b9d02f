"""A soft constraint that several clauses encode (a comparison, a formula
without Tseitin variables, a conjunction of clauses) costs its weight once
per iteration when it is false, not once per falsified clause:
FormulaPB(x[0] + x[1] + x[2], pb.LEQ, 1) with weight 5 is three clauses, and
with each of them soft the model x = 1, 1, 1 cost 15.

The storage is checked against Python's own evaluation of each constraint:
for every assignment of the business variables, the least soft weight that
some values of the auxiliary variables leave falsified (with every hard
clause met) must be the weight of the soft constraints that are false there.
A conjunction of literals (a Sum, bx.and_s of elements) stays a list of
terms, each costing its weight."""
import ast
import itertools
import os

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args
from test_encoder_semantics import python_holds

ARRAYS = [("x", [4])]
NB = 4

# text, foralls, weight
SOFT = [
    ("FormulaPB(x[0] + x[1] + x[2], pb.LEQ, 1)", "Foralls: {}", 5),
    ("FormulaPB(x[0] + x[1] + x[2], pb.BOTH, 1)", "Foralls: {}", 5),
    ("FormulaPB(2 * x[0] + x[1] + x[2] + 3 * x[3], pb.LEQ, 3)", "Foralls: {}", 4),
    ("FormulaPB(Sum(x[i + j], i=range(2)), pb.LEQ, 0)", "Foralls: {j: range(3)}", 3),
    ("bx.and_s(x[0] + x[1] + x[2] == 1)", "Foralls: {}", 5),
    ("bx.or_s(x[0] + x[1] > 1, x[3])", "Foralls: {}", 5),
    ("bx.and_s([x[i] | x[i + 1] for i in range(3)])", "Foralls: {}", 2),
    ("bx.and_s(x[i], x[i + 1] | x[3])", "Foralls: {i: range(2)}", 2),
    ("bx.or_s(x[0] & x[1], x[2])", "Foralls: {}", 3),
    ("bx.xor_s(x[0], x[1], x[2])", "Foralls: {}", 3),
    ("bx.eq_s(x[0], x[1])", "Foralls: {}", 3),
]


def read_wcnf(path):
    hard, soft = [], []
    with open(path) as f:
        for line in f:
            t = line.split()
            if not t or t[0] in ("c", "p"):
                continue
            if t[0] == "h":
                hard.append([int(v) for v in t[1:-1]])
            else:
                soft.append((int(t[0]), [int(v) for v in t[1:-1]]))
    return hard, soft


def instances(foralls):
    """The Foralls line of each iteration, with one value per counter."""
    body = ast.parse(foralls.split(":", 1)[1].strip(), mode="eval").body
    names = [k.id for k in body.keys]
    spaces = [list(eval(compile(ast.Expression(v), "<range>", "eval"), {"range": range})) for v in body.values]
    for combo in itertools.product(*spaces):
        yield "Foralls: {" + ", ".join("%s: [%d]" % nc for nc in zip(names, combo)) + "}"


def least_cost(hard, soft, business, nvars):
    aux = list(range(NB + 1, nvars + 1))
    best = None
    for values in itertools.product((False, True), repeat=len(aux)):
        v = dict(business)
        v.update(zip(aux, values))
        holds = lambda c: any(v[abs(l)] == (l > 0) for l in c)
        if all(holds(c) for c in hard):
            cost = sum(w for w, c in soft if not holds(c))
            best = cost if best is None else min(best, cost)
    return best


@pytest.mark.parametrize("tseitin", ["true", "false"])
@pytest.mark.parametrize("text, foralls, weight", SOFT)
def test_a_false_soft_constraint_costs_its_weight_once(tmp_path, text, foralls, weight, tseitin):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"encd.enable_tseytin": tseitin}))
    e = m.create_formula_encoder("soft")
    e.create_variables("x", [NB])
    e.add_soft_constraint(text, foralls, weight, False)
    assert e.generate_cnf()
    path = os.path.join(str(tmp_path), "soft")
    assert e.get_cnf_storage().save_to_file(path, ze.input_data_format.wcnf, e.get_var_mapping())
    hard, soft = read_wcnf(path + ".wcnf")
    m.stop()
    nvars = max([NB] + [abs(l) for c in hard for l in c] + [abs(l) for _, c in soft for l in c])
    assert nvars - NB <= 12, "too many auxiliary variables for the brute force"
    lines = list(instances(foralls))
    for values in itertools.product((0, 1), repeat=NB):
        expected = sum(weight for line in lines if not python_holds(text, line, ARRAYS, values))
        business = {i + 1: bool(b) for i, b in enumerate(values)}
        assert least_cost(hard, soft, business, nvars) == expected, (text, values)


def test_soft_comparisons_reach_the_true_optimum(tmp_path):
    """Three soft terms x[i] of weight 3 against a soft comparison of weight 5:
    with all x true only the comparison is false (cost 5); counted per clause
    it cost 15, and the answer was one x true at cost 6."""
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true", "cdst.algorithm_enable": "false",
                                          "msat.global_time_limit": "10"}))
    e = m.create_formula_encoder("optimum")
    e.create_variables("x", [3])
    e.add_soft_constraint("x[i]", "Foralls: {i: range(3)}", 3, False)
    e.add_soft_constraint("FormulaPB(Sum(x[i], i=range(3)), pb.LEQ, 1)", "Foralls: {}", 5, False)
    assert e.generate_cnf()
    m.set_cnf_storage(e.get_cnf_storage())
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    index = e.get_var_mapping().get_var_map()
    model = {abs(l): l > 0 for l in w.get_witness()}
    value = w.get_optimum_value()
    m.stop()
    assert status == int(ze.result_status.optimum)
    x = [model.get(index["x[%d]" % i], False) for i in range(3)]
    assert x == [True, True, True]
    assert value == 5

"""Random targets of the modelling interface's container back end, built again and again on one model with
new borders and directions as an optimising caller does: after each build the clauses must allow exactly
the assignments that satisfy the hard constraints and the bordered target of that build (no earlier
border may linger, none may be lost)."""
import itertools
import random

import pytest

import palvex.zelkor_engine as ze
from palvex.fm_encoder import Model, Sum, SumIt, pow_expression

from test_fm_indexed_models import satisfiable, generate, to_expr, expected, A, B


def target_of(rng):
    """(make(x, j), value(v)) of a pseudo-Boolean function without border."""
    parts = []
    for _ in range(rng.randint(1, 3)):
        kind = rng.choice(["item", "multiple", "sum", "powsum", "sumit"])
        a, b, k = rng.randrange(A), rng.randrange(B), rng.choice([2, 3, -1, -2])
        if kind == "item":
            parts.append(((lambda x, j, a=a, b=b: x[a, b]), (lambda v, a=a, b=b: v[a, b])))
        elif kind == "multiple":
            parts.append(((lambda x, j, a=a, b=b, k=k: k * x[a, b]), (lambda v, a=a, b=b, k=k: k * v[a, b])))
        elif kind == "sum":
            parts.append(((lambda x, j, a=a: Sum(x[a, j], j=range(B))), (lambda v, a=a: sum(v[a, q] for q in range(B)))))
        elif kind == "powsum":
            parts.append(((lambda x, j, a=a: Sum(pow_expression(2, j) * x[a, j], j=range(B))),
                          (lambda v, a=a: sum(2 ** q * v[a, q] for q in range(B)))))
        else:
            cells = [(rng.randrange(A), rng.randrange(B)) for _ in range(2)]
            parts.append(((lambda x, j, cells=cells: SumIt([x[p, q] for p, q in cells])),
                          (lambda v, cells=cells: sum(v[p, q] for p, q in cells))))

    def make(x, j):
        e = parts[0][0](x, j)
        for p, _ in parts[1:]:
            e = e + p(x, j)
        return e
    return make, lambda v: sum(value(v) for _, value in parts)


@pytest.mark.parametrize("seed", range(16))
def test_every_build_holds_its_own_border(seed):
    rng = random.Random(seed)
    model = Model(ze.manager(), "target")
    x = model.create_variables("x", a=A, b=B)
    idx = dict(zip("ijk", model.get_indexes(["i", "j", "k"])))
    constraints = generate(seed, False)[: rng.randint(0, 2)]
    for node, foralls in constraints:
        try:
            model.add_constraint(to_expr(node, x, idx), **foralls)
        except Exception as e:       # an always-false constraint is refused with its reason
            assert type(e).__name__ == "FormulaError" and "Contradiction" in str(e)
            return
    make, value = target_of(rng)
    model.add_target(make(x, idx["j"]))
    for _ in range(4):
        border, minimization = rng.randint(-4, 10), rng.random() < 0.5
        try:
            assert model.build_cnf(border, minimization)
        except Exception as e:       # a bordered target that no assignment meets
            assert type(e).__name__ == "FormulaError" and str(e) == "Contradiction was detected in target"
            assert all((value(v) > border) if minimization else (value(v) < border)
                       for v in (dict(zip(sorted(itertools.product(range(A), range(B))), bits))
                                 for bits in itertools.product((0, 1), repeat=A * B)))
            continue
        stor = model.get_cnf_storage()
        lits = [stor.get_input_lit(k) for k in range(stor.get_input_lits_count())]
        clauses, current = [], []
        for lit in lits:
            if lit == 0:
                clauses.append(current)
                current = []
            else:
                current.append(lit)
        mapping = model.get_var_mapping().get_var_map()
        items = {(a, b): mapping[f"x[{a},{b}]"] for a in range(A) for b in range(B)}
        for bits in itertools.product((False, True), repeat=A * B):
            v = dict(zip(sorted(items), bits))
            units = [items[key] if v[key] else -items[key] for key in items]
            bordered = value(v) <= border if minimization else value(v) >= border
            assert satisfiable(clauses, units) == (expected(constraints, v) and bordered), \
                (seed, border, minimization, v)

"""Random soft constraints of the modelling interface on both back ends against the objective they state:
items, int multiples, differences, SumIt, Sum over an inner index with int and power-of-two weights, over
foralls, with weights and either direction. Over the assignments of the business items that the hard
clauses allow, the weight of the falsified soft clauses must equal the objective (the minimised terms plus
the negated maximised ones) up to one constant, so that every MaxSAT optimum is an optimum of the model."""
import itertools
import random

import pytest

import palvex.zelkor_engine as ze
from palvex.fm_encoder import Model, Sum, SumIt, pow_expression

from test_fm_oracle import read_dimacs
from test_fm_indexed_models import satisfiable

HAS_ENCODER = hasattr(ze.manager, "create_formula_encoder")
A, B = 2, 3


def soft_term(rng):
    """(make(x, i, j), value(v, i), uses i)."""
    kind = rng.choice(["item", "multiple", "difference", "sumit", "sum", "powsum", "row_difference", "scaled_sum"])
    a, b = rng.randrange(A), rng.randrange(B)
    if kind == "item":
        return (lambda x, i, j: x[a, b]), (lambda v, i: v[a, b]), False
    if kind == "multiple":
        k = rng.choice([2, 3, -1, -2])
        return (lambda x, i, j: k * x[a, b]), (lambda v, i: k * v[a, b]), False
    if kind == "difference":
        c, d = rng.randrange(A), rng.randrange(B)
        return (lambda x, i, j: x[a, b] - x[c, d]), (lambda v, i: v[a, b] - v[c, d]), False
    if kind == "sumit":
        items = [(rng.randrange(A), rng.randrange(B)) for _ in range(rng.randint(1, 3))]
        return (lambda x, i, j: SumIt([x[p, q] for p, q in items])), (lambda v, i: sum(v[p, q] for p, q in items)), \
            False
    if kind == "row_difference":
        c, d = rng.randrange(B), rng.randrange(B)
        k = rng.choice([1, 2, -3])
        return (lambda x, i, j: k * x[i, c] - x[i, d]), (lambda v, i: k * v[i, c] - v[i, d]), True
    if kind == "scaled_sum":
        k = rng.choice([2, -1, 3])
        return (lambda x, i, j: k * Sum(x[i, j], j=range(B)) + x[0, b]), \
            (lambda v, i: k * sum(v[i, q] for q in range(B)) + v[0, b]), True
    if kind == "sum":
        return (lambda x, i, j: Sum(x[i, j], j=range(B))), (lambda v, i: sum(v[i, q] for q in range(B))), True
    return (lambda x, i, j: Sum(pow_expression(2, j) * x[i, j], j=range(B))), \
        (lambda v, i: sum(2 ** q * v[i, q] for q in range(B))), True


def clauses_of(rng):
    return [[(rng.randrange(A), rng.randrange(B), rng.random() < 0.5) for _ in range(rng.randint(1, 3))]
            for _ in range(rng.randint(0, 3))]


@pytest.mark.parametrize("use_encoder", [False, True] if HAS_ENCODER else [False],
                         ids=lambda e: "encoder" if e else "container")
@pytest.mark.parametrize("seed", range(20))
def test_soft_cost_is_the_objective_up_to_a_constant(tmp_path, seed, use_encoder):
    rng = random.Random(seed)
    model = Model(ze.manager(), "soft", use_formula_encoder=use_encoder)
    x = model.create_variables("x", a=A, b=B)
    i, j = model.get_indexes(["i", "j"])
    hard = clauses_of(rng)
    for clause in hard:
        e = None
        for a, b, positive in clause:
            lit = x[a, b] if positive else ~x[a, b]
            e = lit if e is None else e | lit
        model.add_constraint(e)
    terms = []
    for _ in range(rng.randint(1, 4)):
        make, value, uses_i = soft_term(rng)
        weight, minimization = rng.choice([1, 2, 5]), rng.random() < 0.5
        foralls = {"i": rng.choice([range(A), [1], [0]])} if uses_i else {}
        model.add_soft_constraint(make(x, i, j), weight=weight, minimization=minimization, **foralls)
        terms.append((value, weight, minimization, list(foralls.get("i", [None]))))
    assert model.build_wcnf()
    path = tmp_path / "m"
    assert model.get_cnf_storage().save_to_file(str(path), ze.input_data_format.wcnf, None)
    _, _, hard_clauses, soft = read_dimacs(str(path) + ".wcnf")
    mapping = model.get_var_mapping().get_var_map()
    items = {(a, b): mapping[f"x[{a},{b}]"] for a in range(A) for b in range(B)}
    business = set(items.values())
    assert all(abs(lit) in business for _, lits in soft for lit in lits)
    gaps = set()
    for bits in itertools.product((0, 1), repeat=A * B):
        v = dict(zip(sorted(items), bits))
        truth = {items[key]: v[key] for key in items}
        holds = lambda lit: truth[abs(lit)] == (lit > 0)
        allowed = all(any((v[a, b] == 1) == positive for a, b, positive in c) for c in hard)
        assert satisfiable(hard_clauses, [n if t else -n for n, t in truth.items()]) == allowed
        if not allowed:
            continue
        cost = sum(w for w, lits in soft if not any(holds(lit) for lit in lits))
        objective = sum(weight * value(v, at) * (1 if minimization else -1)
                        for value, weight, minimization, values in terms for at in values)
        gaps.add(cost - objective)
    assert len(gaps) <= 1, (seed, gaps)

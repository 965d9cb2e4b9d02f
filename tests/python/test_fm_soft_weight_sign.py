"""A soft constraint's weight is an int multiplier on both back ends of the
modelling Model: a negative weight turns the direction (maximising -w f is
minimising w f). Each build is solved and its model judged by brute force."""
import itertools

import pytest

import palvex.zelkor_engine as ze
from palvex.fm_encoder import Model
from conftest import quiet_args

HAS_ENCODER = hasattr(ze.manager, "create_formula_encoder")

# (weight, minimization, [(coefficient, variable)]) terms over x[0..2]; hard: x0 or x1
SOFT = [
    [(-3, False, [(1, 0), (2, 1)]), (2, True, [(1, 1)])],            # -3 maximised: minimise 3 (x0 + 2 x1)
    [(-2, True, [(1, 0), (-1, 2)]), (1, False, [(1, 1), (1, 2)])],    # -2 minimised: maximise 2 (x0 - x2)
    [(-1, False, [(3, 2)]), (-5, True, [(1, 0)]), (1, True, [(2, 1)])],
]


def objective(soft, a):
    """The value the soft terms minimise: a maximised term counts negated, a weight multiplies."""
    return sum((w if mini else -w) * sum(c * a[v] for c, v in terms) for w, mini, terms in soft)


def expression(x, terms):
    e = None
    for c, v in terms:
        t = x[v] if c == 1 else c * x[v]
        e = t if e is None else e + t
    return e


@pytest.mark.parametrize("use_encoder", [False, True] if HAS_ENCODER else [False])
@pytest.mark.parametrize("soft", SOFT)
def test_negative_soft_weight_turns_the_direction(tmp_path, soft, use_encoder):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true"}))
    try:
        md = Model(m, "sign", use_formula_encoder=use_encoder)
        x = md.create_variables("x", k=3)
        md.add_constraint(x[0] | x[1])
        for w, mini, terms in soft:
            md.add_soft_constraint(expression(x, terms), weight=w, minimization=mini)
        assert md.build_wcnf()
        mapping = md.get_var_mapping().get_var_map()
        assert m.run() == 30
        model = set(m.get_witness_data(ze.algorithm_type.msat).get_witness())
    finally:
        m.stop()
    a = [int(mapping["x[%d]" % k] in model) for k in range(3)]
    feasible = [p for p in itertools.product([0, 1], repeat=3) if p[0] or p[1]]
    assert a[0] or a[1]
    assert objective(soft, a) == min(objective(soft, p) for p in feasible)

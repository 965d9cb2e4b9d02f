"""Soft constraints whose value is the same in every model still count: an
always-false soft constraint (or an always-true one under the min flag)
costs its weight once per iteration in every answer. The MaxSAT optimum of
the encoder's storage is checked against a brute force over the business
variables, with each constraint evaluated here in Python."""
import itertools

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args

N = 3
HARD = ("bx.or_s([x[0], x[1]])", "Foralls: {}", lambda x: x[0] or x[1])
BASE_SOFT = [("bx.or_s([~x[1]])", "Foralls: {}", 2, False, [lambda x: not x[1]])]

# (text, foralls, weight, min flag, one Python term per iteration)
CONSTANT_SOFT = {
    "contradiction": ("bx.and_s([x[0], ~x[0]])", "Foralls: {}", 5, False, [lambda x: x[0] and not x[0]]),
    "infeasible_pb": ("FormulaPB(Sum(x[i], i=range(2)), pb.GEQ, 3)", "Foralls: {}", 5, False,
                      [lambda x: x[0] + x[1] >= 3]),
    "zero": ("bx.and_s(bx.zero())", "Foralls: {}", 7, False, [lambda x: False]),
    "per_iteration": ("bx.and_s([x[i], ~x[i]])", "Foralls: {i: range(3)}", 3, False,
                      [lambda x, i=i: x[i] and not x[i] for i in range(3)]),
    "empty_range": ("bx.and_s([x[i], ~x[i]])", "Foralls: {i: range(0)}", 3, False, []),
    "min_of_true": ("bx.one()", "Foralls: {}", 4, True, [lambda x: True]),
    "min_of_false": ("bx.zero()", "Foralls: {}", 4, True, [lambda x: False]),
}


def cost(x, soft):
    """Falsified weight: a term costs when false, under the min flag when true."""
    return sum(w for _, _, w, minimise, terms in soft for t in terms if bool(t(x)) == minimise)


def brute_force(soft):
    return min(cost(x, soft) for x in itertools.product((False, True), repeat=N) if HARD[2](x))


@pytest.mark.parametrize("algorithm", [0, 1, 5])
@pytest.mark.parametrize("case", sorted(CONSTANT_SOFT))
def test_constant_soft_constraints_keep_their_cost(tmp_path, case, algorithm):
    soft = BASE_SOFT + [CONSTANT_SOFT[case]]
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true", "cdst.algorithm_enable": "false",
                                          "msat.msat_algorithm_type": str(algorithm),
                                          "msat.global_time_limit": "10"}))
    e = m.create_formula_encoder("soft_constants")
    e.create_variables("x", [N])
    e.add_constraint(HARD[0], HARD[1])
    for text, foralls, weight, minimise, _ in soft:
        e.add_soft_constraint(text, foralls, weight, minimise)
    assert e.generate_cnf()
    m.set_cnf_storage(e.get_cnf_storage())
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    index = e.get_var_mapping().get_var_map()
    model = {abs(l): l > 0 for l in w.get_witness()}
    value = w.get_optimum_value()
    m.stop()
    assert status == int(ze.result_status.optimum)
    # A variable that no clause holds may be left out of the model: any value does.
    x = tuple(model.get(index["x[%d]" % i], False) for i in range(N))
    assert HARD[2](x)
    best = brute_force(soft)
    assert cost(x, soft) == best
    assert value == best

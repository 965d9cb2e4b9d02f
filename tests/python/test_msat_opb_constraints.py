"""OPB files with general pseudo-Boolean constraints (coefficients other than
one, equalities, <=, a variable named twice) through every search: the status
and the objective of the witness against brute force over the file's own
semantics, every constraint checked at the witness."""
import itertools

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

# A line naming x1..xn first fixes the witness order (names are numbered as they first appear).
CASES = [
    # constraints that no assignment meets, one alone or only together
    ("unsat-alone", 2, [([(2, 2)], "=", 3)], [(1, 1)]),
    ("unsat-pair", 2, [([(2, 2)], "=", 3), ([(-2, 1), (-6, 2)], ">=", -3)], [(1, 2)]),
    ("unsat-pair-no-objective", 2, [([(2, 2)], "=", 3), ([(-2, 1), (-6, 2)], ">=", -3)], None),
    ("unsat-big-coefficient", 1, [([(-922051, 1)], "<=", -589047), ([(5, 1)], "<=", 1)], [(2 ** 31 + 1, 1)]),
    ("unsat-four", 4, [([(-4, 3), (-3, 1)], "=", 1), ([(8, 2), (2, 1)], ">=", 6), ([(-4, 2), (-6, 4), (9, 1)], ">=", 2)],
     [(-2, 3), (-2, 1), (1, 4)]),
    ("unsat-le", 3, [([(7, 1), (3, 2)], "<=", 2), ([(1, 1), (1, 2), (1, 3)], ">=", 3)], [(1, 3)]),
    # satisfiable ones, a coefficient above the bound among them
    ("sat-heavy-term", 3, [([(9, 1), (2, 2), (2, 3)], "<=", 4), ([(1, 1), (1, 2), (1, 3)], ">=", 2)],
     [(-3, 2), (1, 3), (5, 1)]),
    ("sat-equal-twice-named", 3, [([(3, 1), (2, 2), (-1, 1), (1, 3)], "=", 3)], [(1, 1), (1, 2), (1, 3)]),
    ("sat-negative-objective", 3, [([(-2, 1), (4, 2), (1, 3)], ">=", 1)], [(-5, 1), (2, 2), (-1, 3)]),
]
SEARCHES = [0, 1, 2, 5, 6]      # MSU3 and PartMSU3 take unweighted input only


def opb_text(n, constraints, objective):
    lines = [" ".join("+1 x%d" % v for v in range(1, n + 1)) + " >= 0 ;"]
    if objective is not None:
        lines.append("min: " + " ".join("%+d x%d" % (c, v) for c, v in objective) + " ;")
    for terms, rel, rhs in constraints:
        lines.append(" ".join("%+d x%d" % (c, v) for c, v in terms) + " %s %d ;" % (rel, rhs))
    return "\n".join(lines) + "\n"


def holds(constraints, a):
    for terms, rel, rhs in constraints:
        s = sum(c for c, v in terms if a[v])
        if (rel == ">=" and s < rhs) or (rel == "<=" and s > rhs) or (rel == "=" and s != rhs):
            return False
    return True


def value(objective, a):
    return sum(c for c, v in objective or [] if a[v])


def brute_force(n, constraints, objective):
    best = None
    for bits in itertools.product((False, True), repeat=n):
        a = dict(zip(range(1, n + 1), bits))
        if holds(constraints, a):
            v = value(objective, a)
            best = v if best is None or v < best else best
    return best


@pytest.mark.parametrize("search", SEARCHES)
@pytest.mark.parametrize("cdst", ["true", "false"])
@pytest.mark.parametrize("name, n, constraints, objective", CASES, ids=[c[0] for c in CASES])
def test_opb_constraints_against_brute_force(tmp_path, name, n, constraints, objective, search, cdst):
    path = tmp_path / "case.opb"
    path.write_text(opb_text(n, constraints, objective))
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true", "msat.msat_algorithm_type": str(search),
                                         "msat.wbo_formula_type": "1", "msat.use_c_solver": cdst,
                                         "msat.global_time_limit": "10"}))
    try:
        m.set_cnf_file(str(path))
        status = m.run()
        w = m.get_witness_data(ze.algorithm_type.msat)
        witness = list(w.get_witness()) if w is not None else []
        reported = w.get_optimum_value() if w is not None else None
    finally:
        m.stop()
    best = brute_force(n, constraints, objective)
    if best is None:
        assert status == 20, "an unsatisfiable OPB formula answered %s: %s" % (status, log_text(tmp_path)[-600:])
        return
    # without an objective a model is all there is to find: 10, or 30 where a search reports it so
    assert status == (30 if objective is not None else status) and status in (10, 30)
    a = {abs(l): l > 0 for l in witness if abs(l) <= n}
    assert sorted(a) == list(range(1, n + 1))
    assert holds(constraints, a), "the witness %s falsifies a constraint" % witness
    assert value(objective, a) == best
    if objective is not None:
        assert reported == best

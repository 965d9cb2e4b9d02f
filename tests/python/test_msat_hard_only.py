"""Formulas without a soft clause through every search and every input: an OPB
file without an objective (or whose objective terms have coefficient 0), a
WCNF file and a storage holding hard clauses only. Nothing is weighted, so the unweighted-only searches take them too; the
answer is a model of the hard clauses (checked here) of cost 0, or
unsatisfiable where brute force finds no model."""
import itertools
import os

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

# (name, variables, hard clauses)
CASES = [
    ("one-unit", 2, [[2]]),
    ("chain", 3, [[1, 2], [-1], [-2, 3]]),
    ("both-signs", 3, [[1, -2, 3], [-1, 2], [-3, -2]]),
    ("unsatisfiable", 2, [[1], [-1, 2], [-2]]),
]
SEARCHES = range(7)


def satisfiable(n, hard):
    return any(all(any((l > 0) == bits[abs(l) - 1] for l in c) for c in hard)
               for bits in itertools.product((False, True), repeat=n))


def opb_text(n, hard):
    # every variable named first, in order; a clause as sum >= 1 - (its negative literals)
    lines = [" ".join("+1 x%d" % v for v in range(1, n + 1)) + " >= 0 ;"]
    for c in hard:
        neg = sum(1 for l in c if l < 0)
        lines.append(" ".join(("+1 x%d" if l > 0 else "-1 x%d") % abs(l) for l in c) + " >= %d ;" % (1 - neg))
    return "\n".join(lines) + "\n"


def solve(tmp_path, search, route, n, hard):
    folder = str(tmp_path)
    p = {"msat.algorithm_enable": "true", "msat.msat_algorithm_type": str(search), "msat.global_time_limit": "20"}
    if route == "opb":
        p["msat.wbo_formula_type"] = "1"
    m = ze.manager()
    assert m.init(quiet_args(folder, **p))
    try:
        if route == "opb":
            path = os.path.join(folder, "case.opb")
            with open(path, "w") as f:
                f.write(opb_text(n, hard))
            m.set_cnf_file(path)
        elif route == "wcnf":
            path = os.path.join(folder, "case.wcnf")
            with open(path, "w") as f:
                f.write("p wcnf %d %d 1\n" % (n, len(hard)) + "".join("1 %s 0\n" % " ".join(map(str, c))
                                                                     for c in hard))
            m.set_cnf_file(path)
        else:
            s = ze.wcnf_storage()
            for c in hard:
                s.add_hard_clause(list(c))
            s.set_variable_count(n)
            s.set_clause_count(len(hard))
            m.set_cnf_storage(s)
        status = m.run()
        w = m.get_witness_data(ze.algorithm_type.msat)
        model = list(w.get_witness()) if w is not None else []
        value = w.get_optimum_value() if w is not None else None
    finally:
        m.stop()
    return int(status), model, value, log_text(folder)


@pytest.mark.parametrize("route", ["opb", "wcnf", "storage"])
@pytest.mark.parametrize("search", SEARCHES)
@pytest.mark.parametrize("name, n, hard", CASES, ids=[c[0] for c in CASES])
def test_hard_clauses_only(tmp_path, name, n, hard, search, route):
    status, model, value, log = solve(tmp_path, search, route, n, hard)
    assert "does not support weighted" not in log
    if not satisfiable(n, hard):
        assert status == 20
        return
    assert status == 30, log[-2000:]
    true = set(model)
    assert all(v in true or -v in true for v in range(1, n + 1)), model
    assert all(any(l in true for l in c) for c in hard), model
    assert value == 0


# (name, variables, hard clauses, objective terms (coefficient, variable)): terms of coefficient 0 cost nothing
ZERO_TERMS = [
    ("all-zero", 2, [[2]], [(0, 1)]),
    ("minus-zero-beside-one", 4, [[-3, 1, 2], [1]], [(1, 3), (-0, 1)]),
    ("zero-beside-two", 3, [[1, 2], [-1, 3]], [(2, 2), (0, 3), (1, 1)]),
]


def objective_value(n, hard, terms):
    best = None
    for bits in itertools.product((0, 1), repeat=n):
        if all(any((l > 0) == bool(bits[abs(l) - 1]) for l in c) for c in hard):
            v = sum(c * bits[x - 1] for c, x in terms)
            best = v if best is None else min(best, v)
    return best


@pytest.mark.parametrize("search", SEARCHES)
@pytest.mark.parametrize("name, n, hard, terms", ZERO_TERMS, ids=[c[0] for c in ZERO_TERMS])
def test_objective_terms_of_coefficient_zero(tmp_path, name, n, hard, terms, search):
    folder = str(tmp_path)
    text = opb_text(n, hard)
    objective = "min: " + " ".join("%s%d x%d" % ("-" if c == 0 and name.startswith("minus") else "+", c, x)
                                   for c, x in terms) + " ;\n"
    lines = text.splitlines(True)
    text = lines[0] + objective + "".join(lines[1:])
    path = os.path.join(folder, "case.opb")
    with open(path, "w") as f:
        f.write(text)
    m = ze.manager()
    assert m.init(quiet_args(folder, **{"msat.algorithm_enable": "true", "msat.msat_algorithm_type": str(search),
                                        "msat.wbo_formula_type": "1", "msat.global_time_limit": "20"}))
    try:
        m.set_cnf_file(path)
        status = int(m.run())
        w = m.get_witness_data(ze.algorithm_type.msat)
        model = set(w.get_witness())
        value = w.get_optimum_value()
    finally:
        m.stop()
    log = log_text(folder)
    best = objective_value(n, hard, terms)
    weighted = any(c not in (0, 1) for c, _ in terms)
    if search in (3, 4) and weighted:
        assert status == 101 and "does not support weighted" in log
        return
    assert status == 30, log[-2000:]
    assert all(any(l in model for l in c) for c in hard), model
    got = sum(c for c, x in terms if x in model)
    assert got == best and value == best, (sorted(model), value, best)

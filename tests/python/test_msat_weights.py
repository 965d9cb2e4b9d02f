"""MaxSAT answers to weights at the edges, judged by brute force: a WCNF top
or storage weight limit with a fraction, OPB objectives whose coefficients
sum beyond the signed 64-bit cost, and OPB coefficients that are no
integers. Costs are recomputed from the returned models."""
import itertools
import os
import subprocess
import sys

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

SEARCHES = [0, 1, 2, 5, 6]


def brute_force(n, hard, soft):
    best = None
    for bits in itertools.product((1, -1), repeat=n):
        true = {b * (v + 1) for v, b in enumerate(bits)}
        if all(any(l in true for l in c) for c in hard):
            cost = sum(w for w, c in soft if not any(l in true for l in c))
            best = cost if best is None or cost < best else best
    return best


def run(folder, params, give):
    m = ze.manager()
    assert m.init(quiet_args(folder, **{"msat.algorithm_enable": "true", "msat.global_time_limit": "10", **params}))
    give(m)
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    model = list(w.get_witness()) if w is not None else []
    value = w.get_optimum_value() if w is not None else None
    m.stop()
    return status, model, value


# A top with a fraction, from a file's header or a storage's weight limit: weights at or above it are
# hard, those below are soft. (n, top, [weight, clause], hard clauses and soft clauses as stated)
FRACTIONAL_TOPS = {
    # the soft weight 2 lay above the hard weight 1 (2.25 - 1 rounded): CBLIN never answered
    "2.25": (2, 2.25, [[1, [1]], [2, [-2]], [4, [-2]], [3, [2, -1]], [3, [-2]]]),
    "2.4_two_levels": (3, 2.4, [[2, [1]], [2, [-1, 2]], [1, [-2]], [1, [3]], [3, [-3, -2]]]),
    "1.25": (2, 1.25, [[1, [1]], [1, [-1, 2]], [1, [-2]], [3, [1, 2]]]),
    "10.1_wide": (3, 10.1, [[10, [1]], [7, [-1, 2]], [3, [-2]], [10, [-3]], [11, [3, 1]]]),
}


def stated(top, clauses):
    hard = [c for w, c in clauses if w >= top]
    soft = [(w, c) for w, c in clauses if w < top]
    return hard, soft


@pytest.mark.parametrize("search", SEARCHES)
@pytest.mark.parametrize("route", ["file", "storage"])
@pytest.mark.parametrize("name", sorted(FRACTIONAL_TOPS))
def test_a_fractional_top_keeps_the_soft_weights_below_it(tmp_path, name, route, search):
    n, top, clauses = FRACTIONAL_TOPS[name]
    hard, soft = stated(top, clauses)
    # each run in a process of its own: a search that never ends fails the test instead of the suite
    code = ("import sys, pickle; sys.path.insert(0, %r); import test_msat_weights as t; "
            "print(repr(t._one(%r, %r, %r, %d)))" % (os.path.dirname(__file__), str(tmp_path), name, route, search))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr[-2000:]
    status, model, value = eval(out.stdout.strip().splitlines()[-1])
    best = brute_force(n, hard, soft)
    assert status == 30
    true = set(model)
    assert all(any(l in true for l in c) for c in hard), model
    cost = sum(w for w, c in soft if not any(l in true for l in c))
    assert cost == best and value == best


def _one(folder, name, route, search):
    n, top, clauses = FRACTIONAL_TOPS[name]

    def give(m):
        if route == "file":
            path = os.path.join(folder, "case.wcnf")
            lines = ["p wcnf %d %d %r" % (n, len(clauses), top)]
            lines += ["%r %s 0" % (w, " ".join(map(str, c))) for w, c in clauses]
            with open(path, "w") as f:
                f.write("\n".join(lines) + "\n")
            m.set_cnf_file(path)
        else:
            s = ze.wcnf_storage()
            for w, c in clauses:
                s.add_soft_clause(c, float(w))
            s.set_weight_limit(top)
            s.set_variable_count(n)
            s.set_clause_count(len(clauses))
            m.set_cnf_storage(s)

    return run(folder, {"msat.msat_algorithm_type": str(search), "msat.use_c_solver": "false"}, give)


def opb_run(tmp_path, text, search):
    path = tmp_path / "case.opb"
    path.write_text(text)
    return run(tmp_path, {"msat.msat_algorithm_type": str(search), "msat.wbo_formula_type": "1"},
               lambda m: m.set_cnf_file(str(path)))


# (objective over x1, x2, x3, constraints as clauses over them): the coefficients each fit, their sum does
# not; the optimum falsifies both big terms (it was answered as -6446744073709551616)
BEYOND_COST = [
    ("min: +6000000000000000000 x1 +6000000000000000000 x2 +1 x3 ;\n+1 x1 +1 x2 >= 2 ;\n"),
    ("min: +4611686018427387904 x1 +4611686018427387904 x2 ;\n+1 x1 +1 x2 >= 1 ;\n"),
    ("min: -6000000000000000000 x1 +6000000000000000000 x2 ;\n+1 x1 >= 0 ;\n"),
]


@pytest.mark.parametrize("search", SEARCHES)
@pytest.mark.parametrize("text", BEYOND_COST, ids=["sum_1.2e19", "sum_2^63", "with_a_negative_term"])
def test_an_objective_beyond_the_signed_cost_is_refused(tmp_path, text, search):
    status, model, value = opb_run(tmp_path, text, search)
    assert status == 101
    assert "Error: the objective's coefficient sum does not fit the signed 64-bit cost (line 1)." in log_text(tmp_path)


@pytest.mark.parametrize("search", SEARCHES)
def test_an_objective_up_to_the_signed_cost_is_solved(tmp_path, search):
    # 2^62 + (2^62 - 2) + 1 = 2^63 - 1: the largest cost there is; the optimum takes x2 and x3
    text = "min: +4611686018427387904 x1 +4611686018427387902 x2 +1 x3 ;\n+1 x1 +1 x2 >= 1 ;\n+1 x2 +1 x3 >= 2 ;\n"
    status, model, value = opb_run(tmp_path, text, search)
    assert status == 30
    x = {abs(l): l > 0 for l in model}
    assert x[2] and x[3]
    cost = 4611686018427387904 * x[1] + 4611686018427387902 * x[2] + x[3]
    assert cost == 4611686018427387903 == value


# an OPB coefficient with a decimal point or a signed exponent is no integer: refused with its text (+1.5x1
# was the coefficient 1 on a variable named ".5x1", a problem other than the one written)
FRACTIONAL_COEFFICIENTS = [
    ("min: +1.5x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n", "coefficient <+1.5> at line 1"),
    ("min: +0.5 x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n", "coefficient <+0.5> at line 1"),
    ("min: +1 x1 +2 x2 ;\n+2.25 x1 +1 x2 >= 1 ;\n", "coefficient <+2.25> at line 2"),
    ("min: +1e-3 x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n", "coefficient <+1e-3> at line 1"),
    ("min: +1 x1 ;\n+1 x1 >= 0.5 ;\n", "bound <0.5> at line 2"),
]


@pytest.mark.parametrize("text, where", FRACTIONAL_COEFFICIENTS, ids=["glued", "spaced", "constraint", "exponent",
                                                                    "bound"])
def test_a_fractional_opb_coefficient_is_refused(tmp_path, text, where):
    status, model, value = opb_run(tmp_path, text, 1)
    assert status == 101
    what = where.split()[0]
    assert "Error: %s is not an integer (OPB %ss are whole numbers)." % (where, what) in log_text(tmp_path)


def test_a_name_after_a_whole_coefficient_stays_a_name(tmp_path):
    # 2e3 is the coefficient 2 on the variable e3, as names follow their coefficients without a blank
    status, model, value = opb_run(tmp_path, "min: +2e3 +3 x1 ;\n+1 e3 +1 x1 >= 1 ;\n", 1)
    assert status == 30 and value == 2


# A top one double above a soft weight w keeps w soft, one double below makes it hard. Beside w, two soft
# clauses of 0.6 w on the other side: with w soft the optimum falsifies w alone, with w hard it falsifies the
# two. Scaled to whole numbers, w and the double above it were one number (0.123456789 times 10^10 is
# 1234567890, and so is its neighbour), and w was taken as hard.
NEAR_TOP = [0.123456789, 0.987654321, 0.3, 7.77e-5, 3.3, 1.1]


@pytest.mark.parametrize("route", ["file", "storage"])
@pytest.mark.parametrize("above", [True, False], ids=["above", "below"])
@pytest.mark.parametrize("w", NEAR_TOP)
def test_a_top_one_double_from_a_soft_weight(tmp_path, w, above, route):
    import math
    top = math.nextafter(w, math.inf if above else -math.inf)
    s = w * 0.6
    clauses = [(w, [1]), (s, [-1]), (s, [-1])]

    def give(m):
        if route == "file":
            path = tmp_path / "case.wcnf"
            path.write_text("p wcnf 1 3 %r\n" % top + "".join("%r %d 0\n" % (x, c[0]) for x, c in clauses))
            m.set_cnf_file(str(path))
        else:
            st = ze.wcnf_storage()
            for x, c in clauses:
                st.add_soft_clause(c, x)
            st.set_weight_limit(top)
            st.set_variable_count(1)
            st.set_clause_count(3)
            m.set_cnf_storage(st)

    status, model, value = run(tmp_path, {"msat.msat_algorithm_type": "1"}, give)
    hard, soft = stated(top, clauses)
    best = brute_force(1, hard, soft)
    assert status == 30
    true = set(model)
    assert all(any(l in true for l in c) for c in hard)
    assert sum(x for x, c in soft if not any(l in true for l in c)) == best


@pytest.mark.parametrize("search", SEARCHES)
def test_a_soft_weight_below_1_stays_below_its_limit(tmp_path, search):
    # 10^15 + 0.5 lies above the limit 0.5 (hard); beside 0.123456789 no power of ten scales the weights
    # exactly, the scale stays 1 and the weights are rounded, a weight below 1 counting 1. That 1 lay above the
    # limit: 0.3 and 0.123456789, both below it, were taken as hard clauses, and the two opposite units made
    # the formula unsatisfiable.
    def give(m):
        st = ze.wcnf_storage()
        st.add_soft_clause([1], 0.3)
        st.add_soft_clause([-1], 0.123456789)
        st.add_soft_clause([2], 1e15 + 0.5)
        st.set_weight_limit(0.5)
        st.set_variable_count(2)
        st.set_clause_count(3)
        m.set_cnf_storage(st)

    status, model, value = run(tmp_path, {"msat.msat_algorithm_type": str(search)}, give)
    assert status == 30
    assert 2 in model                              # the clause at or above the limit is hard
    assert (1 in model) != (-1 in model)           # one of the two soft units is falsified, as it must be
    assert "no exact integer scaling" in log_text(tmp_path)

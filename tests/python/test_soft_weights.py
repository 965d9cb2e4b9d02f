"""Soft weights at the edges on every way into the MaxSAT solver: Python
storages, WCNF files read by the solver, and the solver's answer for them."""
import math

import numpy
import pytest

import palvex.zelkor_engine as ze


# ---- weights handed over from Python ---------------------------------------------------------------

# The storage keeps weights as doubles: an int it cannot hold exactly would be
# stored rounded (2^53 + 1 as 2^53, 2^63 - 1 as 2^63, the hard weight).
@pytest.mark.parametrize("weight, stored", [
    (2 ** 53 + 1, 2 ** 53),
    (2 ** 63 - 1, 2 ** 63),
    (3 * 2 ** 60 + 1, 3 * 2 ** 60),
])
@pytest.mark.parametrize("bulk", [False, True], ids=["add_soft_clause", "add_soft_clauses"])
@pytest.mark.parametrize("kind", [int, numpy.int64, numpy.uint64], ids=["int", "numpy.int64", "numpy.uint64"])
def test_an_int_weight_a_double_cannot_hold_is_refused(manager, weight, stored, bulk, kind):
    # numpy's integers were converted as floats: numpy.int64(2^53 + 1) was stored as 2^53
    s = ze.wcnf_storage()
    s.add_soft_clause([1], 2)
    before = s.to_string()
    with pytest.raises(ValueError, match=f"weight {weight} is not exact as a double.*become {stored}\\)"):
        if bulk:
            s.add_soft_clauses([[2], [-1]], [1, kind(weight)])
        else:
            s.add_soft_clause([-1], kind(weight))
    assert s.to_string() == before and s.get_soft_clauses_count() == 1


# A numpy integer limit that a double cannot hold was rounded down as well: the soft weight 2^53 became hard.
def test_a_numpy_int_weight_limit_keeps_the_weights_below_it_soft():
    s = ze.wcnf_storage()
    s.set_weight_limit(numpy.int64(2 ** 53 + 1))
    s.add_soft_clause([1], numpy.int64(2 ** 53))
    assert s.get_weight_limit() > 2 ** 53


@pytest.mark.parametrize("weight, reason, error", [
    (2 ** 63, "beyond 2\\^63 - 1", ValueError),
    (2 ** 64 + 1, "beyond 2\\^63 - 1", ValueError),
    (10 ** 400, "beyond 2\\^63 - 1", ValueError),
    (-(2 ** 53) - 1, "negative", ValueError),
    ("3", "is not a number", TypeError),
], ids=["2^63", "2^64+1", "10^400", "-2^53-1", "text"])
def test_other_int_weights_keep_their_reason(manager, weight, reason, error):
    s = ze.wcnf_storage()
    with pytest.raises(error, match=reason):
        s.add_soft_clause([1], weight)
    assert s.get_soft_clauses_count() == 0


@pytest.mark.parametrize("weight", [2 ** 53, 2 ** 62, 2 ** 63 - 2 ** 10, 7, True, 2.5, 2.0 ** 60])
def test_weights_a_double_holds_are_taken_as_given(manager, weight):
    s = ze.wcnf_storage()
    s.add_soft_clause([1], weight)
    s.add_soft_clauses([[2]], [weight])
    assert s.get_soft_clauses_count() == 2 and s.get_max_weight() == float(weight)


# ---- weights in WCNF files -------------------------------------------------------------------------

from conftest import log_text, quiet_args  # noqa: E402

OPTIMUM, REFUSED, UNSAT = int(ze.result_status.optimum), int(ze.result_status.error), int(ze.result_status.unsat)

# (text, status, optimum or None, the log's reason with the universal reader, with the solver's own)
FILES = {
    # the storage keeps soft weights as doubles: 2^53 + 1 was solved as 2^53
    "inexact_soft": ("p wcnf 2 3\nh 1 2 0\n9007199254740993 -1 0\n3 -2 0\n", REFUSED, None,
                     "soft weight 9007199254740993 is not exact as a double, the storage's weight type "
                     "(it would become 9007199254740992)",
                     "weight 9007199254740993 is not exact as a double, the storage's weight type "
                     "(it would become 9007199254740992)"),
    "soft_beyond_2^63": ("p wcnf 2 3\nh 1 2 0\n9223372036854775809 -1 0\n3 -2 0\n", REFUSED, None,
                         "soft weight 9223372036854775809 is beyond 2^63 - 1",
                         "weight 9223372036854775809 is beyond 2^63 - 1"),
    # a weight that reaches the top is hard, however large (the solver's own reader refused it)
    "hard_beyond_2^63": ("p wcnf 2 3 9223372036854775809\n9223372036854775809 1 2 0\n5 -1 0\n3 -2 0\n",
                         OPTIMUM, 3, None, None),
    # the top 2^53 + 1 has no double: compared as doubles the soft weight 2^53 became hard (UNSAT)
    "top_beyond_the_doubles": ("p wcnf 1 2 9007199254740993\n9007199254740993 1 0\n9007199254740992 -1 0\n",
                               OPTIMUM, 2 ** 53, None, None),
    # no weight is infinite: both were hard clauses
    "infinite": ("p wcnf 2 3\nh 1 2 0\n1.0e400 -1 0\n3 -2 0\n", REFUSED, None,
                 "Parsing WCNF warning: weight(inf) is incorrect!",
                 "a fractional weight; this reader takes whole weights only"),
    "inf_text": ("p wcnf 2 3\nh 1 2 0\ninf.0 -1 0\n3 -2 0\n", REFUSED, None,
                 "Parsing WCNF warning: weight(inf) is incorrect!", "Unexpected char: i"),
    "nan_text": ("p wcnf 2 3\nh 1 2 0\nnan.0 -1 0\n3 -2 0\n", REFUSED, None,
                 "Parsing WCNF warning: weight(nan) is incorrect!", "Unexpected char: n"),
    # "1,5" read as 1 and "2,25" as 2
    "comma": ("p wcnf 2 3 100\n100 1 2 0\n1,5 -1 0\n2,25 -2 0\n", REFUSED, None,
              "Parsing WCNF warning: weight(1.000000) is incorrect!",
              "a fractional weight; this reader takes whole weights only"),
    # fractional weights are scaled by a power of ten (1.5 and 2.25 by 10^5); the solver's
    # own reader takes whole weights only
    "fractional": ("p wcnf 2 3 100\n100 1 2 0\n1.5 -1 0\n2.25 -2 0\n", OPTIMUM, 150000, None,
                   "a fractional weight; this reader takes whole weights only"),
    # a weight below 1 was read by the solver's own reader as 0 and its line left out (answered: cost 0)
    "fractional_below_one": ("h 1 2 0\n0.5 2 0\n1 -2 0\n", OPTIMUM, 500000, None,
                             "a fractional weight; this reader takes whole weights only"),
    # a weight that is not positive leaves its line out, and the clause count no longer agrees
    "zero": ("p wcnf 2 3 100\n100 1 2 0\n0 -1 0\n3 -2 0\n", REFUSED, None,
             "Parsing WCNF warning: weight(0.000000) is incorrect!", "Warning when reading value of weight (0) <= 0"),
    "negative": ("p wcnf 2 3 100\n100 1 2 0\n-4 -1 0\n3 -2 0\n", REFUSED, None,
                 "Parsing WCNF warning: weight(-4.000000) is incorrect!", "Unexpected char: -"),
    # a top of 0 is no top: every positive weight is soft (the solver's own reader made them all hard: UNSAT)
    "top_zero": ("p wcnf 2 3 0\nh 1 2 0\n5 -1 0\n3 -2 0\n", OPTIMUM, 3, None, None),
    # a soft weight that reaches the top is a hard clause
    "top_below_a_weight": ("p wcnf 2 3 5\n5 1 2 0\n7 -1 0\n3 -2 0\n", OPTIMUM, 3, None, None),
    # a top in exponent form: the universal reader dropped it (its hard line became soft: optimum 1000),
    # the solver's own reader read it as 1 (every line hard: UNSAT)
    "top_in_exponent_form": ("p wcnf 1 3 1e3\n1000 1 0\n600 -1 0\n600 -1 0\n", OPTIMUM, 1200, None, None),
    "fractional_top_in_exponent_form": ("p wcnf 1 3 10.5e2\n1050 1 0\n600 -1 0\n600 -1 0\n", OPTIMUM, 1200,
                                        None, None),
    # a top that is not a number was taken as no top, silently
    "top_not_a_number": ("p wcnf 1 3 1x3\n1000 1 0\n600 -1 0\n600 -1 0\n", REFUSED, None,
                         "after header <p wcnf> the top weight is incorrect!", "invalid top weight"),
    # a hard line without literals is the empty clause: the solver's own reader left it out and answered
    # an optimum (without a header) or refused the clause count (with one)
    "empty_hard_line": ("h -1 1 -2 0\nh 0\n2 -1 2 0\n", UNSAT, None, None, None),
    "empty_line_at_the_top": ("p wcnf 2 3 3\n3 -1 1 -2 0\n3 0\n2 -1 2 0\n", UNSAT, None, None, None),
    # weights in exponent form are decimal weights ("15e-1" was read as -1 and refused)
    "exponent": ("p wcnf 2 3 100\n100 1 2 0\n15e-1 -1 0\n225E-2 -2 0\n", OPTIMUM, 150000, None,
                 "a fractional weight; this reader takes whole weights only"),
}


@pytest.mark.parametrize("name", FILES)
@pytest.mark.parametrize("universal", ["true", "false"], ids=["universal_reader", "own_reader"])
@pytest.mark.parametrize("route", ["set_cnf_file", "init_argument"])
def test_odd_weights_in_a_file(tmp_path, name, universal, route):
    text, status, optimum, universal_reason, own_reason = FILES[name]
    if universal == "false" and own_reason is not None and status == OPTIMUM:
        status, optimum = REFUSED, None    # a file the solver's own reader does not take
    reason = universal_reason if universal == "true" else own_reason
    path = tmp_path / "in.wcnf"
    path.write_text(text)
    args = quiet_args(tmp_path, **{"msat.algorithm_enable": "true", "msat.univ_wcnf_parser_use": universal})
    if route == "init_argument":
        args["cnf"] = str(path)
    m = ze.manager()
    assert m.init(args)
    if route == "set_cnf_file":
        m.set_cnf_file(str(path))
    got = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    value = w.get_optimum_value() if w is not None else None
    m.stop()
    assert got == status, log_text(tmp_path)[-3000:]
    if optimum is not None:
        assert value == optimum
    if reason is not None:
        assert reason in log_text(tmp_path)


# Weights at or above the limit are hard. An int limit that a double cannot hold
# was rounded down: 2^53 + 1 became 2^53, and the soft weight 2^53 turned hard.
@pytest.mark.parametrize("limit, soft, optimum", [
    (2 ** 53 + 1, 2 ** 53, 2 ** 53),
    (2 ** 60 + 1, 2 ** 60, 2 ** 60),
    (2 ** 53 + 2, 2 ** 53 + 2, None),     # reaches the limit: hard, and the formula has no model
])
def test_an_int_weight_limit_keeps_the_weights_below_it_soft(tmp_path, limit, soft, optimum):
    s = ze.wcnf_storage()
    s.set_weight_limit(limit)
    assert s.get_weight_limit() >= limit
    s.add_hard_clause([1])
    s.add_soft_clause([-1], soft)
    s.set_variable_count(1)
    s.set_clause_count(2)
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true"}))
    m.set_cnf_storage(s)
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    m.stop()
    if optimum is None:
        assert status == int(ze.result_status.unsat)
    else:
        assert (status, w.get_optimum_value()) == (OPTIMUM, optimum)


# Fractional weights far below the largest one, where no power of ten scales
# them all to exact integers within the search's range: the scale stays 1 and
# the weights are rounded (with a warning), but a positive weight counts at
# least 1. It was rounded to 0 and so left out: the optimum 0.001 was answered
# with a model that falsifies both small clauses and the value 0.
# Weights near the subnormals asked for the scale 10^310, which is infinite as a
# double: every weight became infinite (hard) and the formula UNSAT. The scale
# stops at 10^308, and the smallest weight counts 1.
# (hard, soft, the weights the optimum falsifies, the value at the scale, the weight digits)
EDGE_WEIGHTS = {
    "small_beside_large": ([[2, 3]], [(1e17, [1]), (0.001, [-2]), (0.001, [-3])], [0.001], 1, "6"),
    "subnormal": ([[-1], [1, -3]], [(1e-310, []), (2e-300, [-2, 1])], [1e-310], 1, "10"),
    "subnormal_equal": ([[-1], [1, -3]], [(1e-310, []), (1e-310, [-2, 1])], [1e-310], 1, "10"),
}


def load_wcnf(m, folder, route, n, hard, soft):
    """Gives manager m the hard and (weight, clause) soft clauses over n variables,
    as a WCNF file ("file") or a wcnf_storage ("storage")."""
    if route == "file":
        path = folder / "in.wcnf"
        path.write_text("p wcnf %d %d\n" % (n, len(hard) + len(soft)) +
                        "".join("h %s 0\n" % " ".join(map(str, c)) for c in hard) +
                        "".join("%r %s0\n" % (w, "".join("%d " % l for l in c)) for w, c in soft))
        m.set_cnf_file(str(path))
    else:
        s = ze.wcnf_storage()
        for c in hard:
            s.add_hard_clause(c)
        for w, c in soft:
            s.add_soft_clause(c, w)
        s.set_variable_count(n)
        s.set_clause_count(len(hard) + len(soft))
        m.set_cnf_storage(s)


@pytest.mark.parametrize("search", [0, 1, 2, 5, 6])
@pytest.mark.parametrize("route", ["storage", "file"])
@pytest.mark.parametrize("name", sorted(EDGE_WEIGHTS))
def test_fractional_weights_far_apart_still_count(tmp_path, name, route, search):
    hard, soft, optimum, scaled, digits = EDGE_WEIGHTS[name]
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true", "msat.msat_algorithm_type": str(search),
                                          "msat.weight_scale_level": digits}))
    load_wcnf(m, tmp_path, route, 3, hard, soft)
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    model = set(w.get_witness())
    value = w.get_optimum_value()
    m.stop()
    assert status == OPTIMUM
    assert all(any(l in model for l in c) for c in hard)
    falsified = [wt for wt, c in soft if not any(l in model for l in c)]
    assert falsified == optimum                  # the brute-force optimum
    assert value == scaled                       # the smallest weight counted as 1
    assert "no exact integer scaling" in log_text(tmp_path)


# Fractional weights beside whole ones beyond 2^50 that a power of ten scales
# to whole numbers of at most 2^62 in all: the answer is exact. The scaling
# stopped where the largest scaled weight passed 2^50 and rounded at a coarser
# power (10^15 + 0.5 beside 0.25 at 10^-1, both near weights the same): the
# answered model was not optimal and the value was that of the rounding.
# (hard, soft, the power of ten that makes the weights whole)
WIDE_WEIGHTS = {
    "half_beside_2^50": ([], [(2.0 ** 50, [1]), (2.0 ** 50 + 0.5, [-1]), (0.5, [2]), (0.75, [-2])], 2),
    "quarter_beside_2^52": ([], [(2.0 ** 52, [1]), (2.0 ** 52 + 1, [-1]), (0.5, [2]), (0.25, [-2])], 2),
    "tenths_beside_2^51": ([[1, 2]], [(2.0 ** 51, [-1]), (2.0 ** 51 + 0.5, [-2]), (0.1, [1]), (0.2, [2, 3]),
                                      (0.3, [-3])], 1),
    "10^15": ([], [(1e15, [1]), (1e15 + 0.5, [-1]), (0.3, [2]), (0.2, [-2])], 1),
    "third": ([[1, 2]], [(1 / 3, [-1]), (2.5, [-2]), (1 / 3, [-2])], 16),
}


def _brute_force(n, hard, soft):
    """The least cost of the soft weights (as their shortest decimal texts) over the models of hard."""
    from fractions import Fraction
    import itertools
    best = None
    for bits in itertools.product((1, -1), repeat=n):
        model = {b * (v + 1) for v, b in enumerate(bits)}
        if all(any(l in model for l in c) for c in hard):
            cost = sum((Fraction(repr(w)) for w, c in soft if not any(l in model for l in c)), Fraction(0))
            best = cost if best is None or cost < best else best
    return best


@pytest.mark.parametrize("pre", [False, True], ids=["plain", "preprocessed"])
@pytest.mark.parametrize("search", [0, 1, 2, 5, 6])
@pytest.mark.parametrize("route", ["storage", "file"])
@pytest.mark.parametrize("name", sorted(WIDE_WEIGHTS))
def test_wide_weights_that_whole_numbers_hold_are_solved_exactly(tmp_path, name, route, search, pre):
    from fractions import Fraction
    hard, soft, power = WIDE_WEIGHTS[name]
    n = 3
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"msat.algorithm_enable": "true", "msat.msat_algorithm_type": str(search),
                                          "msat.preprocess_use": "true" if pre else "false"}))
    load_wcnf(m, tmp_path, route, n, hard, soft)
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    model = set(w.get_witness())
    value = w.get_optimum_value()
    m.stop()
    assert status == OPTIMUM
    assert all(any(l in model for l in c) for c in hard)
    cost = sum((Fraction(repr(wt)) for wt, c in soft if not any(l in model for l in c)), Fraction(0))
    assert cost == _brute_force(n, hard, soft)
    assert value == cost * 10 ** power          # the model's cost in the scaled whole numbers
    assert "no exact integer scaling" not in log_text(tmp_path)

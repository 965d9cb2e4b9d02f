"""Soft weights at the edges on every way into the MaxSAT solver: Python
storages, WCNF files read by the solver, and the solver's answer for them."""
import math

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
def test_an_int_weight_a_double_cannot_hold_is_refused(manager, weight, stored, bulk):
    s = ze.wcnf_storage()
    s.add_soft_clause([1], 2)
    before = s.to_string()
    with pytest.raises(ValueError, match=f"weight {weight} is not exact as a double.*become {stored}\\)"):
        if bulk:
            s.add_soft_clauses([[2], [-1]], [1, weight])
        else:
            s.add_soft_clause([-1], weight)
    assert s.to_string() == before and s.get_soft_clauses_count() == 1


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

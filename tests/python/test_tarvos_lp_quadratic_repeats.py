"""LP files whose quadratic objective names one product twice: every nonzero
term is an entry of its own, so the model's Hessian check refuses the file, and
the log names each repeated product in the file's own terms before the check's
own duplicate-entry line."""
import pytest

from conftest import tarvos_logged
from palvex.zelkor_engine import tarvos as T

OK, ERROR = T.TarvosStatus.kOk, T.TarvosStatus.kError


def read_lp(tmp_path, objective):
    path = tmp_path / "model.lp"
    path.write_text("minimize\n obj: " + objective + "\nsubject to\n r: x + y >= 1\nend\n")
    status, s, lines = tarvos_logged(tmp_path, lambda s: s.readModel(str(path)))
    return status, s, lines


def named(*terms):
    return ["WARNING: LP file: the quadratic objective names the term %s more than once" % t for t in terms]


# id, objective, the products named (in the order met)
REFUSED = [
    ("square-twice", "x + [ x^2 + x^2 ] / 2", ["x^2"]),
    ("product-both-orders", "x + [ x * y + y * x ] / 2", ["x * y"]),
    ("product-twice-and-square-once", "[ 2 x * y + y^2 + 3 x * y ] / 2", ["x * y"]),
    ("two-products-each-twice", "[ y^2 + x * y + y^2 + y * x + y^2 ] / 2", ["y^2", "x * y"]),
]


@pytest.mark.parametrize("objective, terms", [c[1:] for c in REFUSED], ids=[c[0] for c in REFUSED])
def test_a_product_named_twice_is_refused_and_named(tmp_path, objective, terms):
    status, s, lines = read_lp(tmp_path, objective)
    assert status == ERROR
    assert lines[:len(terms)] == named(*terms)
    assert len(lines) > len(terms) and "Hessian matrix packed vector" in lines[len(terms)] and \
        "is duplicate index" in lines[len(terms)]
    assert s.getLp().num_col_ == 0


# a product whose second term is zero gives one entry: the file is read, nothing is named
ACCEPTED = [
    ("square-and-zero-square", "x + [ 4 x^2 + 0 x^2 ] / 2", {(0, 0): 4.0}),
    ("product-and-zero-mirror", "[ 2 x^2 + 6 x * y + 0 y * x + 2 y^2 ] / 2", {(0, 0): 2.0, (1, 0): 3.0, (1, 1): 2.0}),
]


@pytest.mark.parametrize("objective, hessian", [c[1:] for c in ACCEPTED], ids=[c[0] for c in ACCEPTED])
def test_a_product_named_once_with_a_zero_repeat_is_read(tmp_path, objective, hessian):
    status, s, lines = read_lp(tmp_path, objective)
    assert status == OK and lines == []
    h = s.getModel().hessian_
    entries = {}
    for j in range(h.dim_):
        for k in range(h.start_[j], h.start_[j + 1]):
            if h.value_[k] != 0:
                entries[(h.index_[k], j)] = h.value_[k]
    assert entries == hessian

"""Shapes and the four n-dimensional array classes, checked against NumPy."""
import math

import numpy as np
import pytest

import palvex.zelkor_engine as ze

CLASSES = [(ze.mdn_array_s8, np.int8, 1), (ze.mdn_array_int, np.int32, 4),
           (ze.mdn_array_float, np.float32, 4), (ze.mdn_array_double, np.float64, 8)]


def nine(*sizes):
    return list(sizes) + [1] * (9 - len(sizes))


def index9(*idx):
    return list(idx) + [0] * (9 - len(idx))


@pytest.mark.parametrize("sizes, dimension, items, info", [
    ((3, 4), 2, 12, [3, 4]),
    ((), 1, 1, []),
    ((3, 1), 1, 3, [3]),
    ((2, 0), 1, 0, [2]),
    ((2, 3, 4, 5), 4, 120, [2, 3, 4, 5]),
])
def test_shape(sizes, dimension, items, info):
    s = ze.mdn_shape(nine(*sizes))
    assert s.get_dimension() == dimension
    assert s.get_item_count() == items
    assert s.get_max_dimension() == 9
    assert s.get_shape_info() == info
    full = nine(*sizes)
    assert [s.get_dim(i) for i in range(10)] == full + [0]
    assert s.is_equal(ze.mdn_shape(tuple(full)))


def test_shape_positions_match_numpy():
    s = ze.mdn_shape(nine(3, 4))
    for i in range(4):
        for j in range(5):
            inside = i < 3 and j < 4
            assert s.get_pos(0, index9(i, j)) == inside
            assert s.get_pos(12345, index9(i, j)) == inside
    assert not s.get_pos(0, [0, 0, 1] + [0] * 6)
    assert s.check_dim(1, 3) and not s.check_dim(1, 4) and not s.check_dim(9, 0)
    assert not s.is_equal(ze.mdn_shape(nine(4, 3)))
    for bad in ([1] * 8, [1] * 10, [-1] + [1] * 8, [1.5] + [1] * 8):
        with pytest.raises(TypeError):
            ze.mdn_shape(bad)
    with pytest.raises(TypeError):
        s.get_pos(-1, [0] * 9)


@pytest.mark.parametrize("sizes, fill, expected", [
    ([2, 3], 1, nine(2, 3)),
    ([2, -1, 3], 1, nine(2, 1, 3)),
    ([0, 0], 7, [7] * 9),
    ([], 5, [5] * 9),
    (list(range(1, 11)), 1, [1] * 9),
])
def test_create_shape(sizes, fill, expected):
    assert ze.create_shape(sizes, fill) == expected
    with pytest.raises(TypeError):
        ze.create_shape(sizes, -1)


@pytest.mark.parametrize("cls, dtype, item_size", CLASSES, ids=lambda c: getattr(c, "__name__", ""))
@pytest.mark.parametrize("sizes", [(3, 4), (1, 6), (6, 1, 2), (2, 3, 4), (5,), (1,), ()])
def test_array_against_numpy(cls, dtype, item_size, sizes):
    shape = ze.mdn_shape(nine(*sizes))
    a = cls(shape)
    n = shape.get_item_count()
    assert len(a) == a.get_item_count() == n
    assert a.get_item_size() == item_size and a.get_full_size() == n * item_size
    assert a.get_data() == [0] * n
    # NumPy's shape: the sizes up to the last one that is not 1.
    np_shape = tuple(sizes[:max([i + 1 for i, d in enumerate(sizes) if d != 1], default=0)])
    ref = np.arange(n, dtype=dtype).reshape(np_shape) * 3 - 5
    for idx in np.ndindex(*np_shape):
        assert a.set(ref[idx].item(), index9(*idx))
    got = a.get_ndarray()
    assert got.dtype == dtype and got.shape == np_shape and got.flags["C_CONTIGUOUS"]
    np.testing.assert_array_equal(got, ref)
    # Flat positions follow NumPy's row-major order.
    for idx in np.ndindex(*np_shape):
        pos = int(np.ravel_multi_index(idx, np_shape)) if idx else 0
        assert a.get_by_pos(pos) == ref[idx]
        assert a.get_by_index(*index9(*idx)) == ref[idx]
    assert a.get_by_pos(n) == 0 and not a.set_by_pos(1, n)
    got[...] = 0                      # a copy: the array keeps its values
    assert a.get_data() == ref.ravel().tolist()
    assert a.get_shape().is_equal(shape) and a.get_shape() is not shape


def test_array_out_of_range_and_summary():
    a = ze.mdn_array_s8(ze.mdn_shape(nine(3, 4)))
    assert str(a) == a.to_string() == ("{dimension = 2, item_size = 1, item_count = 12, full_size = 12, "
                                       "data_size = 12}; shape = [3, 4]; strides = [4, 1]")
    assert a.set(7, index9(2, 3)) and a.get_by_pos(11) == 7 and a.get(index9(2, 3)) == 7
    assert not a.set(7, index9(3, 0)) and a.get(index9(3, 0)) == 0
    assert a.get_by_index(0, 0, 1, 0, 0, 0, 0, 0, 0) == 0
    with pytest.raises(TypeError):
        a.set_all(128)
    with pytest.raises(TypeError):
        ze.mdn_array_s8(None)


@pytest.mark.parametrize("cls, dtype, item_size", CLASSES, ids=lambda c: getattr(c, "__name__", ""))
def test_array_arithmetic_against_numpy(cls, dtype, item_size):
    shape = ze.mdn_shape(nine(2, 5))
    a, b = cls(shape), cls(shape)
    x = (np.arange(10) * 7 - 30).astype(dtype)
    y = (np.arange(10) * -3 + 11).astype(dtype)
    for p in range(10):
        a.set_by_pos(x[p].item(), p)
        b.set_by_pos(y[p].item(), p)
    assert a.add(b)
    np.testing.assert_array_equal(a.get_ndarray().ravel(), x + y)
    assert a.sub(b) and a.sub(b)
    np.testing.assert_array_equal(a.get_ndarray().ravel(), x - y)
    a.mul(2)
    np.testing.assert_array_equal(a.get_ndarray().ravel(), (x - y) * dtype(2))
    c = cls(shape)
    assert c.copy_from(a) and c.is_equal(a)
    assert c.swap(b) and b.is_equal(a) and not c.is_equal(a)
    other = cls(ze.mdn_shape(nine(5, 2)))
    for op in (a.add, a.sub, a.copy_from, a.swap, a.is_equal):
        assert not op(other)
    np.testing.assert_array_equal(b.get_ndarray().ravel(), (x - y) * dtype(2))


# (class, element range, elements, operation, operand: elements of the other array or the factor)
INTEGER_ARITHMETIC = [
    (ze.mdn_array_s8, 8, [100, 1], "mul", 2),
    (ze.mdn_array_s8, 8, [-128, 0], "mul", -1),
    (ze.mdn_array_s8, 8, [-64, 63], "mul", 2),
    (ze.mdn_array_s8, 8, [100, -3], "add", [100, 0]),
    (ze.mdn_array_s8, 8, [-100, 27], "sub", [100, 100]),
    (ze.mdn_array_s8, 8, [-100, 27], "sub", [28, -100]),
    (ze.mdn_array_int, 32, [2 ** 31 - 1, 5], "add", [1, 1]),
    (ze.mdn_array_int, 32, [2 ** 31 - 2, 5], "add", [1, 1]),
    (ze.mdn_array_int, 32, [-2 ** 31, 0], "sub", [1, 0]),
    (ze.mdn_array_int, 32, [7, -2 ** 31 + 1], "sub", [0, 1]),
    (ze.mdn_array_int, 32, [3, 65536], "mul", 65536),
    (ze.mdn_array_int, 32, [-2 ** 31, 1], "mul", -1),
    (ze.mdn_array_int, 32, [46340, -46340], "mul", 46340),
]


@pytest.mark.parametrize("cls, bits, values, op, operand", INTEGER_ARITHMETIC)
def test_integer_arithmetic_is_exact_or_refused(cls, bits, values, op, operand):
    """Each result is the exact integer, or OverflowError leaves every element as it was."""
    shape = ze.mdn_shape(nine(len(values)))
    a = cls(shape)
    for p, v in enumerate(values):
        a.set_by_pos(v, p)
    if op == "mul":
        exact = [v * operand for v in values]
        call = lambda: a.mul(operand)
    else:
        b = cls(shape)
        for p, v in enumerate(operand):
            b.set_by_pos(v, p)
        exact = [v + w if op == "add" else v - w for v, w in zip(values, operand)]
        call = lambda: getattr(a, op)(b)
    if all(-2 ** (bits - 1) <= r < 2 ** (bits - 1) for r in exact):
        assert call() in (None, True)
        assert a.get_data() == exact
    else:
        with pytest.raises(OverflowError, match="outside the signed %d-bit range" % bits):
            call()
        assert a.get_data() == values


def test_float_equality():
    f = ze.mdn_array_float(ze.mdn_shape(nine(1)))
    f.set_all(math.nan)
    assert not f.is_equal(f)
    g, h = ze.mdn_array_double(ze.mdn_shape(nine(1))), ze.mdn_array_double(ze.mdn_shape(nine(1)))
    g.set_all(0.0)
    h.set_all(-0.0)
    assert g.is_equal(h)

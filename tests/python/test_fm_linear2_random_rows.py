"""Random selections and row sets of the second linear interface against the rows they stand for: integers,
slices (also reversed and stepped), lists with repeats, index arrays, boolean masks and per-axis tuples on
a one-axis and a two-axis array (elements in row-major order), row sets combined with numbers, weight
vectors and each other, reduced by sum and dot, bounded by comparisons with numbers or vectors or by the
call's bounds; targets with products. The rows, bounds, costs and Hessian the solver holds must be those
computed here from the generated description."""
import random

import numpy as np
import pytest

import palvex.fm_encoder.linear_parser2 as lp2
from palvex.fm_encoder.linear_parser2 import sumexp, dot

import lp_oracle as orc

U, V = 4, (2, 3)


def selection(rng, u, v, n):
    """A row set selected from u or v, with its (matrix, constants) over the n columns."""
    kind = rng.choice(["slice", "list", "array", "mask", "tuple"])
    if kind == "slice":
        start, stop = rng.choice([None, 0, 1, -1, 3]), rng.choice([None, 2, 4, -1, 9])
        step = rng.choice([None, 1, 2, -1, -2])
        key = slice(start, stop, step)
        positions, array = list(range(*key.indices(U))), u
    elif kind == "list":
        array = rng.choice([u, v])
        size = U if array is u else V[0] * V[1]
        positions = [rng.randrange(size) for _ in range(rng.randint(1, 4))]
        key = list(positions)
    elif kind == "array":
        positions = [rng.randrange(V[0] * V[1]) for _ in range(rng.randint(1, 4))]
        key, array = np.array(positions, dtype=rng.choice([np.int64, np.int32])), v
    elif kind == "mask":
        mask = np.array([rng.random() < 0.5 for _ in range(V[0] * V[1])]).reshape(V)
        mask.flat[rng.randrange(mask.size)] = True
        key, positions, array = mask, list(np.flatnonzero(mask)), v
    else:
        entries = [rng.choice([rng.randrange(V[0]), slice(None), slice(rng.randrange(V[0]), V[0])]),
                   rng.choice([slice(None), slice(0, 3, 2), slice(None, None, -1), slice(1, 3)])]
        key = tuple(entries)
        lists = [list(range(*e.indices(s))) if isinstance(e, slice) else [e] for e, s in zip(entries, V)]
        positions = [a * V[1] + b for a in lists[0] for b in lists[1]]
        array = v
    matrix = np.zeros((len(positions), n))
    for r, p in enumerate(positions):
        matrix[r, array._shift + p] += 1
    return array[key], matrix, np.zeros(len(positions))


def row_set(rng, u, v, n, depth):
    arr, matrix, constants = selection(rng, u, v, n)
    for _ in range(depth):
        k = rng.choice([1, 2, -1, 0.5, -3])
        op = rng.choice(["+c", "c+", "-c", "c-", "k*", "*k", "*w", "+x", "-x"])
        if op == "+c":
            arr, constants = arr + k, constants + k
        elif op == "c+":
            arr, constants = k + arr, constants + k
        elif op == "-c":
            arr, constants = arr - k, constants - k
        elif op == "c-":
            arr, matrix, constants = k - arr, -matrix, k - constants
        elif op == "k*":
            arr, matrix, constants = k * arr, k * matrix, k * constants
        elif op == "*k":
            arr, matrix, constants = arr * k, k * matrix, k * constants
        elif op == "*w":
            w = np.array([rng.choice([1, -2, 0.25, 3]) for _ in range(constants.size)])
            arr, matrix, constants = arr * w, w[:, None] * matrix, w * constants
        else:
            for _ in range(20):         # another selection of the same size
                other, m2, c2 = selection(rng, u, v, n)
                if c2.size == constants.size:
                    sign = 1 if op == "+x" else -1
                    arr = arr + other if sign > 0 else arr - other
                    matrix, constants = matrix + sign * m2, constants + sign * c2
                    break
    return arr, matrix, constants


def single(rng, u, v, n):
    """One expression, with (row, constant)."""
    kind = rng.choice(["int", "pair", "sum", "dot", "sumexp", "dotfn"])
    row = np.zeros(n)
    if kind == "int":
        p = rng.randrange(U)
        row[u._shift + p] = 1
        e, c = u[p], 0.0
    elif kind == "pair":
        a, b = rng.randrange(V[0]), rng.randrange(V[1])
        row[v._shift + a * V[1] + b] = 1
        e, c = v[a, b], 0.0
    else:
        arr, matrix, constants = row_set(rng, u, v, n, rng.randint(0, 2))
        if kind in ("sum", "sumexp"):
            e = arr.sum() if kind == "sum" else sumexp(arr)
            row, c = matrix.sum(axis=0), constants.sum()
        else:
            w = np.array([rng.choice([1, 2, -1, 0.5]) for _ in range(constants.size)])
            e = arr.dot(w) if kind == "dot" else (dot(arr, w) if rng.random() < 0.5 else dot(w, arr))
            row, c = w @ matrix, float(w @ constants)
    k = rng.choice([None, 2, -1.5])
    if k is not None:
        e, row, c = (k * e, k * row, k * c) if rng.random() < 0.5 else (e * k + 1, k * row, k * c + 1)
    return e, row, c


@pytest.mark.parametrize("seed", range(40))
def test_rows_and_target_are_what_they_say(seed):
    rng = random.Random(seed)
    m = lp2.LinearModel()
    m.get_variable("w", lp2.VariableType.REAL, 0, 1, k=rng.randint(1, 3))
    u = m.get_variable("u", lp2.VariableType.REAL, -5, 5, k=U)
    v = m.get_variable("v", lp2.VariableType.INTEGER, -4, 4, a=V[0], b=V[1])
    n = m._general_shift_variables
    assert list(v._map()) == list(range(v._shift, v._shift + 6)) and u._shift + U == v._shift
    rows, lower, upper = [], [], []
    for _ in range(rng.randint(1, 4)):
        if rng.random() < 0.6:
            arr, matrix, constants = row_set(rng, u, v, n, rng.randint(0, 3))
            size = constants.size
            lo = rng.choice([None, -2, rng.choice([-1.5, 0.0]) * np.ones(size)])
            hi = rng.choice([None, 6, np.arange(size, dtype=float) + 3])
            way = rng.choice(["compare", "call", "eq"])
            if way == "compare":      # a second comparison would drop the first one's bounds: the call gives them
                if lo is not None and hi is not None:
                    m.add_constraints(arr >= lo, upper_bounds=np.broadcast_to(hi, (size,)).copy())
                else:
                    m.add_constraints(arr if lo is None and hi is None else (arr >= lo if hi is None else arr <= hi))
            elif way == "call":
                m.add_constraints(arr, lower_bounds=None if lo is None else np.broadcast_to(lo, (size,)).copy(),
                                  upper_bounds=None if hi is None else np.broadcast_to(hi, (size,)).copy())
            else:
                lo = hi = np.arange(size, dtype=float) - 1
                m.add_constraints(arr, equation_bounds=lo)
            lo = -np.inf if lo is None else lo
            hi = np.inf if hi is None else hi
            for r in range(size):
                rows.append(matrix[r])
                lower.append(np.broadcast_to(lo, (size,))[r] - constants[r])
                upper.append(np.broadcast_to(hi, (size,))[r] - constants[r])
        else:
            e, row, c = single(rng, u, v, n)
            way = rng.choice(["<=", ">=", "==", "call", "eq"])
            lo, hi = {"<=": (-np.inf, 4), ">=": (-1, np.inf), "==": (2, 2), "call": (-3, 3), "eq": (1.5, 1.5)}[way]
            if way == "<=":
                m.add_constraint(e <= hi)
            elif way == ">=":
                m.add_constraint(e >= lo)
            elif way == "==":
                m.add_constraint(e == lo)
            elif way == "call":
                m.add_constraint(e, lower_bound=lo, upper_bound=hi)
            else:
                m.add_constraint(e, equation_bound=lo)
            rows.append(row)
            lower.append(lo - c)
            upper.append(hi - c)
    e, a, c1 = single(rng, u, v, n)
    hessian = np.zeros((n, n))
    cost = a
    if rng.random() < 0.4:
        f, b, c2 = single(rng, u, v, n)
        e, cost, hessian = e * f, c2 * a + c1 * b, np.outer(a, b) + np.outer(b, a)
    minimization = rng.random() < 0.5
    m.add_target(e, minimization)
    data = orc.model_data(m._tarvos_model)
    assert data.matrix.shape == (len(rows), n)
    if rows:
        assert np.allclose(data.matrix, np.array(rows), rtol=0, atol=1e-12)
    assert np.allclose(data.row_lower, np.array(lower), rtol=0, atol=1e-12)
    assert np.allclose(data.row_upper, np.array(upper), rtol=0, atol=1e-12)
    assert np.allclose(data.cost, cost, rtol=0, atol=1e-12)
    assert data.sense == (1 if minimization else -1)
    assert np.allclose(data.hessian, hessian, rtol=0, atol=1e-12)

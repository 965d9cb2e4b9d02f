"""Random indexed constraints and targets of the first linear interface against the rows they stand for:
linear forms over a 2-axis variable (numbered with the first index fastest) and a scalar one, written with
loop indexes and index arithmetic, foralls over ranges and lists, inner sums, SumIt of items, int and float
factors on either side, sums, differences, negation and constants on either side, bounded by a comparison or
by the call's lo / hi / eq. The rows, bounds, costs and Hessian the solver holds must be those computed here
from the generated description, row for row in the order of the foralls."""
import itertools
import random

import numpy as np
import pytest

from palvex.fm_encoder.linear_parser import LinearModel, VariableType, Sum, SumIt

import lp_oracle as orc

A, B = 2, 3
FACTORS = [1, 2, -1, 3, 0.5, -2.5]


class Form:
    """A linear form: how to write it (given the model's objects and indexes) and what it is (given the
    values of the loop indexes): ({column: coefficient}, constant)."""

    def __init__(self, write, value):
        self.write, self.value = write, value


def term(rng, names, size):
    if not names or rng.random() < 0.35:
        return ("", 0, rng.randrange(size))
    return (rng.choice(names), rng.choice([1, 1, 2]), rng.choice([0, 0, 1, -1]))


def at(t, env):
    name, factor, shift = t
    return shift if not name else factor * env[name] + shift


def index_expr(t, idx):
    name, factor, shift = t
    if not name:
        return shift
    e = idx[name] if factor == 1 else factor * idx[name]
    return e + shift if shift > 0 else (e - (-shift) if shift < 0 else e)


def scaled(value, k):
    coefficients, constant = value
    return {c: k * v for c, v in coefficients.items()}, k * constant


def added(first, second, sign=1):
    coefficients = dict(first[0])
    for c, v in second[0].items():
        coefficients[c] = coefficients.get(c, 0) + sign * v
    return coefficients, first[1] + sign * second[1]


def form(rng, names, cols, depth, terms_used):
    """A random form; terms_used collects (index term, axis size) for the forall ranges."""
    y_col, z_col = cols
    if depth == 0 or rng.random() < 0.3:
        kind = rng.random()
        if kind < 0.5:
            ta, tb = term(rng, names[0], A), term(rng, names[1], B)
            terms_used += [(ta, A), (tb, B)]
            return Form(lambda m, idx: m["y"][index_expr(ta, idx), index_expr(tb, idx)],
                        lambda env: ({y_col(at(ta, env), at(tb, env)): 1}, 0))
        if kind < 0.6:
            return Form(lambda m, idx: m["z"][()], lambda env: ({z_col: 1}, 0))
        if kind < 0.8:
            ta, k = term(rng, names[0], A), rng.choice(FACTORS)
            terms_used.append((ta, A))
            left = rng.random() < 0.5
            return Form(lambda m, idx: Sum(k * m["y"][index_expr(ta, idx), idx["j"]] if left
                                           else m["y"][index_expr(ta, idx), idx["j"]] * k, j=range(B)),
                        lambda env: ({y_col(at(ta, env), b): k for b in range(B)}, 0))
        items = [(rng.choice(FACTORS + [None]), rng.randrange(A), rng.randrange(B)) for _ in range(rng.randint(1, 4))]

        def write_items(m, idx):
            return SumIt([m["y"][a, b] if k is None else k * m["y"][a, b] for k, a, b in items])

        def value_items(env):
            out = {}
            for k, a, b in items:
                out[y_col(a, b)] = out.get(y_col(a, b), 0) + (1 if k is None else k)
            return out, 0
        return Form(write_items, value_items)
    op = rng.choice(["+", "-", "k*", "*k", "+c", "c+", "-c", "c-", "neg", "pos"])
    first = form(rng, names, cols, depth - 1, terms_used)
    if op in ("+", "-"):
        second = form(rng, names, cols, depth - 1, terms_used)
        sign = 1 if op == "+" else -1
        return Form(lambda m, idx: first.write(m, idx) + second.write(m, idx) if sign > 0
                    else first.write(m, idx) - second.write(m, idx),
                    lambda env: added(first.value(env), second.value(env), sign))
    k = rng.choice(FACTORS)
    if op == "k*":
        return Form(lambda m, idx: k * first.write(m, idx), lambda env: scaled(first.value(env), k))
    if op == "*k":
        return Form(lambda m, idx: first.write(m, idx) * k, lambda env: scaled(first.value(env), k))
    if op == "+c":
        return Form(lambda m, idx: first.write(m, idx) + k, lambda env: added(first.value(env), ({}, k)))
    if op == "c+":
        return Form(lambda m, idx: k + first.write(m, idx), lambda env: added(first.value(env), ({}, k)))
    if op == "-c":
        return Form(lambda m, idx: first.write(m, idx) - k, lambda env: added(first.value(env), ({}, k), -1))
    if op == "c-":
        return Form(lambda m, idx: k - first.write(m, idx), lambda env: added(({}, k), first.value(env), -1))
    if op == "neg":
        return Form(lambda m, idx: -first.write(m, idx), lambda env: scaled(first.value(env), -1))
    return Form(lambda m, idx: +first.write(m, idx), lambda env: first.value(env))


def foralls_for(rng, terms_used):
    foralls = {}
    for name, size in (("i", A), ("k", B)):
        used = [(t, s) for t, s in terms_used if t[0] == name]
        if not used:
            continue
        ok = [a for a in range(max(A, B) + 1) if all(0 <= t[1] * a + t[2] < s for t, s in used)]
        if not ok:
            return None
        values = ok if rng.random() < 0.5 else sorted(rng.sample(ok, rng.randint(1, len(ok))))
        contiguous = values == list(range(values[0], values[-1] + 1))
        foralls[name] = range(values[0], values[-1] + 1) if contiguous and rng.random() < 0.6 else values
    if len(foralls) == 2 and rng.random() < 0.5:
        foralls = dict(reversed(list(foralls.items())))       # the first keyword is the outer loop
    return foralls


def bounded(rng, write, m, idx):
    """The constraint call: (expression, call keywords), and the (lo, hi) it means."""
    e = write(m, idx)
    v, w = rng.choice([-3, 0, 2, 4.5]), rng.choice([5, 7.25])
    way = rng.choice(["<=", ">=", "==", "lo", "hi", "eq", "<= lo", ">= hi", "lo hi"])
    return {"<=": (e <= v, {}, (-np.inf, v)), ">=": (e >= v, {}, (v, np.inf)), "==": (e == v, {}, (v, v)),
            "lo": (e, {"lo": v}, (v, np.inf)), "hi": (e, {"hi": v}, (-np.inf, v)), "eq": (e, {"eq": v}, (v, v)),
            "<= lo": (e <= w, {"lo": v}, (v, w)), ">= hi": (e >= v, {"hi": w}, (v, w)),
            "lo hi": (e, {"lo": v, "hi": w}, (v, w))}[way]


@pytest.mark.parametrize("seed", range(30))
def test_indexed_rows_and_target_are_what_they_say(seed):
    rng = random.Random(seed)
    m = LinearModel()
    lead = m.get_variables("w", VariableType.REAL, 0, 1, n=rng.randint(0, 2) or 1)   # y does not start at 0
    y = m.get_variables("y", VariableType.REAL, -5, 5, a=A, b=B)
    z = m.get_variables("z", VariableType.INTEGER, -3, 3)
    n = m._general_shift_variable
    y_col = lambda a, b: y.map[a * B + b]
    assert all(y_col(a, b) == lead.map[-1] + 1 + a + A * b for a in range(A) for b in range(B))
    cols = (y_col, z.map[0])
    idx = dict(zip("ijk", m.get_indexes(["i", "j", "k"])))
    objects = {"y": y, "z": z}
    rows, lower, upper = [], [], []
    for _ in range(rng.randint(1, 4)):
        names = (["i"] if rng.random() < 0.6 else [], ["k"] if rng.random() < 0.6 else [])
        terms_used = []
        f = form(rng, names, cols, rng.randint(0, 3), terms_used)
        foralls = foralls_for(rng, terms_used)
        if foralls is None:
            continue
        expression, keywords, (lo, hi) = bounded(rng, f.write, objects, idx)
        m.add_constraint(expression, **keywords, **foralls)
        order = list(foralls)
        for values in itertools.product(*(list(foralls[name]) for name in order)):
            coefficients, constant = f.value(dict(zip(order, values)))
            row = np.zeros(n)
            for c, v in coefficients.items():
                row[c] += v
            rows.append(row)
            lower.append(lo - constant)
            upper.append(hi - constant)
    terms_used = []
    target = form(rng, ([], []), cols, rng.randint(0, 3), terms_used)
    other = form(rng, ([], []), cols, rng.randint(0, 1), terms_used) if rng.random() < 0.35 else None
    minimization = rng.random() < 0.5
    m.add_target(target.write(objects, idx) if other is None
                 else target.write(objects, idx) * other.write(objects, idx), minimization)
    data = orc.model_data(m._tarvos_model)
    assert data.matrix.shape == (len(rows), n)
    if rows:
        assert np.allclose(data.matrix, np.array(rows), rtol=0, atol=1e-12)
    assert np.array_equal(data.row_lower, np.array(lower)) and np.array_equal(data.row_upper, np.array(upper))
    def dense(value):
        coefficients, constant = value
        vector = np.zeros(n)
        for c, v in coefficients.items():
            vector[c] += v
        return vector, constant
    a, c1 = dense(target.value({}))
    if other is None:
        cost, hessian = a, np.zeros((n, n))
    else:       # (a.x + c1)(b.x + c2): costs c2 a + c1 b, objective term x'(ab' + ba')x / 2
        b, c2 = dense(other.value({}))
        cost, hessian = c2 * a + c1 * b, np.outer(a, b) + np.outer(b, a)
    assert np.allclose(data.cost, cost, rtol=0, atol=1e-12)
    assert data.sense == (1 if minimization else -1)
    assert np.allclose(data.hessian, hessian, rtol=0, atol=1e-12)

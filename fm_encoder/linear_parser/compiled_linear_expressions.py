"""Numeric linear and quadratic expressions over the columns of a linear model.

An expression is c + a.x + x'Qx: a constant c, a sparse column a of shape
(n, 1) indexed by column number, and an optional square sparse matrix Q that
holds both triangles of a symmetric matrix.  Operands are never changed:
arrays are copied before they are resized or combined.
"""
from __future__ import annotations

import typing as tp
from numbers import Integral, Real

import numpy as np
from scipy.sparse import coo_array

from ..core.fm_logger import *

_ADD_TYPE_ERROR = "Type 'LinearExpression' is expected for left side of expression"
_MUL_TYPE_ERROR = "Type 'LinearExpression' or 'int' is expected for expression"


def _refuse(msg: str):
    log_e(msg)
    raise TypeError(msg)


def _merged(first, second):
    """Copies of two sparse arrays, both resized to the element-wise larger shape."""
    shape = tuple(int(v) for v in np.maximum(first.shape, second.shape))
    a = first.copy()
    b = second.copy()
    a.resize(shape)
    b.resize(shape)
    return a, b


def _column(rows, data, length: int) -> coo_array:
    """A canonical (n, 1) column from coordinates: duplicates summed, sorted by row."""
    rows = np.asarray(rows)
    column = coo_array((data, (rows, np.zeros_like(rows))), shape=(int(length), 1))
    column.sum_duplicates()
    return column


def _linear_sum(parts, signs) -> coo_array:
    """The sum of (n_k, 1) columns, each with its sign, as one column of the largest length."""
    length = max(p.shape[0] for p in parts)
    rows = np.concatenate([p.row for p in parts])
    data = np.concatenate([p.data if s > 0 else -p.data for p, s in zip(parts, signs)])
    return _column(rows, data, length)


def _copy(q):
    return None if q is None else q.copy()


class CompiledLinearExpression:

    def __init__(self, linear_coefficients: coo_array, constant: tp.Union[Integral, Real] = 0,
                 quadratic_coefficients: tp.Optional[coo_array] = None) -> None:
        self._constant = constant
        self._linear_coefficients = linear_coefficients
        if type(self._linear_coefficients) != coo_array:
            self._linear_coefficients = self._linear_coefficients.tocoo()
        self._quadratic_coefficients = quadratic_coefficients

    @property
    def constant(self) -> tp.Union[Integral, Real]:
        return self._constant

    @property
    def linear_coefficients_indexes(self) -> tp.Sequence[int]:
        return self._linear_coefficients.row.copy()

    @property
    def linear_coefficients(self) -> tp.Sequence[Integral]:
        return self._linear_coefficients.data.copy()

    @property
    def quadratic_coefficients(self):
        """The Hessian H = 2Q in compressed-column form (both triangles), or None."""
        if self._quadratic_coefficients is None:
            return None
        return 2 * self._quadratic_coefficients.tocsc(copy=True)

    def __pos__(self) -> CompiledLinearExpression:
        # SciPy's sparse arrays have no unary plus: the copies are the result.
        return CompiledLinearExpression(constant=+self._constant,
                                        linear_coefficients=self._linear_coefficients.copy().tocoo(),
                                        quadratic_coefficients=_copy(self._quadratic_coefficients))

    def __neg__(self) -> CompiledLinearExpression:
        q = self._quadratic_coefficients
        return CompiledLinearExpression(constant=-self._constant,
                                        linear_coefficients=(-self._linear_coefficients.copy()).tocoo(),
                                        quadratic_coefficients=None if q is None else -q.copy())

    def __add__(self, other: tp.Union[CompiledLinearExpression, Integral, Real]) -> CompiledLinearExpression:
        return self._combine(other, 1)

    def __radd__(self, other: tp.Union[CompiledLinearExpression, Integral, Real]) -> CompiledLinearExpression:
        return self.__add__(other)

    def __sub__(self, other: tp.Union[CompiledLinearExpression, Integral, Real]) -> CompiledLinearExpression:
        return self._combine(other, -1)

    def _combine(self, other, sign: int) -> CompiledLinearExpression:
        if isinstance(other, CompiledLinearExpression):
            linear = _linear_sum([self._linear_coefficients, other._linear_coefficients], [1, sign])
            q1, q2 = self._quadratic_coefficients, other._quadratic_coefficients
            if q2 is None:
                quadratic = _copy(q1)
            elif q1 is None:
                quadratic = q2.copy() if sign > 0 else -q2.copy()
            else:
                m1, m2 = _merged(q1, q2)
                quadratic = (m1 + m2 if sign > 0 else m1 - m2).tocoo()
            constant = self._constant + other._constant if sign > 0 else self._constant - other._constant
            return CompiledLinearExpression(constant=constant, linear_coefficients=linear,
                                            quadratic_coefficients=quadratic)
        if isinstance(other, (Integral, Real)):
            constant = self._constant + other if sign > 0 else self._constant - other
            return CompiledLinearExpression(constant=constant, linear_coefficients=self._linear_coefficients.copy(),
                                            quadratic_coefficients=_copy(self._quadratic_coefficients))
        _refuse(_ADD_TYPE_ERROR)

    def __mul__(self, other: tp.Union[Integral, Real, CompiledLinearExpression]) -> CompiledLinearExpression:
        if isinstance(other, (Integral, Real)):
            q = self._quadratic_coefficients
            return CompiledLinearExpression(constant=other * self._constant,
                                            linear_coefficients=other * self._linear_coefficients,
                                            quadratic_coefficients=None if q is None else other * q)
        if isinstance(other, CompiledLinearExpression):
            if self._quadratic_coefficients is not None or other._quadratic_coefficients is not None:
                _refuse(_MUL_TYPE_ERROR)
            a, b = _merged(self._linear_coefficients, other._linear_coefficients)
            c1, c2 = self._constant, other._constant
            linear = (c2 * a + c1 * b).tocoo()
            quadratic = (0.5 * (a @ b.T + b @ a.T)).tocoo()
            return CompiledLinearExpression(constant=c2 * c1, linear_coefficients=linear,
                                            quadratic_coefficients=quadratic)
        _refuse(_MUL_TYPE_ERROR)

    def __rmul__(self, other: int) -> CompiledLinearExpression:
        return self.__mul__(other)


class CompiledSum(CompiledLinearExpression):
    """The sum of a sequence of compiled expressions; the sum of none is the zero expression."""

    def __init__(self, expressions: tp.Sequence[CompiledLinearExpression]):
        # the value of sum(expressions), formed in one pass: the linear parts are concatenated
        constant = 0
        linear = []
        quadratic = None
        for e in expressions:
            if isinstance(e, CompiledLinearExpression):
                constant = constant + e._constant
                linear.append(e._linear_coefficients)
                q = e._quadratic_coefficients
                if q is not None:
                    if quadratic is None:
                        quadratic = q.copy()
                    else:
                        m1, m2 = _merged(quadratic, q)
                        quadratic = (m1 + m2).tocoo()
            elif isinstance(e, (Integral, Real)):
                constant = constant + e
            else:
                _refuse(_ADD_TYPE_ERROR)
        # the sum of nothing is the zero expression over no column
        CompiledLinearExpression.__init__(self, constant=constant,
                                          linear_coefficients=_linear_sum(linear, [1] * len(linear)) if linear
                                          else coo_array((1, 1)),
                                          quadratic_coefficients=quadratic)

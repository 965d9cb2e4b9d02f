"""Numeric linear and quadratic expressions over the columns of a linear model.

An expression is c + a.x + x'Qx: a constant c, a sparse column a of shape
(n, 1) indexed by column number, and an optional square sparse matrix Q that
holds both triangles of a symmetric matrix.  Operands are never changed:
arrays are copied before they are resized or combined.

The linear column of a term, of a sum and of a multiple is kept as a plain
dict (column -> coefficient) with its length and turned into its sparse
array only when the array is read, once per expression: a row of n terms
then costs one array instead of 2n.  The dict holds exactly what the array
would: a sum adds the coefficients of a column in the order the arrays'
duplicate summing would, a multiple scales each one; the array lists the
columns in ascending order, as the summed arrays do.
"""
from __future__ import annotations

import typing as tp
from numbers import Integral, Real

import numpy as np
from scipy.sparse import coo_array

from ..core.fm_logger import *

# Plain Python numbers are tested by type first: the abstract checks are slow.
_PLAIN_NUMBERS = (int, float)


def _is_number(value) -> bool:
    return type(value) in _PLAIN_NUMBERS or isinstance(value, (Integral, Real))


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


def _copy(q):
    return None if q is None else q.copy()


def _terms_of(column) -> tp.Dict[int, tp.Any]:
    """The entries of a (n, 1) sparse column as a dict, duplicates summed in order."""
    terms = {}
    for row, value in zip(column.row.tolist(), column.data.tolist()):
        terms[row] = terms[row] + value if row in terms else value
    return terms


def _terms_column(terms: tp.Dict[int, tp.Any], length: int) -> coo_array:
    """The (length, 1) column of a dict of entries, rows ascending."""
    rows = sorted(terms)
    data = np.asarray([terms[r] for r in rows]) if rows else np.zeros(0)
    return coo_array((data, (np.asarray(rows, dtype=np.int64), np.zeros(len(rows), dtype=np.int64))),
                     shape=(int(length), 1))


class CompiledLinearExpression:

    def __init__(self, linear_coefficients: coo_array, constant: tp.Union[Integral, Real] = 0,
                 quadratic_coefficients: tp.Optional[coo_array] = None) -> None:
        self._constant = constant
        self._terms = None      # column -> coefficient while the array is not built
        self._length = 0        # the array's row count
        self._linear = linear_coefficients
        if type(self._linear) != coo_array:
            self._linear = self._linear.tocoo()
        self._quadratic_coefficients = quadratic_coefficients

    @classmethod
    def _of_terms(cls, terms: tp.Dict[int, tp.Any], length: int, constant=0,
                  quadratic_coefficients=None) -> CompiledLinearExpression:
        """An expression whose linear column is given as a dict (not copied: never changed)."""
        e = CompiledLinearExpression.__new__(CompiledLinearExpression)
        e._constant = constant
        e._terms = terms
        e._length = int(length)
        e._linear = None
        e._quadratic_coefficients = quadratic_coefficients
        return e

    @property
    def _linear_coefficients(self) -> coo_array:
        if self._linear is None:
            self._linear = _terms_column(self._terms, self._length)
        return self._linear

    def _linear_terms(self) -> tp.Tuple[tp.Dict[int, tp.Any], int]:
        """The linear column as (dict, length); the dict must not be changed."""
        if self._terms is None:
            self._terms = _terms_of(self._linear)
            self._length = int(self._linear.shape[0])
        return self._terms, self._length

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
        if self._linear is None:
            return CompiledLinearExpression._of_terms(self._terms, self._length, +self._constant,
                                                      _copy(self._quadratic_coefficients))
        return CompiledLinearExpression(constant=+self._constant,
                                        linear_coefficients=self._linear_coefficients.copy().tocoo(),
                                        quadratic_coefficients=_copy(self._quadratic_coefficients))

    def __neg__(self) -> CompiledLinearExpression:
        q = self._quadratic_coefficients
        if self._linear is None:
            return CompiledLinearExpression._of_terms({r: -v for r, v in self._terms.items()}, self._length,
                                                      -self._constant, None if q is None else -q.copy())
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
            first, n1 = self._linear_terms()
            second, n2 = other._linear_terms()
            terms = dict(first)
            for row, value in second.items():
                value = value if sign > 0 else -value
                terms[row] = terms[row] + value if row in terms else value
            q1, q2 = self._quadratic_coefficients, other._quadratic_coefficients
            if q2 is None:
                quadratic = _copy(q1)
            elif q1 is None:
                quadratic = q2.copy() if sign > 0 else -q2.copy()
            else:
                m1, m2 = _merged(q1, q2)
                quadratic = (m1 + m2 if sign > 0 else m1 - m2).tocoo()
            constant = self._constant + other._constant if sign > 0 else self._constant - other._constant
            return CompiledLinearExpression._of_terms(terms, max(n1, n2), constant, quadratic)
        if _is_number(other):
            constant = self._constant + other if sign > 0 else self._constant - other
            if self._linear is None:
                return CompiledLinearExpression._of_terms(self._terms, self._length, constant,
                                                          _copy(self._quadratic_coefficients))
            return CompiledLinearExpression(constant=constant, linear_coefficients=self._linear_coefficients.copy(),
                                            quadratic_coefficients=_copy(self._quadratic_coefficients))
        _refuse(_ADD_TYPE_ERROR)

    def __mul__(self, other: tp.Union[Integral, Real, CompiledLinearExpression]) -> CompiledLinearExpression:
        if _is_number(other):
            q = self._quadratic_coefficients
            if self._linear is None:
                return CompiledLinearExpression._of_terms({r: other * v for r, v in self._terms.items()},
                                                          self._length, other * self._constant,
                                                          None if q is None else other * q)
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

    @classmethod
    def _of_sum(cls, terms: tp.Dict[int, tp.Any], length: int, constant) -> CompiledSum:
        """A sum already formed as a dict of linear entries, without a quadratic part."""
        e = cls.__new__(cls)
        e._constant = constant
        e._linear = None
        e._terms = terms
        e._length = max(int(length), 1)
        e._quadratic_coefficients = None
        return e

    def __init__(self, expressions: tp.Sequence[CompiledLinearExpression]):
        # the value of sum(expressions), formed in one pass over the linear entries
        constant = 0
        terms = {}
        length = 0
        quadratic = None
        for e in expressions:
            if isinstance(e, CompiledLinearExpression):
                constant = constant + e._constant
                part, n = e._linear_terms()
                length = max(length, n)
                for row, value in part.items():
                    terms[row] = terms[row] + value if row in terms else value
                q = e._quadratic_coefficients
                if q is not None:
                    if quadratic is None:
                        quadratic = q.copy()
                    else:
                        m1, m2 = _merged(quadratic, q)
                        quadratic = (m1 + m2).tocoo()
            elif _is_number(e):
                constant = constant + e
            else:
                _refuse(_ADD_TYPE_ERROR)
        self._constant = constant
        self._linear = None
        # the sum of nothing is the zero expression over one empty row
        self._terms = terms
        self._length = max(length, 1)
        self._quadratic_coefficients = quadratic

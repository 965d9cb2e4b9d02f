"""Variable arrays of the second linear interface and their indexing.

An array owns the solver columns shift ... shift + count - 1, its elements in
row-major order.  Indexing gives linear expressions whose coefficient vectors
hold 1.0 in the column of each selected element.  Positions are always
checked against the array; with DEBUG on, an integer or a slice on an array
of several axes is refused (without it, it counts as a flat position).
"""
import os
from typing import Sequence, Union
from numbers import Integral

import numpy as np
from scipy.sparse import csr_array

from ..core.fm_logger import *
from ._expression import LinearExpression, LinearExpressionsArr

DEBUG = bool(os.environ.get("DEBUG_SOLVER_MODE", False))

_IndexType = Union[Integral, np.integer, slice]


def _refuse_index(msg: str):
    log_e(msg)
    raise IndexError(msg)


def _is_integer(value) -> bool:
    return isinstance(value, (Integral, np.integer))


class _ColumnCount:
    """The live column count of one model, shared by the model and its arrays."""
    __slots__ = ("value",)

    def __init__(self) -> None:
        self.value = 0


class VariableArray:
    """Multidimensional array of task variables"""

    _total_created_variables: int = 0
    # the owning model's column count, set by the model; an array without a model
    # sizes its vectors by the process-wide count
    _model_columns: "_ColumnCount | None" = None

    def __init__(self, name: str, shape: Sequence[int], lower_bound: float, upper_bound: float, type_var: type,
                 shift: int = 0) -> None:
        self._name = name
        self._shape = shape
        self._count_elems = np.prod(shape)
        self._lower_bound = lower_bound
        self._type = type_var
        self._upper_bound = upper_bound
        self._shift = shift

    @property
    def shape(self) -> Sequence[int]:
        return tuple(self._shape)

    @property
    def lower_bound(self) -> float:
        return self._lower_bound

    @property
    def upper_bound(self) -> float:
        return self._upper_bound

    @property
    def name(self) -> str:
        return self._name

    @property
    def type(self) -> type:
        return self._type

    def _map(self) -> np.ndarray:
        return np.arange(self._shift, self._shift + self._count_elems, dtype="int32")

    def _length(self) -> int:
        # coefficient vectors cover every column of the array's model made so far, at least
        # the array's own; the columns of other models would only make every vector (and a
        # product's square matrix) grow with each model the process has ever built
        made = self._total_created_variables if self._model_columns is None else self._model_columns.value
        return max(int(made), int(self._shift + self._count_elems))

    def _first_axis(self) -> int:
        return int(self._shape[0]) if len(self._shape) >= 1 else int(self._count_elems)

    def _rows(self, positions: np.ndarray) -> LinearExpressionsArr:
        k = positions.size
        rows = np.arange(k, dtype=np.int32)
        vals = np.ones((k,), dtype=np.float64)
        cols = positions.astype(np.int64) + self._shift
        return LinearExpressionsArr(linear_coefficients=csr_array((vals, (rows, cols)), shape=(len(rows), self._length())),
                                    is_init=True)

    def _one_axis(self):
        if DEBUG and len(self._shape) != 1:
            _refuse_index("Variable can only have one index")

    def __getitem__(self, item: Union[_IndexType, list, np.ndarray, Sequence[_IndexType]]
                    ) -> Union[LinearExpression, LinearExpressionsArr]:
        if _is_integer(item):
            self._one_axis()
            limit = self._first_axis() if len(self._shape) == 1 else int(self._count_elems)
            if not 0 <= item < limit:
                _refuse_index(str(item) + " is not a valid index")
            return LinearExpression(linear_coefficients=csr_array(
                (np.ones(1), (np.array([int(item) + self._shift]),)), shape=(self._length(),)))
        if isinstance(item, slice):
            self._one_axis()
            limit = self._first_axis() if len(self._shape) == 1 else int(self._count_elems)
            start, stop, step = item.indices(limit)
            return self._rows(np.arange(start, stop, step, dtype=np.int64))
        if isinstance(item, (list, np.ndarray)):
            return self._rows(self._positions(item))
        if isinstance(item, tuple):
            return self._tuple(item)
        _refuse_index("Undefined type " + str(type(item)) + " for indexing")

    def _positions(self, item) -> np.ndarray:
        """Row-major flat positions of a list, an index array or a full-shape boolean mask."""
        array = np.asarray(item)
        if isinstance(item, list) and len(item) == 0:
            array = np.zeros(0, dtype=np.int64)
        if np.issubdtype(array.dtype, np.bool_):
            if array.shape != tuple(self._shape):
                _refuse_index(str(item) + " is not a valid index")
            return np.flatnonzero(array)
        if not np.issubdtype(array.dtype, np.integer) or array.ndim != 1:
            _refuse_index(str(item) + " is not a valid index")
        if array.size and (array.min() < 0 or array.max() >= self._count_elems):
            _refuse_index(str(item) + " is not a valid index")
        return array.astype(np.int64)

    def _tuple(self, item: tuple):
        if len(item) != len(self._shape):
            _refuse_index("The dimension of the variable is " + str(len(self._shape)) + ", but " + str(len(item))
                          + " dimensions are obtained.")
        lists = []
        single = True
        for entry, size in zip(item, self._shape):
            if _is_integer(entry):
                if not 0 <= entry < size:
                    _refuse_index(str(entry) + " is not a valid index")
                lists.append([int(entry)])
            elif isinstance(entry, slice):
                single = False
                # an array without elements selects none (its other axes need not be listed)
                lists.append(list(range(*entry.indices(int(size)))) if self._count_elems else [])
            else:
                raise ValueError("Unsupported index type for multiindex: " + str(type(entry)))
        if len(lists) == 0:
            flat = np.zeros(1, dtype=np.int64)
        elif any(len(p) == 0 for p in lists):
            flat = np.zeros(0, dtype=np.int64)
        else:
            mesh = np.broadcast_arrays(*np.ix_(*lists))
            flat = np.ravel(np.ravel_multi_index(np.stack(mesh, axis=0), dims=tuple(self._shape)))
        if single:
            return LinearExpression(linear_coefficients=csr_array(
                (np.ones(flat.size), (flat + self._shift,)), shape=(self._length(),)))
        return self._rows(flat)

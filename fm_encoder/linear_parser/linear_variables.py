"""Loop indexes and the variables of a linear model as they appear in expression texts.

A `LinearVariable` is a block of consecutive solver columns laid out over
named dimensions, numbered column-major (the first index varies fastest):
item (a_1, ..., a_k) is column st_shift + sum_m shifts[m] * a_m.
"""
import itertools
from collections.abc import Sequence
from numbers import Integral

from .linear_expression import LinearVariableProxy
from .compiled_linear_expressions import CompiledLinearExpression
from ..core.fm_logger import *
from ..core.loop_index import index_class

Index = index_class(__name__)


class LinearVariable:

    def __init__(self, name, lo, hi, indexes, st_shift, type_var):
        self._name = name
        self._lo = lo
        self._hi = hi
        self._indexes = indexes
        self._st_shift = st_shift
        self._type = type_var
        self._shifts = []
        stride = 1
        for size in indexes.values():
            self._shifts.append(stride)
            stride *= size
        self._sizes = tuple(indexes.values())   # read with the strides, at construction

    @property
    def lo(self):
        return self._lo

    @property
    def hi(self):
        return self._hi

    @property
    def type(self):
        return self._type

    @property
    def shape(self):
        return tuple(self._indexes.values())

    @property
    def map(self):
        if 0 in self._indexes.values():
            return ()       # no items (product would first list every other dimension's values)
        return tuple(self._column(values) for values in itertools.product(*(range(s) for s in self._indexes.values())))

    def _column(self, values) -> int:
        column = self._st_shift
        for stride, value in zip(self._shifts, values):
            column += stride * value
        return column

    def __getitem__(self, items):
        # tuples and ints are tested by type first: the abstract Sequence test is slow
        kind = type(items)
        if kind is tuple or (kind is not int and isinstance(items, Sequence)):
            text = self._name + "(" + ",".join(map(str, items)) + ")"
        else:
            text = self._name + "(" + str(items) + ")"
        return LinearVariableProxy(text)

    def __call__(self, *values):
        sizes = self._sizes
        if len(values) != len(sizes):
            msg = ("Variable " + self._name + " has " + str(len(sizes)) + " indexes, but "
                   + str(len(values)) + " index values are given")
            log_e(msg)
            raise IndexError(msg)
        k = self._st_shift
        for value, size, stride in zip(values, sizes, self._shifts):
            if type(value) is not int and (isinstance(value, bool) or not isinstance(value, Integral)) \
                    or not 0 <= value < size:
                msg = ("Item " + self._name + str(tuple(values)) + ": index value " + repr(value)
                       + (" is not an integer in 0 ... " + str(size - 1) if size > 0 else
                          " names no item: the dimension has size 0, so the variable has no items"))
                log_e(msg)
                raise IndexError(msg)
            k += stride * value
        k = int(k)
        # a float coefficient: integer products of large factors would wrap; the
        # column is built when a row or target reads it, not for every item
        return CompiledLinearExpression._of_terms({k: 1.0}, k + 1)

"""Business variables over named dimensions, and symbolic loop indexes."""
import copy
import itertools
import typing as tp
from collections.abc import Sequence

from .expressions import VariableProxy
from ..core.loop_index import index_class

Index = index_class(__name__)


class Variable:
    """A block of consecutive item numbers from `st_shift`, laid out row-major over `indexes`."""

    def __init__(self, name, indexes, st_shift):
        self.name = name            # first part of every item text and map key
        self.indexes = indexes      # index name -> size, in dimension order (stored, not copied)
        self.st_shift = st_shift    # number of the first item
        sizes = list(indexes.values())
        products = list(itertools.accumulate(reversed(sizes), lambda a, b: a * b, initial=1))
        self.shifts = list(reversed(products[:-1]))  # row-major strides, last one 1

    def __getitem__(self, items):
        if isinstance(items, Sequence):
            text = ",".join(str(i) for i in items)
        else:
            text = str(items)
        return VariableProxy(f"{self.name}({text})")

    def __call__(self, *values):
        if len(values) != len(self.shifts) or not all(isinstance(v, int) for v in values):
            names = list(self.indexes)
            raise TypeError(f"Item {self.name}({','.join(map(str, values))}) of variable {self.name}: "
                            f"{len(names)} index value(s) ({', '.join(names)}) are expected, each an int, "
                            f"not {len(values)} ({', '.join(type(v).__name__ for v in values)})")
        for v, size in zip(values, self.indexes.values()):
            if not 0 <= v < size:
                raise IndexError(f"Item {self.name}({','.join(map(str, values))}) is outside the sizes "
                                 f"{list(self.indexes.values())} of variable {self.name}")
        return self.st_shift + sum(s * v for s, v in zip(self.shifts, values))

    @property
    def map(self):
        if 0 in self.indexes.values():
            return {}       # no items (product would first list every other dimension's values)
        return {f"{self.name}[{','.join(map(str, values))}]": self(*values)
                for values in itertools.product(*[range(s) for s in self.indexes.values()])}

    def copy(self):
        return Variable(self.name, copy.deepcopy(self.indexes), self.st_shift)

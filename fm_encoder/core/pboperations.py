"""Linear pseudo-Boolean expressions over 0/1 variables.

Trees of weighted variables (`PBVariable`), binary sums (`AddOp`) and n-ary
sums (`Sum`).  Every operation builds a new tree of the same shape; the terms
are read out left to right, never merged or sorted.
"""
from abc import ABC, abstractmethod
from numbers import Integral, Number

import palvex.zelkor_engine.pbct as pb

from .fm_logger import *


INT64_MIN, INT64_MAX = -2 ** 63, 2 ** 63 - 1


def check_int64(value, what):
    """The encoder counts weights and bounds in signed 64 bits."""
    if not INT64_MIN <= value <= INT64_MAX:
        msg = f"{what} {value} is beyond the signed 64-bit range of the encoder"
        log_e(msg)
        raise ValueError(msg)


def _factor(other, term):
    """The number that multiplies a term (an int for the engine's weights; other numbers fail
    later, in to_pb); anything else, another variable above all, is refused, since a product of
    variables is not a linear pseudo-Boolean function."""
    if isinstance(other, Number):
        return other
    name = getattr(other, "name", None)
    what = "the variable " + name if isinstance(name, str) else type(other).__name__ + " " + repr(other)
    msg = (f"A pseudo-Boolean term can only be multiplied by an int, not by {what}: a product of "
           f"variables is not a linear pseudo-Boolean function")
    log_e(msg)
    raise TypeError(msg)


class PBBaseOp(ABC):
    @abstractmethod
    def __neg__(self):
        pass

    @abstractmethod
    def __rmul__(self, other):
        pass

    @abstractmethod
    def to_pb(self):
        pass

    @abstractmethod
    def to_maxsat(self):
        pass

    def __add__(self, other):
        return AddOp(self, other)

    def __sub__(self, other):
        return AddOp(self, -other)


class PBVariable(PBBaseOp):
    def __init__(self, pb_var, name, coefficient=1):
        self.pb_var = pb_var            # PB variable number handed out by the manager, > 0
        self.name = name                # business variable name
        self.coefficient = coefficient  # weight of the term

    def __neg__(self):
        return PBVariable(self.pb_var, self.name, -self.coefficient)

    def __rmul__(self, other):
        return PBVariable(self.pb_var, self.name, _factor(other, self.name) * self.coefficient)

    def to_pb(self):
        if not isinstance(self.coefficient, Integral):
            # a float weight (2.5 * x, or a power such as 2 ** -1) has no pseudo-Boolean encoding
            msg = (f"Coefficient {self.coefficient!r} of variable '{self.name}' is a "
                   f"{type(self.coefficient).__name__}, not an int: the weights of a pseudo-Boolean constraint are ints")
            log_e(msg)
            raise TypeError(msg)
        check_int64(self.coefficient, f"Coefficient of variable '{self.name}':")
        return [pb.WeightedLit(self.pb_var, self.coefficient)]

    def to_maxsat(self):
        return [(self.pb_var, self.coefficient)]

    def __repr__(self):
        return f"Var(coeff: {self.coefficient}; pb num: {self.pb_var}; bx var: {self.name})"


class AddOp(PBBaseOp):
    def __init__(self, first_variable, second_variable):
        self.first_variable = first_variable
        self.second_variable = second_variable

    def __neg__(self):
        first = -self.first_variable
        return AddOp(first, -self.second_variable)

    def __rmul__(self, other):
        other = _factor(other, self)
        first = other * self.first_variable
        return AddOp(first, other * self.second_variable)

    def to_pb(self):
        return [*self.first_variable.to_pb(), *self.second_variable.to_pb()]

    def to_maxsat(self):
        return [*self.first_variable.to_maxsat(), *self.second_variable.to_maxsat()]

    def __repr__(self):
        return f"AddOp({self.first_variable}, {self.second_variable})"


class Sum(PBBaseOp):
    def __init__(self, *variables):
        self.variables = variables  # operands in term order

    def __neg__(self):
        return Sum(*[-v for v in self.variables])

    def __rmul__(self, other):
        other = _factor(other, self)
        return Sum(*[other * v for v in self.variables])

    def to_pb(self):
        result = []
        for v in self.variables:
            result.extend(v.to_pb())
        log_d("Sum to_pb result " + str(result))
        return result

    def to_maxsat(self):
        result = []
        for v in self.variables:
            result.extend(v.to_maxsat())
        return result

    def __repr__(self):
        return "Sum(" + ", ".join(str(v) for v in self.variables) + ")"

"""Linear and quadratic expressions written as texts over the variables of a linear model.

The text is evaluated later by the model, where each item call such as
x(0,2) yields a compiled expression.  A comparison attaches a border and
makes the expression final: it then takes part in no further arithmetic.
"""
from __future__ import annotations

import math
import typing as tp
from numbers import Integral, Real

from .._exceptions import FormulaError
from ..core.fm_logger import *
from ..core.loop_index import loop_values_text as _value_text
from ..core.tarvos_answers import log_and_raise as _refuse




class LinearExpression:

    def __init__(self, expression: str = ""):
        self._expression = expression
        self._lo = None
        self._hi = None

    @property
    def lo(self) -> tp.Optional[tp.Union[Integral, Real]]:
        return self._lo

    @property
    def hi(self) -> tp.Optional[tp.Union[Integral, Real]]:
        return self._hi

    def __str__(self) -> str:
        return self._expression

    def __bool__(self):
        # A chained comparison such as 0 <= e <= 5 would keep only its last part.
        _refuse(FormulaError, "A linear expression has no truth value: state each border of a chained "
                              "comparison on its own (or pass lo and hi to add_constraint)")

    def _check_borders(self):
        if self._lo is None and self._hi is None:
            return True
        _refuse(FormulaError, "It is forbidden to change the formula after setting the boundaries")

    def _other_text(self, other) -> tp.Optional[str]:
        if isinstance(other, (Integral, Real)):
            # The text is evaluated later, where nan and inf name nothing;
            # the solver takes finite coefficients only.
            try:
                finite = math.isfinite(float(other))
            except OverflowError:
                finite = False
            if not finite:
                _refuse(ValueError, "A coefficient or constant of a linear expression must be a finite number, not "
                        + repr(other))
            return format(other, "")
        if isinstance(other, LinearExpression):
            other._check_borders()
            return None
        _refuse(TypeError, "Type 'LinearExpression' is expected for left side of expression")

    def __pos__(self) -> LinearExpression:
        return LinearExpression("+(" + self._expression + ")")

    def __neg__(self) -> LinearExpression:
        return LinearExpression("-(" + self._expression + ")")

    def __add__(self, other: tp.Union[LinearExpression, Integral, Real]) -> LinearExpression:
        self._check_borders()
        text = self._other_text(other)
        return LinearExpression(self._expression + " + " + (str(other) if text is None else text))

    def __radd__(self, other: tp.Union[LinearExpression, Integral, Real]) -> LinearExpression:
        return self.__add__(other)

    def __sub__(self, other: tp.Union[LinearExpression, Integral, Real]) -> LinearExpression:
        self._check_borders()
        text = self._other_text(other)
        if text is None:
            return LinearExpression(self._expression + " - " + "(" + str(other) + ")")
        return LinearExpression(self._expression + " - " + text)

    def __rsub__(self, other: tp.Union[LinearExpression, Integral, Real]) -> LinearExpression:
        return (-self).__add__(other)

    def __mul__(self, other: tp.Union[Integral, Real, LinearExpression]) -> LinearExpression:
        self._check_borders()
        text = self._other_text(other)
        if text is None:
            return LinearExpression("(" + self._expression + ") * (" + str(other) + ")")
        return LinearExpression(text + " * (" + self._expression + ")")

    def __rmul__(self, other: tp.Union[LinearExpression, Integral, Real]) -> LinearExpression:
        return self.__mul__(other)

    def _bordered(self, other, lo: bool, hi: bool) -> LinearExpression:
        self._check_borders()
        if not isinstance(other, (Integral, Real)):
            _refuse(TypeError, "A border must be a number: argument 'other' of the comparison is "
                               + type(other).__name__)
        result = LinearExpression(self._expression)
        if lo:
            result._lo = other
        if hi:
            result._hi = other
        return result

    def __eq__(self, other: tp.Union[Integral, Real]) -> LinearExpression:
        return self._bordered(other, True, True)

    def __le__(self, other: tp.Union[Integral, Real]) -> LinearExpression:
        return self._bordered(other, False, True)

    def __ge__(self, other: tp.Union[Integral, Real]) -> LinearExpression:
        return self._bordered(other, True, False)

    __hash__ = None


class LinearVariableProxy(LinearExpression):

    def __init__(self, name: str) -> None:
        super().__init__(name)
        self._name = name

    def __repr__(self):
        return self._name


class Sum(LinearExpression):

    def __init__(self, expression: LinearExpression, **indexes) -> None:
        super().__init__()
        if not isinstance(expression, LinearExpression):
            _refuse(TypeError, "Type 'LinearExpression' is expected for variable 'expression'")
        expression._check_borders()
        clauses = " ".join("for " + name + " in " + _value_text(value) for name, value in indexes.items())
        self._expression = "CompiledSum([" + str(expression) + " " + clauses + "])"


class SumIt(LinearExpression):

    def __init__(self, expressions: tp.Sequence[LinearExpression]) -> None:
        super().__init__()
        if not isinstance(expressions, tp.Sequence):
            _refuse(TypeError, "Use an iterable sequence as SumIt input argument")
        if len(expressions) == 0:
            log_w("The input sequence has zero length")
        for element in expressions:
            if isinstance(element, LinearExpression):
                element._check_borders()
            else:
                _refuse(TypeError, "Variable 'expressions' must contain only objects of type 'LinearExpression'")
        self._expression = "CompiledSum([" + ", ".join(str(e) for e in expressions) + "])"

"""Constraint expressions as Python-syntax texts.

An `Expression` holds no tree, only a text that the model evaluates later
(or hands to the engine's formula encoder): operators splice the operands'
texts into fixed templates.  `soft` is True for pseudo-Boolean values (sums,
numbers, the `maxsat` form) and False for Boolean formulas and constraints.
"""
from __future__ import annotations

import typing as tp
from numbers import Integral

from ..core.fm_logger import *


def _refuse(msg: str):
    log_e(msg)
    raise TypeError(msg)


def _expr2bx(expr: Expression) -> str:
    return f"{expr}.to_bx()" if isinstance(expr, VariableProxy) else str(expr)


def _expr2pb(expr: Expression) -> str:
    return f"{expr}.to_pb()" if isinstance(expr, VariableProxy) else str(expr)


_NOT_EXPRESSION = "Type 'Expression' is expected for left side of expression"
_NOT_INT = "Type 'int' is expected for left side of expression"


class Expression:
    def __init__(self, expr: str = "", soft: bool = True) -> None:
        self._expr = expr   # Python-syntax text of the formula
        self._soft = soft   # True for a pseudo-Boolean value

    def __bool__(self):
        # `0 <= x <= 1` or `x != 5` would silently drop a comparison
        raise TypeError("An Expression has no truth value; "
                        "write one comparison per constraint and combine with &, |, ^")

    def __add__(self, other: Expression) -> Expression:
        if not isinstance(other, Expression):
            _refuse(_NOT_EXPRESSION)
        return Expression(_expr2pb(self) + " + " + _expr2pb(other), True)

    def __sub__(self, other: Expression) -> Expression:
        if not isinstance(other, Expression):
            _refuse(_NOT_EXPRESSION)
        return Expression(_expr2pb(self) + " - (" + _expr2pb(other) + ")", True)

    def __mul__(self, other: tp.Union[Integral, Expression]) -> Expression:
        if isinstance(other, Integral):
            return Expression(f"{other} * (" + _expr2pb(self) + ")", True)
        if isinstance(other, Expression):
            return Expression(self._expr + " * (" + _expr2pb(other) + ")", True)
        _refuse("Type 'Expression' or 'int' is expected for expression")

    def __rmul__(self, other: int) -> Expression:
        return self.__mul__(other)

    def __compare(self, other, comparator: str) -> Expression:
        if not isinstance(other, Integral):
            _refuse(_NOT_INT)
        return Expression("FormulaPB(" + _expr2pb(self) + f", pb.Comparator_type.{comparator}, {other}"
                          + ").to_bx(manager)", False)

    def __le__(self, other: Integral) -> Expression:
        return self.__compare(other, "LEQ")

    def __ge__(self, other: Integral) -> Expression:
        return self.__compare(other, "GEQ")

    def __eq__(self, other: Integral) -> Expression:
        return self.__compare(other, "BOTH")

    __hash__ = None

    def __boolean(self, other, function: str) -> Expression:
        if not isinstance(other, Expression):
            _refuse(_NOT_EXPRESSION)
        return Expression(f"bx.{function}([" + _expr2bx(self) + ", " + _expr2bx(other) + "])", False)

    def __and__(self, other: Expression) -> Expression:
        return self.__boolean(other, "and_s")

    def __or__(self, other: Expression) -> Expression:
        return self.__boolean(other, "or_s")

    def __xor__(self, other: Expression) -> Expression:
        return self.__boolean(other, "xor_s")

    def __invert__(self) -> Expression:
        return Expression("~(" + _expr2bx(self) + ")", False)

    def maxsat(self, minimization: bool) -> Expression:
        return Expression("FormulaPB(" + _expr2pb(self) + f", None, None).to_maxsat(manager, {minimization})",
                          True)

    @property
    def soft(self):
        return self._soft

    def __str__(self) -> str:
        return self._expr


class VariableProxy(Expression):
    """One cell of a business variable; its text names the cell, e.g. x(i,j + 1)."""

    def __init__(self, name: str) -> None:
        super().__init__(name)
        self.name = name

    def __repr__(self):
        return self.name


One = Expression("bx.one()", True)
Zero = Expression("bx.zero()", True)


def _loops(indexes: tp.Dict[str, tp.Any]) -> str:
    return " ".join(f"for {name} in {values}" for name, values in indexes.items())


class _Iterated(Expression):
    """The body repeated over index ranges given as keyword arguments, first one outermost."""
    _SOFT = False
    _HEAD = ""
    _CONVERT = staticmethod(_expr2bx)

    def __init__(self, expr: Expression, **indexes) -> None:
        super().__init__(soft=self._SOFT)
        if not isinstance(expr, Expression):
            _refuse("Type 'Expression' is expected for variable 'expression'")
        loops = _loops(indexes)
        self._expr = self._HEAD + "[" + self._CONVERT(expr) + " " + loops + "])"


class Sum(_Iterated):
    _SOFT, _HEAD, _CONVERT = True, "Sum(*", staticmethod(_expr2pb)


class And(_Iterated):
    _HEAD = "bx.and_s("


class Or(_Iterated):
    _HEAD = "bx.or_s("


class Xor(_Iterated):
    _HEAD = "bx.xor_s("


_NOT_ALL_EXPRESSIONS = "Variable 'expressions' must contain only objects of type 'Expression'"


class Equiv(Expression):
    def __init__(self, *expressions: Expression) -> None:
        super().__init__(soft=False)
        if not all(isinstance(e, Expression) for e in expressions):
            _refuse(_NOT_ALL_EXPRESSIONS)
        self._expr = "bx.eq_s([" + ", ".join(_expr2bx(e) for e in expressions) + "])"


class Implication(Expression):
    def __init__(self, if_expr: Expression, then_expr: Expression) -> None:
        super().__init__(soft=False)
        if not (isinstance(if_expr, Expression) and isinstance(then_expr, Expression)):
            _refuse("Type 'Expression' is expected for variables 'if_expr' and 'then_expr'")
        self._expr = "bx.impl_s(" + _expr2bx(if_expr) + ", " + _expr2bx(then_expr) + ")"


class IfThenElse(Expression):
    def __init__(self, if_expr: Expression, then_expr: Expression, else_expr: Expression) -> None:
        super().__init__(soft=False)
        if not all(isinstance(e, Expression) for e in (if_expr, then_expr, else_expr)):
            _refuse("Type 'Expression' is expected for variables 'if_expr', 'then_expr' and 'else_expr'")
        self._expr = ("bx.ite_s(" + _expr2bx(if_expr) + ", " + _expr2bx(then_expr) + ", "
                      + _expr2bx(else_expr) + ")")


class _OverSequence(Expression):
    """The elements of one sequence combined in one sum or n-ary operation."""
    _SOFT = False
    _HEAD = ""
    _CONVERT = staticmethod(_expr2bx)
    _LOG_NOT_SEQUENCE = False

    def __init__(self, expressions: tp.Sequence[Expression]) -> None:
        super().__init__(soft=self._SOFT)
        if not isinstance(expressions, tp.Sequence):
            msg = f"Use an iterable sequence as {type(self).__name__} input argument"
            if self._LOG_NOT_SEQUENCE:
                log_e(msg)
            raise TypeError(msg)
        if len(expressions) == 0:
            log_w("The input sequence has zero length")
        if not all(isinstance(e, Expression) for e in expressions):
            _refuse(_NOT_ALL_EXPRESSIONS)
        self._finish()
        self._expr = self._HEAD + "[" + ", ".join(self._CONVERT(e) for e in expressions) + "])"

    def _finish(self):
        pass


class SumIt(_OverSequence):
    _SOFT, _HEAD, _CONVERT, _LOG_NOT_SEQUENCE = True, "Sum(*", staticmethod(_expr2pb), True

    def _finish(self):
        self.ability_use_for_target = True


class AndIt(_OverSequence):
    _HEAD = "bx.and_s("


class OrIt(_OverSequence):
    _HEAD = "bx.or_s("


class XorIt(_OverSequence):
    _HEAD = "bx.xor_s("


def pow_expression(base: int, exp) -> Expression:
    return Expression(f"{base} ** {exp}", True)

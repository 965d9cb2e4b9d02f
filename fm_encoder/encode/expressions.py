"""Constraint expressions as Python-syntax texts.

An `Expression` holds no tree, only a text that the model evaluates later
(or hands to the engine's formula encoder): operators splice the operands'
texts into fixed templates.  `soft` is True for pseudo-Boolean values (sums,
numbers, the `maxsat` form) and False for Boolean formulas and constraints.
"""
from __future__ import annotations

import ast
import typing as tp
from numbers import Integral

from ..core.fm_logger import *
from ..core.loop_index import loop_values_text


def _refuse(msg: str):
    log_e(msg)
    raise TypeError(msg)


def _expr2bx(expr: Expression) -> str:
    return f"{expr}.to_bx()" if isinstance(expr, VariableProxy) else str(expr)


def _expr2pb(expr: Expression) -> str:
    return f"{expr}.to_pb()" if isinstance(expr, VariableProxy) else str(expr)


# operators that bind looser than *: a factor whose text has one of them on top keeps it only in brackets
_LOOSER_THAN_PRODUCT = (ast.Add, ast.Sub, ast.BitOr, ast.BitXor, ast.BitAnd, ast.LShift, ast.RShift)


def _factor_text(text: str) -> str:
    """The text of the number that multiplies a term (a power, or a sum of powers): bracketed when its
    outermost operation binds looser than *, so that 2 ** k + 3 ** k multiplies the term as a whole."""
    try:
        node = ast.parse(text, mode="eval").body
    except SyntaxError:
        return text
    loose = (isinstance(node, ast.BinOp) and isinstance(node.op, _LOOSER_THAN_PRODUCT)) or \
        isinstance(node, (ast.BoolOp, ast.Compare, ast.IfExp, ast.Lambda, ast.NamedExpr))
    return "(" + text + ")" if loose else text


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
            return Expression(_factor_text(self._expr) + " * (" + _expr2pb(other) + ")", True)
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


def _iterated(head: str, convert, expr, indexes: tp.Dict[str, tp.Any]) -> str:
    """The body repeated over the keyword ranges, first keyword outermost."""
    if not isinstance(expr, Expression):
        _refuse("Type 'Expression' is expected for variable 'expression'")
    loops = " ".join(f"for {name} in " + loop_values_text(values) for name, values in indexes.items())
    return head + "[" + convert(expr) + " " + loops + "])"


class Sum(Expression):
    def __init__(self, expr: Expression, **indexes) -> None:
        super().__init__(soft=True)
        self._expr = _iterated("Sum(*", _expr2pb, expr, indexes)


class And(Expression):
    def __init__(self, expr: Expression, **indexes) -> None:
        super().__init__(soft=False)
        self._expr = _iterated("bx.and_s(", _expr2bx, expr, indexes)


class Or(Expression):
    def __init__(self, expr: Expression, **indexes) -> None:
        super().__init__(soft=False)
        self._expr = _iterated("bx.or_s(", _expr2bx, expr, indexes)


class Xor(Expression):
    def __init__(self, expr: Expression, **indexes) -> None:
        super().__init__(soft=False)
        self._expr = _iterated("bx.xor_s(", _expr2bx, expr, indexes)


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


def _over_sequence(cls_name: str, head: str, convert, expressions, log_not_sequence: bool = False) -> str:
    """The elements of one sequence joined into one sum or n-ary operation."""
    if not isinstance(expressions, tp.Sequence):
        msg = f"Use an iterable sequence as {cls_name} input argument"
        if log_not_sequence:
            log_e(msg)
        raise TypeError(msg)
    if len(expressions) == 0:
        log_w("The input sequence has zero length")
    if not all(isinstance(e, Expression) for e in expressions):
        _refuse(_NOT_ALL_EXPRESSIONS)
    return head + "[" + ", ".join(convert(e) for e in expressions) + "])"


class SumIt(Expression):
    def __init__(self, expressions: tp.Sequence[Expression]) -> None:
        super().__init__(soft=True)
        text = _over_sequence("SumIt", "Sum(*", _expr2pb, expressions, log_not_sequence=True)
        self.ability_use_for_target = True
        self._expr = text


class AndIt(Expression):
    def __init__(self, expressions: tp.Sequence[Expression]) -> None:
        super().__init__(soft=False)
        self._expr = _over_sequence("AndIt", "bx.and_s(", _expr2bx, expressions)


class OrIt(Expression):
    def __init__(self, expressions: tp.Sequence[Expression]) -> None:
        super().__init__(soft=False)
        self._expr = _over_sequence("OrIt", "bx.or_s(", _expr2bx, expressions)


class XorIt(Expression):
    def __init__(self, expressions: tp.Sequence[Expression]) -> None:
        super().__init__(soft=False)
        self._expr = _over_sequence("XorIt", "bx.xor_s(", _expr2bx, expressions)


def _power_operand(value, exponent: bool) -> str:
    """The text of a base or an exponent of `**`, bracketed unless it reads as one operand there.

    `**` binds tighter than every other operator and than a leading sign, so a
    compound base or exponent written bare would change the power: 2 ** 2 * i is
    4 * i, not 4 ** i; i + 1 ** 2 is i + 1; -2 ** i is -(2 ** i). A name, a
    number, a call and an attribute stand as they are; an exponent may also
    carry a sign (2 ** -i)."""
    text = format(value, "")
    try:
        node = ast.parse(text, mode="eval").body
    except SyntaxError:
        return "(" + text + ")"
    if exponent and isinstance(node, ast.UnaryOp) and isinstance(node.op, (ast.USub, ast.UAdd)):
        node = node.operand
    if isinstance(node, (ast.Name, ast.Constant, ast.Call, ast.Attribute, ast.Subscript)):
        return text
    return "(" + text + ")"


def pow_expression(base: int, exp) -> Expression:
    return Expression(_power_operand(base, False) + " ** " + _power_operand(exp, True), True)

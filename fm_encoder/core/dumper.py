"""Instantiation of clause templates over `foralls` and writing into a clause storage.

A formula is a list of clause templates; each element text is a Python
expression that evaluates either to a signed literal number of a business
variable (an int) or to the name of an auxiliary variable (a str, negated by
"~").  Instance k of a formula owns the block of
shift_pb_variable + shift_bx_variable numbers starting at
S(k) = init_shift_variable + k * (shift_pb_variable + shift_bx_variable):
PB auxiliary i gets S(k) + i, Tseitin auxiliary j gets S(k) + shift_pb_variable + j.
"""
import typing as tp
import os
import sys
import builtins
from abc import ABC, abstractmethod
from dataclasses import dataclass, asdict
from functools import reduce
from operator import ior

import palvex.zelkor_engine as ze

from .fm_logger import *
from .._exceptions import FormulaError

# Templates are evaluated with these built-ins only.  Model texts are code
# and must never come from untrusted input; this only keeps the namespace
# to what clause and range texts need.
SAFE_BUILTINS: tp.Dict[str, tp.Any] = {name: getattr(builtins, name) for name in (
    "range", "len", "abs", "min", "max", "sum", "int", "bool", "list", "tuple",
    "enumerate", "zip", "reversed", "sorted", "divmod", "pow", "round", "str")}

_LIT_LIMIT = 2 ** 31 - 1


def forall_text(foralls: tp.Dict[str, tp.Any]) -> str:
    """The `for` clauses of a comprehension over the foralls, first one outermost."""
    return " ".join(f"for {name} in {values}" for name, values in foralls.items())


def count_instances(foralls: tp.Dict[str, tp.Any], eval_state: tp.Optional[tp.Dict[str, tp.Any]]) -> int:
    """Number of value combinations; a later range may use the names of earlier foralls."""
    return len(eval("[0 " + forall_text(foralls) + "]", restricted_namespace(eval_state)))


def reduce_ex(mappings) -> tp.Dict[str, int]:
    return reduce(ior, mappings, {})


def restricted_namespace(eval_state: tp.Optional[tp.Dict[str, tp.Any]]) -> tp.Dict[str, tp.Any]:
    """A new evaluation namespace: the given names plus the restricted built-ins."""
    namespace = dict(eval_state) if eval_state is not None else {}
    namespace["__builtins__"] = SAFE_BUILTINS
    return namespace


@dataclass
class DumpArgs:
    template_constraint: tp.Sequence[tp.Sequence[str]]
    weights: tp.Optional[tp.Sequence[int]]
    foralls: tp.Dict[str, tp.Sequence[int]]
    num_formula: int
    init_shift_variable: int
    shift_pb_variable: int
    shift_bx_variable: int
    offset_shift_for_formula: int
    eval_state: tp.Dict[str, tp.Any]
    cnf_stor: ze.wcnf_storage


class Dumper(ABC):
    __BXPR_AUX: str = "_bxpr_aux"
    __PBCT_AUX: str = "_pbct_aux"

    @classmethod
    @abstractmethod
    def dump(cls, dump_args: tp.Sequence[DumpArgs]):
        pass

    @staticmethod
    def __aux_index(name: str) -> int:
        text = name[name.rfind("_") + 1:]
        try:
            return int(text)
        except ValueError:
            msg = f"Auxiliary variable '{name}' has no integer index"
            log_e(msg)
            raise FormulaError(msg) from None

    @staticmethod
    def __print_all_formula(temp_cnf: tp.Sequence[tp.Sequence[tp.Union[int, str]]],
                            weights: tp.Optional[tp.Sequence[int]],
                            num_formula: int,
                            init_shift_variable: int,
                            shift_pb_variable: int,
                            shift_bx_variable: int,
                            offset_shift_formulas: int,
                            mapping: tp.Dict[str, int],
                            cnf_stor: ze.wcnf_storage) -> None:
        # Every clause of the formula is built and checked before the first
        # one is written: a refused formula leaves the storage untouched.
        pbct, bxpr = Dumper.__PBCT_AUX, Dumper.__BXPR_AUX
        block = shift_pb_variable + shift_bx_variable
        built = []
        new_map = {}
        # Every instance names the same auxiliaries: each name is read and
        # checked once, at its first occurrence.
        parsed_names = {}
        for k, instance in enumerate(temp_cnf):
            start = init_shift_variable + k * block
            for p, clause in enumerate(instance):
                weight = 0 if weights is None else weights[p]
                literals = []
                for element in clause:
                    if not isinstance(element, str):
                        if isinstance(element, bool) or not isinstance(element, int) \
                                or element == 0 or abs(element) > _LIT_LIMIT:
                            msg = f"Clause element {element!r} of formula {num_formula} is not a literal"
                            log_e(msg)
                            raise FormulaError(msg)
                        literals.append(element)
                        continue
                    parsed = parsed_names.get(element)
                    if parsed is None:
                        if "~" in element:
                            sign, name = -1, element[1:]
                        else:
                            sign, name = 1, element
                        if pbct in name:
                            kind, offset, size = pbct, 0, shift_pb_variable
                        elif bxpr in name:
                            kind, offset, size = bxpr, shift_pb_variable, shift_bx_variable
                        else:
                            # the warning of its own, then the refusal: such an element has no
                            # number, and a literal 0 would end the clause in the storage
                            log_w("Index is not pbct or bxpr")
                            msg = f"Index is not pbct or bxpr: '{element}' in formula {num_formula}"
                            log_e(msg)
                            raise FormulaError(msg)
                        index = Dumper.__aux_index(name)
                        if not 0 <= index < size:
                            msg = (f"Index of '{name}' is outside the {kind[1:5]} block of formula {num_formula} "
                                   f"(size {size})")
                            log_e(msg)
                            raise FormulaError(msg)
                        parsed = parsed_names[element] = (sign, kind, offset, index)
                    sign, kind, offset, index = parsed
                    map_name = f"{kind}[{num_formula},{k},{index}]"
                    number = start + offset + index
                    known = mapping.get(map_name, new_map.get(map_name))
                    if known is not None and known != number:
                        log_w("Bad index for " + kind[1:5])
                    if number > _LIT_LIMIT:
                        msg = f"Auxiliary number {number} of formula {num_formula} exceeds the literal range"
                        log_e(msg)
                        raise FormulaError(msg)
                    new_map[map_name] = number
                    literals.append(sign * number)
                literals.sort(key=abs)
                built.append((literals, weight))
        mapping.update(new_map)
        if cnf_stor is None:
            return
        # One call hands all clauses of the formula to the storage.
        if weights is None:
            cnf_stor.add_hard_clauses([literals for literals, _ in built])
        else:
            # a soft term of weight 0 costs nothing and is not written
            kept = [(literals, weight) for literals, weight in built if weight != 0]
            cnf_stor.add_soft_clauses([literals for literals, _ in kept], [weight for _, weight in kept])

    @staticmethod
    def _dump_cnf(a: DumpArgs) -> tp.Dict[str, int]:
        mapping = {}
        if a.cnf_stor is None:
            return mapping
        if a.weights is not None and len(a.weights) < len(a.template_constraint):
            msg = (f"Formula {a.num_formula} has {len(a.template_constraint)} clauses "
                   f"but {len(a.weights)} weights")
            log_e(msg)
            raise FormulaError(msg)
        list_str_clauses = ["[" + ",".join(clause) + "]" for clause in a.template_constraint]
        fors = forall_text(a.foralls)
        cnf_str = "[[" + ",".join(list_str_clauses) + "] " + fors + "]"
        temp_cnf = eval(cnf_str, restricted_namespace(a.eval_state))
        Dumper.__print_all_formula(temp_cnf, a.weights, a.num_formula, a.init_shift_variable,
                                   a.shift_pb_variable, a.shift_bx_variable, a.offset_shift_for_formula,
                                   mapping, a.cnf_stor)
        return mapping


class One2OneDumper(Dumper):
    @classmethod
    def dump(cls, list_dump_args: tp.Sequence[DumpArgs]) -> tp.Dict[str, int]:
        mappings = []
        for a in list_dump_args:
            mappings.append(cls._dump_cnf(a))
        return reduce_ex(mappings)

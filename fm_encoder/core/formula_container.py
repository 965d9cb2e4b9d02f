"""Hard constraints, soft formulas and the target of one model, dumped into one storage.

Every formula is a clause template in conjunctive normal form over model
variables (texts with "(") and auxiliary variables (marker names).  It is
instantiated once per combination of its `foralls` values; each instance owns
its own block of auxiliary numbers, and the blocks of all formulas (the
target's included) are consecutive and disjoint, starting after the model's
items.
"""
import math
import typing as tp
from functools import reduce
from operator import mul
from numbers import Integral

import palvex.zelkor_engine as ze
import palvex.zelkor_engine.bxpr as bx

from .dumper import DumpArgs, One2OneDumper, reduce_ex, count_instances
from .fm_logger import *
from .._exceptions import FormulaError


def reservation_instances(record: DumpArgs) -> int:
    return count_instances(record.foralls, record.eval_state)


def weight_limit_above(total: int, max_weight: float) -> float:
    """The weight limit for soft weights that add up to `total` - 1. The storage keeps weights and
    the limit as doubles, and a soft clause whose weight reaches the limit counts as hard: the limit
    is the least double that is not below `total` and lies above the largest stored weight, so that
    rounding (weights beyond 2^53) never turns a soft clause into a hard one."""
    limit = float(total)
    if limit < total:
        limit = math.nextafter(limit, math.inf)
    if limit <= max_weight:
        limit = math.nextafter(max_weight, math.inf)
    return limit


def _refuse(exc_type, msg: str):
    log_e(msg)
    raise exc_type(msg)


class FormulaContainer:
    def __init__(self, target_variables, shift_target_variable: int):
        if isinstance(shift_target_variable, bool) or not isinstance(shift_target_variable, Integral) \
                or shift_target_variable < 0:
            _refuse(TypeError, f"FormulaContainer: shift_target_variable must be a non-negative int, "
                               f"not {shift_target_variable!r}")
        self._target_variables = target_variables            # model variables by name (not copied)
        self._cur_init_shift_variable = int(shift_target_variable)  # first number of the next block
        self._num_formula = 0                  # formulas added (target included); next num_formula
        self._num_clauses = 0                  # clauses written by hard and soft formulas
        self._target_num_clauses = 0           # clauses of the current target
        self._cur_index_hard_constr = 0        # hard groups merged so far
        self._cur_index_soft_constr = 0        # soft groups merged so far
        self._cur_count_clauses_hard_constraints = 0   # clauses of the pending hard group
        self._cur_count_clauses_soft_constraints = 0   # clauses of the pending soft group
        self._list_hard_constraint_dump_args = []      # pending hard group
        self._list_soft_constraint_dump_args = []      # pending soft group
        self._pending_hard_mappings = []               # auxiliary maps of the pending hard group
        self._pending_soft_mappings = []               # auxiliary maps of the pending soft group
        self._cnf_stor = self.__create_cnf_storage()   # merged hard and soft clauses
        self._mappings = [v.map for v in target_variables.values()]
        self._target_dump_args: tp.Optional[DumpArgs] = None   # the current target, kept apart
        self._target_mapping: tp.Dict[str, int] = {}
        self._built_stor: tp.Optional[ze.wcnf_storage] = None  # storage of the latest build
        self.hard_weight = 1                   # 1 + every soft weight, every instance counted

    @property
    def mapping(self) -> tp.Dict[str, int]:
        return reduce_ex(self._mappings + [self._target_mapping])

    @property
    def num_clauses(self) -> int:
        return self._num_clauses

    def cnf_storage(self) -> tp.Optional[ze.wcnf_storage]:
        return self._built_stor if self._built_stor is not None else self._cnf_stor

    # ---- intake -------------------------------------------------------------------------------

    def add_hard_constraint(self, template_constraint: bx.BaseExpr, foralls: tp.Dict[str, tp.Sequence[int]],
                            shift_pb_variable: int, shift_bx_variable: int) -> None:
        record, reservation, count, mapping = self.__inner_add_constraint(
            template_constraint, None, foralls, shift_pb_variable, shift_bx_variable)
        self.__dump_hard_constraints()
        self._list_hard_constraint_dump_args.append(record)
        self._pending_hard_mappings.append(mapping)
        self._cur_count_clauses_hard_constraints += count
        self._cur_init_shift_variable += reservation
        self._num_clauses += count
        self._num_formula += 1

    def add_soft_formula(self, template_constraint: bx.BaseExpr, weights: tp.Sequence[int],
                         foralls: tp.Dict[str, tp.Sequence[int]], shift_pb_variable: int,
                         shift_bx_variable: int) -> None:
        if isinstance(weights, (str, bytes)) or not isinstance(weights, tp.Sequence):
            _refuse(TypeError, f"Weights of a soft formula must be a sequence of ints, not {weights!r}")
        for w in weights:
            if isinstance(w, bool) or not isinstance(w, Integral):
                _refuse(TypeError, f"Weight {w!r} of a soft formula is not an int")
            if w < 0:
                _refuse(ValueError, f"Weight {w} of a soft formula is negative")
            if float(w) != w:
                _refuse(ValueError, f"Weight {w} of a soft formula is not exact as a double, the storage's "
                                    f"weight type (it would become {int(float(w))})")
        weights = [int(w) for w in weights]
        record, reservation, count, mapping = self.__inner_add_constraint(
            template_constraint, weights, foralls, shift_pb_variable, shift_bx_variable)
        self.__dump_soft_constraints()
        self.hard_weight += sum(weights) * reservation_instances(record)
        self._list_soft_constraint_dump_args.append(record)
        self._pending_soft_mappings.append(mapping)
        self._cur_count_clauses_soft_constraints += count
        self._cur_init_shift_variable += reservation
        self._num_clauses += count
        self._num_formula += 1

    def add_target_constraint(self, template_constraint: bx.BaseExpr, foralls: tp.Dict[str, tp.Sequence[int]],
                              shift_pb_variable: int, shift_bx_variable: int) -> None:
        """Sets the target; it replaces an earlier target, whose clauses leave the next build."""
        record, reservation, count, mapping = self.__inner_add_constraint(
            template_constraint, None, foralls, shift_pb_variable, shift_bx_variable)
        self._target_dump_args = record
        self._target_mapping = mapping
        self._target_num_clauses = count
        self._cur_init_shift_variable += reservation
        self._num_formula += 1

    def reset_target(self) -> None:
        """Drops the target; the storage of the latest build stays as it was built."""
        self._target_dump_args = None
        self._target_mapping = {}
        self._target_num_clauses = 0

    # ---- building -----------------------------------------------------------------------------

    def build_cnf_formula(self, name_formula: str):
        self.__dump_hard_constraints()
        stor = self.__create_cnf_storage()
        stor.merge(self._cnf_stor)
        if self._target_dump_args is not None:
            stor.merge(self._target_dump_args.cnf_stor)
        self.__set_header(stor, name_formula, stor.get_hard_clauses_count())

    def build_wcnf_formula(self, name_formula: str):
        self.__dump_hard_constraints()
        self.__dump_soft_constraints()
        stor = self.__create_cnf_storage()
        stor.merge(self._cnf_stor)
        self.__set_header(stor, name_formula, stor.get_all_clauses_count())
        stor.set_weight_limit(weight_limit_above(self.hard_weight, stor.get_max_weight()))

    def __set_header(self, stor: ze.wcnf_storage, name_formula: str, clause_count: int) -> None:
        stor.set_model_name(name_formula)
        stor.set_variable_count(max(self.mapping.values()))
        stor.set_clause_count(clause_count)
        self._built_stor = stor

    # ---- private ------------------------------------------------------------------------------

    def __inner_add_constraint(self, template_constraint: bx.BaseExpr, weights: tp.Optional[tp.Sequence[int]],
                               foralls: tp.Dict[str, tp.Sequence[int]], shift_pb_variable: int,
                               shift_bx_variable: int) -> tp.Tuple[DumpArgs, int, int, tp.Dict[str, int]]:
        """Prepares and dumps one formula into a storage of its own; changes nothing in the container."""
        for name, value in (("shift_pb_variable", shift_pb_variable), ("shift_bx_variable", shift_bx_variable)):
            if isinstance(value, bool) or not isinstance(value, Integral) or value < 0:
                _refuse(TypeError, f"{name} must be a non-negative int, not {value!r}")
        clauses = self.__bx2list_clauses(template_constraint)
        if weights is not None and len(weights) != len(clauses):
            _refuse(FormulaError, f"A soft formula of {len(clauses)} clauses has {len(weights)} weights")
        record = DumpArgs(template_constraint=clauses,
                          weights=weights,
                          foralls=self.__check_foralls(foralls),
                          num_formula=self._num_formula,
                          init_shift_variable=self._cur_init_shift_variable,
                          shift_pb_variable=int(shift_pb_variable),
                          shift_bx_variable=int(shift_bx_variable),
                          offset_shift_for_formula=0,
                          eval_state={name: v.copy() for name, v in self._target_variables.items()},
                          cnf_stor=self.__create_cnf_storage())
        instances = reservation_instances(record)
        mapping = One2OneDumper.dump([record])
        return (record, instances * (record.shift_pb_variable + record.shift_bx_variable),
                record.cnf_stor.get_all_clauses_count(), mapping)

    @staticmethod
    def __check_foralls(foralls) -> tp.Dict[str, tp.Any]:
        """A copy of the foralls: ranges and texts stay, other value sequences become int lists."""
        if not isinstance(foralls, dict):
            _refuse(TypeError, f"foralls must be a dict of index names to values, not {type(foralls).__name__}")
        checked = {}
        for name, values in foralls.items():
            if not isinstance(name, str) or not name.isidentifier():
                _refuse(TypeError, f"Forall name {name!r} is not an identifier")
            if not isinstance(values, (str, range)):
                try:
                    values = list(values)
                except TypeError:
                    _refuse(TypeError, f"Values of forall '{name}' are not a sequence of ints")
                if not all(isinstance(v, Integral) and not isinstance(v, bool) for v in values):
                    _refuse(TypeError, f"Values of forall '{name}' are not a sequence of ints")
                values = [int(v) for v in values]
            checked[name] = values
        return checked

    def __flush(self, records: tp.List[DumpArgs], mappings: tp.List[tp.Dict[str, int]], count: int) -> bool:
        """Merges a pending group with clauses into the storage; False when the group stays pending."""
        if count <= 0:
            return False
        self._mappings.append(reduce_ex(mappings))
        self.__cnf_stor_merge(records)
        records.clear()
        mappings.clear()
        return True

    def __dump_hard_constraints(self) -> None:
        if self.__flush(self._list_hard_constraint_dump_args, self._pending_hard_mappings,
                        self._cur_count_clauses_hard_constraints):
            self._cur_index_hard_constr += 1
            self._cur_count_clauses_hard_constraints = 0

    def __dump_soft_constraints(self) -> None:
        if self.__flush(self._list_soft_constraint_dump_args, self._pending_soft_mappings,
                        self._cur_count_clauses_soft_constraints):
            self._cur_index_soft_constr += 1
            self._cur_count_clauses_soft_constraints = 0

    @staticmethod
    def __bx2list_clauses(bx_clauses) -> tp.Sequence[tp.Sequence[str]]:
        def parsing_clause(clause) -> tp.Sequence[str]:
            def element(t: str) -> str:
                return t.replace("~", "-") if "(" in t else "'" + t + "'"

            if isinstance(clause, bx.Or):
                return [element(str(lit)) for lit in clause.get_args()]
            return [element(clause if isinstance(clause, str) else str(clause))]

        if isinstance(bx_clauses, bx.One):
            return []
        if isinstance(bx_clauses, bx.Zero):
            _refuse(FormulaError, "The formula is a contradiction")
        if isinstance(bx_clauses, bx.And):
            return [parsing_clause(c) for c in bx_clauses.get_args()]
        return [parsing_clause(bx_clauses)]

    def __create_cnf_storage(self):
        return ze.wcnf_storage()

    def __cnf_stor_merge(self, list_dump_args: tp.Sequence[DumpArgs]) -> None:
        for a in list_dump_args:
            if a.cnf_stor is not None:
                self._cnf_stor.merge(a.cnf_stor)

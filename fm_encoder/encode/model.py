"""The model of the modelling interface: variables, constraints, soft constraints or a target, builds.

Two back ends, fixed at construction:
- container (default): constraint texts are evaluated here as templates over
  symbolic indexes, Tseitin-transformed and handed with their foralls to a
  `FormulaContainer`, which instantiates and numbers them;
- encoder (`use_formula_encoder`): the texts go unchanged to the engine's
  formula encoder.
Either way a build hands the storage and a witness interpreter to the engine manager.
"""
import keyword
import traceback
import re
import typing as tp
from functools import reduce
from operator import mul
from numbers import Integral
from datetime import datetime

import palvex.zelkor_engine as ze
import palvex.zelkor_engine.bxpr as bx
import palvex.zelkor_engine.pbct as pb

from .variables import Variable, Index
from .expressions import Expression
from ..core.formula_container import FormulaContainer
from ..core.dumper import restricted_namespace
from ..core import pboperations, formulapb, manager, variable
from .._exceptions import VariableError, FormulaError, TargetError, BuildError
from ..core.fm_logger import log_e, log_w, log_i, log_d, log_t


def _refuse(exc_type, msg: str):
    log_e(msg)
    raise exc_type(msg)


def _is_int(value) -> bool:
    return isinstance(value, Integral) and not isinstance(value, bool)


class Model:
    """Main class of pseudo-boolean model"""

    __EXPRESSION_FORMULA_RE = re.compile(r"(.*),\sline\s(\d+),(.*)\n(.*)")
    __BXPR_AUX = "_bxpr_aux"
    __PBCT_AUX = "_pbct_aux"
    __DUMMY_VAR = "dummy_var"
    # names of the evaluation namespace; a variable or index of that name would hide them
    __NAMESPACE_NAMES = ("Sum", "FormulaPB", "bx", "pb", "manager")

    def __init__(self, zmanager: ze.manager, name: str, use_formula_encoder: bool = False):
        self._zelkor_manager = zmanager
        self._model_name = name
        self._use_formula_encoder = use_formula_encoder
        log_i(" python version : " + ze.get_python_version())
        log_i("     model name : " + str(self._model_name))
        log_i("           zkfe : " + str(self._use_formula_encoder))
        self._formula_encoder = None     # engine formula encoder, made on first need
        self._formula_container = None   # FormulaContainer, made by the first formula
        self._used_vars = set()          # variable names of the container back end
        self._encoder_vars = set()       # variable names declared to the formula encoder
        self._manager = manager.Manager()
        self._variables = {}             # container back end: name -> Variable
        self._indexes = {}               # name -> Index
        self._formulas_dir = {"Sum": pboperations.Sum, "FormulaPB": formulapb.FormulaPB,
                              "bx": bx, "pb": pb, "manager": self._manager}
        self._shift_target_variable = 0  # items created so far; next free item number (container)
        self._is_wcnf = None             # None: neither; False: target (CNF); True: soft (WCNF)
        self._template_target = None
        self._start_time = datetime.now()
        if not self._use_formula_encoder:
            self.create_variables(self.__DUMMY_VAR, d=1)

    def get_name(self) -> str:
        return self._model_name

    @property
    def use_target(self):
        """Is the target set in the model"""
        return self._is_wcnf is not None and not self._is_wcnf

    def __init_formula_container(self) -> None:
        if self._formula_container is None:
            self._formula_container = FormulaContainer(self._variables, self._shift_target_variable)

    def __init_formula_encoder(self) -> None:
        if self._formula_encoder is None:
            self._formula_encoder = self._zelkor_manager.create_formula_encoder(self._model_name)

    # ---- variables and indexes ----------------------------------------------------------------

    def create_variables(self, name: str, **dims) -> Variable:
        if not isinstance(name, str):
            _refuse(TypeError, f"Variable name must be a str, not {type(name).__name__}")
        if not name or not (name.isalpha() or name == self.__DUMMY_VAR):
            _refuse(ValueError, "Variable must have a non-empty name containing only letters")
        if name in self.__NAMESPACE_NAMES:
            _refuse(VariableError, f"Name '{name}' is reserved by the model. Change the name to a valid one")
        for dim, size in dims.items():
            if not _is_int(size):
                _refuse(TypeError, f"Size of dimension '{dim}' of variable {name} must be an int, not {size!r}")
            if size <= 0:
                _refuse(ValueError, f"Size of dimension '{dim}' of variable {name} must be positive, not {size}")
        if name in self._used_vars or name in self._encoder_vars:
            _refuse(VariableError, "Variable named " + name + " is already in use")
        sizes = [int(s) for s in dims.values()]
        dims = dict(zip(dims.keys(), sizes))
        if self._use_formula_encoder:
            self.__init_formula_encoder()
            self._formula_encoder.create_variables(name, sizes)
            self._encoder_vars.add(name)
            result = Variable(name, dims, 0)
        else:
            if self._formula_container is not None:
                # the container has numbered auxiliaries from the item total on
                _refuse(VariableError, "Variable named " + name +
                        " cannot be created after the first constraint, soft constraint or target")
            self._used_vars.add(name)
            self._manager.registration_generator_variables(name)
            result = Variable(name, dims, self._shift_target_variable)
            self._variables[name] = result
        count = reduce(mul, dims.values(), 1)
        self._shift_target_variable += count
        log_i("    add new var : " + name + str(dims) + " = [" + str(count) + "]")
        self._start_time = datetime.now()
        return result

    def get_indexes(self, indexes):
        if len(indexes) == 0:
            _refuse(ValueError, "The indexes parameter must contain a non-empty sequence of index names")
        result = []
        for index_name in indexes:
            if index_name in (self.__BXPR_AUX, self.__PBCT_AUX):
                _refuse(VariableError, "Names '" + self.__BXPR_AUX + "' and '" + self.__PBCT_AUX +
                        "' are reserved. Change the name to a valid one")
            if not isinstance(index_name, str):
                _refuse(TypeError, f"Index name must be a str, not {type(index_name).__name__}")
            if not index_name.isidentifier() or keyword.iskeyword(index_name):
                _refuse(ValueError, f"Index name '{index_name}' is not a Python identifier")
            if index_name in self.__NAMESPACE_NAMES:
                _refuse(VariableError, f"Name '{index_name}' is reserved by the model. "
                                       "Change the name to a valid one")
            if index_name in self._used_vars:
                _refuse(VariableError, "Index named " + index_name + " is already in use")
            index = Index(index_name)
            self._indexes[index_name] = index
            result.append(index)
        return result if len(result) > 1 else result[0]

    def get_var_index(self, var: int) -> int:
        return var

    # ---- constraints --------------------------------------------------------------------------

    @staticmethod
    def __check_foralls(foralls: tp.Dict[str, tp.Any]) -> tp.Dict[str, tp.Sequence[int]]:
        """The foralls with every value an int sequence: ranges stay, others become lists."""
        checked = {}
        for name, values in foralls.items():
            if isinstance(values, range):
                checked[name] = values
                continue
            if isinstance(values, (str, bytes, dict, set)) or not hasattr(values, "__iter__"):
                _refuse(TypeError, f"Values of forall '{name}' must be a sequence of ints")
            values = list(values)
            if not all(_is_int(v) for v in values):
                _refuse(TypeError, f"Values of forall '{name}' must be a sequence of ints")
            checked[name] = [int(v) for v in values]
        return checked

    def __evaluate(self, text: str):
        namespace = self._formulas_dir | self._indexes | self._manager.name2genvar
        return eval(text, restricted_namespace(namespace))

    def __transformed(self, text: str, what: str):
        """The text evaluated and Tseitin-transformed, with its PB and Tseitin auxiliary counts."""
        template = self.__evaluate(text)
        if isinstance(template, variable.Variable):
            template = template.to_bx()
        if not isinstance(template, bx.BaseExpr):
            _refuse(FormulaError, f"The {what} does not evaluate to a Boolean formula: {text}")
        template = template.tseytin(self._manager.bx_context, self.__BXPR_AUX)
        shift_pb_variable = self._manager.cnt_pbvar
        aux = [int(str(v).rsplit("_", 1)[1]) for v in template.support() if self.__BXPR_AUX in str(v)]
        return template, shift_pb_variable, max(aux, default=-1) + 1

    def __caller_line(self):
        entry = traceback.format_stack(limit=4)[0]
        found = self.__EXPRESSION_FORMULA_RE.match(entry)
        if found is None:
            return "<unknown>", "?"
        return found.group(4).strip(), found.group(2).strip()

    def add_constraint(self, constraint: Expression, **foralls: tp.Sequence[int]) -> None:
        if not isinstance(constraint, Expression):
            _refuse(TypeError, "Variable 'constraint' must contain only objects of type 'Expression'")
        if self._is_wcnf is not None:
            _refuse(TargetError, "Soft constraint has already been defined" if self._is_wcnf
                    else "Target has already been defined")
        foralls = self.__check_foralls(foralls)
        log_d("     constraint : " + str(constraint) + "___" + str(foralls))
        if self._use_formula_encoder:
            self.__init_formula_encoder()
            self._formula_encoder.add_constraint(str(constraint), "Foralls: " + str(foralls))
        else:
            self.__fill_hard_constraint(constraint, foralls)

    def __fill_hard_constraint(self, constraint, foralls) -> None:
        self.__init_formula_container()
        try:
            template, shift_pb_variable, shift_bx_variable = self.__transformed(str(constraint), "constraint")
            log_t("Enumerating hard utility variables")
            if isinstance(template, bx.Zero):
                formula_str, line_val = self.__caller_line()
                _refuse(FormulaError, "Contradiction was detected in formula " + formula_str + ", line " + line_val)
            if isinstance(template, bx.One):
                formula_str, line_val = self.__caller_line()
                log_w("Redundant constraint was detected in formula " + formula_str + ", line " + line_val)
                return
            self._formula_container.add_hard_constraint(template, foralls, shift_pb_variable, shift_bx_variable)
        finally:
            self._manager.reset()

    def add_soft_constraint(self, constraint: Expression, weight: int = 1, minimization: bool = False,
                            **foralls: tp.Sequence[int]) -> None:
        if self._is_wcnf is not None and not self._is_wcnf:
            _refuse(FormulaError, "Current model already works with CNF")
        if not isinstance(constraint, Expression):
            _refuse(TypeError, "Variable 'constraint' must contain only objects of type 'Expression'")
        if not constraint.soft:
            _refuse(FormulaError, "Input constraint cannot be converted to a soft constraints")
        if not _is_int(weight):
            _refuse(TypeError, f"Weight of a soft constraint must be an int, not {weight!r}")
        foralls = self.__check_foralls(foralls)
        if self._use_formula_encoder:
            self.__init_formula_encoder()
            self._is_wcnf = True
            self._formula_encoder.add_soft_constraint(str(constraint), "Foralls: " + str(foralls),
                                                      int(weight), minimization)
        else:
            self.__fill_soft_constraint(constraint, int(weight), minimization, foralls)

    def __fill_soft_constraint(self, constraint, weight, minimization, foralls) -> None:
        self.__init_formula_container()
        try:
            template = (weight * constraint).maxsat(minimization)
            log_d("Building soft constraint: " + str(constraint))
            template, weights = self.__evaluate(str(template))
            self._formula_container.add_soft_formula(template, weights, foralls, 0, 0)
            self._is_wcnf = True
        finally:
            self._manager.reset()

    # ---- target -------------------------------------------------------------------------------

    def add_target(self, target) -> None:
        if self._is_wcnf:
            _refuse(FormulaError, "Current model already works with WCNF")
        if self._use_formula_encoder:
            self.__init_formula_encoder()
            self._formula_encoder.add_target(str(target))
        else:
            self.__fill_target(target)

    def __fill_target(self, target) -> None:
        if not (isinstance(target, Expression) and target.soft):
            _refuse(TargetError, "Target is not a pseudo-boolean function without border")
        self.__init_formula_container()
        if self.use_target:
            log_w("Target already used")
        self.__reset_target()
        self._template_target = target
        self._is_wcnf = False

    def __reset_target(self) -> None:
        if self.use_target:
            self._template_target = None

    def __build_target(self, border: int, minimization: bool) -> None:
        self.__init_formula_container()
        target = self._template_target <= border if minimization else self._template_target >= border
        log_i("Building target")
        try:
            target_constraint, shift_pb_variable, shift_bx_variable = self.__transformed(str(target), "target")
            log_d("Enumerating target utility variables")
            if isinstance(target_constraint, bx.Zero):
                _refuse(FormulaError, "Contradiction was detected in target")
            if isinstance(target_constraint, bx.One):
                log_w("Redundant constraint was detected in target")
                return
            self._formula_container.add_target_constraint(target_constraint, {}, shift_pb_variable,
                                                          shift_bx_variable)
        finally:
            self._manager.reset()

    # ---- builds -------------------------------------------------------------------------------

    def __target_count_text(self) -> str:
        return ">; Target variables = " + str(self._shift_target_variable - 1)

    def __generate_by_encoder(self):
        self.__init_formula_encoder()
        if not self._formula_encoder.generate_cnf():
            _refuse(BuildError, "The formula encoder could not generate the clauses of model " + self._model_name)
        storage = self._formula_encoder.get_cnf_storage()
        # The encoder's header counts the variables its clauses use; a declared
        # variable that no clause holds must still have a value in the witness,
        # or the interpreter cannot read the model back.
        mapping = self._formula_encoder.get_var_mapping()
        declared = max(mapping.get_var_map().values(), default=0) if mapping is not None else 0
        if storage is not None and declared > storage.get_variable_count():
            storage.set_variable_count(declared)
        return storage

    def __check_container(self) -> None:
        if self._formula_container is None:
            _refuse(BuildError, "The model doesn't contain any formula container")

    def build_cnf(self, border: tp.Optional[int] = None, minimization: tp.Optional[bool] = None) -> bool:
        if self._is_wcnf:
            _refuse(BuildError, "This expression is defined for WCNF format")
        if self.use_target:
            if border is None or minimization is None:
                _refuse(BuildError, "Border or minimization arguments are not defined, but target is set")
            if not _is_int(border):
                _refuse(TypeError, f"Border of the target must be an int, not {border!r}")
            self.__build_target(int(border), minimization)
        log_i("      CNF build : started. Model <" + str(self._model_name) + self.__target_count_text())
        if self._use_formula_encoder:
            cnf_stor = self.__generate_by_encoder()
        else:
            self.__check_container()
            self._formula_container.build_cnf_formula(self._model_name)
            if self.use_target:
                self._formula_container.reset_target()
            cnf_stor = self._formula_container.cnf_storage()
        rez = self.__hand_over(cnf_stor, "CNF storage is empty")
        duration = (datetime(1, 1, 1, 0, 0, 0, 0) + (datetime.now() - self._start_time)).strftime("%H:%M:%S.%f")[:-3]
        log_i("         action : CNF build finished" + (" (formula encoder)." if self._use_formula_encoder else ".")
              + " Duration = " + duration)
        return rez

    def build_wcnf(self) -> bool:
        if self._is_wcnf is not None and not self._is_wcnf:
            _refuse(BuildError, "This expression is defined for CNF format")
        log_i("     WCNF build : started. Model <" + str(self._model_name) + self.__target_count_text())
        if self._use_formula_encoder:
            cnf_stor = self.__generate_by_encoder()
        else:
            self.__check_container()
            self._formula_container.build_wcnf_formula(self._model_name)
            cnf_stor = self._formula_container.cnf_storage()
        rez = self.__hand_over(cnf_stor, "WCNF storage is empty")
        log_i("         action : WCNF build finished" + ("(formula encoder)." if self._use_formula_encoder else "."))
        return rez

    def __hand_over(self, cnf_stor, empty_message: str) -> bool:
        if cnf_stor is None:
            _refuse(BuildError, empty_message)
        if self._zelkor_manager is None:
            _refuse(BuildError, "Zelkor manager is not set or empty")
        self._zelkor_manager.set_cnf_storage(cnf_stor)
        var_maps = self.get_var_mapping()
        if var_maps is None:
            log_e("Variable mapping is empty")
            return False
        interpreter = ze.witness_interpreter()
        interpreter.set_var_mapping(var_maps)
        interpreter.set_auxiliary_vars([self.__BXPR_AUX, self.__PBCT_AUX])
        rez = interpreter.build_mapping_tables(True)
        if rez:
            self._zelkor_manager.set_witness_interpreter(interpreter)
        return rez

    def get_cnf_storage(self) -> ze.wcnf_storage:
        if self._use_formula_encoder:
            return None if self._formula_encoder is None else self._formula_encoder.get_cnf_storage()
        return None if self._formula_container is None else self._formula_container.cnf_storage()

    def get_var_mapping(self):
        if self._use_formula_encoder:
            return None if self._formula_encoder is None else self._formula_encoder.get_var_mapping()
        if self._formula_container is None:
            return None
        mapping = self._formula_container.mapping
        if not mapping:
            return None
        m = ze.var_mapping()
        m.set_var_map(mapping)
        m.build_inverse_map()
        return m

    # ---- pass-through operations --------------------------------------------------------------

    def __encoder(self):
        return self._formula_encoder if self._use_formula_encoder else None

    def save_metrics_json(self, filename: str):
        return False if self.__encoder() is None else self._formula_encoder.save_metrics_json(filename)

    def save_metrics_csv(self, filename: str):
        return False if self.__encoder() is None else self._formula_encoder.save_metrics_csv(filename)

    def reset(self) -> None:
        if self.__encoder() is not None:
            self._formula_encoder.reset()

    def set_witness(self, witness) -> None:
        if self.__encoder() is not None:
            self._formula_encoder.set_witness(witness)

    def set_another_witness(self, witness) -> None:
        if self.__encoder() is not None:
            self._formula_encoder.set_another_witness(witness)

    def check_another_witness(self) -> bool:
        return False if self.__encoder() is None else self._formula_encoder.check_another_witness()

    def add_preliminary_var_value(self, var: int, negative=False) -> None:
        x = -var if negative else var
        log_d("Preliminary variable value was added: " + str(x))
        storage = self._zelkor_manager.get_cnf_storage()
        if storage is not None:
            storage.insert_prefatory_value(x)

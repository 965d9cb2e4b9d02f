"""The model of the modelling interface: variables, constraints, soft constraints or a target, builds.

Two back ends, fixed at construction:
- container (default): constraint texts are evaluated here as templates over
  symbolic indexes, Tseitin-transformed and handed with their foralls to a
  `FormulaContainer`, which instantiates and numbers them;
- encoder (`use_formula_encoder`): the texts go unchanged to the engine's
  formula encoder.
Either way a build hands the storage and a witness interpreter to the engine manager.
"""
import ast
import keyword
import traceback
import re
import itertools
import typing as tp
import unicodedata
from functools import reduce
from operator import mul
from numbers import Integral
from datetime import datetime

import palvex.zelkor_engine as ze
import palvex.zelkor_engine.bxpr as bx
import palvex.zelkor_engine.pbct as pb

from .variables import Variable, Index
from .expressions import Expression
from .comparison_places import placed_comparisons
from ..core.formula_container import FormulaContainer
from ..core.dumper import restricted_namespace
from ..core import pboperations, formulapb, manager, variable
from .._exceptions import VariableError, FormulaError, TargetError, BuildError
from ..core.fm_logger import log_e, log_w, log_i, log_d, log_t


def _refuse(exc_type, msg: str):
    log_e(msg)
    raise exc_type(msg)


def _check_identifier_form(name: str, what: str) -> None:
    """A name that Python's identifier normalisation (NFKC) changes cannot be found by the evaluated
    texts, which look it up in its normal form."""
    normal = unicodedata.normalize("NFKC", name)
    if normal != name:
        _refuse(ValueError, what + " name " + name + " is read by Python as " + normal +
                " (identifiers are NFKC-normalised); use " + normal)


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
    # builtins that the evaluated texts call (a loop over range(0, 3)); on the container back end a
    # variable or index of that name would take their place
    __TEXT_BUILTINS = ("range",)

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
        self._encoder_target = False     # a target was handed to the formula encoder (it makes no clause)
        # What the model handed to the formula encoder, in order: the encoder drops its constraints when it
        # generates (encd.clear_compiles_after_generat), so every later build hands the whole model again.
        self._encoder_calls = []         # (method, args) of create_variables and the add_* calls
        self._encoder_witness = None     # the last set_witness / set_another_witness values
        self._encoder_another_witness = None
        self._encoder_generated = False  # the encoder in hand has generated once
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
        if keyword.iskeyword(name):
            # its item texts (for(0), True(1)) would not read as calls where the constraints are evaluated
            _refuse(ValueError, "Variable name " + name + " is a Python keyword, which the constraint texts "
                                "cannot name. Change the name to a valid one")
        if name in self.__NAMESPACE_NAMES:
            _refuse(VariableError, f"Name '{name}' is reserved by the model. Change the name to a valid one")
        for dim, size in dims.items():
            if not _is_int(size):
                _refuse(TypeError, f"Size of dimension '{dim}' of variable {name} must be an int, not {size!r}")
            if size < 0:
                _refuse(ValueError, f"Size of dimension '{dim}' of variable {name} must be a non-negative int, "
                                    f"not {size}")
            if size == 0 and self._use_formula_encoder:
                # the engine's encoder declares arrays of sizes 1 and more only; constraints naming the
                # undeclared variable would make its generation fail
                _refuse(ValueError, f"Size of dimension '{dim}' of variable {name} is 0: the formula encoder "
                                    "back end declares no empty variable (the container back end takes one)")
        if name in self._used_vars or name in self._encoder_vars:
            _refuse(VariableError, "Variable named " + name + " is already in use")
        sizes = [int(s) for s in dims.values()]
        dims = dict(zip(dims.keys(), sizes))
        if self._use_formula_encoder:
            self.__init_formula_encoder()
            self.__to_encoder("create_variables", name, sizes)
            self._encoder_vars.add(name)
            result = Variable(name, dims, 0)
        else:
            _check_identifier_form(name, "Variable")
            self.__refuse_text_builtin(name)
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
            if not self._use_formula_encoder:
                _check_identifier_form(index_name, "Index")
                self.__refuse_text_builtin(index_name)
            if index_name in self.__NAMESPACE_NAMES:
                _refuse(VariableError, f"Name '{index_name}' is reserved by the model. "
                                       "Change the name to a valid one")
            if index_name in self._used_vars:
                _refuse(VariableError, "Index named " + index_name + " is already in use")
            index = Index(index_name)
            self._indexes[index_name] = index
            result.append(index)
        return result if len(result) > 1 else result[0]

    def __refuse_text_builtin(self, name: str) -> None:
        if name in self.__TEXT_BUILTINS:
            _refuse(VariableError, "Name '" + name + "' is reserved by the model: the evaluated constraint texts "
                                   "call Python's " + name + ". Change the name to a valid one")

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
        template = self.__evaluate(placed_comparisons(text))
        if isinstance(template, variable.Variable):
            template = template.to_bx()
        if not isinstance(template, bx.BaseExpr):
            _refuse(FormulaError, f"The {what} does not evaluate to a Boolean formula: {text}")
        # comparisons reified where their clauses alone would not mean them: the
        # definitions of the literals that the formula still holds stand beside it
        definitions = self._manager.take_definitions()
        if definitions:
            used = {str(v) for v in template.support()}
            kept = [definition for literal, definition in definitions if str(literal) in used]
            if kept:
                template = bx.and_s([template, *kept])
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
            self.__to_encoder("add_constraint", str(constraint), "Foralls: " + str(foralls))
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
        if isinstance(minimization, (str, bytes, bytearray)):
            # the container back end writes the value into the evaluated text, where "False" read as
            # False and "min" as the builtin; the encoder takes no text for its flag
            _refuse(TypeError, f"Minimization of a soft constraint must be a bool, not {minimization!r}")
        minimization = bool(minimization)
        foralls = self.__check_foralls(foralls)
        if self._use_formula_encoder:
            self.__init_formula_encoder()
            self._is_wcnf = True
            terms = _EncoderSoftTerms(str(constraint), self._encoder_vars).terms()
            if terms is None:       # a single sum or variable: the text as it is
                terms = [(str(constraint), 1)]
            if not terms:
                log_w("Soft constraint " + str(constraint) + " is a constant: it adds nothing")
            parts = []
            # A negative weight, as a negative factor, turns the direction: -w maximised is w minimised, which
            # the container back end gets from multiplying the constraint by the weight.
            turned = weight < 0
            for text, factor in terms:
                part_weight = abs(int(weight)) * abs(factor)
                if part_weight >= 2 ** 64:
                    _refuse(OverflowError, f"Weight {weight} times the factor {abs(factor)} of {text} "
                                           "does not fit an unsigned 64-bit weight")
                if float(part_weight) != part_weight:
                    _refuse(ValueError, f"Weight {part_weight} of {text} is not exact as a double, the storage's "
                                        f"weight type (it would become {int(float(part_weight))})")
                parts.append((text, part_weight, minimization if (factor > 0) != turned else not minimization))
            for text, part_weight, part_minimization in parts:
                self.__to_encoder("add_soft_constraint", text, "Foralls: " + str(foralls), part_weight,
                                  part_minimization)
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
            self.__to_encoder("add_target", str(target))
            self._encoder_target = True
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

    def __to_encoder(self, method: str, *args) -> None:
        getattr(self._formula_encoder, method)(*args)
        self._encoder_calls.append((method, args))

    def __renew_formula_encoder(self) -> None:
        """A generation leaves the encoder without the constraints it compiled (they are released with
        encd.clear_compiles_after_generat, the default; a failed generation drops them as well), and a
        second generation would give the clauses of the constraints added since, alone: a model built
        again would lose its constraints without a word. Every build after the first therefore starts a
        new encoder of the model's name and hands it the whole model again; the storage the manager holds
        stays as it is until the new one replaces it."""
        encoder = self._zelkor_manager.create_formula_encoder(self._model_name)
        if encoder is None:
            _refuse(BuildError, "The formula encoder of model " + str(self._model_name) + " could not be created")
        self._formula_encoder = encoder
        for method, args in self._encoder_calls:
            getattr(encoder, method)(*args)
        if self._encoder_witness is not None:
            encoder.set_witness(self._encoder_witness)
        if self._encoder_another_witness is not None:
            encoder.set_another_witness(self._encoder_another_witness)
        self._encoder_generated = False

    def __generate_by_encoder(self):
        self.__init_formula_encoder()
        if self._encoder_generated:
            self.__renew_formula_encoder()
        self._encoder_generated = True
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
        if self._use_formula_encoder and self._encoder_target and (border is not None or minimization is not None):
            # the encoder compiles a target into no clause: the bordered target would be dropped
            _refuse(BuildError, "The formula encoder back end makes no clause of the target, so build_cnf cannot "
                    "bound it (border " + str(border) + "); the container back end builds the bordered target")
        if not self.use_target and (border is not None or minimization is not None):
            log_w("build_cnf: model <" + str(self._model_name) + "> has no target, so the border " + repr(border)
                  + " and the minimization " + repr(minimization) + " given are not used")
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
        self.__stand_for_empty_formula(cnf_stor)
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

    def __stand_for_empty_formula(self, cnf_stor) -> None:
        """A model whose constraints all hold always compiles to no clause at all,
        which the solvers refuse as an empty input; it is satisfiable by every
        assignment. The one clause (v | ~v) over its last variable, which every
        assignment satisfies, stands for it, so that it is solved and the model
        gives every variable a value."""
        soft = cnf_stor.get_soft_clauses_count() if isinstance(cnf_stor, ze.wcnf_storage) else 0
        if cnf_stor.get_input_lits_count() != 0 or soft != 0:
            return
        mapping = self.get_var_mapping()
        declared = max(mapping.get_var_map().values(), default=0) if mapping is not None else 0
        last = max(cnf_stor.get_variable_count(), declared)
        if last == 0:
            return
        log_w("Model <" + str(self._model_name) + ">: every constraint always holds; the clause (" + str(last)
              + " | ~" + str(last) + ") stands for the formula that every assignment satisfies")
        cnf_stor.add_clause([int(last), -int(last)])
        cnf_stor.set_variable_count(int(last))
        cnf_stor.set_clause_count(cnf_stor.get_clause_count() + 1)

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

    def __encoder(self, call: tp.Optional[str] = None):
        """The engine's formula encoder, or None on the container back end and before the encoder back
        end has made one; then a call that would have acted on the encoder (named by `call`) says that
        it changes nothing."""
        encoder = self._formula_encoder if self._use_formula_encoder else None
        if encoder is None and call is not None:
            log_w(call + ": model <" + str(self._model_name) + "> has no formula encoder ("
                  + ("none was created yet" if self._use_formula_encoder else "it uses the formula container")
                  + "), so the call does nothing")
        return encoder

    def save_metrics_json(self, filename: str):
        return False if self.__encoder("save_metrics_json") is None else self._formula_encoder.save_metrics_json(filename)

    def save_metrics_csv(self, filename: str):
        return False if self.__encoder("save_metrics_csv") is None else self._formula_encoder.save_metrics_csv(filename)

    def reset(self) -> None:
        if self.__encoder("reset") is not None:
            self._formula_encoder.reset()
            self._encoder_target = False
            # the encoder keeps its variables and its witness; constraints, targets and the second witness go
            self._encoder_calls = [c for c in self._encoder_calls if c[0] == "create_variables"]
            self._encoder_another_witness = None
            self._encoder_generated = False

    def set_witness(self, witness) -> None:
        if self.__encoder("set_witness") is not None:
            self._formula_encoder.set_witness(witness)
            self._encoder_witness = list(witness)

    def set_another_witness(self, witness) -> None:
        if self.__encoder("set_another_witness") is not None:
            self._formula_encoder.set_another_witness(witness)
            self._encoder_another_witness = list(witness)

    def check_another_witness(self) -> bool:
        return False if self.__encoder() is None else self._formula_encoder.check_another_witness()

    def add_preliminary_var_value(self, var: int, negative=False) -> None:
        x = -var if negative else var
        log_d("Preliminary variable value was added: " + str(x))
        storage = self._zelkor_manager.get_cnf_storage()
        if storage is not None:
            storage.insert_prefatory_value(x)
        else:
            log_w("Preliminary variable value " + str(x) + " is not kept: the manager holds no CNF storage yet "
                  "(build the model first)")


class _EncoderSoftTerms:
    """A soft function split into the terms the engine's formula encoder takes.

    The encoder reads one variable, one negated variable or one Sum of
    variables per soft constraint; it does not read a top-level `+`, `-` or
    int factor. A function such as `2 * x[0] + Sum(x[j], j=range(3)) - x[1]`
    is therefore split into such terms, each with its int factor: minimising
    w * (a - b) is minimising w * a and maximising w * b (the cost moves by
    a constant). Sums whose items carry factors are unrolled when their
    ranges are constant. Anything else is refused with the reason.
    """

    MAX_UNROLLED = 100000

    def __init__(self, text: str, variables):
        self._text = text
        self._variables = set(variables)

    def terms(self):
        """[(text, int factor)], or None when the text is one term as it stands."""
        try:
            tree = ast.parse(self._text, mode="eval").body
        except SyntaxError:
            return None
        if self._is_leaf(tree):
            return None
        out = []
        self._walk(tree, 1, out)
        merged = {}
        for text, factor in out:
            merged[text] = merged.get(text, 0) + factor
        return [(text, factor) for text, factor in merged.items() if factor != 0]

    def _refuse(self, node):
        _refuse(FormulaError, "The formula encoder back end takes soft functions made of variables and "
                              "Sum(...) of variables, with int factors, sums and differences; '"
                + ast.unparse(node) + "' in '" + self._text + "' is not one of them")

    @staticmethod
    def _int_constant(node):
        """The int value of a constant expression (5, -2, 2 ** 3), else None."""
        if isinstance(node, ast.Constant):
            return node.value if isinstance(node.value, int) and not isinstance(node.value, bool) else None
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, (ast.USub, ast.UAdd)):
            v = _EncoderSoftTerms._int_constant(node.operand)
            return None if v is None else (-v if isinstance(node.op, ast.USub) else v)
        if isinstance(node, ast.BinOp) and isinstance(node.op, (ast.Add, ast.Sub, ast.Mult, ast.Pow)):
            a, b = _EncoderSoftTerms._int_constant(node.left), _EncoderSoftTerms._int_constant(node.right)
            if a is None or b is None or (isinstance(node.op, ast.Pow) and not 0 <= b <= 64):
                return None
            return {ast.Add: a + b, ast.Sub: a - b, ast.Mult: a * b}.get(type(node.op)) \
                if not isinstance(node.op, ast.Pow) else a ** b
        return None

    def _is_element(self, node) -> bool:
        """x(...) or x(...).to_pb() of a declared variable."""
        if (isinstance(node, ast.Call) and not node.args and not node.keywords
                and isinstance(node.func, ast.Attribute) and node.func.attr == "to_pb"):
            node = node.func.value
        return (isinstance(node, ast.Call) and isinstance(node.func, ast.Name)
                and node.func.id in self._variables and not node.keywords)

    @staticmethod
    def _comprehension(node):
        """The list comprehension of Sum(*[... for ...]), else None."""
        if (isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id == "Sum"
                and len(node.args) == 1 and not node.keywords and isinstance(node.args[0], ast.Starred)):
            return node.args[0].value
        return None

    def _is_leaf(self, node) -> bool:
        if self._is_element(node):
            return True
        comp = self._comprehension(node)
        return (isinstance(comp, ast.ListComp) and self._is_element(comp.elt)
                and all(not g.ifs and not g.is_async for g in comp.generators))

    def _walk(self, node, factor, out):
        constant = self._int_constant(node)
        if constant is not None:
            return                                  # a constant moves the cost only
        if self._is_leaf(node):
            out.append((ast.unparse(node), factor))
        elif isinstance(node, ast.BinOp) and isinstance(node.op, (ast.Add, ast.Sub)):
            self._walk(node.left, factor, out)
            self._walk(node.right, factor if isinstance(node.op, ast.Add) else -factor, out)
        elif isinstance(node, ast.UnaryOp) and isinstance(node.op, (ast.USub, ast.UAdd)):
            self._walk(node.operand, -factor if isinstance(node.op, ast.USub) else factor, out)
        elif isinstance(node, ast.BinOp) and isinstance(node.op, ast.Mult) and \
                (self._int_constant(node.left) is not None or self._int_constant(node.right) is not None):
            left = self._int_constant(node.left)
            k, other = (left, node.right) if left is not None else (self._int_constant(node.right), node.left)
            self._walk(other, factor * k, out)
        elif isinstance(self._comprehension(node), ast.List):
            for item in self._comprehension(node).elts:
                self._walk(item, factor, out)
        elif isinstance(self._comprehension(node), ast.ListComp):
            self._unroll(self._comprehension(node), factor, out, node)
        elif isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and node.func.attr in ("one", "zero") \
                and isinstance(node.func.value, ast.Name) and node.func.value.id == "bx" and not node.args:
            return                                  # bx.one() / bx.zero(): constants
        else:
            self._refuse(node)

    def _unroll(self, comp, factor, out, whole):
        """Each item of a comprehension over constant ranges, its loop names replaced by their values."""
        loops = []
        for g in comp.generators:
            if g.ifs or g.is_async or not isinstance(g.target, ast.Name):
                self._refuse(whole)
            values = self._constant_iterable(g.iter)
            if values is None:
                self._refuse(whole)
            loops.append((g.target.id, values))
        if reduce(mul, (len(v) for _, v in loops), 1) > self.MAX_UNROLLED:
            _refuse(FormulaError, "The formula encoder back end unrolls a sum with factors into one soft "
                                  f"constraint per item; '{ast.unparse(whole)}' has more than "
                                  f"{self.MAX_UNROLLED} items (the container back end takes it)")
        for combination in itertools.product(*[v for _, v in loops]):
            binding = {name: value for (name, _), value in zip(loops, combination)}
            item = _Substitute(binding).visit(ast.parse(ast.unparse(comp.elt), mode="eval").body)
            ast.fix_missing_locations(item)
            self._walk(item, factor, out)

    def _constant_iterable(self, node):
        if isinstance(node, (ast.List, ast.Tuple)):
            values = [self._int_constant(e) for e in node.elts]
            return None if any(v is None for v in values) else values
        if (isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id == "range"
                and not node.keywords and 1 <= len(node.args) <= 3):
            args = [self._int_constant(a) for a in node.args]
            return None if any(a is None for a in args) else list(range(*args))
        return None


class _Substitute(ast.NodeTransformer):
    """Loop names replaced by int constants."""

    def __init__(self, binding):
        self._binding = binding

    def visit_Name(self, node):
        if node.id in self._binding:
            return ast.copy_location(ast.Constant(self._binding[node.id]), node)
        return node

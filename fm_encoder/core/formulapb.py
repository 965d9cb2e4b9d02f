import palvex.zelkor_engine.pbct as pb
import palvex.zelkor_engine.bxpr as bx

from .fm_logger import *
from .pboperations import check_int64


def _bx_of_clauses(manager, clauses):
    """The AND of one OR per clause, over the manager's bx variables (new numbers get new names)."""
    return bx.and_s([
        bx.or_s([manager.get_pb_var(lit) if lit > 0 else ~manager.get_pb_var(-lit) for lit in clause])
        for clause in clauses])


class FormulaPB:
    """A linear PB expression bound to a comparison, encoded through pbct."""

    def __init__(self, expression, comparator, *border):
        self.expression = expression  # PBBaseOp tree
        self.comparator = comparator  # pb.Comparator_type member, None for an objective
        self.border = border          # (bound,) or (leq, geq); (None,) for an objective

    @staticmethod
    def __constraint(pb_expression, comparator, border):
        for bound in border:
            if bound is not None:
                check_int64(bound, "Bound of the constraint:")
        return pb.PBConstraint(pb_expression, comparator, *border)

    @staticmethod
    def __clauses(manager, pb_constraint):
        formula = pb.VectorClauseDatabase(manager.pb_config)
        pb2cnf = pb.pb2cnf(manager.pb_config)
        pb2cnf.encode2(pb_constraint, formula, manager.pb_var_manager)
        return formula.get_clauses()

    def to_bx(self, manager):
        log_d("FormulaPB before to_bx: " + str(self.expression))
        pb_expression = self.expression.to_pb()
        pb_constraint = self.__constraint(pb_expression, self.comparator, self.border)
        clauses = self.__clauses(manager, pb_constraint)
        bx_formula = _bx_of_clauses(manager, clauses)
        log_d("Bx formula from FormulaPB: " + str(bx_formula))
        return bx_formula

    def to_bx_reified(self, manager, holds=True, fails=True):
        """A formula that stands for the comparison C wherever a formula puts it.

        When the clauses of C need no auxiliary variable they are C itself and
        are returned; otherwise a fresh literal r.

        The clauses of `to_bx` hold for some values of their auxiliary variables,
        so they mean C only where C counts positively (under and/or). Under a
        negation, xor, equivalence, the condition of an ite or the premise of an
        implication the literal takes C's place instead, and its definition
        goes to `manager.definitions`, to hold beside the whole formula:
        r -> C (`holds`, needed where r counts positively) and ~r -> ~C
        (`fails`, needed where r counts negatively). ~C is again a comparison:
        sum > upper bound or sum < lower bound, one of the two chosen by a
        second fresh literal when both can hold.
        """
        log_d("FormulaPB before to_bx_reified: " + str(self.expression))
        pb_expression = self.expression.to_pb()
        pb_constraint = self.__constraint(pb_expression, self.comparator, self.border)
        clauses = self.__clauses(manager, pb_constraint)
        own = {t.lit for t in pb_expression}
        if all(abs(lit) in own for clause in clauses for lit in clause):
            # clauses over the comparison's own variables are the comparison itself
            bx_formula = _bx_of_clauses(manager, clauses)
            log_d("Bx formula from FormulaPB, without auxiliaries: " + str(bx_formula))
            return bx_formula
        r = manager.pb_var_manager.get_variable()
        literal = manager.get_pb_var(r)
        definition = []
        if holds:
            definition += [[-r, *clause] for clause in clauses]
        if fails:
            parts = [self.__clauses(manager, c) for c in self.__complement(pb_expression, pb_constraint)]
            if not parts:           # C always holds
                definition.append([r])
            elif len(parts) == 1:
                definition += [[r, *clause] for clause in parts[0]]
            else:
                s = manager.pb_var_manager.get_variable()
                definition += [[r, -s, *clause] for clause in parts[0]]
                definition += [[r, s, *clause] for clause in parts[1]]
        bx_definition = _bx_of_clauses(manager, definition)
        manager.definitions.append((literal, bx_definition))
        log_d("Bx literal " + str(literal) + " from FormulaPB, defined by: " + str(bx_definition))
        return literal

    @staticmethod
    def __complement(pb_expression, pb_constraint):
        """The comparisons of which one holds exactly when the constraint fails; those that
        no assignment can meet are left out."""
        comparator = pb_constraint.get_comparator()
        max_sum = sum(t.weight for t in pb_expression if t.weight > 0)
        min_sum = sum(t.weight for t in pb_expression if t.weight < 0)
        parts = []
        if comparator in (pb.Comparator_type.LEQ, pb.Comparator_type.BOTH):
            above = pb_constraint.get_leq() + 1
            if above <= max_sum:
                parts.append(FormulaPB.__constraint(pb_expression, pb.Comparator_type.GEQ, (above,)))
        if comparator in (pb.Comparator_type.GEQ, pb.Comparator_type.BOTH):
            below = pb_constraint.get_geq() - 1
            if below >= min_sum:
                parts.append(FormulaPB.__constraint(pb_expression, pb.Comparator_type.LEQ, (below,)))
        return parts

    def to_maxsat(self, manager, minimization):
        log_d("FormulaPB before to_maxsat: " + str(self.expression))
        weights = []
        maxsat_formula = []
        for var_idx, weight in self.expression.to_maxsat():
            weights.append(abs(weight))
            v = manager.get_pb_var(var_idx)
            if (weight > 0) == bool(minimization):
                maxsat_formula.append(~v)
            else:
                maxsat_formula.append(v)
        return bx.and_(maxsat_formula), weights

import palvex.zelkor_engine.pbct as pb
import palvex.zelkor_engine.bxpr as bx

from .fm_logger import *
from .pboperations import check_int64


class FormulaPB:
    """A linear PB expression bound to a comparison, encoded through pbct."""

    def __init__(self, expression, comparator, *border):
        self.expression = expression  # PBBaseOp tree
        self.comparator = comparator  # pb.Comparator_type member, None for an objective
        self.border = border          # (bound,) or (leq, geq); (None,) for an objective

    def to_bx(self, manager):
        log_d("FormulaPB before to_bx: " + str(self.expression))
        pb_expression = self.expression.to_pb()
        for bound in self.border:
            if bound is not None:
                check_int64(bound, "Bound of the constraint:")
        pb_constraint = pb.PBConstraint(pb_expression, self.comparator, *self.border)
        formula = pb.VectorClauseDatabase(manager.pb_config)
        pb2cnf = pb.pb2cnf(manager.pb_config)
        pb2cnf.encode2(pb_constraint, formula, manager.pb_var_manager)
        clauses = formula.get_clauses()
        bx_formula = bx.and_s([
            bx.or_s([manager.get_pb_var(lit) if lit > 0 else ~manager.get_pb_var(-lit) for lit in clause])
            for clause in clauses])
        log_d("Bx formula from FormulaPB: " + str(bx_formula))
        return bx_formula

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

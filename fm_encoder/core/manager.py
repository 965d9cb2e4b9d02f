import typing as tp

import palvex.zelkor_engine.bxpr as bx
import palvex.zelkor_engine.pbct as pb

from .variable import GeneratorVariable


# Pairs every business variable of one model with a bxpr variable and a PB number.
# Business numbers and the PB encoder's auxiliary numbers come from the one
# allocator `pb_var_manager`, so no two entries share a number.
class Manager:
    def __init__(self):
        self.bx_context = bx.Context()
        self.pb_config = pb.PBConfig()
        self.pb_config.pb_encoder = pb.PB_Encoder_type.ADDER
        self.pb_config.max_clauses_per_constraint = 1000000
        self.pb_var_manager = pb.AuxVarManager(1)
        self.name2genvar = {}   # family name -> GeneratorVariable
        self.name2pb = {}       # variable name -> PB number
        self.pb2bx = {}         # PB number -> bxpr variable
        self.pb2name = {}       # PB number -> variable name
        self.cnt_pbvar = 0      # auxiliary names made by get_pb_var
        # (literal, clauses) of every comparison reified by FormulaPB.to_bx_reified
        # since the last reset: the clauses tie the literal to the comparison and
        # must hold beside the formula that uses the literal
        self.definitions = []

    def registration_generator_variables(self, name: str) -> None:
        if name in self.name2genvar:
            return
        self.name2genvar[name] = GeneratorVariable(name, self)

    def add_variable(self, name: str) -> tp.Tuple[bx.Variable, int]:
        if name not in self.name2pb:
            pb_var = self.pb_var_manager.get_variable()
            bx_var = self.bx_context.get_var(name)
            self.name2pb[name] = pb_var
            self.pb2name[pb_var] = name
            self.pb2bx[pb_var] = bx_var
        else:
            pb_var = self.name2pb[name]
            bx_var = self.pb2bx[pb_var]
        return bx_var, pb_var

    def get_pb_var(self, pb_var: int, prefix: str = "_pbct_aux") -> bx.Variable:
        if pb_var in self.pb2bx:
            return self.pb2bx[pb_var]
        name = format(prefix, "") + "_" + format(self.cnt_pbvar, "")
        self.cnt_pbvar += 1
        bx_var = self.bx_context.get_var(name)
        self.name2pb[name] = pb_var
        self.pb2name[pb_var] = name
        self.pb2bx[pb_var] = bx_var
        return bx_var

    def take_definitions(self) -> tp.List[tp.Tuple[bx.Variable, bx.BaseExpr]]:
        """The reification clauses made since the last call (or reset); they are handed out once."""
        taken, self.definitions = self.definitions, []
        return taken

    def reset(self) -> None:
        self.definitions = []
        del self.bx_context
        del self.pb_config
        del self.pb_var_manager
        self.name2pb.clear()
        self.pb2bx.clear()
        self.pb2name.clear()
        self.cnt_pbvar = 0
        self.bx_context = bx.Context()
        self.pb_config = pb.PBConfig()
        self.pb_config.pb_encoder = pb.PB_Encoder_type.ADDER
        self.pb_config.max_clauses_per_constraint = 1000000
        self.pb_var_manager = pb.AuxVarManager(1)

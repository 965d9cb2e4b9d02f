import typing as tp

import palvex.zelkor_engine.bxpr as bx

from .pboperations import PBVariable


class Index:
    def __init__(self, name, range_start, range_end, range_step=1):
        self.name = name
        self.range_start = range_start
        self.range_end = range_end
        self.range_step = range_step


# A family of variables; calling it with index values gives the item named like the call.
class GeneratorVariable:
    def __init__(self, name: str, manager) -> None:
        self.name = name
        self.manager = manager

    def __call__(self, *items):
        name_variable = format(self.name, "") + "(" + ",".join(str(i) for i in items) + ")"
        bx_var, pb_var = self.manager.add_variable(name_variable)
        return Variable(bx_var, pb_var, name_variable)


class Variable:
    def __init__(self, bx_var: bx.Variable, pb_var: int, name: str) -> None:
        self.bx_var = bx_var  # expression variable of the manager's context
        self.pb_var = pb_var  # PB variable number
        self.name = name      # full item name, e.g. x(1,2)

    def to_bx(self):
        return self.bx_var

    def to_pb(self):
        return PBVariable(self.pb_var, self.name)

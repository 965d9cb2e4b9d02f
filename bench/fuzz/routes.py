"""The route registry: route name -> module."""
import importlib

NAMES = ["sat", "maxsat", "pb", "bxpr", "lp", "mip", "iis", "writers", "fm", "encoder", "qp", "linr", "modify", "weights",
         "maxsat_mid"]
MODULES = {"sat": "route_sat", "maxsat": "route_maxsat", "pb": "route_pb", "bxpr": "route_bxpr",
           "lp": "route_lp", "mip": "route_lp", "qp": "route_qp", "iis": "route_iis", "writers": "route_writers",
           "fm": "route_fm", "encoder": "route_encoder", "linr": "route_linr", "modify": "route_modify",
           "weights": "route_weights", "maxsat_mid": "route_maxsat_mid"}


def get(name):
    mod = importlib.import_module("bench.fuzz." + MODULES[name])
    if hasattr(mod, "route"):           # a module serving several routes
        return mod.route(name)
    return mod

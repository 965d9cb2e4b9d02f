"""Every observable result of Tarvos' LP solves on the shared netlib and
infeasible LPs, as exact hex, for a before/after diff of a change that must
not alter any of them: per LP and run mode (presolve on, presolve off, the
primal simplex) the model status, iteration count, objective, every primal
and dual value and every basis status.

Usage: /path/to/venv/bin/python bench/tarvos_simplex/dump_results.py OUTPUT_FILE
"""
import os
import sys

from palvex.zelkor_engine import tarvos

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "..", "shared", "data", "lp")
MODES = (("presolve_on", {"presolve": "true"}), ("presolve_off", {"presolve": "false"}),
         ("primal", {"simplex_strategy": 4}))


def hexes(values):
    return " ".join(float(v).hex() for v in values)


def dump(path, options, out):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for key, value in options.items():
        if s.setOptionValue(key, value) != tarvos.TarvosStatus.kOk:
            raise ValueError("option %s = %r refused" % (key, value))
    s.readModel(path)
    s.run()
    info = s.getInfo()
    out.write("status %s iterations %d objective %s\n" % (s.getModelStatus().name, info.simplex_iteration_count,
                                                          float(info.objective_function_value).hex()))
    sol = s.getSolution()
    for name in ("col_value", "col_dual", "row_value", "row_dual"):
        out.write("%s %s\n" % (name, hexes(getattr(sol, name))))
    basis = s.getBasis()
    out.write("col_status %s\n" % " ".join(str(int(v)) for v in basis.col_status))
    out.write("row_status %s\n" % " ".join(str(int(v)) for v in basis.row_status))


def main():
    paths = []
    for folder in ("netlib", "infeasible"):
        d = os.path.join(DATA, folder)
        paths += [os.path.join(d, f) for f in sorted(os.listdir(d)) if f.endswith(".mps")]
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    with open(sys.argv[1], "w") as out:
        for path in paths:
            for mode, options in MODES:
                out.write("== %s %s\n" % (os.path.basename(path), mode))
                dump(path, options, out)


main()

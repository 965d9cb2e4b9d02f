"""Shared fixtures: a quiet manager whose log file lands in a fresh folder."""
import gc
import glob
import os

import pytest

import palvex.zelkor_engine as ze

DATA_DIR = os.environ.get(
    "PALVEX_DATA_DIR",
    os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "data")))


# scripts/sanitize.sh runs the suite against a sanitized Debug build: many times
# slower, and its memory figures include the sanitizer's own.
SANITIZED = os.environ.get("PALVEX_SANITIZED") == "1"
SLOWDOWN = 10 if SANITIZED else 1


def quiet_args(folder, **extra):
    args = {"c": "(no)", "log_console_enable": "false", "log_time": "false",
            "log_file_output_level": "trace", "log_file_folder": str(folder)}
    args.update(extra)
    return args


def log_text(folder):
    """Everything in the log files of the folder (flushed by stop)."""
    text = ""
    for name in sorted(glob.glob(os.path.join(str(folder), "*.log"))):
        with open(name, encoding="utf-8", errors="replace") as f:
            text += f.read()
    return text


def tarvos_logged(folder, action):
    """(action's result, solver, the WARNING and ERROR lines the solver logged) of action(solver),
    run on a new LinearSolver whose log goes to a file in the folder."""
    from palvex.zelkor_engine import tarvos
    # While a manager is alive its holder stays published and the engine's messages go to its
    # framework log, not to the solver's log file; a stopped manager that an earlier test left in a
    # reference cycle (a kept traceback) lives until the cyclic collector runs.
    gc.collect()
    log = os.path.join(str(folder), "tarvos.log")
    open(log, "w").close()
    s = tarvos.LinearSolver()
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("log_file", log)
    result = action(s)
    s.setOptionValue("log_file", "")
    with open(log) as f:
        lines = [line for line in f.read().splitlines() if line.startswith(("WARNING:", "ERROR:"))]
    return result, s, lines


@pytest.fixture
def manager(tmp_path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    yield m
    m.stop()


def lp_solver(model, options=()):
    """A quiet LinearSolver holding the LP `model` (cost, lower, upper, sense, optional
    offset and integer flags; rows as [lower, upper, {column: value}]), with `options` set."""
    import numpy as np
    from palvex.zelkor_engine import tarvos
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for k, v in dict(options).items():
        assert s.setOptionValue(k, v) == tarvos.TarvosStatus.kOk
    n, rows = len(model["cost"]), model["rows"]
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i, (_, _, co) in enumerate(rows):
            if j in co:
                index.append(i)
                value.append(co[j])
    assert s.passModel(n, len(rows), len(index), 1, model["sense"], model.get("offset", 0.0),
                       *(np.array(model[k], float) for k in ("cost", "lower", "upper")),
                       np.array([r[0] for r in rows], float), np.array([r[1] for r in rows], float),
                       np.array(start, dtype=np.int32), np.array(index, dtype=np.int32), np.array(value, float),
                       np.array(model.get("integer", [0] * n), dtype=np.int32)) == tarvos.TarvosStatus.kOk
    return s


def lp_point_breaks(model, x):
    """The first bound or row of the LP `model` that the point leaves (beyond the
    rounding of its terms), or None."""
    import math
    for j, v in enumerate(x):
        if not model["lower"][j] - 1e-7 <= v <= model["upper"][j] + 1e-7:
            return "column %d = %r" % (j, v)
    for i, (lo, up, co) in enumerate(model["rows"]):
        act = math.fsum(a * x[j] for j, a in co.items())
        slack = 1e-7 + 1e-12 * sum(abs(a * x[j]) for j, a in co.items())
        if not lo - slack <= act <= up + slack:
            return "row %d: activity %r outside [%r, %r]" % (i, act, lo, up)
    return None


def lp_file_text(model):
    """The LP `model` (as for lp_solver) as an LP-format file text, every number in full."""
    inf = float("inf")

    def expr(co):
        return " ".join("%+.17g x%d" % (a, j) for j, a in co.items())
    lines = ["minimize" if model["sense"] == 1 else "maximize",
             " obj: " + expr(dict(enumerate(model["cost"]))), "subject to"]
    for i, (lo, up, co) in enumerate(model["rows"]):
        if lo > -inf:
            lines.append(" r%dlo: %s >= %.17g" % (i, expr(co), lo))
        if up < inf:
            lines.append(" r%dup: %s <= %.17g" % (i, expr(co), up))
    lines.append("bounds")
    for j, (lo, up) in enumerate(zip(model["lower"], model["upper"])):
        lines.append(" %s <= x%d <= %s" % ("-inf" if lo == -inf else repr(lo), j, "+inf" if up == inf else repr(up)))
    return "\n".join(lines + ["end", ""])


def exact_mip_answer(cost, lower, upper, rows, integer):
    """The exact rational decision (bench/fuzz/exact_mip.py) of a model in the
    tables of test_tarvos_wrong_answers.make_solver: costs, bounds, rows
    (lower, upper, {column: value}) and integer flags."""
    import sys
    root = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    if root not in sys.path:
        sys.path.insert(0, root)
    from bench.fuzz import exact_mip
    return exact_mip.solve({"cost": list(cost), "lower": lower, "upper": upper,
                            "integer": [bool(v) for v in integer],
                            "rows": [[lo, up, dict(co)] for lo, up, co in rows]})

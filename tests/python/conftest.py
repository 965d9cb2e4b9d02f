"""Shared fixtures: a quiet manager whose log file lands in a fresh folder."""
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

"""Where an error-level note of the MaxSAT search goes.

The core-boosted search checks a fresh solver's model also when the solver
has not been called yet (a zero-cost answer on the glcs unit): it logs "Check
model: Model is empty!" at error level and goes on to the optimum. That line
is no reason of a failure: with the console sink off it stays in the log file
and neither standard output nor standard error carries it; with the console
on it is a console line like any other. A refusal reason still reaches
standard error with the console off.
"""
import glob
import itertools
import json
import os
import subprocess
import sys

import pytest

NOTE = "Check model: Model is empty! (solver = glcs)"

RUN = r"""
import json, sys
import palvex.zelkor_engine as ze
folder, console, source = sys.argv[1:4]
m = ze.manager()
assert m.init({"c": "(no)", "log_console_enable": console, "log_time": "false",
               "log_file_output_level": "trace", "log_file_folder": folder,
               "msat.algorithm_enable": "true", "msat.msat_algorithm_type": "1", "msat.use_c_solver": "false"})
if source == "storage":
    s = ze.wcnf_storage()
    for c in json.loads(sys.argv[4]):
        s.add_hard_clause(c)
    for w, c in json.loads(sys.argv[5]):
        s.add_soft_clause(c, float(w))
    s.set_variable_count(int(sys.argv[6]))
    s.set_clause_count(len(json.loads(sys.argv[4])) + len(json.loads(sys.argv[5])))
    m.set_cnf_storage(s)
else:
    m.set_cnf_file(source)
r = m.run()
w = m.get_witness_data(ze.algorithm_type.msat)
model = list(w.get_witness()) if w is not None else []
m.stop()
sys.stderr.flush()
sys.stdout.flush()
open(folder + "/answer.json", "w").write(json.dumps([r, model]))
"""


def run(tmp_path, console, source, hard=(), soft=(), n=0):
    folder = str(tmp_path / ("logs_" + console))
    os.makedirs(folder, exist_ok=True)
    r = subprocess.run([sys.executable, "-c", RUN, folder, console, source, json.dumps(hard), json.dumps(soft),
                        str(n)], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr[-2000:]
    with open(os.path.join(folder, "answer.json")) as f:
        status, model = json.load(f)
    log = ""
    for name in sorted(glob.glob(os.path.join(folder, "*.log"))):
        with open(name, encoding="utf-8", errors="replace") as f:
            log += f.read()
    return status, model, r.stdout, r.stderr, log


def cost(model, soft):
    true = {l for l in model}
    return sum(w for w, c in soft if not any(l in true for l in c))


def brute_force_optimum(hard, soft, n):
    best = None
    for bits in itertools.product((False, True), repeat=n):
        model = [(v + 1) if b else -(v + 1) for v, b in enumerate(bits)]
        if all(any(l in model for l in c) for c in hard):
            c = cost(model, soft)
            best = c if best is None else min(best, c)
    return best


# zero-cost answers on the glcs unit: the note is logged, the answer is the optimum
ZERO_COST = [
    ("two-softs-one-hard", [[1, 2]], [[1, [1]], [1, [2]]], 2),
    ("unit-hard-unit-soft", [[1]], [[1, [1]]], 1),
    ("weighted-mixed-signs", [[1, 2], [-1, 3]], [[3, [1]], [1, [-2]], [2, [3]]], 3),
]


@pytest.mark.parametrize("console", ["false", "true"])
@pytest.mark.parametrize("hard, soft, n", [c[1:] for c in ZERO_COST], ids=[c[0] for c in ZERO_COST])
def test_the_empty_model_note_follows_the_console_switch(tmp_path, console, hard, soft, n):
    status, model, out, err, log = run(tmp_path, console, "storage", hard, soft, n)
    assert status == 30
    assert sorted(abs(l) for l in model) == list(range(1, n + 1))
    assert all(any(l in model for l in c) for c in hard)
    assert cost(model, soft) == brute_force_optimum(hard, soft, n) == 0
    assert "{ERROR}" in log and NOTE in log          # its own text, at error level, in the file
    assert NOTE not in err
    if console == "false":
        assert out == "" and err == ""
    else:
        assert any("{ERROR}" in line and NOTE in line for line in out.splitlines())


def test_a_refusal_reason_still_reaches_stderr_with_the_console_off(tmp_path):
    absent = str(tmp_path / "absent.wcnf")
    status, model, out, err, log = run(tmp_path, "false", absent)
    assert status == 101
    assert out == ""
    assert "absent.wcnf" in err and "{ERROR}" in err

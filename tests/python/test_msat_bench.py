"""The MaxSAT benchmark's answer check: the cost of an answer's model is
recomputed from the WCNF input (both formats), a model breaking a hard clause
has no cost, and a reported optimum that its model does not cost is marked."""
import importlib.util
import os

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


@pytest.fixture(scope="module")
def bench():
    spec = importlib.util.spec_from_file_location("run_bench", os.path.join(ROOT, "bench", "omsat", "run_bench.py"))
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


OLD = "c old format\np wcnf 3 5 10\n10 1 2 0\n10 -1 -2 0\n3 1 0\n4 2\n 0\n5 -3 0\n"
NEW = "c new format\nh 1 2 0\nh -1 -2 0\n3 1 0\n4 2 0\n5 -3 0\n"

# (model, cost): None where the model breaks a hard clause.
CASES = [
    ([1, -2, -3], 4),
    ([-1, 2, -3], 3),
    ([-1, 2, 3], 8),
    ([1, 2, -3], None),
    ([-1, -2, -3], None),
]


@pytest.mark.parametrize("text", [OLD, NEW], ids=["old", "new"])
def test_model_cost_from_the_input(bench, tmp_path, text):
    path = tmp_path / "f.wcnf"
    path.write_text(text)
    hard, soft = bench.read_wcnf(str(path))
    assert hard == [[1, 2], [-1, -2]]
    assert soft == [(3, [1]), (4, [2]), (5, [-3])]
    for model, cost in CASES:
        assert bench.model_cost(str(path), model) == cost, model


def test_answer_without_matching_model_is_marked(bench, tmp_path):
    path = tmp_path / "f.wcnf"
    path.write_text(NEW)
    script = tmp_path / "fake_run"
    # A driver that claims the optimum 3 and shows models of other costs.
    cases = [("MODEL -1 2 -3", 3), ("MODEL 1 -2 -3", bench.BAD), ("MODEL 1 2 -3", bench.BAD), ("", bench.BAD)]
    for line, want in cases:
        script.write_text("#!/bin/sh\necho 'RESULT 30 3 0.010' >&2\necho '%s' >&2\n" % line)
        script.chmod(0o755)
        val, _ = bench.ours(str(script), str(path), 1, True, 5)
        assert val == want, line


def test_bounds_of_an_unproved_run(bench, tmp_path):
    path = tmp_path / "f.wcnf"
    path.write_text(NEW)
    script = tmp_path / "fake_run"
    # The log of a run stopped by its time limit: the answer repeats the last bound.
    log = [
        "(00:00:00.031){INFOR}|[msat] bound = 8",
        "(00:00:00.040){INFOR}|[msat] Starting linear search with: {UB = 8, LB = 2, (UB-LB) = 6} __ solver = 1 [cdst]",
        "(00:00:01.874){INFOR}|[msat] bound = 5",
        "(00:01:00.047){INFOR}|[msat] bound = 5",
    ]
    script.write_text("#!/bin/sh\n%s\necho 'RESULT 10 5 60.047' >&2\n" % "\n".join("echo '%s'" % l for l in log))
    script.chmod(0o755)
    val, _ = bench.ours(str(script), str(path), 1, True, 5)
    assert val is None
    assert bench.last_bounds == [(pytest.approx(0.031), 8), (pytest.approx(1.874), 5)]
    assert bench.linear_lb == [2]

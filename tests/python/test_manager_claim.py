"""One live manager per process: a second one is refused until the first is stopped or gone.

The solvers read their parameters and write their log through the process's
current manager, so two live managers would share one state; the second is
refused with RuntimeError, and threads that each try a manager get a right
answer or that refusal, never a wrong answer or a crash.
"""
import gc
import os
import subprocess
import sys

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args

CLAUSES = [[1, 2], [-1, 2], [-2, 3], [-3, -1]]


def storage(clauses):
    s = ze.cnf_storage()
    for c in clauses:
        s.add_clause(c)
    s.set_variable_count(max(abs(l) for c in clauses for l in c))
    s.set_clause_count(len(clauses))
    return s


def satisfies(model, clauses):
    true = set(model)
    return all(any(l in true for l in c) for c in clauses)


def answered(m, algorithm):
    w = m.get_witness_data(algorithm)
    return w is not None and w.get_res_status() != ze.result_status.unknown


def release_stop(m):
    m.stop()


def release_drop(m):
    del m


def release_cycle(m):
    # a manager that was never stopped and is reachable only from garbage
    box = {"m": m}
    box["self"] = box
    del box


@pytest.mark.parametrize("release", [release_stop, release_drop, release_cycle])
def test_second_manager_refused_until_the_first_is_released(tmp_path, release):
    gc.collect()
    first = ze.manager()
    assert first.init(quiet_args(tmp_path / "a", **{"cdst.algorithm_enable": "true"}))
    second = ze.manager()
    with pytest.raises(RuntimeError, match=r"stop\(\)"):
        second.init(quiet_args(tmp_path / "b", **{"glcs.algorithm_enable": "true"}))
    with pytest.raises(RuntimeError, match=r"stop\(\)"):
        second.run()
    # the first keeps its own settings: cdst runs, glcs does not
    first.set_cnf_storage(storage(CLAUSES))
    assert first.run() == 10
    assert satisfies(first.get_witness_data(ze.algorithm_type.cdst).get_witness(), CLAUSES)
    assert not answered(first, ze.algorithm_type.glcs)
    release(first)
    del first
    assert second.init(quiet_args(tmp_path / "b", **{"glcs.algorithm_enable": "true"}))
    second.set_cnf_storage(storage(CLAUSES))
    assert second.run() == 10
    assert satisfies(second.get_witness_data(ze.algorithm_type.glcs).get_witness(), CLAUSES)
    assert not answered(second, ze.algorithm_type.cdst)
    second.stop()
    third = ze.manager()                 # after stop a new manager works again
    assert third.init(quiet_args(tmp_path / "c"))
    third.stop()


THREADS = r"""
import itertools, sys, threading
import palvex.zelkor_engine as ze

folder = sys.argv[1]
n = 6                                   # n pigeons in n holes: satisfiable
var = lambda p, h: p * n + h + 1
clauses = [[var(p, h) for h in range(n)] for p in range(n)]
clauses += [[-var(p, h), -var(q, h)] for h in range(n) for p, q in itertools.combinations(range(n), 2)]
outcomes = []

def work(algorithm):
    try:
        m = ze.manager()
        m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder,
                algorithm + ".algorithm_enable": "true", algorithm + ".search_time_limit": "20"})
        s = ze.cnf_storage()
        for c in clauses:
            s.add_clause(c)
        s.set_variable_count(n * n)
        s.set_clause_count(len(clauses))
        m.set_cnf_storage(s)
        status = m.run()
        w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
        model = set(w.get_witness()) if w is not None else set()
        right = status == 10 and all(any(l in model for l in c) for c in clauses)
        m.stop()
        outcomes.append("ok" if right else "wrong:%s:%d" % (algorithm, status))
    except RuntimeError:
        outcomes.append("refused")

threads = [threading.Thread(target=work, args=(a,)) for a in ("cdst", "glcs", "ksat", "cdst")]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(" ".join(outcomes))
"""


def test_threads_each_with_a_manager_get_right_answers_or_refusals(tmp_path):
    for trial in range(4):
        folder = tmp_path / str(trial)
        folder.mkdir()
        r = subprocess.run([sys.executable, "-c", THREADS, str(folder)], capture_output=True, text=True,
                           timeout=180, env=dict(os.environ))
        assert r.returncode == 0, (trial, r.returncode, r.stderr[-2000:])
        outcomes = r.stdout.split()
        assert len(outcomes) == 4, (trial, r.stdout)
        assert all(o in ("ok", "refused") for o in outcomes), (trial, outcomes)
        assert "ok" in outcomes, (trial, outcomes)

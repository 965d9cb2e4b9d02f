"""The generation pipeline from Python: output independent of thread counts,
metrics reports, and the Sudoku example stated in constraint texts."""
import json
import os
import subprocess
import sys

import pytest

import palvex.zelkor_engine as ze
from conftest import SANITIZED, quiet_args

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def build(folder, threads, **extra):
    args = quiet_args(folder, **extra)
    args.update({"encd.multithreading_auto": "false", "encd.generate_ast_threads": str(threads),
                 "encd.checking_ast_threads": str(threads), "encd.generate_forall_threads": str(threads),
                 "encd.generate_template_threads": str(threads), "encd.generate_constraint_threads": str(threads)})
    m = ze.manager()
    assert m.init(args)
    e = m.create_formula_encoder("model")
    e.create_variables("x", [5, 5])
    e.create_variables("y", [5])
    e.add_constraint("FormulaPB(Sum(x[r, c], c=range(5)), pb.BOTH, 1)", "Foralls: {r: range(5)}")
    e.add_constraint("FormulaPB(Sum(x[r, c], r=range(5)), pb.LEQ, 1)", "Foralls: {c: range(5)}")
    e.add_constraint("bx.eq_s(y[r], bx.or_s(x[r, 0] & x[r, 1], x[r, 4]))", "Foralls: {r: range(5)}")
    e.add_constraint("bx.xor_s([x[i, i] for i in range(5)])", "Foralls: {}")
    e.add_soft_constraint("~y[r]", "Foralls: {r: [0, 2, 4]}", 3, False)
    e.add_soft_constraint("bx.impl_s(x[0, c], x[1, c + 1])", "Foralls: {c: range(4)}", 5, False)
    return m, e


def saved_text(folder, threads):
    m, e = build(folder, threads)
    assert e.generate_cnf()
    base = os.path.join(str(folder), "out_%d" % threads)
    e.get_cnf_storage().save_to_file(base, ze.input_data_format.wcnf, None)
    with open(base + ".wcnf") as f:
        text = f.read()
    m.stop()
    return text


def test_output_is_byte_identical_for_1_and_8_threads(tmp_path):
    one = saved_text(tmp_path / "a", 1)
    eight = saved_text(tmp_path / "b", 8)
    assert one == eight
    assert "\n" in one and len(one) > 200


def test_output_does_not_depend_on_parser_caches_or_repeats(tmp_path):
    """Parsers reuse the prediction caches of earlier ones; the CNF of a model stays the same
    whether its texts are parsed first, after others, or again on warm caches."""
    texts = [saved_text(tmp_path / ("run%d" % k), threads) for k, threads in enumerate((1, 4, 1, 8))]
    assert texts[0] == texts[1] == texts[2] == texts[3]


def test_a_constraint_with_many_iterations_is_the_same_on_its_own_pool(tmp_path):
    """160 iterations of one constraint run on the constraint's own pool with 8 threads
    (and on the calling thread with 1): the clauses are the same, in the same order."""
    texts = []
    for threads in (1, 8):
        m = ze.manager()
        args = quiet_args(tmp_path / str(threads))
        args.update({"encd.multithreading_auto": "false", "encd.generate_constraint_threads": str(threads)})
        assert m.init(args)
        e = m.create_formula_encoder("many")
        e.create_variables("x", [40, 6])
        e.add_constraint("FormulaPB(Sum(x[r, c + d], d=range(3)), pb.LEQ, 1)", "Foralls: {r: range(40), c: range(4)}")
        assert e.generate_cnf()
        s = e.get_cnf_storage()
        texts.append([s.get_input_lit(k) for k in range(s.get_input_lits_count())])
        m.stop()
    assert texts[0] == texts[1] and texts[0].count(0) >= 160


def test_metrics_reports_are_written(tmp_path):
    m, e = build(tmp_path, 1, **{"encd.metrics_log_level": "debug"})
    assert e.generate_cnf()
    e.save_metrics_json(str(tmp_path / "metrics.json"))
    e.save_metrics_csv(str(tmp_path / "metrics.csv"))
    with open(tmp_path / "metrics.json") as f:
        report = json.load(f)
    assert report["common_info"]["number_of_constraints"] == 6
    assert len(report["constraints_info"]) == 6
    assert report["common_info"]["number_of_clauses"] > 0
    assert set(report["variables"]) == {"x", "y"}
    first = report["constraints_info"][0]
    assert first["constraint"].startswith("FormulaPB") and "ast" in first and "iteration" in first
    with open(tmp_path / "metrics.csv") as f:
        lines = f.read().split("\n")
    assert lines[0].startswith("id\tconstraint\tforalls\ttime_execute\t")
    assert len([l for l in lines if l]) == 7
    m.stop()


def test_sudoku_example_solves_and_prints_the_board():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    out = subprocess.run([sys.executable, os.path.join(ROOT, "encoder", "examples", "sudoku.py")],
                         capture_output=True, text=True, env=env, timeout=300)
    assert out.returncode == 0, out.stdout + out.stderr
    assert "solution verified: True" in out.stdout
    assert "5 3 4 6 7 8 9 1 2" in out.stdout


FORALLS_CHILD = """
import glob, json, sys
import palvex.zelkor_engine as ze
folder, threads, size, foralls, text = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
m = ze.manager()
assert m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder,
               "encd.multithreading_auto": "false", "encd.generate_constraint_threads": threads})
e = m.create_formula_encoder("wide")
e.create_variables("x", [size])
e.add_constraint(text, "Foralls: {%s}" % foralls)
ok = e.generate_cnf()
s = e.get_cnf_storage()
lits = [s.get_input_lit(k) for k in range(s.get_input_lits_count())] if ok else []
names = e.get_var_mapping().get_var_map()
m.stop()
log = "".join(open(f, errors="replace").read() for f in glob.glob(folder + "/*.log"))
# the high-water mark of this process's own memory (ru_maxrss would carry the parent's across exec)
hwm = next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM:"))
print(json.dumps({"ok": ok, "lits": lits, "x0": names["x[0]"], "mb": hwm // 1024,
                  "invalid": log.count("Invalid var index"), "too_many": "make more than 2147483647 iterations" in log}))
"""

LONG_LIST = "i: [" + ", ".join(map(str, range(20000))) + "]"


@pytest.mark.parametrize("threads", ["1", "8"])
@pytest.mark.parametrize("size, text, foralls, units", [
    (20000, "x[i]", LONG_LIST, [k for k in range(20000)]),                            # a long list, each value once
    (2000, "x[i + j]", "i: range(600), j: range(1000)", [i + j for i in range(600) for j in range(1000)]),
    (3, "x[i]", "i: range(100000)", None),                                             # x[3] onwards does not exist
    (3, "x[i + j]", "i: range(100000), j: range(100000)", None),                      # 10^10 iterations
], ids=["long_list", "many_iterations", "index_beyond", "too_many_iterations"])
def test_foralls_over_many_values(tmp_path, threads, size, text, foralls, units):
    """An iteration of a constraint costs the memory of its own clauses, not a stored copy
    of itself or of the range list; once one iteration cannot be generated, the constraint
    fails without generating (and logging) all the others; and ranges whose combinations
    cannot be counted in an int are refused before any is generated."""
    done = subprocess.run([sys.executable, "-c", FORALLS_CHILD, str(tmp_path), threads, str(size), foralls, text],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    out = json.loads(done.stdout.strip().splitlines()[-1])
    assert out["ok"] is (units is not None)
    if units is not None:
        x0 = out["x0"]
        assert out["lits"] == [v for k in units for v in (x0 + k, 0)]
        assert out["invalid"] == 0
    elif "j" in foralls:
        assert out["too_many"] and out["invalid"] == 0
    else:
        assert 1 <= out["invalid"] <= 2 * int(threads)
    if not SANITIZED:
        assert out["mb"] < 200, out["mb"]


def test_saved_result_header_counts_hard_and_soft_clauses(tmp_path):
    """The saved weighted CNF is "p wcnf V C" with C = hard + soft clauses and no top weight;
    hard lines carry "h", soft lines their weight, and the line count matches the header."""
    m, e = build(tmp_path, 1)
    assert e.generate_cnf()
    s = e.get_cnf_storage()
    hard = s.get_input_lits_count() - sum(1 for i in range(s.get_input_lits_count()) if s.get_input_lit(i))
    soft = s.get_soft_clauses_count()
    assert hard > 0 and soft > 0
    base = str(tmp_path / "result")
    assert s.save_to_file(base, ze.input_data_format.wcnf, None)
    m.stop()
    with open(base + ".wcnf") as f:
        lines = f.read().splitlines()
    header = [l for l in lines if l.startswith("p ")]
    assert header == ["p wcnf %d %d" % (s.get_variable_count(), hard + soft)]
    clause_lines = [l for l in lines if not l.startswith(("c ", "p "))]
    assert sum(l.startswith("h ") for l in clause_lines) == hard
    weights = [l.split()[0] for l in clause_lines if not l.startswith("h ")]
    assert len(weights) == soft and set(weights) == {"3", "5"}

"""LinearSolver calls the way Python makes them: the callback method's
signature and records, and counts the engine refuses on its own."""
import numpy as np
import pytest

import palvex.zelkor_engine as ze
from palvex.zelkor_engine import tarvos
from conftest import log_text, quiet_args

OK = tarvos.TarvosStatus.kOk
ERROR = tarvos.TarvosStatus.kError
I32 = np.int32


def logged(tmp_path, solver, calls):
    """Results of the calls on solver, and the log lines they wrote under a manager."""
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    assert solver.setOptionValue("output_flag", True) == OK
    results = [call(solver) for call in calls]
    assert solver.setOptionValue("output_flag", False) == OK
    m.stop()
    return results, log_text(tmp_path)


def three_columns_one_row():
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.addVars(3, np.zeros(3), np.ones(3)) == OK
    assert s.addRow(0.0, 1.0, 3, np.arange(3, dtype=I32), np.array([1.0, 2.0, 3.0])) == OK
    return s


def test_set_callback_signature_and_argument_forms():
    doc = tarvos.LinearSolver.setCallback.__doc__.splitlines()[0]
    assert doc == ("setCallback(self: palvex.zelkor_engine.tarvos.LinearSolver, "
                   "arg0: Callable[[int, str, HgCallbackDataOut, HgCallbackDataIn, object], None], "
                   "arg1: object) -> palvex.zelkor_engine.tarvos.TarvosStatus")
    s = three_columns_one_row()
    assert s.setCallback(lambda *args: None, None) == OK
    assert s.startCallback(tarvos.cb.kCallbackSimplexInterrupt) == OK
    assert s.setCallback(None, object()) == OK
    assert s.startCallbackInt(1) == ERROR  # cleared: nothing to start
    with pytest.raises(TypeError):
        s.setCallback(3, None)
    with pytest.raises(TypeError):
        s.setCallback(callback=print, user_data=None)


def test_callback_receives_the_user_object_and_views():
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.setOptionValue("presolve", "false") == OK
    # max x0 + x1 s.t. x0 + 2 x1 <= 4, 3 x0 + x1 <= 6: the simplex pivots, so it calls back
    assert s.addVars(2, np.zeros(2), np.full(2, np.inf)) == OK
    assert s.changeColsCost(2, np.arange(2, dtype=I32), np.array([-1.0, -1.0])) == OK
    assert s.addRows(2, np.full(2, -np.inf), np.array([4.0, 6.0]), 4, np.array([0, 2], dtype=I32),
                     np.array([0, 1, 0, 1], dtype=I32), np.array([1.0, 2.0, 3.0, 1.0])) == OK
    user = object()
    seen = []

    def record(kind, message, out, data_in, data):
        seen.append((type(kind), kind, message, type(out).__name__, type(data_in).__name__, data is user))

    assert s.setCallback(record, user) == OK
    assert s.startCallback(tarvos.cb.kCallbackSimplexInterrupt) == OK
    assert s.run() == OK and s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    assert seen and set(seen) == {(int, 1, "Simplex interrupt", "TarvosCallbackDataOut", "TarvosCallbackDataIn",
                                   True)}
    assert abs(s.getObjectiveValue() + 2.8) < 1e-9


NUMBER_FIELDS = ["log_type", "running_time", "simplex_iteration_count", "ipm_iteration_count",
                 "pdhg_iteration_count", "objective_function_value", "mip_node_count", "mip_primal_bound",
                 "mip_dual_bound", "mip_gap"]


def test_callback_records_made_from_python_are_zero():
    out = tarvos.cb.TarvosCallbackDataOut()
    assert [getattr(out, name) for name in NUMBER_FIELDS] == [0] * len(NUMBER_FIELDS)
    assert not out.mip_solution
    assert tarvos.cb.TarvosCallbackDataIn().user_interrupt == 0


def test_solution_view_has_no_length_and_iterates_to_its_end():
    w = tarvos.readonly_ptr_wrapper_double(2.5)
    assert not hasattr(w, "__len__")
    assert list(w) == [2.5]  # indexing stops at IndexError
    assert w.to_array(0).dtype == np.float64 and w.to_array(0).size == 0


# Negative counts that the engine refuses itself, with its message, before it reads the arrays.
NEGATIVE_COUNTS = [
    (lambda s: s.deleteCols(-1, np.zeros(0, dtype=I32)), "Set supplied to Tarvos::deleteCols has illegal size of -1"),
    (lambda s: s.deleteVars(-2, np.zeros(0, dtype=I32)), "Set supplied to Tarvos::deleteCols has illegal size of -2"),
    (lambda s: s.deleteRows(-1, np.zeros(0, dtype=I32)), "Set supplied to Tarvos::deleteRows has illegal size of -1"),
    (lambda s: s.setSolution(-1, np.zeros(0, dtype=I32), np.zeros(0)),
     "setSolution: User solution has illegal number of entries -1"),
]


@pytest.mark.parametrize("call,line", NEGATIVE_COUNTS, ids=["deleteCols", "deleteVars", "deleteRows", "setSolution"])
def test_negative_counts_reach_the_engine(tmp_path, call, line):
    s = three_columns_one_row()
    results, text = logged(tmp_path, s, [call])
    assert results == [ERROR]
    assert line in text
    assert s.getNumCol() == 3 and s.getNumRow() == 1 and s.getNumNz() == 3
    assert not s.getSolution().value_valid


BASIS_TO_STDOUT = """
import sys
import numpy as np
from palvex.zelkor_engine import tarvos
s = tarvos.LinearSolver()
s.setOptionValue("output_flag", False)  # the basis goes out all the same
s.addVars(2, np.zeros(2), np.ones(2))
s.addRow(1.0, 2.0, 2, np.array([0, 1], dtype=np.int32), np.array([1.0, 1.0]))
{solve}
sys.stdout.flush()
status = s.writeBasis("")
print("status", int(status.value))
"""


@pytest.mark.parametrize("solve,lines", [
    ("pass", ["Tarvos_1.1.102", "None"]),
    ("assert s.run() == tarvos.TarvosStatus.kOk", None),
], ids=["invalid", "solved"])
def test_basis_with_an_empty_name_goes_to_standard_output(solve, lines):
    import subprocess
    import sys
    out = subprocess.run([sys.executable, "-c", BASIS_TO_STDOUT.format(solve=solve)],
                         capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    got = out.stdout.splitlines()
    assert got[-1] == "status 0"
    if lines is not None:
        assert got[:-1] == lines
        return
    # A solved model: the valid basis, one status per column and per row, one basic.
    assert got[:3] == ["Tarvos_1.1.102", "Valid", "# Columns 2"]
    assert got[4] == "# Rows 1"
    statuses = [int(v) for v in got[3].split()] + [int(v) for v in got[5].split()]
    assert len(statuses) == 3 and statuses.count(1) == 1
    assert got[3].endswith(" ") and got[5].endswith(" ")


# A run in between: the copies of the callback that the engine made during it go when the
# user replaces or clears the callback, not only with the solver.
@pytest.mark.parametrize("release,solve", [("replaced", False), ("cleared", False), ("replaced", True),
                                           ("cleared", True), ("solver dropped", True)])
def test_callable_and_user_data_released_with_the_callback(release, solve):
    import gc
    import weakref

    class Callable:
        def __call__(self, *args):
            pass

    class Data:
        pass

    s = three_columns_one_row()
    f, d = Callable(), Data()
    refs = [weakref.ref(f), weakref.ref(d)]
    assert s.setCallback(f, d) == OK
    assert s.startCallback(tarvos.cb.kCallbackSimplexInterrupt) == OK
    if solve:
        assert s.run() == OK  # the engine copies its options, and the callback with them
    del f, d
    gc.collect()
    assert all(r() is not None for r in refs)  # held while registered
    if release == "replaced":
        assert s.setCallback(lambda *args: None, None) == OK
    elif release == "cleared":
        assert s.setCallback(None, None) == OK
    else:
        del s
    gc.collect()
    assert all(r() is None for r in refs)

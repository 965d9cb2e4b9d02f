"""The tarvos submodule: layout, enumerations, records, LinearSolver model
input, options, modifications mirrored on a dense copy, files, the run
without a solver, callbacks and the busy guard."""
import gc
import math
import os
import threading
import weakref

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

DATA = os.environ.get("PALVEX_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "data"))
NETLIB = os.path.join(DATA, "lp", "netlib")
INF = tarvos.kTarvosInf
OK = tarvos.TarvosStatus.kOk
ERROR = tarvos.TarvosStatus.kError
WARNING = tarvos.TarvosStatus.kWarning

# x0 + 2 x1 in [1, 4]; x1 - x2 <= 3
COST = np.array([1.0, -2.0, 0.5])
COL_LO = np.array([0.0, -1.0, 0.0])
COL_UP = np.array([4.0, 2.0, INF])
ROW_LO = np.array([1.0, -INF])
ROW_UP = np.array([4.0, 3.0])
START = np.array([0, 1, 3], dtype=np.int32)
INDEX = np.array([0, 0, 1, 1], dtype=np.int32)
VALUE = np.array([1.0, 2.0, 1.0, -1.0])
DENSE = np.array([[1.0, 2.0, 0.0], [0.0, 1.0, -1.0]])


def small_solver():
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    status = s.passModel(3, 2, 4, 1, 1, 0.0, COST, COL_LO, COL_UP, ROW_LO, ROW_UP, START, INDEX, VALUE,
                         np.zeros(3, dtype=np.int32))
    assert status == OK
    return s


def dense_of(lp):
    m = lp.a_matrix_
    d = np.zeros((lp.num_row_, lp.num_col_))
    colwise = m.format_ == tarvos.MatrixFormat.kColwise
    for k in range(lp.num_col_ if colwise else lp.num_row_):
        for el in range(m.start_[k], m.start_[k + 1]):
            if colwise:
                d[m.index_[el], k] += m.value_[el]
            else:
                d[k, m.index_[el]] += m.value_[el]
    return d


def test_layout_and_module_values():
    assert tarvos.kTarvosInf == math.inf and isinstance(tarvos.kTarvosIInf, int)
    assert tarvos.kTarvosIInf == 2147483647
    assert tarvos.__version__ == tarvos.get_version() == tarvos.LinearSolver().version() == "1.1.102"
    assert tarvos.simplex_constants.__doc__ == "Submodule for simplex constants"
    assert tarvos.cb.__doc__ == "Callback interface submodule"
    assert hasattr(tarvos, "readonly_ptr_wrapper_double") and not hasattr(tarvos.cb, "readonly_ptr_wrapper_double")
    assert hasattr(tarvos.cb, "TarvosCallbackDataOut") and not hasattr(tarvos, "TarvosCallbackDataOut")
    with pytest.raises(TypeError):
        tarvos.TarvosLpMods()
    with pytest.raises(AttributeError):
        tarvos.TarvosLp().no_such_member = 1


ENUMS = [
    # (module, name, member count with aliases, exported, a member and its value)
    (tarvos, "ObjSense", 2, False, "kMaximize", -1),
    (tarvos, "MatrixFormat", 3, False, "kRowwisePartitioned", 3),
    (tarvos, "HessianFormat", 2, False, "kSquare", 2),
    (tarvos, "SolutionStatus", 3, True, "kSolutionStatusFeasible", 2),
    (tarvos, "BasisValidity", 2, True, "kBasisValidityValid", 1),
    (tarvos, "TarvosModelStatus", 19, False, "kMemoryLimit", 18),
    (tarvos, "TarvosPresolveStatus", 9, False, "kNotPresolved", -1),
    (tarvos, "TarvosBasisStatus", 5, False, "kNonbasic", 4),
    (tarvos, "TarvosVarType", 5, False, "kImplicitInteger", 4),
    (tarvos, "TarvosOptionType", 4, False, "kString", 3),
    (tarvos, "TarvosInfoType", 3, False, "kInt64", -1),
    (tarvos, "TarvosStatus", 3, False, "kError", -1),
    (tarvos, "TarvosLogType", 6, False, "kError", 5),
    (tarvos, "IisStrategy", 4, True, "kIisStrategyFromLpColPriority", 1),
    (tarvos, "IisBoundStatus", 6, True, "kIisBoundStatusDropped", -1),
    (tarvos, "TarvosDebugLevel", 6, True, "kHgDebugLevelExpensive", 3),
    (tarvos.simplex_constants, "SimplexStrategy", 9, True, "kSimplexStrategyPrimal", 4),
    (tarvos.simplex_constants, "SimplexUnscaledSolutionStrategy", 6, True, "kSimplexUnscaledSolutionStrategyDirect", 2),
    (tarvos.simplex_constants, "SimplexSolvePhase", 11, True, "kSolvePhaseTabooBasis", 5),
    (tarvos.simplex_constants, "SimplexEdgeWeightStrategy", 6, True, "kSimplexEdgeWeightStrategyDantzig", 0),
    (tarvos.simplex_constants, "SimplexPriceStrategy", 6, True, "kSimplexPriceStrategyRowSwitchColSwitch", 3),
    (tarvos.simplex_constants, "SimplexPivotalRowRefinementStrategy", 5, True,
     "kSimplexInfeasibilityProofRefinementAlsoScaledLp", 2),
    (tarvos.simplex_constants, "SimplexPrimalCorrectionStrategy", 3, True, "kSimplexPrimalCorrectionStrategyAlways", 2),
    (tarvos.simplex_constants, "SimplexNlaOperation", 11, True, "kNumSimplexNlaOperation", 10),
    (tarvos.simplex_constants, "EdgeWeightMode", 4, False, "kSteepestEdge", 2),
    (tarvos.cb, "TarvosCallbackType", 13, True, "kCallbackMipUserSolution", 9),
]


@pytest.mark.parametrize("module,name,count,exported,member,value", ENUMS)
def test_enumerations(module, name, count, exported, member, value):
    cls = getattr(module, name)
    assert len(cls.__members__) == count
    m = getattr(cls, member)
    assert int(m) == value and m.value == value
    assert (getattr(module, member, None) is m) == exported
    assert (m == value) == exported  # plain enumerations compare with ints
    assert str(m) == f"{name}.{m.name}"


def test_enumeration_names_and_widths():
    sc = tarvos.simplex_constants
    assert sc.SimplexStrategy.kSimplexStrategyDualPlain.name == "kSimplexStrategyDual"
    assert sc.SimplexNlaOperation(3).name == "???"
    assert tarvos.TarvosStatus(0) == OK and OK != 0
    with pytest.raises(TypeError):
        tarvos.TarvosVarType(256)
    with pytest.raises(TypeError):
        _ = tarvos.TarvosStatus.kError < tarvos.TarvosStatus.kOk
    assert not hasattr(tarvos, "kOk") and not hasattr(sc, "kDantzig")


def test_records_defaults_views_and_copies():
    lp = tarvos.TarvosLp()
    assert lp.sense_ == tarvos.ObjSense.kMinimize and lp.a_matrix_.start_ == [0]
    matrix = lp.a_matrix_
    matrix.num_col_ = 3
    sense = lp.sense_
    lp.sense_ = tarvos.ObjSense.kMaximize
    assert sense == tarvos.ObjSense.kMaximize  # a view of the member
    del lp
    gc.collect()
    assert matrix.num_col_ == 3  # the view keeps its owner alive
    basis = tarvos.TarvosBasis()
    assert basis.alien and basis.debug_origin_name == "None" and basis.debug_id == -1
    basis.col_status = [tarvos.TarvosBasisStatus.kBasic]
    statuses = basis.col_status
    statuses[0] = tarvos.TarvosBasisStatus.kUpper
    assert basis.col_status == [tarvos.TarvosBasisStatus.kBasic]  # a list of copies
    iis = tarvos.TarvosIis()
    iis.col_index = [1]
    iis.valid = True
    iis.invalidate()
    assert not iis.valid and iis.col_index == []
    assert tarvos.TarvosHessian().format_ == tarvos.HessianFormat.kTriangular


def test_pass_model_records_arrays_and_files():
    s = small_solver()
    lp = s.getLp()
    assert lp.num_col_ == 3 and lp.col_upper_[2] == INF
    assert np.array_equal(dense_of(lp), DENSE)
    r = tarvos.LinearSolver()
    r.setOptionValue("output_flag", False)
    assert r.passModel(lp) == OK
    assert np.array_equal(dense_of(r.getLp()), DENSE)
    model = tarvos.TarvosModel()
    model.lp_ = lp
    assert r.passModel(model) == OK and r.getModel().lp_.col_cost_ == list(COST)
    st, num_col, cost, lo, up, nz = r.getCols(2, np.array([2, 0], dtype=np.int32))
    assert st == ERROR  # get sets must be increasing
    st, num_col, cost, lo, up, nz = r.getCols(2, [0, 2])
    assert st == OK and num_col == 2 and list(cost) == [1.0, 0.5] and nz == 2
    # Lists convert in the second overload pass and give the same model.
    t = tarvos.LinearSolver()
    t.setOptionValue("output_flag", False)
    assert t.passModel(3, 2, 4, 1, 1, 0.0, list(COST), list(COL_LO), list(COL_UP), list(ROW_LO), list(ROW_UP),
                       [0, 1, 3], [0, 0, 1, 1], list(VALUE), [0, 0, 0]) == OK
    assert np.array_equal(dense_of(t.getLp()), DENSE)
    for name in ("afiro", "sc50a"):
        f = tarvos.LinearSolver()
        f.setOptionValue("output_flag", False)
        assert f.readModel(os.path.join(NETLIB, name + ".mps")) == OK
        assert f.getLp().model_name_ == name
    assert f.getNumCol() == 48 and f.getNumRow() == 50


SHORT = [
    # (argument position, replacement, name in the message)
    (6, np.array([1.0, 2.0]), "col_cost"),
    (10, np.array([1.0]), "row_upper"),
    (11, np.array([0, 1], dtype=np.int32), "a_start"),
    (12, np.array([0, 0, 1], dtype=np.int32), "a_index"),
    (14, np.array([0, 0], dtype=np.int32), "integrality"),
    (0, -1, "num_col"),
    (2, -4, "a_num_nz"),
]


@pytest.mark.parametrize("position,replacement,name", SHORT)
def test_short_arrays_and_negative_counts_raise_and_leave_the_model(position, replacement, name):
    s = small_solver()
    args = [3, 2, 4, 1, 1, 0.0, COST, COL_LO, COL_UP, ROW_LO, ROW_UP, START, INDEX, VALUE,
            np.zeros(3, dtype=np.int32)]
    args[position] = replacement
    with pytest.raises(ValueError, match=name):
        s.passModel(*args)
    assert s.getNumCol() == 3 and np.array_equal(dense_of(s.getLp()), DENSE)


NAN = float("nan")
I32 = np.int32


def _nan_lp():
    lp = small_solver().getLp()
    lp.col_cost_ = [1.0, NAN, 0.5]
    return lp


# (call on the small model, routine, what the message names): NaN anywhere
# and negative counts are refused before they reach the model (NaN costs or
# entries gave kError and then an "Empty" model with objective 0; addVars(-3)
# answered kOk).
BAD_CALLS = [
    (lambda s: s.passModel(3, 2, 4, 1, 1, 0.0, np.array([1.0, NAN, 0.5]), COL_LO, COL_UP, ROW_LO, ROW_UP, START,
                           INDEX, VALUE, np.zeros(3, dtype=I32)), "passModel", r"col_cost\[1\] is NaN"),
    (lambda s: s.passModel(3, 2, 4, 1, 1, 0.0, COST, COL_LO, COL_UP, ROW_LO, ROW_UP, START, INDEX,
                           np.array([1.0, 2.0, NAN, -1.0]), np.zeros(3, dtype=I32)), "passModel", r"a_value\[2\] is NaN"),
    (lambda s: s.passModel(3, 2, 4, 1, 1, NAN, COST, COL_LO, COL_UP, ROW_LO, ROW_UP, START, INDEX, VALUE,
                           np.zeros(3, dtype=I32)), "passModel", "offset is NaN"),
    (lambda s: s.passModel(_nan_lp()), "passModel", r"col_cost_\[1\] is NaN"),
    (lambda s: s.addVars(-3, np.zeros(0), np.zeros(0)), "addVars", "lower count -3 is negative"),
    (lambda s: s.addVars(2, np.array([0.0, NAN]), np.array([1.0, 1.0])), "addVars", r"lower\[1\] is NaN"),
    (lambda s: s.addVar(0.0, NAN), "addVar", "upper is NaN"),
    (lambda s: s.addRows(1, np.array([NAN]), np.array([1.0]), 1, np.array([0], dtype=I32), np.array([0], dtype=I32),
                         np.array([1.0])), "addRows", r"lower\[0\] is NaN"),
    (lambda s: s.addRows(-1, np.zeros(0), np.zeros(0), 0, np.zeros(0, dtype=I32), np.zeros(0, dtype=I32),
                         np.zeros(0)), "addRows", "lower count -1 is negative"),
    (lambda s: s.addRow(0.0, 1.0, 1, np.array([0], dtype=I32), np.array([NAN])), "addRow", r"values\[0\] is NaN"),
    (lambda s: s.addCols(1, np.array([NAN]), np.array([0.0]), np.array([1.0]), 0, np.zeros(0, dtype=I32),
                         np.zeros(0, dtype=I32), np.zeros(0)), "addCols", r"costs\[0\] is NaN"),
    (lambda s: s.addCol(1.0, NAN, 1.0, 0, np.zeros(0, dtype=I32), np.zeros(0)), "addCol", "lower is NaN"),
    (lambda s: s.changeColsCost(2, np.array([0, 1], dtype=I32), np.array([1.0, NAN])), "changeColsCost",
     r"cost\[1\] is NaN"),
    (lambda s: s.changeColsCost(-2, np.zeros(0, dtype=I32), np.zeros(0)), "changeColsCost", "indices count -2 is negative"),
    (lambda s: s.changeColsBounds(1, np.array([2], dtype=I32), np.array([0.0]), np.array([NAN])), "changeColsBounds",
     r"upper\[0\] is NaN"),
    (lambda s: s.changeColCost(0, NAN), "changeColCost", "cost is NaN"),
    (lambda s: s.changeColBounds(0, NAN, 1.0), "changeColBounds", "lower is NaN"),
    (lambda s: s.changeRowBounds(1, 0.0, NAN), "changeRowBounds", "upper is NaN"),
    (lambda s: s.changeCoeff(0, 2, NAN), "changeCoeff", "value is NaN"),
    (lambda s: s.changeObjectiveOffset(NAN), "changeObjectiveOffset", "offset is NaN"),
]


@pytest.mark.parametrize("call,routine,what", BAD_CALLS, ids=[b[1] + "-" + b[2].split()[0].strip("\\[") for b in BAD_CALLS])
def test_nan_and_negative_counts_are_refused_and_leave_the_model(call, routine, what):
    s = small_solver()
    with pytest.raises(ValueError, match=routine + ": " + what):
        call(s)
    lp = s.getLp()
    assert s.getNumCol() == 3 and s.getNumRow() == 2 and np.array_equal(dense_of(lp), DENSE)
    assert np.array_equal(lp.col_cost_, COST) and lp.offset_ == 0.0
    assert np.array_equal(lp.col_lower_, COL_LO) and np.array_equal(lp.col_upper_, COL_UP)
    assert np.array_equal(lp.row_lower_, ROW_LO) and np.array_equal(lp.row_upper_, ROW_UP)
    # Infinite bounds stay legal.
    assert s.changeColBounds(0, -INF, INF) == OK and s.addVars(1, np.array([-INF]), np.array([INF])) == OK


def test_integrality_codes_and_wrong_types():
    s = small_solver()
    bad = s.passModel(3, 2, 4, 1, 1, 0.0, COST, COL_LO, COL_UP, ROW_LO, ROW_UP, START, INDEX, VALUE,
                      np.array([0, 5, 1], dtype=np.int32))
    assert bad == ERROR
    s = small_solver()
    assert s.changeColsIntegrality(1, [1], np.array([9], dtype=np.uint8)) == ERROR
    assert s.changeColsIntegrality(1, [1], np.array([1], dtype=np.uint8)) == OK
    assert s.getLp().integrality_[1] == tarvos.TarvosVarType.kInteger
    with pytest.raises(TypeError):
        s.passColName(col=0, name="x")
    with pytest.raises(TypeError):
        s.changeObjectiveSense(-1)
    with pytest.raises(TypeError):
        s.passModel({"a": 1})


def test_options_by_key_and_file_round_trip(tmp_path):
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.setOptionValue("time_limit", 0.1 + 0.2) == OK
    assert s.setOptionValue("threads", 2) == OK
    assert s.setOptionValue("solver", "ipm") == OK
    assert s.setOptionValue("presolve", True) == ERROR  # not a bool option
    assert s.getOptionValue("time_limit") == (OK, 0.1 + 0.2)
    assert s.getOptionType("solver") == (OK, tarvos.TarvosOptionType.kString)
    assert s.getOptionValue("no_such_option")[0] == ERROR
    path = str(tmp_path / "options.txt")
    assert s.writeOptions(path) == OK
    r = tarvos.LinearSolver()
    r.setOptionValue("output_flag", False)
    assert r.readOptions(path) == OK
    for key in ("time_limit", "threads", "solver"):
        assert r.getOptionValue(key) == s.getOptionValue(key)
    assert r.getInfoValue("objective_function_value")[0] == WARNING  # no valid info yet
    assert r.getInfoValue("no_such_info") == (ERROR, 0)
    assert s.getOptionValue("no_such_option") == (ERROR, 0)


def test_modifications_mirror_a_dense_copy():
    rng = np.random.default_rng(5)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.addVars(4, np.zeros(4), np.full(4, 5.0)) == OK
    dense = np.zeros((0, 4))
    cost = np.zeros(4)
    for step in range(40):
        n, m = dense.shape[1], dense.shape[0]
        op = rng.integers(4)
        if op == 0 or m == 0:
            row = np.where(rng.random(n) < 0.5, rng.integers(1, 9, n).astype(float), 0.0)
            idx = np.flatnonzero(row).astype(np.int32)
            assert s.addRows(1, [-1.0], [7.0], len(idx), [0], idx, row[idx]) == OK
            dense = np.vstack([dense, row])
        elif op == 1:
            js = np.sort(rng.choice(n, size=max(1, n // 2), replace=False)).astype(np.int32)
            values = rng.integers(-5, 5, len(js)).astype(float)
            assert s.changeColsCost(len(js), js[::-1], values[::-1]) == OK
            cost[js] = values
        elif op == 2 and m > 1:
            i = int(rng.integers(m))
            assert s.deleteRows(1, [i]) == OK
            dense = np.delete(dense, i, axis=0)
        elif op == 3 and m > 0:
            i, j = int(rng.integers(m)), int(rng.integers(n))
            v = float(rng.integers(0, 4))
            assert s.changeCoeff(i, j, v) == OK
            dense[i, j] = v
        lp = s.getLp()
        assert np.array_equal(dense_of(lp), dense), step
        assert np.array_equal(np.array(lp.col_cost_), cost), step
    with pytest.raises(ValueError, match="cost"):
        s.changeColsCost(3, [0, 1, 2], [1.0])


def test_bases_and_solutions_set_written_and_read(tmp_path):
    s = small_solver()
    basis = tarvos.TarvosBasis()
    basis.alien = False
    basis.col_status = [tarvos.TarvosBasisStatus.kBasic, tarvos.TarvosBasisStatus.kUpper,
                        tarvos.TarvosBasisStatus.kLower]
    basis.row_status = [tarvos.TarvosBasisStatus.kLower, tarvos.TarvosBasisStatus.kBasic]
    assert s.setBasis(basis) == OK
    path = str(tmp_path / "b.bas")
    assert s.writeBasis(path) == OK
    r = small_solver()
    assert r.readBasis(path) == OK
    assert r.getBasis().valid and r.getBasis().col_status == basis.col_status
    solution = tarvos.TarvosSolution()
    solution.col_value = [1.0, 1.0, 0.0]
    assert s.setSolution(solution) == OK
    got = s.getSolution()
    assert got.value_valid and got.row_value == [3.0, 1.0]
    got.col_value = [9.0, 9.0, 9.0]
    assert s.getSolution().col_value == [1.0, 1.0, 0.0]  # a copy
    with pytest.raises(ValueError):
        s.setSolution(2, [0, 2], [0.5])


def test_run_and_basis_queries():
    s = small_solver()
    st, row = s.getBasisInverseRow(0)
    assert st == ERROR and len(row) == 2  # no factored basis before a solve
    assert s.run() == OK
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    solution = s.getSolution()
    assert solution.value_valid and solution.dual_valid
    x = np.array(solution.col_value)
    assert np.allclose(DENSE @ x, solution.row_value)
    assert np.all(x >= COL_LO - 1e-9) and np.all(x <= COL_UP + 1e-9)
    assert s.run() == OK  # a second run starts from the kept basis
    st, basic = s.getBasicVariables()
    assert st == OK and len(basic) == 2 and len(set(basic)) == 2
    assert s.getBasisInverseRow(0)[0] == OK
    assert s.getReducedColumn(0)[0] == OK
    assert s.getReducedColumn(3)[0] == ERROR  # out of range
    empty = tarvos.LinearSolver()
    empty.setOptionValue("output_flag", False)
    assert empty.run() == OK
    assert empty.getModelStatus() == tarvos.TarvosModelStatus.kModelEmpty


def test_callback_registration_and_user_data_lifetime():
    s = small_solver()
    assert s.startCallback(tarvos.cb.kCallbackSimplexInterrupt) == ERROR  # none set
    assert s.stopCallbackInt(1) == WARNING

    class Data:
        pass

    data = Data()
    ref = weakref.ref(data)
    calls = []
    assert s.setCallback(lambda *args: calls.append(args), data) == OK
    del data
    gc.collect()
    assert ref() is not None  # held while registered
    assert s.startCallback(tarvos.cb.kCallbackSimplexInterrupt) == OK
    assert s.startCallbackInt(10) == ERROR and s.startCallbackInt(-1) == ERROR
    with pytest.raises(TypeError):
        s.startCallback(1)
    assert s.setCallback(None, None) == OK
    gc.collect()
    assert ref() is None  # released with the callback
    out = tarvos.cb.TarvosCallbackDataOut()
    assert not out.mip_solution
    with pytest.raises(IndexError):
        out.mip_solution[0]
    w = tarvos.readonly_ptr_wrapper_double(2.5)
    assert w[0] == 2.5 and list(w.to_array(1)) == [2.5]
    with pytest.raises(IndexError):
        w[1]
    with pytest.raises(IndexError):
        w.to_array(2)


def test_callback_exception_is_raised_after_run():
    s = small_solver()

    def fail(*args):
        raise ValueError("from the callback")

    s.setCallback(fail, None)
    s.startCallback(tarvos.cb.kCallbackSimplexInterrupt)
    s.setOptionValue("presolve", "false")  # presolve alone would solve this LP: no simplex, no callback
    with pytest.raises(ValueError, match="from the callback"):
        s.run()
    assert s.setCallback(None, None) == OK and s.run() == OK


def test_user_interrupt_gives_interrupt_status():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.readModel(os.path.join(NETLIB, "bandm.mps"))

    def stop(kind, message, out, data_in, user):
        data_in.user_interrupt = 1

    s.setCallback(stop, None)
    s.startCallback(tarvos.cb.kCallbackSimplexInterrupt)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kInterrupt


def test_second_thread_during_run_raises():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.readModel(os.path.join(NETLIB, "bandm.mps"))
    in_run, checked = threading.Event(), threading.Event()

    def hold(kind, message, out, data_in, user):
        # The run waits inside its simplex callback until the other thread has tried.
        in_run.set()
        checked.wait(10)

    s.setCallback(hold, None)
    s.startCallback(tarvos.cb.kCallbackSimplexInterrupt)
    worker = threading.Thread(target=s.run)
    worker.start()
    try:
        assert in_run.wait(10)
        with pytest.raises(RuntimeError, match="getNumCol"):
            s.getNumCol()
    finally:
        checked.set()
        worker.join()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal


def test_sparse_basis_queries_and_rays_before_a_solve():
    s = small_solver()
    n, m = s.getNumCol(), s.getNumRow()
    for name, arg, length in [("getBasisInverseRowSparse", 0, m), ("getBasisInverseColSparse", 1, m),
                              ("getBasisSolveSparse", np.array([1.0, 2.0]), m),
                              ("getBasisTransposeSolveSparse", np.array([1.0, 2.0]), m),
                              ("getReducedRowSparse", 0, n), ("getReducedColumnSparse", 0, m)]:
        st, values, count, index = getattr(s, name)(arg)
        assert st == ERROR, name
        assert values.dtype == np.float64 and len(values) == length, name
        assert index.dtype == np.int32 and len(index) == length, name
        assert count == 0 and not index.any(), name
    with pytest.raises(ValueError):
        s.getBasisSolveSparse(np.array([1.0]))  # shorter than num_row
    with pytest.raises(TypeError):
        s.getBasisInverseRowSparse("0")
    st, has = s.getDualUnboundednessDirectionExist()
    assert (st, has) == s.getDualRayExist() and has is False
    st, has, direction = s.getDualUnboundednessDirection()
    assert has is False and direction.dtype == np.float64 and len(direction) == n
    assert not direction.any()
    empty = tarvos.LinearSolver()
    empty.setOptionValue("output_flag", False)
    st, has, direction = empty.getDualUnboundednessDirection()  # no columns: not asked
    assert st == OK and has is False and len(direction) == 0
    st, values, count, index = empty.getBasisInverseRowSparse(0)  # no rows: not asked
    assert st == OK and len(values) == 0 and count == 0


def test_basis_query_signatures():
    f64, i32 = "numpy.ndarray[numpy.float64]", "numpy.ndarray[numpy.int32]"
    shapes = {
        "getBasicVariables": f"(self: {{LS}}) -> tuple[TarvosStatus, {i32}]",
        "getBasisInverseRow": f"(self: {{LS}}, arg0: int) -> tuple[TarvosStatus, {f64}]",
        "getReducedRowSparse": f"(self: {{LS}}, arg0: int) -> tuple[TarvosStatus, {f64}, int, {i32}]",
        "getBasisSolve": f"(self: {{LS}}, arg0: {f64}) -> tuple[TarvosStatus, {f64}]",
        "getBasisTransposeSolveSparse": f"(self: {{LS}}, arg0: {f64}) -> tuple[TarvosStatus, {f64}, int, {i32}]",
        "getDualUnboundednessDirectionExist": "(self: {LS}) -> tuple[TarvosStatus, bool]",
        "getDualUnboundednessDirection": f"(self: {{LS}}) -> tuple[TarvosStatus, bool, {f64}]",
    }
    for name, shape in shapes.items():
        doc = getattr(tarvos.LinearSolver, name).__doc__
        first = doc.strip().splitlines()[0]
        owner = first[first.index("self: ") + 6:].split(",")[0].split(")")[0]
        status = tarvos.TarvosStatus.__module__ + ".TarvosStatus"
        assert first == name + shape.replace("{LS}", owner).replace("TarvosStatus", status), first


def test_linear_solver_methods_in_registration_order():
    expected = """version clear clearModel clearSolver passModel passHessian addLinearObjective
        clearLinearObjectives passColName passRowName readModel readBasis writeBasis postsolve
        postsolve2 run resetGlobalScheduler feasibilityRelaxation getIis getGap presolve
        writeSolution readSolution setOptionValue readOptions passOptions getOptions getOptionValue
        getOptionType resetOptions writeOptions getInfo getInfoValue getInfoType writeInfo
        getInfinity getRunTime getPresolvedLp getLp getModel getSolution getSavedMipSolutions
        getBasis getModelStatus getModelPresolveStatus getRanging getObjectiveValue
        getDualObjectiveValue getBasicVariables getBasisInverseRow getBasisInverseRowSparse
        getBasisInverseCol getBasisInverseColSparse getBasisSolve getBasisSolveSparse
        getBasisTransposeSolve getBasisTransposeSolveSparse getReducedRow getReducedRowSparse
        getReducedColumn getReducedColumnSparse getDualRayExist getDualRay
        getDualUnboundednessDirectionExist getDualUnboundednessDirection getPrimalRayExist
        getPrimalRay getNumCol getNumRow getNumNz getHessianNumNz getObjectiveSense
        getObjectiveOffset getCol getColEntries getColIntegrality getRow getRowEntries getCols
        getColsEntries getRows getRowsEntries getColName getColByName getRowName getRowByName
        writeModel writePresolvedModel crossover changeObjectiveSense changeObjectiveOffset
        changeColIntegrality changeColCost changeColBounds changeRowBounds changeCoeff addRows
        addRow addCol addCols addVar addVars ensureColwise ensureRowwise changeColsCost
        changeColsBounds changeColsIntegrality deleteCols deleteVars deleteRows setSolution setBasis
        modelStatusToString solutionStatusToString basisStatusToString basisValidityToString
        setCallback startCallback stopCallback startCallbackInt stopCallbackInt""".split()
    names = [k for k in tarvos.LinearSolver.__dict__ if not k.startswith("_")]
    assert names == expected
    assert isinstance(tarvos.LinearSolver.__dict__["resetGlobalScheduler"], staticmethod)


def test_basis_inverse_agrees_with_numpy():
    s = small_solver()
    s.run()
    st, basic = s.getBasicVariables()
    columns = [DENSE[:, j] if j >= 0 else np.eye(2)[:, -j - 1] for j in basic]
    b = np.column_stack(columns)
    st, x = s.getBasisSolve(np.array([1.0, 2.0]))
    assert np.allclose(x, np.linalg.solve(b, [1.0, 2.0]))


def test_option_and_info_records():
    options = tarvos.TarvosOptions()
    assert options.presolve == "auto" and options.time_limit == INF and options.tarvos_debug_level == 0
    options.mip_rel_gap = 0.25
    options.threads = 3
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.passOptions(options) == OK
    got = s.getOptions()
    assert got.mip_rel_gap == 0.25 and got.threads == 3
    got.threads = 5
    assert s.getOptionValue("threads") == (OK, 3)  # a copy
    options.threads = -7
    assert s.passOptions(options) == ERROR and s.getOptionValue("threads") == (OK, 3)
    info = s.getInfo()
    assert not info.valid and isinstance(info.mip_node_count, int)
    assert s.getInfoType("mip_node_count") == (OK, tarvos.TarvosInfoType.kInt64)


def test_names_iis_and_relaxation_restore():
    s = small_solver()
    assert s.passColName(0, "x") == OK and s.passColName(1, "y") == OK and s.passColName(2, "z") == OK
    assert s.getColName(1) == (OK, "y") and s.getColByName("z") == (OK, 2)
    assert s.getColByName("w")[0] == ERROR
    assert s.passRowName(5, "r") == ERROR
    assert s.changeColBounds(1, 3.0, 2.0) == OK  # crosses clearly
    iis = tarvos.TarvosIis()
    assert s.getIis(iis) == OK
    assert iis.valid and iis.col_index == [1] and iis.col_bound == [tarvos.kIisBoundStatusBoxed]
    assert s.changeColBounds(1, -1.0, 2.0) == OK
    before = s.getLp()
    status = s.feasibilityRelaxation(1.0, 1.0, 1.0, local_rhs_penalty=[1.0, 2.0])
    assert status == OK  # the relaxed model is solved
    after = s.getLp()
    assert after.num_col_ == before.num_col_ and after.num_row_ == before.num_row_
    assert after.col_lower_ == before.col_lower_ and after.col_cost_ == before.col_cost_
    assert after.col_names_ == ["x", "y", "z"]
    with pytest.raises(ValueError, match="local_rhs_penalty"):
        s.feasibilityRelaxation(1.0, 1.0, 1.0, local_rhs_penalty=[1.0])


def test_single_adds_orientation_and_basis_reset():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.addVar(0.0, 1.0) == OK and s.addVar(0.0, 2.0) == OK
    assert s.addRow(0.0, 3.0, 2, [0, 1], [1.0, 4.0]) == OK
    assert s.addCol(5.0, -1.0, 1.0, 1, [0], [2.0]) == OK
    assert np.array_equal(dense_of(s.getLp()), [[1.0, 4.0, 2.0]])
    assert s.ensureRowwise() == OK and s.getLp().a_matrix_.format_ == tarvos.MatrixFormat.kRowwise
    assert np.array_equal(dense_of(s.getLp()), [[1.0, 4.0, 2.0]])
    assert s.ensureColwise() == OK and s.getLp().a_matrix_.format_ == tarvos.MatrixFormat.kColwise
    with pytest.raises(ValueError, match="values"):
        s.addRow(0.0, 1.0, 2, [0, 1], [1.0])
    basis = tarvos.TarvosBasis()
    basis.alien = False
    basis.col_status = [tarvos.TarvosBasisStatus.kLower] * 3
    basis.row_status = [tarvos.TarvosBasisStatus.kBasic]
    assert s.setBasis(basis) == OK and s.getBasis().valid
    assert s.setBasis() == OK and not s.getBasis().valid
    # an LP without integrality entries has no integrality to report
    assert s.getColIntegrality(2)[0] == ERROR
    assert s.getColIntegrality(3)[0] == ERROR
    assert s.changeColIntegrality(2, tarvos.TarvosVarType.kInteger) == OK
    assert s.getColIntegrality(2) == (OK, tarvos.TarvosVarType.kInteger)


def logged_calls(tmp_path, s, calls):
    """Makes the calls on s under a manager whose log file takes the engine's lines; returns (results, log)."""
    import palvex.zelkor_engine as ze
    from conftest import quiet_args, log_text
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    assert s.setOptionValue("output_flag", True) == OK
    results = [call() for call in calls]
    assert s.setOptionValue("output_flag", False) == OK
    m.stop()
    return results, log_text(tmp_path)


def test_query_refusals_are_logged(tmp_path):
    s = small_solver()
    t = tarvos.LinearSolver()  # a pure LP without integrality entries
    assert t.setOptionValue("output_flag", False) == OK
    assert t.addVar(0.0, 1.0) == OK and t.addVar(0.0, 1.0) == OK
    assert t.setOptionValue("output_flag", True) == OK
    results, text = logged_calls(tmp_path, s, [
        lambda: t.getColIntegrality(0), lambda: s.getColIntegrality(3), lambda: s.getColName(-1),
        lambda: s.getColName(0), lambda: s.getRowName(2), lambda: s.getRowName(0), lambda: s.getColByName("x"),
        lambda: s.getInfoValue("no_such_info"), lambda: s.getInfoType("no_such_info"),
        lambda: s.getInfoValue("mip_gap"), lambda: s.getInfoType("mip_gap")])
    assert [r[0] for r in results] == [ERROR] * 9 + [WARNING, OK]
    assert results[3] == (ERROR, "") and results[7] == (ERROR, 0)
    assert results[10] == (OK, tarvos.TarvosInfoType.kDouble)
    for line in ["Model integrality does not exist for index 0",
                 "Index 3 for column integrality is outside the range [0, num_col = 3)",
                 "Index -1 for column name is outside the range [0, num_col = 3)",
                 "Index 0 for column name is outside the range [0, num_col_name = 0)",
                 "Index 2 for row name is outside the range [0, num_row = 2)",
                 "Index 0 for row name is outside the range [0, num_row_name = 0)",
                 'getInfoIndex: Info "no_such_info" is unknown']:
        assert line in text, line
    assert text.count('getInfoIndex: Info "no_such_info" is unknown') == 2
    assert "getColByName" not in text  # no names at all: refused without a text


def test_name_lookups_use_the_name_hash(tmp_path):
    s = small_solver()
    for j, name in enumerate(["x", "y", "x"]):
        assert s.passColName(j, name) == OK
    assert s.passRowName(0, "r") == OK and s.passRowName(1, "R") == OK
    results, text = logged_calls(tmp_path, s, [
        lambda: s.getColByName("y"), lambda: s.getColByName("x"), lambda: s.getColByName("Y"),
        lambda: s.getRowByName("R"), lambda: s.getRowByName("q"),
        lambda: s.passColName(2, "z"), lambda: s.getColByName("x"), lambda: s.getColByName("z")])
    assert results[0] == (OK, 1) and results[3] == (OK, 1) and results[5] == OK
    assert [r[0] for r in (results[1], results[2], results[4])] == [ERROR] * 3
    # renaming the repeat makes the name unique again
    assert results[6] == (OK, 0) and results[7] == (OK, 2)
    assert "Tarvos::getColByName: name x is duplicated" in text
    assert "Tarvos::getColByName: name Y is not found" in text
    assert "Tarvos::getRowByName: name q is not found" in text
    # a name given before any lookup formed the hash does not hide the other names
    t = small_solver()
    for j, name in enumerate(["a", "b", "c"]):
        assert t.passColName(j, name) == OK
    assert t.getColByName("c") == (OK, 2)
    assert t.passColName(1, "a") == OK and t.getColByName("a")[0] == ERROR
    u = small_solver()
    for j, name in enumerate(["a", "b", "c"]):
        assert u.passColName(j, name) == OK
    u.getLp()  # a copy leaves the solver's hash as it was
    assert u.passColName(0, "d") == OK and u.getColByName("b") == (OK, 1) and u.getColByName("d") == (OK, 0)


def test_entry_and_set_arrays_hold_at_least_one_value():
    s = small_solver()
    empty = np.zeros(0, dtype=np.int32)
    status, n, cost, lower, upper, nz = s.getCols(0, empty)
    assert (status, n, nz) == (OK, 0, 0) and list(cost) == list(lower) == list(upper) == [0.0]
    status, starts, index, value = s.getColsEntries(0, empty)
    assert status == OK and list(starts) == list(index) == [0] and list(value) == [0.0]
    status, n, lower, upper, nz = s.getRows(0, empty)
    assert (status, n, nz) == (OK, 0, 0) and list(lower) == list(upper) == [0.0]
    status, starts, index, value = s.getRowsEntries(0, empty)
    assert status == OK and list(starts) == list(index) == [0] and list(value) == [0.0]
    # refused sets: not increasing, repeated, negative count (the engine's refusal, not an exception)
    for count, indices in [(2, [2, 1]), (2, [1, 1]), (-1, [0])]:
        result = s.getCols(count, np.array(indices, dtype=np.int32))
        assert result[0] == ERROR and len(result[2]) == max(count, 1)
        assert s.getColsEntries(count, np.array(indices, dtype=np.int32))[0] == ERROR
    # a bad single index: arrays of length 1 and kError from the entries pass
    status, index, value = s.getColEntries(3)
    assert status == ERROR and list(index) == [0] and list(value) == [0.0]
    status, index, value = s.getRowEntries(-1)
    assert status == ERROR and list(index) == [0] and list(value) == [0.0]
    with pytest.raises(ValueError, match="indices"):
        s.getCols(2, np.array([0], dtype=np.int32))


def test_local_penalties_empty_lists_and_casts():
    def relaxed(**local):
        s = small_solver()
        assert s.changeRowBounds(0, 20.0, 30.0) == OK     # x0 + 2 x1 <= 8 within the bounds
        status = s.feasibilityRelaxation(1.0, 1.0, 1.0, **local)
        return status, s.getModelStatus(), s.getInfo().objective_function_value
    left_out = relaxed()
    assert left_out[0] == OK and left_out[2] == pytest.approx(6.0)   # x1 = 8: its upper bound 2 violated by 6
    assert relaxed(local_lower_penalty=[], local_upper_penalty=[], local_rhs_penalty=[]) == left_out
    assert relaxed(local_lower_penalty=np.ones(3), local_upper_penalty=(1, 1, 1), local_rhs_penalty=[1, 1]) == left_out
    for bad in ["abc", b"ab", 3.0]:
        with pytest.raises(RuntimeError, match="Unable to cast Python instance of type <class"):
            relaxed(local_rhs_penalty=bad)


def test_single_column_and_row_queries_match_the_dense_copy():
    s = small_solver()
    for j in range(3):
        st, cost, lo, up, nz = s.getCol(j)
        assert st == OK and (cost, lo, up) == (COST[j], COL_LO[j], COL_UP[j])
        st, rows, values = s.getColEntries(j)
        column = np.zeros(2)
        column[rows] = values
        assert st == OK and nz == len(rows) and np.array_equal(column, DENSE[:, j])
    for i in range(2):
        st, lo, up, nz = s.getRow(i)
        assert st == OK and (lo, up) == (ROW_LO[i], ROW_UP[i])
        st, cols, values = s.getRowEntries(i)
        row = np.zeros(3)
        row[cols] = values
        assert st == OK and nz == len(cols) and np.array_equal(row, DENSE[i])
    st, starts, rows, values = s.getColsEntries(2, [0, 2])
    assert st == OK and list(starts) == [0, 1] and list(rows) == [0, 1]
    assert s.getCol(3)[0] == ERROR

"""Model files through the Tarvos object: writeModel in MPS, LP and EMS form
reads back as the same LP, glpsol reaches the netlib optimum from our files,
unwritable paths are errors, and TRVS writes trvs.write_model_file."""
import csv
import os
import subprocess

import numpy as np
import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args
from palvex.zelkor_engine import tarvos

DATA = os.environ.get("PALVEX_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "data"))
NETLIB = os.path.join(DATA, "lp", "netlib")
OK = tarvos.TarvosStatus.kOk
OPTIMA = {row[0]: float(row[1]) for row in csv.reader(open(os.path.join(DATA, "lp", "netlib-optima.csv")))
          if row and row[0] != "name" and not row[0].startswith("#")} \
    if os.path.exists(os.path.join(DATA, "lp", "netlib-optima.csv")) else {}


def solver():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    return s


def lp_arrays(s):
    lp = s.getLp()
    m = lp.a_matrix_
    return (list(lp.col_cost_), list(lp.col_lower_), list(lp.col_upper_), list(lp.row_lower_), list(lp.row_upper_),
            list(m.start_), list(m.index_), list(m.value_), lp.offset_)


def glpsol_report(path, kind):
    """glpsol's solution report of the model file, written next to it (glpsol
    deletes its output file when it cannot read the input)."""
    report = path + ".glpsol.txt"
    subprocess.run(["glpsol", "--" + kind, path, "-o", report], capture_output=True, text=True, timeout=60)
    if not os.path.exists(report):
        return ""
    with open(report) as f:
        return f.read()


def glpsol_objective(path, kind):
    for line in glpsol_report(path, kind).splitlines():
        if line.startswith("Objective:") and "=" in line:
            return float(line.split("=")[1].split()[0])
    return None


FIXED_HEADER, FREE_HEADER = "* Fixed MPS: every name and number in its field", "* Free MPS: fields separated by blanks"


def mps_layout(path):
    """glpsol's option for the layout that the written file's first line names."""
    with open(path) as f:
        first = f.readline().rstrip("\n")
    assert first in (FIXED_HEADER, FREE_HEADER), first
    return "mps" if first == FIXED_HEADER else "freemps"


@pytest.mark.parametrize("name", ["afiro", "sc50a", "adlittle", "blend"])
def test_written_models_read_back_and_solve(tmp_path, name):
    src = solver()
    assert src.readModel(os.path.join(NETLIB, name + ".mps")) == OK
    original = lp_arrays(src)
    for ext in ("mps", "ems"):
        path = str(tmp_path / (name + "." + ext))
        assert src.writeModel(path) == OK
        back = solver()
        assert back.readModel(path) == OK
        assert lp_arrays(back) == original, ext        # bit for bit
    path = str(tmp_path / (name + ".lp"))
    # Names LP text cannot carry are replaced, with a warning.
    assert src.writeModel(path) in (OK, tarvos.TarvosStatus.kWarning)
    back = solver()
    assert back.readModel(path) == OK
    assert back.getNumCol() == src.getNumCol()
    want = OPTIMA.get(name)
    if want is not None:
        mps = str(tmp_path / (name + ".mps"))
        for f, kind in ((path, "lp"), (mps, mps_layout(mps))):
            got = glpsol_objective(f, kind)
            assert got is not None and abs(got - want) <= 1e-6 * max(1.0, abs(want)), (f, got, want)


def test_unwritable_paths_are_errors(tmp_path):
    s = solver()
    assert s.readModel(os.path.join(NETLIB, "afiro.mps")) == OK
    assert s.writeModel(str(tmp_path / "missing" / "afiro.lp")) == tarvos.TarvosStatus.kError
    assert s.writeModel(str(tmp_path / "afiro.unknown")) == tarvos.TarvosStatus.kError


@pytest.mark.parametrize("read", [
    lambda s, p: s.readModel(p), lambda s, p: s.readBasis(p), lambda s, p: s.readSolution(p, 0),
    lambda s, p: s.readOptions(p),
], ids=["readModel", "readBasis", "readSolution", "readOptions"])
@pytest.mark.parametrize("where", ["missing", "directory"])
def test_unreadable_paths_are_errors(tmp_path, read, where):
    """A path that does not exist or names a directory is no file: the read is an error and
    the options stay as they were."""
    s = solver()
    s.readModel(os.path.join(NETLIB, "afiro.mps"))
    path = str(tmp_path / "nothing" / "here") if where == "missing" else str(tmp_path)
    before = s.getOptionValue("time_limit")
    assert read(s, path) == tarvos.TarvosStatus.kError
    assert s.getOptionValue("time_limit") == before


def test_trvs_writes_the_model_file(tmp_path):
    out = tmp_path / "written.lp"
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"trvs.algorithm_enable": "true", "trvs.write_model_file": str(out),
                                          "input_lp_file": os.path.join(NETLIB, "afiro.mps")}))
    m.run()
    m.stop()
    assert out.exists()
    back = solver()
    assert back.readModel(str(out)) == OK and back.getNumCol() == 32


def simplex_objective(out):
    """The optimum in clp's (or cbc's LP) output: its closing "Optimal objective"
    line, after any presolved model's line."""
    for line in out.splitlines():
        if line.startswith("Optimal objective "):
            return float(line.split()[2])
    return None


def clp_objective(path):
    return simplex_objective(subprocess.run(["clp", path, "-solve"], capture_output=True, text=True,
                                            timeout=60).stdout)


def close(a, b, tol=1e-6):
    return a is not None and abs(a - b) <= tol * max(1.0, abs(b))


# e226 is the one netlib model with an objective constant, whose sign the two
# peers read oppositely in MPS (and which glpsol's LP reader refuses): it is
# set aside there, so the file compares the rest of the model.
NETLIB_NAMES = sorted(f[:-4] for f in os.listdir(NETLIB) if f.endswith(".mps")) if os.path.isdir(NETLIB) else []


@pytest.mark.parametrize("name", NETLIB_NAMES)
def test_peers_read_written_netlib_models_to_the_same_optimum(tmp_path, name):
    s = solver()
    assert s.readModel(os.path.join(NETLIB, name + ".mps")) == OK
    lp = s.getLp()
    if lp.offset_ != 0:
        s.changeObjectiveOffset(0.0)
    n = lp.num_col_
    for sense in ("min", "max"):
        if sense == "max":
            # The maximised copy: max -c'x, whose optimum is minus the minimum.
            s.changeObjectiveSense(tarvos.ObjSense.kMaximize)
            s.changeColsCost(n, np.arange(n, dtype=np.int32), -np.array(lp.col_cost_))
        assert s.run() == OK and s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
        ours = s.getInfo().objective_function_value
        mps, lpf = str(tmp_path / (sense + ".mps")), str(tmp_path / (sense + ".lp"))
        assert s.writeModel(mps) == OK and s.writeModel(lpf) in (OK, tarvos.TarvosStatus.kWarning)
        text = open(mps).read()
        # A maximisation is written as the minimisation of its negation, which
        # every peer reads; the comment tells a reader (and readModel) so.
        assert "OBJSENSE" not in text
        assert ("* Maximisation: the objective row holds the negated objective" in text) == (sense == "max")
        mps_value = -ours if sense == "max" else ours
        for got, what in ((glpsol_objective(mps, mps_layout(mps)), "glpsol mps"), (clp_objective(mps), "clp mps"),
                          (cbc_objective(mps), "cbc mps"),
                          (glpsol_objective(lpf, "lp"), "glpsol lp"), (clp_objective(lpf), "clp lp")):
            assert close(got, mps_value if "mps" in what else ours), (sense, what, got, ours)
        back = solver()
        assert back.readModel(mps) == OK
        assert back.getLp().sense_ == s.getLp().sense_ and list(back.getLp().col_cost_) == list(s.getLp().col_cost_)


def passed_mip(s, cost, lower, upper, row_lower, row_upper, rows, integrality, sense):
    """Passes a dense-row MIP; rows is a list of coefficient lists."""
    n, m = len(cost), len(rows)
    start, index, value = [0], [], []
    for j in range(n):
        for i in range(m):
            if rows[i][j] != 0:
                index.append(i)
                value.append(float(rows[i][j]))
        start.append(len(index))
    assert s.passModel(n, m, len(index), 1, sense, 0.0, np.array(cost, float), np.array(lower, float),
                       np.array(upper, float), np.array(row_lower, float), np.array(row_upper, float),
                       np.array(start[:-1], dtype=np.int32), np.array(index, dtype=np.int32), np.array(value, float),
                       np.array(integrality, dtype=np.int32)) == OK


def brute_force(cost, lower, upper, row_upper, rows, integrality, sense):
    """Optimum over the integer points of a box, the continuous columns at their best bound (none here)."""
    import itertools
    best = None
    ranges = [range(int(lower[j]), int(upper[j]) + 1) for j in range(len(cost))]
    for x in itertools.product(*ranges):
        if all(sum(r[j] * x[j] for j in range(len(x))) <= u + 1e-9 for r, u in zip(rows, row_upper)):
            v = sum(c * xi for c, xi in zip(cost, x))
            if best is None or (v > best if sense == -1 else v < best):
                best = v
    return best


def cbc_objective(path):
    """cbc's optimum: its MIP summary line, or for an LP its simplex line."""
    out = subprocess.run(["cbc", path, "-solve"], capture_output=True, text=True, timeout=60).stdout
    for line in out.splitlines():
        if line.startswith("Objective value:"):
            return float(line.split()[-1])
    return simplex_objective(out)


def glpsol_columns(path):
    for line in glpsol_report(path, "lp").splitlines():
        if line.startswith("Columns:"):
            return int(line.split()[1])
    return None


# Integer columns whose LP relaxation is better than their integer optimum,
# so a reader that loses an integrality section answers differently; the
# sections that stay empty must not be written (a reader then takes the
# heading for a column).
MIPS = {
    "binary only": ([5, 4, 3], [0, 0, 0], [1, 1, 1], [[2, 3, 1.5]], [4.2], [1, 1, 1], -1),
    "general only": ([1, 2], [0, 0], [3, 2], [[1, 1]], [3.5], [1, 1], -1),
    "binary and general": ([3, 2, 4], [0, 0, 0], [1, 4, 1], [[2, 1, 3]], [5.5], [1, 1, 1], -1),
}


@pytest.mark.parametrize("case", sorted(MIPS))
def test_peers_read_written_mips_with_their_integer_columns(tmp_path, case):
    cost, lower, upper, rows, row_upper, integrality, sense = MIPS[case]
    s = solver()
    passed_mip(s, cost, lower, upper, [-np.inf] * len(rows), row_upper, rows, integrality, sense)
    want = brute_force(cost, lower, upper, row_upper, rows, integrality, sense)
    path = str(tmp_path / "m.lp")
    assert s.writeModel(path) == OK
    text = open(path).read()
    for heading in ("bin", "gen", "semi"):
        assert "\n%s\n" % heading not in text, heading
    assert glpsol_columns(path) == len(cost)
    assert close(glpsol_objective(path, "lp"), want) and close(cbc_objective(path), want), (text, want)
    mps = str(tmp_path / "m.mps")
    assert s.writeModel(mps) in (OK, tarvos.TarvosStatus.kWarning)  # names made up
    # The MPS copy is the minimisation of the negated objective.
    assert close(glpsol_objective(mps, mps_layout(mps)), -want) and close(cbc_objective(mps), -want)


@pytest.mark.parametrize("free", [True, False], ids=["free reader", "fixed reader"])
def test_a_columns_entry_for_an_undefined_row_is_refused(tmp_path, free):
    text = open(os.path.join(NETLIB, "afiro.mps")).read()
    path = tmp_path / "typo.mps"
    path.write_text(text.replace("    X01       X48", "    X01       XBAD", 1))
    assert "XBAD" in path.read_text()
    s = solver()
    s.setOptionValue("mps_parser_type_free", free)
    assert s.readModel(str(path)) == tarvos.TarvosStatus.kError
    assert s.getNumCol() == 0


SOS_HEAD = "NAME s\nROWS\n N obj\n L c\nCOLUMNS\n    x obj 1 c 1\n    y obj 1 c 1\nRHS\n    rhs c 4\n"


@pytest.mark.parametrize("section,message", [
    ("SOS\n    x 1\n", "SOS type specification missing before x 1."),
    ("SETS\n S1 set1\n    set2 x 1\n", "SOS specification for SOS set1 mixed with SOS set2. This is currently not supported."),
    ("SETS\n S1 set1\n    set1\n", "Missing variable in SOS specification line set1."),
])
def test_malformed_sos_sections_are_refused_with_their_texts(tmp_path, section, message):
    import palvex.zelkor_engine as ze
    from conftest import quiet_args, log_text
    path = tmp_path / "sos.mps"
    path.write_text(SOS_HEAD + section + "ENDATA\n")
    m = ze.manager()
    assert m.init(quiet_args(tmp_path / "log"))
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", True)
    s.setOptionValue("mps_parser_type_free", True)
    status = s.readModel(str(path))
    s.setOptionValue("output_flag", False)
    m.stop()
    assert status == tarvos.TarvosStatus.kError and s.getNumCol() == 0
    assert message in log_text(tmp_path / "log")


# Numbers that need all 17 digits, tiny ones and a negative zero; 1e22 only as
# a bound (matrix values that large are refused).
AWKWARD = [0.1 + 0.2, 1 / 3, -2 / 3, 1e-17, -0.0, 0.7, 123456.78901234, 2.5e-9, -1e10 / 7]
# Numbers whose exact text fits the fixed layout's 12 characters.
SHORT = [0.5, -3.0, 0.1, 1e-17, -0.0, 0.7, 123456.78901, 2.5e-9, -1.25e9]


def awkward_lp(rng, long_names, numbers):
    """A feasible, bounded LP (boxed columns, rows around a feasible point)
    whose data are drawn from numbers."""
    n, m = int(rng.integers(2, 6)), int(rng.integers(1, 5))
    pick = lambda: numbers[int(rng.integers(len(numbers)))]
    s = solver()
    lower = np.array([min(pick(), 1e-17) for _ in range(n)])
    upper = np.array([1e22 if rng.random() < 0.2 else max(pick(), 1.0) for _ in range(n)])
    cost = np.array([pick() * (1 if rng.random() < 0.5 else -1) for _ in range(n)])
    # A column that a minimisation pushes up to its bound 1e22 would make the optimum 1e22-scale.
    cost = np.where(upper > 1e20, np.abs(cost), cost)
    s.addVars(n, lower, upper)
    s.changeColsCost(n, np.arange(n, dtype=np.int32), cost)
    point = np.minimum(np.maximum(0.5 * (lower + np.minimum(upper, 10.0)), lower), upper)
    for _ in range(m):
        # Matrix values as small as 1e-17 are dropped, and huge ones against
        # ranges of about 1 would leave the peers to their tolerances.
        row = np.array([pick() if rng.random() < 0.7 else 0.0 for _ in range(n)])
        row[(np.abs(row) < 1e-12) | (np.abs(row) > 1e6)] = 0.0
        activity = float(row @ point)
        margin = 1.5 + 1e-6 * abs(activity)
        row_lower, row_upper = activity - abs(pick()) - margin, activity + abs(pick()) + margin
        if numbers is SHORT:
            row_lower, row_upper = float("%.8g" % row_lower), float("%.8g" % row_upper)
        index = np.nonzero(row)[0].astype(np.int32)
        assert s.addRow(row_lower, row_upper if rng.random() < 0.7 else np.inf, len(index), index, row[index]) == OK
    if abs(pick()) < 1:
        s.changeObjectiveOffset(pick())
    for j in range(n):
        assert s.passColName(j, ("column_with_a_long_name_%d" if long_names else "x%d") % j) == OK
    for i in range(m):
        assert s.passRowName(i, "r%d" % i) == OK
    return s


def ranged_rows_read_back(written, read, label):
    """Everything reads back bit for bit (a negative zero as a zero: a bound
    or cost 0 is not written), except that MPS gives a row with two bounds as
    one bound and a range, from which readers compute the other bound: when
    no range gives it back exactly, it is off by the rounding of that one
    operation."""
    exact = lambda v: repr(v + 0.0)
    shown = lambda arrays: [list(map(exact, v)) if isinstance(v, list) else exact(v) for v in arrays]
    assert shown(written[:3] + written[5:]) == shown(read[:3] + read[5:]), label
    for lo, up, lo2, up2 in zip(written[3], written[4], read[3], read[4]):
        if lo == -np.inf or up == np.inf or lo == up:
            assert (repr(lo), repr(up)) == (repr(lo2), repr(up2)), label
        else:
            assert lo == lo2 or up == up2, label
            assert abs(lo - lo2) + abs(up - up2) <= np.spacing(up - lo), label


@pytest.mark.parametrize("long_names", [False, True], ids=["short names", "long names"])
def test_written_mps_files_are_read_by_every_peer_as_the_same_model(tmp_path, long_names):
    """The file reads back bit for bit, and glpsol (in the layout its first
    line names), clp and cbc reach the optimum that we reach."""
    rng = np.random.default_rng(2024 + long_names)
    layouts = set()
    for k in range(12):
        s = awkward_lp(rng, long_names, AWKWARD if k % 2 else SHORT)
        assert s.run() == OK and s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal, k
        ours = s.getInfo().objective_function_value
        path = str(tmp_path / ("m%d.mps" % k))
        assert s.writeModel(path) == OK
        back = solver()
        assert back.readModel(path) == OK
        ranged_rows_read_back(lp_arrays(s), lp_arrays(back), (k, open(path).read()))
        layout = mps_layout(path)
        layouts.add(layout)
        # glpsol takes the objective constant with the sign opposite to clp's and cbc's (see README).
        offset = s.getLp().offset_
        for got, want, what in ((glpsol_objective(path, layout), ours - 2 * offset, "glpsol"),
                                (clp_objective(path), ours, "clp"), (cbc_objective(path), ours, "cbc")):
            assert close(got, want), (k, what, got, want, open(path).read())
    assert layouts == ({"freemps"} if long_names else {"mps", "freemps"}), layouts


def test_a_second_n_row_is_dropped_with_its_entries_by_both_readers(tmp_path):
    """A free row written as a second N row (as our writer does) reads back:
    the fixed reader drops it and its entries with the documented warning, the
    free reader silently; a misspelt row name stays a read error (test above)."""
    path = tmp_path / "n2.mps"
    path.write_text("NAME          T\nROWS\n N  obj\n N  free\n G  r0\nCOLUMNS\n"
                    "    x         obj       1\n    x         free      1\n    x         r0        1\n"
                    "RHS\n    rhs       r0        1\nENDATA\n")
    for free, want in ((True, OK), (False, tarvos.TarvosStatus.kWarning)):
        s = solver()
        s.setOptionValue("mps_parser_type_free", free)
        assert s.readModel(str(path)) == want, free
        assert (s.getNumRow(), s.getNumCol()) == (1, 1)
        assert s.run() == OK and s.getInfo().objective_function_value == 1.0
    s = solver()
    s.addVars(1, np.array([0.0]), np.array([10.0]))
    s.changeColCost(0, 1.0)
    s.addRow(-tarvos.kTarvosInf, tarvos.kTarvosInf, 1, np.array([0], dtype=np.int32), np.array([1.0]))
    s.addRow(1.0, tarvos.kTarvosInf, 1, np.array([0], dtype=np.int32), np.array([1.0]))
    s.setOptionValue("mps_parser_type_free", False)
    written = str(tmp_path / "ours.mps")
    assert s.writeModel(written) in (OK, tarvos.TarvosStatus.kWarning)
    back = solver()
    back.setOptionValue("mps_parser_type_free", False)
    assert back.readModel(written) in (OK, tarvos.TarvosStatus.kWarning)
    assert back.run() == OK and back.getInfo().objective_function_value == 1.0


@pytest.mark.parametrize("rows, want", [
    ("r1: -6 <= + 1 x + 1 y <= 4\n", None),              # bounded on both sides: refused, never two other rows
    ("r1: -6 <= 1 x\n", None),
    ("r0: 3 + x >= 5\n", ([2.0], [np.inf])),               # a constant on the left moves right
    ("r0: x + y <= 4\n x - y >= -6\n", ([-np.inf, -6.0], [4.0, np.inf])),   # an unlabelled row after a row
])
def test_lp_rows_are_read_as_written_or_refused(tmp_path, rows, want):
    path = tmp_path / "rows.lp"
    path.write_text("minimize\n obj: x + y\nsubject to\n" + rows + "bounds\n x free\n y free\nend\n")
    s = solver()
    st = s.readModel(str(path))
    if want is None:
        assert st == tarvos.TarvosStatus.kError and s.getNumRow() == 0
    else:
        assert st == OK
        lp = s.getLp()
        assert (list(lp.row_lower_), list(lp.row_upper_)) == (want[0], want[1])


@pytest.mark.parametrize("offset", [0.0, 3.0])
def test_an_lp_file_with_a_zero_objective_is_read_by_the_peers(tmp_path, offset):
    """An all-zero objective is written with a zero term (an empty 'obj:' line,
    or one holding only the constant, is refused by glpsol and cbc)."""
    s = solver()
    s.addVars(1, np.array([0.0]), np.array([np.inf]))
    s.addRow(7.0, 7.5, 1, np.array([0], dtype=np.int32), np.array([1.0]))
    if offset:
        s.changeObjectiveOffset(offset)
    path = str(tmp_path / "zero.lp")
    assert s.writeModel(path) == OK
    if not offset:                                       # glpsol reads no LP objective constant (README)
        assert glpsol_objective(path, "lp") == 0.0
    assert cbc_objective(path) in (0.0, offset)             # read (peers differ on LP objective constants)
    back = solver()
    assert back.readModel(path) == OK and back.run() == OK
    assert back.getInfo().objective_function_value == offset


@pytest.mark.parametrize("end", ["\r\n", "\r", "\n\n"])
def test_mps_line_ends_read_alike(tmp_path, end):
    """afiro with DOS, old Mac and blank-line-separated line ends (and no
    line end after the last line) reads to the same model and optimum."""
    with open(os.path.join(DATA, "lp", "netlib", "afiro.mps")) as f:
        lines = f.read().splitlines()
    path = tmp_path / "afiro_ends.mps"
    path.write_bytes(end.join(lines).encode())
    ref, other = tarvos.LinearSolver(), tarvos.LinearSolver()
    for s, p in ((ref, os.path.join(DATA, "lp", "netlib", "afiro.mps")), (other, str(path))):
        s.setOptionValue("output_flag", False)
        assert s.readModel(p) == OK
        s.run()
    assert (other.getNumCol(), other.getNumRow()) == (ref.getNumCol(), ref.getNumRow())
    assert other.getInfo().objective_function_value == ref.getInfo().objective_function_value
    assert other.getInfo().simplex_iteration_count == ref.getInfo().simplex_iteration_count

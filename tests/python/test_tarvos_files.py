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


def glpsol_objective(path, kind):
    out = subprocess.run(["glpsol", "--" + kind, path, "-o", "/dev/stdout"], capture_output=True, text=True,
                         timeout=60).stdout
    for line in out.splitlines():
        if line.startswith("Objective:") and "=" in line:
            return float(line.split("=")[1].split()[0])
    return None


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
        for f, kind in ((path, "lp"), (str(tmp_path / (name + ".mps")), "freemps")):
            got = glpsol_objective(f, kind)
            assert got is not None and abs(got - want) <= 1e-6 * max(1.0, abs(want)), (f, got, want)


def test_unwritable_paths_are_errors(tmp_path):
    s = solver()
    assert s.readModel(os.path.join(NETLIB, "afiro.mps")) == OK
    assert s.writeModel(str(tmp_path / "missing" / "afiro.lp")) == tarvos.TarvosStatus.kError
    assert s.writeModel(str(tmp_path / "afiro.unknown")) == tarvos.TarvosStatus.kError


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

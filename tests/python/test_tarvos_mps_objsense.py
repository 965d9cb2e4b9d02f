"""The objective sense of a free-format MPS file: MAX or MIN on the OBJSENSE line
itself, or a line of its own in the OBJSENSE section (any word starting with MAX
or MIN). Another word on the keyword's line leaves the sense as it is, and the
log says so, so that "OBJSENSE MAXIMIZE" is not minimised without a word."""
import pytest

from conftest import tarvos_logged
from palvex.zelkor_engine import tarvos as T

BODY = ("ROWS\n N  obj\n L  c1\nCOLUMNS\n    x  obj  1  c1  1\nRHS\n    rhs  c1  3\n"
        "BOUNDS\n UP BND  x  3\nENDATA\n")
IGNORED = ('WARNING: MPS file: "%s" after OBJSENSE on its line is neither MAX nor MIN and is ignored; '
           'write the sense on a line of its own')


@pytest.mark.parametrize("head, objective, warnings", [
    ("NAME t\nOBJSENSE MAX\n", 3.0, []),
    ("NAME t\nOBJSENSE\n    MAXIMIZE\n", 3.0, []),
    ("NAME t\nOBJSENSE MIN\n", 0.0, []),
    ("NAME t\nOBJSENSE MAXIMIZE\n", 0.0, [IGNORED % "MAXIMIZE"]),
    ("NAME t\nOBJSENSE maximise\n", 0.0, [IGNORED % "maximise"]),
], ids=["max-inline", "maximize-section", "min-inline", "maximize-inline", "maximise-inline-lower"])
def test_the_sense_on_the_objsense_line(tmp_path, head, objective, warnings):
    path = tmp_path / "m.mps"
    path.write_text(head + BODY)

    def solve(s):
        s.setOptionValue("mps_parser_type_free", True)
        st = s.readModel(str(path))
        s.run()
        return st
    status, s, lines = tarvos_logged(tmp_path, solve)
    assert status == T.TarvosStatus.kOk
    assert s.getModelStatus() == T.TarvosModelStatus.kOptimal
    assert s.getInfo().objective_function_value == objective
    assert [line for line in lines if "OBJSENSE" in line] == warnings

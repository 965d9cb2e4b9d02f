"""The fixed-format MPS reader refuses a COLUMNS entry on a second N row (a
free row), which the free reader drops; Tarvos's own fixed MPS writer emits
free rows that way, so a model with a free row does not read back."""
import os, tempfile
from palvex.zelkor_engine import tarvos
text = """NAME          T
ROWS
 N  obj
 N  free
 G  r0
COLUMNS
    x         obj       1
    x         free      1
    x         r0        1
RHS
    rhs       r0        1
ENDATA
"""
path = os.path.join(tempfile.mkdtemp(), "t.mps")
open(path, "w").write(text)
for free in (True, False):
    s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False)
    s.setOptionValue("mps_parser_type_free", free)
    st = s.readModel(path)
    print("free reader" if free else "fixed reader", st, s.getNumRow() if st != tarvos.TarvosStatus.kError else "")
# round trip through our own fixed writer: a model with a free row
s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False)
s.addVars(1, [0.0], [10.0]); s.changeColCost(0, 1.0)
s.addRow(-tarvos.kTarvosInf, tarvos.kTarvosInf, 1, [0], [1.0])
s.addRow(1.0, tarvos.kTarvosInf, 1, [0], [1.0])
s.setOptionValue("mps_parser_type_free", False)
out = os.path.join(tempfile.mkdtemp(), "w.mps")
print("writeModel (fixed)", s.writeModel(out))
r = tarvos.LinearSolver(); r.setOptionValue("output_flag", False); r.setOptionValue("mps_parser_type_free", False)
print("readModel (fixed) of our own file", r.readModel(out))

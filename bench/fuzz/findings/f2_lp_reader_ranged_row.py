"""The LP reader reads a double-bounded row as two other rows, without a word:
  r1: -6 <= + 1 x + 1 y <= 4   ->  'r1': an empty row <= 7 (the -6 moved right of '<= +1')
                                   and an unnamed row 'x + y <= 4' (the lower side -6 is lost)
glpsol refuses the line ("missing variable name"); a refusal would be sound, a
different model is not.  (A constant on the left, 'r0: 3 + x >= 5', is read right: x >= 2.)"""
import os, tempfile
from palvex.zelkor_engine import tarvos
for body in ("r0: 3 + x >= 5", "r1: -6 <= + 1 x + 1 y <= 4"):
    text = "Minimize\n obj: x + y\nSubject To\n %s\nBounds\n x free\n y free\nEnd\n" % body
    path = os.path.join(tempfile.mkdtemp(), "t.lp"); open(path, "w").write(text)
    s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False)
    print(repr(body), "readModel", s.readModel(path))
    lp = s.getLp()
    print("  rows", lp.num_row_, "lower", list(lp.row_lower_), "upper", list(lp.row_upper_), "names", list(lp.row_names_))

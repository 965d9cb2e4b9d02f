"""An LP whose objective is all zero is written with an empty " obj: " line;
glpsol refuses the file ("missing variable name"), clp and cbc read it."""
import os, subprocess, tempfile
import numpy as np
from palvex.zelkor_engine import tarvos
s = tarvos.LinearSolver(); s.setOptionValue("output_flag", False)
s.addVars(1, np.array([0.0]), np.array([np.inf]))
s.addRow(7.0, 7.5, 1, np.array([0], dtype=np.int32), np.array([1.0]))
path = os.path.join(tempfile.mkdtemp(), "zero.lp")
print("writeModel", s.writeModel(path)); print(open(path).read())
print(subprocess.run(["glpsol", "--lp", path], capture_output=True, text=True).stdout.splitlines()[-2:])
print(subprocess.run(["cbc", path, "-solve"], capture_output=True, text=True).stdout.count("Optimal"))

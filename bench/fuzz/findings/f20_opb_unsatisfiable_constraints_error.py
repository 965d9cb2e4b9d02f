"""OPB constraints that no assignment meets (pb route's OPB share, s8540; mended):
WBO, LinearSU, OLL and OLL_ITER answered 101 (ERROR, "Encoding finished due to
timeout or error.") instead of 20. Expected (brute force): no assignment of
x1, x3 meets 2 x3 = 3, so the formula is unsatisfiable: 20 for every search.
The generalized totalizer took the glcs solver's refusal of a unit clause
(its clauses were already unsatisfiable) for a timeout."""
import os, tempfile
import palvex.zelkor_engine as ze

text = "+1 x1 +1 x3 >= 0 ;\nmin: +1 x3 ;\n+2 x3 = 3 ;\n-2 x1 -6 x3 >= -3 ;\n"
for search in (0, 1, 2, 5, 6):
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "case.opb")
    open(path, "w").write(text)
    m = ze.manager()
    m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder, "msat.algorithm_enable": "true",
            "msat.msat_algorithm_type": str(search), "msat.wbo_formula_type": "1"})
    m.set_cnf_file(path)
    print("search", search, "status", m.run(), "(expected 20)")
    m.stop()

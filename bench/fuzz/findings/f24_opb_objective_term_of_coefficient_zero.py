"""An OPB objective with a term of coefficient 0 (weights route, s9155 c1042;
mended): MSU3 and PartMSU3 answered 101 ("Answer check failed: recomputed cost
0 differs from the bound 1.") instead of 30. Expected (brute force): x1 = 1
meets every constraint with x3 = 0, so the optimum is 0. The term "-0 x1"
became a soft clause of weight 0, which the unweighted searches counted as 1;
a term of coefficient 0 now gives no soft clause (and an objective of such
terms only is none: every search answers it)."""
import os, tempfile
import palvex.zelkor_engine as ze

texts = ["+1 x1 +1 x2 +1 x3 +1 x4 >= 0 ;\nmin: +1 x3 -0 x1 ;\n-1 x3 +1 x1 +1 x2 >= 0 ;\n+1 x1 +1 x1 >= 1 ;\n",
         "+1 x1 +1 x2 >= 0 ;\nmin: 0 x1 ;\n+1 x2 >= 1 ;\n"]
for text in texts:
    for search in range(7):
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, "case.opb")
        open(path, "w").write(text)
        m = ze.manager()
        m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder,
                "msat.algorithm_enable": "true", "msat.msat_algorithm_type": str(search), "msat.wbo_formula_type": "1"})
        m.set_cnf_file(path)
        status = m.run()
        w = m.get_witness_data(ze.algorithm_type.msat)
        print("search", search, "status", status, "value", w.get_optimum_value() if w else None, "(expected 30, 0)")
        m.stop()

"""An OPB file without an objective line (found beside the weights route, s9151; mended): MSU3
and PartMSU3 answered 101 ("Currently algorithm MSU3 does not support weighted
Max SAT instances.") instead of 30. Expected (brute force): x2 = 1 meets every
constraint and there is nothing to minimise, so 30 with the objective 0 for
every search, as a WCNF file holding the same clauses as hard ones gets. A
formula without a soft clause was left weighted (the formula's default)."""
import os, tempfile
import palvex.zelkor_engine as ze

text = "+1 x1 +1 x2 >= 0 ;\n+1 x2 >= 1 ;\n"
for search in range(7):
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "case.opb")
    open(path, "w").write(text)
    m = ze.manager()
    m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder, "msat.algorithm_enable": "true",
            "msat.msat_algorithm_type": str(search), "msat.wbo_formula_type": "1"})
    m.set_cnf_file(path)
    status = m.run()
    w = m.get_witness_data(ze.algorithm_type.msat)
    print("search", search, "status", status, "witness", list(w.get_witness()) if w else None,
          "value", w.get_optimum_value() if w else None, "(expected 30, x2 true, 0)")
    m.stop()

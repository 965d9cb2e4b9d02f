"""WCNF in the 'h' form with an empty soft clause (always falsified, weight 13):
the run answers optimum with get_optimum_value 1, leaving the 13 out (cost 14).
(The classic 'p wcnf n m top' form refuses the same clause: a known fault.)"""
import os, tempfile
import palvex.zelkor_engine as ze
for text in ("h 1 0\n13 0\n1 -1 0\n", "p wcnf 1 3\nh 1 0\n13 0\n1 -1 0\n", "p wcnf 1 3 20\n20 1 0\n13 0\n1 -1 0\n"):
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "e.wcnf"); open(path, "w").write(text)
    m = ze.manager()
    m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder, "msat.algorithm_enable": "true"})
    m.set_cnf_file(path)
    status = m.run(); w = m.get_witness_data(ze.algorithm_type.msat)
    print(repr(text), "status", status, "model", list(w.get_witness()), "value", w.get_optimum_value(), "(expected 14)")
    m.stop()

"""A DIMACS file whose only clause is the empty clause is refused (101, "Failed to
parse input CNF file") by every SAT algorithm, where the same formula as a storage
answers 20 and minisat answers UNSAT."""
import os, tempfile
import palvex.zelkor_engine as ze
for alg in ("cdst", "glcs", "ksat"):
    for route in ("file", "storage"):
        folder = tempfile.mkdtemp()
        m = ze.manager()
        m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder, alg + ".algorithm_enable": "true"})
        if route == "file":
            path = os.path.join(folder, "e.cnf"); open(path, "w").write("p cnf 1 1\n0\n"); m.set_cnf_file(path)
        else:
            s = ze.cnf_storage(); s.add_clause([]); s.set_variable_count(1); s.set_clause_count(1); m.set_cnf_storage(s)
        print(alg, route, m.run())
        m.stop()

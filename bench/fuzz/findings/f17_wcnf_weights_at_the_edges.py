"""MaxSAT weights at the edges (maxsat s1501, edge share; mended): each line
prints our answer and the independent one (brute force over the variables).

- storage: 0.001 beside 10^15 (no exact integer scaling, scale 1) was rounded to
  0 and left out: value 0 (expected 1 at scale 1, the log warning of the rounding);
- file: the top "1e3" was dropped (its hard line solved as soft: cost 1000,
  expected 1200); the solver's own reader read it as 1 (UNSAT);
- file, own reader: "0.5" read as weight 0 and its line left out (expected: refused);
- storage: numpy.int64(2^53 + 1) stored as 2^53 (expected: refused as the int is);
- file, own reader: "h 0" (the empty clause) left out: optimum answered (expected 20);
- file (s1505 c172): weights 1e-310 and 2e-300 with msat.weight_scale_level 10 asked for the
  scale 10^319, infinite: every weight hard, answered 20 (expected 30, value 1)."""
import os, tempfile
import numpy
import palvex.zelkor_engine as ze


def run(text=None, storage=None, **extra):
    folder = tempfile.mkdtemp()
    args = {"c": "(no)", "log_console_enable": "false", "log_file_folder": folder, "msat.algorithm_enable": "true"}
    args.update(extra)
    m = ze.manager()
    m.init(args)
    if text is not None:
        path = os.path.join(folder, "e.wcnf"); open(path, "w").write(text)
        m.set_cnf_file(path)
    else:
        m.set_cnf_storage(storage)
    status = m.run(); w = m.get_witness_data(ze.algorithm_type.msat)
    out = status, list(w.get_witness()), w.get_optimum_value()
    m.stop()
    return out


s = ze.wcnf_storage()
s.add_hard_clause([2, 3])
for w, c in [(1e15, [1]), (0.001, [-2]), (0.001, [-3])]:
    s.add_soft_clause(c, w)
s.set_variable_count(3); s.set_clause_count(4)
print("small beside large:", run(storage=s), "(expected value 1, one of -2, -3 false)")
text = "p wcnf 1 3 1e3\n1000 1 0\n600 -1 0\n600 -1 0\n"
print("top 1e3:", run(text), "own reader:", run(text, **{"msat.univ_wcnf_parser_use": "false"}), "(expected 30 [1] 1200)")
print("own reader 0.5:", run("h 1 2 0\n0.5 2 0\n1 -2 0\n", **{"msat.univ_wcnf_parser_use": "false"}),
      "(expected 101: whole weights only)")
try:
    ze.wcnf_storage().add_soft_clause([1], numpy.int64(2 ** 53 + 1))
    print("numpy.int64(2^53 + 1): taken (expected ValueError)")
except ValueError as e:
    print("numpy.int64(2^53 + 1): refused:", e)
print("own reader h 0:", run("h -1 1 -2 0\nh 0\n2 -1 2 0\n", **{"msat.univ_wcnf_parser_use": "false"}),
      "(expected 20)")
print("subnormal weights:", run("p wcnf 3 4\nh -1 0\nh 1 -3 0\n1e-310 0\n2e-300 -2 1 0\n",
                                **{"msat.weight_scale_level": "10"}), "(expected 30, value 1)")

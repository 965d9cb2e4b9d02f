"""ksat settings that a run took and then did nothing with, without a word:

- `ksat.instance` above 1 without `ksat.one_plus_one_use` runs one instance;
- with `ksat.one_plus_one_use` on, the (1+1) method reads its parameter space
  from the PCS file named by `input_pcs_file` first: when that file is not
  named or cannot be read, one instance runs however many were asked for;
- a proof is written only when `ksat.proof_use` is on and `ksat.proof_file`
  names a file: either one alone wrote nothing;
- a solution file named by `input_solut_file` is checked by cdst alone, and
  only with `cdst.check_internal` on: cdst without it, glcs, ksat and the
  MaxSAT solver solved the formula and never looked at the file, from a
  storage and from a file alike (a solution that breaks a clause went
  unnoticed);
- MaxSAT writes the soft clauses its model leaves false only when
  `msat.print_soft` is on and `msat.print_unsat_soft_file` names a file:
  either one alone wrote nothing.

Each run still answers as before (one instance, no proof); the log now says
what was left unused.
"""
import os

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

CLAUSES = [[1, 2], [-1, 2], [1, -2]]
SOFT = [(-2, 3.0), (-1, 1.0)]          # the only model (1, 2) falsifies both: cost 4
ALGORITHMS = {"cdst": ze.algorithm_type.cdst, "glcs": ze.algorithm_type.glcs, "ksat": ze.algorithm_type.ksat,
              "msat": ze.algorithm_type.msat}


def run(folder, algorithm="ksat", route="storage", **extra):
    """Runs one algorithm on CLAUSES (with SOFT for msat) and checks its answer; returns the log text."""
    m = ze.manager()
    args = {algorithm + ".algorithm_enable": "true"}
    if algorithm != "cdst":
        args["cdst.algorithm_enable"] = "false"
    args.update(extra)
    assert m.init(quiet_args(folder, **args))
    weighted = algorithm == "msat"
    if route == "storage":
        s = ze.wcnf_storage() if weighted else ze.cnf_storage()
        for c in CLAUSES:
            s.add_clause(c)
        for lit, w in SOFT if weighted else ():
            s.add_soft_clause([lit], w)
        s.set_variable_count(2)
        s.set_clause_count(len(CLAUSES) + (len(SOFT) if weighted else 0))
        m.set_cnf_storage(s)
    else:
        path = os.path.join(str(folder), "f.wcnf" if weighted else "f.cnf")
        with open(path, "w") as f:
            if weighted:
                f.write("p wcnf 2 %d\n" % (len(CLAUSES) + len(SOFT)))
                f.writelines("h %s 0\n" % " ".join(map(str, c)) for c in CLAUSES)
                f.writelines("%g %d 0\n" % (w, lit) for lit, w in SOFT)
            else:
                f.write("p cnf 2 %d\n" % len(CLAUSES))
                f.writelines("%s 0\n" % " ".join(map(str, c)) for c in CLAUSES)
        m.set_cnf_file(path)
    status = m.run()
    answer = m.get_witness_data(ALGORITHMS[algorithm])
    model = answer.get_witness()
    m.stop()
    assert status == (30 if weighted else 10) and all(any(l in model for l in c) for c in CLAUSES)
    if weighted:
        assert answer.get_optimum_value() == sum(w for lit, w in SOFT if lit not in model)
    return log_text(folder)


def run_ksat(folder, **extra):
    return run(folder, "ksat", **extra)


@pytest.mark.parametrize("extra, said", [
    ({"ksat.instance": "8"},
     "ksat.instance = 8 takes effect only with ksat.one_plus_one_use on: one instance of <KSAT> runs."),
    ({"ksat.instance": "3", "ksat.one_plus_one_use": "true"},
     "could not be read: one instance of <KSAT> runs instead of ksat.instance = 3."),
    ({"ksat.instance": "8", "ksat.one_plus_one_use": "true", "input_pcs_file": "/nonexistent/none.pcs"},
     "could not be read: one instance of <KSAT> runs instead of ksat.instance = 8."),
    ({"ksat.proof_file": "PROOF"},
     "ksat.proof_file <PROOF> is written only with ksat.proof_use on: no proof is written."),
    ({"ksat.proof_use": "true"},
     "ksat.proof_use is on, but ksat.proof_file names no file: no proof is written."),
], ids=["instances-without-1+1", "1+1-without-pcs", "1+1-unreadable-pcs", "proof-file-alone", "proof-use-alone"])
def test_a_ksat_setting_left_unused_is_named(tmp_path, extra, said):
    proof = str(tmp_path / "proof.drat")
    extra = {k: (proof if v == "PROOF" else v) for k, v in extra.items()}
    text = run_ksat(tmp_path, **extra)
    assert said.replace("PROOF", proof) in text
    assert "Number of concurrent instances of <KSAT> solver = 1" in text
    assert not os.path.exists(proof)


def test_settings_that_are_used_say_nothing_more(tmp_path):
    proof = tmp_path / "proof.drat"
    text = run_ksat(tmp_path, **{"ksat.proof_use": "true", "ksat.proof_file": str(proof), "ksat.instance": "1"})
    assert proof.exists()
    assert "takes effect only" not in text and "no proof is written" not in text and "instead of" not in text


@pytest.mark.parametrize("route", ["storage", "file"])
@pytest.mark.parametrize("algorithm, said", [
    ("cdst", "Solution file <SOL> is read only with cdst.check_internal on: the formula is solved and the file is "
             "not used."),
    ("glcs", "GLCS does not read the solution file <SOL> named by input_solut_file"),
    ("ksat", "KSAT does not read the solution file <SOL> named by input_solut_file"),
    ("msat", "MSAT does not read the solution file <SOL> named by input_solut_file"),
], ids=["cdst", "glcs", "ksat", "msat"])
def test_a_solution_file_that_is_not_read_is_named(tmp_path, algorithm, said, route):
    solution = tmp_path / "bad.sol"
    solution.write_text("s SATISFIABLE\nv -1 -2 0\n")      # breaks the clause 1 2
    text = run(tmp_path, algorithm, route, input_solut_file=str(solution))
    assert said.replace("SOL", str(solution)) in text


def test_a_solution_file_checked_by_cdst_says_nothing_more(tmp_path):
    solution = tmp_path / "good.sol"
    solution.write_text("s SATISFIABLE\nv 1 2 0\n")
    text = run(tmp_path, "cdst", input_solut_file=str(solution), **{"cdst.check_internal": "true"})
    assert "is read only with" not in text and "does not read the solution file" not in text


@pytest.mark.parametrize("file_named, print_soft, said", [
    (True, False, "msat.print_unsat_soft_file <FILE> is written only with msat.print_soft on: no file is written."),
    (False, True, "msat.print_soft is on, but msat.print_unsat_soft_file names no file: no file is written."),
    (True, True, None),
], ids=["file-alone", "switch-alone", "both"])
def test_unsatisfied_soft_clauses_file_settings_alone_are_named(tmp_path, file_named, print_soft, said):
    path = tmp_path / "unsat_soft.cnf"
    extra = {"msat.print_soft": "true" if print_soft else "false"}
    if file_named:
        extra["msat.print_unsat_soft_file"] = str(path)
    text = run(tmp_path, "msat", **extra)
    if said is None:
        assert path.read_text().splitlines()[0] == "p cnf 2 2"
        assert "no file is written" not in text
    else:
        assert said.replace("FILE", str(path)) in text
        assert not path.exists()


@pytest.mark.parametrize("route", ["storage", "file"])
@pytest.mark.parametrize("preprocess", [False, True])
def test_a_technique_script_without_the_preprocessor_is_named(tmp_path, route, preprocess):
    extra = {"msat.preprocess_techniques": "[uvs]", "msat.preprocess_use": "true" if preprocess else "false"}
    text = run(tmp_path, "msat", route, **extra)
    said = ("msat.preprocess_techniques <[uvs]> is applied only with msat.preprocess_use on: the instance is not "
            "preprocessed.")
    assert (said in text) != preprocess


def log_files(folder):
    return [f for f in os.listdir(str(folder)) if f.endswith(".log")]


# `log_file_enable` given to init was first read when a run started: a manager
# that only encoded (or did nothing) before stop wrote a log file of its
# banners and messages although it was told to write none.
@pytest.mark.parametrize("enable, encode, run_it, after, written", [
    ("false", False, False, None, False),
    ("false", True, False, None, False),
    ("false", True, True, None, False),
    ("false", False, True, {"log_file_enable": "true"}, True),
    ("true", True, False, None, True),
    ("true", False, True, None, True),
], ids=["off", "off-encoding", "off-run", "off-then-on-before-run", "on-encoding", "on-run"])
def test_a_manager_told_to_write_no_log_file_writes_none(tmp_path, enable, encode, run_it, after, written):
    m = ze.manager()
    assert m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": str(tmp_path),
                   "log_file_enable": enable, "cdst.algorithm_enable": "true"})
    if after:
        assert m.set_params(after)
    if encode:
        e = m.create_formula_encoder("e")
        e.create_variables("x", [2])
        e.add_constraint("x[0]", "Foralls: {}")
        assert e.generate_cnf()
    if run_it:
        s = ze.cnf_storage()
        s.add_clause([1])
        s.set_variable_count(1)
        s.set_clause_count(1)
        m.set_cnf_storage(s)
        assert m.run() == 10
    m.stop()
    assert bool(log_files(tmp_path)) == written


# A witness file lies next to the log file. From a file named with its folders
# the whole name went into the witness file's name: below the log folder a tree
# of folders mirrored the input's path (on Windows the name could not be opened).
@pytest.mark.parametrize("algorithm", ["cdst", "glcs", "ksat", "msat"])
def test_a_witness_file_of_an_input_named_with_its_folders_lies_next_to_the_log(tmp_path, algorithm):
    text = run(tmp_path, algorithm, "file", **{algorithm + ".witness_in_file": "true"})
    written = [f for f in os.listdir(str(tmp_path)) if f.endswith(".wd")]
    assert len(written) == 1, os.listdir(str(tmp_path))
    name = "f.wcnf" if algorithm == "msat" else "f.cnf"
    # ksat names its answer by the model name, the file's name without its extension
    assert "_(%s)_%s" % (algorithm, "f" if algorithm == "ksat" else name) in written[0]
    assert [d for d in os.listdir(str(tmp_path)) if os.path.isdir(os.path.join(str(tmp_path), d))] == []
    if algorithm != "ksat":
        with open(os.path.join(str(tmp_path), written[0])) as f:
            assert f.readline().startswith("c name " + os.path.join(str(tmp_path), name))
    assert "Witness file successfully saved" in text



pb = ze.pbct


@pytest.mark.parametrize("call", [
    lambda e, f, first: e.encode_at_most_k([1, 2, 3, 4], 2, f, first),
    lambda e, f, first: e.encode_at_least_K([1, 2, 3, 4], 2, f, first),
    lambda e, f, first: e.encode_leq([3, 5, 4, 2], [1, 2, 3, 4], 7, f, first),
    lambda e, f, first: e.encode_geq([3, 5, 4, 2], [1, 2, 3, 4], 7, f, first),
    lambda e, f, first: e.encode_both([3, 5, 4, 2], [1, 2, 3, 4], 9, 4, f, first),
], ids=["at_most_k", "at_least_K", "leq", "geq", "both"])
def test_a_list_form_refuses_auxiliary_variables_the_formula_holds(call):
    m = ze.manager()            # the encoders log through a manager
    enc = pb.pb2cnf(pb.PBConfig())
    last = call(enc, [], 5)
    assert last >= 6            # these encodings need auxiliary variables 5 .. last
    formula = [[99, -(last)]]   # the formula holds the last of them
    with pytest.raises(ValueError, match="auxiliary variables 5 to %d include variable %d of the formula; "
                                         "nothing was added" % (last, last)):
        call(enc, formula, 5)
    assert formula == [[99, -(last)]]
    # beyond the auxiliary variables, or with a first auxiliary variable above it, the formula is no hindrance
    formula = [[1, last + 1]]
    assert call(enc, formula, 5) == last and formula[0] == [1, last + 1] and len(formula) > 1
    formula = [[99, -(last)]]
    assert call(enc, formula, 100) > 99 and len(formula) > 1
    # the same call repeated on its own result adds the same clauses again, rightly
    formula = [[7, 8]]
    assert call(enc, formula, 10) == call(enc, formula, 10)
    del m


ENCODED = "bx.or_s(bx.and_s(x[0], x[1]), bx.and_s(x[2], x[3]))"


def encoded_counts(m):
    e = m.create_formula_encoder("e")
    e.create_variables("x", [4])
    e.add_constraint(ENCODED, "Foralls: {}")
    assert e.generate_cnf()
    s = e.get_cnf_storage()
    return s.get_variable_count(), s.get_hard_clauses_count()


# A formula encoder copies its settings from the process's parameters: made by a
# second manager while the first held the process, it took the first one's
# settings (Tseytin off there gave that manager's clauses) without a word.
def test_an_encoder_of_a_manager_that_does_not_hold_the_process_is_refused(tmp_path):
    import gc
    gc.collect()
    with_tseytin = ze.manager()
    assert with_tseytin.init(quiet_args(tmp_path / "t"))
    tseytin = encoded_counts(with_tseytin)
    with_tseytin.stop()
    del with_tseytin
    first = ze.manager()
    assert first.init(quiet_args(tmp_path / "a", **{"encd.enable_tseytin": "false"}))
    plain = encoded_counts(first)
    assert plain != tseytin
    second = ze.manager()
    with pytest.raises(RuntimeError, match=r"manager.create_formula_encoder: another manager is live.*stop\(\)"):
        second.create_formula_encoder("e")
    assert second.get_formula_encoder("e") is None
    first.stop()
    # once the first let go, the second's encoder takes its own settings (the defaults: Tseytin on)
    assert second.init(quiet_args(tmp_path / "b"))
    assert encoded_counts(second) == tseytin
    second.stop()



@pytest.mark.parametrize("algorithm, switch, said", [
    ("cdst", None, "Storage <STORE> holds 2 prefatory values, which CDST takes only with cdst.prefatory_use on"),
    ("msat", None, "Storage <STORE> holds 2 prefatory values, which MSAT takes only with msat.prefatory_use on"),
    ("glcs", None, "GLCS does not use prefatory values: the 2 values of storage <STORE> are not used."),
    ("ksat", None, "KSAT does not use prefatory values: the 2 values of storage <STORE> are not used."),
    ("cdst", "cdst.prefatory_use", None),
    ("msat", "msat.prefatory_use", None),
], ids=["cdst-off", "msat-off", "glcs", "ksat", "cdst-on", "msat-on"])
def test_prefatory_values_that_are_not_taken_are_named(tmp_path, algorithm, switch, said):
    m = ze.manager()
    args = {algorithm + ".algorithm_enable": "true"}
    if algorithm != "cdst":
        args["cdst.algorithm_enable"] = "false"
    if switch:
        args[switch] = "true"
    assert m.init(quiet_args(tmp_path, **args))
    weighted = algorithm == "msat"
    s = ze.wcnf_storage() if weighted else ze.cnf_storage()
    s.set_model_name("store")
    for c in CLAUSES:
        s.add_clause(c)
    for lit, w in SOFT if weighted else ():
        s.add_soft_clause([lit], w)
    s.set_variable_count(2)
    s.set_clause_count(len(CLAUSES) + (len(SOFT) if weighted else 0))
    s.insert_prefatory_value(-1)
    s.insert_prefatory_value(2)
    m.set_cnf_storage(s)
    assert m.run() == (30 if weighted else 10)
    m.stop()
    text = log_text(tmp_path)
    if said:
        assert said.replace("STORE", "store") in text
    else:
        assert "prefatory values, which" not in text and "does not use prefatory values" not in text

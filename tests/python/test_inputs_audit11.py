"""ksat settings that a run took and then did nothing with, without a word:

- `ksat.instance` above 1 without `ksat.one_plus_one_use` runs one instance;
- with `ksat.one_plus_one_use` on, the (1+1) method reads its parameter space
  from the PCS file named by `input_pcs_file` first: when that file is not
  named or cannot be read, one instance runs however many were asked for;
- a proof is written only when `ksat.proof_use` is on and `ksat.proof_file`
  names a file: either one alone wrote nothing.

Each run still answers as before (one instance, no proof); the log now says
what was left unused.
"""
import os

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

CLAUSES = [[1, 2], [-1, 2], [1, -2]]


def run_ksat(folder, **extra):
    m = ze.manager()
    args = {"ksat.algorithm_enable": "true", "cdst.algorithm_enable": "false"}
    args.update(extra)
    assert m.init(quiet_args(folder, **args))
    s = ze.cnf_storage()
    for c in CLAUSES:
        s.add_clause(c)
    s.set_variable_count(2)
    s.set_clause_count(len(CLAUSES))
    m.set_cnf_storage(s)
    status = m.run()
    model = m.get_witness_data(ze.algorithm_type.ksat).get_witness()
    m.stop()
    assert status == 10 and all(any(l in model for l in c) for c in CLAUSES)
    return log_text(folder)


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

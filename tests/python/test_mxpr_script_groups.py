"""A technique group whose letters undo each other's work: model cutting (M)
adds a hard clause that cuts the best model found, and label extension (t)
adds a label's hard literal to it, which lets that model back in as a copy of
the clause the pass before added. Every pass counted changes, so the group
was repeated until the preprocessor's whole time limit was spent (and the
search, left without time, answered no model); with no limit it never ended.
The group ends at the first pass that leaves the clauses an earlier pass left."""
import itertools
import time
from fractions import Fraction

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args

N = 5
HARD = [[-2, -3], [-5, 4], [-4, 5, 1], [-5], [2]]
SOFT = [("7.000000000042", [2, -1]), ("7.000000000021", []), ("7.0", [-5, -5, 5]), ("7.000000000021", [-5, 5, 2]),
        ("7.000000000021", [5]), ("7.0", [-5]), ("7.0", [2]), ("7.0", [-2]), ("7.000000000042", [-5, 5, 2])]


def brute_force():
    best = None
    for bits in itertools.product((1, -1), repeat=N):
        true = {b * (v + 1) for v, b in enumerate(bits)}
        if all(any(l in true for l in c) for c in HARD):
            cost = sum((Fraction(w) for w, c in SOFT if not any(l in true for l in c)), Fraction(0))
            best = cost if best is None else min(best, cost)
    return best


@pytest.mark.parametrize("script", ["sbu#[gMte]", "[Mt]", "[gMte]", "u#[Mt]"])
def test_model_cutting_beside_label_extension_settles(tmp_path, script):
    path = tmp_path / "case.wcnf"
    lines = ["p wcnf %d %d 64" % (N, len(HARD) + len(SOFT))] + ["64 %s 0" % " ".join(map(str, c)) for c in HARD]
    lines += ["%s %s0" % (w, "".join("%d " % l for l in c)) for w, c in SOFT]
    path.write_text("\n".join(lines) + "\n")
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{
        "msat.algorithm_enable": "true", "msat.msat_algorithm_type": "0", "msat.use_c_solver": "false",
        "msat.global_time_limit": "60", "msat.preprocess_build_time": "20", "msat.weight_scale_level": "1",
        "msat.preprocess_use": "true", "msat.preprocess_techniques": script}))
    m.set_cnf_file(str(path))
    started = time.monotonic()
    status = m.run()
    spent = time.monotonic() - started
    w = m.get_witness_data(ze.algorithm_type.msat)
    true = set(w.get_witness())
    m.stop()
    assert spent < 5, "the run took %.1f s: the script spent its 20 s" % spent
    assert status == int(ze.result_status.optimum)
    assert all(any(l in true for l in c) for c in HARD)
    assert sum((Fraction(wt) for wt, c in SOFT if not any(l in true for l in c)), Fraction(0)) == brute_force()

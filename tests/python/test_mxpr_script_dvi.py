"""Label redundancy (d) followed by backbone search (V) and paired-literal
fixing (i): a unit asserted while one cluster of a label is trimmed must not
come back through the clause added for a later cluster of the same label.

In the formula below the two soft clauses share one label after label
matching; the first cluster's clause collapses to the unit x1, and the second
cluster's clause (-1 -2) must then be added as (-2): added as it stood, x1
occurred only negatively and the pure-literal step fixed it false, while the
model was mapped back with x1 true and the soft clause (-1 -2) broken."""
import itertools

import pytest

import palvex.zelkor_engine as ze
from conftest import quiet_args

HARD = [[-1, 2, 1], [-3, 2], [-2, -1, 1], [-3, -2], [1]]
CASES = {
    "repeated literal": [(0.001, [1, 3]), (0.001, [-1, -1, -2])],
    "plain": [(0.001, [1, 3]), (0.001, [-1, -2])],
}
SCRIPTS = ["dVi", "bU#dVi[V]", "dVi[V]", "U#dVi[V]"]


def cost_of(model, soft):
    true = set(model)
    return sum(w for w, c in soft if not any(l in true for l in c))


def brute_force(n, hard, soft):
    best = None
    for bits in itertools.product([False, True], repeat=n):
        model = [v + 1 if bits[v] else -(v + 1) for v in range(n)]
        true = set(model)
        if all(any(l in true for l in c) for c in hard):
            c = cost_of(model, soft)
            best = c if best is None else min(best, c)
    return best


def wcnf_text(n, hard, soft):
    lines = [f"p wcnf {n} {len(hard) + len(soft)} 1"]
    lines += ["1 " + " ".join(map(str, c)) + " 0" for c in hard]
    lines += [f"{w} " + " ".join(map(str, c)) + " 0" for w, c in soft]
    return "\n".join(lines) + "\n"


def run_preprocessed(tmp_path, path, script, algorithm):
    """msat with the preprocessor's script on the WCNF file: (status, model, optimum value)."""
    m = ze.manager()
    m.init(quiet_args(tmp_path, **{
        "msat.algorithm_enable": "true", "msat.msat_algorithm_type": algorithm,
        "msat.use_c_solver": "false", "msat.global_time_limit": "10",
        "msat.preprocess_use": "true", "msat.preprocess_techniques": script}))
    m.set_cnf_file(str(path))
    try:
        status = m.run()
        witness = m.get_witness_data(ze.algorithm_type.msat)
        return status, list(witness.get_witness()), witness.get_optimum_value()
    finally:
        m.stop()


@pytest.mark.parametrize("algorithm", ["0", "1"])
@pytest.mark.parametrize("script", SCRIPTS)
@pytest.mark.parametrize("case", sorted(CASES))
def test_label_redundancy_keeps_asserted_units(tmp_path, case, script, algorithm):
    soft = CASES[case]
    path = tmp_path / "case.wcnf"
    path.write_text(wcnf_text(3, HARD, soft))
    status, model, _ = run_preprocessed(tmp_path, path, script, algorithm)
    assert status == 30
    true = set(model)
    assert all(any(l in true for l in c) for c in HARD)
    assert cost_of(model, soft) == pytest.approx(brute_force(3, HARD, soft))


# x5 is the label of the soft clause (-5) and also a variable of the hard unit (5)
# and of the soft clause (-4 -5). Label redundancy of the soft clause (5 4 2)
# let the witness of its reduct set x5 false (its label's soft literal true),
# which falsified the hard unit (5), a clause the falsifying assignment of
# (4 2) does not satisfy: (4 2) was added as redundant, which forced x4 and the
# cost 6 for the optimum 3 (x5 alone satisfies (5 4 2)).
LABEL_ON_HARD_UNIT = ([[5], [-2]], [(3, [-5]), (5, [5, 4, 2]), (3, [-4, -5])])


@pytest.mark.parametrize("algorithm", ["0", "1", "2", "5", "6"])
@pytest.mark.parametrize("script", ["d", "u#deptdiMTLg[Vpdip]", "[d]V"])
def test_label_redundancy_keeps_hard_clauses_of_label_literals(tmp_path, script, algorithm):
    hard, soft = LABEL_ON_HARD_UNIT
    path = tmp_path / "case.wcnf"
    top = sum(w for w, _ in soft) + 1
    path.write_text("p wcnf 5 %d %d\n" % (len(hard) + len(soft), top) +
                    "".join("%d %s 0\n" % (top, " ".join(map(str, c))) for c in hard) +
                    "".join("%d %s 0\n" % (w, " ".join(map(str, c))) for w, c in soft))
    status, model, value = run_preprocessed(tmp_path, path, script, algorithm)
    assert status == 30
    true = set(model)
    assert all(any(l in true for l in c) for c in hard)
    assert cost_of(model, soft) == value == brute_force(5, hard, soft) == 3

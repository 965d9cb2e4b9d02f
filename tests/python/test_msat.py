"""The MaxSAT algorithm through the manager: preprocessed formulas answered
in the input's variables, and the partition-based MSU3 with each strategy
and graph kind; every answer's cost is recomputed from the file here."""
import functools
import os
import time

import numpy as np
import pytest

import palvex.zelkor_engine as ze
from conftest import DATA_DIR, SLOWDOWN, log_text, quiet_args


def read_wcnf(path):
    """(hard clauses, [(weight, clause)]) of a DIMACS CNF or WCNF file, as the
    MaxSAT reader takes it: the clauses of a plain CNF are hard."""
    hard, soft, top, plain = [], [], None, False
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts or parts[0] == "c":
                continue
            if parts[0] == "p":
                plain = parts[1] == "cnf"
                top = int(parts[4]) if len(parts) > 4 else None
                continue
            nums = [int(x) for x in parts if x != "h"]
            if plain:
                hard.append(nums[:-1])
            elif parts[0] == "h" or (top is not None and nums[0] >= top):
                hard.append(nums[1:-1] if parts[0] != "h" else nums[:-1])
            elif nums[0] != 0:
                soft.append((nums[0], nums[1:-1]))
    return hard, soft


def as_soft(path, folder):
    """A plain CNF file of unweighted MaxSAT (every clause soft, weight 1) as
    a WCNF file in folder; the MaxSAT reader reads `p cnf` as hard clauses."""
    with open(path) as f:
        if not any(line.startswith("p cnf") for line in f):
            return path
    hard, _ = read_wcnf(path)
    n = max(abs(l) for c in hard for l in c)
    out = os.path.join(str(folder), os.path.basename(path) + ".wcnf")
    with open(out, "w") as f:
        f.write("p wcnf %d %d %d\n" % (n, len(hard), len(hard) + 1))
        for c in hard:
            f.write("1 %s 0\n" % " ".join(map(str, c)))
    return out


def cost(path, witness):
    hard, soft = read_wcnf(path)
    true = set(witness)
    assert all(any(l in true for l in c) for c in hard), "a hard clause is falsified"
    return sum(w for w, c in soft if not any(l in true for l in c))


def opb_value(path, witness):
    """The objective of a linear OPB file at the witness, every constraint checked.
    The reader numbers the variables in the order their names first appear
    (objective first), and witness value k belongs to the k-th name."""
    with open(path) as f:
        lines = [l.split(";")[0].strip() for l in f]
    lines = [l for l in lines if l and not l.startswith("*")]
    rows = []
    for line in lines:
        objective = line.startswith("min:")
        parts = line[4:].split() if objective else line.split()
        rel = None if objective else parts.index(">=") if ">=" in parts else parts.index("=")
        rows.append((objective, parts, rel, parts if objective else parts[:rel]))
    index = {}
    for _, _, _, terms in rows:
        for name in terms[1::2]:
            index.setdefault(name, len(index) + 1)
    true = {l for l in witness if l > 0}
    value = 0
    for objective, parts, rel, terms in rows:
        total = sum(int(c) for c, x in zip(terms[::2], terms[1::2]) if index[x] in true)
        if objective:
            value = total
        elif parts[rel] == ">=":
            assert total >= int(parts[rel + 1]), "an OPB constraint is falsified"
        else:
            assert total == int(parts[rel + 1]), "an OPB constraint is falsified"
    return value


def timed_solve(tmp_path, path, **params):
    """(status, witness, optimum value, seconds the run took)."""
    m = ze.manager()
    args = {"msat.algorithm_enable": "true"}
    args.update({k: str(v) for k, v in params.items()})
    assert m.init(quiet_args(tmp_path, **args))
    m.set_cnf_file(path)
    start = time.monotonic()
    status = m.run()
    seconds = time.monotonic() - start
    w = m.get_witness_data(ze.algorithm_type.msat)
    result = (status, list(w.get_witness()), w.get_optimum_value(), seconds)
    m.stop()
    return result


def solve(tmp_path, path, **params):
    return timed_solve(tmp_path, path, **params)[:3]


@pytest.mark.parametrize("algorithm", [1, 2])
def test_an_opb_witness_follows_the_order_in_which_names_first_appear(tmp_path, algorithm):
    # x2 is the first name read: witness value 1 belongs to x2 and value 2 to x1.
    path = tmp_path / "order.opb"
    path.write_text("min: +5 x2 +1 x1 ;\n+1 x1 +1 x2 >= 1 ;\n")
    status, witness, value = solve(tmp_path, str(path), **{"msat.msat_algorithm_type": algorithm,
                                                           "msat.wbo_formula_type": 1})
    assert status == int(ze.result_status.optimum) and value == 1
    assert sorted(witness, key=abs) == [-1, 2]
    assert opb_value(str(path), witness) == 1


@pytest.mark.parametrize("algorithm", [0, 1, 2, 5, 6])
@pytest.mark.parametrize("cdst", ["false", "true"])
def test_preprocessed_weighted_problem_reaches_its_optimum(tmp_path, algorithm, cdst):
    path = os.path.join(DATA_DIR, "maxsat", "weighted", "54.wcsp.log.wcnf")
    status, witness, value = solve(tmp_path, path, **{"msat.preprocess_use": "true", "msat.msat_algorithm_type": algorithm,
                                                     "msat.use_c_solver": cdst})
    assert status == int(ze.result_status.optimum)
    assert value == cost(path, witness) == 37


@pytest.mark.parametrize("strategy", [0, 1, 2])
@pytest.mark.parametrize("graph", [0, 1, 2])
def test_partition_msu3_reaches_the_optimum(tmp_path, strategy, graph):
    path = os.path.join(DATA_DIR, "maxsat", "partial", "c1355_F1001gat-1048gat@1.wcnf")
    status, witness, value = solve(tmp_path, path, **{"msat.msat_algorithm_type": 4, "msat.partition_strategy": strategy,
                                                     "msat.graph_type": graph})
    assert status == int(ze.result_status.optimum)
    assert value == cost(path, witness) == 21


def test_partition_msu3_refuses_weighted_problems(tmp_path):
    path = os.path.join(DATA_DIR, "maxsat", "weighted", "8.wcsp.log.wcnf")
    status, _, _ = solve(tmp_path, path, **{"msat.msat_algorithm_type": 4})
    assert status == int(ze.result_status.error)


@pytest.mark.parametrize("algorithm, encoding", [(5, 0), (5, 2), (6, 0), (3, 0)],
                         ids=["oll_sequential", "oll_adder", "oll_iter_sequential", "msu3_sequential"])
def test_a_cardinality_encoding_the_search_cannot_take_fails_the_run(tmp_path, algorithm, encoding):
    """The search refuses the setting and the run says so (101), not the 0 of no answer."""
    path = os.path.join(DATA_DIR, "maxsat", "partial", "c1355_F1001gat-1048gat@1.wcnf")
    status, witness, _ = solve(tmp_path, path, **{"msat.msat_algorithm_type": algorithm,
                                                  "msat.cardinality_encoding": encoding})
    assert status == int(ze.result_status.error) and not witness
    assert "only supports the totalizer encoding" in log_text(tmp_path)


# A soft weight one below the top is the formula's hard weight; the preprocessor's
# top must still lie above it.
@pytest.mark.parametrize("text, optimum", [
    ("p wcnf 2 3 10\n10 1 0\n9 -1 0\n1 2 0\n", 9),
    ("p wcnf 3 4 5\n5 1 2 0\n4 -1 0\n4 -2 0\n1 3 0\n", 4),
])
@pytest.mark.parametrize("preprocess", ["false", "true"])
def test_soft_weight_just_below_the_top_stays_soft(tmp_path, text, optimum, preprocess):
    path = tmp_path / "top.wcnf"
    path.write_text(text)
    status, witness, value = solve(tmp_path, str(path), **{"msat.preprocess_use": preprocess})
    assert status == int(ze.result_status.optimum)
    assert value == cost(str(path), witness) == optimum


# Costs are answered as signed 64-bit numbers: a formula whose soft weights can
# sum beyond that is refused, one that stays within it is solved.
BIG = 2 ** 63 - 1


SUM_BEYOND = "The sum of the soft clause weights does not fit the signed 64-bit cost."
# 2^63 - 1 has no double: the reader refuses it before the sum is taken
INEXACT = "soft weight %d is not exact as a double" % BIG


@pytest.mark.parametrize("text, optimum, reason", [
    ("p wcnf 2 3\n%d 1 0\n%d -1 0\n%d 2 0\n" % (BIG, BIG, BIG), None, INEXACT),     # beyond 64 bits
    ("p wcnf 1 2\n%d 1 0\n3 -1 0\n" % BIG, None, INEXACT),                        # one weight at 2^63 once rounded
    ("h 1 2 0\n%d -1 0\n%d -2 0\n" % (2 ** 62, 2 ** 62), None, SUM_BEYOND),      # exactly 2^63
    ("h 1 2 0\n%d -1 0\n%d -2 0\n" % (2 ** 61, 2 ** 61), 2 ** 61, None),
])
@pytest.mark.parametrize("preprocess", ["false", "true"])
def test_soft_weight_sums_beyond_the_cost_range_are_refused(tmp_path, text, optimum, reason, preprocess):
    path = tmp_path / "big.wcnf"
    path.write_text(text)
    status, witness, value = solve(tmp_path, str(path), **{"msat.preprocess_use": preprocess})
    if optimum is None:
        assert status == int(ze.result_status.error)
        assert reason in log_text(tmp_path)
    else:
        assert status == int(ze.result_status.optimum)
        assert value == cost(str(path), witness) == optimum


# Repeated unit soft clauses of an unweighted file count once each: no search
# may count two as one, and the formula stays unweighted, so MSU3 and
# PartMSU3 take it too (they refused it once the repeats were merged).
@pytest.mark.parametrize("algorithm", [0, 1, 2, 3, 4, 5, 6])
@pytest.mark.parametrize("cdst", ["false", "true"])
def test_repeated_unit_soft_clauses_keep_their_summed_weight(tmp_path, algorithm, cdst):
    path = tmp_path / "repeated.wcnf"
    path.write_text("1 2 -1 0\n1 1 0\n1 2 -1 0\n1 -2 0\n1 1 0\n")
    status, witness, value = solve(tmp_path, str(path), **{"msat.msat_algorithm_type": algorithm, "msat.use_c_solver": cdst,
                                                          "msat.global_time_limit": 5})
    assert status == int(ze.result_status.optimum)
    assert value == cost(str(path), witness) == 1


# Incremental varying resolution, bounds passed as assumptions. The bound of
# the coarse resolution, where the weight-2 clause counts 0, must not stay in
# force at the finer one (optimum 99999, not 100001); within one resolution
# each lower bound must keep the outputs the earlier bounds excluded (the
# search otherwise went back to costlier models until the time limit).
FIXED = "1 1 0\n1 4 0\nh -4 5 3 0\n1 5 -3 -4 -1 -2 0\n1 -2 1 2 0\n1 1 5 -3 -4 0\n1 1 5 -3 -4 0\n1 2 4 0\n1 2 5 3 0\n" \
        "1 1 0\n1 1 -2 0\nh -1 -2 4 -5 0\n1 3 0\n1 3 -5 0\n1 4 -3 -2 5 1 0\n1 3 5 -2 0\nh 3 -2 -5 0\n1 -4 -2 1 0\n" \
        "1 -3 -1 0\n1 1 0\n"


# Weights near 2^40: the GTE would grow too large and the adder takes the
# objective; its bound has no assumption form and goes in as clauses.
ADDER = "\n".join(c + " 0" for c in (
    "762597163153 5;203759511376 -3 -7 4;648461959440 9;416020438796 7 -1 5;210335806291 -5 -3 "
    "-2;1071899448898 1;244373378223 -3 4;538767155441 5 4;h -5;91012165064 7 1 2 5 4;410567807783 4 3 7 "
    "6 2;608187591306 -4 5 8;437267129394 3 1 -5;336767524074 5;710699780870 -6 7 -1 -5 9;877815675806 3 "
    "-8 4 -2 7;1047873302488 5;195029189195 -1 5 -6;332781921129 4 6 -1;1018982839624 3 -6;1029785291083 "
    "4 -2 -6 -3;857498012750 2 1 7 8 -4;409985913524 5;852141372917 -6;4198093460 -4 5 8;874589532719 "
    "2;204148870404 3 -9 -8;153407430279 -3 6 8 -9;788639678790 3 -4 -7;273196603650 7 -8 -1;770103336064 "
    "5 -7 -1 -5").split(";")) + "\n"


@pytest.mark.parametrize("text, optimum", [
    ("2 13 5 12 0\nh -14 10 0\n99999 -5 0\n99999 -10 0\n99999 14 0\n", 99999),
    (FIXED, 1),
    (ADDER, 2557223903239),
], ids=["coarse-bound", "repeated-bounds", "adder"])
@pytest.mark.parametrize("cdst", ["false", "true"])
def test_incremental_varying_resolution_reaches_the_optimum(tmp_path, text, optimum, cdst):
    path = tmp_path / "resolution.wcnf"
    path.write_text(text)
    # The adder case takes about 5 s on cdst (two objective encodings of about 2 and 3 s).
    status, witness, value = solve(tmp_path, str(path), **{"msat.msat_algorithm_type": 1, "msat.use_c_solver": cdst,
                                                          "msat.core_g_inc_var_resolut": "true",
                                                          "msat.global_time_limit": 30 * SLOWDOWN})
    assert status == int(ze.result_status.optimum)
    assert value == cost(str(path), witness) == optimum


# Time limits no search can finish within: the objective's encoding alone
# outlasts it (ADDER at the finer resolutions: millions of clauses), or the
# search does. A limit reached anywhere, while encoding too, ends the search
# with its best model checked (10) or with 102 when it has none, never 101,
# and every solver and phase stops close to the limit.
@pytest.mark.parametrize("algorithm, source, optimum, limit", [
    (1, "ADDER", 2557223903239, 1),
    (1, "ADDER", 2557223903239, 1.5),
    (0, "weighted/large_industrial.wcnf", 68974, 1),
    (1, "weighted/large_industrial.wcnf", 68974, 1),
    (2, "weighted/t3g3-5555.spn.wcnf", 1100610, 1),
    (2, "weighted/large_industrial.wcnf", 68974, 1),
    (3, "unweighted/c6288-bug-gate-0.dimacs.seq.filtered.cnf", 1, 0.2),
    (4, "unweighted/s15850-bug-onevec-gate-0.dimacs.seq.filtered.cnf", 1, 1),
    (5, "weighted/large_industrial.wcnf", 68974, 1),
    (6, "weighted/large_industrial.wcnf", 68974, 1),
    (2, "pbo/normalized-opt-market-split_4_30_2.opb", 0, 1),   # equalities encoded at every rebuild
])
@pytest.mark.parametrize("cdst", ["false", "true"])
def test_a_time_limit_ends_every_search_with_its_best_model(tmp_path, algorithm, source, optimum, limit, cdst):
    opb = source.endswith(".opb")
    if source == "ADDER":
        path = tmp_path / "adder.wcnf"
        path.write_text(ADDER)
        path = str(path)
    else:
        path = as_soft(os.path.join(DATA_DIR, "pb" if opb else "maxsat", source), tmp_path)
    status, witness, value, seconds = timed_solve(
        tmp_path, path, **{"msat.msat_algorithm_type": algorithm, "msat.use_c_solver": cdst,
                           "msat.core_g_inc_var_resolut": "true", "msat.global_time_limit": limit,
                           "msat.wbo_formula_type": int(opb)})
    assert status in (int(ze.result_status.sat), int(ze.result_status.timeout), int(ze.result_status.optimum))
    if status == int(ze.result_status.timeout):
        assert witness == [] or value == -1
    else:
        assert value == (opb_value if opb else cost)(path, witness) >= optimum
        assert status == int(ze.result_status.sat) or value == optimum
    assert seconds < limit + 0.75 * SLOWDOWN, "the search ran %.2f s past its %.1f s limit" % (seconds - limit, limit)


@functools.lru_cache(maxsize=None)
def brute_force_optimum(text):
    """The least cost over every assignment of a small WCNF ('h' style) text."""
    hard, soft = [], []
    for line in text.splitlines():
        parts = line.split()
        if parts:
            (hard if parts[0] == "h" else soft).append((0 if parts[0] == "h" else int(parts[0]),
                                                        [int(x) for x in parts[1:-1]]))
    n = max(abs(l) for _, c in hard + soft for l in c)
    index = np.arange(1 << n, dtype=np.int64)
    value = [None] + [((index >> (v - 1)) & 1).astype(bool) for v in range(1, n + 1)]

    def satisfied(c):
        r = np.zeros(1 << n, dtype=bool)
        for l in c:
            r |= value[l] if l > 0 else ~value[-l]
        return r

    ok = np.ones(1 << n, dtype=bool)
    for _, c in hard:
        ok &= satisfied(c)
    cost = np.zeros(1 << n, dtype=np.int64)
    for w, c in soft:
        cost += np.where(satisfied(c), 0, w)
    return int(cost[ok].min())


# Nearly all weights distinct, one tiny one. The weight-based levels
# (msat.wbo_weight_strategy 1) step down one weight at a time and reach the
# optimum at once. The diversity-based levels (2) find no partial level
# above the ratio and load every soft clause together; the cores then raise
# the bound by a few units at a time while splitting their heavier clauses
# (about 90 s to the optimum on glcs), so within the limit the answer is the
# optimum or a checked model that costs at least it.
DIVERSE = "\n".join(c + " 0" for c in (
    "h -19 -22 -9;h 6 17;h -12 -3;h 13 7 -6;h -5 9 -1;h 17 -5;h -13 22 -3 -19;455 19;354 -6;379 -7;"
    "600 22;428 20;634 -21;312 19 -12 -4;690 12;987 -10 21;599 3;522 12 -15 -16 7;818 15 12;965 5;"
    "502 -16 2 -1;469 -7;695 -17;564 1;689 11 -18;798 -17;947 -4 -15;525 8 -14 -22 11;411 9;886 -2;"
    "3 18;192 -19;462 -13 10;525 17;262 4 19;195 -3 20;663 6 -20 16").split(";")) + "\n"


@pytest.mark.parametrize("strategy", [1, 2])
@pytest.mark.parametrize("cdst", ["false", "true"])
@pytest.mark.parametrize("preprocess", ["false", "true"])
def test_wbo_with_diverse_weights_reaches_the_optimum(tmp_path, cdst, preprocess, strategy):
    path = tmp_path / "diverse.wcnf"
    path.write_text(DIVERSE)
    status, witness, value = solve(tmp_path, str(path), **{"msat.msat_algorithm_type": 0, "msat.use_c_solver": cdst,
                                                          "msat.preprocess_use": preprocess,
                                                          "msat.wbo_weight_strategy": strategy,
                                                          "msat.global_time_limit": 5 if strategy == 2 else 20})
    best = brute_force_optimum(DIVERSE)
    if strategy == 1:
        assert status == int(ze.result_status.optimum)
        assert value == cost(str(path), witness) == best
    else:
        assert status in (int(ze.result_status.optimum), int(ze.result_status.sat))
        assert value == cost(str(path), witness) >= best
        assert status == int(ze.result_status.sat) or value == best

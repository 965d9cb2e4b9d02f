"""A weighted storage saved with save_to_file and read back is the same problem:
the soft clauses that reach the storage's weight limit (hard to every solver)
are written as hard lines, since the header carries no top."""
import pytest

import palvex.zelkor_engine as ze
from test_solver_inputs import brute_force, cost, run


def storage(nvars, hard, soft, limit):
    s = ze.wcnf_storage()
    s.set_variable_count(nvars)
    for c in hard:
        s.add_hard_clause(c)
    for c, w in soft:
        s.add_soft_clause(c, w)
    s.set_clause_count(len(hard) + len(soft))
    if limit is not None:
        s.set_weight_limit(limit)
    return s


# (hard, soft, weight limit): soft clauses at or above the limit are hard
CASES = [
    ([[1, 2], [1, 3]], [([-1], 5), ([-2], 3), ([-3], 3)], 4),       # as soft, [-1] would be broken (cost 5 < 6)
    ([[1, 2], [1, 3]], [([-1], 4), ([-2], 3), ([-3], 3)], 4),       # equal to the limit: hard too
    ([[1, 2]], [([-1], 2.5), ([-2], 1.25), ([1], 0.5)], 2.5),       # fractional weights and limit
    ([[1, 2], [1, 3]], [([-1], 5), ([-2], 3), ([-3], 3)], None),    # no limit: all soft
]


@pytest.mark.parametrize("hard, soft, limit", CASES)
def test_a_saved_storage_reads_back_as_the_same_problem(tmp_path, hard, soft, limit):
    n = 3
    as_hard = hard + [c for c, w in soft if limit is not None and w >= limit]
    as_soft = [(c, w) for c, w in soft if limit is None or w < limit]
    expected = brute_force(n, as_hard, as_soft)
    s = storage(n, hard, soft, limit)
    assert s.save_to_file(str(tmp_path / "saved"), ze.input_data_format.wcnf, None)
    lines = (tmp_path / "saved.wcnf").read_text().splitlines()
    assert sum(line.startswith("h ") for line in lines) == len(as_hard)
    for route in ("storage", "file"):
        folder = tmp_path / route
        folder.mkdir()
        if route == "storage":
            status, model, optimum = run(folder, "msat", storage=storage(n, hard, soft, limit))
        else:
            status, model, optimum = run(folder, "msat", path=tmp_path / "saved.wcnf")
        assert status == 30, route
        assert cost(model, as_hard, as_soft) == pytest.approx(expected), route

"""The sequential weight counter (msat.pb_encoding 0) holds n * k literals: with
weights scaled by 10^9 the bound k reaches millions and the encoding alone
took 40 s and 2 GB against a global time limit of 1 s (route weights, seed 708,
case 6). The encoding now stops at the limit and the search ends there with
its best model."""
import time

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

HARD = [[4], [-4, -3]]
SOFT = [(0.0015, []), (0.001, [2, 2]), (0.0005, [-5]), (1, []), (0.0015, [2]), (0.002, [-2, 1, -2]),
        (0.001, [-3, -5])]
TEXT = "p wcnf 5 9\nh 4 0\nh -4 -3 0\n" + "".join(
    "%s %s0\n" % (w, "".join("%d " % lit for lit in c)) for w, c in SOFT)


def test_large_weight_counter_stops_at_the_time_limit(tmp_path):
    path = tmp_path / "case.wcnf"
    path.write_text(TEXT)
    args = quiet_args(tmp_path, **{
        "msat.algorithm_enable": "true", "msat.msat_algorithm_type": "2", "msat.use_c_solver": "false",
        "msat.global_time_limit": "1", "msat.weight_scale_level": "9", "msat.pb_encoding": "0"})
    m = ze.manager()
    assert m.init(args)
    m.set_cnf_file(str(path))
    start = time.monotonic()
    status = m.run()
    elapsed = time.monotonic() - start
    model = set(m.get_witness_data(ze.algorithm_type.msat).get_witness())
    m.stop()
    assert elapsed < 15, elapsed
    assert status in (int(ze.result_status.sat), int(ze.result_status.optimum))
    assert all(any(lit in model for lit in c) for c in HARD)
    assert "Time limit reached while encoding" in log_text(tmp_path)

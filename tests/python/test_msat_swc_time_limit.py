"""The sequential weight counter (msat.pb_encoding 0) holds n * k literals: with
weights scaled by 10^9 the bound k reaches millions and the encoding alone
took 40 s and 2 GB against a global time limit of 1 s (route weights, seed 708,
case 6). The encoding now stops at the limit and the search ends there with
its best model."""
import time

import pytest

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


# The counter's size is known before it is built: n * k literals. A bound of
# about 2e9 made the first row alone 8 GB, allocated before the time limit
# was looked at (killed by the memory limit below, or swapping without one);
# such a counter is now refused at once with a message naming its size, and
# one that fits is still built up to the time limit.
SIZE_SCRIPT = r"""
import resource, sys, time
sys.path.insert(0, %(tests)r)
resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
import palvex.zelkor_engine as ze
from conftest import quiet_args
import pathlib
tmp = pathlib.Path(%(tmp)r)
path = tmp / "case.wcnf"
path.write_text(%(text)r)
args = quiet_args(tmp, **{"msat.algorithm_enable": "true", "msat.msat_algorithm_type": "2",
    "msat.use_c_solver": "false", "msat.global_time_limit": "1", "msat.weight_scale_level": %(scale)r,
    "msat.pb_encoding": "0"})
m = ze.manager()
assert m.init(args)
m.set_cnf_file(str(path))
start = time.monotonic()
status = m.run()
print("STATUS", status, time.monotonic() - start, 
      [l.split()[1] for l in open("/proc/self/status") if l.startswith("VmHWM")][0])
m.stop()
"""


@pytest.mark.parametrize("scale, refused", [("9", False), ("12", True), ("11", True)])
def test_weight_counter_size_is_checked_before_it_is_built(tmp_path, scale, refused):
    import os
    import subprocess
    import sys
    code = SIZE_SCRIPT % {"tests": os.path.dirname(__file__), "tmp": str(tmp_path), "text": TEXT, "scale": scale}
    start = time.monotonic()
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    elapsed = time.monotonic() - start
    assert r.returncode == 0, (r.returncode, r.stderr[-2000:])
    fields = r.stdout.split("STATUS")[1].split()
    status, peak_kb = int(fields[0]), int(fields[2])
    log = log_text(tmp_path)
    if refused:
        assert status == int(ze.result_status.error)
        assert "The sequential weight counter would hold" in log
        assert elapsed < 20, elapsed
        assert peak_kb < 500 << 10, peak_kb
    else:
        assert status in (int(ze.result_status.sat), int(ze.result_status.optimum))
        assert "Time limit reached while encoding" in log

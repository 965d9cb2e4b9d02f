"""The simplex's phase counters add up to its iteration count when a primal
clean-up of an optimum is rejected and the optimum restored: the restore took
the counters back to before the clean-up while its iterations stayed counted,
and the run logged "ERROR: Iteration total error ..." for a correct answer."""
import math

import pytest

from test_tarvos_scaled_unbounded_proof import solver

INF = math.inf

# badly scaled LPs (rows of 1e9 to 1e15) of a random search whose clean-up is rejected
MODELS = [
    ("4-2424", 1, [0.0, 0.0, -3.0, 5.0], [-INF, 0.0, -INF, -INF], [INF, INF, 8.25, 6.0],
     [(-INF, 964500000000000.0, {0: 900000000000000.0, 1: 300000000000000.0, 2: 100000000000000.0,
                                 3: -100000000000000.0}),
      (-INF, 0.007, {2: 0.00375}),
      (-700000000000000.0, INF, {0: -300000000000000.0, 2: -400000000000000.0, 3: -200000000000000.0}),
      (-INF, 7000000000.0, {0: -5000000000.0, 1: 150000000.0})]),
    ("4-3045", 1, [0.0, -3.0, -3.0, 4.0, 1.0], [-INF, 0.0, 0.0, -0.5, 0.0], [INF, 0.0, INF, -0.5, INF],
     [(7000000000.0, 7000000000.0, {0: 3000000000.0, 1: 5000000000.0, 2: 5110000000.0, 3: -2000000000.0,
                                    4: -7520000000.0}),
      (-5000000000.0, INF, {0: 7240000000.0, 2: 8940000000.0, 3: 6000000000.0, 4: -4000000000.0}),
      (-9000000000.0, INF, {1: 2710000000.0}), (6000000000.0, INF, {2: 2740000000.0})]),
    ("4-5471", 1, [-2.0, -3.0, 2.0, 0.0, -3.0, -5.0], [0.0, 0.0, 0.0, -INF, -1.5, -INF],
     [INF, INF, INF, INF, -1.5, INF],
     [(-4e-09, INF, {0: 5.79e-09, 1: -2.3333333333333335e-09, 2: -5e-09, 3: 2e-09, 4: 0.0001,
                     5: 2.3333333333333335e-09}),
      (-900000000000000.0, INF, {0: 233333333333333.34, 1: -400000000000000.0, 2: -334000000000000.0,
                                 3: 300000000000000.0, 4: -300000000000000.0, 5: -400000000000000.0}),
      (163300000000000.0, INF, {0: 900000000000000.0, 4: -658000000000000.0, 5: 900000000000000.0}),
      (-1.135, INF, {0: 9.0, 1: 7.07, 4: 3.0}),
      (-7000000000.0, -5000000000.0, {1: 6880000000.0, 4: -9100000000.0, 5: 2000000000.0})]),
]


@pytest.mark.parametrize("model", MODELS, ids=[m[0] for m in MODELS])
def test_phase_counts_add_up_after_a_rejected_clean_up(model, tmp_path):
    s = solver(model)
    log = tmp_path / "lp.log"
    s.setOptionValue("output_flag", True)
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("log_file", str(log))
    s.run()
    s.setOptionValue("log_file", "")
    text = log.read_text()
    assert "Simplex iterations:" in text
    assert "Iteration total error" not in text, [l for l in text.splitlines() if "ERROR" in l]

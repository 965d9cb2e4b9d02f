"""A concave maximisation (rank-one Hessian) whose exact optimum
1.0833334608753198e22 lies near |x| = 8.3e21 (bench.fuzz.exact_qp, rational
active set), read from an LP file that splits its range row in two. The
regularised iteration stops with x7, a column outside the Hessian, at -2.5e7,
off its bounds: its reduced cost -2.5 is the diagonal shift 1e-7 times |x7|
balancing the model's slope, hidden among row terms near 2e8 that cancel (the
relative allowance was 40), and the answer was Optimal 5.0e15. Optimal may
only be the exact optimum; otherwise the answer is no optimum at all."""
import math

from palvex.zelkor_engine import tarvos

LP = """Maximize
 obj: - 100000000 c0 + 1e-08 c1 - 5 c2 - 5 c3 - 1 c4 + 5e-09 c5 - 1 c6 + 1 c7 + 3 + [ - 0.25 c0 ^ 2 + 3 c0 * c1 - 0.5 c0 * c2 - 1 c0 * c3 + 1 c0 * c4 - 2 c0 * c5 + 3 c0 * c6 - 9 c1 * c1 + 3 c1 * c2 + 6 c1 * c3 - 6 c1 * c4 + 12 c1 * c5 - 18 c1 * c6 - 0.25 c2 ^ 2 - 1 c2 * c3 + 1 c2 * c4 - 2 c2 * c5 + 3 c2 * c6 - 1 c3 * c3 + 2 c3 * c4 - 4 c3 * c5 + 6 c3 * c6 - 1 c4 ^ 2 + 4 c4 * c5 - 6 c4 * c6 - 4 c5 * c5 + 12 c5 * c6 - 9 c6 ^ 2 ] / 2
Subject To
 r0: + 0.5 c1 + 2 c3 - 3e-09 c4 - 1000000 c7 = 25000000000000
 r1_up: + 2 c1 + 5 c2 - 3e-09 c7 <= 0
 r2_lo: + 0.5 c0 + 5 c1 - 3e-09 c5 + 2 c6 - 1 c7 >= 0
 r2_up: + 0.5 c0 + 5 c1 - 3e-09 c5 + 2 c6 - 1 c7 <= 1
 r3_up: + 100000000 c0 + 1 c1 + 2 c2 - 1 c4 + 5 c5 - 1e-08 c6 - 7e-08 c7 <= 2.5
Bounds
 c0 free
 -inf <= c1 <= 5
 0 <= c2 <= 1
 c3 = -3
 c4 free
 -inf <= c5 <= 5.25
 2 <= c6 <= 3
 -inf <= c7 <= 3
End
"""
EXACT = 1.0833334608753198e22


def test_pulled_column_outside_the_hessian_is_no_optimum(tmp_path):
    path = tmp_path / "pull.lp"
    path.write_text(LP)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(str(path)) in (tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kWarning)
    s.run()
    status = s.getModelStatus()
    assert status != tarvos.TarvosModelStatus.kUnbounded and status != tarvos.TarvosModelStatus.kInfeasible
    if status == tarvos.TarvosModelStatus.kOptimal:
        obj = s.getInfo().objective_function_value
        assert math.isclose(obj, EXACT, rel_tol=1e-6), obj

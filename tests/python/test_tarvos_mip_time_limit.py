"""A MIP whose first dive runs tens of thousands of nodes deep (branching
again and again on unbounded integer columns) stops close to its time
limit.  When the limit stops the dive, every open node of the dive's path
goes to the node queue, each as the reduced change stack of its domain;
building that stack walked the whole change stack of the domain, so handing
over a path of depth D with S stacked changes cost D x S and the run
overran a 1 s limit by more than a second."""
import math
import time

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
TIME_LIMIT = 1.0
MARGIN = 0.5   # seconds allowed past the limit

# A generated all-integer model (shrunk), and a chain y0 = c3, y1 = y0, ...
# of free integer copies of c3: each branching on c3 propagates along the
# chain, so the domain's change stack grows faster than the dive's depth.
CHAIN = 5
COST = [-5.0, -5.0, -1e5, -3.0, -1.0, -3.0] + [0.0] * CHAIN
LOWER = [0.0, -3.0, -INF, 0.0, -INF, 0.0] + [-INF] * CHAIN
UPPER = [INF, -3.0, 9.0, INF, 0.25, INF] + [INF] * CHAIN
ROWS = [
    (-INF, -6.28, {0: -2.0, 1: 6.0, 2: -2.0, 3: -5.0, 4: 1e5, 5: 2.3333333333333335}),
    (-INF, 27.413, {4: -2.3333333333333335}),
    (1.996, 1.996, {0: 1e5, 1: -9.69, 2: 1e5, 3: 1e5, 4: -1.0, 5: -4.0}),
    (-INF, 10.0, {2: -0.001, 4: 4.0, 5: -4.0}),
] + [(0.0, 0.0, {(2 if k == 0 else 5 + k): 1.0, 6 + k: -1.0}) for k in range(CHAIN)]


def test_deep_dive_stops_close_to_the_time_limit():
    s = make_solver(COST, LOWER, UPPER, ROWS, [1] * len(COST), presolve="false")
    s.setOptionValue("time_limit", TIME_LIMIT)
    start = time.monotonic()
    s.run()
    seconds = time.monotonic() - start
    assert s.getModelStatus() == MS.kTimeLimit
    info = s.getInfo()
    # The dive went deep: the limit stopped a search of many nodes (the
    # children that strong branching moves into, once it closed their
    # siblings, are evaluated within the branching and not counted).
    assert info.mip_node_count > 1000
    assert seconds < TIME_LIMIT + MARGIN, "a %.1f s limit took %.2f s" % (TIME_LIMIT, seconds)

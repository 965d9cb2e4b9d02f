"""Times manager.run on a two-clause formula, 100 runs per SAT algorithm:
the figures show what a loop over many small problems pays per run.

    PYTHONPATH=build/skbuild/python python3 bench/manager/run_latency.py
"""
import statistics
import tempfile
import time

import palvex.zelkor_engine as ze


def main(runs=100):
    for algorithm in (ze.algorithm_type.cdst, ze.algorithm_type.glcs):
        with tempfile.TemporaryDirectory() as folder:
            m = ze.manager()
            m.init({"c": "(no)", "log_console_enable": "false", "log_file_folder": folder,
                    "%s.algorithm_enable" % algorithm.name: "true"})
            s = ze.cnf_storage()
            s.set_variable_count(2)
            s.set_clause_count(2)
            s.add_clause([1, 2])
            s.add_clause([-1])
            m.set_cnf_storage(s)
            times = []
            for _ in range(runs):
                t = time.perf_counter()
                assert m.run() == 10
                times.append((time.perf_counter() - t) * 1000.0)
            m.stop()
        print("%-5s runs=%d  median=%.3f ms  p90=%.3f ms  max=%.3f ms" % (
            algorithm.name, runs, statistics.median(times), sorted(times)[int(0.9 * runs)], max(times)))


if __name__ == "__main__":
    main()

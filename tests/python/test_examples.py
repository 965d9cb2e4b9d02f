"""The README's main job runs end to end and reports each run."""
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def test_main_job_reports_its_runs():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    out = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "main_job.py")],
                         capture_output=True, text=True, env=env, timeout=600)
    assert out.returncode == 0, out.stderr
    text = out.stdout
    assert "manager initialised: True" in text
    runs = re.findall(r"^run on (\S+).*: (\w+) \((-?\d+)\)$", text, re.M)
    # The aim file and the assignment are satisfiable (each SAT algorithm's model is
    # checked by the example), the pigeonhole instance is not.
    expected = {"aim-100-1_6-yes1-1.cnf": ("sat", 10), "hole6.cnf": ("unsat", 20),
                "small.cnf": ("sat", 10), "the": ("sat", 10)}
    assert len(runs) in (2, 3)
    for what, name, code in runs:
        assert (name, int(code)) == expected[what], what
    assert text.count("model verified") == 4
    assert "WRONG" not in text

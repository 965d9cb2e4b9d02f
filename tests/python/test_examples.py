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
    runs = re.findall(r"^run on .*: (\w+) \((-?\d+)\)$", text, re.M)
    assert len(runs) == 2
    # Both problems are satisfiable; each SAT algorithm's model is checked by the example.
    for name, code in runs:
        assert (name, int(code)) == ("sat", 10)
    assert text.count("model verified") == 4
    assert "WRONG" not in text

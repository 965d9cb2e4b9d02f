"""Differential fuzzing of palvex's Python routes against independent oracles.

Each route module (``route_*.py``) draws small random problems from a seeded
generator, solves them through palvex and compares the answer with an oracle
that shares no code with the engine: brute force over all assignments, Debian's
``minisat``, ``clp``, ``cbc`` and ``glpsol`` on files this package writes
itself, and truth tables computed from expression trees.  ``run_fuzz.py`` runs
the routes in worker processes (a crash or a hang is a finding, not the end of
the run), prints a per-route summary and writes every disagreement as a small
standalone Python script.
"""

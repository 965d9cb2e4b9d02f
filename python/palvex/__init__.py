"""palvex: combinatorial-optimisation solvers with a Python interface.

The engine module ``palvex.zelkor_engine`` holds the framework, the SAT,
MaxSAT and LP/MIP solvers and the encoders; ``palvex.fm_encoder`` is the
pure-Python modelling package built on top of it.
"""

__all__ = ["zelkor_engine", "fm_encoder"]

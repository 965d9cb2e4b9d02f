"""Refusals of the linear interfaces, and what they make of the Tarvos engine's answers."""
import palvex.zelkor_engine as ze

from .._exceptions import BuildError
from .fm_logger import log_e, log_w

tarvos = ze.tarvos

NO_SOLUTION = "There is no solution to the problem. Run 'solve' to find it"
NOT_SOLVED = "The model was not solved correctly"
INT32_MIN, INT32_MAX = -2 ** 31, 2 ** 31 - 1


def log_and_raise(exc_type, msg: str):
    """Logs msg as an error and raises exc_type(msg)."""
    log_e(msg)
    raise exc_type(msg)


def checked(status, call: str, exc_type=BuildError):
    """Raises exc_type when the engine answered an error; logs a warning answer."""
    if status == tarvos.TarvosStatus.kError:
        log_and_raise(exc_type, "The solver refused " + call)
    if status == tarvos.TarvosStatus.kWarning:
        log_w("The solver answered " + call + " with a warning")
    return status

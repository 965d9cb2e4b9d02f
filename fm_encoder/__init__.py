from .version import fm_version

__all__ = []

__version__ = fm_version

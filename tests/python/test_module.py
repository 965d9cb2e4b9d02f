"""The engine module: import, versions, interpreter check, enums, log functions."""
import ctypes
import sys

import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args


def test_doc_and_versions():
    assert ze.__doc__ == "module <zelkor_engine> - SAT solvers and CNF builders."
    assert ze.__version__ == ze.get_zk_version() == "0.2.5.2048"
    built = "%d.%d.%d" % sys.version_info[:3]
    assert ze.get_python_version() == built
    import pybind11
    assert ze.get_pybind_version() == pybind11.__version__
    for sub in ("bxpr", "tarvos", "pbct"):
        mod = getattr(ze, sub)
        assert mod.__doc__ == "submodule <zelkor_engine.%s>" % sub
        assert sys.modules["palvex.zelkor_engine." + sub] is mod
    assert not hasattr(ze, "sat")
    assert hasattr(ze.result_status, "sat")


@pytest.mark.parametrize("version, accepted", [
    ("%d.%d.1 (main, Jan 1 2024)" % sys.version_info[:2], True),
    ("%d.%d" % sys.version_info[:2], True),
    ("%d.%d1.0" % sys.version_info[:2], False),   # one more digit: another minor version
    ("%d.%d.0" % (sys.version_info[0], sys.version_info[1] - 1), False),
    ("2.7.18", False),
    ("", False),
])
def test_interpreter_check(version, accepted):
    lib = ctypes.CDLL(ze.__file__)
    check = lib.zelkor_engine_check_interpreter
    check.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    buf = ctypes.create_string_buffer(512)
    assert check(version.encode(), buf, len(buf)) == int(accepted)
    if accepted:
        assert buf.value == b""
    else:
        expected = ("Python version mismatch: module was compiled for Python %d.%d, but the interpreter "
                    "version is incompatible: %s." % (sys.version_info[0], sys.version_info[1], version))
        assert buf.value.decode() == expected


ENUMS = [
    (ze.result_status, [("unknown", 0), ("sat", 10), ("unsat", 20), ("unsat_core", 21), ("optimum", 30),
                        ("error", 101), ("timeout", 102), ("abort", 103)]),
    (ze.log_level_type, [("unknown", 0), ("alert", 1), ("critical", 2), ("error", 3), ("warning", 4),
                         ("notice", 5), ("info", 6), ("debug", 7), ("trace", 8), ("console_only", 9),
                         ("file_only", 10)]),
    (ze.input_data_format, [("cnf", 0), ("wcnf", 1)]),
    (ze.algorithm_type, [("cdst", 0), ("glcs", 1), ("ksat", 2), ("msat", 3)]),
]


@pytest.mark.parametrize("enum, members", ENUMS, ids=lambda e: getattr(e, "__name__", ""))
def test_enum_values_and_strictness(enum, members):
    assert [(n, int(v)) for n, v in enum.__members__.items()] == members
    for name, value in members:
        member = getattr(enum, name)
        assert member.value == value and int(member) == value and member.name == name
        assert enum(value) == member
        if enum is ze.result_status:      # compares with the int that run() answers
            assert member == value and value == member
        else:
            assert member != value        # no comparison with int
        assert str(member) == "%s.%s" % (enum.__name__, name)
        assert repr(member) == "<%s.%s: %d>" % (enum.__name__, name, value)
    other = ENUMS[0][0] if enum is not ENUMS[0][0] else ENUMS[1][0]
    assert getattr(enum, members[0][0]) != getattr(other, list(other.__members__)[0])
    for bad in (256, -1, 1.0, "1"):
        with pytest.raises(TypeError):
            enum(bad)
    if enum is ze.result_status:
        assert getattr(enum, members[0][0]) < getattr(enum, members[-1][0])
    else:
        with pytest.raises(TypeError):
            getattr(enum, members[0][0]) < getattr(enum, members[-1][0])


def test_unnamed_enum_value_is_usable():
    lp = ze.algorithm_type(4)
    assert lp.name == "???" and lp.value == 4
    assert ze.manager().get_witness_data(lp) is None
    with pytest.raises(TypeError):
        ze.manager().get_witness_data(0)


def test_log_lines_land_in_the_log_file(tmp_path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    ze.log("plain python line")
    ze.logl("warning python line", ze.log_level_type.warning)
    ze.log_encoder("encoder line", ze.log_level_type.notice)
    ze.log("x" * 3000)
    with pytest.raises(TypeError):
        ze.logl("no level", 6)
    with pytest.raises(TypeError):
        ze.logl("no level", None)
    m.stop()
    text = log_text(tmp_path)
    lines = text.splitlines()
    assert any("[pyth]" in l and "plain python line" in l for l in lines)
    assert any("{WARNG}" in l and "[pyth]" in l and "warning python line" in l for l in lines)
    assert any("[penc]" in l and "encoder line" in l for l in lines)
    assert "no level" not in text
    long_line = [l for l in lines if "xxxx" in l][0]
    assert 2000 < long_line.count("x") <= 2042   # cut, never longer than a text slot


def test_log_without_a_live_manager_is_dropped(tmp_path):
    import gc
    gc.collect()
    ze.log("nobody listens")
    s = ze.cnf_storage()           # flags fall back to the defaults
    assert not s.is_cleaning_clauses()
    s.add_clause([1, -2])
    s.set_variable_count(2)
    s.set_clause_count(1)
    assert s.save_to_file(str(tmp_path / "alone"), ze.input_data_format.cnf, None)
    assert (tmp_path / "alone.cnf").read_text().splitlines()[-1] == "1 -2 0"
    assert not ze.witness_interpreter().build_mapping_tables(True)
    older = ze.manager()
    newer = ze.manager()
    del newer                       # the newer one dies first ...
    ze.log("still fine")
    assert ze.cnf_storage().get_model_name() == "cnf"
    del older                       # ... then the last one
    ze.logl("dropped", ze.log_level_type.error)

"""manager.init on a manager that is initialised already.

init returns True at once there and does not look at its argument map, so a
second init with parameters (a time limit, an input file) ran with none of
them and without a word. The map is still not applied, and a warning now
says so; an empty map stays silent, and an init after stop applies its map.
"""
import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

WARNING = "The manager is initialised already: the {} entries of the argument map are not applied"


@pytest.mark.parametrize("second, warned", [
    ({"cdst.reduce_target": "20"}, 1),
    ({"cdst.reduce_target": "20", "cnf": "other.cnf"}, 2),
    ({}, None),
])
def test_a_second_init_names_the_map_it_drops(tmp_path, second, warned):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"cdst.reduce_target": "30"}))
    assert m.init(second)
    m.save_config_file(str(tmp_path / "now.cfg"), False)
    m.stop()
    text = log_text(tmp_path)
    if warned is None:
        assert "is initialised already" not in text
    else:
        assert WARNING.format(warned) in text
    # the map of the second call was not applied
    assert "cdst.reduce_target = 30" in (tmp_path / "now.cfg").read_text()


def test_init_after_stop_applies_its_map(tmp_path):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path))
    m.stop()
    assert m.init(quiet_args(tmp_path, **{"cdst.reduce_target": "20"}))
    m.save_config_file(str(tmp_path / "now.cfg"), False)
    m.stop()
    assert "cdst.reduce_target = 20" in (tmp_path / "now.cfg").read_text()
    assert "is initialised already" not in log_text(tmp_path)

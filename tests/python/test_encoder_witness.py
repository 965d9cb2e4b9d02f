"""The encoder's storage counts every declared business variable, also those
no clause holds: the answer then gives each of them a value and the witness
interpreter reads it back into the declared arrays (with a header of the
largest clause variable only, a witness of x[0] alone was refused: "Key(2)
and index(1) in index node map {size = 1} are incorrect")."""
import pytest

import palvex.zelkor_engine as ze
from conftest import log_text, quiet_args

N = 4
ALGORITHMS = {"cdst": 10, "glcs": 10, "ksat": 10, "msat": 30}


@pytest.mark.parametrize("algorithm", sorted(ALGORITHMS))
@pytest.mark.parametrize("constraints, forced", [
    (["x[0]"], {0: 1}),
    (["bx.or_s([x[1], ~x[1]])"], {}),                 # always holds: no clause at all
    (["bx.or_s([x[0], x[2]])", "bx.or_s([~x[0]])"], {0: 0, 2: 1}),
], ids=["unit_on_first", "no_clause", "two_of_four"])
def test_every_declared_variable_reads_back(tmp_path, algorithm, constraints, forced):
    m = ze.manager()
    assert m.init(quiet_args(tmp_path, **{"cdst.algorithm_enable": "false", algorithm + ".algorithm_enable": "true"}))
    e = m.create_formula_encoder("four")
    e.create_variables("x", [N])
    for text in constraints:
        e.add_constraint(text, "Foralls: {}")
    assert e.generate_cnf()
    storage = e.get_cnf_storage()
    index = e.get_var_mapping().get_var_map()
    m.set_cnf_storage(storage)
    interpreter = ze.witness_interpreter()
    interpreter.set_var_mapping(e.get_var_mapping())
    assert interpreter.build_mapping_tables(True)
    status = m.run()
    w = m.get_witness_data(getattr(ze.algorithm_type, algorithm))
    assert status == ALGORITHMS[algorithm], log_text(tmp_path)[-3000:]
    model = {abs(l): int(l > 0) for l in w.get_witness()}
    assert interpreter.apply_witness(w), log_text(tmp_path)[-3000:]
    values = interpreter.get_var_values("x").get_ndarray().reshape(-1).tolist()
    m.stop()
    assert storage.get_variable_count() == N
    assert sorted(model) == list(range(1, N + 1))
    assert values == [model[index["x[%d]" % i]] for i in range(N)]
    assert all(values[i] == v for i, v in forced.items())

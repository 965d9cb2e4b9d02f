// Model and result records of the tarvos submodule: members are read/write
// properties; record members read as views that keep their owner alive,
// vectors of enumeration or record items read as lists of copies.
#include "python/tarvos/tarvos_parts.h"
#include "tarvos/api/tarvos.h"

namespace zk::py::tarvos {

// Conversions are looked up when a member is read, not when its property is defined. A member's
// class must therefore be registered before Python first touches the member, while the order of
// the registrations in here is free.
void init_model_records(py::module_& m) {
    // module_local keeps the registration inside this extension module, so another module that
    // binds the same C++ type does not clash with it.
    py::class_<HgSparseMatrix>(m, "TarvosSparseMatrix", py::module_local())
        .def(py::init<>())
        .def_readwrite("format_", &HgSparseMatrix::format_)
        .def_readwrite("num_col_", &HgSparseMatrix::num_col_)
        .def_readwrite("num_row_", &HgSparseMatrix::num_row_)
        .def_readwrite("start_", &HgSparseMatrix::start_)
        .def_readwrite("p_end_", &HgSparseMatrix::p_end_)
        .def_readwrite("index_", &HgSparseMatrix::index_)
        .def_readwrite("value_", &HgSparseMatrix::value_);
    // Registered without constructor or properties: Python can hold such a record and pass it on,
    // but can neither build one nor look into it. Reading a member of an unregistered type would
    // raise TypeError.
    py::class_<HgLpMods>(m, "TarvosLpMods", py::module_local());
    py::class_<HgScale>(m, "TarvosScale", py::module_local());
    // The getter of integrality_ returns a copy of the vector, so appending to the list Python
    // received leaves the LP as it was; the changed list has to be assigned back. The setter does
    // not compare the length with num_col_. LinearSolver.passModel does that, so the members can
    // be filled in any order before the hand-over.
    py::class_<HgLp>(m, "TarvosLp", py::module_local())
        .def(py::init<>())
        .def_readwrite("num_col_", &HgLp::num_col_)
        .def_readwrite("num_row_", &HgLp::num_row_)
        .def_readwrite("col_cost_", &HgLp::col_cost_)
        .def_readwrite("col_lower_", &HgLp::col_lower_)
        .def_readwrite("col_upper_", &HgLp::col_upper_)
        .def_readwrite("row_lower_", &HgLp::row_lower_)
        .def_readwrite("row_upper_", &HgLp::row_upper_)
        .def_readwrite("a_matrix_", &HgLp::a_matrix_)
        .def_readwrite("sense_", &HgLp::sense_)
        .def_readwrite("offset_", &HgLp::offset_)
        .def_readwrite("model_name_", &HgLp::model_name_)
        .def_readwrite("col_names_", &HgLp::col_names_)
        .def_readwrite("row_names_", &HgLp::row_names_)
        .def_property(
            "integrality_", [](const HgLp& lp) { return lp.integrality_; },
            [](HgLp& lp, const std::vector<HgVarType>& v) { lp.integrality_ = v; })
        .def_readwrite("scale_", &HgLp::scale_)
        .def_readwrite("is_scaled_", &HgLp::is_scaled_)
        .def_readwrite("is_moved_", &HgLp::is_moved_)
        .def_readwrite("mods_", &HgLp::mods_);
    // dim_ is not tied to an LP here. LinearSolver.passModel refuses a model whose hessian_.dim_
    // is above the LP's num_col_, for example 4 against 3.
    py::class_<HgHessian>(m, "TarvosHessian", py::module_local())
        .def(py::init<>())
        .def_readwrite("dim_", &HgHessian::dim_)
        .def_readwrite("format_", &HgHessian::format_)
        .def_readwrite("start_", &HgHessian::start_)
        .def_readwrite("index_", &HgHessian::index_)
        .def_readwrite("value_", &HgHessian::value_);
    // Since lp_ is read as a view, model.lp_.num_col_ = 3 changes the model itself. Assigning a
    // TarvosLp to lp_ copies it, so later changes to the assigned record do not reach the model.
    py::class_<HgModel>(m, "TarvosModel", py::module_local())
        .def(py::init<>())
        .def_readwrite("lp_", &HgModel::lp_)
        .def_readwrite("hessian_", &HgModel::hessian_);
}

void init_result_records(py::module_& m) {
    // LinearSolver.getIis fills a record that the caller has made and passes in. Changing an item
    // of the list read from info does not change the record; assign the whole list instead.
    py::class_<HgIis>(m, "TarvosIis", py::module_local())
        .def(py::init<>())
        .def("invalidate", [](HgIis& iis) { invalidateIis(iis); })
        .def_readwrite("valid", &HgIis::valid)
        .def_readwrite("strategy", &HgIis::strategy)
        .def_readwrite("col_index", &HgIis::col_index)
        .def_readwrite("row_index", &HgIis::row_index)
        .def_readwrite("col_bound", &HgIis::col_bound)
        .def_readwrite("row_bound", &HgIis::row_bound)
        .def_property(
            "info", [](const HgIis& iis) { return iis.info; },
            [](HgIis& iis, const std::vector<HgIisInfo>& v) { iis.info = v; });
    // postsolve, crossover and setSolution of LinearSolver look for NaN in all four lists,
    // whatever value_valid and dual_valid say.
    py::class_<HgSolution>(m, "TarvosSolution", py::module_local())
        .def(py::init<>())
        .def_readwrite("value_valid", &HgSolution::value_valid)
        .def_readwrite("dual_valid", &HgSolution::dual_valid)
        .def_readwrite("col_value", &HgSolution::col_value)
        .def_readwrite("col_dual", &HgSolution::col_dual)
        .def_readwrite("row_value", &HgSolution::row_value)
        .def_readwrite("row_dual", &HgSolution::row_dual);
    py::class_<HgObjectiveSolution>(m, "TarvosObjectiveSolution", py::module_local())
        .def(py::init<>())
        .def_readwrite("objective", &HgObjectiveSolution::objective)
        .def_readwrite("col_value", &HgObjectiveSolution::col_value);
    // Writing basis.col_status[0] = s alters a temporary list and leaves the basis unchanged. Read
    // the list, change it and assign it back; the same goes for row_status.
    py::class_<HgBasis>(m, "TarvosBasis", py::module_local())
        .def(py::init<>())
        .def_readwrite("valid", &HgBasis::valid)
        .def_readwrite("alien", &HgBasis::alien)
        .def_readwrite("was_alien", &HgBasis::was_alien)
        .def_readwrite("debug_id", &HgBasis::debug_id)
        .def_readwrite("debug_update_count", &HgBasis::debug_update_count)
        .def_readwrite("debug_origin_name", &HgBasis::debug_origin_name)
        .def_property(
            "col_status", [](const HgBasis& b) { return b.col_status; },
            [](HgBasis& b, const std::vector<HgBasisStatus>& v) { b.col_status = v; })
        .def_property(
            "row_status", [](const HgBasis& b) { return b.row_status; },
            [](HgBasis& b, const std::vector<HgBasisStatus>& v) { b.row_status = v; });
    py::class_<HgRangingRecord>(m, "TarvosRangingRecord", py::module_local())
        .def(py::init<>())
        .def_readwrite("value_", &HgRangingRecord::value_)
        .def_readwrite("objective_", &HgRangingRecord::objective_)
        .def_readwrite("in_var_", &HgRangingRecord::in_var_)
        .def_readwrite("ou_var_", &HgRangingRecord::ou_var_);
    py::class_<HgRanging>(m, "TarvosRanging", py::module_local())
        .def(py::init<>())
        .def_readwrite("valid", &HgRanging::valid)
        .def_readwrite("col_cost_up", &HgRanging::col_cost_up)
        .def_readwrite("col_cost_dn", &HgRanging::col_cost_dn)
        .def_readwrite("col_bound_up", &HgRanging::col_bound_up)
        .def_readwrite("col_bound_dn", &HgRanging::col_bound_dn)
        .def_readwrite("row_bound_up", &HgRanging::row_bound_up)
        .def_readwrite("row_bound_dn", &HgRanging::row_bound_dn);
    // The info property of TarvosIis uses this type before it is registered. That works because
    // the items are converted when info is read, after the module has been set up.
    py::class_<HgIisInfo>(m, "TarvosIisInfo", py::module_local())
        .def(py::init<>())
        .def_readwrite("simplex_time", &HgIisInfo::simplex_time)
        .def_readwrite("simplex_iterations", &HgIisInfo::simplex_iterations);
    // LinearSolver.addLinearObjective refuses NaN in weight, offset, coefficients and both
    // tolerances; setting them here checks nothing.
    py::class_<HgLinearObjective>(m, "TarvosLinearObjective", py::module_local())
        .def(py::init<>())
        .def_readwrite("weight", &HgLinearObjective::weight)
        .def_readwrite("offset", &HgLinearObjective::offset)
        .def_readwrite("coefficients", &HgLinearObjective::coefficients)
        .def_readwrite("abs_tolerance", &HgLinearObjective::abs_tolerance)
        .def_readwrite("rel_tolerance", &HgLinearObjective::rel_tolerance)
        .def_readwrite("priority", &HgLinearObjective::priority);
}

}  // namespace zk::py::tarvos

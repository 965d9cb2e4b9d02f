// PBConfig and Statistic: the encoder configuration and the counter record, every
// field a property of the same name.
#include <pybind11/stl.h>

#include <memory>

#include "pb/pb_config.h"
#include "python/pbct/pbct_parts.h"

namespace zk::py::pbct {

// Registers plain data holders: the setters here do no checking beyond type conversion, so a value
// of the right type is stored as given, whatever its range.
void init_config(py::module_& m) {
    using C = PBConfigClass;
    // The shared_ptr holder matches the constructors of pb2cnf and the clause databases, which
    // take the configuration by shared_ptr. Assigning a property writes straight to the C++ field.
    // For a field of a standard container type, stl.h builds a new Python object at each read, so
    // changing that object in place leaves the configuration as it was; assign the whole value
    // instead. A field of enumeration type needs its enumeration registered by the time it is
    // accessed.
    py::class_<C, std::shared_ptr<C>>(m, "PBConfig")
        .def(py::init<>())
        .def_readwrite("pb_encoder", &C::pb_encoder)
        .def_readwrite("amk_encoder", &C::amk_encoder)
        .def_readwrite("amo_encoder", &C::amo_encoder)
        .def_readwrite("bimander_m_is", &C::bimander_m_is)
        .def_readwrite("bimander_m", &C::bimander_m)
        .def_readwrite("k_product_minimum_lit_count_for_splitting", &C::k_product_minimum_lit_count_for_splitting)
        .def_readwrite("k_product_k", &C::k_product_k)
        .def_readwrite("commander_encoding_k", &C::commander_encoding_k)
        .def_readwrite("use_formula_cache", &C::use_formula_cache)
        .def_readwrite("print_used_encodings", &C::print_used_encodings)
        .def_readwrite("check_for_dup_literals", &C::check_for_dup_literals)
        .def_readwrite("use_gac_binary_merge", &C::use_gac_binary_merge)
        .def_readwrite("binary_merge_no_support_for_single_bits", &C::binary_merge_no_support_for_single_bits)
        .def_readwrite("use_recursive_bdd_test", &C::use_recursive_bdd_test)
        .def_readwrite("use_real_robdds", &C::use_real_robdds)
        .def_readwrite("use_watch_dog_encoding_in_binary_merger", &C::use_watch_dog_encoding_in_binary_merger)
        .def_readwrite("just_approximate", &C::just_approximate)
        .def_readwrite("debug_value", &C::debug_value)
        .def_readwrite("cmd_line_options", &C::cmd_line_options)
        .def_readwrite("config_name", &C::config_name)
        .def_readwrite("approximate_max_value", &C::approximate_max_value)
        .def_readwrite("max_clauses_per_constraint", &C::max_clauses_per_constraint);

    using S = statistic;
    // The counters are read-only in Python because the encoder is the one that writes them,
    // through a raw pointer to this same object. Read a property again after encoding to get the
    // newer count.
    py::class_<S, std::shared_ptr<S>>(m, "Statistic")
        .def(py::init<>())
        .def_readonly("bdd_gates_encodings", &S::bdd_gates_encodings)
        .def_readonly("bdd_clause_encodings", &S::bdd_clause_encodings)
        .def_readonly("card_encodings", &S::card_encodings)
        .def_readonly("adder_encodings", &S::adder_encodings)
        .def_readonly("amo_encodings", &S::amo_encodings)
        .def_readonly("clause", &S::clause)
        .def_readonly("trivial", &S::trivial)
        .def_readonly("amo", &S::amo)
        .def_readonly("amk", &S::amk)
        .def_readonly("pb", &S::pb)
        .def("print_statistic", &S::print_statistic)
        .def("print_statistic_relative", &S::print_statistic_relative);
}

}  // namespace zk::py::pbct

// The seven enumerations of pbct. Members compare equal only to members of their own
// enumeration (never to plain integers, whatever the C++ enumeration converts to).
#include <pybind11/pybind11.h>

#include "pb/encoders/sorting.h"
#include "pb/pb_config.h"
#include "pb/pb_constraint.h"
#include "python/pbct/pbct_parts.h"

namespace zk::py::pbct {

namespace {

// Replaces the comparisons pybind11 gives an enumeration convertible to int by strict ones.
template <class E>
void strict_comparisons(py::enum_<E>& e) {
    // The type test comes first and stops the evaluation, so an operand that has no integer value,
    // such as None, gives False instead of an error from the int conversion.
    auto same_enum = [](const py::object& a, const py::object& b) {
        return py::type::handle_of(a).is(py::type::handle_of(b)) && py::int_(a).equal(py::int_(b));
    };
    // Assigning the attribute replaces the existing method. Using def() would chain an overload
    // behind pybind11's own comparison, which would still be tried first.
    e.attr("__eq__") = py::cpp_function([same_enum](const py::object& a, const py::object& b) { return same_enum(a, b); },
                                        py::name("__eq__"), py::is_method(e));
    // Replaced as well because pybind11 installs its own __ne__; the negation keeps != the exact
    // opposite of ==.
    e.attr("__ne__") = py::cpp_function([same_enum](const py::object& a, const py::object& b) { return !same_enum(a, b); },
                                        py::name("__ne__"), py::is_method(e));
    // Hashes the integer value alone, which agrees with __eq__: equal members have equal values.
    // Members of two enumerations may share a hash yet remain separate dictionary keys, since they
    // compare unequal.
    e.attr("__hash__") = py::cpp_function([](const py::object& a) { return py::hash(py::int_(a)); },
                                          py::name("__hash__"), py::is_method(e));
}

}  // namespace

// Each enumeration is created before strict_comparisons runs on it, as the enum_ constructor
// installs the methods to be replaced. export_values() is not called, so members are reached
// through their enumeration only; names such as BEST and BDD occur in several of them.
void init_enums(py::module_& m) {
    py::enum_<BIMANDER_M_IS> bimander(m, "Bimander_m_is");
    bimander.value("N_HALF", BIMANDER_M_IS::N_HALF).value("N_SQRT", BIMANDER_M_IS::N_SQRT).value("FIXED", BIMANDER_M_IS::FIXED);
    strict_comparisons(bimander);

    py::enum_<PB2CNF_AMO_Encoder> amo(m, "AMO_Encoder_type");
    amo.value("BEST", PB2CNF_AMO_Encoder::BEST)
        .value("NESTED", PB2CNF_AMO_Encoder::NESTED)
        .value("BDD", PB2CNF_AMO_Encoder::BDD)
        .value("BIMANDER", PB2CNF_AMO_Encoder::BIMANDER)
        .value("COMMANDER", PB2CNF_AMO_Encoder::COMMANDER)
        .value("KPRODUCT", PB2CNF_AMO_Encoder::KPRODUCT)
        .value("BINARY", PB2CNF_AMO_Encoder::BINARY)
        .value("PAIRWISE", PB2CNF_AMO_Encoder::PAIRWISE);
    strict_comparisons(amo);

    py::enum_<PB2CNF_AMK_Encoder> amk(m, "AMK_Encoder_type");
    amk.value("BEST", PB2CNF_AMK_Encoder::BEST).value("BDD", PB2CNF_AMK_Encoder::BDD).value("CARD", PB2CNF_AMK_Encoder::CARD);
    strict_comparisons(amk);

    py::enum_<PB2CNF_PB_Encoder> pb(m, "PB_Encoder_type");
    pb.value("BEST", PB2CNF_PB_Encoder::BEST)
        .value("BDD", PB2CNF_PB_Encoder::BDD)
        .value("SWC", PB2CNF_PB_Encoder::SWC)
        .value("SORTINGNETWORKS", PB2CNF_PB_Encoder::SORTINGNETWORKS)
        .value("ADDER", PB2CNF_PB_Encoder::ADDER)
        .value("BINARY_MERGE", PB2CNF_PB_Encoder::BINARY_MERGE);
    strict_comparisons(pb);

    // These enumerators are unscoped in C++, but Python still writes PBTYPE.AMO.
    py::enum_<PBTYPE> type(m, "PBTYPE");
    type.value("DONTCARE", DONTCARE).value("AMO", AMO).value("AMK", AMK).value("PB", PB);
    strict_comparisons(type);

    // A constraint's comparator decides which bounds count as its own: LEQ the upper, GEQ the
    // lower, BOTH the two of them.
    py::enum_<PBL::Comparator> comparator(m, "Comparator_type");
    comparator.value("LEQ", PBL::LEQ).value("GEQ", PBL::GEQ).value("BOTH", PBL::BOTH);
    strict_comparisons(comparator);

    // BOTH here and Comparator_type.BOTH are unequal, whatever integers they hold.
    py::enum_<PBL::Sorting::Impl_Dir> dir(m, "Sorting_Impl_Dir");
    dir.value("INPUT_TO_OUTPUT", PBL::Sorting::INPUT_TO_OUTPUT)
        .value("OUTPUT_TO_INPUT", PBL::Sorting::OUTPUT_TO_INPUT)
        .value("BOTH", PBL::Sorting::BOTH);
    strict_comparisons(dir);
}

}  // namespace zk::py::pbct

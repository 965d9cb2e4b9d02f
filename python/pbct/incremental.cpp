// IncSimplePBConstraint (one encoded part) and IncPBConstraint (the constraint a
// program keeps and tightens).
#include <pybind11/stl.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pb/inc_pb_constraint.h"
#include "python/pbct/pbct_parts.h"

namespace zk::py::pbct {

namespace {

// Runs one tightening step; raises a hook error, then the library's refusal.
template <class T>
void tighten(const char* routine, T& target, bool (T::*step)(std::int64_t, ClauseDatabase&, AuxVarManager&),
             std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux) {
    // Comes before the step, so a clash of variables raises while the constraint and the database
    // are still untouched. With variables up to 5, a manager whose next_var is 5 is refused; 6
    // passes if no freed variable clashes.
    check_aux_manager(routine, target.weighted_literals, target.conditionals, db, aux);
    const bool ok = (target.*step)(bound, db, aux);
    // Done before looking at ok: remembered numbers reach the caller's list even after a refusal,
    // and an error from the Python hook takes precedence over the refusal.
    finish_call(db, aux);
    if (!ok)
        throw std::runtime_error(std::string(routine) +
                                 ": there is no encoding to tighten (encode the constraint with "
                                 "pb2cnf.encode_inc_inital first)");
}

// An incremental encoding only tightens: the clauses of a bound stay in the
// database, so a bound looser than the one already encoded (or than the
// constraint's own bound) cannot be met. The library would record it and add
// nothing, and the constraint would report a bound its clauses do not keep.
// Bounds are compared in the constraint's own direction only.
void check_tightens(const char* routine, PBL::Comparator comparator, bool upper, __int128 bound,
                    std::int64_t encoded) {
    // An upper bound belongs to LEQ and BOTH, a lower one to GEQ and BOTH. In the other direction
    // there is no bound to compare with, so the check returns and leaves the decision to the step.
    const bool own = upper ? comparator != PBL::GEQ : comparator != PBL::LEQ;
    if (!own) return;
    // Repeating the current bound is allowed. With an upper bound of 10 encoded, 10 and 7 pass and
    // 12 raises; with a lower bound of 3, 5 passes and 2 raises.
    if (upper ? bound <= encoded : bound >= encoded) return;
    // std::to_string has no overload for __int128, hence the cast.
    throw py::value_error(std::string(routine) + ": bound " + std::to_string(static_cast<long long>(bound)) + " is " +
                          (upper ? "above the upper" : "below the lower") + " bound " + std::to_string(encoded) +
                          " already encoded; an incremental encoding only tightens and its clauses keep " +
                          (upper ? "at most " : "at least ") + std::to_string(encoded) +
                          " (encode a new constraint for a looser bound)");
}

}  // namespace

// Must run after init_constraints, because IncSimplePBConstraint names SimplePBConstraint as its
// base and pybind11 throws if that is not registered yet.
void init_incremental(py::module_& m) {
    using Lits = std::vector<PBL::WeightedLit>;
    using P = IncSimplePBConstraint;
    py::class_<P, SimplePBConstraint, std::shared_ptr<P>>(m, "IncSimplePBConstraint")
        .def(py::init<>())
        .def(py::init<const P&>())
        .def(py::init<std::int64_t, std::int64_t, std::int64_t, PBTYPE, Lits, PBL::Comparator, std::int64_t>())
        .def(py::init<std::int64_t, std::int64_t, std::int64_t, PBTYPE, Lits, PBL::Comparator, std::int64_t,
                      std::int64_t>())
        .def("set_incremental_data", &P::set_incremental_data)
        .def("encode_new_geq",
             [](P& p, std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux) {
                 // The bounds are compared only when incremental_data is set. Otherwise the call
                 // goes straight to tighten(), which reports a refused step as a RuntimeError.
                 if (p.incremental_data)
                     check_tightens("IncSimplePBConstraint.encode_new_geq", p.get_comparator(), false,
                                    static_cast<__int128>(bound) + p.bound_offset, p.get_geq());
                 // The step receives the caller's bound without the offset; the shifted value
                 // serves the comparison alone. With offset -1 and get_geq() 3, bound 4 becomes 3
                 // and passes, while 3 becomes 2 and raises.
                 tighten("IncSimplePBConstraint.encode_new_geq", p, &P::encode_new_geq, bound, db, aux);
             })
        .def("encode_new_leq", [](P& p, std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux) {
            // The caller's bound is shifted by bound_offset before it is compared with get_leq().
            // The sum is formed in __int128, as two 64-bit values could overflow. With offset 2
            // and get_leq() 9, bound 7 gives 9 and passes, while 8 gives 10 and raises.
            if (p.incremental_data)
                check_tightens("IncSimplePBConstraint.encode_new_leq", p.get_comparator(), true,
                               static_cast<__int128>(bound) + p.bound_offset, p.get_leq());
            tighten("IncSimplePBConstraint.encode_new_leq", p, &P::encode_new_leq, bound, db, aux);
        });

    using I = IncPBConstraint;
    // Registered without a base class, so pybind11 does not treat it as a PBConstraint. It goes to
    // encode_inc_inital rather than encode2; get_non_inc_constraint is bound alongside.
    py::class_<I, std::shared_ptr<I>>(m, "IncPBConstraint")
        .def(py::init<>())
        .def(py::init<const I&>())
        .def(py::init<Lits, PBL::Comparator, std::int64_t>())
        .def(py::init<Lits, PBL::Comparator, std::int64_t, std::int64_t>())
        .def("add_conditional", &I::add_conditional)
        .def("add_conditionals", &I::add_conditionals)
        .def("clear_conditionals", &I::clear_conditionals)
        .def("get_conditionals", [](const I& c) { return c.get_conditionals(); })
        .def("get_weighted_literals", [](const I& c) { return c.get_weighted_literals(); })
        .def("get_leq", &I::get_leq)
        .def("get_geq", &I::get_geq)
        .def("get_comparator", &I::get_comparator)
        .def("set_comparator", &I::set_comparator)
        .def("get_leq_constraint", &I::get_leq_constraint)
        .def("get_geq_constraint", &I::get_geq_constraint)
        .def("get_inc_simple_pb_constraint", &I::get_inc_simple_pb_constraint)
        .def("set_inc_simple_pb_constraint", &I::set_inc_simple_pb_constraint)
        .def("set_leq_inc_simple_pb_constraint", &I::set_leq_inc_simple_pb_constraint)
        .def("set_geq_inc_simple_pb_constraint", &I::set_geq_inc_simple_pb_constraint)
        .def("encode_new_leq",
             [](I& c, std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux) {
                 // Unlike the simple part, this compares without an offset and without asking
                 // whether anything is encoded. With get_leq() at 10, asking for 12 raises
                 // ValueError even before a first encoding, while 8 goes on to tighten().
                 check_tightens("IncPBConstraint.encode_new_leq", c.get_comparator(), true, bound, c.get_leq());
                 tighten("IncPBConstraint.encode_new_leq", c, &I::encode_new_leq, bound, db, aux);
             })
        .def("encode_new_geq",
             [](I& c, std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux) {
                 // The mirror case: the new bound may not lie below what get_geq() reports at the
                 // time of the call. For an LEQ constraint the check lets any value through.
                 check_tightens("IncPBConstraint.encode_new_geq", c.get_comparator(), false, bound, c.get_geq());
                 tighten("IncPBConstraint.encode_new_geq", c, &I::encode_new_geq, bound, db, aux);
             })
        .def("get_non_inc_constraint", &I::get_non_inc_constraint)
        .def("get_n", &I::get_n)
        .def("print", &I::print)
        .def("to_string", &append_to_copy<I, &I::to_string>)
        .def("to_string", &append_to_copy<I, &I::to_full_string>)
        .def("__str__", &text_of<I, &I::to_string>)
        .def("__repr__", &text_of<I, &I::to_full_string>);
}

}  // namespace zk::py::pbct

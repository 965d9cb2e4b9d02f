#pragma once
// Shared pieces of the bxpr submodule bindings: the conversion of expression
// nodes, the registration steps (one per file, called in this order by
// init_bxpr_submodule) and the small helpers the steps share.
//
// Every file of the submodule includes this header first, so that all of them
// see the same conversions of the node types.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "bxpr/bxpr.h"

namespace pybind11::detail {

// Expression nodes cross as std::shared_ptr<const T> over the shared holder of
// their class. None is never taken for a node: it fails the argument like any
// other object that does not convert (the library cannot use an empty node).
template <typename T>
class bxpr_node_caster : public copyable_holder_caster<const T, std::shared_ptr<const T>> {
public:
    bool load(handle src, bool convert) {
        if (src.is_none()) return false;
        return copyable_holder_caster<const T, std::shared_ptr<const T>>::load(src, convert);
    }
};

#define ZK_BXPR_NODE_CASTER(T) \
    template <>                \
    class type_caster<std::shared_ptr<const T>> : public bxpr_node_caster<T> {};
ZK_BXPR_NODE_CASTER(bxpr::BaseExpr)
ZK_BXPR_NODE_CASTER(bxpr::Constant)
ZK_BXPR_NODE_CASTER(bxpr::Literal)
ZK_BXPR_NODE_CASTER(bxpr::Variable)
ZK_BXPR_NODE_CASTER(bxpr::Zero)
ZK_BXPR_NODE_CASTER(bxpr::One)
ZK_BXPR_NODE_CASTER(bxpr::Logical)
ZK_BXPR_NODE_CASTER(bxpr::Illogical)
#undef ZK_BXPR_NODE_CASTER

}  // namespace pybind11::detail

namespace zk::py::bxpr_binding {

namespace py = pybind11;
using namespace bxpr;

// ---- deep expressions ---------------------------------------------------------
//
// The library's walks over an expression recurse once per operator level. A
// walk that would run out of the calling thread's stack is refused
// beforehand with RecursionError: the node's nesting (fixed at construction)
// times the walk's stack use per level must fit into what is left of the
// thread's stack, less a reserve for the interpreter. Measured per level in
// an optimised build: about 110 bytes for text output, 240 for
// simplification, 470 for Tseitin and normal forms; the costs below allow
// twice that.
enum class walk : std::size_t { light = 256, heavy = 1024 };

// Refuses with RecursionError, naming `what`, a walk over `e` deeper than the
// stack allows.
void check_walk(const BaseExpr& e, walk cost, const char* what);
void check_walk(const expr_t& e, walk cost, const char* what);  // nothing for null
void check_walk(const exprs_t& xs, walk cost, const char* what);

// For the length of a library call that may run the small SAT solver: the
// solver looks at pending signals between restarts, and a signal handler that
// raises (Ctrl-C's KeyboardInterrupt) ends the search; `finish` then raises
// that exception in place of the library's answer.
class signal_scope {
public:
    signal_scope();
    ~signal_scope();
    signal_scope(const signal_scope&) = delete;
    signal_scope& operator=(const signal_scope&) = delete;
    // Raises the exception a signal handler set during the call, if any.
    static void finish();

private:
    bool (*previous_)();
};

// The Python class of every node type, with the shared holder.
template <typename T, typename... Bases>
using node_class = py::class_<T, Bases..., std::shared_ptr<T>>;

void init_bxpr_kind(py::module_& sub);       // Kind
void init_bxpr_context(py::module_& sub);    // Context
void init_bxpr_base(py::module_& sub);       // BaseExpr with its overridable form
void init_bxpr_atoms(py::module_& sub);      // Atom ... Variable
void init_bxpr_operators(py::module_& sub);  // Operator ... Xor
void init_bxpr_relations(py::module_& sub);  // Unequal ... IfThenElse
void init_bxpr_array(py::module_& sub);      // Array
void init_bxpr_iterators(py::module_& sub);  // dfs_iter ... cf_iter
void init_bxpr_functions(py::module_& sub);  // the module functions, __version__, get_version

// Registers on `cls` the member `name` that calls the operation `fn` of the
// node (dispatched on its run-time class), with self of the class of `cls`.
template <typename Cls, typename R>
void def_virtual(Cls& cls, const char* name, R (BaseExpr::*fn)() const, walk cost = walk::light) {
    using self_t = typename Cls::type;
    cls.def(name, [fn, name, cost](const self_t& self) {
        check_walk(self, cost, name);
        return (self.*fn)();
    });
}

// The node-to-node operations without arguments, by name.
using conversion_t = expr_t (BaseExpr::*)() const;
inline conversion_t conversion_named(const std::string& name) {
    static const std::pair<const char*, conversion_t> table[] = {
        {"simplify", &BaseExpr::simplify}, {"to_binop", &BaseExpr::to_binop}, {"to_cnf", &BaseExpr::to_cnf},
        {"to_dnf", &BaseExpr::to_dnf},     {"to_latop", &BaseExpr::to_latop}, {"to_posop", &BaseExpr::to_posop},
        {"invert", &BaseExpr::invert}};
    for (const auto& [n, fn] : table)
        if (name == n) return fn;
    throw std::logic_error("bxpr binding: no conversion named " + name);
}

// For the length of a conversion (normal forms, cofactor combinations and
// expansions) called from Python: every few milliseconds
// the conversion lets the other Python threads run and looks at pending
// signals; a signal handler that raises (Ctrl-C's KeyboardInterrupt) ends
// the conversion, and `run` raises that exception in place of its result.
class conversion_scope {
public:
    conversion_scope();
    ~conversion_scope();
    conversion_scope(const conversion_scope&) = delete;
    conversion_scope& operator=(const conversion_scope&) = delete;

    template <typename F>
    static auto run(F&& f) {
        conversion_scope scope;
        try {
            return f();
        } catch (const bxpr::interrupted&) {
            if (PyErr_Occurred()) throw py::error_already_set();
            throw;
        }
    }

private:
    bool (*previous_)();
};

// Registers the named conversions on `cls`, in the order given.
template <typename Cls>
void def_conversions(Cls& cls, std::initializer_list<const char*> names) {
    using self_t = typename Cls::type;
    for (const char* name : names) {
        const conversion_t fn = conversion_named(name);
        cls.def(name, [fn, name](const self_t& self) {
            check_walk(self, walk::heavy, name);
            return conversion_scope::run([&] { return (self.*fn)(); });
        });
    }
}

// `compose` and `restrict` (the library's restrict_), with self of the class of `cls`.
template <typename Cls>
void def_substitutions(Cls& cls) {
    using self_t = typename Cls::type;
    cls.def("compose", [](const self_t& self, const var2expr_t& m) {
        check_walk(self, walk::heavy, "compose");
        return self.compose(m);
    });
    cls.def("restrict", [](const self_t& self, const point_t& p) {
        check_walk(self, walk::heavy, "restrict");
        return self.restrict_(p);
    });
}

// `tseytin` with the Context that receives the auxiliary variables.
template <typename Cls>
void def_tseytin(Cls& cls) {
    using self_t = typename Cls::type;
    cls.def("tseytin",
            [](const self_t& self, Context& ctx, const std::string& name) {
                check_walk(self, walk::heavy, "tseytin");
                return self.tseytin(ctx, name);
            });
}

}  // namespace zk::py::bxpr_binding

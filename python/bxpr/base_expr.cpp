// BaseExpr, the root of the expression classes, with its overridable form
// PyBaseExpr: a node made from Python whose virtual operations run the Python
// methods of the same names on the object that owns the node.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

namespace {

// The Python method `name` of the object that owns `self`; a missing method
// (or a node whose Python object is gone) is the pure-virtual error.
// Pre: the interpreter lock is held.
py::function override_of(const BaseExpr* self, const char* name) {
    py::function f = py::get_override(self, name);
    if (!f) throw std::runtime_error(std::string("Tried to call pure virtual function \"BaseExpr::") + name + "\"");
    return f;
}

[[noreturn]] void fail_result(const py::handle& o, const std::string& cpp_type) {
    throw py::cast_error("Unable to cast Python instance of type " + py::str(py::type::handle_of(o)).cast<std::string>() +
                         " to C++ type '" + cpp_type + "'");
}

// The result of an override as the library type R; node results refuse None.
template <typename R>
R result_as(const py::object& o) {
    if constexpr (std::is_same_v<R, expr_t>) {
        if (o.is_none()) fail_result(o, py::type_id<R>());
    }
    try {
        return o.cast<R>();
    } catch (const py::cast_error&) {
        fail_result(o, py::type_id<R>());
    }
}

template <typename R, typename... A>
R call_override(const BaseExpr* self, const char* name, A&&... args) {
    py::gil_scoped_acquire gil;
    py::function f = override_of(self, name);
    py::object o = f(std::forward<A>(args)...);
    if constexpr (std::is_void_v<R>) {
        return;
    } else {
        return result_as<R>(o);
    }
}

// A Python object that refers to a library object of type T without owning
// it, for the length of one call. Afterwards it is moved onto a process-wide
// finished object of that type: a reference the Python method kept then reads
// an exhausted iterator instead of reaching an object that may be gone.
template <typename T>
struct borrowed_view {
    py::object object;

    explicit borrowed_view(T& target) : object(py::cast(&target, py::return_value_policy::reference)) {}
    borrowed_view(const borrowed_view&) = delete;
    borrowed_view& operator=(const borrowed_view&) = delete;
    ~borrowed_view() {
        static T* const detached = new T();  // never freed: kept references may outlive every scope
        auto* inst = reinterpret_cast<py::detail::instance*>(object.ptr());
        for (auto& v_h : py::detail::values_and_holders(inst)) {
            if (!v_h || v_h.holder_constructed()) continue;
            if (v_h.instance_registered()) {
                py::detail::deregister_instance(inst, v_h.value_ptr(), v_h.type);
                v_h.set_instance_registered(false);
            }
            v_h.value_ptr() = detached;
        }
    }
};

bool is_named_kind(std::int32_t k) {
    switch (k) {
        case BaseExpr::ZERO: case BaseExpr::ONE: case BaseExpr::LOG: case BaseExpr::ILL:
        case BaseExpr::COMP: case BaseExpr::VAR: case BaseExpr::NOR: case BaseExpr::OR:
        case BaseExpr::NAND: case BaseExpr::AND: case BaseExpr::XNOR: case BaseExpr::XOR:
        case BaseExpr::NEQ: case BaseExpr::EQ: case BaseExpr::NIMPL: case BaseExpr::IMPL:
        case BaseExpr::NITE: case BaseExpr::ITE:
            return true;
        default:
            return false;
    }
}

// A node made from Python. The library reads a node whose kind is 16 or more
// as an operator with an argument list, which this node does not have, so
// construction admits atom kinds only.
class PyBaseExpr : public BaseExpr {
public:
    using BaseExpr::BaseExpr;

    std::uint32_t depth() const override { return call_override<std::uint32_t>(this, "depth"); }
    std::uint32_t size() const override { return call_override<std::uint32_t>(this, "size"); }
    bool is_cnf() const override { return call_override<bool>(this, "is_cnf"); }
    bool is_dnf() const override { return call_override<bool>(this, "is_dnf"); }
    expr_t simplify() const override { return call_override<expr_t>(this, "simplify"); }
    expr_t to_binop() const override { return call_override<expr_t>(this, "to_binop"); }
    expr_t to_cnf() const override { return call_override<expr_t>(this, "to_cnf"); }
    expr_t to_dnf() const override { return call_override<expr_t>(this, "to_dnf"); }
    expr_t to_latop() const override { return call_override<expr_t>(this, "to_latop"); }
    expr_t to_posop() const override { return call_override<expr_t>(this, "to_posop"); }
    expr_t invert() const override { return call_override<expr_t>(this, "invert"); }
    // The Python method gets a copy of the context: what it adds there stays out of ctx.
    expr_t tseytin(Context& ctx, const std::string& auxvarname) const override {
        py::gil_scoped_acquire gil;
        py::function f = override_of(this, "tseytin");
        return result_as<expr_t>(f(ctx.clone(), auxvarname));
    }
    expr_t compose(const var2expr_t& var2expr) const override {
        return call_override<expr_t>(this, "compose", var2expr);
    }
    expr_t restrict_(const point_t& point) const override { return call_override<expr_t>(this, "restrict_", point); }
    void op_lsh(std::string& out) const override { call_override<void>(this, "op_lsh", std::string(out)); }
    void dot_node(std::string& out) const override { call_override<void>(this, "dot_node", std::string(out)); }
    void dot_edge(std::string& out) const override { call_override<void>(this, "dot_edge", std::string(out)); }
    sat_result_t _sat() const override { return call_override<sat_result_t>(this, "_sat"); }
    void insert_support_var(var_set_t& s) const override {
        call_override<void>(this, "insert_support_var", var_set_t(s));
    }
    // The definitions list has no Python form: the call fails before Python runs.
    expr_t find_subop(bool&, Context&, const std::string&, std::uint32_t&, defs_t&) const override {
        py::gil_scoped_acquire gil;
        override_of(this, "find_subop");
        throw py::cast_error("Unable to convert call argument '4' of type '" + py::type_id<defs_t>() +
                             "' to Python object");
    }
    // The Python method gets the iterator by reference, valid for the call only.
    void sat_iter_init(sat_iter& it) const override {
        py::gil_scoped_acquire gil;
        py::function f = override_of(this, "sat_iter_init");
        borrowed_view<sat_iter> view(it);
        f(view.object);
    }
};

std::shared_ptr<BaseExpr> make_python_node(BaseExpr::Kind kind) {
    const std::int32_t k = kind;
    if (!is_named_kind(k))
        throw py::value_error("BaseExpr.__init__: kind " + std::to_string(k) + " is not a value of Kind");
    if (k >= 16)
        throw py::value_error("BaseExpr.__init__: kind " + std::to_string(k) +
                              " is an operator kind; a node made from Python must have an atom kind (below 16)");
    return std::make_shared<PyBaseExpr>(kind);
}

}  // namespace

void init_bxpr_base(py::module_& sub) {
    node_class<BaseExpr, PyBaseExpr> cls(sub, "BaseExpr");
    cls.def(py::init(&make_python_node))
        .def_readonly("kind", &BaseExpr::kind)
        .def("__bytes__",
             [](const BaseExpr& self) {
                 check_walk(self, walk::light, "__bytes__");
                 std::string out;
                 self.op_lsh(out);
                 return py::bytes(out);
             })
        .def("__str__",
             [](const BaseExpr& self) {
                 check_walk(self, walk::light, "__str__");
                 std::string out;
                 self.op_lsh(out);
                 return out;
             })
        .def("__repr__",
             [](const BaseExpr& self) {
                 check_walk(self, walk::light, "__repr__");
                 return self.to_repr();
             })
        .def("__invert__", &BaseExpr::invert)
        .def("__or__", [](const BaseExpr& self, const expr_t& other) { return self | other; })
        .def("__ror__", [](const BaseExpr& self, const expr_t& other) { return self | other; })
        .def("__and__", [](const BaseExpr& self, const expr_t& other) { return self & other; })
        .def("__rand__", [](const BaseExpr& self, const expr_t& other) { return self & other; })
        .def("__xor__", [](const BaseExpr& self, const expr_t& other) { return self ^ other; })
        .def("__rxor__", [](const BaseExpr& self, const expr_t& other) { return self ^ other; })
        .def("__add__", [](const BaseExpr& self, const expr_t& other) { return self.plus(other); })
        .def("__radd__", [](const BaseExpr& self, const expr_t& other) { return self.plus(other); })
        .def("__mul__", [](const BaseExpr& self, std::uint64_t n) { return self.mul(n); })
        .def("__rmul__", [](const BaseExpr& self, std::uint64_t n) { return self.mul(n); })
        .def("get_kind", &BaseExpr::get_kind)
        .def("not_", &BaseExpr::not_)
        .def("to_string",
             [](const BaseExpr& self, std::string text) {
                 check_walk(self, walk::light, "to_string");
                 return self.to_string(text);
             })
        .def("to_dot",
             [](const BaseExpr& self, std::string text) {
                 check_walk(self, walk::light, "to_dot");
                 return self.to_dot(text);
             })
        .def("sat",
             [](const BaseExpr& self) {
                 check_walk(self, walk::heavy, "sat");
                 signal_scope scope;
                 sat_result_t r = self.sat();
                 signal_scope::finish();
                 return r;
             })
        .def("to_nnf",
             [](const BaseExpr& self) {
                 check_walk(self, walk::heavy, "to_nnf");
                 return self.to_nnf();
             })
        .def("equiv",
             [](const BaseExpr& self, const expr_t& other) {
                 check_walk(self, walk::heavy, "equiv");
                 check_walk(other, walk::heavy, "equiv");
                 signal_scope scope;
                 const bool r = self.equiv(other);
                 signal_scope::finish();
                 return r;
             })
        .def("support", &BaseExpr::support)
        .def("degree", &BaseExpr::degree)
        .def("expand",
             [](const BaseExpr& self, const vars_t& xs) {
                 check_walk(self, walk::heavy, "expand");
                 return conversion_scope::run([&] { return self.expand(xs); });
             })
        .def("smoothing",
             [](const BaseExpr& self, const vars_t& xs) {
                 check_walk(self, walk::heavy, "smoothing");
                 return conversion_scope::run([&] { return self.smoothing(xs); });
             })
        .def("consensus",
             [](const BaseExpr& self, const vars_t& xs) {
                 check_walk(self, walk::heavy, "consensus");
                 return conversion_scope::run([&] { return self.consensus(xs); });
             })
        .def("derivative", [](const BaseExpr& self, const vars_t& xs) {
            check_walk(self, walk::heavy, "derivative");
            return conversion_scope::run([&] { return self.derivative(xs); });
        });
    def_virtual(cls, "depth", &BaseExpr::depth);
    def_virtual(cls, "size", &BaseExpr::size);
    def_virtual(cls, "is_cnf", &BaseExpr::is_cnf);
    def_virtual(cls, "is_dnf", &BaseExpr::is_dnf);
    def_conversions(cls, {"simplify", "to_binop", "to_cnf", "to_dnf", "to_latop", "to_posop", "invert"});
    def_tseytin(cls);
    def_substitutions(cls);
    cls.def("restrict2", [](const BaseExpr& self, const vars_t& xs, const std::vector<const_t>& cs) {
        check_walk(self, walk::heavy, "restrict2");
        return self.restrict2(xs, cs);
    });
}

}  // namespace zk::py::bxpr_binding

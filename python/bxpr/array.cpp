// Array, a vector of expressions used as a bit vector (element 0 lowest).
//
// Indexes wrap once from the end, as in Python; an index that is still
// outside the array raises IndexError rather than selecting element 0.
#include <cstdint>
#include <string>

#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

namespace {

// The position of `index` after one wrap of a negative value; `allow_end`
// also admits the length itself (a slice bound).
std::size_t checked_index(const char* function, const Array& a, std::int32_t index, bool allow_end) {
    // 64 bits keep the wrap and the comparisons clear of 32-bit overflow. With 4 elements, -1
    // becomes 3, -5 becomes -1 and raises, and 4 passes only as a slice bound.
    const std::int64_t n = static_cast<std::int64_t>(a.size());
    std::int64_t i = index;
    if (i < 0) i += n;
    if (i < 0 || i > n || (i == n && !allow_end))
        throw py::index_error(std::string(function) + ": index " + std::to_string(index) +
                              " out of range for an array of " + std::to_string(n) + " elements");
    return static_cast<std::size_t>(i);
}

// The name is a template parameter so that each instance is a plain function pybind11 can bind by
// address, while the IndexError still names the Python method that was called.
template <const char* name>
expr_t get_element(const Array& a, std::int32_t index) {
    return a.get_item(static_cast<std::int32_t>(checked_index(name, a, index, false)));
}

template <const char* name>
void set_element(Array& a, std::int32_t index, const expr_t& e) {
    a.set_item(static_cast<std::int32_t>(checked_index(name, a, index, false)), e);
}

// These must be named arrays with static storage: a string literal cannot be a template argument
// for a const char pointer.
constexpr char getitem_name[] = "Array.__getitem__";
constexpr char setitem_name[] = "Array.__setitem__";
constexpr char get_item_name[] = "Array.get_item";
constexpr char set_item_name[] = "Array.set_item";

// Either bound may equal the length. Unlike in a Python slice, bounds out of range are not clamped
// but raise IndexError, and a stop before the start raises ValueError. Both are compared after
// wrapping: with 4 elements, (-3, -1) becomes 1 and 3.
exprs_t get_slice(const Array& a, std::int32_t start, std::int32_t stop) {
    const std::size_t s = checked_index("Array.get_slice", a, start, true);
    const std::size_t e = checked_index("Array.get_slice", a, stop, true);
    if (e < s)
        throw py::value_error("Array.get_slice: start " + std::to_string(start) + " lies after end " +
                              std::to_string(stop) + " in an array of " + std::to_string(a.size()) + " elements");
    // An empty range is answered here, so Array::get_slice sees only a start below its stop.
    if (e == s) return {};
    return a.get_slice(static_cast<std::int32_t>(s), static_cast<std::int32_t>(e));
}

// Every element of `a` through the stack check of a walk.
void check_items(const Array& a, walk cost, const char* what) {
    // One check per element, made before the caller starts its own walk; an empty array makes
    // none.
    for (const expr_t& x : a) check_walk(x, cost, what);
}

}  // namespace

// Registers the Python class. The lambdas for printing, simplify, compose, restrict, restrict2 and
// equiv run check_items before the real call. __add__, __mul__ and __rmul__ are each registered
// twice: pybind11 keeps both as overloads and tries them in order of registration, so moving one
// can change which of them takes a call.
void init_bxpr_array(py::module_& sub) {
    py::class_<Array>(sub, "Array")
        .def(py::init<>())
        .def(py::init<const exprs_t&>())
        .def(py::init<std::initializer_list<expr_t>>())
        .def("__getitem__", &get_element<getitem_name>)
        .def("__setitem__", &set_element<setitem_name>)
        .def(
            "__iter__", [](const Array& a) { return py::make_iterator(a.begin(), a.end()); }, py::keep_alive<0, 1>())
        .def("__len__", &Array::size)
        .def("__str__",
             [](const Array& a) {
                 // Printing is checked at the light cost; simplify, compose, the two restrict
                 // methods and equiv use the heavy one.
                 check_items(a, walk::light, "Array.__str__");
                 return a.to_string();
             })
        .def("__repr__",
             [](const Array& a) {
                 check_items(a, walk::light, "Array.__repr__");
                 return a.to_string();
             })
        .def("__or__", &Array::or_)
        .def("__and__", &Array::and_)
        .def("__xor__", &Array::xor_)
        .def("__add__", &Array::plus)
        .def("__mul__", &Array::mul)
        .def("__rmul__", &Array::mul)
        .def("__invert__", &Array::invert)
        .def("to_string",
             [](const Array& a) {
                 check_items(a, walk::light, "Array.to_string");
                 return a.to_string();
             })
        .def("invert", &Array::invert)
        .def("or_", &Array::or_)
        .def("and_", &Array::and_)
        .def("xor_", &Array::xor_)
        .def("plus", &Array::plus)
        .def("mul", &Array::mul)
        .def("get_item", &get_element<get_item_name>)
        .def("set_item", &set_element<set_item_name>)
        .def("get_slice", &get_slice)
        .def("size", &Array::size)
        .def("begin", &Array::begin)
        .def("end", &Array::end)
        .def("simplify",
             [](const Array& a) {
                 check_items(a, walk::heavy, "Array.simplify");
                 return a.simplify();
             })
        .def("compose",
             [](const Array& a, const var2expr_t& m) {
                 check_items(a, walk::heavy, "Array.compose");
                 return a.compose(m);
             })
        .def("restrict",
             [](const Array& a, const point_t& p) {
                 check_items(a, walk::heavy, "Array.restrict");
                 return a.restrict_(p);
             })
        .def("restrict2",
             [](const Array& a, const vars_t& xs, const std::vector<const_t>& cs) {
                 check_items(a, walk::heavy, "Array.restrict2");
                 return a.restrict2(xs, cs);
             })
        .def("equiv",
             [](const Array& a, const Array& b) {
                 // Both operands are checked, since equiv works on the two arrays together, and
                 // this happens before the signal scope opens, so a check that throws never enters
                 // it.
                 check_items(a, walk::heavy, "Array.equiv");
                 check_items(b, walk::heavy, "Array.equiv");
                 signal_scope scope;
                 // The result is held in r because finish() runs after equiv and while scope is
                 // still alive. If equiv throws, finish() is skipped and only the destructor of
                 // scope runs.
                 const bool r = a.equiv(b);
                 signal_scope::finish();
                 return r;
             })
        .def("zext", &Array::zext)
        .def("sext", &Array::sext)
        .def("nor_reduce", &Array::nor_reduce)
        .def("or_reduce", &Array::or_reduce)
        .def("nand_reduce", &Array::nand_reduce)
        .def("and_reduce", &Array::and_reduce)
        .def("xnor_reduce", &Array::xnor_reduce)
        .def("xor_reduce", &Array::xor_reduce)
        .def("lsh", &Array::lsh)
        .def("rsh", &Array::rsh)
        .def("arsh", &Array::arsh)
        .def("__add__", [](const Array& a, const Array& b) { return a + b; })
        .def("__mul__", [](const Array& a, std::uint64_t n) { return a * n; })
        .def("__rmul__", [](const Array& a, std::uint64_t n) { return n * a; });
}

}  // namespace zk::py::bxpr_binding

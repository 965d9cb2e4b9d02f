#pragma once
// Objects that a long call is using while the interpreter lock is released:
// a manager during manager.run with the clause storage it solves, a
// LinearSolver during run or presolve. Any call on a busy object from another
// Python thread raises RuntimeError naming the method instead of changing the
// object under the solver's feet.
#include <pybind11/pybind11.h>

#include <utility>

namespace zk::py {

namespace py = pybind11;

// Raises RuntimeError("<method>: ...") when `object` is marked busy.
void ensure_idle(const void* object, const char* method);

// Marks the objects busy for its lifetime; raises RuntimeError naming
// `method` when one of them is busy already (nothing is marked then).
class busy_scope {
public:
    busy_scope(const void* first, const void* second, const char* method);
    ~busy_scope();
    busy_scope(const busy_scope&) = delete;
    busy_scope& operator=(const busy_scope&) = delete;

private:
    const void* first_;
    const void* second_;
};

// A method of C wrapped so that it first checks that `self` is idle; the key
// of an object is its address as a `Key` (the bound base class), so that a
// derived object and its base methods agree.
template <class Key, class C, class R, class... A>
auto idle_checked(const char* method, R (C::*f)(A...)) {
    return [method, f](C& self, A... args) -> R {
        ensure_idle(static_cast<const Key*>(&self), method);
        return (self.*f)(std::forward<A>(args)...);
    };
}

template <class Key, class C, class R, class... A>
auto idle_checked(const char* method, R (C::*f)(A...) const) {
    return [method, f](const C& self, A... args) -> R {
        ensure_idle(static_cast<const Key*>(&self), method);
        return (self.*f)(std::forward<A>(args)...);
    };
}

}  // namespace zk::py

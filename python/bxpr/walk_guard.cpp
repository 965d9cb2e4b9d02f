// The stack check before recursive walks and the signal scope of the solver
// calls (see bxpr_parts.h).
#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bxpr/glu/solver.h"
#include "bxpr/normal_form.h"
#include "python/bxpr/bxpr_parts.h"

namespace zk::py::bxpr_binding {

namespace {

// Stack kept free for the interpreter, the binding layer and the library's
// own frames outside the walk.
constexpr std::size_t kReserve = 256 * 1024;

// Lowest usable address of this thread's stack; 0 when it cannot be told.
std::uintptr_t stack_floor() {
    thread_local std::uintptr_t floor = [] {
        std::uintptr_t low = 0;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                std::size_t guard = 0;
                pthread_attr_getguardsize(&attr, &guard);
                low = reinterpret_cast<std::uintptr_t>(addr) + guard;
            }
            pthread_attr_destroy(&attr);
        }
        return low;
    }();
    return floor;
}

// Bytes of stack left below the caller's frame (an 8 MiB stack assumed when
// the thread's stack cannot be told).
std::size_t stack_left() {
    volatile char here = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(&here);
    const std::uintptr_t low = stack_floor();
    if (low == 0 || at <= low) return low == 0 ? std::size_t{8} << 20 : 0;
    return static_cast<std::size_t>(at - low);
}

[[noreturn]] void refuse(const char* what, std::uint32_t levels, std::size_t allowed) {
    const std::string text = std::string("bxpr: ") + what + ": the expression is nested " + std::to_string(levels) +
                             " operator levels deep; the stack of this thread allows at most " +
                             std::to_string(allowed) + " for this operation";
    PyErr_SetString(PyExc_RecursionError, text.c_str());
    throw py::error_already_set();
}

bool poll_signals() { return PyErr_CheckSignals() != 0; }

// Called every few thousand conversion steps; acts at most every 5 ms.
bool poll_conversion() {
    using clock = std::chrono::steady_clock;
    thread_local clock::time_point last{};
    const clock::time_point now = clock::now();
    if (now - last < std::chrono::milliseconds(5)) return false;
    last = now;
    {
        // The other Python threads get their turn, as between bytecodes.
        py::gil_scoped_release release;
    }
    return PyErr_CheckSignals() != 0;
}

}  // namespace

void check_walk(const BaseExpr& e, walk cost, const char* what) {
    const std::uint32_t levels = e.nesting();
    // Shallow expressions pass without looking at the stack.
    if (levels < 64) return;
    const std::size_t left = stack_left();
    const std::size_t allowed = left > kReserve ? (left - kReserve) / static_cast<std::size_t>(cost) : 0;
    if (levels > allowed) refuse(what, levels, allowed);
}

void check_walk(const expr_t& e, walk cost, const char* what) {
    if (e) check_walk(*e, cost, what);
}

void check_walk(const exprs_t& xs, walk cost, const char* what) {
    for (const expr_t& x : xs) check_walk(x, cost, what);
}

signal_scope::signal_scope() : previous_(glu::interrupt_poll) { glu::interrupt_poll = &poll_signals; }

signal_scope::~signal_scope() { glu::interrupt_poll = previous_; }

conversion_scope::conversion_scope() : previous_(bxpr::conversion_poll) { bxpr::conversion_poll = &poll_conversion; }

conversion_scope::~conversion_scope() { bxpr::conversion_poll = previous_; }

void signal_scope::finish() {
    if (PyErr_Occurred()) throw py::error_already_set();
}

}  // namespace zk::py::bxpr_binding

#pragma once
// Debug-only invariant checks for library code.
//
// ZK_DCHECK(cond) and ZK_DCHECK_MSG(cond, "text") state an invariant that
// holds whenever the code is correct. With ZK_DEBUG_CHECKS (defined for Debug
// builds) a failed check prints "file:line: check failed: cond (text)" to
// stderr and aborts. Otherwise the check compiles to nothing: the condition is
// not evaluated (it sits in an unevaluated operand, so that the names it uses
// still count as used and the function it calls needs no definition).
#if defined(ZK_DEBUG_CHECKS) && ZK_DEBUG_CHECKS
#include <cstdio>
#include <cstdlib>

namespace zk::detail {
[[noreturn]] inline void dcheck_failed(const char* file, int line, const char* cond, const char* text) {
    if (text)
        std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", file, line, cond, text);
    else
        std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, cond);
    std::fflush(stderr);
    std::abort();
}
}  // namespace zk::detail

#define ZK_DCHECK(cond) \
    (static_cast<bool>(cond) ? static_cast<void>(0) : ::zk::detail::dcheck_failed(__FILE__, __LINE__, #cond, nullptr))
#define ZK_DCHECK_MSG(cond, text) \
    (static_cast<bool>(cond) ? static_cast<void>(0) : ::zk::detail::dcheck_failed(__FILE__, __LINE__, #cond, text))
namespace zk {
inline constexpr bool k_debug_checks = true;  // the checks are compiled in
}  // namespace zk
#else
#define ZK_DCHECK(cond) static_cast<void>(sizeof(static_cast<bool>(cond)))
#define ZK_DCHECK_MSG(cond, text) static_cast<void>(sizeof(static_cast<bool>(cond)))
namespace zk {
inline constexpr bool k_debug_checks = false;  // the checks compile to nothing
}  // namespace zk
#endif

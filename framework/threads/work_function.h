#pragma once
// Packs a callable and its arguments into the job type that the thread manager
// and the worker pool take.
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zk::threads {

// The returned job owns a copy of the callable and decayed copies of the
// arguments; calling it calls the callable with them and drops any result. A
// shared pointer among the arguments keeps its object alive with the job.
template <typename F, typename... Args>
std::function<void()> create_work_function(F&& f, Args&&... args) {
    return [fn = std::decay_t<F>(std::forward<F>(f)),
            stored = std::make_tuple(std::decay_t<Args>(std::forward<Args>(args))...)]() mutable {
        std::apply([&fn](auto&... a) { (void)std::invoke(fn, a...); }, stored);
    };
}

}  // namespace zk::threads

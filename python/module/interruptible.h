#pragma once
// Long engine calls from Python: the work runs on a worker thread with the
// interpreter lock released while the calling thread looks at pending signals
// every 50 ms. A signal handler that raises (Ctrl-C's KeyboardInterrupt) turns
// into a stop request, repeated until the work has returned, so a part of the
// work that starts after the first request gets it too; the Python exception
// is raised once the work is done. An exception of the work is raised again
// on the calling thread.

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace zk::py {

template <class Result, class Work, class Stop>
Result run_interruptibly(Work&& work, Stop&& request_stop) {
    namespace py = pybind11;
    Result result{};
    std::exception_ptr failure;
    bool interrupted = false;
    {
        py::gil_scoped_release release;
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread worker([&] {
            try {
                result = work();
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m);
                done = true;
            }
            cv.notify_all();
        });
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m);
                if (cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) break;
            }
            if (!interrupted) {
                py::gil_scoped_acquire acquire;
                // Runs the Python-level handlers of pending signals (main thread only).
                if (PyErr_CheckSignals() != 0) interrupted = true;
            }
            if (interrupted) request_stop();
        }
        worker.join();
    }
    if (interrupted) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace zk::py

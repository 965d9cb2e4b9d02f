// LinearSolver: the Python face of one Tarvos object. Each method converts
// its arguments, checks array lengths against their counts, makes one call on
// the object and converts the result.
//
// run and presolve release the interpreter lock and answer Ctrl-C; while one
// of them is under way every other call on the same solver raises
// RuntimeError naming the method, so no second thread can change or free the
// object mid-solve. A Python exception raised by a callback is kept by the
// engine and raised again once run has returned.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <pybind11/functional.h>

#include "python/tarvos/tarvos_parts.h"
#include "python/module/busy_guard.h"
#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_option_access.h"
#include "tarvos/base/hg_scheduler.h"

namespace zk::py::tarvos {

namespace {

// The method's Python name, "LinearSolver.<method>", for the busy guard's message.
std::string qualified(const char* method) { return std::string("LinearSolver.") + method; }

// The info record of a key (exact match, table order); an unknown key is
// reported as the engine's info lookup reports it.
const InfoRecord* infoRecord(Tarvos& t, const std::string& name) {
    // A linear search over the record table; the pointer belongs to the solver's info, so it is
    // used within the same call and not handed to Python.
    for (const InfoRecord* r : t.getInfo().records)
        if (r->name == name) return r;
    // The message is logged here, so a caller that gets null has only to return kError with a
    // filler value.
    hgUserLog(t.getOptions().log_options, HgLogType::kError, "getInfoIndex: Info \"%s\" is unknown\n", name.c_str());
    return nullptr;
}

// Length of a result array: the count, at least 1 (a count the engine left unwritten stays 0).
std::size_t atLeastOne(int count) { return count < 1 ? 1u : static_cast<std::size_t>(count); }

// The set of a set query: the engine reads num_set indexes, so the array must
// hold that many; a negative count goes on to the engine, which refuses it.
const int* setOf(const array<int>& set, int num_set, const char* method) {
    // With num_set 3 an array of 2 entries raises ValueError; with num_set 2 an array of 5 passes
    // and the last three are ignored. The first test also keeps a negative count out of the size
    // comparison.
    if (num_set > 0 && set.size() < num_set)
        throw py::value_error(std::string(method) + ": indices has " + std::to_string(set.size()) +
                              " entries, fewer than " + std::to_string(num_set));
    // The pointer belongs to the array argument and is good only while the caller holds that
    // array.
    return set.data();
}

// The name of column (row) index, with the two range texts of the name queries.
py::tuple nameOfIndex(Tarvos& t, int index, int dimension, const std::vector<std::string>& names, const char* kind,
                      const char* short_kind) {
    const HgLogOptions& log = t.getOptions().log_options;
    // Two limits are tested in turn because the name list may be shorter than the dimension. With
    // 3 columns and no names, index 3 gets the num_col text here, while index 1 passes and gets
    // the num_col_name text below.
    if (index < 0 || index >= dimension) {
        hgUserLog(log, HgLogType::kError, "Index %d for %s name is outside the range [0, num_%s = %d)\n", index, kind,
                  short_kind, dimension);
        // The empty string keeps the answer a pair, so Python can unpack it before looking at the
        // status.
        return py::make_tuple(HgStatus::kError, "");
    }
    // index is not negative from here on, and the cast makes this a comparison of two ints.
    if (index >= static_cast<int>(names.size())) {
        hgUserLog(log, HgLogType::kError, "Index %d for %s name is outside the range [0, num_%s_name = %d)\n", index,
                  kind, short_kind, static_cast<int>(names.size()));
        return py::make_tuple(HgStatus::kError, "");
    }
    return py::make_tuple(HgStatus::kOk, names[index]);
}

// Wraps a method body taking the solver first so that it refuses while the solver is busy.
template <typename... Args, typename F>
auto idle(const char* name, F f) {
    // The returned lambda spells out its parameter types, from which pybind11 reads the Python
    // signature; that is why Args are given at each use while F is deduced. Its return type is
    // deduced by value, so a method returning a reference, such as getLp or getOptions, gives
    // Python a copy that later changes of the solver do not touch. Only the pointer name is
    // captured, so it must outlive the binding, as a string literal does.
    return [name, f](Tarvos& t, Args... args) {
        // The test comes before the body, so nothing of the solver is read or changed while a run
        // or presolve is using it.
        ensure_idle(&t, qualified(name).c_str());
        // Reference parameters are passed through as references, so getIis writes into the
        // caller's record; parameters taken by value are moved on.
        return f(t, std::forward<Args>(args)...);
    };
}

// The thread on which the engine calls of one Python thread run. It lives as
// long as that Python thread, so the task scheduler the engine keeps per
// thread (and its worker threads) lasts from one run to the next, as it did
// when runs were made on the calling thread itself.
class EngineThread {
public:
    // The new thread goes straight to serve and sleeps there until call posts a job.
    EngineThread() : thread_([this] { serve(); }) {}
    // Runs when the owning Python thread ends. call returns only after its job is done, so no job
    // of that thread is under way by then. The join is needed because destroying a std::thread
    // that is still joinable ends the process.
    ~EngineThread() {
        {
            // quit_ is set under the mutex so that the change cannot fall between serve's test of
            // its condition and its going to sleep, which would lose the wake-up and leave the
            // join waiting for good.
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        job_posted_.notify_one();
        thread_.join();
    }
    // The engine thread holds the address of this object, so the object must neither be copied nor
    // moved.
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Runs job on the engine thread. The caller waits with the interpreter
    // lock released and looks at pending signals every 50 ms (main thread
    // only); when a signal handler raises, on_interrupt is called (and again
    // every 50 ms until the job returns) and the exception is raised once the
    // job has returned. An exception of the job is raised in the caller.
    void call(const std::function<void()>& job, const std::function<void()>& on_interrupt) {
        // Touched by the calling thread alone, so it needs no lock.
        bool interrupted = false;
        {
            // The interpreter lock has to be free while the job runs, or a Python callback on the
            // engine side would wait for it for ever. It is taken back at the end of this block,
            // after the mutex has been released, so both throws below run with it held.
            py::gil_scoped_release release;
            {
                // The object is reused from call to call, so the outcome of the last job is
                // cleared together with posting the new one. If done_ kept its true from before,
                // the wait below would end at once while the job was still running. Storing the
                // bare address of job is enough because this function does not return before the
                // job has finished.
                std::lock_guard<std::mutex> lock(mutex_);
                job_ = &job;
                failure_ = nullptr;
                done_ = false;
            }
            // Should the engine thread not have reached its wait yet, nothing is lost: it tests
            // job_ before it sleeps.
            job_posted_.notify_one();
            // The caller sleeps at once. A woken thread is mostly placed on
            // the waker's core, so a caller that spun there while waiting
            // (even for 100 microseconds) held the engine thread off that
            // core for as long as it spun; sleeping hands the core over.
            std::unique_lock<std::mutex> lock(mutex_);
            // done_ is read under the mutex each time round, both here and in the wait's
            // condition.
            while (!done_) {
                // Returns true as soon as the job is done and false after 50 ms without it; a
                // chance wake-up does not end the wait early. A job of 10 ms therefore returns
                // without any look at the signals.
                if (job_done_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; })) break;
                // The mutex is given up for the signal check, since waiting for the interpreter
                // lock may take long and the engine thread needs the mutex to report that the job
                // is done.
                lock.unlock();
                // Once a handler has raised, signals are not looked at again: the Python exception
                // stays pending on this thread until the job has ended, and no further handler may
                // run on top of it.
                if (!interrupted) {
                    py::gil_scoped_acquire acquire;
                    // A handler that returns normally gives 0 and the job goes on; only one that
                    // raises, as the default Ctrl-C handler does, counts as an interruption.
                    if (PyErr_CheckSignals() != 0) interrupted = true;
                }
                // Runs on the calling thread while the job is still running on the other, without
                // the interpreter lock and without the mutex. For a Ctrl-C at 120 ms the check at
                // about 150 ms finds it and asks for the stop in the same round, then again at
                // about 200 ms if the job has not ended.
                if (interrupted) on_interrupt();
                // Both the loop condition and wait_for expect the mutex to be held.
                lock.lock();
            }
        }
        // Picks up the pending Python exception. It goes before an exception of the job: when both
        // exist, the caller sees the one from the signal handler, and a result the job may have
        // reached is dropped.
        if (interrupted) throw py::error_already_set();
        // Reading failure_ without the mutex is sound here: the engine thread wrote it before
        // done_ was seen and does not write it again until the next job.
        if (failure_) std::rethrow_exception(failure_);
    }

    // The engine thread of the calling thread, made at its first use.
    static EngineThread& of_this_thread() {
        // Each Python thread has its own object, so a call does not queue behind a job of another
        // thread. A call made from inside a job finds the object of the thread it is on, not the
        // one that is busy, and so does not wait for itself.
        thread_local EngineThread engine;
        return engine;
    }

private:
    // Loop of the engine thread. It holds the mutex except while a job runs and while it wakes the
    // caller.
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // The condition is tested before sleeping, so a job posted while this thread was
            // starting up is found without a wake-up.
            job_posted_.wait(lock, [this] { return job_ != nullptr || quit_; });
            // Awake without a job means that quit_ is set. A job that is posted goes first, even
            // with quit_ set.
            if (!job_) return;
            // Read under the mutex; the function itself stays with the caller, who waits until
            // done_ is set.
            const std::function<void()>* job = job_;
            // With the mutex held during the job, the caller could not come out of its 50 ms waits
            // to look at the signals.
            lock.unlock();
            // Gathers the job's exception without the mutex. An exception that left the thread
            // function would end the process, so everything is caught and carried to the caller,
            // who raises it again.
            std::exception_ptr failure;
            try {
                (*job)();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            // The three changes are made under one lock, so a caller that sees done_ also sees the
            // matching failure_.
            failure_ = failure;
            // Without this the next round would take the same job again, by an address that is no
            // longer valid once the caller has returned.
            job_ = nullptr;
            done_ = true;
            // Notified without the lock, so that the woken caller does not
            // find the mutex still held and wait a second time for it.
            lock.unlock();
            // The caller may already have seen done_ and gone on, but the condition variable still
            // exists: the destructor joins this thread before any member goes.
            job_done_.notify_one();
            // Taken again for the wait at the head of the loop.
            lock.lock();
        }
    }

    // Guards job_, failure_, done_ and quit_.
    std::mutex mutex_;
    std::condition_variable job_posted_;  // the engine thread waits here for a call (or quit_)
    std::condition_variable job_done_;    // the caller waits here for done_
    const std::function<void()>* job_ = nullptr;  // the call under way, null when idle
    // What the last job threw, null when it returned normally.
    std::exception_ptr failure_;
    // Set by serve when a job has ended, set back by call when the next one is posted.
    bool done_ = false;
    // Set once, by the destructor.
    bool quit_ = false;
    std::thread thread_;  // last: started once the members above exist
};

// Runs an engine call on the calling thread's engine thread with the
// interpreter lock released and the solver marked busy. Ctrl-C (a signal
// handler that raises) asks the solver to stop; the exception is raised when
// the call has returned, and the solver is usable again.
HgStatus releasedCall(Tarvos& t, const char* method, HgStatus (Tarvos::*call)()) {
    // Written on the engine thread and read here after call has returned; the hand-over of done_
    // under the mutex puts the two in order.
    HgStatus status = HgStatus::kError;
    {
        // Made while the interpreter lock is still held, so the solver is marked busy before
        // another Python thread gets a chance to call it. The mark lasts to the end of the block.
        busy_scope busy(&t, nullptr, qualified(method).c_str());
        // A stop asked for earlier must not carry over into this call.
        t.clearStopRequest();
        // Clears the request on leaving the block, also when call throws after Ctrl-C; otherwise
        // the next run could meet the old request. Being declared after busy, it is destroyed
        // first, so the flag is cleared while other calls are still refused.
        struct Clear {
            Tarvos& t;
            ~Clear() { t.clearStopRequest(); }
        } clear{t};
        // Capturing by reference is sound because call does not return, normally or by exception,
        // before the job has ended. The second function runs on the calling thread, so requestStop
        // reaches the solver while its method is at work on the engine thread.
        EngineThread::of_this_thread().call([&] { status = (t.*call)(); }, [&] { t.requestStop(); });
    }
    // Placed after the block, so the solver is no longer busy when the callback's exception
    // reaches Python and an except clause can use it again. The status is dropped in that case.
    if (std::exception_ptr e = t.takeCallbackException()) std::rethrow_exception(e);
    return status;
}

// The array does not point into v, so a local vector can be passed and may go as soon as this
// returns.
template <typename T>
array<T> toArray(const std::vector<T>& v) {
    return array<T>(py::cast(v));
}

// A basis or tableau query: values of length n filled by the engine when the
// guard dimension m is positive; the sparse form adds the nonzero count and
// an int32 index array of length n (first count entries valid, rest 0).
template <typename F>
std::tuple<HgStatus, array<double>> denseQuery(int n, int m, F engine) {
    // n is the length of the answer and m the count that decides whether the engine is asked. They
    // differ for getReducedRow: with 4 columns and no rows it returns kOk and four zeros without
    // an engine call.
    std::vector<double> values(n, 0.0);
    HgStatus status = HgStatus::kOk;
    // The dense form passes null for the count and the index array.
    if (m > 0) status = engine(values.data(), nullptr, nullptr);
    return {status, toArray(values)};
}

// values keeps its full length n here as well. With n 4 and nonzeros at 1 and 3, an engine that
// lists them in order gives count 2 and index 1, 3, 0, 0; only count tells the padding from a real
// index 0.
template <typename F>
std::tuple<HgStatus, array<double>, int, array<int>> sparseQuery(int n, int m, F engine) {
    std::vector<double> values(n, 0.0);
    std::vector<int> index(n, 0);
    int count = 0;
    HgStatus status = HgStatus::kOk;
    // count and index stay zero when the engine is not asked, so an empty basis reads as no
    // nonzeros.
    if (m > 0) status = engine(values.data(), &count, index.data());
    return {status, toArray(values), count, toArray(index)};
}

// A ray query: the flag starts False and stays so when n is 0 (the engine
// is then not asked).
template <typename F>
std::tuple<HgStatus, bool, array<double>> rayQuery(int n, F engine) {
    // The engine sets has through a reference. The array is returned at full length either way, so
    // Python must look at the flag before using the numbers.
    bool has = false;
    std::vector<double> values(n, 0.0);
    HgStatus status = HgStatus::kOk;
    if (n > 0) status = engine(has, values.data());
    return {status, has, toArray(values)};
}

// Shared by getDualRayExist and getDualUnboundednessDirectionExist.
std::tuple<HgStatus, bool> dualRayExist(Tarvos& t) {
    // Uses the form of getDualRay without an array, which asks for the flag alone. Unlike rayQuery
    // it asks the engine for a model without rows too.
    bool has = false;
    const HgStatus status = t.getDualRay(has);
    return {status, has};
}

// Common body of the two flat passModel overloads. The one without a Hessian passes q_num_nz 0 and
// null for the three q arrays; with any other q_num_nz those pointers must be set. The pointers
// taken here lie in the caller's arrays and are used within this one call.
HgStatus passFlat(Tarvos& t, int num_col, int num_row, int a_num_nz, int q_num_nz, int a_format, int q_format,
                  int sense, double offset, const array<double>& col_cost, const array<double>& col_lower,
                  const array<double>& col_upper, const array<double>& row_lower, const array<double>& row_upper,
                  const array<int>& a_start, const array<int>& a_index, const array<double>& a_value,
                  const array<int>* q_start, const array<int>* q_index, const array<double>* q_value,
                  const array<int>& integrality) {
    constexpr const char* m = "passModel";
    // These four calls are made for a negative count alone and their pointer is dropped. They pass
    // the name of the count as the label, where the later calls name the array.
    if (num_col < 0) checked(col_cost, num_col, m, "num_col");
    if (num_row < 0) checked(row_lower, num_row, m, "num_row");
    if (a_num_nz < 0) checked(a_index, a_num_nz, m, "a_num_nz");
    // Following q_index is sound because the overload that passes null has q_num_nz 0 and does not
    // get here.
    if (q_num_nz < 0) checked(*q_index, q_num_nz, m, "q_num_nz");
    refuse_nan(offset, m, "offset");
    const double* cost = checked_numbers(col_cost, num_col, m, "col_cost");
    const double* col_lo = checked_numbers(col_lower, num_col, m, "col_lower");
    const double* col_up = checked_numbers(col_upper, num_col, m, "col_upper");
    const double* row_lo = checked_numbers(row_lower, num_row, m, "row_lower");
    const double* row_up = checked_numbers(row_upper, num_row, m, "row_upper");
    // The starts are counted per row for a row-wise matrix and per column for any other format
    // value. With 3 columns and 2 rows that is 2 starts row-wise and 3 column-wise.
    const int num_vec = a_format == static_cast<int>(MatrixFormat::kRowwise) ? num_row : num_col;
    // No closing start is asked for: the length checked is num_vec, not num_vec + 1. A matrix
    // without nonzeros needs no starts, so then the array is passed on unchecked and may be empty.
    const int* start = a_num_nz > 0 ? checked(a_start, num_vec, m, "a_start") : a_start.data();
    const int* index = checked(a_index, a_num_nz, m, "a_index");
    const double* value = checked_numbers(a_value, a_num_nz, m, "a_value");
    // Stay null unless there are Hessian nonzeros; with q_num_nz 0 the q arrays are ignored even
    // when they hold something.
    const int* qs = nullptr;
    const int* qi = nullptr;
    const double* qv = nullptr;
    if (q_num_nz > 0) {
        // The Hessian has one start per column of the LP, whatever a_format says about the matrix.
        qs = checked(*q_start, num_col, m, "q_start");
        qi = checked(*q_index, q_num_nz, m, "q_index");
        qv = checked_numbers(*q_value, q_num_nz, m, "q_value");
    }
    const int* integ = checked(integrality, num_col, m, "integrality");
    // Without columns the integrality goes as null, not as the address of an empty array. Every
    // check comes before this call, so a refused argument leaves the solver's present model alone.
    return t.passModel(num_col, num_row, a_num_nz, q_num_nz, a_format, q_format, sense, offset, cost, col_lo, col_up,
                       row_lo, row_up, start, index, value, qs, qi, qv, num_col > 0 ? integ : nullptr);
}

// The numbers of an LP record handed over whole: no NaN anywhere.
void refuse_nan_in_lp(const HgLp& lp, const char* m) {
    // The labels are the Python names of the members, trailing underscore included, so the message
    // names the list to correct.
    refuse_nan(lp.offset_, m, "offset_");
    refuse_nan(lp.col_cost_, m, "col_cost_");
    refuse_nan(lp.col_lower_, m, "col_lower_");
    refuse_nan(lp.col_upper_, m, "col_upper_");
    refuse_nan(lp.row_lower_, m, "row_lower_");
    refuse_nan(lp.row_upper_, m, "row_upper_");
    refuse_nan(lp.a_matrix_.value_, m, "a_matrix_.value_");
}

// The per-column and per-row lists of an LP record handed over whole. The
// engine refuses a cost or bound list shorter than its count and reads the
// first num_col_ (num_row_) entries of a longer one, so an extra entry would
// be dropped without a word; the integrality marks and the names (one per
// column or row, or none) it does not check at all: a short integrality list
// would be read past its end, a short name list written out under made-up
// names. Such lists are refused here.
void refuse_ragged_lp(const HgLp& lp, const char* m) {
    // Says which lengths other than the exact one are let through: kAtMost lets a shorter list go
    // on to the engine, kExactOrNone an empty one.
    enum Form { kAtMost, kExactOrNone };
    const auto check = [m](std::size_t size, int count, Form form, const char* what, const char* kind) {
        // A negative count is left to the engine, and the test also keeps it from turning into a
        // huge number in the cast. A list of the exact length is fine under both forms.
        if (count < 0 || size == static_cast<std::size_t>(count)) return;
        // Here the length is known to differ from the count. For 3 columns, a col_cost_ of 2
        // entries goes on to the engine and one of 4 is refused, while an integrality_ of 0
        // entries passes and one of 2 or 4 is refused.
        if (form == kAtMost ? size < static_cast<std::size_t>(count) : size == 0) return;
        // Four costs for three columns read: "passModel: col_cost_ has 4 entries for 3 columns
        // (one per column)".
        throw py::value_error(std::string(m) + ": " + what + " has " + std::to_string(size) + " entries for " +
                              std::to_string(count) + " " + kind + "s (one per " + kind +
                              (form == kExactOrNone ? " or none)" : ")"));
    };
    // The first list that fails is the one reported, columns before rows.
    check(lp.col_cost_.size(), lp.num_col_, kAtMost, "col_cost_", "column");
    check(lp.col_lower_.size(), lp.num_col_, kAtMost, "col_lower_", "column");
    check(lp.col_upper_.size(), lp.num_col_, kAtMost, "col_upper_", "column");
    check(lp.integrality_.size(), lp.num_col_, kExactOrNone, "integrality_", "column");
    check(lp.col_names_.size(), lp.num_col_, kExactOrNone, "col_names_", "column");
    check(lp.row_lower_.size(), lp.num_row_, kAtMost, "row_lower_", "row");
    check(lp.row_upper_.size(), lp.num_row_, kAtMost, "row_upper_", "row");
    check(lp.row_names_.size(), lp.num_row_, kExactOrNone, "row_names_", "row");
}

// The numbers of a solution record handed in (a point, a start, a basis
// guess): no NaN. Infinite values stay legal (the partial form marks unset
// columns so).
void refuse_nan_in_solution(const HgSolution& s, const char* m) {
    // The flags value_valid and dual_valid are not consulted: a NaN in col_dual is refused even
    // when dual_valid is False.
    refuse_nan(s.col_value, m, "col_value");
    refuse_nan(s.row_value, m, "row_value");
    refuse_nan(s.col_dual, m, "col_dual");
    refuse_nan(s.row_dual, m, "row_dual");
}

// The numbers of an added linear objective: no NaN (it would make every
// run's objective NaN and still call the model optimal).
void refuse_nan_in_objective(const HgLinearObjective& o) {
    // The only caller is addLinearObjective, so the method name in the messages is fixed here.
    constexpr const char* m = "addLinearObjective";
    refuse_nan(o.weight, m, "weight");
    refuse_nan(o.offset, m, "offset");
    refuse_nan(o.coefficients, m, "coefficients");
    refuse_nan(o.abs_tolerance, m, "abs_tolerance");
    refuse_nan(o.rel_tolerance, m, "rel_tolerance");
}

// The Python callable as pybind11 converts it: the call operator takes the
// interpreter lock, and copies and the last release of the callable take it too.
using PythonCallback =
    std::function<void(int, const std::string&, const HgCallbackDataOut*, HgCallbackDataIn*, py::handle)>;

// setCallback: None clears the engine's callback; a callable becomes the
// engine's user callback through an adapter that hands the user-data address
// back as the same Python object. The adapter also holds a reference to the
// user data, so the object lives as long as the callback is registered. A
// Python exception of the callable leaves the adapter into the engine, which
// keeps it and raises it again once run has returned.
HgStatus tarvos_setCallback(Tarvos& t, PythonCallback callback, py::handle user_data) {
    // Bound directly and not through idle, so it tests for a running solve itself, before the old
    // callback is touched.
    ensure_idle(&t, "LinearSolver.setCallback");
    // pybind11 turns None into an empty std::function, which tests false. The user data is ignored
    // in that case.
    if (!callback) return t.setCallback(nullptr, nullptr);
    // The engine copies its callback whenever it copies its options, also on
    // worker threads without the interpreter lock: its copies share one
    // holder, and only the last release takes the lock.
    struct Keep {
        // One Keep exists per registration. Copies of the adapter share it by counting, which
        // needs no interpreter lock, unlike copying the callable or the Python reference.
        PythonCallback callback;
        py::object user_data;
        // Members are destroyed after the destructor's body, when gil has already let go of the
        // lock. Both are therefore emptied inside the body, while the lock is held, and their
        // later destruction has no Python reference left to drop.
        ~Keep() {
            py::gil_scoped_acquire gil;
            callback = nullptr;
            user_data = py::object();
        }
    };
    // user_data arrives as a borrowed handle; reinterpret_borrow adds the reference that Keep
    // owns. This runs with the interpreter lock held, as the change of the count requires.
    auto keep = std::shared_ptr<Keep>(new Keep{std::move(callback), py::reinterpret_borrow<py::object>(user_data)});
    // May be called on an engine thread without the interpreter lock. It touches no reference
    // count itself; the conversion of the arguments happens inside the callable, under the lock.
    HgUserCallbackFunction adapter = [keep](int type, const std::string& message, const HgCallbackDataOut* out,
                                            HgCallbackDataIn* in, void* data) {
        // data is the address given to setCallback below, so Python gets the very object it
        // registered. The two records are handed over by pointer and not copied: what the callable
        // writes into the second one reaches the engine, and neither should be kept beyond the
        // call.
        keep->callback(type, message, out, in, py::handle(static_cast<PyObject*>(data)));
    };
    // The address passed here stays good because Keep holds a reference for as long as a copy of
    // the adapter exists.
    return t.setCallback(std::move(adapter), user_data.ptr());
}

// Construction, clearing and model input: the model, the Hessian, objectives and names.
void defModelInput(py::class_<Tarvos>& c) {
    // passModel has four overloads, tried in the order they are defined. They tell each other
    // apart by argument count and type: a model record, 20 flat arguments, an LP record, 15 flat
    // arguments. An exception raised inside a chosen overload is final and does not lead to the
    // next one.
    c.def(py::init<>())
        .def("version", idle<>("version", [](Tarvos&) { return std::string(Tarvos::version()); }))
        .def("clear", idle<>("clear", [](Tarvos& t) { return t.clear(); }))
        .def("clearModel", idle<>("clearModel", [](Tarvos& t) { return t.clearModel(); }))
        .def("clearSolver", idle<>("clearSolver", [](Tarvos& t) { return t.clearSolver(); }))
        .def("passModel", idle<const HgModel&>("passModel", [](Tarvos& t, const HgModel& model) {
                 // The checks only read the record, so a model refused by any of them leaves the
                 // solver as it was.
                 refuse_nan_in_lp(model.lp_, "passModel");
                 refuse_ragged_lp(model.lp_, "passModel");
                 // The Hessian is checked after the LP, so an LP with a bad number is reported
                 // first.
                 refuse_nan(model.hessian_.value_, "passModel", "hessian_.value_");
                 // A Hessian over more columns than the LP has was cut to the LP's columns.
                 if (model.hessian_.dim_ > model.lp_.num_col_ && model.lp_.num_col_ >= 0)
                     throw py::value_error("passModel: hessian_.dim_ " + std::to_string(model.hessian_.dim_) +
                                           " is above the LP's " + std::to_string(model.lp_.num_col_) + " columns");
                 return t.passModel(model);
             }))
        .def("passModel",
             [](Tarvos& t, int num_col, int num_row, int a_num_nz, int q_num_nz, int a_format, int q_format, int sense,
                double offset, const array<double>& col_cost, const array<double>& col_lower,
                const array<double>& col_upper, const array<double>& row_lower, const array<double>& row_upper,
                const array<int>& a_start, const array<int>& a_index, const array<double>& a_value,
                const array<int>& q_start, const array<int>& q_index, const array<double>& q_value,
                const array<int>& integrality) {
                 // The overloads that take arrays one by one are not wrapped in idle and make its
                 // test by hand; it has to stay the first statement.
                 ensure_idle(&t, "LinearSolver.passModel");
                 // The q arrays are passed by address and are never null in this overload, which
                 // passFlat relies on for a q_num_nz other than 0.
                 return passFlat(t, num_col, num_row, a_num_nz, q_num_nz, a_format, q_format, sense, offset, col_cost,
                                 col_lower, col_upper, row_lower, row_upper, a_start, a_index, a_value, &q_start,
                                 &q_index, &q_value, integrality);
             })
        .def("passModel", idle<const HgLp&>("passModel", [](Tarvos& t, const HgLp& lp) {
                 // The same checks as for the LP inside a model record.
                 refuse_nan_in_lp(lp, "passModel");
                 refuse_ragged_lp(lp, "passModel");
                 return t.passModel(lp);
             }))
        .def("passModel",
             [](Tarvos& t, int num_col, int num_row, int a_num_nz, int a_format, int sense, double offset,
                const array<double>& col_cost, const array<double>& col_lower, const array<double>& col_upper,
                const array<double>& row_lower, const array<double>& row_upper, const array<int>& a_start,
                const array<int>& a_index, const array<double>& a_value, const array<int>& integrality) {
                 ensure_idle(&t, "LinearSolver.passModel");
                 // The zeros stand in the places of q_num_nz and q_format, and the three nulls in
                 // those of the q arrays.
                 return passFlat(t, num_col, num_row, a_num_nz, 0, a_format, 0, sense, offset, col_cost, col_lower,
                                 col_upper, row_lower, row_upper, a_start, a_index, a_value, nullptr, nullptr,
                                 nullptr, integrality);
             })
        .def("passHessian", idle<const HgHessian&>("passHessian", [](Tarvos& t, const HgHessian& h) {
                 return t.passHessian(h);
             }))
        .def("passHessian",
             [](Tarvos& t, int dim, int num_nz, int format, const array<int>& start, const array<int>& index,
                const array<double>& value) {
                 ensure_idle(&t, "LinearSolver.passHessian");
                 // One start per column of the Hessian, without a closing entry; the index and
                 // value arrays share the length num_nz.
                 const int* s = checked(start, dim, "passHessian", "start");
                 const int* i = checked(index, num_nz, "passHessian", "index");
                 const double* v = checked(value, num_nz, "passHessian", "value");
                 return t.passHessian(dim, num_nz, format, s, i, v);
             })
        .def("addLinearObjective", idle<const HgLinearObjective&>("addLinearObjective",
                                                                   [](Tarvos& t, const HgLinearObjective& o) {
                                                                       // Checked before the engine sees it, so a refused
                                                                       // objective is not added.
                                                                       refuse_nan_in_objective(o);
                                                                       return t.addLinearObjective(o);
                                                                   }))
        .def("clearLinearObjectives",
             idle<>("clearLinearObjectives", [](Tarvos& t) { return t.clearLinearObjectives(); }))
        .def("passColName", idle<int, const std::string&>("passColName", [](Tarvos& t, int col, const std::string& n) {
                 return t.passColName(col, n);
             }))
        .def("passRowName", idle<int, const std::string&>("passRowName", [](Tarvos& t, int row, const std::string& n) {
                 return t.passRowName(row, n);
             }));
}

// Model, basis and solution files, postsolve, the run and presolve, relaxation and IIS.
void defFilesAndSolving(py::class_<Tarvos>& c) {
    c.def("readModel", idle<const std::string&>("readModel", [](Tarvos& t, const std::string& f) {
             return t.readModel(f);
         }))
        .def("readBasis", idle<const std::string&>("readBasis", [](Tarvos& t, const std::string& f) {
                 return t.readBasis(f);
             }))
        .def("writeBasis", idle<const std::string&>("writeBasis", [](Tarvos& t, const std::string& f) {
                 return t.writeBasis(f);
             }))
        .def("postsolve", idle<const HgSolution&, const HgBasis&>(
                              "postsolve", [](Tarvos& t, const HgSolution& s, const HgBasis& b) {
                                  // A refused solution raises before the engine starts, with the
                                  // basis unused.
                                  refuse_nan_in_solution(s, "postsolve");
                                  return t.postsolve(s, b);
                              }))
        .def("postsolve2", idle<const HgSolution&>("postsolve2", [](Tarvos& t, const HgSolution& s) {
                 refuse_nan_in_solution(s, "postsolve2");
                 // Calls the engine's postsolve overload that takes no basis; Python reaches it
                 // under a name of its own.
                 return t.postsolve(s);
             }))
        .def("run", [](Tarvos& t) { return releasedCall(t, "run", &Tarvos::run); })
        // The scheduler belongs to the thread the runs are made on.
        .def_static("resetGlobalScheduler",
                    [](bool blocking) {
                        // Runs on the engine thread of the calling Python thread, the same one its
                        // later runs use, because the engine keeps its scheduler per thread. The
                        // interrupt function is empty: a Ctrl-C during the reset is raised once
                        // the reset is done. Being static, the method has no solver to test for
                        // being busy.
                        EngineThread::of_this_thread().call([blocking] { resetGlobalScheduler(blocking); }, [] {});
                    })
        .def("feasibilityRelaxation",
             [](Tarvos& t, double global_lower_penalty, double global_upper_penalty, double global_rhs_penalty,
                py::object local_lower_penalty, py::object local_upper_penalty, py::object local_rhs_penalty) {
                 ensure_idle(&t, "LinearSolver.feasibilityRelaxation");
                 // Each local list: None or a sequence of numbers (a str is no sequence here and
                 // gets the cast error); an empty one is the same as None. A list shorter than
                 // the columns (rows) it covers is refused: the engine reads that many.
                 const char* m = "feasibilityRelaxation";
                 // A NaN penalty is neither a cost nor "keep this bound hard".
                 refuse_nan(global_lower_penalty, m, "global_lower_penalty");
                 refuse_nan(global_upper_penalty, m, "global_upper_penalty");
                 refuse_nan(global_rhs_penalty, m, "global_rhs_penalty");
                 // lists owns the converted numbers and data points into it, so both must live
                 // until the engine call at the end. An entry of data that stays null means that
                 // no local list was given.
                 std::vector<double> lists[3];
                 const double* data[3] = {nullptr, nullptr, nullptr};
                 const py::object* objects[3] = {&local_lower_penalty, &local_upper_penalty, &local_rhs_penalty};
                 const char* names[3] = {"local_lower_penalty", "local_upper_penalty", "local_rhs_penalty"};
                 // k 0 and 1 are the lower and upper lists, one entry per column; k 2 is the
                 // right-hand-side list, one entry per row.
                 for (int k = 0; k < 3; ++k) {
                     if (objects[k]->is_none()) continue;
                     // Raises when the object is not a sequence of numbers, before the engine is
                     // called.
                     lists[k] = py::cast<std::vector<double>>(*objects[k]);
                     // Leaves data[k] null, just as None does.
                     if (lists[k].empty()) continue;
                     // With 4 columns and 2 rows the three lists need 4, 4 and 2 entries.
                     const std::size_t need = static_cast<std::size_t>(k < 2 ? t.getNumCol() : t.getNumRow());
                     // A longer list is accepted and its surplus ignored, though the NaN check
                     // below still covers the whole list.
                     if (lists[k].size() < need)
                         throw py::value_error(std::string(m) + ": " + names[k] + " has " +
                                               std::to_string(lists[k].size()) + " entries, fewer than " +
                                               std::to_string(need));
                     refuse_nan(lists[k], m, names[k]);
                     // lists[k] is not changed after this, so the pointer stays valid.
                     data[k] = lists[k].data();
                 }
                 return t.feasibilityRelaxation(global_lower_penalty, global_upper_penalty, global_rhs_penalty, data[0],
                                                data[1], data[2]);
             },
             py::arg("global_lower_penalty"), py::arg("global_upper_penalty"), py::arg("global_rhs_penalty"),
             py::arg("local_lower_penalty") = py::none(), py::arg("local_upper_penalty") = py::none(),
             py::arg("local_rhs_penalty") = py::none())
        .def("getIis", idle<HgIis&>("getIis", [](Tarvos& t, HgIis& iis) { return t.getIis(iis); }))
        .def("getGap", idle<>("getGap", [](Tarvos& t) { return t.getGap(); }))
        .def("presolve", [](Tarvos& t) { return releasedCall(t, "presolve", &Tarvos::presolve); })
        .def("writeSolution", idle<const std::string&, int>("writeSolution", [](Tarvos& t, const std::string& f, int s) {
                 return t.writeSolution(f, s);
             }))
        .def("readSolution", idle<const std::string&, int>("readSolution", [](Tarvos& t, const std::string& f, int s) {
                 return t.readSolution(f, s);
             }));
}

// Options and info values: set, get, read and write.
void defOptionsAndInfo(py::class_<Tarvos>& c) {
    // The order of the four overloads matters. Python's True is also an int, so with the int form
    // first it would arrive as 1; with bool first it stays a bool. A plain 5 goes to the int form,
    // 0.5 to the double form, and text to the last.
    c.def("setOptionValue", idle<const std::string&, bool>("setOptionValue", [](Tarvos& t, const std::string& o, bool v) {
             return t.setOptionValue(o, v);
         }))
        .def("setOptionValue", idle<const std::string&, int>("setOptionValue", [](Tarvos& t, const std::string& o, int v) {
                 return t.setOptionValue(o, v);
             }))
        .def("setOptionValue",
             idle<const std::string&, double>("setOptionValue",
                                              [](Tarvos& t, const std::string& o, double v) { return t.setOptionValue(o, v); }))
        .def("setOptionValue", idle<const std::string&, const std::string&>(
                                   "setOptionValue", [](Tarvos& t, const std::string& o, const std::string& v) {
                                       return t.setOptionValue(o, v);
                                   }))
        .def("readOptions", idle<const std::string&>("readOptions", [](Tarvos& t, const std::string& f) {
                 return t.readOptions(f);
             }))
        // None for the record is the reference-cast error, a RuntimeError; taken
        // by reference, pybind11 turns it into "try the next overload" and so
        // into a TypeError listing the one signature.
        .def("passOptions", idle<const HgOptions*>("passOptions", [](Tarvos& t, const HgOptions* o) {
                 if (!o) throw std::runtime_error("passOptions: None cannot be cast to a TarvosOptions record");
                 return t.passOptions(*o);
             }))
        .def("getOptions", idle<>("getOptions", [](Tarvos& t) { return t.getOptions(); }))
        .def("getOptionValue", idle<const std::string&>("getOptionValue", [](Tarvos& t, const std::string& name) {
                 const HgOptions& o = t.getOptions();
                 int index = 0;
                 // index is used only when the lookup succeeds. On failure the 0 in the pair is a
                 // filler, so Python must test the status before the value.
                 if (getOptionIndex(o.log_options, name, o.records, index) != HgOptionStatus::kOk)
                     return py::make_tuple(HgStatus::kError, 0);
                 const OptionRecord* r = o.records[index];
                 // The type tag decides which derived record the pointer is cast to, so the tag
                 // and the class of a record must agree. Each case returns a tuple, which gives
                 // the lambda one return type although the second item may be a bool, an int, a
                 // float or a str.
                 switch (r->type) {
                     case HgOptionType::kBool:
                         return py::make_tuple(HgStatus::kOk, *static_cast<const OptionRecordBool*>(r)->value);
                     case HgOptionType::kInt:
                         return py::make_tuple(HgStatus::kOk, *static_cast<const OptionRecordInt*>(r)->value);
                     case HgOptionType::kDouble:
                         return py::make_tuple(HgStatus::kOk, *static_cast<const OptionRecordDouble*>(r)->value);
                     // Any tag other than the three above is read as a string option.
                     default:
                         return py::make_tuple(HgStatus::kOk, *static_cast<const OptionRecordString*>(r)->value);
                 }
             }))
        .def("getOptionType", idle<const std::string&>("getOptionType", [](Tarvos& t, const std::string& name) {
                 const HgOptions& o = t.getOptions();
                 int index = 0;
                 // kBool is a filler that keeps the pair's shape; the status tells it from a real
                 // bool option.
                 if (getOptionIndex(o.log_options, name, o.records, index) != HgOptionStatus::kOk)
                     return py::make_tuple(HgStatus::kError, HgOptionType::kBool);
                 return py::make_tuple(HgStatus::kOk, o.records[index]->type);
             }))
        .def("resetOptions", idle<>("resetOptions", [](Tarvos& t) { return t.resetOptions(); }))
        .def("writeOptions", idle<const std::string&>("writeOptions", [](Tarvos& t, const std::string& f) {
                 return t.writeOptions(f);
             }))
        .def("getInfo", idle<>("getInfo", [](Tarvos& t) { return t.getInfo(); }))
        .def("getInfoValue", idle<const std::string&>("getInfoValue", [](Tarvos& t, const std::string& name) {
                 const HgInfo& info = t.getInfo();
                 const HgLogOptions& log = t.getOptions().log_options;
                 // Finds the record for its type; the value itself is fetched again by name
                 // through getInfoValue.
                 const InfoRecord* r = infoRecord(t, name);
                 if (!r) return py::make_tuple(HgStatus::kError, 0);
                 // the getter answers 3 (not available) while the info is not valid
                 auto status = [](int s) { return s == 0 ? HgStatus::kOk : s == 3 ? HgStatus::kWarning : HgStatus::kError; };
                 // One branch per type, because the getInfoValue overload is picked by the type of
                 // v. v starts at 0, so Python gets 0 if the getter writes nothing.
                 if (r->type == HgInfoType::kInt64) {
                     std::int64_t v = 0;
                     const int s = getInfoValue(log, name, info.valid, info.records, v);
                     // A getter result of 0 becomes kOk, 3 becomes kWarning and any other, such as
                     // 1, kError. The value goes out in each case.
                     return py::make_tuple(status(s), v);
                 }
                 if (r->type == HgInfoType::kInt) {
                     int v = 0;
                     const int s = getInfoValue(log, name, info.valid, info.records, v);
                     return py::make_tuple(status(s), v);
                 }
                 if (r->type == HgInfoType::kDouble) {
                     double v = 0;
                     const int s = getInfoValue(log, name, info.valid, info.records, v);
                     return py::make_tuple(status(s), v);
                 }
                 // Reached for a record of a type other than the three above.
                 return py::make_tuple(HgStatus::kError, 0);
             }))
        .def("getInfoType", idle<const std::string&>("getInfoType", [](Tarvos& t, const std::string& name) {
                 const InfoRecord* r = infoRecord(t, name);
                 // kInt is a filler for an unknown name, to be told from a real answer by the
                 // status.
                 return r ? py::make_tuple(HgStatus::kOk, r->type) : py::make_tuple(HgStatus::kError, HgInfoType::kInt);
             }))
        .def("writeInfo", idle<const std::string&>("writeInfo", [](Tarvos& t, const std::string& f) {
                 return t.writeInfo(f);
             }));
}

// Results of a run: the LP, model, solution, basis, statuses, ranging and objective values.
void defResults(py::class_<Tarvos>& c) {
    // Results are handed out by value through idle: a solution or basis that Python holds stays as
    // it was when a later run replaces the solver's own.
    c.def("getInfinity", idle<>("getInfinity", [](Tarvos&) { return std::numeric_limits<double>::infinity(); }))
        .def("getRunTime", idle<>("getRunTime", [](Tarvos& t) { return t.getRunTime(); }))
        .def("getPresolvedLp", idle<>("getPresolvedLp", [](Tarvos& t) { return t.getPresolvedModel().lp_; }))
        .def("getLp", idle<>("getLp", [](Tarvos& t) { return t.getLp(); }))
        .def("getModel", idle<>("getModel", [](Tarvos& t) { return t.getModel(); }))
        .def("getSolution", idle<>("getSolution", [](Tarvos& t) { return t.getSolution(); }))
        .def("getSavedMipSolutions", idle<>("getSavedMipSolutions", [](Tarvos& t) { return t.getSavedMipSolutions(); }))
        .def("getBasis", idle<>("getBasis", [](Tarvos& t) { return t.getBasis(); }))
        .def("getModelStatus", idle<>("getModelStatus", [](Tarvos& t) { return t.getModelStatus(); }))
        .def("getModelPresolveStatus", idle<>("getModelPresolveStatus", [](Tarvos& t) {
                 return t.getModelPresolveStatus();
             }))
        .def("getRanging", idle<>("getRanging", [](Tarvos& t) {
                 // The record is filled here and moved into the tuple, which saves copying its
                 // lists. It is returned whatever the status, so Python looks at the status first.
                 HgRanging ranging;
                 const HgStatus status = t.getRanging(ranging);
                 return py::make_tuple(status, std::move(ranging));
             }))
        .def("getObjectiveValue", idle<>("getObjectiveValue", [](Tarvos& t) {
                 // Read straight from the info record: unlike getInfoValue, the answer carries no
                 // status that tells whether the info is valid.
                 return t.getInfo().objective_function_value;
             }))
        .def("getDualObjectiveValue", idle<>("getDualObjectiveValue", [](Tarvos& t) {
                 // Stays 0 if the engine writes nothing; the status then tells it from a true 0.
                 double value = 0;
                 const HgStatus status = t.getDualObjectiveValue(value);
                 return py::make_tuple(status, value);
             }));
}

// Basis solves, tableau rows and columns, and the rays.
void defBasisQueries(py::class_<Tarvos>& c) {
    // One entry per row. A model without rows gives kOk and an empty array, and the engine is not
    // asked.
    c.def("getBasicVariables", idle<>("getBasicVariables", [](Tarvos& t) {
             std::vector<int> basic(t.getNumRow(), 0);
             HgStatus status = HgStatus::kOk;
             if (t.getNumRow() > 0) status = t.getBasicVariables(basic.data());
             return std::tuple<HgStatus, array<int>>{status, toArray(basic)};
         }))
        .def("getBasisInverseRow", idle<int>("getBasisInverseRow", [](Tarvos& t, int row) {
                 // Basis queries have the row count as both length and guard, the basis matrix
                 // being square with one column per row. The row index is passed on as given; the
                 // engine's status reports on it.
                 return denseQuery(t.getNumRow(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getBasisInverseRow(row, v, nz, ix);
                 });
             }))
        .def("getBasisInverseRowSparse", idle<int>("getBasisInverseRowSparse", [](Tarvos& t, int row) {
                 // The same engine method as the dense form; what differs is that count and index
                 // pointers are passed instead of null.
                 return sparseQuery(t.getNumRow(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getBasisInverseRow(row, v, nz, ix);
                 });
             }))
        .def("getBasisInverseCol", idle<int>("getBasisInverseCol", [](Tarvos& t, int col) {
                 return denseQuery(t.getNumRow(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getBasisInverseCol(col, v, nz, ix);
                 });
             }))
        .def("getBasisInverseColSparse", idle<int>("getBasisInverseColSparse", [](Tarvos& t, int col) {
                 return sparseQuery(t.getNumRow(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getBasisInverseCol(col, v, nz, ix);
                 });
             }))
        .def("getBasisSolve", idle<const array<double>&>("getBasisSolve", [](Tarvos& t, const array<double>& rhs) {
                 // The right-hand side needs one entry per row. It is checked before the query
                 // starts, and b points into rhs, which the caller holds through the call.
                 const double* b = checked_numbers(rhs, t.getNumRow(), "getBasisSolve", "rhs");
                 return denseQuery(t.getNumRow(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getBasisSolve(b, v, nz, ix);
                 });
             }))
        .def("getBasisSolveSparse",
             idle<const array<double>&>("getBasisSolveSparse", [](Tarvos& t, const array<double>& rhs) {
                 // The checks of the dense form, with this method's own name in the message.
                 const double* b = checked_numbers(rhs, t.getNumRow(), "getBasisSolveSparse", "rhs");
                 return sparseQuery(t.getNumRow(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getBasisSolve(b, v, nz, ix);
                 });
             }))
        .def("getBasisTransposeSolve",
             idle<const array<double>&>("getBasisTransposeSolve", [](Tarvos& t, const array<double>& rhs) {
                 // The transposed system is just as large, so the right-hand side again has one
                 // entry per row.
                 const double* b = checked_numbers(rhs, t.getNumRow(), "getBasisTransposeSolve", "rhs");
                 return denseQuery(t.getNumRow(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getBasisTransposeSolve(b, v, nz, ix);
                 });
             }))
        .def("getBasisTransposeSolveSparse",
             idle<const array<double>&>("getBasisTransposeSolveSparse", [](Tarvos& t, const array<double>& rhs) {
                 const double* b = checked_numbers(rhs, t.getNumRow(), "getBasisTransposeSolveSparse", "rhs");
                 return sparseQuery(t.getNumRow(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getBasisTransposeSolve(b, v, nz, ix);
                 });
             }))
        .def("getReducedRow", idle<int>("getReducedRow", [](Tarvos& t, int row) {
                 // A tableau row has one entry per column, while the guard is still the row count:
                 // without rows there is no basis to ask.
                 return denseQuery(t.getNumCol(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getReducedRow(row, v, nz, ix);
                 });
             }))
        .def("getReducedRowSparse", idle<int>("getReducedRowSparse", [](Tarvos& t, int row) {
                 return sparseQuery(t.getNumCol(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getReducedRow(row, v, nz, ix);
                 });
             }))
        .def("getReducedColumn", idle<int>("getReducedColumn", [](Tarvos& t, int col) {
                 // A tableau column has one entry per row, so length and guard are the same again.
                 return denseQuery(t.getNumRow(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getReducedColumn(col, v, nz, ix);
                 });
             }))
        .def("getReducedColumnSparse", idle<int>("getReducedColumnSparse", [](Tarvos& t, int col) {
                 return sparseQuery(t.getNumRow(), t.getNumRow(), [&](double* v, int* nz, int* ix) {
                     return t.getReducedColumn(col, v, nz, ix);
                 });
             }))
        .def("getDualRayExist", idle<>("getDualRayExist", dualRayExist))
        .def("getDualRay", idle<>("getDualRay", [](Tarvos& t) {
                 // A dual ray has one entry per row. Without rows the answer is kOk, False and an
                 // empty array.
                 return rayQuery(t.getNumRow(), [&](bool& has, double* v) { return t.getDualRay(has, v); });
             }))
        .def("getDualUnboundednessDirectionExist", idle<>("getDualUnboundednessDirectionExist", dualRayExist))
        .def("getDualUnboundednessDirection", idle<>("getDualUnboundednessDirection", [](Tarvos& t) {
                 // One entry per column, unlike the dual ray, although the two share their
                 // existence query.
                 return rayQuery(t.getNumCol(), [&](bool& has, double* v) {
                     return t.getDualUnboundednessDirection(has, v);
                 });
             }))
        .def("getPrimalRayExist", idle<>("getPrimalRayExist", [](Tarvos& t) {
                 // Asks for the flag alone; no array is passed.
                 bool has = false;
                 const HgStatus status = t.getPrimalRay(has);
                 return std::tuple<HgStatus, bool>{status, has};
             }))
        .def("getPrimalRay", idle<>("getPrimalRay", [](Tarvos& t) {
                 // One entry per column; without columns the engine is not asked.
                 return rayQuery(t.getNumCol(), [&](bool& has, double* v) { return t.getPrimalRay(has, v); });
             }));
}

// Model queries (sizes, columns, rows, names), model writing and crossover.
void defModelQueries(py::class_<Tarvos>& c) {
    c.def("getNumCol", idle<>("getNumCol", [](Tarvos& t) { return t.getNumCol(); }))
        .def("getNumRow", idle<>("getNumRow", [](Tarvos& t) { return t.getNumRow(); }))
        .def("getNumNz", idle<>("getNumNz", [](Tarvos& t) { return t.getNumNz(); }))
        .def("getHessianNumNz", idle<>("getHessianNumNz", [](Tarvos& t) {
                 // dim_ 0 stands for no Hessian, and the answer is then 0 without a look at the
                 // starts.
                 return t.getModel().hessian_.dim_ > 0 ? t.getModel().hessian_.numNz() : 0;
             }))
        .def("getObjectiveSense", idle<>("getObjectiveSense", [](Tarvos& t) {
                 // The status is fixed at kOk, since reading the stored LP cannot fail; the pair
                 // matches the other queries.
                 return py::make_tuple(HgStatus::kOk, t.getLp().sense_);
             }))
        .def("getObjectiveOffset", idle<>("getObjectiveOffset", [](Tarvos& t) {
                 return py::make_tuple(HgStatus::kOk, t.getLp().offset_);
             }))
        .def("getCol", idle<int>("getCol", [](Tarvos& t, int col) {
                 // A set query with one member: the address of col serves as the index array. The
                 // three nulls leave out the entries, but num_nz is still counted, which is what a
                 // caller needs to read the answer of getColEntries.
                 double cost = 0, lower = 0, upper = 0;
                 int num_col = 0, num_nz = 0;
                 const HgStatus status =
                     t.getCols(1, &col, num_col, &cost, &lower, &upper, num_nz, nullptr, nullptr, nullptr);
                 return py::make_tuple(status, cost, lower, upper, num_nz);
             }))
        .def("getColEntries", idle<int>("getColEntries", [](Tarvos& t, int col) {
                 // The engine is asked twice: once without arrays for the number of entries, then
                 // with arrays of that size.
                 int num_col = 0, num_nz = 0, start = 0;
                 // The status is dropped here because the second call asks for the same column and
                 // returns its own.
                 t.getCols(1, &col, num_col, nullptr, nullptr, nullptr, num_nz, nullptr, nullptr, nullptr);
                 // A column without entries gives arrays of length 1 holding 0, not empty ones.
                 // The count from getCol tells that filler from a real entry in row 0.
                 std::vector<int> index(atLeastOne(num_nz));
                 std::vector<double> value(index.size());
                 // start is passed because the engine writes one per column; for a single column
                 // it tells nothing, so it is not returned.
                 const HgStatus status = t.getCols(1, &col, num_col, nullptr, nullptr, nullptr, num_nz, &start,
                                                   index.data(), value.data());
                 return py::make_tuple(status, toArray(index), toArray(value));
             }))
        .def("getColIntegrality", idle<int>("getColIntegrality", [](Tarvos& t, int col) {
                 const HgLp& lp = t.getLp();
                 const HgLogOptions& log = t.getOptions().log_options;
                 // An index outside the model is reported apart from a model that has no
                 // integrality marks. In both cases kContinuous is a filler next to kError.
                 if (col < 0 || col >= lp.num_col_) {
                     hgUserLog(log, HgLogType::kError,
                               "Index %d for column integrality is outside the range [0, num_col = %d)\n", col,
                               lp.num_col_);
                     return py::make_tuple(HgStatus::kError, HgVarType::kContinuous);
                 }
                 // The list may be empty for an LP without integer marks, so an index can be valid
                 // for the model and still have no entry here.
                 if (col >= static_cast<int>(lp.integrality_.size())) {
                     hgUserLog(log, HgLogType::kError, "Model integrality does not exist for index %d\n", col);
                     return py::make_tuple(HgStatus::kError, HgVarType::kContinuous);
                 }
                 return py::make_tuple(HgStatus::kOk, lp.integrality_[col]);
             }))
        .def("getRow", idle<int>("getRow", [](Tarvos& t, int row) {
                 // The row counterpart of getCol, without a cost.
                 double lower = 0, upper = 0;
                 int num_row = 0, num_nz = 0;
                 const HgStatus status = t.getRows(1, &row, num_row, &lower, &upper, num_nz, nullptr, nullptr, nullptr);
                 return py::make_tuple(status, lower, upper, num_nz);
             }))
        .def("getRowEntries", idle<int>("getRowEntries", [](Tarvos& t, int row) {
                 int num_row = 0, num_nz = 0, start = 0;
                 // Finds the entry count that sizes the arrays; the second call supplies the
                 // status.
                 t.getRows(1, &row, num_row, nullptr, nullptr, num_nz, nullptr, nullptr, nullptr);
                 // A row without entries also gives one filler 0 in each array.
                 std::vector<int> index(atLeastOne(num_nz));
                 std::vector<double> value(index.size());
                 const HgStatus status =
                     t.getRows(1, &row, num_row, nullptr, nullptr, num_nz, &start, index.data(), value.data());
                 return py::make_tuple(status, toArray(index), toArray(value));
             }))
        .def("getCols", idle<int, const array<int>&>("getCols", [](Tarvos& t, int num_set, const array<int>& set) {
                 // Checked before anything is sized from num_set or read by the engine.
                 const int* s = setOf(set, num_set, "getCols");
                 // For num_set 0 or below the arrays have length 1, so Python should go by the
                 // returned num_col and not by the array length.
                 const std::size_t n = atLeastOne(num_set);
                 std::vector<double> cost(n), lower(n), upper(n);
                 int num_col = 0, num_nz = 0;
                 // Null for the three entry arrays: num_nz comes back as the total over the set,
                 // and getColsEntries returns the entries.
                 const HgStatus status = t.getCols(num_set, s, num_col, cost.data(), lower.data(), upper.data(),
                                                   num_nz, nullptr, nullptr, nullptr);
                 return py::make_tuple(status, num_col, toArray(cost), toArray(lower), toArray(upper), num_nz);
             }))
        .def("getColsEntries", idle<int, const array<int>&>("getColsEntries", [](Tarvos& t, int num_set,
                                                                                 const array<int>& set) {
                 const int* s = setOf(set, num_set, "getColsEntries");
                 int num_col = 0, num_nz = 0;
                 // Counts the entries of the whole set; only then can index and value be sized.
                 t.getCols(num_set, s, num_col, nullptr, nullptr, nullptr, num_nz, nullptr, nullptr, nullptr);
                 // start has one entry per member of the set and no closing one, while index and
                 // value cover all the members together.
                 std::vector<int> start(atLeastOne(num_set)), index(atLeastOne(num_nz));
                 std::vector<double> value(index.size());
                 const HgStatus status = t.getCols(num_set, s, num_col, nullptr, nullptr, nullptr, num_nz,
                                                   start.data(), index.data(), value.data());
                 return py::make_tuple(status, toArray(start), toArray(index), toArray(value));
             }))
        .def("getRows", idle<int, const array<int>&>("getRows", [](Tarvos& t, int num_set, const array<int>& set) {
                 const int* s = setOf(set, num_set, "getRows");
                 // Length 1 for an empty or negative set, as in getCols.
                 const std::size_t n = atLeastOne(num_set);
                 std::vector<double> lower(n), upper(n);
                 int num_row = 0, num_nz = 0;
                 const HgStatus status =
                     t.getRows(num_set, s, num_row, lower.data(), upper.data(), num_nz, nullptr, nullptr, nullptr);
                 return py::make_tuple(status, num_row, toArray(lower), toArray(upper), num_nz);
             }))
        .def("getRowsEntries", idle<int, const array<int>&>("getRowsEntries", [](Tarvos& t, int num_set,
                                                                                 const array<int>& set) {
                 const int* s = setOf(set, num_set, "getRowsEntries");
                 int num_row = 0, num_nz = 0;
                 // A sizing call, as in getColsEntries.
                 t.getRows(num_set, s, num_row, nullptr, nullptr, num_nz, nullptr, nullptr, nullptr);
                 std::vector<int> start(atLeastOne(num_set)), index(atLeastOne(num_nz));
                 std::vector<double> value(index.size());
                 const HgStatus status = t.getRows(num_set, s, num_row, nullptr, nullptr, num_nz, start.data(),
                                                   index.data(), value.data());
                 return py::make_tuple(status, toArray(start), toArray(index), toArray(value));
             }))
        .def("getColName", idle<int>("getColName", [](Tarvos& t, int col) {
                 const HgLp& lp = t.getLp();
                 // Names are optional, so a valid column may still be answered with kError and an
                 // empty string.
                 return nameOfIndex(t, col, lp.num_col_, lp.col_names_, "column", "col");
             }))
        .def("getColByName", idle<const std::string&>("getColByName", [](Tarvos& t, const std::string& name) {
                 // -1 is what Python gets if the engine finds no column and writes nothing.
                 int col = -1;
                 const HgStatus status = t.getColByName(name, col);
                 return py::make_tuple(status, col);
             }))
        .def("getRowName", idle<int>("getRowName", [](Tarvos& t, int row) {
                 const HgLp& lp = t.getLp();
                 // Both kinds are "row" here, while columns use "column" in the text and "col" in
                 // the count's name.
                 return nameOfIndex(t, row, lp.num_row_, lp.row_names_, "row", "row");
             }))
        .def("getRowByName", idle<const std::string&>("getRowByName", [](Tarvos& t, const std::string& name) {
                 int row = -1;
                 const HgStatus status = t.getRowByName(name, row);
                 return py::make_tuple(status, row);
             }))
        .def("writeModel", idle<const std::string&>("writeModel", [](Tarvos& t, const std::string& f) {
                 return t.writeModel(f);
             }))
        .def("writePresolvedModel", idle<const std::string&>("writePresolvedModel", [](Tarvos& t, const std::string& f) {
                 return t.writePresolvedModel(f);
             }))
        .def("crossover", idle<const HgSolution&>("crossover", [](Tarvos& t, const HgSolution& s) {
                 // The values are the starting point the basis is sought from, so a NaN is refused
                 // before the engine begins.
                 refuse_nan_in_solution(s, "crossover");
                 return t.crossover(s);
             }));
}

// Model changes: objective, costs, bounds, coefficients, added and deleted rows and columns.
void defModelChanges(py::class_<Tarvos>& c) {
    // The changes in this function share one pattern: arguments are checked first and the engine
    // is called last, so a refused argument leaves the model unchanged. Problems the engine itself
    // finds come back as a status and not as an exception.
    c.def("changeObjectiveSense", idle<ObjSense>("changeObjectiveSense", [](Tarvos& t, ObjSense s) {
             return t.changeObjectiveSense(s);
         }))
        .def("changeObjectiveOffset", idle<double>("changeObjectiveOffset", [](Tarvos& t, double o) {
                 // The NaN check covers this one number; infinity is for the engine to judge.
                 refuse_nan(o, "changeObjectiveOffset", "offset");
                 return t.changeObjectiveOffset(o);
             }))
        .def("changeColIntegrality", idle<int, HgVarType>("changeColIntegrality", [](Tarvos& t, int col, HgVarType v) {
                 return t.changeColIntegrality(col, v);
             }))
        .def("changeColCost", idle<int, double>("changeColCost", [](Tarvos& t, int col, double c) {
                 refuse_nan(c, "changeColCost", "cost");
                 return t.changeColCost(col, c);
             }))
        .def("changeColBounds", idle<int, double, double>("changeColBounds", [](Tarvos& t, int col, double l, double u) {
                 // Each bound is checked under its own name, so the message tells which of the two
                 // was wrong.
                 refuse_nan(l, "changeColBounds", "lower");
                 refuse_nan(u, "changeColBounds", "upper");
                 return t.changeColBounds(col, l, u);
             }))
        .def("changeRowBounds", idle<int, double, double>("changeRowBounds", [](Tarvos& t, int row, double l, double u) {
                 refuse_nan(l, "changeRowBounds", "lower");
                 refuse_nan(u, "changeRowBounds", "upper");
                 return t.changeRowBounds(row, l, u);
             }))
        .def("changeCoeff", idle<int, int, double>("changeCoeff", [](Tarvos& t, int row, int col, double v) {
                 refuse_nan(v, "changeCoeff", "value");
                 return t.changeCoeff(row, col, v);
             }))
        .def("addRows", [](Tarvos& t, int num_new_row, const array<double>& lower, const array<double>& upper,
                           int num_new_nz, const array<int>& starts, const array<int>& indices,
                           const array<double>& values) {
            ensure_idle(&t, "LinearSolver.addRows");
            const char* m = "addRows";
            const double* lo = checked_numbers(lower, num_new_row, m, "lower");
            const double* up = checked_numbers(upper, num_new_row, m, "upper");
            // Starts are needed only when there are entries; rows without entries send null,
            // whatever the array holds. Two rows with 3 entries need 2 starts: 0 and 2 give the
            // first row entries 0 and 1, and the second row entry 2.
            const int* s = num_new_nz > 0 ? checked(starts, num_new_row, m, "starts") : nullptr;
            // Indices and values run in parallel, entry by entry, and share the length num_new_nz.
            const int* i = checked(indices, num_new_nz, m, "indices");
            const double* v = checked_numbers(values, num_new_nz, m, "values");
            return t.addRows(num_new_row, lo, up, num_new_nz, s, i, v);
        })
        .def("addRow", [](Tarvos& t, double lower, double upper, int num_new_nz, const array<int>& indices,
                          const array<double>& values) {
            ensure_idle(&t, "LinearSolver.addRow");
            refuse_nan(lower, "addRow", "lower");
            refuse_nan(upper, "addRow", "upper");
            const int* i = checked(indices, num_new_nz, "addRow", "indices");
            const double* v = checked_numbers(values, num_new_nz, "addRow", "values");
            // A batch of one row: its entries begin at 0, and the addresses of the scalars serve
            // as arrays of length 1.
            const int start = 0;
            return t.addRows(1, &lower, &upper, num_new_nz, &start, i, v);
        })
        .def("addCol", [](Tarvos& t, double cost, double lower, double upper, int num_new_nz,
                          const array<int>& indices, const array<double>& values) {
            ensure_idle(&t, "LinearSolver.addCol");
            refuse_nan(cost, "addCol", "cost");
            refuse_nan(lower, "addCol", "lower");
            refuse_nan(upper, "addCol", "upper");
            const int* i = checked(indices, num_new_nz, "addCol", "indices");
            const double* v = checked_numbers(values, num_new_nz, "addCol", "values");
            // As in addRow, the single column begins at entry 0.
            const int start = 0;
            return t.addCols(1, &cost, &lower, &upper, num_new_nz, &start, i, v);
        })
        .def("addCols", [](Tarvos& t, int num_new_col, const array<double>& costs, const array<double>& lower,
                           const array<double>& upper, int num_new_nz, const array<int>& starts,
                           const array<int>& indices, const array<double>& values) {
            ensure_idle(&t, "LinearSolver.addCols");
            const char* m = "addCols";
            const double* c = checked_numbers(costs, num_new_col, m, "costs");
            const double* lo = checked_numbers(lower, num_new_col, m, "lower");
            const double* up = checked_numbers(upper, num_new_col, m, "upper");
            // One start per new column, and null when the columns bring no entries.
            const int* s = num_new_nz > 0 ? checked(starts, num_new_col, m, "starts") : nullptr;
            const int* i = checked(indices, num_new_nz, m, "indices");
            const double* v = checked_numbers(values, num_new_nz, m, "values");
            return t.addCols(num_new_col, c, lo, up, num_new_nz, s, i, v);
        })
        .def("addVar", idle<double, double>("addVar", [](Tarvos& t, double l, double u) {
                 // Adds a column by its bounds alone; cost and entries are not passed.
                 refuse_nan(l, "addVar", "lower");
                 refuse_nan(u, "addVar", "upper");
                 return t.addVar(l, u);
             }))
        .def("addVars", [](Tarvos& t, int num_new_var, const array<double>& lower, const array<double>& upper) {
            ensure_idle(&t, "LinearSolver.addVars");
            // The two arrays run in parallel, one pair of bounds per new column.
            const double* lo = checked_numbers(lower, num_new_var, "addVars", "lower");
            const double* up = checked_numbers(upper, num_new_var, "addVars", "upper");
            return t.addVars(num_new_var, lo, up);
        })
        .def("ensureColwise", idle<>("ensureColwise", [](Tarvos& t) { return t.ensureColwise(); }))
        .def("ensureRowwise", idle<>("ensureRowwise", [](Tarvos& t) { return t.ensureRowwise(); }))
        .def("changeColsCost", [](Tarvos& t, int num_set, const array<int>& set, const array<double>& cost) {
            ensure_idle(&t, "LinearSolver.changeColsCost");
            // Entry k of indices goes with entry k of cost, so both are checked against num_set.
            const int* s = checked(set, num_set, "changeColsCost", "indices");
            const double* c = checked_numbers(cost, num_set, "changeColsCost", "cost");
            return t.changeColsCost(num_set, s, c);
        })
        .def("changeColsBounds", [](Tarvos& t, int num_set, const array<int>& set, const array<double>& lower,
                                    const array<double>& upper) {
            ensure_idle(&t, "LinearSolver.changeColsBounds");
            // Three parallel arrays of length num_set: the index and its two bounds.
            const int* s = checked(set, num_set, "changeColsBounds", "indices");
            const double* lo = checked_numbers(lower, num_set, "changeColsBounds", "lower");
            const double* up = checked_numbers(upper, num_set, "changeColsBounds", "upper");
            return t.changeColsBounds(num_set, s, lo, up);
        })
        .def("changeColsIntegrality", [](Tarvos& t, int num_set, const array<int>& set, const array<std::uint8_t>& v) {
            ensure_idle(&t, "LinearSolver.changeColsIntegrality");
            const int* s = checked(set, num_set, "changeColsIntegrality", "indices");
            // The marks arrive as bytes, one per index.
            const std::uint8_t* codes = checked(v, num_set, "changeColsIntegrality", "integrality");
            // All codes are tested before the engine is called, so one bad code changes no column
            // at all. The answer is then a status, where a wrong array length is handled by
            // checked. The test assumes that kImplicitInteger is the highest value of the
            // enumeration; a value added above it would be refused here.
            for (int k = 0; k < num_set; ++k)
                if (codes[k] > static_cast<std::uint8_t>(HgVarType::kImplicitInteger)) return HgStatus::kError;
            // The cast reads the bytes as enumeration values in place, which requires HgVarType to
            // be stored in one byte.
            return t.changeColsIntegrality(num_set, s, reinterpret_cast<const HgVarType*>(codes));
        })
        .def("deleteCols", [](Tarvos& t, int num_set, const array<int>& set) {
            ensure_idle(&t, "LinearSolver.deleteCols");
            // The array goes through counted, as in the other deletions, where the change methods
            // use checked.
            return t.deleteCols(num_set, counted(set, num_set, "deleteCols", "indices"));
        })
        .def("deleteVars", [](Tarvos& t, int num_set, const array<int>& set) {
            ensure_idle(&t, "LinearSolver.deleteVars");
            // Does the same as deleteCols; the separate body puts the called name into the
            // messages.
            return t.deleteCols(num_set, counted(set, num_set, "deleteVars", "indices"));
        })
        .def("deleteRows", [](Tarvos& t, int num_set, const array<int>& set) {
            ensure_idle(&t, "LinearSolver.deleteRows");
            return t.deleteRows(num_set, counted(set, num_set, "deleteRows", "indices"));
        });
}

// Solution and basis setting, status texts and callbacks.
void defSolutionBasisAndCallbacks(py::class_<Tarvos>& c) {
    // Both setSolution and setBasis have two forms. setSolution takes a whole record or a list of
    // index and value pairs; setBasis takes a basis, or no argument, and then makes the solver's
    // basis invalid.
    c.def("setSolution", idle<const HgSolution&>("setSolution", [](Tarvos& t, const HgSolution& s) {
             refuse_nan_in_solution(s, "setSolution");
             return t.setSolution(s);
         }))
        .def("setSolution", [](Tarvos& t, int num_entries, const array<int>& index, const array<double>& value) {
            ensure_idle(&t, "LinearSolver.setSolution");
            const int* i = counted(index, num_entries, "setSolution", "index");
            const double* v = counted(value, num_entries, "setSolution", "value");
            // This form of refuse_nan reads num_entries numbers from the pointer, so it is skipped
            // for a count of 0 or below, which goes on to the engine.
            if (num_entries > 0) refuse_nan(v, num_entries, "setSolution", "value");
            return t.setSolution(num_entries, i, v);
        })
        .def("setBasis", idle<const HgBasis&>("setBasis", [](Tarvos& t, const HgBasis& b) { return t.setBasis(b); }))
        .def("setBasis", idle<>("setBasis", [](Tarvos& t) { return t.invalidateBasis(); }))
        .def("modelStatusToString", idle<HgModelStatus>("modelStatusToString", [](Tarvos& t, HgModelStatus s) {
                 return t.modelStatusToString(s);
             }))
        .def("solutionStatusToString", idle<int>("solutionStatusToString", [](Tarvos& t, int s) {
                 return t.solutionStatusToString(s);
             }))
        .def("basisStatusToString", idle<HgBasisStatus>("basisStatusToString", [](Tarvos& t, HgBasisStatus s) {
                 return t.basisStatusToString(s);
             }))
        .def("basisValidityToString", idle<int>("basisValidityToString", [](Tarvos& t, int v) {
                 return t.basisValidityToString(v);
             }))
        .def("setCallback", &tarvos_setCallback)
        .def("startCallback", idle<HgCallbackType>("startCallback", [](Tarvos& t, HgCallbackType type) {
                 // Takes the enumeration; startCallbackInt and stopCallbackInt pass a plain int to
                 // the engine's overload for it.
                 return t.startCallback(type);
             }))
        .def("stopCallback", idle<HgCallbackType>("stopCallback", [](Tarvos& t, HgCallbackType type) {
                 return t.stopCallback(type);
             }))
        .def("startCallbackInt", idle<int>("startCallbackInt", [](Tarvos& t, int type) { return t.startCallback(type); }))
        .def("stopCallbackInt", idle<int>("stopCallbackInt", [](Tarvos& t, int type) { return t.stopCallback(type); }));
}

}  // namespace

// Each def function adds its methods to the same Python class. The overloads of one method name
// are all defined within a single function, so the order of these calls does not affect which
// overload is chosen.
void init_linear_solver(py::module_& m) {
    // The Python object owns its Tarvos through pybind11's default holder and frees it when the
    // last Python reference goes.
    py::class_<Tarvos> c(m, "LinearSolver", py::module_local());
    defModelInput(c);
    defFilesAndSolving(c);
    defOptionsAndInfo(c);
    defResults(c);
    defBasisQueries(c);
    defModelQueries(c);
    defModelChanges(c);
    defSolutionBasisAndCallbacks(c);
}

}  // namespace zk::py::tarvos

#pragma once
// The two halves of every solver under the framework: a handle derived from
// zk::algorithm_base, kept in the factory's algorithm map, and an
// implementation derived from zk::algorithm_general, owned by the handle,
// which holds the algorithm's input, reader, result status and witness.
//
// One run of one algorithm: is_enabled, init_memory, init, input hand-over
// (CNF storage, else CNF path; always the LP path), app_main; afterwards the
// run reads the result status and the witness data.
#include <atomic>
#include <memory>
#include <string>

#include "framework/core/types.h"
#include "framework/logs/log_types.h"

namespace zk {

class cnf_storage;
class cnf_parser;
namespace wit {
class witness_data;
}

class algorithm_general {
public:
    explicit algorithm_general(std::string code);
    // Releases the witness data, reader and storage.
    virtual ~algorithm_general();
    algorithm_general(const algorithm_general&) = delete;
    algorithm_general& operator=(const algorithm_general&) = delete;

    // A fresh CNF reader (any earlier one is released); false when none could be made.
    virtual bool init_memory();
    // initialised := true; true.
    virtual bool init();
    // result status := unknown; 0.
    virtual int app_main();
    // initialised := false; returns the value it had.
    virtual bool stop();
    // Asks a running app_main, from any thread, to end its search soon; the
    // answer is then whatever the search reached (typically unknown or
    // timeout). Safe to call at any time and repeatedly; cleared by the run
    // before the next app_main.
    void request_stop() {
        stop_requested_.store(true, std::memory_order_release);
        on_stop_request();
    }
    void clear_stop_request() { stop_requested_.store(false, std::memory_order_release); }
    bool is_stop_requested() const { return stop_requested_.load(std::memory_order_acquire); }
    virtual const char* get_description() const = 0;
    virtual const char* get_version() const = 0;
    virtual const char* get_notice() const = 0;

    // Line of 80 '~' and "   %s version : %s".
    void show_info() const;

    const std::string& get_code() const { return code_; }
    bool is_initialised() const { return initialised_.load(); }
    const std::string& get_input_cnf_file() const { return input_cnf_file_; }
    void set_input_cnf_file(const std::string& path) { input_cnf_file_ = path; }
    const std::string& get_input_lp_file() const { return input_lp_file_; }
    void set_input_lp_file(const std::string& path) { input_lp_file_ = path; }
    const std::shared_ptr<cnf_storage>& get_cnf_storage() const { return cnf_storage_; }
    void set_cnf_storage(std::shared_ptr<cnf_storage> storage) { cnf_storage_ = std::move(storage); }
    const std::shared_ptr<cnf_parser>& get_cnf_parser() const { return cnf_parser_; }
    const std::shared_ptr<wit::witness_data>& get_witness_data() const { return witness_data_; }
    void set_witness_data(std::shared_ptr<wit::witness_data> witness) { witness_data_ = std::move(witness); }
    result_status get_result_status() const { return result_status_; }
    void set_result_status(result_status s) { result_status_ = s; }

protected:
    // Passes a stop request on to the running solver; called on the
    // requesting thread, so it must only touch thread-safe solver state.
    virtual void on_stop_request() {}
    // Checks a storage handed over from Python before it is solved: header
    // counts set and consistent with the clauses (the rule a file obeys), and
    // soft clauses (which a SAT algorithm ignores) announced. Logs the reason
    // in `category` and returns false when the storage cannot be solved.
    bool check_input_storage(const cnf_storage& storage, logs::category_type category, bool weighted_ok) const;
    // A solution file named by the framework parameter input_solut_file is
    // checked by cdst alone (with cdst.check_internal on); an algorithm that
    // never reads it says so in `category` instead of leaving it unused
    // without a word.
    void warn_unread_solution_file(logs::category_type category) const;
    // Prefatory values of a storage handed over are taken as phases only by
    // the algorithms that read them, each behind its own switch: an algorithm
    // that does not take them (switch_name null: never; else: with that switch
    // off) says so in `category` when the storage holds some.
    void warn_unused_prefatory(const cnf_storage& storage, logs::category_type category,
                               const char* switch_name) const;

    std::string code_;                                  // display code: "CDST", "GLCS", ..., "TRVS"
    std::atomic<bool> initialised_{false};              // set by init, cleared by stop
    std::atomic<bool> stop_requested_{false};           // request_stop since the last clear
    std::string input_cnf_file_;                        // handed over before a run without CNF storage
    std::string input_lp_file_;                         // handed over before every run
    std::shared_ptr<cnf_storage> cnf_storage_;          // handed over when Python set a storage
    std::shared_ptr<cnf_parser> cnf_parser_;            // created by init_memory
    std::shared_ptr<wit::witness_data> witness_data_;   // the answer; filled by app_main
    result_status result_status_ = result_status::unknown;  // outcome of the last app_main
};

class algorithm_base {
public:
    algorithm_base() = default;
    // Calls the implementation's stop when it is still present.
    virtual ~algorithm_base();
    algorithm_base(const algorithm_base&) = delete;
    algorithm_base& operator=(const algorithm_base&) = delete;

    // The algorithm's own boolean enable parameter.
    virtual bool is_enabled() const = 0;

    // The implementation's code, or "no_name" without implementation.
    const std::string& get_name() const;
    // The implementation's witness data; empty without implementation.
    std::shared_ptr<wit::witness_data> get_witness_data() const;

    const std::shared_ptr<algorithm_general>& get_impl() const { return impl_; }
    void set_impl(std::shared_ptr<algorithm_general> impl) { impl_ = std::move(impl); }
    // Drops the implementation without calling its stop.
    void drop_impl() { impl_.reset(); }

protected:
    std::shared_ptr<algorithm_general> impl_;  // empty only after the factory's stop dropped it
};

}  // namespace zk

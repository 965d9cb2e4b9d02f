/*
 * Runs one or more ksat solver instances side by side and reports the first definite answer. init
 * fixes the instance count and each one's configuration, app_main checks or parses the formula and
 * starts the instances, and a polling loop then picks the winner, ends the rest and takes over the
 * winner's witness. init has to come before app_main, since it creates the instances that app_main
 * starts. The list of instances is shared with stop requests, which set flags in each solver under
 * a mutex.
 */
#include "sat/ksat/ksat_algorithm.h"

#include <chrono>
#include <thread>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/params/framework_params.h"
#include "framework/params/param_access.h"
#include "framework/platform/system_info.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;
// The error status as an int, because app_main returns and logs plain numbers.
constexpr int kError = static_cast<int>(zk::result_status::error);

ksat_algorithm_impl::ksat_algorithm_impl() : zk::algorithm_general("KSAT") {
    generator_.set_seed(1);
    generator_.set_event_range(0.0, 1.0);
}

ksat_algorithm_impl::~ksat_algorithm_impl() {
    proof_file_name_.clear();
    // Taken so that a stop request walking the list on another thread is not cut off by the clear.
    std::lock_guard<std::mutex> lock(instances_mutex_);
    instances_.clear();
}

// Only raises flags and does not wait, so the solvers end later, when they next poll them. Both
// flags are needed because search and inprocessing each watch a different one.
void ksat_algorithm_impl::on_stop_request() {
    std::lock_guard<std::mutex> lock(instances_mutex_);
    for (const std::shared_ptr<ksat_solver>& s : instances_) {
        if (!s) continue;
        s->terminate.store(1, std::memory_order_relaxed);
        s->abort.store(1, std::memory_order_release);
    }
}

const char* ksat_algorithm_impl::get_notice() const { return "palvex - combinatorial optimisation solvers"; }

bool ksat_algorithm_impl::init() {
    constexpr const char* fn = "kis::ksat_algorithm_impl::print_options";
    show_info();
    unsigned count = 1;
    std::vector<std::vector<zk::result_unit>> sets;
    // The result is ignored on purpose of flow: false also covers the ordinary cases with no drawn
    // parameter sets, and count already holds the number to create.
    init_multi_instance(count, sets);
    if (!init_solvers(count, sets) || !cnf_parser_) return false;
    // Drops the witness of an earlier run; a new one is stored only when a winner reports status
    // 10.
    witness_data_.reset();
    const int level = param_int(pid::profile_level);
    if (level < 1)
        ZK_LOG(level_type::notice, kCat, fn, "Profiling system disabled.");
    else
        ZK_LOG(level_type::notice, kCat, fn, "Profiling system enabled. Profile level = %d", level);
    initialised_.store(true);
    return true;
}

// Sets count and, from four instances on, fills sets with one parameter set for each instance
// after the third. False means that no sets were drawn, not that init must fail: with 2 or 3
// instances asked for, count is changed and the result is still false. Where it returns before
// count is assigned, the caller's value of 1 stands.
bool ksat_algorithm_impl::init_multi_instance(unsigned& count, std::vector<std::vector<zk::result_unit>>& sets) {
    constexpr const char* fn = "kis::ksat_algorithm_impl::init_multi_instance";
    const int asked = param_int(pid::instance);
    if (!param_bool(pid::one_plus_one_use) || !cnf_parser_) {
        // More instances asked for without the (1+1) method would otherwise run one without a word.
        if (asked > 1)
            ZK_LOG(level_type::warning, kCat, fn,
                   "ksat.instance = %d takes effect only with ksat.one_plus_one_use on: one instance of <%s> runs.",
                   asked, code_);
        return false;
    }
    ZK_LOG(level_type::notice, kCat, fn, "Will use <1+1> method");
    if (!cnf_parser_->read_region_from_file(zk::store::get_string(zk::store::fw::input_pcs_file)) ||
        !cnf_parser_->parse_pcs_data("ksat.")) {
        if (asked > 1)
            ZK_LOG(level_type::warning, kCat, fn,
                   "The <1+1> method reads its parameter space from the PCS file named by input_pcs_file, which "
                   "could not be read: one instance of <%s> runs instead of ksat.instance = %d.",
                   code_, asked);
        return false;
    }
    const int n = asked;
    if (n < 2) return false;
    // Assigned before the later returns, so a failed draw still leaves the requested count;
    // init_solvers then cuts the number down to what the sets allow.
    count = static_cast<unsigned>(n);
    if (n < 4) return false;
    const std::shared_ptr<zk::region_data>& region = cnf_parser_->get_region();
    if (!region || region->units.empty()) {
        ZK_LOG(level_type::error, category_type::core, "zk::opo::one_plus_one_generator::init",
               "{1+1} Vector of input parameters(region data) is empty.");
        return false;
    }
    if (!generator_.init(region)) return false;
    // The first three instances use fixed modes and need no set, so asking for 5 instances draws 2
    // sets.
    return generator_.generate(sets, static_cast<std::size_t>(n - 3));
}

// Builds the instances in order, so that index k has id k + 1. The first runs the default or plain
// mode, the second sat, the third unsat, and the later ones take sets[k - 3]. Running out of sets
// is a warning and still a success; a zero count or failed allocation returns false.
bool ksat_algorithm_impl::init_solvers(unsigned count, const std::vector<std::vector<zk::result_unit>>& sets) {
    constexpr const char* fn = "kis::ksat_algorithm_impl::init_solvers";
    if (count == 0) {
        ZK_LOG(level_type::warning, kCat, fn, "Number of concurrent instances of <%s> solver is zero!", code_);
        return false;
    }
    ZK_LOG(level_type::notice, kCat, fn, "Number of concurrent instances of <%s> solver = %d", code_,
           static_cast<int>(count));
    std::lock_guard<std::mutex> lock(instances_mutex_);
    // A repeated init starts from an empty list instead of adding to the previous instances.
    instances_.clear();
    const bool opo = param_bool(pid::one_plus_one_use);
    for (unsigned k = 0; k < count; ++k) {
        std::shared_ptr<ksat_solver> s;
        try {
            s = std::make_shared<ksat_solver>();
        } catch (const std::bad_alloc&) {
            ZK_LOG(level_type::error, kCat, fn, "Memory allocation error for <%s> solver!", code_);
            return false;
        }
        s->id = k + 1;
        if (k == 0) {
            // The mode follows the parameter, not the count: a single instance still gets def when
            // the (1+1) method is on but its PCS file could not be read.
            s->mode = opo ? configuration_mode::def : configuration_mode::none;
        } else if (k == 1) {
            s->mode = configuration_mode::sat;
        } else if (k == 2) {
            s->mode = configuration_mode::unsat;
        } else if (k - 3 < sets.size()) {
            s->parameter_set = sets[k - 3];
            s->mode = configuration_mode::user;
        } else {
            // With count 6 and only one set drawn, k = 0 to 3 are created and k = 4 stops here, so
            // 4 instances run instead of 6. With no set at all, 3 run.
            ZK_LOG(level_type::warning, kCat, fn,
                   "Only %d parameter sets were drawn for the <1+1> method: %d instances of <%s> run instead of %d.",
                   static_cast<int>(sets.size()), static_cast<int>(k), code_, static_cast<int>(count));
            return true;
        }
        instances_.push_back(std::move(s));
    }
    return true;
}

// Drops the instances and returns whether init had completed since the last stop; a second call in
// a row returns false.
bool ksat_algorithm_impl::stop() {
    {
        std::lock_guard<std::mutex> lock(instances_mutex_);
        instances_.clear();
    }
    return initialised_.exchange(false);
}

// Gets the formula from the handed-over storage or, without one, from the parser. It then starts
// the instances, blocks until waiting_for_result has a status, and returns that status as an int.
// A missing or rejected formula ends the run with the error status before any instance starts.
int ksat_algorithm_impl::app_main() {
    constexpr const char* fn = "kis::ksat_algorithm_impl::app_main";
    result_status_ = zk::result_status::unknown;
    warn_unread_solution_file(kCat);
    if (cnf_storage_) warn_unused_prefatory(*cnf_storage_, kCat, nullptr);
    bool ok = false;
    std::shared_ptr<zk::cnf_storage> storage;
    if (cnf_storage_) {
        storage = cnf_storage_;
        // A handed-over storage must agree with its header: a literal above
        // the header's variable count would fall outside the witness.
        // A storage without any clause is a formula that every assignment
        // satisfies: it is solved once its header agrees that it counts none.
        // Any other storage is checked with its reason logged.
        const auto* weighted = dynamic_cast<const zk::wcnf_storage*>(storage.get());
        std::string message;
        // A storage that has soft clauses but no hard literals is not empty, so it also goes
        // through the full check.
        if (storage->get_input_lits_count() != 0 || (weighted && weighted->get_soft_clauses_count() != 0)) {
            ok = check_input_storage(*storage, kCat, false);
        } else if (!(ok = storage->check_counters(message))) {
            ZK_LOG(level_type::error, kCat, fn, "%s: input CNF storage <%s>: %s", code_, storage->get_model_name(),
                   message);
        }
        if (ok) {
            input_cnf_file_ = storage->get_model_name();
            // The instances read the formula through the parser, and abort_all_solvers_except_best
            // takes the variable count from there, so the parser must hold the same storage.
            if (cnf_parser_) cnf_parser_->set_cnf_storage(storage);
        }
    } else {
        ok = parse_input();
        if (cnf_parser_) storage = cnf_parser_->get_cnf_storage();
    }
    if (!storage) {
        ZK_LOG(level_type::error, kCat, fn, "CNF storage is empty. (%d)", kError);
        result_status_ = zk::result_status::error;
        return kError;
    }
    if (!ok) {
        ZK_LOG(level_type::error, kCat, fn, "Failed to parse input CNF file <%s>. (%d)", input_cnf_file_, kError);
        result_status_ = zk::result_status::error;
        return kError;
    }
    // Each instance writes its own proof file: the name as given for the
    // first instance, the name with ".<id>" appended for the others.
    proof_file_name_ = param_string(pid::proof_file);
    // A proof is written only when both are given; either one alone would otherwise do nothing without a word.
    const bool proof_use = param_bool(pid::proof_use);
    if (!proof_file_name_.empty() && !proof_use)
        ZK_LOG(level_type::warning, kCat, fn,
               "ksat.proof_file <%s> is written only with ksat.proof_use on: no proof is written.", proof_file_name_);
    else if (proof_file_name_.empty() && proof_use)
        ZK_LOG(level_type::warning, kCat, fn,
               "ksat.proof_use is on, but ksat.proof_file names no file: no proof is written.");
    for (const std::shared_ptr<ksat_solver>& s : instances_) {
        if (!s) {
            ZK_LOG(level_type::error, kCat, fn, "%s solver is null!", code_);
            result_status_ = zk::result_status::unknown;
            return 0;
        }
        // Everything an instance needs is set before application_start, because its thread may
        // read these fields as soon as it runs.
        s->parser = cnf_parser_;
        s->proof_file_name = proof_file_name_.empty() || s->id == 1
                                 ? proof_file_name_
                                 : proof_file_name_ + "." + std::to_string(s->id);
        s->settings = settings_;
        s->application_start();
    }
    result_status_ = waiting_for_result();
    ZK_LOG(level_type::info, kCat, fn, "Number of variables = %d", static_cast<int>(storage->get_variable_count()));
    const int st = static_cast<int>(result_status_);
    ZK_LOG(level_type::info, kCat, fn, "%s algorithm result = %d (%s)", code_, st, status_text(st));
    return st;
}

// Polls the instances every 100 ms until one has a definite answer or all have ended without one.
// Statuses 10, 20 and 21 win; 101, 102 and 103 only count as finished. The instances are ended
// before it returns.
zk::result_status ksat_algorithm_impl::waiting_for_result() {
    constexpr const char* fn = "kis::ksat_algorithm_impl::waiting_for_result";
    int result = kError;
    std::uint32_t winner = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Counted afresh in each round, since every pass visits all instances again; a running
        // total would count the same one repeatedly.
        std::size_t finished = 0;
        bool found = false;
        for (const std::shared_ptr<ksat_solver>& s : instances_) {
            if (!s || !s->thread_started) {
                // An instance that never runs cannot answer.
                ++finished;
                continue;
            }
            // Read once, so that all tests and the log line below use the same value while the
            // solver's thread may still change it.
            const int st = s->result_status.load(std::memory_order_acquire);
            // The scan goes in creation order, so if two instances answer within the same 100 ms,
            // the one with the lower id is taken.
            if (st == 10 || st == 20 || st == 21) {
                result = st;
                winner = s->id;
                ZK_LOG(level_type::info, kCat, fn, "Solver (id = %d) finished first with result = %d", s->id, st);
                found = true;
                break;
            }
            if (st == 101 || st == 102 || st == 103) ++finished;
        }
        if (found) break;
        // With no instances at all, 0 >= 0 holds and the wait ends with an error after the first
        // round.
        if (finished >= instances_.size()) {
            // Every instance ended without an answer (an error, its time
            // limit or a stop): the run failed, also when all of them timed
            // out; each instance's own status is in the finish lines.
            result = kError;
            winner = 0;
            break;
        }
    }
    // A winner of 0 matches no instance, since ids start at 1, so after a failed run every
    // instance gets the abort flag.
    abort_all_solvers_except_best(winner);
    print_finish_stat();
    return static_cast<zk::result_status>(result);
}

// Ends the thread of every instance and keeps the winner's witness if its status is 10. The finish
// lines are logged in a second pass, after the thread manager has been called for each started
// thread, so they show the statuses left after the abort.
void ksat_algorithm_impl::abort_all_solvers_except_best(std::uint32_t winner) {
    constexpr const char* fn = "kis::ksat_algorithm_impl::abort_all_solvers_except_best";
    if (!cnf_parser_) return;
    std::shared_ptr<zk::cnf_storage> storage = cnf_parser_->get_cnf_storage();
    if (!storage) return;
    zk::holder_ptr h = zk::global_manager_holder();
    for (const std::shared_ptr<ksat_solver>& s : instances_) {
        if (!s) continue;
        if (s->id == winner) {
            // The winner's thread has stored its status; it ends by itself.
            if (s->thread_started && h) {
                h->get_thread_manager().waiting_thread_end(s->thread_name, true);
                // Cleared once the thread has been handled, so the thread manager is not asked
                // about the same thread again.
                s->thread_started = false;
            }
            if (s->result_status.load(std::memory_order_acquire) == 10) {
                // The witness is filled by print_witness, so it must run before the pointer is
                // shared with witness_data_.
                s->print_witness(zk::result_status::sat, static_cast<std::int32_t>(storage->get_variable_count()));
                witness_data_ = s->witness;
            }
        } else {
            // Set before the call to the thread manager, so the solver has already been told to
            // quit when its end is awaited.
            s->abort.exchange(1);
            if (s->thread_started && h) {
                h->get_thread_manager().waiting_thread_end(s->thread_name, false);
                s->thread_started = false;
            }
        }
    }
    for (const std::shared_ptr<ksat_solver>& s : instances_) {
        if (!s) continue;
        ZK_LOG(level_type::info, kCat, fn, "Solver (id = %d)%s finished (after abort) with result = %d", s->id,
               s->id == winner ? "{best}" : "", static_cast<int>(s->result_status.load()));
    }
}

void ksat_algorithm_impl::print_finish_stat() {
    const std::uint64_t peak = zk::user_and_system_info().get_app_ram_size(true);
    ZK_LOG(level_type::info, kCat, "kis::ksat_algorithm_impl::print_finish_stat", "Maximum resident memory size = %s",
           format_bytes(peak));
}

ksat_algorithm::ksat_algorithm() {
    impl_ = std::make_shared<ksat_algorithm_impl>();
    // Parameters are registered only while a global manager holder exists; without one the object
    // is still built.
    if (zk::holder_ptr h = zk::global_manager_holder()) register_parameters(h->get_param_manager());
}

bool ksat_algorithm::is_enabled() const { return param_bool(pid::algorithm_enable); }

}  // namespace kis

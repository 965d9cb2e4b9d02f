// The run of one instance on its own thread: initialisation, proof set-up,
// clause loading, solving, checking, reporting and the witness.
#include <atomic>
#include <exception>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/platform/system_info.h"
#include "framework/threads/work_function.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
// Takes a parsed formula through one solver run on a thread of its own. The thread body calls the
// run, which initialises, opens the proof, feeds in the stored literals, searches, checks the
// answer, prints statistics, closes the proof and publishes a code. Literals arrive one at a time
// and gather in the solver's clause buffers and marks until a zero closes the clause. The proof
// has to be open before the first literal, since loading already writes to it. Other threads can
// learn the outcome from the atomic status, which the run stores last. Printing the witness is a
// separate call that the run does not make.
constexpr category_type kCat = category_type::ksat;

namespace {
std::atomic<std::uint32_t> g_thread_serial{0};  // makes thread names unique in the process
}  // namespace

void ksat_solver::print_section(const std::string& name) const {
    const std::string section = zk::ring_format("[section = %s]", name).c_str();
    ZK_LOG(level_type::notice, kCat, "kis::ksat_solver::print_section",
           "------------------------------ %-22s ------------------------------ [id = %d]", section, id);
}

// Returns once the thread is created, so true says nothing about the outcome of the solving. The
// solver must already be owned by a shared_ptr, because shared_from_this depends on it.
bool ksat_solver::application_start() {
    // fetch_add returns the value before the increment, hence the + 1: if solver 3 is the first
    // one started in the process, its thread is ksat_solver_3_1.
    thread_name = zk::ring_format("ksat_solver_%u_%u", id, g_thread_serial.fetch_add(1) + 1).c_str();
    std::shared_ptr<ksat_solver> self = shared_from_this();
    std::weak_ptr<ksat_solver> weak = self;
    // The weak capture keeps a waiting thread body from prolonging the solver's life. Once it
    // runs, lock() holds a strong reference until the body ends; if the solver is already gone,
    // the body returns without doing anything.
    auto body = [weak]() {
        std::shared_ptr<ksat_solver> s = weak.lock();
        if (!s) return;
        constexpr const char* fn = "kis::ksat_solver::application_start::<lambda_1>::operator ()";
        const std::uint32_t tid = zk::user_and_system_info().get_cur_thread_id();
        ZK_LOG(level_type::notice, kCat, fn, "Solving thread is started. [Thread id = %5d] \t[solver id = %d]",
               static_cast<int>(tid), s->id);
        bool ok = false;
        // Exceptions end here instead of leaving the thread body. The status is set to error, so a
        // reader of result_status does not keep seeing an unfinished run, and ok stays false for
        // the message below.
        try {
            ok = s->run_application();
        } catch (const std::exception& e) {
            ZK_LOG(level_type::error, kCat, fn, "Exception in solving thread: %s [solver id = %d]", e.what(), s->id);
            s->result_status.exchange(static_cast<std::uint8_t>(zk::result_status::error));
        } catch (...) {
            ZK_LOG(level_type::error, kCat, fn, "Unknown exception in solving thread [solver id = %d]", s->id);
            s->result_status.exchange(static_cast<std::uint8_t>(zk::result_status::error));
        }
        // ok means that the run reached its end, not that it found an answer: the status logged
        // here can also be 101.
        if (ok) {
            const int st = s->result_status.load();
            ZK_LOG(level_type::notice, kCat, fn,
                   "Solving thread is finished successfully. [thread id = %5d] \t[solver id = %d]. Result = %d (%s)",
                   static_cast<int>(tid), s->id, st, status_text(st));
        } else {
            ZK_LOG(level_type::error, kCat, fn, "Solving failed. [Thread id = %5d] \t[solver id = %d]",
                   static_cast<int>(tid), s->id);
        }
        if (zk::holder_ptr h = zk::global_manager_holder()) h->get_log_manager().flush_log_file();
    };
    zk::holder_ptr h = zk::global_manager_holder();
    // A missing manager and a failed creation both come out as a null pointer, so one branch
    // reports both and thread_started is left untouched.
    zk::threads::qthread* t =
        h ? h->get_thread_manager().create_thread(thread_name, true, zk::threads::create_work_function(body)) : nullptr;
    if (t == nullptr) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::application_start", "Unable to create thread <%s>",
               thread_name);
        return false;
    }
    thread_started = true;
    return true;
}

// False means that the proof or the input could not be set up. Once the search has been called the
// return value is true, and the outcome is told by result_status alone.
bool ksat_solver::run_application() {
    ksat_init();
    bool failed = false;
    zk::result_status status = zk::result_status::unknown;
    // The proof comes before the input because ksat_add asks proof_active() for each literal and
    // records shortened or dropped clauses. If the input fails, the proof just opened is released
    // again.
    if (proof_use && !write_proof()) {
        failed = true;
    } else if (!init_input()) {
        release_proof();
        failed = true;
    }
    if (failed) {
        result_status.exchange(static_cast<std::uint8_t>(zk::result_status::error), std::memory_order_release);
        return false;
    }
    status = ksat_solve();
    int st = static_cast<int>(status);
    if (st != 0) {
        print_section("result");
        // A result of 10 comes with an assignment. If the checker is on and rejects it, the code
        // becomes 101, so the wrong answer is not published as 10.
        if (st == 10 && checker_on && !ksat_check_satisfying_assignment()) st = 101;
    }
    ZK_LOG(level_type::info, kCat, "kis::ksat_solver::run_application", "Solver (id = %d) exit code = %d (%s)", id, st,
           status_text(st));
    ksat_print_statistics();
    print_section("resources");
    // release_proof() stands first in the condition so that it runs whatever the code is; swapped,
    // the proof would stay open after other results.
    if (!release_proof() && (st == 10 || st == 20)) {
        // A proof that could not be written completely is no proof.
        st = 101;
    }
    // Looks at the code after both downgrades, so a 10 or 20 turned into 101 is dumped too.
    if (st != 10 && st != 20) dump_solver();
    // Stored last, with release ordering: a thread that reads this code with acquire ordering also
    // sees what the run wrote before it, including the closed proof.
    result_status.exchange(static_cast<std::uint8_t>(st), std::memory_order_release);
    return true;
}

// An empty file name counts as success and creates no proof object, so proof can be null even
// while proof_use is set. Users of the pointer have to test it.
bool ksat_solver::write_proof() {
    if (!proof_use) return false;
    if (proof_file_name.empty()) return true;
    proof = std::make_shared<proof_t>(this);
    const bool ok = proof->init(proof_file_name, settings.proof_encoding >= 0);
    if (!quiet) print_section("proving");
    return ok;
}

// Refuses the all-ones count, which the message prints as -1, and hands every other value to
// ksat_increase_size.
bool ksat_solver::ksat_reserve(std::uint32_t count) {
    if (count == 0xFFFFFFFFu) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::ksat_reserve", "Invalid maximum variable argument = <%d>",
               static_cast<int>(count));
        return false;
    }
    return ksat_increase_size(count);
}

// Replays the parser's literal stream through ksat_add, after checking the counts and reserving
// memory. False ends the run with an error status; clauses added before the failure are not taken
// back.
bool ksat_solver::init_input() {
    constexpr const char* fn = "kis::ksat_solver::init_input";
    if (!parser) return false;
    std::shared_ptr<zk::cnf_storage> storage = parser->get_cnf_storage();
    if (!storage) return false;
    print_section("input");
    // A storage of empty clauses alone has no variables, yet it is an input.
    const bool only_empty_clauses = storage->get_max_variable() == 0 && storage->get_input_lits_count() > 0 &&
                                    storage->get_clause_count() != 0;
    // A storage without clauses has been accepted by the adapter (its header
    // counts none): it is solved as the formula every assignment satisfies.
    if (storage->is_empty() && !only_empty_clauses && storage->get_input_lits_count() != 0) {
        ZK_LOG(level_type::error, kCat, fn,
               "Parsing information is empty: number of variables or clauses is zero. (vars = %d, clauses = %d)",
               static_cast<int>(storage->get_variable_count()), static_cast<int>(storage->get_clause_count()));
        return false;
    }
    zk::stopwatch watch{};
    watch.start();
    const std::vector<std::int32_t>& stream = storage->get_input_lits();
    // The header's variable count is refused beyond the internal limit and
    // otherwise never reserves more than the input can name.
    const std::uint64_t header = storage->get_variable_count();
    if (header >= max_variables) {
        ZK_LOG(level_type::error, kCat, fn, "Parsing error: unable to reserve variables! Invalid variable count = <%d>",
               static_cast<int>(header));
        return false;
    }
    std::uint64_t reserve = header;
    const std::uint64_t justified = storage->get_max_variable();
    // Takes the smaller of the two counts: a header of 1000 with a largest used variable of 5
    // reserves 5. Variables without a literal in the input thus cost no memory here.
    if (reserve > justified) reserve = justified;
    if (!ksat_reserve(static_cast<std::uint32_t>(reserve))) {
        ZK_LOG(level_type::error, kCat, fn, "Parsing error: unable to reserve variables! Invalid variable count = <%d>",
               static_cast<int>(header));
        return false;
    }
    const std::size_t n = stream.size();
    // Rounds the stream length up to a power of two, so 5 entries give 8 and an empty stream gives
    // 1. Reserving now spares the arena repeated growth while clauses are added.
    std::size_t words = 1;
    while (words < n) words *= 2;
    if (arena.capacity() < words) arena.reserve(words);
    if (watch_store_.stack_data.capacity() < n) watch_store_.stack_data.reserve(n);
    // The zeros in the stream are passed on as well, since they are what makes ksat_add build a
    // clause.
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t e = stream[i];
        if (!ksat_add(e)) {
            ZK_LOG(level_type::error, kCat, fn, "Unable to add lit <%d> to store: error in ksat_add.", e);
            return false;
        }
        // The first test also protects the modulo from a zero divisor, and i != 0 suppresses a
        // report at the start. With a counter of 1000 and 2500 entries, reports come at 40.00 %
        // and 80.00 %.
        if (input_lits_counter != 0 && i != 0 && i % static_cast<std::size_t>(input_lits_counter) == 0)
            ZK_LOG(level_type::notice, kCat, fn, "processed input lit variables: %zu of %zu = %.2f %%", i, n,
                   100.0 * static_cast<double>(i) / static_cast<double>(n));
    }
    // A stream that ends inside a clause is refused by the solve step.
    if (!inconsistent) ksat_defrag_vectors(variables_literals());
    watch.stop();
    if (!quiet)
        ZK_LOG(level_type::info, kCat, fn, "Completed clauses data input after %.3f (seconds)", watch.elapsed_seconds());
    // Has to follow the loop, because stream is a reference into this storage.
    if (storage->is_cleaning_clauses()) storage->clear_clauses();
    return true;
}

// A nonzero literal is filtered and collected in adding; a zero builds the clause from what was
// collected and resets the per-clause state. Repeated and root-false literals are left out, and a
// clause with a true literal or a complementary pair is not stored.
bool ksat_solver::ksat_add(std::int32_t lit) {
    constexpr const char* fn = "kis::ksat_solver::ksat_add";
    if (stats.get(stat_id::searches) != 0) {
        ZK_LOG(level_type::error, kCat, fn, "Incremental solving not supported for lit <%d>! (stat_id::searches)", lit);
        return false;
    }
    // Original clauses are kept whenever a checker or a proof needs them.
    const int checking = (debug && checker_on) ? opt.check_level : 0;
    const bool proving = proof_active();
    const bool logging = debug && opt.log_level > 0 && (checking > 0 || proving);
    const bool bookkeeping = checking > 0 || proving || logging;
    if (lit != 0) {
        if (!ksat_require_valid_external_internal(lit)) return false;
        if (bookkeeping) original.push_back(lit);
        // Negating in 64 bits matters for -2147483648, whose magnitude does not fit in a signed
        // 32-bit integer.
        const std::uint32_t m = static_cast<std::uint32_t>(lit < 0 ? -static_cast<std::int64_t>(lit) : lit);
        std::uint32_t ilit;
        // Must precede the import below, which would otherwise grow the internals table up to
        // whatever index the literal names.
        if (m >= max_variables) {
            ZK_LOG(level_type::error, kCat, fn, "Variable of literal <%d> exceeds the limit of %u variables", lit,
                   max_variables - 1);
            return false;
        }
        // Without tumble, new variables are imported in ascending order up to m, not in order of
        // appearance. With internals holding 0 to 2 and the literal -5, variables 3, 4 and 5 are
        // imported, then entry 5 is taken without its two top bits and its lowest bit is flipped
        // for the sign.
        if (opt.tumble || (m < internals.size() && (internals[m] & 0x40000000u))) {
            ilit = ksat_import_literal(lit);
        } else {
            std::uint32_t from = static_cast<std::uint32_t>(internals.size());
            // External variables start at 1, so entry 0 is a filler that lets the variable number
            // serve as index.
            if (from == 0) {
                internals.push_back(0);
                from = 1;
            }
            for (std::uint32_t x = from; x <= m; ++x)
                if (ksat_import_literal(static_cast<std::int32_t>(x)) == invalid_lit) return false;
            ilit = internals[m] & 0x3FFFFFFFu;
            if (lit < 0) ilit ^= 1u;
        }
        if (ilit == invalid_lit) return false;
        // marks holds 1 for a literal already in this clause and -1 for its negation. In "1 -1 0"
        // the second literal finds -1 and the clause is trivial; in "1 1 0" it finds 1 and is
        // dropped.
        const std::int8_t mk = marks[ilit];
        if (mk == -1) {
            clause_trivial = true;
            return true;
        }
        if (mk == 1) {
            clause_shrink = true;
            return true;
        }
        // Values fixed at the root are applied at once: a true literal satisfies the whole clause,
        // a false one is left out. Neither gets a mark or enters adding.
        const std::int8_t fx = ksat_fixed(ilit);
        if (fx > 0) {
            clause_satisfied = true;
        } else if (fx < 0) {
            clause_shrink = true;
        } else {
            marks[ilit] = 1;
            marks[ilit ^ 1u] = -1;
            adding.push_back(ilit);
        }
        return true;
    }
    bool result = true;
    // The current clause as it was given, before filtering. The pointer stays valid only until
    // original grows again, so its uses all come before the closing zero is pushed further down.
    const std::size_t orig_len = original.size() - static_cast<std::size_t>(original_offset);
    const std::int32_t* orig = original.data() + original_offset;
    if (bookkeeping && checking > 0 && checker) checker_take_original(orig_len, orig);
    if (!inconsistent && !clause_satisfied && !clause_trivial) {
        const std::size_t k = adding.size();
        for (std::uint32_t l : adding)
            if (!activate_literal(l)) {
                result = false;
                break;
            }
        if (result) {
            // A single remaining literal is not stored as a clause; it is assigned and propagated
            // at once, so later clauses are already filtered against it.
            if (k == 1) {
                const std::uint32_t u = adding[0];
                assign_literal(probing, 0, false, false, u, unit_reason);
                if (level == 0) {
                    search_propagate();
                } else {
                    ZK_LOG(level_type::error, kCat, fn, "Coverage goal <level = %d> reached. Lit=<%d>",
                           static_cast<int>(level), lit);
                    result = false;
                }
            } else if (k >= 2) {
                unaligned_u32* lits = reinterpret_cast<unaligned_u32*>(adding.data());
                // Settles the first two positions before new_clause receives the array, as these
                // two are treated as the watches below. With two literals the first call already
                // fixes both places.
                const std::int8_t r = move_smallest_literal_to_front(false, 0, static_cast<std::uint32_t>(k), lits);
                if (r != 101 && k > 2) move_smallest_literal_to_front(r >= 0, 1, static_cast<std::uint32_t>(k), lits);
                const std::uint32_t ref = new_clause(true, false, 0, static_cast<std::uint32_t>(k), adding.data());
                // Literals reach here unassigned (root values were filtered), so
                // a clause can only be unit under the assignment when its second
                // watch is false; then its first literal is implied.
                const std::uint32_t a = adding[0], b = adding[1];
                if (k == 2 && values[a] == 0 && values[b] < 0) assign_binary_implied(false, a, b);
                (void)ref;
            } else {
                // Nothing is left: the input was a lone zero, or each literal was false at the
                // root. After the unit clause "1 0", the clause "-1 0" ends up here.
                derive_empty_clause();
            }
        }
    }
    if (bookkeeping) {
        if (clause_satisfied || clause_trivial) {
            if (checking > 1) checker_remove_external_clause(orig_len, orig);
            // A unit clause is left in the proof. When "1 0" is given twice, the second one counts
            // as satisfied, but the assignment still rests on that unit.
            if (proving && orig_len != 1) proof_delete_external_clause(orig_len, orig);
        } else if (!inconsistent && clause_shrink) {
            unaligned_u32* lits = reinterpret_cast<unaligned_u32*>(adding.data());
            // The shortened clause is added before the original is deleted, because it follows
            // from the original; the reverse order would take away its justification. The proof
            // below keeps the same order.
            if (checking > 1) {
                checker_add_clause(adding.size(), lits);
                checker_remove_external_clause(orig_len, orig);
            }
            if (proving) {
                proof_add_clause(adding.size(), lits);
                proof_delete_external_clause(orig_len, orig);
            }
        }
        // With checking on, the clauses stay in original, separated by zeros, and the offset moves
        // past the last one: after "1 -2 0" the list is 1, -2, 0 and the offset 3. Otherwise the
        // buffer is emptied for reuse.
        if (checking > 0) {
            original.push_back(0);
            original_offset = original.size();
        } else {
            original.clear();
            original_offset = 0;
        }
    }
    // Just the literals in adding were marked, so undoing those clears the table without scanning
    // it. This also happens when the clause failed; a leftover mark would make the next clause
    // look trivial or repeated.
    for (std::uint32_t l : adding) {
        marks[l] = 0;
        marks[l ^ 1u] = 0;
    }
    adding.clear();
    clause_satisfied = clause_shrink = clause_trivial = false;
    return result;
}

// Allows one search per solver, and only on a closed clause list; otherwise it returns error
// without searching.
zk::result_status ksat_solver::ksat_solve() {
    constexpr const char* fn = "kis::ksat_solver::ksat_solve";
    print_section("solving");
    solve_start = static_cast<std::uint32_t>(zk::get_run_time_mks() / 1000000);
    // Literals still waiting here mean that the stream ended without its closing zero, so their
    // clause was never built.
    if (!adding.empty()) {
        ZK_LOG(level_type::error, kCat, fn,
               "Incomplete clause (terminating zero not added). Clause stack is not empty (size = %d)",
               static_cast<int>(adding.size()));
        return zk::result_status::error;
    }
    if (stats.get(stat_id::searches) != 0) {
        ZK_LOG(level_type::error, kCat, fn, "Incremental solving not supported!");
        return zk::result_status::error;
    }
    return ksat_search();
}

void ksat_solver::ksat_print_statistics() {
    if (quiet) return;
    if (profile.enabled() && param_int(pid::profile_level) > 0) {
        print_section("profiling");
        profile.update_profiling_data();
        profile.print_profile();
    }
    ZK_LOG(level_type::notice, kCat, "kis::ksat_solver::ksat_print_statistics", "Number of variables = %d (size = %d)",
           static_cast<int>(vars), static_cast<int>(size));
    if (p_bool(pid::statistics_use)) {
        print_section("statistics");
        stats.print_statistics(true);
        // proof is tested as well because an empty proof file name leaves it null.
        if (proof_use && proof) print_proof_statistics(true);
        if (opt.check_level > 1 && debug) print_checker_statistics(true);
    }
}

// Fills the witness data and then prints it if an output is switched on. False can also mean that
// there was nothing to print, with the data filled all the same.
bool ksat_solver::print_witness(zk::result_status status, std::int32_t count) {
    constexpr const char* fn = "kis::ksat_solver::print_witness";
    if (!witness) {
        ZK_LOG(level_type::error, kCat, fn, "Ksat witness data was not created [id = %d]", id);
        return false;
    }
    zk::wit::witness_data& w = *witness;
    w.reset_data();
    const bool out = param_bool(pid::witness_output), in_file = param_bool(pid::witness_in_file);
    w.set_output_switches(out, in_file, param_bool(pid::witness_binary_format));
    w.set_variable_count(count > 0 ? static_cast<std::uint64_t>(count) : 0);
    w.set_res_status(status);
    w.set_optimum_value(-1);
    w.set_algorithm_name("ksat");
    if (parser) {
        if (std::shared_ptr<zk::cnf_storage> st = parser->get_cnf_storage())
            if (!st->get_model_name().empty()) w.set_input_file_name(st->get_model_name());
    }
    // A reference into the witness object, so the loop writes its literals in place.
    std::vector<std::int32_t>& lits = w.get_witness();
    lits.clear();
    for (std::int32_t i = 1; i <= count; ++i) {
        std::int32_t v = ksat_value(i);
        // A variable without a value is reported as true unless partial witnesses are wanted.
        // Values 1, 0, -3 for three variables become 1, 2, -3, or stay as they are with
        // partial_witness.
        if (v == 0 && !settings.partial_witness) v = i;
        lits.push_back(v);
    }
    if ((!out && !in_file) || count == 0) return false;
    return w.print([](const std::string& line) {
        ZK_LOG(level_type::info, kCat, "kis::ksat_solver::print_witness::<lambda_2>::operator ()", "%s", line);
    });
}

}  // namespace kis

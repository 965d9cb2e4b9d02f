#pragma once
#include <atomic>
// glcs::gs_solver: a CDCL SAT solver with LBD-driven restarts, restart
// blocking and LBD-based clause-database reduction.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sat/glcs/bounded_queue.h"
#include "sat/glcs/i_solver.h"
#include "sat/glcs/region_allocator.h"
#include "sat/glcs/runtime.h"
#include "sat/glcs/types.h"
#include "sat/glcs/var_heap.h"

namespace zk {
class cnf_parser;
namespace wit {
class witness_data;
}
}  // namespace zk

namespace glcs {

// Statistics slots (27 counters).
namespace st {
enum : int {
    sum_trail = 2, orig_seen = 4, sum_decision_levels = 5, permanent_learnts = 6, reduced_clauses = 7,
    bin_minimized = 9, lbd2_learnts = 10, bin_learnts = 11, unit_learnts = 12, reductions = 13,
    rnd_decisions = 14, blocked_restarts = 15, blocked_search_calls = 16, last_blocked_search = 17,
    decision_vars = 18, orig_literals = 19, learnt_literals = 20, no_decision_conflicts = 23,
    lcm_tried = 24, lcm_reduced = 25, sum_learnt_size = 26, count = 27,
};
}  // namespace st

// One set of watch lists, one list per literal code, with lazy cleaning.
struct watch_set {
    std::vector<std::vector<Watcher>> lists;  // size 2 * num_vars (+2 reserve), indexed by literal code
    std::vector<std::uint8_t> dirty;          // size as lists: 1 = holds watchers of deleted clauses
    std::vector<Lit> dirties;                 // literals whose list is dirty

    void grow(std::size_t n) {
        if (lists.size() < n) {
            lists.resize(n);
            dirty.resize(n, 0);
        }
    }
    std::vector<Watcher>& operator[](Lit p) { return lists[static_cast<std::size_t>(p.x)]; }
    const std::vector<Watcher>& operator[](Lit p) const { return lists[static_cast<std::size_t>(p.x)]; }
    void smudge(Lit p) {
        if (dirty[p.x] == 0) {
            dirty[p.x] = 1;
            dirties.push_back(p);
        }
    }
};

// The sort keys of one learnt clause, read once from the region so that the
// comparisons of a sort do not jump across it.
struct learnt_sort_key {
    float activity;
    std::uint32_t lbd;
    std::uint32_t size;  // literals
    CRef cref;
};

class gs_solver : public i_solver {
public:
    explicit gs_solver(std::string name);
    gs_solver(const gs_solver& o);
    gs_solver& operator=(const gs_solver&) = delete;
    ~gs_solver() override;

    // --- i_solver ---
    bool configure() override;
    std::shared_ptr<i_solver> clone() const override;
    const std::string& name() const override { return name_; }
    Var create_var(bool polarity = true, bool decision = true) override;
    std::uint64_t input_clause_count() const override { return clauses_.size() + input_units_ + dropped_; }
    std::uint64_t unit_clause_count() const override { return input_units_; }
    std::uint64_t dropped_clause_count() const override { return dropped_; }
    int var_count() const override { return static_cast<int>(lit_vals_.size() >> 1); }
    lbool value(Lit p) const override {
        return p.x >= 0 && var(p) < var_count() ? val(p) : l_Undef;
    }
    bool add_clause(const std::vector<Lit>& lits) override;
    bool add_empty_clause() override;
    bool add_clause(Lit p) override;
    bool add_clause(Lit p, Lit q) override;
    bool add_clause(Lit p, Lit q, Lit r) override;
    bool add_input_clause(std::vector<Lit>& lits) override;
    bool check_global_timer(const char* where) override;
    const std::vector<lbool>& model_values() const override { return model_; }
    std::vector<lbool>& model_values() override { return model_; }
    lbool get_model_item(int index) const override;
    const std::vector<Lit>& final_conflict() const override { return conflict_; }
    zk::result_status solve_limited(const std::vector<Lit>& assumps, bool do_simp, bool turn_off_simp) override;
    void set_reserved_flag(bool b) override { reserved_flag_ = b; }
    void reserve_vars(int n) override;
    void reserve_clauses(int n) override;
    void set_var_phase(Var v, bool negative) override;
    void clear_activity(Var v) override;
    bool is_ok() const override { return ok_; }
    bool timed_out() const override { return timed_out_; }
    void set_time_budget(int seconds) override { time_budget_ = seconds; }
    void clear_budgets() override { conflict_budget_ = propagation_budget_ = time_budget_ = -1; }
    void set_search_time_limit(double seconds) override { search_time_limit_ = seconds; }
    // Asks a running search, from any thread, to stop at its next step; the
    // solve then ends as on a time limit (102). Stays set until cleared.
    void interrupt() { interrupted_.store(true, std::memory_order_relaxed); }
    void clear_interrupt() { interrupted_.store(false, std::memory_order_relaxed); }
    double search_time_limit() const override { return search_time_limit_; }
    void set_verbosity(int v) override { verbosity = v; }
    void clear_polarities() override;
    void use_preferred_phases(bool on) override { use_preferred_ = on; }
    void clear_preferred_phases() override { preferred_.clear(); }
    std::vector<lbool>& preferred_phases() override { return preferred_; }
    std::uint64_t solve_count() const override { return solves_; }
    int count_unassigned(const std::vector<Lit>& lits) const override;
    bool all_false(const std::vector<Lit>& lits) const override;
    zk::result_status solve_(bool do_simp, bool turn_off_simp) override;

    // --- own operations ---
    virtual void collect_garbage();
    virtual void reduce_learnts();
    virtual void relocate_all(RegionAllocator<unsigned int>& to);

    // One CDCL run between restarts: 10, 20, 0 (restart) or 102 (time-out).
    zk::result_status search(int conflict_limit);
    // Assumes lits one level each and propagates; implied_out gets the trail
    // from the first opened level. Both answer false on a false literal or conflict.
    bool propagate_implied(const std::vector<Lit>& lits, std::vector<Lit>& implied_out, int phase_saving);
    bool propagate_check(const std::vector<Lit>& lits, int phase_saving);

    std::uint64_t get_stat(int index) const;
    void printStats() const;
    // Fills the witness record from the model and prints it when the witness
    // options ask for it; false when nothing was printed.
    bool print_model(zk::result_status status);
    const std::shared_ptr<zk::wit::witness_data>& witness() const { return witness_; }

    // The solver's own DIMACS reader over the algorithm's CNF reader: fills
    // the reader's storage; true when the text was read and the counts agree.
    bool parse_dimacs();
    void set_parser(std::shared_ptr<zk::cnf_parser> parser) { parser_ = std::move(parser); }
    const std::shared_ptr<zk::cnf_parser>& parser() const { return parser_; }

    // Absolute budgets on the solver's total counters (-1 = off).
    void set_conflict_budget_abs(std::int64_t b) { conflict_budget_ = b; }
    void set_propagation_budget_abs(std::int64_t b) { propagation_budget_ = b; }
    // Conflict count at which the strategies adapt once (1,000,000 by default).
    void set_adapt_threshold(std::uint64_t n) { adapt_threshold_ = n; }
    std::uint64_t conflicts() const { return conflicts_; }
    std::uint64_t propagations() const { return propagations_; }
    std::uint64_t decisions() const { return decisions_; }
    std::uint64_t search_calls() const { return searches_; }
    std::size_t learnt_count() const { return learnts_.size(); }
    std::size_t permanent_count() const { return permanent_.size(); }
    std::size_t original_count() const { return clauses_.size(); }
    // Stored LBD of every permanent learnt clause, in list order.
    std::vector<unsigned> permanent_lbds() const {
        std::vector<unsigned> out;
        for (CRef r : permanent_) out.push_back(Clause(const_cast<std::uint32_t*>(ca_.ptr(r))).lbd());
        return out;
    }
    int decision_level() const { return static_cast<int>(trail_lim_.size()); }
    double last_solve_seconds() const {
        return static_cast<double>(solve_watch_.stop_time - solve_watch_.start_time) / 1e6;
    }
    const zk::stopwatch& solve_watch() const { return solve_watch_; }
    std::uint32_t region_words() const { return ca_.size(); }
    std::uint32_t region_wasted() const { return ca_.wasted(); }

    // Options (set by configure; constructor values until then).
    int verbosity = 0;                  // log depth of category glcs
    int progress_interval = 10000;      // conflicts / 10 between progress lines
    double K = 0.8;                     // restart factor
    double R = 1.4;                     // restart blocking factor
    double size_lbd_queue = 50;
    double size_trail_queue = 5000;
    int first_reduce_db = 2000;
    int inc_reduce_db = 300;
    int spec_inc_reduce_db = 1000;
    int lbd_frozen_clause = 30;
    bool permanent_tier = false;
    int permanent_lbd_bound = 5;
    int size_minim_clause = 30;
    int lbd_minim_clause = 6;
    bool use_lcm = false;
    bool lcm_update_lbd = false;
    double var_decay = 0.8;
    double max_var_decay = 0.95;
    double clause_decay = 0.999;
    double random_var_freq = 0;
    int ccmin_mode = 2;
    int phase_saving = 2;
    bool rnd_init_act = false;
    double garbage_frac = 0.2;
    bool glu_reduction = true;
    int restart_inc = 2;
    bool luby_restart = false;
    bool adapt_strategies = true;
    int luby_restart_factor = 100;
    bool rand_phase_restart = false;
    bool fix_rand_phase_restart = false;
    bool force_unsat = true;

private:
    Clause cl(CRef r) { return Clause(ca_.ptr(r)); }
    lbool val(Lit p) const { return lit_vals_[static_cast<std::size_t>(p.x)]; }
    lbool value_var(Var v) const { return lit_vals_[2 * static_cast<std::size_t>(v)]; }
    // Value of both literals of p's variable: p true, ~p false.
    void set_true(Lit p) {
        lit_vals_[static_cast<std::size_t>(p.x)] = l_True;
        lit_vals_[static_cast<std::size_t>(p.x ^ 1)] = l_False;
    }
    void unassign(Var v) { lit_vals_[2 * static_cast<std::size_t>(v)] = lit_vals_[2 * static_cast<std::size_t>(v) + 1] = l_Undef; }
    int level(Var v) const { return vardata_[v].level; }
    CRef reason(Var v) const { return vardata_[v].reason; }
    bool locked(CRef cr);
    void uncheckedEnqueue(Lit p, CRef from = CRef_Undef) {
        set_true(p);
        vardata_[var(p)] = VarData{from, decision_level()};
        trail_.push_back(p);
    }
    void newDecisionLevel() { trail_lim_.push_back(static_cast<int>(trail_.size())); }
    void setDecisionVar(Var v, bool on);
    void insertVarOrder(Var v) {
        if (!order_heap_.inHeap(v) && decision_[v]) order_heap_.insert(v, activity_);
    }
    void varBumpActivity(Var v);
    void rescaleVarActivity();  // activities above 1e100: every one times 1e-100
    void claBumpActivity(Clause c);
    void varDecayActivity() { var_inc_ *= 1.0 / var_decay; }
    void claDecayActivity() { cla_inc_ *= 1.0 / clause_decay; }

    void attachClause(CRef cr);
    void detachClause(CRef cr, bool strict);
    void removeClause(CRef cr);
    bool satisfied(Clause c) const;
    void cleanWatches();

    CRef propagate();
    CRef propagate_quiet();  // for learnt-clause minimisation: no counters, keeps levels
    template <bool Quiet>
    CRef propagate_watches();  // the one propagation loop behind both
    void cancelUntil(int lvl);
    bool assume_and_propagate(const std::vector<Lit>& lits, std::vector<Lit>* implied_out, int ps);
    void analyze(CRef confl, std::vector<Lit>& out_learnt, int& out_btlevel, unsigned& out_lbd);
    bool litRedundant(Lit p, std::uint32_t abstract_levels);
    void binResMinimize(std::vector<Lit>& out_learnt);
    unsigned computeLBD(const Lit* lits, int n);
    void analyzeFinal(Lit p, std::vector<Lit>& out_conflict);
    std::uint32_t abstractLevel(Var v) const { return 1u << (level(v) & 31); }

    Lit pickBranchLit();
    bool simplify();
    void removeSatisfied(std::vector<CRef>& cs);
    void rebuildOrderHeap();
    bool reduce_due() const;
    void adapt_solver();
    void check_garbage() {
        if (static_cast<double>(ca_.wasted()) > static_cast<double>(ca_.size()) * garbage_frac) collect_garbage();
    }

    bool lcm_simplify_all();
    bool lcm_shorten(CRef cr);
    void lcm_explain(CRef confl, Lit true_lit, std::vector<Lit>& out);

    bool global_expired() const { return global_ && timer_expired(*global_); }
    // On an expired global timer or watch: stop the watch, back to level 0,
    // set the time-out flag, log "<what> aborted after <label> timeout", true.
    bool stop_on_time_limit(zk::stopwatch& watch, const char* fn, const char* what, const char* local_label);
    void sort_learnts_by_activity(std::vector<CRef>& v);
    void sort_learnts_by_lbd(std::vector<CRef>& v);
    template <class Less>
    void sort_learnts(std::vector<CRef>& v, Less less);

    std::string name_;                   // solver name
    RegionAllocator<unsigned int> ca_;   // clause region
    std::vector<CRef> clauses_;          // original clauses (size >= 2)
    std::vector<CRef> learnts_;          // reducible learnt clauses
    std::vector<CRef> permanent_;        // learnt clauses never reduced
    watch_set watches_bin_;              // binary clauses, lists by literal code
    watch_set watches_;                  // clauses of size >= 3, lists by literal code

    std::vector<lbool> lit_vals_;        // size 2 * num_vars, value per literal code (both literals of a variable kept in step)
    std::vector<VarData> vardata_;       // size num_vars, reason and level
    std::vector<double> activity_;       // size num_vars, decision heuristic score
    std::vector<char> polarity_;         // size num_vars, 1 = prefer the negative literal
    std::vector<char> user_pol_;         // size num_vars, 1 = polarity fixed by the user
    std::vector<char> decision_;         // size num_vars, 1 = decision variable
    std::vector<signed char> conf_phase_;// size num_vars, +1/-1 value when last met in analysis, 0 none
    std::vector<char> seen_;             // size num_vars, analysis marks (all 0 between calls)
    std::vector<std::uint32_t> perm_diff_;  // size num_vars + 1, stamps by level or by variable
    std::uint32_t stamp_ = 0;            // running stamp for perm_diff_
    std::vector<Lit> trail_;             // assignments in order
    std::vector<int> trail_lim_;         // trail size at the start of each decision level
    int qhead_ = 0;                      // next trail index to propagate
    var_heap order_heap_;                // decision variables by activity
    std::vector<Lit> assumptions_;       // assumptions of the current call
    double var_inc_ = 1.0;               // variable bump amount
    double cla_inc_ = 1.0;               // clause bump amount

    std::vector<lbool> model_;           // size num_vars after a SAT answer, else empty
    std::vector<Lit> conflict_;          // final conflict: negations of failed assumptions
    std::vector<lbool> preferred_;       // caller-filled preferred phase per variable
    bool use_preferred_ = false;         // preferred phases on
    bool ok_ = true;                     // false once the clause set is unsatisfiable
    bool timed_out_ = false;             // the last solve or add stopped on a time limit
    bool reserved_flag_ = false;         // stored for callers, never read

    std::uint64_t solves_ = 0, searches_ = 0, decisions_ = 0, propagations_ = 0, conflicts_ = 0;
    std::uint64_t conflicts_restarts_ = 0;  // conflicts since the last restart-schedule reset
    int reduce_round_ = 1;               // next reduction at reduce_round_ * reduce_interval_ conflicts
    int reduce_interval_ = 2000;         // conflicts between reductions (>= 1)
    bqueue trail_queue_;                 // recent trail sizes at conflicts
    bqueue lbd_queue_;                   // recent learnt LBDs
    double sum_lbd_ = 0;                 // LBD sum since the last reset
    std::uint64_t stats_[st::count] = {};// statistics table
    std::uint64_t input_units_ = 0;      // input unit clauses
    std::uint64_t dropped_ = 0;          // input clauses dropped as satisfied or tautological
    std::int64_t conflict_budget_ = -1;  // absolute conflict count limit, -1 off
    std::int64_t propagation_budget_ = -1;  // absolute propagation count limit, -1 off
    std::int64_t time_budget_ = -1;      // whole seconds per solve call, -1 off
    std::uint64_t adapt_threshold_ = 1000000;  // conflicts at which strategies adapt
    double search_time_limit_ = 0;       // seconds per search and solve call, 0 = none
    zk::stopwatch solve_watch_;          // current / last solve call
    zk::stopwatch search_watch_;         // current / last search call
    std::shared_ptr<zk::events::timer> global_;  // process-wide "global_timer", may be empty
    std::atomic<bool> interrupted_{false};       // interrupt() since the last clear_interrupt()
    std::int64_t last_time_check_ms_ = -1;       // coarse clock at the search's last full time-limit check; -1 none
    std::shared_ptr<zk::cnf_parser> parser_;     // the algorithm's CNF reader, may be empty
    std::shared_ptr<zk::wit::witness_data> witness_;  // answer record, never empty

    int simp_trail_ = -1;                // trail size at the last level-0 simplification
    std::int64_t simp_props_ = 0;        // propagation work left before the next simplification
    int lcm_mark_ = 0;                   // trail size when the current clause shortening began
    bool lcm_due_ = true;                // learnt-clause minimisation due at the next search
    bool new_descent_ = false;           // right after a restart
    int rnd_descent_ = 0;                // random phase pattern of the current descent
    std::uint64_t call_conflicts_ = 0;   // conflicts of the current search call

    // Work vectors, kept to avoid allocation per conflict.
    std::vector<Lit> add_tmp_;
    std::vector<Lit> learnt_clause_;
    std::vector<Lit> last_decision_level_;
    std::vector<Lit> analyze_stack_;
    std::vector<Lit> analyze_toclear_;
    std::vector<Lit> lcm_lits_;
    std::vector<Var> heap_tmp_;
    std::vector<learnt_sort_key> sort_keys_;
};

}  // namespace glcs

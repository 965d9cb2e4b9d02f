#pragma once
// Small CDCL SAT solver used by the expression library for satisfiability
// queries and solution enumeration: two-watched literals with blockers,
// separate binary watch lists, first-UIP learning with minimisation, glue
// based restarts and learnt-clause reduction, clauses in a 32-bit arena.
#include <cstdint>
#include <vector>

#include "bxpr/glu/types.h"

namespace glu {

// Asked by every search on this thread every 1024 conflicts and between two
// restarts; true ends the
// search with answer 2 as an exhausted budget does. A caller that can be
// interrupted (the Python binding, for pending signals) sets it for the
// length of its call; null by default.
extern thread_local bool (*interrupt_poll)();

class Solver {
    friend struct SolverInspector;  // white-box access for the unit tests of the learning steps

public:
    Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    virtual ~Solver();
    // Appends a variable; returns its index.
    virtual int add_variable(bool negative_first, bool decision);
    // Adds a problem clause at level 0; may reorder and shrink `ps`. False once unsatisfiable.
    virtual bool add_clause(std::vector<lit_t>& ps);
    // Moves all live clauses into a fresh arena.
    virtual void compact_arena();
    // Runs the search; writes and returns 0 (sat), 1 (unsat) or 2 (budget exhausted
    // or interrupted); after 2 the solver can be run again.
    virtual lbool_t solve(lbool_t& out);
    // Halves the learnt-clause database.
    virtual void reduce_learnts();
    // Copies every live clause into target and rewrites all references.
    virtual void move_clauses(Arena& target);

    int num_vars() const { return static_cast<int>(vardata_.size()); }
    bool is_consistent() const { return consistent_; }
    std::uint64_t num_conflicts() const { return conflicts_; }
    std::uint64_t num_propagations() const { return propagations_; }
    std::size_t num_learnts() const { return learnts_.size(); }
    std::size_t num_clauses() const { return clauses_.size(); }
    const Arena& arena() const { return arena_; }

    std::vector<lbool_t> model;         // variable values of the last satisfying answer
    std::int64_t conflict_budget = -1;   // -1: no limit
    std::int64_t propagation_budget = -1;  // -1: no limit
    std::vector<lit_t> lit_buffer;       // reusable clause buffer for callers
    bool interrupted() const { return interrupted_; }  // the last solve ended on interrupt_poll

private:
    bool interrupted_ = false;  // interrupt_poll answered true during the current solve
    // ---- value access ----
    lbool_t value_lit(lit_t p) const { return lit_value_[p]; }
    lbool_t value_var(int v) const { return lit_value_[2 * v]; }
    int decision_level() const { return static_cast<int>(level_starts_.size()); }
    void assign(lit_t p, cref_t reason);

    // ---- clause records ----
    std::uint32_t* rec(cref_t c) { return arena_.at(c); }
    static std::uint32_t rec_size(const std::uint32_t* r) { return r[1] & rec::size_mask; }
    static bool rec_learnt(const std::uint32_t* r) { return (r[0] & rec::learnt_bit) != 0; }
    static bool rec_deleted(const std::uint32_t* r) { return (r[0] & 3u) != 0; }
    static std::uint32_t rec_extra(const std::uint32_t* r) { return (r[0] >> rec::extra_shift) & 3u; }
    static std::uint32_t rec_glue(const std::uint32_t* r) { return r[2] & rec::glue_mask; }
    static lit_t* rec_lits(std::uint32_t* r) { return reinterpret_cast<lit_t*>(r + 3); }
    static float rec_activity(const std::uint32_t* r) {
        float f;
        std::memcpy(&f, r + 3 + rec_size(r), sizeof f);
        return f;
    }
    static void set_rec_activity(std::uint32_t* r, float f) { std::memcpy(r + 3 + rec_size(r), &f, sizeof f); }
    static void set_rec_glue(std::uint32_t* r, std::uint32_t g) {
        r[2] = (r[2] & ~rec::glue_mask) | (g > rec::max_glue ? rec::max_glue : g);
    }
    static cref_t alloc_record(Arena& a, const lit_t* lits, std::uint32_t size, bool learnt);

    void attach(cref_t c);
    void detach(cref_t c);
    void remove_clause(cref_t c);
    bool locked(cref_t c);
    void clean_watches(std::vector<std::vector<Watcher>>& ws, std::vector<std::uint8_t>& dirty,
                       std::vector<lit_t>& dirty_lits);

    // ---- search ----
    cref_t propagate();
    void backtrack(int level);
    lit_t pick_branch();
    lbool_t search();

    // ---- learning ----
    void analyze(cref_t confl, std::vector<lit_t>& out, int& bt_level, std::uint32_t& glue);
    bool lit_redundant(lit_t q, std::uint32_t levels);
    void binary_minimise(std::vector<lit_t>& l);
    std::uint32_t glue_of(const lit_t* lits, std::size_t n);
    cref_t create_learnt(const std::vector<lit_t>& lits, std::uint32_t glue);
    void bump_var(int v);
    void bump_clause(cref_t c);
    bool simplify_root();
    void remove_satisfied(std::vector<cref_t>& cs);
    bool satisfied(cref_t c);
    bool learnt_before(cref_t x, cref_t y);
    void sort_learnts(cref_t* a, std::size_t n);
    cref_t move_clause(cref_t c, Arena& target);

    // ---- order heap (max-heap on activity) ----
    bool heap_contains(int v) const { return heap_pos_[v] >= 0; }
    void heap_insert(int v);
    int heap_pop();
    void heap_up(int i);
    void heap_down(int i);
    void heap_rebuild(const std::vector<int>& vs);

    // Per literal code, index 0..2n-1: truth value of the literal (l_undef for both signs when unassigned).
    std::vector<lbool_t> lit_value_;
    // Per variable, index 0..n-1.
    std::vector<std::uint8_t> phase_;     // saved phase: 1 decide false, 0 decide true
    std::vector<std::uint8_t> decision_;  // 1: may be picked as a decision
    std::vector<double> activity_;        // branching score
    std::vector<std::uint8_t> seen_;      // analysis mark
    std::vector<std::uint32_t> stamp_;    // round stamps (indexed by level or by variable)
    std::vector<VarData> vardata_;        // reason and level
    std::vector<int> heap_;               // order heap of variables
    std::vector<int> heap_pos_;           // position in heap_, -1 when absent

    // Assignment.
    std::vector<lit_t> trail_;            // assigned literals in order
    std::vector<int> level_starts_;       // trail length when each level >= 1 was opened
    std::size_t qhead_ = 0;               // next trail index to propagate

    // Clauses and watches (indexed by literal code, 2 per variable).
    Arena arena_;
    std::vector<std::vector<Watcher>> bin_watches_;   // binary clauses, in the list of ~c[0] and ~c[1]
    std::vector<std::vector<Watcher>> long_watches_;  // clauses of three or more literals
    std::vector<std::uint8_t> bin_dirty_, long_dirty_;  // per literal: list holds deleted watchers
    std::vector<lit_t> bin_dirty_lits_, long_dirty_lits_;  // literals whose list is dirty
    std::vector<cref_t> clauses_;         // problem clauses
    std::vector<cref_t> learnts_;         // learnt clauses

    // Scratch vectors, kept to avoid allocation per conflict.
    std::vector<lit_t> learnt_buf_;       // learnt clause under construction
    std::vector<lit_t> clear_list_;       // literals whose seen marks are reset after analysis
    std::vector<lit_t> redundancy_stack_;  // work stack of the redundancy test
    std::vector<lit_t> current_level_;    // conflict-level literals with learnt reasons

    BoundedQueue glue_queue_;             // recent glues (capacity 50)
    BoundedQueue trail_queue_;            // recent trail lengths (capacity 5000)

    bool consistent_ = true;              // false once proven unsatisfiable
    std::uint64_t conflicts_ = 0;         // conflicts since construction
    std::uint64_t propagations_ = 0;      // trail literals propagated
    float glue_sum_ = 0.0f;               // sum of learnt glues
    double var_inc_ = 1.0;                // variable bump amount
    double cla_inc_ = 1.0;                // clause bump amount
    double var_decay_ = 0.8;              // raised towards 0.95 during search
    std::int32_t reduction_round_ = 1;    // reduction schedule round
    std::int32_t conflicts_per_reduction_ = 2000;  // reduction interval
    std::uint64_t problem_lits_ = 0;      // literals of attached problem clauses
    std::uint64_t learnt_lits_ = 0;       // literals of attached learnt clauses
    std::int32_t simp_trail_ = -1;        // trail length at the last root cleanup
    std::int64_t simp_props_ = 0;         // propagation allowance before the next cleanup
    std::int32_t stamp_counter_ = 0;      // current stamp round

    // Fixed tuning values.
    const double restart_factor_ = 0.8;
    const double blocking_factor_ = 1.4;
    const std::uint64_t blocking_min_conflicts_ = 10000;
    const std::int32_t reduction_inc_ = 300;
    const std::int32_t reduction_extra_inc_ = 1000;
    const std::uint32_t protect_glue_ = 30;
    const std::size_t binmin_max_size_ = 30;
    const std::uint32_t binmin_max_glue_ = 6;
    const double var_decay_max_ = 0.95;
    const double cla_decay_ = 0.999;
    const double garbage_frac_ = 0.2;
};

}  // namespace glu

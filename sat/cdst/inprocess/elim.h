#pragma once
// Bounded variable elimination: the workspace of one elimination round.
//
// A round runs at decision level 0 with the watch lists released. Clauses are
// reached through per-literal occurrence lists of the irredundant clauses;
// `counts` holds the live occurrences that order the schedule. Eliminating a
// variable replaces the clauses on it by their non-tautological resolvents
// (only gate against non-gate pairs when a gate defines the pivot) and moves
// the removed clauses to the extension stack with the pivot as witness.
#include <cstdint>
#include <deque>
#include <vector>

#include "sat/cdst/search/indexed_heap.h"
#include "sat/cdst/internal.h"

namespace cdst {

class ElimWorkspace {
public:
    explicit ElimWorkspace(InternalState& in);
    ~ElimWorkspace();
    ElimWorkspace(const ElimWorkspace&) = delete;
    ElimWorkspace& operator=(const ElimWorkspace&) = delete;

    // One elimination round; returns the variables it eliminated and sets
    // `completed` when the schedule ran empty.
    std::int64_t elim_pass(bool& completed);
    void drop_redundant_with_removed_vars();
    void collect_garbage();  // inside the round, the occurrence lists kept valid

    // ---- per variable ----
    void try_eliminate_variable(int v);
    bool resolvents_within_bound(int pivot);
    void add_all_resolvents(int pivot);
    void remove_pivot_clauses(int pivot);

    // ---- clause operations ----
    // Resolves c (holding pivot) with d (holding -pivot) into `buf`; true
    // when `buf` holds a new resolvent. Pre: level 0, marks clear.
    bool resolve_pair(cref c, int pivot, cref d, bool counting);
    void strengthen_by_pivot(cref c, int lit, cref by);
    void elim_unit_propagate(int root);
    void backward_check_clause(cref c);
    void backward_strengthen_chain(cref c, cref d);  // lrat_chain of d strengthened by c
    void enqueue_backward(cref c);
    void assign_unit(int lit);

    // ---- gates ----
    int binary_partner(cref c, int first);
    void mark_binary_partners(int first);
    void unmark_binary_partners();
    void detect_equivalence_gate(int pivot);
    void detect_and_gate(int g);
    void detect_ite_gate(int pivot);
    void detect_xor_gate(int pivot);
    cref find_ternary_clause(int a, int b, int c);
    cref find_binary_clause(int a, int b);  // (a | b) up to root-false literals, or none

    // ---- instantiation (instantiate.cpp) ----
    void gather_instantiation_candidates();
    void run_instantiation();
    bool try_instantiate_candidate(int lit, cref c);
    void instantiate_assign(int lit);
    bool instantiate_propagate();
    void instantiation_chain(int lit, cref c, std::size_t before);
    std::vector<std::pair<int, cref>> instances;  // (literal, clause) candidates, taken from the back
    std::vector<cref> instant_reasons;            // with engine chains: clauses that forced trial literals, then the conflict

    // ---- schedule and counts ----
    void note_added_clause(cref c);
    void note_removed_literal(int lit);
    void note_removed_clause(cref c, int except);
    // Elimination score of a variable: the occurrences of a pure literal
    // (negated, so it comes first), otherwise prod·p·n + sum·(p + n).
    std::int64_t score(int v) const {
        const std::int64_t p = counts[vlit(v)], n = counts[vlit(-v)];
        if (p == 0) return -n;
        if (n == 0) return -p;
        return score_prod * p * n + score_sum * (p + n);
    }
    bool in_schedule(int v) const { return schedule_.contains(v); }
    void schedule_push(int v);
    int schedule_pop();
    void schedule_update(int v);

    static bool is_gate(const Clause* c) { return c->pad & 0x01; }
    static void set_gate(Clause* c, bool on) { c->pad = std::uint8_t(on ? (c->pad | 0x01) : (c->pad & ~0x01)); }
    static bool is_enqueued(const Clause* c) { return c->pad & 0x02; }
    static void set_enqueued(Clause* c, bool on) { c->pad = std::uint8_t(on ? (c->pad | 0x02) : (c->pad & ~0x02)); }

    InternalState& in;                          // the engine
    const std::int64_t score_prod;              // the options' product weight, copied for the schedule order
    const std::int64_t score_sum;               // the options' sum weight
    std::vector<std::vector<cref>> occs;        // per literal (vlit): irredundant clauses, may hold garbage
    std::vector<std::int64_t> counts;           // per literal (vlit): live irredundant occurrences
    std::deque<cref> backward;                  // clauses waiting for backward subsumption, FIFO
    std::vector<cref> gates;                    // gate clauses of the current pivot
    std::vector<int> marked;                    // literals marked as binary partners
    std::vector<int> buf;                       // resolvent literals
    std::vector<int> tmp;                       // scratch clause
    std::vector<int> work;                      // unit propagation queue
    std::vector<int> lits3;                     // scratch literals of gate finders
    std::int64_t eliminated_here = 0;           // variables eliminated in this round

private:
    bool frozen(int v) const { return in.frozen(v); }
    bool active(int v) const { return in.status[std::size_t(v)] == 1; }
    // The schedule compares the scores stored when a variable entered it or
    // its counts last changed (every change is followed by its update).
    bool before(int a, int b) const {
        const std::int64_t sa = keys[std::size_t(a)], sb = keys[std::size_t(b)];
        return sa < sb || (sa == sb && a < b);
    }
    std::vector<std::int64_t> keys;  // per variable: its score when last scheduled or updated
    // Schedule order: smallest elimination score first.
    struct order {
        const ElimWorkspace* w;
        bool operator()(int a, int b) const { return w->before(a, b); }
    };
    indexed_heap<order> schedule_{order{this}};  // variables waiting for an elimination try
};

}  // namespace cdst

#pragma once
// A small self-contained CDCL solver for the sub-formulas of inprocessing:
// solving under assumptions, models that can be flipped locally, and, with
// antecedent tracking, clausal cores whose learned clauses can be replayed.
//
// Literals are the owner's internal literals; they are mapped to dense local
// variables as clauses are added. Clause ids are given by the caller.
#include <atomic>
#include <cstdint>
#include <vector>

namespace kis {

// Receives the clauses of a core: originals (learned false) and learned
// clauses in derivation order, then the empty lemma (n = 0) that ends it.
class i_lemma_extractor {
public:
    virtual ~i_lemma_extractor() = default;
    virtual void on_lemma(bool learned, std::uint32_t n, const std::uint32_t* lits) = 0;
};

// Receives the ids of the original clauses of a core.
class i_core_id_visitor {
public:
    virtual ~i_core_id_visitor() = default;
    virtual void on_core_id(std::uint32_t id) = 0;
};

class tinysat {
public:
    // Results of solve: 10 satisfiable, 20 unsatisfiable, 101 limit hit.
    static constexpr int sat = 10, unsat = 20, unknown = 101;

    std::uint64_t ticks = 0;        // work done since the last clear
    std::uint64_t ticks_limit = ~0ull;
    std::uint64_t conflicts = 0, decisions = 0, propagations = 0;
    const std::atomic<std::uint8_t>* terminate = nullptr;  // the owner's stop request
    // Result of the last solve (10, 20, 101); 0 once clauses or assumptions
    // were added since, so that a model is only read while it is current.
    int status = 0;

    void clear();
    void enable_antecedents(bool on) { track = on; }
    // Adds a clause of owner literals, leaving out `except`; duplicate
    // literals are merged, a tautology is dropped. The id names it in cores.
    void add_clause(std::uint32_t id, std::uint32_t n, const std::uint32_t* lits, std::uint32_t except = ~0u);
    void assume(std::uint32_t lit);  // for the next solve only
    int solve();
    // Draws a phase for every variable from the instance's generator, 64
    // phases per number drawn.
    void randomize_phases();
    // After 10: value of an owner literal (1, -1, 0 when unknown to tinysat).
    int value(std::uint32_t lit) const;
    // After 10: flips the literal's variable when every clause stays
    // satisfied; true when flipped.
    bool flip(std::uint32_t lit);
    // After 20: true when the assumption was part of the final conflict.
    bool failed(std::uint32_t lit) const;
    // After 20: marks the clauses of the refutation (originals and learned).
    void extract_core();
    // Keeps only the original clauses of the last core.
    void reduce_to_core();
    // Permutes variable order and phases (to find another core).
    void shuffle(std::uint64_t seed);
    void visit_core_ids(i_core_id_visitor& v) const;
    void visit_core_clauses(i_lemma_extractor& e) const;
    std::uint32_t original_count() const { return originals; }
    std::uint32_t variable_count() const { return static_cast<std::uint32_t>(owner_var.size()); }
    // The owner literals of the local variables (positive).
    std::uint32_t owner_literal(std::uint32_t local_var) const { return 2 * owner_var[local_var]; }

private:
    struct tclause {
        std::uint32_t id = 0;
        bool learned = false, core = false;
        std::vector<std::uint32_t> lits;        // local literals
        std::vector<std::uint32_t> antecedents; // clause indices (tracking only)
    };
    bool track = false;
    std::uint64_t generator = 1, seed_count = 2;  // each clear starts a new seed
    std::uint64_t next_random();
    int search();
    std::uint32_t originals = 0;
    std::vector<tclause> clauses;
    std::vector<std::vector<std::uint32_t>> watches;  // per local literal: clause indices
    std::vector<std::vector<std::uint32_t>> occurs;   // per local literal: original clauses (flipping)
    std::vector<std::int8_t> vals;                      // per local literal
    std::vector<std::uint32_t> level, reason;           // per local variable
    std::vector<std::int8_t> phase;
    std::vector<std::uint8_t> seen;
    std::vector<std::uint32_t> trail, order, frames, units_reason;
    std::vector<std::uint32_t> assumptions, failed_set;  // local literals
    std::vector<std::uint32_t> owner_var;                // local variable -> owner variable
    std::vector<std::uint32_t> local_of;                 // owner variable -> local variable + 1
    std::vector<std::uint32_t> final_clauses;            // clauses of the final conflict (core roots)
    std::vector<std::uint32_t> scratch;
    std::uint32_t qhead = 0;
    bool empty_clause = false;
    std::uint32_t empty_index = ~0u;  // an original empty clause
    std::uint32_t last_conflict = ~0u;
    std::vector<std::uint32_t> zero_reasons;  // clause indices justifying level-0 units used in a learned clause

    std::uint32_t local_literal(std::uint32_t owner_lit);
    void attach(std::uint32_t ci);
    void assign(std::uint32_t lit, std::uint32_t why);
    std::uint32_t propagate();
    void analyze(std::uint32_t confl, std::vector<std::uint32_t>& learnt, std::uint32_t& back,
                 std::vector<std::uint32_t>& ante);
    void analyze_final(std::uint32_t confl, std::uint32_t failed_lit);
    void add_zero_reasons(std::uint32_t var, std::vector<std::uint32_t>& ante);
    void backtrack(std::uint32_t lvl);
    std::uint32_t current_level() const { return static_cast<std::uint32_t>(frames.size()); }
};

}  // namespace kis

#pragma once
// LRAT chain builder: keeps a copy of every clause with a root assignment and
// two-watched-literal propagation, and computes the chain of each derived
// clause by propagating its negation to a conflict and collecting the
// reasons the conflict depends on, in trail order, conflict clause last.
#include <cstdint>
#include <vector>

#include "sat/cdst/proof/proof.h"

namespace cdst {

struct LratBuilderClause {
    std::uint32_t id = 0;              // clause id
    std::vector<std::int32_t> lits;    // sorted, duplicate-free; [0], [1] watched
    LratBuilderClause* next = nullptr; // bucket chain or garbage list link
    std::uint64_t hash = 0;            // id · nonces[id mod 4]
    bool garbage = false;              // deleted, waits in the garbage list
};

struct LratBuilderWatch {
    std::int32_t blit;             // literal whose truth skips the clause
    std::int32_t size;             // clause literal count
    LratBuilderClause* clause;     // watched clause
};

class LratBuilder : public Observer {
public:
    explicit LratBuilder(InternalState* s);
    ~LratBuilder() override;
    LratBuilder(const LratBuilder&) = delete;
    LratBuilder& operator=(const LratBuilder&) = delete;

    bool add_original_clause(const raw_clause& c) override;
    bool add_derived_clause(const raw_clause& c) override;
    bool delete_clause(const raw_clause& c) override;
    bool finalize_clause(const raw_clause&) override { return false; }
    // Stores c and gives its chain; false (empty chain, not stored) when
    // propagating its negation finds no conflict.
    bool add_clause_get_proof(const raw_clause& c, std::vector<unsigned>& out);

    std::uint64_t added = 0, original = 0, derived = 0, deleted = 0, assumptions = 0, propagations = 0,
                  insertions = 0, collisions = 0, searches = 0, checks = 0, collections = 0, units = 0;

    bool log_sorted = false;  // clauses quoted in messages list their literals sorted (cdst.log_sort)

private:
    void import(const raw_clause& c);
    void enlarge_vars(std::uint64_t v);
    signed char val(int l) const { return l > 0 ? vals[std::size_t(l)] : static_cast<signed char>(-vals[std::size_t(-l)]); }
    void assign(int l, LratBuilderClause* reason);
    std::vector<LratBuilderWatch>& watches_of(int l) { return watches[proof_lit(l)]; }
    static std::size_t proof_lit(int l) { return l < 0 ? 2 * std::size_t(-l - 1) + 1 : 2 * std::size_t(l - 1); }
    void tautology_check();
    LratBuilderClause** find(std::uint32_t id);
    void enlarge_clauses();
    void insert();
    LratBuilderClause* new_clause();
    bool propagate_units();
    bool propagate();
    void backtrack(std::size_t n);
    void construct_chain();
    bool build_chain();
    void repropagate();
    void collect_garbage();
    void reset();

    InternalState* internal;                        // solver (not used for building)
    std::uint64_t size_vars = 0;                    // variable capacity
    std::vector<signed char> vals;                  // per variable +1 / −1 / 0
    std::vector<std::vector<LratBuilderWatch>> watches;  // per literal index
    std::vector<LratBuilderClause*> reasons;        // per variable, null when unassigned
    std::vector<LratBuilderClause*> unit_reasons;   // per variable, stored unit clause or null
    std::vector<LratBuilderClause*> unit_clauses;   // stored one-literal clauses
    std::vector<std::uint8_t> justified, to_justify;  // per variable bits of the chain in construction
    std::vector<unsigned> chain, reverse_chain, inconsistent_chain;  // built / collected / cached empty-clause chain
    std::uint32_t unjustified = 0;                  // variables still to justify
    std::size_t next_to_propagate = 0;              // trail position
    bool tautological = false;                      // current clause holds l and −l
    bool inconsistent = false;                      // stored clauses propagate to a conflict
    std::uint64_t num_clauses = 0, num_garbage = 0; // stored / garbage records
    raw_clause unsimplified, simplified;            // current clause as received / sorted
    std::vector<std::int32_t> trail;                // root assignment in order
    std::vector<LratBuilderClause*> clauses;        // buckets, 0 or a power of two
    LratBuilderClause* garbage = nullptr;           // garbage list head
    LratBuilderClause* assumption_clause;           // id 0, reason of assumed literals
    LratBuilderClause* inconsistent_clause = nullptr;  // clause falsified at the root
    LratBuilderClause* conflict = nullptr;          // clause falsified by the last propagation
    std::uint64_t nonces[4];                        // hash multipliers
    std::uint64_t last_hash = 0;                    // hash of the latest lookup or insertion
    std::uint32_t current_id = 0;                   // id of the current event
};

}  // namespace cdst

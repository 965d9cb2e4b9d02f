#pragma once
// State and counters of the root-level simplifiers that share the binary
// implication graph: probing, equivalent-literal decomposition, ternary
// resolution, binary deduplication, subsumption, vivification and transitive
// reduction. One record lives in each InternalState.
#include <cstdint>
#include <vector>

#include "sat/cdst/search/types.h"

namespace cdst {

// Variable status of a variable replaced by its equivalent representative.
constexpr std::uint8_t k_status_substituted = 4;

// Counters of the simplifiers (all 64-bit).
struct simplifier_stats {
    std::int64_t probe_phases = 0, probe_passes = 0, probe_success = 0, probed = 0, failed = 0;
    std::int64_t probe_propagations = 0, hyper_binary = 0, hyper_binary_redundant = 0, hyper_subsuming = 0;
    std::int64_t probe_failed = 0;        // failed literals found by probing (`failed` also counts the others)
    std::int64_t hyper_binary_size = 0;   // total size of the reasons of hyper-binary resolutions
    std::int64_t decompositions = 0, substituted = 0, substituted_current = 0;
    std::int64_t ternary_calls = 0, ternary_attempts = 0, ternary_binary = 0, ternary_ternary = 0;
    std::int64_t dedup_calls = 0, deduplicated = 0, hyper_unary = 0;
    std::int64_t subsume_phases = 0, subsume_rounds = 0, subsume_checks = 0, subsumed = 0, strengthened = 0;
    std::int64_t subsume_tried = 0;          // subsumption candidates checked
    std::int64_t subsume_binary_checks = 0;  // checks against two-literal (learned) clauses
    std::int64_t subsumed_irredundant = 0, subsumed_redundant = 0;  // subsumed, by the kind of the subsumed clause
    std::int64_t vivify_phases = 0;          // subsumption phases that vivified (both rounds in one bracket)
    std::int64_t vivify_rounds = 0, vivify_checked = 0, vivified = 0, vivify_subsumed = 0, vivify_units = 0;
    std::int64_t vivify_propagations = 0, vivify_instantiated = 0;
    std::int64_t vivify_decisions = 0, vivify_reused = 0, vivify_scheduled = 0, vivify_strengthened = 0;
    std::int64_t vivify_strengthened_irr = 0, vivify_strengthened_red = 0;  // by a literal made false or instantiation
    std::int64_t vivify_implied = 0, vivify_conflicted = 0;  // shortened by analysis after an implied literal / a conflict
    std::int64_t transred_calls = 0, transitive = 0, transred_units = 0, transred_propagations = 0;
};

// One-watch record of an irredundant binary clause in a subsumption round.
struct subsume_binary {
    std::int32_t other;  // the clause's literal other than the one whose list holds the record
    std::int32_t id;     // the clause's id (for the LRAT chain of a strengthening)
};
static_assert(sizeof(subsume_binary) == 8, "binary one-watch records are two words");

// Occurrence record of a clause connected in a subsumption round: the clause
// (with k_two_literals for a clause of two literals) and a copy of its first
// literal, kept equal to the record's, so that a comparison that fails at the
// first literal needs no look at the record.
struct subsume_occurrence {
    static constexpr std::uint32_t k_two_literals = 0x80000000u;
    std::uint32_t ref;
    std::int32_t first;
    cref clause() const { return ref & ~k_two_literals; }
    bool two_literals() const { return ref & k_two_literals; }
};
static_assert(sizeof(subsume_occurrence) == 8, "subsumption occurrence records are two words");

// Persistent state of the simplifiers; scratch tables are sized with the
// variable tables on first use and keep their storage between rounds.
struct simplifier_state {
    simplifier_stats stats;                  // counters
    bool limits_set = false;                 // probe/subsume limits initialised
    std::int64_t probe_limit = 0;            // conflicts at which the search probes next
    std::int64_t subsume_limit = 0;          // conflicts at which the search subsumes next
    std::int64_t last_probe_reductions = -1; // reductions count at the last probing phase, -1 none
    std::int64_t last_probe_props = 0;       // search propagations at the last probing phase
    std::int64_t last_subsume_props = 0;     // search propagations at the last subsumption phase
    std::int64_t last_vivify_props = 0;      // search propagations at the last vivification
    std::int64_t last_transred_props = 0;    // search propagations at the last transitive reduction
    std::vector<int> probe_candidates;       // probes still to try, next one at the back
    std::vector<int> probe_parents;          // per variable sign-adjusted parent literal, 0 none
    std::vector<std::int64_t> probe_stamps;  // per literal (vlit) fixed count when last assigned, -1 never
    std::vector<std::int64_t> occ_counts;    // per literal (vlit) scratch occurrence counters, rest at 0
    std::vector<std::vector<cref>> occs;     // per literal (vlit) scratch occurrence lists
    std::vector<std::vector<subsume_binary>> binary_occs;  // per literal (vlit) binary one-watch lists, one round
    std::vector<std::vector<subsume_occurrence>> subsume_occs;  // per literal (vlit) one-watch lists, one round
    std::vector<std::pair<cref, int>> pending_watches;  // (clause, literal) watches added while a list is scanned
    std::vector<int> lits;                   // scratch literal buffer
    std::vector<int> work;                   // scratch literal work list / stack
    std::size_t binary_propagated = 0;       // trail index up to which binary clauses were propagated
    cref probe_reason = k_no_reason;         // reason for the next probe assignment
};

}  // namespace cdst

#pragma once
// Counters and limits of bounded variable elimination and of restoring
// clauses from the extension stack (all 64-bit, kept across solves).
#include <cstdint>
#include <vector>

namespace cdst {

// Variable status value of an eliminated variable (beside 0 unused, 1 active, 2 fixed).
constexpr std::uint8_t k_status_eliminated = 3;
// Variable status value of a variable removed as pure by blocked clause elimination.
constexpr std::uint8_t k_status_pure = 5;

struct elim_statistics {
    std::int64_t phases = 0, completed = 0, rounds = 0;  // elimination phases, completed phases, rounds
    std::int64_t resolutions = 0;          // resolution attempts (drives the effort limit)
    std::int64_t tried = 0, pairs = 0;     // variables tried, resolvent pairs counted
    std::int64_t substituted = 0;          // variables eliminated with a gate
    std::int64_t eliminated = 0;           // variables eliminated, all phases
    std::int64_t eliminated_current = 0;   // variables currently eliminated
    std::int64_t resolvents = 0;           // resolvents added
    std::int64_t strengthened = 0;         // on-the-fly strengthened clauses
    std::int64_t double_subsumed = 0;      // pairs where both antecedents reduced to the resolvent
    std::int64_t backward_subsumed = 0, backward_strengthened = 0;
    std::int64_t collections = 0;          // garbage collections inside elimination rounds
    std::int64_t gates = 0, equivalences = 0, ands = 0, ites = 0, xors = 0;  // gates found by kind
    std::int64_t marks = 0;                // candidate marks set (clear to set)
    std::int64_t conflict_limit = 0;       // the search loop eliminates above this conflict count
    std::int64_t last_fixed = -1;          // fixed variables at the last phase
    std::int64_t last_marks = -1;          // `marks` at the last round
    std::int64_t bound = 0;                // clauses a variable may add (grows 0,1,2,4,..)
    std::int64_t last_subsume_phases = 0;  // subsumption phases counted at the end of the last round
    std::int64_t block_rounds = 0, blocked = 0, block_resolutions = 0, block_candidates = 0;
    std::int64_t pure_literals = 0, pured_clauses = 0, pure_vars = 0, pure_current = 0;
    std::vector<std::uint8_t> block_cand;  // per literal (vlit): 1 candidate of the next block round; grows with 1
    std::int64_t cover_rounds = 0, cover_propagations = 0, covered = 0, asymmetric = 0, covered_blocked = 0;
    std::int64_t instant_rounds = 0, instant_tried = 0, instantiated = 0, instant_propagated = 0;
    std::int64_t compactions = 0, compact_limit = 0;  // compactions done, conflicts at which the next may run
    std::int64_t compact_key = -1;         // eliminated + pure + substituted + max_var at the last trigger scan
    std::int64_t condition_rounds = 0, condition_propagations = 0, condition_candidates = 0, conditioned = 0;
    std::int64_t condition_limit = 0;      // the search loop conditions at or above this conflict count
    std::int64_t condition_assigned = 0, condition_conditional = 0, condition_autarky = 0, condition_active = 0;  // sums per round
    std::int64_t conditioned_assigned = 0, conditioned_conditional = 0, conditioned_autarky = 0, conditioned_initial = 0;  // sums per removed clause
    std::int64_t restore_calls = 0, restored_clauses = 0, restored_literals = 0, reactivated = 0;
};

}  // namespace cdst

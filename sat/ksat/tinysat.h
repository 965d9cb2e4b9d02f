#pragma once
// A small self-contained CDCL solver for the sub-formulas of inprocessing:
// solving under assumptions, models that can be inspected and flipped
// locally, and, with antecedent tracking, clausal cores whose learned
// clauses can be replayed in the owning solver's proof and checker.
//
// Callers speak in the owner's literals (external here); they are renumbered
// into dense internal variables in order of first appearance. All work is
// metered in ticks counted into the owner's statistic `tinysat_ticks`; the
// instance keeps no statistics of its own.
//
// Clause store: one word arena; a clause at reference r is
//   arena[r] aux   original: caller's clause id (or -1); learned: number of
//                  antecedents stored after the literals (0 untracked)
//   arena[r+1]     size (number of literals)
//   arena[r+2]     flags: bit 0 core mark, bit 1 learned
//   arena[r+3 ..]  literals (the first two are watched when size >= 2),
//                  then `aux` antecedent references for learned clauses.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/types.h"

namespace kis {

struct ksat_solver;
struct definition_extractor;

// Receives the clauses of a clausal core, one call per clause in core order
// (originals with learned false), each translated to the owner's literals.
class i_lemma_extractor {
public:
    virtual ~i_lemma_extractor() = default;
    virtual void on_lemma(bool learned, std::uint64_t size, const std::uint32_t* lits) = 0;
};

// Logs "tinysat fatal error: invalid API usage: %s"; the caller carries on.
void invalid_api_usage(const char* message);

struct tinysat {
    static constexpr std::uint32_t invalid = 0xFFFFFFFFu;  // no literal, clause or variable
    static constexpr std::uint32_t core_flag = 1u, learned_flag = 2u;
    static constexpr std::uint32_t header_words = 3;       // aux, size, flags

    struct var_t {
        std::uint32_t level;   // assignment level
        std::uint32_t reason;  // reason clause reference, -1 for decisions
    };
    struct link_t {
        std::uint32_t next, prev;  // queue neighbours, -1 at the ends
        std::uint64_t stamp;       // strictly increasing along the queue
    };
    static_assert(sizeof(var_t) == 8, "two words per variable");
    static_assert(sizeof(link_t) == 16, "queue link layout");

    ksat_solver* solver = nullptr;          // owner: statistics and the stop request
    std::uint8_t status = 0;                // result of the last call (0, 10, 20, 21, 101)
    bool antecedents = false;               // antecedent tracking on
    bool learned = false;                   // a learned clause exists
    std::uint32_t level = 0;                // current decision level
    std::uint32_t propagated = 0;           // trail position propagated up to
    std::int32_t unassigned = 0;            // unassigned internal variables
    std::uint32_t inconsistent = invalid;   // clause empty or false at the root
    std::uint32_t failing = invalid;        // clause refuting the failed assumptions of the last call
    std::uint64_t generator = 1;            // random state (MMIX LCG)
    std::uint64_t lits = 0;                 // internal literals (2 x internal variables)
    std::uint64_t external_vars = 0;        // entries of import_map in use
    std::uint64_t original_end = 0;         // arena size after the last original clause
    std::uint32_t queue_first = invalid, queue_last = invalid;
    std::uint64_t queue_stamp = 0;          // next stamp to hand out
    std::uint32_t queue_search = invalid;   // every variable after it in the queue is assigned
    std::uint64_t capacity = 0;             // allocated literals, a power of two
    std::vector<var_t> vars;                // per internal variable
    std::vector<link_t> links;              // per internal variable
    std::vector<std::uint8_t> marks;        // per internal variable, analysis scratch
    std::vector<std::int8_t> values;        // per internal literal: 1, -1, 0
    std::vector<bool> failed;               // per internal literal: failed assumption
    std::vector<std::uint8_t> phases;       // per internal variable: 0 positive, 1 negative
    std::vector<std::uint32_t> import_map;  // per external variable: internal variable + 1, 0 none
    std::vector<std::vector<std::uint32_t>> watches;  // per internal literal: watching clauses
    std::vector<std::uint32_t> analyzed;    // variables marked during an analysis
    std::vector<std::uint32_t> assumptions; // internal assumption literals
    std::vector<std::uint32_t> core;        // clauses of the extracted core; the root is last
    std::vector<std::uint32_t> export_buffer;  // external literals of one reported clause
    std::vector<std::uint32_t> export_map;  // per internal variable: external variable
    std::vector<std::uint32_t> clause_buffer;  // literals of the clause being built
    std::vector<std::uint32_t> arena;       // the clause store
    std::vector<std::uint32_t> resolved;    // antecedents being collected; core extraction stack
    std::vector<std::uint32_t> trail;       // assigned literals in order
    std::vector<std::uint32_t> units;       // references of all clauses of size 1
    std::uint64_t ticks_limit = ~0ull;      // decide gives up once tinysat_ticks reaches it
    std::uint64_t seed_count = 2;           // seed for the next re-seeding of generator
    bool exhausted = false;                 // a clause did not fit the arena: solve answers 101

    // A fresh instance owned by `owner`; an empty handle (logged) on failure.
    static std::shared_ptr<tinysat> tinysat_create(ksat_solver& owner);

    void clear();
    void enable_antecedent_tracking();
    void shuffle();
    void add_original_clause(std::uint32_t id, std::uint64_t size, const std::uint32_t* literals,
                             std::uint32_t except = invalid);
    void add_assumption(std::uint32_t literal);
    zk::result_status solve();
    std::int8_t model_value(std::uint32_t literal) const;
    bool try_flip(std::uint32_t literal);
    std::uint32_t extract_core(std::uint64_t* learned_count = nullptr);
    void visit_core_ids(definition_extractor& extractor);
    void visit_core_clauses(i_lemma_extractor& extractor);
    void reduce_to_core();

    // The next state of the generator (also the source of random phases).
    std::uint64_t next_random() {
        generator = generator * 6364136223846793005ull + 1442695040888963407ull;
        return generator;
    }
    std::uint32_t random_below(std::uint32_t n) {
        return static_cast<std::uint32_t>(((next_random() >> 32) * n) >> 32);
    }

    // Clause accessors.
    std::uint32_t clause_size(std::uint32_t ref) const { return arena[ref + 1]; }
    std::uint32_t clause_flags(std::uint32_t ref) const { return arena[ref + 2]; }
    bool clause_learned(std::uint32_t ref) const { return (arena[ref + 2] & learned_flag) != 0; }
    const std::uint32_t* clause_literals(std::uint32_t ref) const { return arena.data() + ref + header_words; }
    // Words of the clause at ref, antecedents included.
    std::uint64_t clause_words(std::uint32_t ref) const {
        return header_words + static_cast<std::uint64_t>(arena[ref + 1]) +
               ((arena[ref + 2] & learned_flag) ? arena[ref] : 0u);
    }

private:
    std::uint32_t new_reference(std::uint64_t words);
    zk::result_status decide();
    std::uint32_t import_literal(std::uint32_t external);
    void enlarge(std::uint32_t literal);
    void connect_clause(std::uint32_t ref);
    std::uint32_t new_learned_clause();
    void assign(std::uint32_t literal, std::uint32_t reason);
    std::uint32_t propagate_literal(std::uint32_t literal);
    std::uint32_t propagate_trail();
    zk::result_status propagate_units();
    void backtrack_to_root();
    void analyze_conflict(std::uint32_t conflict);
    void analyze_failed_assumptions();
    void derive_empty_clause(std::uint32_t conflict);
    void reset_status();
    void shuffle_queue();
    void enqueue(std::uint32_t var);
    void dequeue(std::uint32_t var);
    void unassign(std::uint32_t literal);
    void drop_root_assignments();
    bool expect_status(std::uint8_t wanted);
    std::uint32_t internal_of(std::uint32_t external) const;
    void add_ticks(std::uint64_t n);
};

}  // namespace kis

#pragma once
// LRAT checker: keeps a copy of every clause by id and checks each derived
// clause against its chain by reverse unit propagation, and deletions and
// finalizations against the stored copies. Reports by log only.
#include <cstdint>
#include <vector>

#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/proof_hash.h"

namespace cdst {

struct LratCheckerClause {
    std::uint32_t id = 0;             // clause id
    std::vector<std::int32_t> lits;   // external literals as received
    LratCheckerClause* next = nullptr;  // next in bucket or garbage list
    std::uint64_t hash = 0;           // id · nonces[id mod 4]
    bool garbage = false;             // deleted, waits in the garbage list
    bool used = false;                // antecedent in the check in progress
    bool tautological = false;        // holds l and −l
};

class LratChecker : public Observer {
public:
    LratChecker(InternalState* s, bool lrat_on, bool lrat_external_on);
    ~LratChecker() override;
    LratChecker(const LratChecker&) = delete;
    LratChecker& operator=(const LratChecker&) = delete;

    bool add_original_clause(const raw_clause& c) override;
    bool add_derived_clause(const raw_clause& c) override;  // unchecked, lrat off
    bool delete_clause(const raw_clause& c) override;
    bool finalize_clause(const raw_clause& c) override;
    // Chain check of a derived clause; stores it when the chain proves it.
    // Every chain given is checked: by propagation, and (unless the chains
    // come from the builder, `lrat_external`) as a resolution chain.
    bool add_derived_clause(const raw_clause& c, const std::vector<unsigned>& chain);
    // Every stored clause was finalized since the last call.
    bool finalize_check();

    std::uint64_t stored() const { return num_clauses; }
    std::uint64_t added = 0, original = 0, derived = 0, deleted = 0, insertions = 0, collisions = 0,
                  searches = 0, checks = 0, finalized = 0, collections = 0;  // counters

    bool log_sorted = false;  // clauses quoted in messages list their literals sorted (cdst.log_sort)

private:
    void import(const raw_clause& c);
    std::uint8_t& mark(int l) { return marks[proof_lit_index(l)]; }
    LratCheckerClause** find(std::uint32_t id);
    void insert();
    bool enlarge_clauses();
    bool check(const std::vector<unsigned>& chain);
    bool check_resolution(const std::vector<unsigned>& chain);
    bool compare_literals(LratCheckerClause* d, const char* fn, const char* msg);
    void collect_garbage();
    void error(const char* fn, const char* fmt);  // fn: the logging operation

    InternalState* internal;                 // the solver (not used for checking)
    std::uint64_t size_vars = 0;             // variable capacity; byte tables hold 2·size_vars
    std::vector<std::uint8_t> marks;         // per literal index: assignment / tautology marks
    std::vector<std::uint8_t> checked_lits;  // per literal index: literals of a deleted clause
    std::uint64_t num_clauses = 0;           // clauses in the table
    std::uint64_t num_finalized = 0;         // finalizations since the last finalize_check
    std::uint64_t num_garbage = 0;           // records on the garbage list
    std::vector<LratCheckerClause*> clauses; // buckets, 0 or a power of two
    LratCheckerClause* garbage = nullptr;    // garbage list head
    raw_clause imported;                     // literals of the event in progress
    std::uint64_t nonces[4];                 // hash multipliers
    std::uint64_t last_hash = 0;             // hash of the latest lookup or insertion
    std::uint32_t current_id = 0;            // id of the event in progress
    bool lrat;                               // chains are checked
    bool lrat_external;                      // chains come from the builder: no resolution check
    std::vector<LratCheckerClause*> used_list;  // scratch: antecedents of the current check
};

}  // namespace cdst

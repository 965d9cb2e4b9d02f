#pragma once
// Forward proof checker: keeps its own copy of the formula with a root
// assignment and two-watched-literal propagation, and checks every derived
// clause by reverse unit propagation. Reports by log only; once its formula
// is inconsistent every further event is ignored.
#include <cstdint>
#include <vector>

#include "sat/cdst/proof/proof.h"

namespace cdst {

// One heap block per clause: this header, then the literals (sorted,
// duplicate-free; [0], [1] watched), so that propagation reaches them with
// one fetch. A record made by `create` is freed by `destroy`.
struct CheckerClause {
    CheckerClause* next = nullptr;  // bucket chain or garbage list link
    std::uint64_t hash = 0;         // hash under which it was inserted
    std::uint32_t size = 0;         // literal count, 0 marks garbage
    std::uint32_t capacity = 0;     // literals allocated behind the header

    std::int32_t* lits() { return reinterpret_cast<std::int32_t*>(this + 1); }
    static CheckerClause* create(const std::int32_t* lits, std::uint32_t n);
    static void destroy(CheckerClause* c);
};
static_assert(sizeof(CheckerClause) % alignof(std::int32_t) == 0, "literals follow the header");

struct CheckerWatch {
    std::int32_t blit;       // blocking literal; the other literal of a binary clause
    std::uint32_t size;      // clause size when watched, 2 = binary
    CheckerClause* clause;   // watched clause
};

class cd_solver;

class Checker : public Observer {
public:
    explicit Checker(InternalState* s);
    ~Checker() override;
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    bool add_original_clause(const raw_clause& c) override;
    bool add_derived_clause(const raw_clause& c) override;
    bool delete_clause(const raw_clause& c) override;
    bool finalize_clause(const raw_clause&) override { return false; }

    bool is_inconsistent() const { return inconsistent; }
    // The "checker statistics" section; nothing when no clause was seen.
    void print_stats(cd_solver& solver) const;
    std::int64_t added = 0, original = 0, derived = 0, deleted = 0, assumptions = 0, propagations = 0,
                 insertions = 0, collisions = 0, searches = 0, checks = 0, collections = 0, units = 0;

    bool log_sorted = false;  // clauses quoted in messages list their literals sorted (cdst.log_sort)

private:
    friend struct CheckerTestAccess;  // the internal-error branches under test
    void import(const raw_clause& c);
    // Checked accessors: a bad literal is logged and answered with 0, a
    // dummy mark or an empty list shared by all such calls.
    signed char val(int l);
    // Unchecked value of a literal already imported (stored clauses and the
    // trail only hold such literals): propagation's hot path.
    signed char value(int l) const { return vals[std::size_t(size_vars + l)]; }
    std::uint8_t& mark(int l);
    std::vector<CheckerWatch>& watchers_of(int l);
    static std::size_t proof_index(int l) { return l < 0 ? 2 * std::size_t(-l - 1) + 1 : 2 * std::size_t(l - 1); }
    bool enlarge_vars(std::int64_t idx);
    bool enlarge_clauses();
    bool delete_clause1(CheckerClause* c);
    static std::uint64_t reduce_hash(std::uint64_t hash, std::uint64_t size);
    CheckerClause* new_clause();
    void collect_garbage_clauses();
    void assign(int l);
    bool backtrack(std::size_t p);
    bool simplify_clause();
    CheckerClause** find_clause();
    void insert_clause();
    void add_simplified_clause();
    bool propagate();
    void error(const char* fn, const char* fmt);  // fn: the logging operation

    InternalState* internal;                        // solver (not used for checking)
    std::int64_t size_vars = 0;                     // variables 1..size_vars−1 valid
    std::vector<signed char> vals;                  // value of l at size_vars + l
    std::vector<std::vector<CheckerWatch>> watchers;  // per literal index
    std::vector<std::uint8_t> marks;                // per literal index
    bool inconsistent = false;                      // formula propagates to a conflict
    std::uint64_t num_clauses = 0, num_garbage = 0; // stored / garbage records
    std::vector<CheckerClause*> clauses;            // buckets, 0 or a power of two
    CheckerClause* garbage = nullptr;               // garbage list head
    raw_clause unsimplified, simplified;            // clause of the current event
    std::vector<std::int32_t> trail;                // root assignment in order
    std::size_t next_to_propagate = 0;              // trail position
    std::uint64_t nonces[4];                        // hash multipliers
    std::uint64_t last_hash = 0;                    // hash of the current clause
    std::uint32_t current_id = 0;                   // id of the current event
    std::uint8_t dummy_mark = 0;                    // answer of mark() for a bad literal
    std::vector<CheckerWatch> no_watches;           // answer of watchers_of() for a bad literal
};

}  // namespace cdst

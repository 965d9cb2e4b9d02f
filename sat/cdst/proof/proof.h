#pragma once
// Proof events of the cdst engine and the observers that receive them.
//
// Emitting (inprocessing and search code): whenever `s.proof` is set,
//   s.emit(0, id, lits, n)   an original clause (id 1..K of the input)
//   s.emit(1, id, lits, n)   a derived clause; id = ++s.clause_id; it must
//                            follow by unit propagation from the live clauses
//                            (the chain builder finds its LRAT chain)
//   s.emit(2, id, lits, n)   a deletion, with the id and literals it was
//                            added with
// with internal literals (emit translates them). A clause changed in place
// (strengthened, shortened) is a derived copy under a new id followed by the
// deletion of the old one: use proof_replace_clause / proof_strengthen_clause /
// proof_flush_clause before the arena record is changed. Events must not nest.
// With cdst.lrat_use on and cdst.lrat_external_use off the engine supplies
// every chain: an emitter fills InternalState::lrat_chain (or Proof::chain)
// before the event; no chain builder is attached, and an event without a
// chain fails the LRAT checker. With cdst.lrat_external_use the builder
// computes every chain. The run's end goes through finish_proof.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sat/cdst/iterators.h"
#include "sat/cdst/proof/proof_hook.h"
#include "sat/cdst/search/types.h"

namespace cdst {

class InternalState;
class Checker;
class LratChecker;
class LratBuilder;
class Tracer;

// Receiver of proof events (external literals). Results are informative.
class Observer {
public:
    virtual ~Observer() = default;
    virtual bool add_original_clause(const raw_clause& c) = 0;
    virtual bool add_derived_clause(const raw_clause& c) = 0;
    virtual bool delete_clause(const raw_clause& c) = 0;
    virtual bool finalize_clause(const raw_clause& c) = 0;
    // Number of failed checks or writes this observer has logged.
    std::uint64_t failures = 0;
};

// Dispatcher of proof events to the attached observers.
class Proof : public proof_hook {
public:
    Proof(InternalState* s, bool lrat_on, bool lrat_external_on);
    ~Proof() override;

    // proof_hook events (external literals, as the engine emits them)
    void add_original_clause(const raw_clause& c) override;
    void add_derived_clause(const raw_clause& c) override;
    void delete_clause(const raw_clause& c) override;

    // Derived clause whose chain the caller supplies (antecedent ids in order).
    void add_derived_clause_with_chain(const raw_clause& c, const std::vector<unsigned>& ch);
    // Derived / deleted clause given by id and internal literals.
    void add_derived_literals(std::int32_t id, const int* lits, std::size_t n);
    void delete_literals(std::int32_t id, const int* lits, std::size_t n);
    // Events on arena clauses (internal literals, the clause's own id).
    void add_derived_clause(const Clause& c);
    void delete_clause(const Clause& c);
    // c without every occurrence of lit under a new id, then the old c
    // deleted; c takes the new id. The caller may fill `chain` first.
    void strengthen_clause(Clause& c, int lit);
    // c (already shortened) under a new id, then its old form deleted.
    void otfs_strengthen_clause(Clause& c, std::int32_t old_id, const int* old_lits, std::size_t n);
    // c without its root-false literals under a new id (chain: the units of
    // the dropped literals, then c), then the old c deleted; c takes the new id.
    void flush_clause(Clause& c);
    // Deletion / finalization of `clause` as the caller filled it.
    void delete_current_clause();
    void finalize_current_clause();
    // End of run: every live clause once, then the end of the proof.
    void finalize_clause(const raw_clause& c);
    void finalize_proof(std::int32_t empty_clause_id);

    // Sum of the failures logged by the observers (tracer included).
    std::uint64_t failures() const;

    InternalState* internal;                              // the solver (not owned)
    raw_clause clause;                                    // buffer of the event being dispatched
    std::vector<unsigned> chain;                          // LRAT chain of the derived clause in dispatch
    bool lrat;                                            // cdst.lrat_use when made
    bool lrat_external;                                   // chains come from the builder
    std::map<std::uint8_t, std::shared_ptr<Observer>> observers;  // 0 checker, 2 builder, 3 LRAT checker
    std::shared_ptr<Checker> checker;                     // forward checker or empty
    std::shared_ptr<Tracer> tracer;                       // proof file writer or empty
    std::shared_ptr<LratBuilder> lrat_builder;            // chain builder or empty
    std::shared_ptr<LratChecker> lrat_checker;            // LRAT checker or empty
    std::int32_t empty_clause_id = 0;                     // id of the empty clause (derived or given), 0 if none
    std::uint64_t engine_chains = 0;                      // derived clauses with a chain from the engine
    std::uint64_t builder_chains = 0;                     // derived clauses without a chain from the engine (the builder's, if attached)
    std::uint64_t builder_chains_in[16] = {};             // the same, per bit of the phase word set at the time

private:
    void translate(std::int32_t id, const int* lits, std::size_t n);
    void notify_derived_clause();
};

// The solver's proof object, or null when proof checking / tracing is off.
Proof* proof_of(InternalState& s);
// Makes the proof object (once) and attaches fresh checkers: the chain
// builder when chains are needed, the LRAT checker when `check_proof_lrat`,
// and always the forward checker.
void connect_proof_checkers(InternalState& s);
// Makes the proof object if needed and attaches the tracer to it.
void connect_tracer(InternalState& s, std::shared_ptr<Tracer> t);
// Ends the proof file (as below) and turns status into error (101), with a
// log line, when a checker or the proof file reported a failure. The
// checkers had their finalizations at the end of each solve.
int finish_proof(InternalState& s, int status);
// Sends every live clause, unit and the empty clause as finalization to the
// proof file's tracer, then ends the file. Nothing without a tracer.
void finalize_proof_run(InternalState& s);
// The end of one solve: every live clause, unit and the empty clause as
// finalization to the checkers (not to the proof file, which ends once, in
// finish_proof), then the LRAT checker's final count. Nothing without a proof.
void finalize_proof_observers(InternalState& s);

// Emits c's replacement by lits[0..n) (internal) under a new id, deletes the
// old c, and gives c the new id. The caller then rewrites the arena record.
void proof_replace_clause(InternalState& s, Clause* c, const int* lits, std::size_t n);
// As above, the replacement being c without every occurrence of lit.
void proof_strengthen_clause(InternalState& s, Clause* c, int lit);
// As above, the replacement being c without its literals false at the root.
void proof_flush_clause(InternalState& s, Clause* c);

}  // namespace cdst

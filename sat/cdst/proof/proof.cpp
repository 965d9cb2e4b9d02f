/*
 * Turns the solver's clause events into calls on the attached receivers, and builds compound steps
 * (strengthen, flush, replace) from an addition followed by a deletion. Events on internal
 * literals go through translate into the shared buffer `clause`; derived clauses also carry
 * `chain`, and both are emptied after dispatch, so one event must end before the next begins. The
 * checkers and the chain builder sit in `observers`, while the tracer is held apart and called
 * after them. At the end, finalize_proof_observers reports the surviving clauses to the checkers,
 * and finish_proof ends the proof file and withdraws the answer if a failure was counted.
 */
#include "sat/cdst/proof/proof.h"

#include <cstdlib>

#include "framework/logs/log.h"
#include "sat/cdst/proof/checker.h"
#include "sat/cdst/proof/checking_scope.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/lrat_builder.h"
#include "sat/cdst/proof/lrat_checker.h"
#include "sat/cdst/proof/tracer.h"

namespace cdst {

Proof::Proof(InternalState* s, bool lrat_on, bool lrat_external_on)
    : internal(s), lrat(lrat_on), lrat_external(lrat_external_on) {}

// The map shares ownership with the typed pointers, so both have to let go before this object
// holds no reference to an observer.
Proof::~Proof() {
    observers.clear();
    checker.reset();
    tracer.reset();
    lrat_builder.reset();
    lrat_checker.reset();
}

// Maps each variable through i2e and carries the sign over: with i2e[3] = 7, literal -3 becomes
// -7. It overwrites `clause` but leaves `chain` alone, so a chain filled beforehand still reaches
// notify_derived_clause.
void Proof::translate(std::int32_t id, const int* lits, std::size_t n) {
    clause.id = id;
    clause.lits.clear();
    for (std::size_t k = 0; k < n; k++) {
        const int e = internal->i2e[std::size_t(std::abs(lits[k]))];
        clause.lits.push_back(lits[k] < 0 ? -e : e);
    }
}

void Proof::add_original_clause(const raw_clause& c) {
    clause = c;
    // An empty clause of the input stays live in the observers' tables like the empty clause the
    // engine learns, so the end of the run finalizes it the same way (else the LRAT checker's count
    // of live clauses misses it and a right answer 20 is withdrawn).
    if (clause.lits.empty() && !empty_clause_id) empty_clause_id = clause.id;
    for (auto& [kind, o] : observers) o->add_original_clause(clause);
    if (tracer) tracer->add_original_clause(clause);
    clause.lits.clear();
    clause.id = 0;
}

// Dispatch order: builder (fills the chain), LRAT checker, forward checker,
// tracer; then both buffers are emptied. While the engine builds chains, a
// chain left in the engine's buffer belongs to this clause; a clause without
// one is counted (and fails the LRAT check).
void Proof::notify_derived_clause() {
    // The latest derived empty clause replaces an earlier id, whereas an original one is recorded
    // only while no id is set. The end of the run finalizes the empty clause under this id.
    if (clause.lits.empty()) empty_clause_id = clause.id;
    bool built = lrat && lrat_external;
    if (lrat && !lrat_external) {
        // A chain the caller already put in `chain` takes precedence over the engine's buffer. The
        // buffer is cleared either way, so a leftover chain cannot be taken for that of the next
        // clause.
        if (chain.empty()) chain.swap(internal->lrat_chain);
        internal->lrat_chain.clear();
        if (chain.empty()) built = true;
        else engine_chains++;
    }
    if (built) {
        builder_chains++;
        // One counter for each set bit among the low 16 of the mode word: mode 0b101 raises
        // counters 0 and 2, so the counters can add up to more than builder_chains.
        for (unsigned b = 0; b < 16; b++) builder_chains_in[b] += (internal->mode >> b) & 1u;
    }
    // The typed pointers are used instead of a loop over `observers`, because the chain has to be
    // handed along and the builder must run before the LRAT checker and the tracer read it. A
    // builder attached while lrat is off gets the clause without a chain.
    if (lrat_builder) {
        if (built) {
            lrat_builder->add_clause_get_proof(clause, chain);
        } else {
            lrat_builder->add_derived_clause(clause);
        }
    }
    if (lrat_checker) {
        if (lrat) lrat_checker->add_derived_clause(clause, chain);
        else lrat_checker->add_derived_clause(clause);
    }
    if (checker) checker->add_derived_clause(clause);
    if (tracer) {
        if (lrat) tracer->add_derived_clause(clause, chain);
        else tracer->add_derived_clause(clause);
    }
    chain.clear();
    clause.lits.clear();
    clause.id = 0;
}

void Proof::add_derived_clause(const raw_clause& c) {
    clause = c;
    notify_derived_clause();
}

void Proof::add_derived_clause_with_chain(const raw_clause& c, const std::vector<unsigned>& ch) {
    chain = ch;
    clause = c;
    notify_derived_clause();
}

void Proof::add_derived_literals(std::int32_t id, const int* lits, std::size_t n) {
    translate(id, lits, n);
    notify_derived_clause();
}

void Proof::delete_clause(const raw_clause& c) {
    clause = c;
    for (auto& [kind, o] : observers) o->delete_clause(clause);
    if (tracer) tracer->delete_clause(clause);
    clause.lits.clear();
    clause.id = 0;
}

void Proof::delete_literals(std::int32_t id, const int* lits, std::size_t n) {
    translate(id, lits, n);
    // delete_clause assigns its argument to `clause`, the very buffer translate has just filled,
    // so the event is passed as a separate copy.
    raw_clause copy = clause;
    delete_clause(copy);
}

void Proof::add_derived_clause(const Clause& c) {
    translate(c.id, c.lits(), c.size);
    notify_derived_clause();
}

void Proof::delete_clause(const Clause& c) {
    translate(c.id, c.lits(), c.size);
    delete_current_clause();
}

void Proof::delete_current_clause() {
    for (auto& [kind, o] : observers) o->delete_clause(clause);
    if (tracer) tracer->delete_clause(clause);
    clause.lits.clear();
    clause.id = 0;
}

void Proof::finalize_current_clause() {
    for (auto& [kind, o] : observers) o->finalize_clause(clause);
    if (tracer) tracer->finalize_clause(clause);
    clause.lits.clear();
    clause.id = 0;
}

// The shortened copy is announced while the old clause is still live, so its check can use the old
// one. delete_clause(c) reads c's id and literals, which is why c takes the new id last. Example:
// {1, -2, 3} under id 9 with lit = -2 adds {1, 3} under the new id, then deletes id 9.
void Proof::strengthen_clause(Clause& c, int lit) {
    clause.lits.clear();
    for (std::uint32_t k = 0; k < c.size; k++) {
        const int l = c.lits()[k];
        if (l == lit) continue;
        const int e = internal->i2e[std::size_t(std::abs(l))];
        clause.lits.push_back(l < 0 ? -e : e);
    }
    const std::int32_t nid = ++internal->clause_id;
    clause.id = nid;
    notify_derived_clause();
    delete_clause(c);
    c.id = nid;
}

// c already holds its short form here, so the deletion needs the old id and literals from the
// caller to match what the observers were given earlier.
void Proof::otfs_strengthen_clause(Clause& c, std::int32_t old_id, const int* old_lits, std::size_t n) {
    const std::int32_t nid = ++internal->clause_id;
    translate(nid, c.lits(), c.size);
    notify_derived_clause();
    translate(old_id, old_lits, n);
    delete_current_clause();
    c.id = nid;
}

void Proof::flush_clause(Clause& c) {
    ZK_LOG(zk::logs::level_type::info, zk::logs::category_type::cdst, "cdst::Proof::flush_clause",
           "PROOF flushing falsified literals in clause: %s", c.to_string());
    clause.lits.clear();
    for (std::uint32_t k = 0; k < c.size; k++) {
        const int l = c.lits()[k];
        if (internal->fixed_value(l) < 0) {
            // The unit clause that makes -l true is the antecedent that removes l. For {1, -2, 3}
            // under id 9, with 2 true at the root by unit id 4, the chain becomes 4, 9 and the new
            // clause {1, 3}.
            chain.push_back(unsigned(internal->unit_ids[vlit(-l)]));
            continue;
        }
        const int e = internal->i2e[std::size_t(std::abs(l))];
        clause.lits.push_back(l < 0 ? -e : e);
    }
    // The clause itself goes last: the units falsify its dropped literals and the negated new
    // clause falsifies the rest, so propagation ends in a conflict on it.
    chain.push_back(unsigned(c.id));
    for (unsigned id : chain)
        if (!id) {  // a root literal without unit id: the builder finds the chain
            chain.clear();
            break;
        }
    const std::int32_t nid = ++internal->clause_id;
    clause.id = nid;
    notify_derived_clause();
    delete_clause(c);
    c.id = nid;
}

void Proof::finalize_clause(const raw_clause& c) {
    clause = c;
    for (auto& [kind, o] : observers) o->finalize_clause(clause);
    if (tracer) tracer->finalize_clause(clause);
    clause.lits.clear();
    clause.id = 0;
}

// Does not send the surviving clauses itself. They must have been finalized before this call,
// because finalize_check expects every stored clause to have been finalized since its previous
// call.
void Proof::finalize_proof(std::int32_t id) {
    if (lrat_checker) {
        checking_scope timing(internal);
        lrat_checker->finalize_check();
    }
    if (tracer) tracer->finalize_proof(std::uint32_t(id));
}

// The tracer is not in `observers`, so it is added separately and no receiver is counted twice.
std::uint64_t Proof::failures() const {
    std::uint64_t n = 0;
    for (const auto& [kind, o] : observers) n += o->failures;
    if (tracer) n += tracer->failures;
    return n;
}

// Null when no hook is set, and also when the hook is some other proof_hook type. Code that must
// tell the two apart tests s.proof as well, as proof_replace_clause does.
Proof* proof_of(InternalState& s) { return dynamic_cast<Proof*>(s.proof.get()); }

namespace {
// With cdst.lrat_external_use the builder computes every chain. Otherwise,
// with cdst.lrat_use, the engine supplies every chain and no builder is
// attached: a derived clause without a chain fails the LRAT check.
Proof* create_proof(InternalState& s) {
    // An existing object is reused with the flags it was made with, so options changed later do
    // not reach it.
    if (Proof* p = proof_of(s)) return p;
    const bool lrat = s.opts.lrat_use;
    auto p = std::make_shared<Proof>(&s, lrat, s.opts.lrat_external_use);
    if (p->lrat_external) {
        p->lrat_builder = std::make_shared<LratBuilder>(&s);
        p->lrat_builder->log_sorted = s.opts.log_sort;
        // The map keys fix the order of the loops over `observers`: forward checker, builder, LRAT
        // checker.
        p->observers[2] = p->lrat_builder;
    }
    s.proof = p;
    // Non-null only when the engine has to supply the chains itself; null with LRAT off or with
    // the builder in charge.
    s.lrat_proof = lrat && !p->lrat_external ? p.get() : nullptr;
    return p.get();
}
}  // namespace

// The typed pointer and the map entry must be set together: derived clauses are dispatched through
// the pointers, while originals, deletions and finalizations go through the map.
void connect_proof_checkers(InternalState& s) {
    Proof* p = create_proof(s);
    if (s.opts.check_proof_lrat) {
        p->lrat_checker = std::make_shared<LratChecker>(&s, p->lrat, p->lrat_external);
        p->lrat_checker->log_sorted = s.opts.log_sort;
        p->observers[3] = p->lrat_checker;
    }
    p->checker = std::make_shared<Checker>(&s);
    p->checker->log_sorted = s.opts.log_sort;
    p->observers[0] = p->checker;
}

// The tracer stays out of `observers`, so finalize_proof_observers can run after a solve without
// writing finalizations to the proof file.
void connect_tracer(InternalState& s, std::shared_ptr<Tracer> t) {
    Proof* p = create_proof(s);
    p->tracer = std::move(t);
}

namespace {
// Every clause alive at the end, once: root units, stored clauses, the empty clause.
template <typename F>
void for_each_final_clause(InternalState& s, Proof* p, raw_clause& rc, F&& each) {
    for (int v = 1; v <= s.max_var; v++)
        for (int lit : {v, -v}) {
            const std::int32_t id = s.unit_ids[vlit(lit)];
            // Of v and -v, only a literal that is true at the root and has a unit id is sent. `rc`
            // is refilled for each clause, so the callback must not keep a reference to it.
            if (!id || s.fixed_value(lit) <= 0) continue;
            rc.id = id;
            rc.lits.assign(1, lit < 0 ? -s.i2e[std::size_t(v)] : s.i2e[std::size_t(v)]);
            each(rc);
        }
    for (cref r : s.clauses) {
        const Clause* c = s.cl(r);
        if (!c->in_proof()) continue;
        rc.id = c->id;
        rc.lits.clear();
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            const int e = s.i2e[std::size_t(std::abs(l))];
            rc.lits.push_back(l < 0 ? -e : e);
        }
        each(rc);
    }
    if (p->empty_clause_id) {
        rc.id = p->empty_clause_id;
        rc.lits.clear();
        each(rc);
    }
}
}  // namespace

void finalize_proof_run(InternalState& s) {
    Proof* p = proof_of(s);
    if (!p || !p->tracer) return;
    raw_clause rc;
    for_each_final_clause(s, p, rc, [&](const raw_clause& c) { p->tracer->finalize_clause(c); });
    p->tracer->finalize_proof(std::uint32_t(p->empty_clause_id));
}

void finalize_proof_observers(InternalState& s) {
    Proof* p = proof_of(s);
    if (!p) return;
    ZK_LOG(zk::logs::level_type::info, zk::logs::category_type::cdst, "cdst::InternalState::finalize",
           "finalizing (vars = %d)", s.external ? s.external->max_var : s.max_var);
    raw_clause rc;
    for_each_final_clause(s, p, rc, [&](const raw_clause& c) {
        for (auto& [kind, o] : p->observers) o->finalize_clause(c);
    });
    // The final check comes after all finalizations, since it compares the stored clauses with
    // those finalized.
    if (p->lrat_checker) {
        checking_scope timing(&s);
        p->lrat_checker->finalize_check();
    }
}

int finish_proof(InternalState& s, int status) {
    Proof* p = proof_of(s);
    if (!p) return status;
    // The file is ended before the failures are summed, so an error in the last writes or in the
    // flush still withdraws the result.
    finalize_proof_run(s);
    const std::uint64_t n = p->failures();
    if (!n) return status;
    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::cdst, "cdst::finish_proof",
           "Proof check or proof output failed (%zd errors); result %d withdrawn", std::size_t(n), status);
    return int(zk::result_status::error);
}

// Without a hook nothing happens and c keeps its id. Otherwise the addition precedes the deletion,
// so the old clause is still live when the new one is checked. c must still hold its old literals,
// because the deletion reads them. A hook other than Proof gets the same two events through emit.
void proof_replace_clause(InternalState& s, Clause* c, const int* lits, std::size_t n) {
    if (!s.proof) return;
    Proof* p = proof_of(s);
    const std::int32_t nid = ++s.clause_id;
    if (p) {
        p->add_derived_literals(nid, lits, n);
        p->delete_literals(c->id, c->lits(), c->size);
    } else {
        s.emit(1, nid, lits, n);
        s.emit(2, c->id, c->lits(), c->size);
    }
    c->id = nid;
}

void proof_strengthen_clause(InternalState& s, Clause* c, int lit) {
    if (Proof* p = proof_of(s)) return p->strengthen_clause(*c, lit);
    // The shortened literals go into their own vector because proof_replace_clause still needs c's
    // full literals for the deletion.
    std::vector<int> kept;
    kept.reserve(c->size);
    for (std::uint32_t k = 0; k < c->size; k++)
        if (c->lits()[k] != lit) kept.push_back(c->lits()[k]);
    proof_replace_clause(s, c, kept.data(), kept.size());
}

void proof_flush_clause(InternalState& s, Clause* c) {
    if (Proof* p = proof_of(s)) return p->flush_clause(*c);
    std::vector<int> kept;
    kept.reserve(c->size);
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int l = c->lits()[k];
        // Literals true or unassigned at the root stay. Unlike Proof::flush_clause, this path
        // collects no chain of unit ids.
        if (s.fixed_value(l) >= 0) kept.push_back(l);
    }
    proof_replace_clause(s, c, kept.data(), kept.size());
}

}  // namespace cdst

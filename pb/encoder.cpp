/*
 * Supplies the fallbacks for encoders without incremental support, which add nothing and estimate
 * -1, and the bound updates of two simple incremental states.
 */
#include "pb/encoder.h"

#include "pb/inc_pb_constraint.h"

void Encoder::encode_inc(const std::shared_ptr<IncSimplePBConstraint>&, ClauseDatabase&, AuxVarManager&) {}

std::int64_t Encoder::estimate_clauses_inc(const SimplePBConstraint&) { return -1; }

// The bound is not looked at: the clause of all literals demands one true literal whatever its
// value.
void AMOIncrementalData::encode_new_geq(std::int64_t, ClauseDatabase& db, AuxVarManager&,
                                        std::vector<std::int32_t> conditionals) {
    ConditionalScope scope(db, conditionals);
    db.add_clause(literals);
}

void AMOIncrementalData::encode_new_leq(std::int64_t, ClauseDatabase&, AuxVarManager&, std::vector<std::int32_t>) {}

// The sum counts as 0 here, so a bound of 1 is a contradiction and a bound of 0 adds nothing.
void IncrementalDontCare::encode_new_geq(std::int64_t bound, ClauseDatabase& db, AuxVarManager&,
                                         std::vector<std::int32_t> conditionals) {
    ConditionalScope scope(db, conditionals);
    if (bound > 0) db.add_unsat();
}

void IncrementalDontCare::encode_new_leq(std::int64_t bound, ClauseDatabase& db, AuxVarManager&,
                                         std::vector<std::int32_t> conditionals) {
    ConditionalScope scope(db, conditionals);
    if (bound < 0) db.add_unsat();
}

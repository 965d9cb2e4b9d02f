/*
 * Tightens the bounds of constraints that are already encoded. The outer class keeps bounds in the
 * caller's terms and picks the part that holds the requested side, negating the bound when that
 * part holds the negated sum. The part adds its offset and then settles the bound without clauses,
 * adds a contradiction or unit clauses, or passes it to the attached encoder state. A first
 * encoding must therefore have supplied the part, and for most bounds its incremental data, before
 * any tightening.
 */
#include "pb/inc_pb_constraint.h"

#include <cstdio>
#include <limits>

namespace {
// Clamps instead of wrapping. Overflow needs two operands of the same sign, so the sign of b alone
// tells which end was passed.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}
// The minimum has no positive counterpart in 64 bits, so it maps to the maximum.
std::int64_t saturating_neg(std::int64_t a) {
    return a == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -a;
}
}  // namespace

// The encoder state is shared, not cloned: a copy and its source tighten through the same
// incremental_data object.
IncSimplePBConstraint::IncSimplePBConstraint(const IncSimplePBConstraint& o)
    : SimplePBConstraint(o),
      bound_offset(o.bound_offset),
      init_leq(o.init_leq),
      init_geq(o.geq),
      incremental_data(o.incremental_data) {}

// The single bound is taken as the upper one; with a lower bound of 0, encode_new_geq treats every
// shifted bound up to 0 as already met.
IncSimplePBConstraint::IncSimplePBConstraint(std::int64_t max_sum_, std::int64_t max_weight_,
                                             std::int64_t bound_offset_, PBTYPE type_,
                                             std::vector<PBL::WeightedLit> lits, PBL::Comparator comp,
                                             std::int64_t bound)
    : SimplePBConstraint(max_sum_, max_weight_, type_, std::move(lits), comp, bound),
      bound_offset(bound_offset_),
      init_leq(bound),
      init_geq(0) {}

IncSimplePBConstraint::IncSimplePBConstraint(std::int64_t max_sum_, std::int64_t max_weight_,
                                             std::int64_t bound_offset_, PBTYPE type_,
                                             std::vector<PBL::WeightedLit> lits, PBL::Comparator comp,
                                             std::int64_t leq_, std::int64_t geq_)
    : SimplePBConstraint(max_sum_, max_weight_, type_, std::move(lits), comp, leq_, geq_),
      bound_offset(bound_offset_),
      init_leq(leq_),
      init_geq(geq_) {}

void IncSimplePBConstraint::add_unsat_under_conditionals(ClauseDatabase& db) const {
    ConditionalScope scope(db, conditionals);
    db.add_unsat();
}

namespace {
bool report_no_encoding() {
    PBL::log_e("c [PBL] error: incremental constraint has no encoding to tighten");
    return false;
}
}  // namespace

// Works on the shifted bound b. With bound_offset 3, init_leq 7 and geq 0, a bound of 4 gives b =
// 7 and adds nothing, 2 gives 5 and goes to the encoder state, -3 gives 0 and forces the literals
// false, and -4 gives -1, a contradiction.
bool IncSimplePBConstraint::encode_new_leq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars) {
    const std::int64_t b = saturating_add(bound, bound_offset);
    if (b >= init_leq) {
        leq = init_leq;
        return true;
    }
    // A normalised sum can't fall below 0, and an upper bound under the current lower bound leaves
    // no value at all.
    if (b < 0 || b < geq) {
        leq = b;
        add_unsat_under_conditionals(db);
        return true;
    }
    if (b != 0) {
        // Tested before leq is written, so a refused bound leaves the old one in place.
        if (!incremental_data) return report_no_encoding();
        leq = b;
        incremental_data->encode_new_leq(b, db, aux_vars, conditionals);
        return true;
    }
    leq = b;
    // A sum of at most 0 needs no encoder state: one unit clause per literal makes each of them
    // false.
    for (const auto& t : weighted_literals) {
        ConditionalScope scope(db, conditionals);
        std::vector<std::int32_t> unit;
        if (t.lit != 0) unit.push_back(-t.lit);
        db.add_clause(unit);
    }
    return true;
}

// Mirror of encode_new_leq. A bound above leq is a contradiction, and one of 0 or less is only
// recorded, because a normalised sum always reaches it; what remains needs the encoder state.
bool IncSimplePBConstraint::encode_new_geq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars) {
    const std::int64_t b = saturating_add(bound, bound_offset);
    if (init_geq >= b) {
        geq = init_geq;
        return true;
    }
    if (leq < b) {
        geq = b;
        add_unsat_under_conditionals(db);
        return true;
    }
    if (b <= 0) {
        geq = b;
        return true;
    }
    if (!incremental_data) return report_no_encoding();
    geq = b;
    incremental_data->encode_new_geq(b, db, aux_vars, conditionals);
    return true;
}

IncPBConstraint::IncPBConstraint(std::vector<PBL::WeightedLit> lits, PBL::Comparator comp, std::int64_t bound)
    : weighted_literals(std::move(lits)), comparator(comp) {
    // Only the given side is stored, and the other keeps its default 0, which here means no bound
    // rather than a bound of 0. Any comparator but LEQ stores the value as the lower bound.
    if (comp == PBL::LEQ) {
        leq = init_leq = bound;
    } else {
        geq = init_geq = bound;
    }
}

IncPBConstraint::IncPBConstraint(std::vector<PBL::WeightedLit> lits, PBL::Comparator comp, std::int64_t leq_,
                                 std::int64_t geq_)
    : leq(leq_), geq(geq_), init_leq(leq_), init_geq(geq_), weighted_literals(std::move(lits)), comparator(comp) {}

// The result starts from the current bound, not the initial one, and carries neither conditionals
// nor encoded parts.
IncPBConstraint IncPBConstraint::get_leq_constraint() const {
    IncPBConstraint c(weighted_literals, PBL::LEQ, leq);
    return c;
}

IncPBConstraint IncPBConstraint::get_geq_constraint() const {
    IncPBConstraint c(weighted_literals, PBL::GEQ, geq);
    return c;
}

PBL::PBConstraint IncPBConstraint::get_non_inc_constraint() const {
    if (comparator == PBL::LEQ) return PBL::PBConstraint(weighted_literals, PBL::LEQ, leq);
    if (comparator == PBL::GEQ) return PBL::PBConstraint(weighted_literals, PBL::GEQ, geq);
    return PBL::PBConstraint(weighted_literals, comparator, leq, geq);
}

namespace {
bool report_not_encoded() {
    PBL::log_e("c [PBL] error: incremental constraint was not encoded before tightening");
    return false;
}
}  // namespace

// The side a one-sided constraint was created without is unbounded, not 0: any bound on it
// is a tightening (the part itself drops one that no assignment can violate).
bool IncPBConstraint::encode_new_leq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (bound >= init_leq && (split_sides || comparator != PBL::GEQ)) return true;
    const auto& part = split_sides ? leq_inc_simple_pb_constraint : inc_simple_pb_constraint;
    if (!part) return report_not_encoded();
    leq = bound;
    // sum <= k is the same as -sum >= -k. If the part has offset 5, a new upper bound of 3 arrives
    // as -3 and becomes a lower bound of 2 on the part's own sum.
    if (!split_sides && comparator == PBL::GEQ)
        return part->encode_new_geq(saturating_neg(bound), db, aux_vars);  // the part holds the negated sum
    return part->encode_new_leq(bound, db, aux_vars);
}

bool IncPBConstraint::encode_new_geq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (init_geq >= bound && (split_sides || comparator != PBL::LEQ)) return true;
    const auto& part = split_sides ? geq_inc_simple_pb_constraint : inc_simple_pb_constraint;
    if (!part) return report_not_encoded();
    geq = bound;
    // The lower part holds negated weights, so a lower bound becomes an upper one: sum >= 4 turns
    // into -sum <= -4.
    if (split_sides) return part->encode_new_leq(saturating_neg(bound), db, aux_vars);
    if (comparator == PBL::BOTH || comparator == PBL::LEQ)
        return part->encode_new_geq(bound, db, aux_vars);  // the part holds the sum itself
    return part->encode_new_leq(saturating_neg(bound), db, aux_vars);
}

void IncPBConstraint::print() const {
    PBL::PBConstraint c = get_non_inc_constraint();
    // get_non_inc_constraint leaves the conditionals out, so they are added for the printed text.
    c.conditionals = conditionals;
    PBL::log_i(c.print_text());
}

// Appends to out without clearing it, as to_full_string does; the longest entry takes 37
// characters and fits the buffer.
void IncPBConstraint::to_string(std::string& out) const {
    char buf[64];
    for (const auto& t : weighted_literals) {
        std::snprintf(buf, sizeof buf, "[%d, %lld]  ", t.lit, static_cast<long long>(t.weight));
        out += buf;
    }
}

// For 2 x1 + 3 -x2 <= 4 this appends "2 x1, +3 -x2, =< 4,"; a conditional 5 puts "[5,] => " in
// front. A constraint without literals gives TRUE whatever its bounds and conditionals are.
void IncPBConstraint::to_full_string(std::string& out) const {
    if (weighted_literals.empty()) {
        out += "TRUE";
        return;
    }
    char buf[121];
    if (!conditionals.empty()) {
        out += "[";
        for (auto c : conditionals) {
            std::snprintf(buf, sizeof buf, "%d,", c);
            out += buf;
        }
        out += "] => ";
    }
    for (std::size_t i = 0; i < weighted_literals.size(); ++i) {
        const auto& t = weighted_literals[i];
        if (t.lit < 0)
            std::snprintf(buf, sizeof buf, "%lld -x%d,", static_cast<long long>(t.weight), -t.lit);
        else
            std::snprintf(buf, sizeof buf, "%lld x%d,", static_cast<long long>(t.weight), t.lit);
        out += buf;
        if (i + 1 < weighted_literals.size()) out += " +";
    }
    if (comparator == PBL::LEQ)
        std::snprintf(buf, sizeof buf, " =< %lld,", static_cast<long long>(leq));
    else if (comparator == PBL::GEQ)
        std::snprintf(buf, sizeof buf, " >= %lld,", static_cast<long long>(geq));
    else
        std::snprintf(buf, sizeof buf, " >= %lld  =< %lld,", static_cast<long long>(geq), static_cast<long long>(leq));
    out += buf;
}

/*
 * Encodes a weighted sum with a table of counter variables, one row per term and one column per
 * value up to leq. encode_counter first adds the clauses that define the table and then, inside
 * the conditional scope, those that impose the bounds. encode_inc runs the same code with a flag
 * set that makes it keep the last row, and later bounds then take a single clause on that row.
 */
#include "pb/encoders/swc.h"

#include "pb/inc_pb_constraint.h"

void SWC_Encoder::encode_counter(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars,
                                 bool both) {
    // The incremental data can later force a lower bound, which needs the clauses from counter
    // back to inputs as well.
    both = both || c.comparator == PBL::BOTH || incremental_mode_;
    const auto n = static_cast<std::int64_t>(c.weighted_literals.size());
    const std::int64_t k = c.leq;
    if (n == 0 || k <= 0) return;
    // s[(i-1)*k + (j-1)] = s(i, j), 1-based i and j.
    std::vector<std::int32_t> s(static_cast<std::size_t>(n * k));
    for (auto& v : s) v = aux_vars.get_variable();
    auto S = [&](std::int64_t i, std::int64_t j) { return s[static_cast<std::size_t>((i - 1) * k + (j - 1))]; };
    auto x = [&](std::int64_t i) { return c.weighted_literals[static_cast<std::size_t>(i - 1)].lit; };
    auto w = [&](std::int64_t i) { return c.weighted_literals[static_cast<std::size_t>(i - 1)].weight; };
    for (std::int64_t i = 2; i <= n; ++i)
        for (std::int64_t j = 1; j <= k; ++j) db.add_clause({-S(i - 1, j), S(i, j)});
    // Relies on weights between 1 and k, as rows have k columns and S does not check its indices.
    for (std::int64_t i = 1; i <= n; ++i)
        for (std::int64_t j = 1; j <= w(i); ++j) db.add_clause({-x(i), S(i, j)});
    // Adds w(i) to an earlier sum of at least j. With k = 5 and w(i) = 2, j stops at 3 so that j +
    // w(i) stays in the row.
    for (std::int64_t i = 2; i <= n; ++i)
        for (std::int64_t j = 1; j <= k - w(i); ++j) db.add_clause({-S(i - 1, j), -x(i), S(i, j + w(i))});
    if (both) {
        // Reverse direction: without x(i), a sum of at least j must already have been reached one
        // row earlier.
        for (std::int64_t i = 2; i <= n; ++i)
            for (std::int64_t j = 1; j <= k; ++j) db.add_clause({-S(i, j), x(i), S(i - 1, j)});
        // If row i - 1 has not reached j, it must at least have reached j - w(i), the most that
        // term i can make up for.
        for (std::int64_t i = 2; i <= n; ++i)
            for (std::int64_t j = w(i) + 1; j <= k; ++j) db.add_clause({-S(i, j), S(i - 1, j), S(i - 1, j - w(i))});
        for (std::int64_t j = 1; j <= w(1); ++j) db.add_clause({-S(1, j), x(1)});
    }
    // The first term alone cannot exceed its own weight.
    for (std::int64_t j = w(1) + 1; j <= k; ++j) db.add_clause({-S(1, j)});
    if (incremental_mode_) {
        outputs_.clear();
        for (std::int64_t j = 1; j <= k; ++j) outputs_.push_back(S(n, j));
    }
    ConditionalScope scope(db, c.conditionals);
    // Forbids going past k: with k = 5 and w(i) = 2, a sum of 4 before term i excludes x(i). Row 1
    // needs no such clause because w(1) is at most k.
    for (std::int64_t i = 2; i <= n; ++i) db.add_clause({-S(i - 1, k + 1 - w(i)), -x(i)});
    if (c.comparator == PBL::BOTH)
        for (std::int64_t j = 1; j <= c.geq && j <= k; ++j) db.add_clause({S(n, j)});
}

void SWC_Encoder::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    if (config->print_used_encodings) PBL::log_i("c encode with SWC");
    encode_counter(c, db, aux_vars, false);
}

void SWC_Encoder::encode_inc(const std::shared_ptr<IncSimplePBConstraint>& c, ClauseDatabase& db,
                             AuxVarManager& aux_vars) {
    if (config->print_used_encodings) PBL::log_i("c encode incremental with SWC");
    // The flag must be set during the call, as encode_counter fills outputs_ only then.
    incremental_mode_ = true;
    outputs_.clear();
    encode_counter(*c, db, aux_vars, true);
    incremental_mode_ = false;
    c->set_incremental_data(std::make_shared<SWCIncData>(outputs_));
    outputs_.clear();
}

namespace {
// n * f * leq, saturated at the largest int64.
std::int64_t product_estimate(std::int64_t n, std::int64_t f, std::int64_t leq) {
    // The 128-bit product avoids wrapping before the clamp.
    const __int128 p = static_cast<__int128>(n) * f * leq;
    return p > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(p);
}
}  // namespace

std::int64_t SWC_Encoder::estimate_clauses(const SimplePBConstraint& c) {
    // Two clauses per table cell for one direction, four for both.
    return product_estimate(static_cast<std::int64_t>(c.weighted_literals.size()), c.comparator == PBL::BOTH ? 4 : 2,
                            c.leq);
}

std::int64_t SWC_Encoder::estimate_clauses_inc(const SimplePBConstraint& c) {
    return product_estimate(static_cast<std::int64_t>(c.weighted_literals.size()), 4, c.leq);
}

void SWC_Encoder::SWCIncData::encode_new_geq(std::int64_t g, ClauseDatabase& db, AuxVarManager&,
                                             std::vector<std::int32_t> conditionals) {
    ConditionalScope scope(db, conditionals);
    if (g <= 0) return;
    // The counter stops at the original leq, so a larger lower bound cannot be met.
    if (g > static_cast<std::int64_t>(outputs.size())) {
        db.add_unsat();
        return;
    }
    db.add_clause({outputs[static_cast<std::size_t>(g - 1)]});
}

void SWC_Encoder::SWCIncData::encode_new_leq(std::int64_t l, ClauseDatabase& db, AuxVarManager&,
                                             std::vector<std::int32_t> conditionals) {
    ConditionalScope scope(db, conditionals);
    // outputs[l] means the sum is at least l + 1. Bounds at or above the row length add nothing to
    // the limit already encoded.
    if (l >= 0 && l < static_cast<std::int64_t>(outputs.size())) db.add_clause({-outputs[static_cast<std::size_t>(l)]});
}

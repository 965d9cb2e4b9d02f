/*
 * Halves the literals recursively, adding a fresh variable to the left half and its negation to
 * the right. A true literal on the left forces v false, so -v is true and rules out the whole
 * right half; the other side works the same way.
 */
#include "pb/encoders/nested_amo_encoder.h"

#include "pb/encoders/amo_common.h"

using namespace amo_detail;

void AMO_Encoder::encode_nested(std::vector<std::int32_t> lits, ClauseDatabase& db, AuxVarManager& aux_vars) {
    // Splitting four literals would give two groups of three with 3 clauses each, no fewer than
    // the 6 pairs.
    if (lits.size() <= 4) {
        pairwise_amo(lits, db);
        return;
    }
    const std::size_t half = lits.size() / 2;
    std::vector<std::int32_t> left(lits.begin(), lits.begin() + static_cast<std::ptrdiff_t>(half));
    std::vector<std::int32_t> right(lits.begin() + static_cast<std::ptrdiff_t>(half), lits.end());
    const std::int32_t v = aux_vars.get_variable();
    left.push_back(v);
    right.push_back(-v);
    encode_nested(std::move(left), db, aux_vars);
    encode_nested(std::move(right), db, aux_vars);
}

void AMO_Encoder::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    amo_frame(c, db, *config, "c encode with nested amo encoder", literals_, false,
              [&] { encode_nested(literals_, db, aux_vars); });
}

static std::int64_t nested_estimate(std::int64_t n) {
    if (n <= 1) return 0;
    if (n == 2) return 1;
    if (n == 3) return 3;
    if (n == 4) return 6;
    // Follows the same split, with 1 for the joining variable: n = 6 gives two groups of 4 and 12
    // clauses, against 15 pairs.
    return nested_estimate(n / 2 + 1) + nested_estimate((n + 1) / 2 + 1);
}

std::int64_t AMO_Encoder::estimate_clauses(const SimplePBConstraint& c) {
    return nested_estimate(static_cast<std::int64_t>(c.weighted_literals.size()));
}

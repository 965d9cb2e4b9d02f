/*
 * Passes the literals straight to pairwise_amo and uses no auxiliary variables.
 */
#include "pb/encoders/pairwise_amo_encoder.h"

#include "pb/encoders/amo_common.h"

using namespace amo_detail;

void Naive_amo_encoder::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager&) {
    amo_frame(c, db, *config, "c encode with naive amo encoder", literals_, false,
              [&] { pairwise_amo(literals_, db); });
}

std::int64_t Naive_amo_encoder::estimate_clauses(const SimplePBConstraint& c) {
    // The formula is n(n + 1)/2, so it stays above the number of pairs: 10 against 6 for n = 4.
    const double n = static_cast<double>(c.weighted_literals.size());
    return static_cast<std::int64_t>((n * n + n) * 0.5);
}

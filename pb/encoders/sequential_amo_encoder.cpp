/*
 * Links the literals by a chain of variables that turns true at the first true literal and stays
 * true, which forbids every later literal.
 */
#include "pb/encoders/sequential_amo_encoder.h"

#include "pb/encoders/amo_common.h"

using namespace amo_detail;

void BDD_Seq_Amo::encode(const SimplePBConstraint& c, ClauseDatabase& db, AuxVarManager& aux_vars) {
    amo_frame(c, db, *config, "c encode with BDD Seq Amo", literals_, false, [&] {
        const std::size_t n = literals_.size();
        if (n <= 1) return;
        chain_.clear();
        for (std::size_t i = 0; i + 1 < n; ++i) chain_.push_back(aux_vars.get_variable());
        // Stops before the last link, which has no successor; the two clauses after the loop close
        // it. That makes 3(n - 2) + 2 clauses, or 8 for n = 4.
        for (std::size_t i = 0; i + 3 <= n; ++i) {
            db.add_clause({chain_[i], -literals_[i]});
            db.add_clause({-chain_[i], chain_[i + 1]});
            db.add_clause({-chain_[i], -literals_[i + 1]});
        }
        db.add_clause({chain_[n - 2], -literals_[n - 2]});
        db.add_clause({-chain_[n - 2], -literals_[n - 1]});
    });
}

std::int64_t BDD_Seq_Amo::estimate_clauses(const SimplePBConstraint& c) {
    return 3 * static_cast<std::int64_t>(c.weighted_literals.size()) - 4;
}

/*
 * Adds n(n-1)/2 binary clauses for n literals, none for zero or one.
 */
#include "pb/encoders/amo_common.h"

void pairwise_amo(const std::vector<std::int32_t>& lits, ClauseDatabase& db) {
    for (std::size_t i = 0; i + 1 < lits.size(); ++i)
        for (std::size_t j = i + 1; j < lits.size(); ++j) db.add_clause({-lits[i], -lits[j]});
}

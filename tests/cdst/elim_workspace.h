#pragma once
// The workspace of an elimination round built the way a round connects it,
// for tests that call the round's operations one by one.
#include <cstdlib>

#include "sat/cdst/inprocess/elim.h"
#include "sat/cdst/internal.h"

namespace cdst_test {

// The occurrence lists and counts of the active variables over the
// irredundant clauses of `in`, watches off, an empty schedule.
inline void connect_workspace(cdst::ElimWorkspace& ws, cdst::InternalState& in) {
    const std::size_t n = 2 * (std::size_t(in.max_var) + 1);
    ws.counts.assign(n, 0);
    ws.occs.assign(n, {});
    for (cdst::cref r : in.clauses) {
        const cdst::Clause* c = in.cl(r);
        if (c->garbage() || c->redundant()) continue;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            if (!in.active(std::abs(l))) continue;
            ws.counts[cdst::vlit(l)]++;
            ws.occs[cdst::vlit(l)].push_back(r);
        }
    }
    for (auto& w : in.watches) w.clear();
}

}  // namespace cdst_test

// Unit propagation driven by hand on formulas whose watch lists are long
// (a few literals occur in most clauses): after every propagation the
// assignment is checked against the clauses themselves (a conflict clause
// has every literal false; without a conflict no clause is false and none is
// left with one open literal and the rest false), and every clause is
// watched exactly by its first two literals. A walk that stops at a conflict
// part-way through a list must keep the entries it did not reach.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cnf_oracle.h"
#include "sat/cdst/internal.h"

using namespace cdst_test;

namespace {
// Each clause of the store appears once in the list of each of its first two
// literals and in no other list; a message for the first clause that does not.
std::string watch_fault(cdst::InternalState& in) {
    std::vector<int> count(in.arena.size(), 0);
    for (int v = 1; v <= in.max_var; v++)
        for (int lit : {v, -v})
            for (const cdst::Watch& w : in.watches[cdst::vlit(lit)]) {
                const cdst::Clause* c = in.cl(w.clause());
                if (c->garbage()) continue;
                if (c->lits()[0] != lit && c->lits()[1] != lit)
                    return "clause " + std::to_string(c->id) + " in the list of " + std::to_string(lit) +
                           ", not one of its watched literals";
                if (w.binary() != (c->size == 2))
                    return "clause " + std::to_string(c->id) + ": binary flag does not match its size";
                count[w.clause()]++;
            }
    for (cdst::cref r : in.clauses) {
        const cdst::Clause* c = in.cl(r);
        if (c->garbage()) continue;
        if (count[r] != 2)
            return "clause " + std::to_string(c->id) + " has " + std::to_string(count[r]) + " watch entries";
    }
    return "";
}

// The assignment against the clauses: "" when it is what propagation must
// leave (no_conflict), or when the conflict clause is false (otherwise).
std::string assignment_fault(cdst::InternalState& in, bool no_conflict) {
    if (!no_conflict) {
        const cdst::Clause* c = in.cl(in.conflict);
        for (std::uint32_t k = 0; k < c->size; k++)
            if (in.vals[c->lits()[k]] >= 0) return "the conflict clause has a literal not false";
        return "";
    }
    for (cdst::cref r : in.clauses) {
        const cdst::Clause* c = in.cl(r);
        if (c->garbage()) continue;
        int open = 0;
        bool sat = false;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const std::int8_t v = in.vals[c->lits()[k]];
            sat |= v > 0;
            open += v == 0;
        }
        if (sat) continue;
        if (open == 0) return "clause " + std::to_string(c->id) + " is false without a conflict";
        if (open == 1) return "clause " + std::to_string(c->id) + " is unit but its literal was not assigned";
    }
    return "";
}

// Clauses of 3 to 7 literals over `vars` variables; most contain variable 1
// or 2, so that the lists of those four literals hold dozens of entries (far
// beyond the few places the walk fetches ahead), and a few binary clauses.
formula crowded_lists(int vars, int clauses, std::uint32_t seed) {
    std::mt19937 g(seed);
    formula f{vars, {}};
    for (int i = 0; i < clauses; i++) {
        std::vector<int> c;
        const int size = i % 9 == 0 ? 2 : 3 + int(g() % 5);
        if (g() % 4 != 0) c.push_back((g() & 1 ? 1 : -1) * int(1 + g() % 2));
        while (int(c.size()) < size) {
            const int v = 1 + int(g() % unsigned(vars));
            bool dup = false;
            for (int l : c) dup |= std::abs(l) == v;
            if (!dup) c.push_back(g() & 1 ? v : -v);
        }
        f.clauses.push_back(c);
    }
    return f;
}
}  // namespace

// Random decisions, a propagation after each, until a conflict or a full
// assignment; then back to the root and again, on several formulas: every
// propagation leaves the assignment and the watches as they must be.
TEST(CdstWatchWalk, LongListsKeepTheirWatchesAndPropagateFully) {
    int conflicts = 0, full = 0;
    for (std::uint32_t seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        cdst::cd_solver s(cdst::options::defaults());
        s.init();
        // dense formulas end most rounds in a conflict, sparse ones in a model
        const formula f = crowded_lists(14, seed % 2 ? 160 : 50, seed);
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_EQ(watch_fault(in), "");
        std::mt19937 g(seed * 7919u);
        for (int round = 0; round < 40 && !in.unsat; round++) {
            bool ok = in.propagate();
            ASSERT_EQ(assignment_fault(in, ok), "") << "round " << round << " at the root";
            ASSERT_EQ(watch_fault(in), "") << "round " << round << " at the root";
            if (!ok) break;  // unsatisfiable at the root
            for (;;) {
                std::vector<int> open;
                for (int v = 1; v <= in.max_var; v++)
                    if (!in.vals[v]) open.push_back(v);
                if (open.empty()) {
                    full++;
                    break;
                }
                const int v = open[g() % open.size()];
                in.assign_decision(g() & 1 ? v : -v);
                ok = in.propagate();
                ASSERT_EQ(assignment_fault(in, ok), "") << "round " << round << " level " << in.level();
                ASSERT_EQ(watch_fault(in), "") << "round " << round << " level " << in.level();
                if (!ok) {
                    conflicts++;
                    break;
                }
            }
            in.conflict = cdst::k_no_reason;
            in.backtrack(0);
        }
    }
    // the walks met conflicts part-way through long lists, and full assignments
    EXPECT_GT(conflicts, 100);
    EXPECT_GT(full, 0);
}

// Gate detection and instantiation inside an elimination round, on small
// fixtures whose expected clauses, counters and proof steps are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sat/cdst/cd_solver.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/inprocess/elim.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/tracer.h"
#include "tests/cdst/cnf_oracle.h"
#include "tests/cdst/elim_workspace.h"
#include "tests/cdst/proof_test_util.h"
#include "tests/cdst/traced_load.h"

namespace {

using namespace cdst_test;

cdst::options lrat_options() {
    cdst::options o = cdst::options::defaults();
    o.check_internal = o.check_proof = true;
    o.lrat_use = true;
    return o;
}

int ilit(cdst::InternalState& in, int e) {
    const int i = in.external->e2i[std::size_t(std::abs(e))];
    return e < 0 ? -i : i;
}

// The live clause with exactly these external literals (any order), or none.
cdst::cref find_clause(cdst::InternalState& in, std::vector<int> lits) {
    std::sort(lits.begin(), lits.end());
    for (cdst::cref r : in.clauses) {
        if (in.cl(r)->garbage()) continue;
        std::vector<int> have = external_literals(in, r);
        std::sort(have.begin(), have.end());
        if (have == lits) return r;
    }
    return cdst::k_no_reason;
}

// The hints of the text-LRAT addition of exactly these literals, or {-1}.
std::vector<long> hints_of(const std::string& proof, std::vector<int> lits) {
    std::sort(lits.begin(), lits.end());
    std::istringstream in(proof);
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        long id = 0;
        std::string tok;
        if (!(ls >> id >> tok) || tok == "d") continue;
        std::vector<int> have;
        for (long x = std::stol(tok); x != 0; ls >> x) have.push_back(int(x));
        std::sort(have.begin(), have.end());
        if (have != lits) continue;
        std::vector<long> hints;
        for (long x; ls >> x && x != 0;) hints.push_back(x);
        return hints;
    }
    return {-1};
}

}  // namespace

// Trying (1, (1 2 3)) beside (-1 4): assuming 1, -2, -3 propagates 4; with
// (-4 2 3) that conflicts and (1 2 3) becomes (2 3) in its own record, with
// the chain (1 2 3), (-1 4), (-4 2 3); without it only the clause's flag
// changes. Either way the trial runs on its own propagation: the search's
// propagation and conflict counts, saved phases, trail and level stay, and
// only the literals taken from the trial trail count as propagated.
TEST(CdstInstantiate, TrialLeavesTheSearchAloneAndShortensInPlace) {
    struct row {
        const char* name;
        bool conflict;
        std::int64_t propagated;  // trial literals taken from the trail
    };
    const row rows[] = {{"conflict", true, 2}, {"no conflict", false, 4}};
    for (const row& t : rows) {
        SCOPED_TRACE(t.name);
        formula f{5, {{1, 2, 3}, {-1, 4}, {2, -3, 5}}};
        if (t.conflict) f.clauses.push_back({-4, 2, 3});
        cdst::cd_solver s(lrat_options());
        s.init();
        auto mem = std::make_shared<proof_test::memory_file>();
        load_traced(s, f, mem, true);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        in.opts.profile_level = 4;
        in.profiles.enabled = true;
        in.profiles.modules[cdst::pm_instantiate].started = -1.0;  // overwritten when the module starts
        const cdst::cref c = find_clause(in, {1, 2, 3});
        ASSERT_NE(c, cdst::k_no_reason);
        const std::int64_t props = in.stats.propagations, conflicts = in.stats.conflicts;
        const std::int64_t added = in.stats.clauses_added, literals = in.stats.irredundant_literals;
        const std::vector<std::int8_t> phases = in.saved_phases;
        const std::size_t trail = in.trail.size(), nclauses = in.clauses.size();
        {
            cdst::ElimWorkspace ws(in);
            for (auto& w : in.watches) w.clear();
            ws.instances.push_back({ilit(in, 1), c});
            ws.run_instantiation();
        }
        EXPECT_EQ(in.estats.instant_rounds, 1);
        EXPECT_EQ(in.estats.instant_tried, 1);
        EXPECT_EQ(in.estats.instantiated, t.conflict ? 1 : 0);
        EXPECT_EQ(in.estats.instant_propagated, t.propagated);
        EXPECT_EQ(in.stats.propagations, props);
        EXPECT_EQ(in.stats.conflicts, conflicts);
        EXPECT_EQ(in.saved_phases, phases);
        EXPECT_EQ(in.trail.size(), trail);
        EXPECT_EQ(in.level(), 0);
        for (int v = 1; v <= in.max_var; v++) EXPECT_EQ(in.vals[v], 0) << v;
        EXPECT_TRUE(in.cl(c)->pad & 0x08) << "tried clauses are flagged";
        EXPECT_FALSE(in.cl(c)->garbage());
        EXPECT_EQ(in.clauses.size(), nclauses) << "no clause record is added";
        EXPECT_EQ(in.stats.clauses_added, added);
        std::vector<int> now = external_literals(in, c);
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, t.conflict ? std::vector<int>({2, 3}) : std::vector<int>({1, 2, 3}));
        EXPECT_EQ(in.stats.irredundant_literals, literals - (t.conflict ? 1 : 0));
        EXPECT_EQ(in.simp.stats.strengthened, t.conflict ? 1 : 0);
        if (t.conflict) {
            EXPECT_EQ(hints_of(mem->data, {2, 3}), std::vector<long>({1, 2, 4}));
        }
        EXPECT_EQ(cdst::proof_of(in)->failures(), 0u);
        const cdst::profile_record& m = in.profiles.modules[cdst::pm_instantiate];
        EXPECT_GE(m.started, 0.0) << "the run is timed by its module";
        EXPECT_FALSE(m.active);
        for (const auto& w : in.watches) EXPECT_EQ(w.capacity(), 0u) << "watch lists released";
        ASSERT_EQ(s.solve(), 10);
        EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
    }
}

namespace {

// The clauses over 1..k+1 with an even number of negated literals: together
// they define 1 as the XOR of the other k variables.
clause_list xor_clauses(int k) {
    clause_list out;
    for (unsigned signs = 0; signs < (1u << (k + 1)); signs++) {
        if (__builtin_popcount(signs) & 1) continue;
        std::vector<int> c;
        for (int j = 0; j <= k; j++) c.push_back((signs >> j) & 1 ? -(j + 1) : j + 1);
        out.push_back(c);
    }
    return out;
}

}  // namespace

// The finders on their defining clauses, with pivot 1: which gate clauses
// they return, which kind they count, and what they derive on the way.
TEST(CdstGates, FindersOnDefiningClauses) {
    struct row {
        const char* name;
        clause_list clauses;
        int finder;               // 0 equivalence, 1 AND on the pivot, 2 if-then-else, 3 XOR
        std::int64_t xor_limit;
        std::size_t gates;        // gate clauses found
        std::int64_t cdst::elim_statistics::*kind;
        int unit;                 // external literal fixed on the way, 0 none
        int garbage;              // clauses retired on the way (duplicates, clauses the unit satisfies)
    };
    const row rows[] = {
        {"equivalence", {{1, -2}, {-1, 2}, {1, 3, 4}, {-1, 3, -4}}, 0, 5, 2, &cdst::elim_statistics::equivalences, 0, 0},
        {"unit from both signs", {{1, 2}, {-1, 2}, {1, 3, 4}, {-1, -3, 4}}, 0, 5, 0, &cdst::elim_statistics::equivalences, 2, 2},
        {"duplicate partner", {{1, 2}, {1, 2}, {-1, 3, 4}, {-3, -4, 2}}, 0, 5, 0, &cdst::elim_statistics::equivalences, 0, 1},
        {"and", {{-1, 2, 3}, {1, -2}, {1, -3}, {-2, 4, 5}}, 1, 5, 3, &cdst::elim_statistics::ands, 0, 0},
        {"ite with a false fourth literal",
         {{1, 2, 3, 8}, {1, -2, 4}, {-1, 2, -3}, {-1, -2, -4}, {3, 4, 5}, {-8}}, 2, 5, 4, &cdst::elim_statistics::ites, 0, 0},
        {"xor arity 6 above the limit", xor_clauses(6), 3, 5, 0, &cdst::elim_statistics::xors, 0, 0},
        {"xor arity 6 at the limit", xor_clauses(6), 3, 6, 64, &cdst::elim_statistics::xors, 0, 0},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.name);
        const formula f{8, t.clauses};
        cdst::cd_solver s(lrat_options());
        s.init();
        auto mem = std::make_shared<proof_test::memory_file>();
        load_traced(s, f, mem, true);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        in.opts.elim_xor_limit = t.xor_limit;
        const std::int64_t garbage = in.stats.garbage_clauses;
        std::vector<std::vector<int>> found;
        {
            cdst::ElimWorkspace ws(in);
            connect_workspace(ws, in);
            const int p = ilit(in, 1);
            if (t.finder == 0) ws.detect_equivalence_gate(p);
            if (t.finder == 1) ws.detect_and_gate(p);
            if (t.finder == 2) ws.detect_ite_gate(p);
            if (t.finder == 3) ws.detect_xor_gate(p);
            for (cdst::cref r : ws.gates) {
                EXPECT_TRUE(cdst::ElimWorkspace::is_gate(in.cl(r)));
                std::vector<int> lits = external_literals(in, r);
                std::sort(lits.begin(), lits.end());
                found.push_back(lits);
                cdst::ElimWorkspace::set_gate(in.cl(r), false);
            }
        }
        EXPECT_EQ(found.size(), t.gates);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(std::unique(found.begin(), found.end()), found.end()) << "each gate clause once";
        EXPECT_EQ(in.estats.*(t.kind), t.gates ? 1 : 0);
        EXPECT_EQ(in.estats.gates, t.gates ? 1 : 0);
        if (t.unit) {
            EXPECT_GT(in.fixed_value(ilit(in, t.unit)), 0);
        }
        EXPECT_EQ(in.stats.garbage_clauses - garbage, t.garbage);
        EXPECT_EQ(cdst::proof_of(in)->failures(), 0u);
        for (const std::vector<int>& g : found) {
            bool listed = false;
            for (std::vector<int> c : f.clauses) {
                std::sort(c.begin(), c.end());
                listed |= c == g;
            }
            EXPECT_TRUE(listed) << "gate clauses are clauses of the formula";
        }
    }
}

// LRAT chains built by the engine: whole runs whose chains come from the
// search and the simplifiers, checked by the internal LRAT checker and by the
// tests' own hint checker; the chain builder is asked only for the clauses the
// engine left without a chain; wrong chains are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cnf_oracle.h"
#include "proof_test_util.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/parser.h"
#include "sat/cdst/proof/lrat_checker.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/tracer.h"

using namespace cdst_test;
namespace fs = std::filesystem;

namespace {

cdst::options lrat_options(bool external) {
    cdst::options o = cdst::options::defaults();
    o.check_internal = true;
    o.check_proof = true;
    o.lrat_use = true;
    o.lrat_external_use = external;
    return o;
}

// Search alone: no simplifier derives a clause.
cdst::options search_only(cdst::options o) {
    o.inprocessing = false;
    o.probe_use = false;
    o.elim_use = false;
    o.subsume = false;
    o.vivify = false;
    o.condition_use = false;
    o.walk_use = false;
    o.lucky = false;
    o.decompose_use = false;
    o.deduplicate_use = false;
    return o;
}

struct chain_run {
    int status = 0;                        // after finish_proof
    std::string proof;                     // text LRAT proof
    std::uint64_t engine = 0, builder = 0; // chains by source
    std::uint64_t checked = 0;             // chains the internal checker verified
    std::uint64_t failures = 0;            // observer failures
    std::int64_t learned = 0;              // learned clauses
};

chain_run run(const formula& f, const cdst::options& o) {
    cdst::cd_solver s(o);
    s.init();
    s.reserve(f.vars);
    s.internal->set_original_count(std::int32_t(f.clauses.size()));
    auto mem = std::make_shared<proof_test::memory_file>();
    auto t = std::make_shared<cdst::Tracer>(mem, "mem", false, true, false, false);
    cdst::connect_tracer(*s.internal, t);
    t->set_first_id(unsigned(f.clauses.size()));
    load(s, f);
    chain_run r;
    const int res = s.solve();
    cdst::Proof* p = cdst::proof_of(*s.internal);
    r.status = cdst::finish_proof(*s.internal, res);
    r.proof = mem->data;
    if (p) {
        r.engine = p->engine_chains;
        r.builder = p->builder_chains;
        r.failures = p->failures();
        if (p->lrat_checker) r.checked = p->lrat_checker->derived;
    }
    r.learned = s.internal->stats.learned_clauses;
    return r;
}

formula read_cnf(const fs::path& p) {
    cdst::cd_solver s;
    s.init();
    s.text_parser = std::make_shared<cdst::text_reader>();
    s.text_parser->cnf_file_name = p.string();
    formula f;
    if (!s.read_dimacs()) return f;
    f.vars = int(s.text_parser->header_vars);
    std::vector<int> cur;
    for (int l : s.text_parser->literals) {
        if (l) cur.push_back(l);
        else f.clauses.push_back(cur), cur.clear();
    }
    return f;
}

std::vector<std::pair<std::string, formula>> instances() {
    std::vector<std::pair<std::string, formula>> out;
    const fs::path root = fs::path(PALVEX_DATA_DIR) / "sat" / "unsat";
    for (const char* rel : {"pigeon-hole/hole6.cnf", "pigeon-hole/hole7.cnf", "dubois/dubois20.cnf",
                            "dubois/dubois50.cnf", "aim/aim-100-1_6-no-1.cnf", "aim/aim-200-2_0-no-3.cnf",
                            "bf/bf0432-007.cnf", "bf/bf1355-075.cnf"}) {
        const fs::path p = root / rel;
        if (fs::exists(p)) out.push_back({rel, read_cnf(p)});
    }
    // p → q → r → ¬p and ¬p → s → t → p through binary clauses, p, ¬p in one component
    out.push_back({"scc", formula{6, {{-1, 2}, {-2, 3}, {-3, -1}, {1, 4}, {-4, 5}, {-5, 1}, {2, 4, 6}, {-6, 3, 5}}}});
    out.push_back({"php5", pigeonhole(5)});
    out.push_back({"php7", pigeonhole(7)});
    out.push_back({"r3_60_330", random_ksat(60, 330, 3, 11)});   // ratio 5.5
    out.push_back({"r3_80_420", random_ksat(80, 420, 3, 5)});    // ratio 5.25
    out.push_back({"r3_100_520", random_ksat(100, 520, 3, 23)}); // ratio 5.2
    return out;
}

}  // namespace

// Every derived clause with an engine chain passes the internal LRAT checker
// (propagation and resolution) and the tests' own check of the written proof.
TEST(EngineChains, ProofsPassBothCheckers) {
    for (const bool search : {true, false})
        for (const auto& [name, f] : instances()) {
            if (f.clauses.empty()) continue;
            if (minisat_status(f) == 10) continue;  // a random draw may be satisfiable
            const cdst::options o = search ? search_only(lrat_options(false)) : lrat_options(false);
            const chain_run r = run(f, o);
            ASSERT_EQ(r.status, 20) << name << " search " << search;
            EXPECT_EQ(r.failures, 0u) << name;
            EXPECT_GT(r.engine, 0u) << name;
            EXPECT_EQ(r.checked, r.engine + r.builder) << name;
            bool empty = false;
            EXPECT_EQ(proof_test::check_lrat_text(f.clauses, r.proof, empty), "") << name << " search " << search;
            EXPECT_TRUE(empty) << name;
            if (search) {
                // The search builds the chains of its units, learned clauses and
                // the empty clause; the builder is left only the learned clauses
                // whose implication graph runs through an already deleted reason,
                // and the odd root unit whose reason is not among its watches.
                EXPECT_LE(r.builder, 2 + r.engine / 50) << name;
                EXPECT_GE(r.engine + r.builder, std::uint64_t(r.learned)) << name;
            }
        }
}

// With cdst.lrat_external_use the builder makes every chain and the engine none.
TEST(EngineChains, ExternalChainsComeFromTheBuilder) {
    const formula f = pigeonhole(5);
    const chain_run r = run(f, lrat_options(true));
    ASSERT_EQ(r.status, 20);
    EXPECT_EQ(r.engine, 0u);
    EXPECT_GT(r.builder, 0u);
    bool empty = false;
    EXPECT_EQ(proof_test::check_lrat_text(f.clauses, r.proof, empty), "");
    EXPECT_TRUE(empty);
}

// A planted chain is taken as given, never replaced by the builder: one that
// does not propagate to a conflict, and one that does but whose resolvent
// holds a literal outside the clause, are both refused.
TEST(EngineChains, PlantedWrongChainsAreRefused) {
    struct row {
        std::vector<int> clause;
        std::vector<unsigned> chain;
        bool accepted;
    };
    // originals: 1: (1 2)  2: (-2 3)  3: (-3 1)  4: (1 5)  5: (-1 6)
    const std::vector<row> rows = {
        {{1}, {1, 2, 3}, true},         // 2, then 3, then (-3 1) is falsified
        {{1}, {2, 1}, false},           // (-2 3) is not unit under -1 alone
        {{1}, {2, 3, 1}, false},        // nor first
        {{1}, {4, 1, 2, 3}, false},     // propagates, but 5 of (1 5) is not resolved away
        {{1, 5}, {1, 2, 3}, true},      // a clause may be weaker than the resolvent
        {{1, 6}, {1, 2, 3, 5}, true},   // entries after the conflict are not visited
    };
    for (const row& r : rows) {
        cdst::cd_solver s(lrat_options(false));
        s.init();
        s.reserve(6);
        s.internal->set_original_count(5);
        for (const std::vector<int>& c : std::vector<std::vector<int>>{{1, 2}, {-2, 3}, {-3, 1}, {1, 5}, {-1, 6}}) {
            for (int l : c) s.add(l);
            s.add(0);
        }
        cdst::Proof* p = cdst::proof_of(*s.internal);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->lrat_checker, nullptr);
        const std::uint64_t before = p->lrat_checker->failures, asked = p->builder_chains;
        cdst::raw_clause c;
        c.id = ++s.internal->clause_id;
        c.lits = r.clause;
        p->add_derived_clause_with_chain(c, r.chain);
        EXPECT_EQ(p->builder_chains, asked) << "builder consulted";
        EXPECT_EQ(p->lrat_checker->failures == before, r.accepted) << r.chain.size();
    }
}

// The simplifiers build the chains of what they derive: failed literals and
// hyper-binary resolvents (probing), strengthened clauses (subsumption),
// ternary resolvents, elimination resolvents and strengthenings, deduplicated
// units, transitive-reduction units and clauses rewritten by equivalent-literal
// substitution. Vivification, off here, leaves its clauses to the builder; so
// do the units of equivalence gates.
TEST(EngineChains, SimplifierChainsComeFromTheEngine) {
    for (const auto& [name, f] : instances()) {
        if (f.clauses.empty() || minisat_status(f) == 10) continue;
        cdst::options o = lrat_options(false);
        o.vivify = false;
        cdst::cd_solver s(o);
        s.init();
        s.reserve(f.vars);
        s.internal->set_original_count(std::int32_t(f.clauses.size()));
        s.limit("preprocessing", 2);
        auto mem = std::make_shared<proof_test::memory_file>();
        auto t = std::make_shared<cdst::Tracer>(mem, "mem", false, true, false, false);
        cdst::connect_tracer(*s.internal, t);
        t->set_first_id(unsigned(f.clauses.size()));
        load(s, f);
        const int res = s.solve();
        cdst::Proof* p = cdst::proof_of(*s.internal);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(cdst::finish_proof(*s.internal, res), 20) << name;
        EXPECT_GT(s.internal->simp.stats.probed + s.internal->simp.stats.decompositions + s.internal->estats.resolvents, 0)
            << name;
        for (std::uint32_t bit : {cdst::mode_bit::probe, cdst::mode_bit::ternary, cdst::mode_bit::subsume,
                                  cdst::mode_bit::transred, cdst::mode_bit::deduplicate,
                                  cdst::mode_bit::decompose}) {
            unsigned b = 0;
            while (!((bit >> b) & 1u)) b++;
            EXPECT_EQ(p->builder_chains_in[b], 0u) << name << " phase bit " << b;
        }
        EXPECT_LE(p->builder_chains * 100, p->engine_chains) << name;
        bool empty = false;
        EXPECT_EQ(proof_test::check_lrat_text(f.clauses, mem->data, empty), "") << name;
        EXPECT_TRUE(empty) << name;
    }
}

// Each solve ends with the checkers' finalization (every live clause, then
// the LRAT checker's count); the proof file is ended once, by finish_proof,
// however many incremental solves ran before.
TEST(EngineChains, EverySolveFinalizesTheCheckersOnce) {
    cdst::options o = lrat_options(false);
    o.lrat_frat = true;
    cdst::cd_solver s(o);
    s.init();
    const formula f = pigeonhole(4);
    s.reserve(f.vars);
    s.internal->set_original_count(std::int32_t(f.clauses.size()) - 1);
    auto mem = std::make_shared<proof_test::memory_file>();
    auto t = std::make_shared<cdst::Tracer>(mem, "mem", false, true, true, false);
    cdst::connect_tracer(*s.internal, t);
    t->set_first_id(unsigned(f.clauses.size()) - 1);
    // all but the first pigeon's clause: satisfiable
    for (std::size_t i = 1; i < f.clauses.size(); i++) {
        for (int l : f.clauses[i]) s.add(l);
        s.add(0);
    }
    cdst::Proof* p = cdst::proof_of(*s.internal);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(s.solve(), 10);
    const std::uint64_t after_first = p->lrat_checker->finalized;
    EXPECT_GT(after_first, 0u);
    EXPECT_EQ(p->failures(), 0u);
    auto final_records = [&] {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = mem->data.find("\nf ", at)) != std::string::npos; at++) n++;
        return n + (mem->data.rfind("f ", 0) == 0);
    };
    EXPECT_EQ(final_records(), 0u);
    for (int l : f.clauses[0]) s.add(l);
    s.add(0);
    ASSERT_EQ(s.solve(), 20);
    EXPECT_GT(p->lrat_checker->finalized, after_first);
    EXPECT_EQ(p->failures(), 0u);
    EXPECT_EQ(final_records(), 0u);
    EXPECT_EQ(cdst::finish_proof(*s.internal, 20), 20);
    EXPECT_GT(final_records(), 0u);
    const std::size_t once = final_records();
    // the empty clause is finalized exactly once in the file
    EXPECT_EQ(mem->data.find("f " + std::to_string(p->empty_clause_id) + "  0\n"),
              mem->data.rfind("f " + std::to_string(p->empty_clause_id) + "  0\n"));
    EXPECT_GT(once, 1u);
}

// The clause of the failed assumptions gets its chain from the engine.
TEST(EngineChains, FailedAssumptionClauseIsChained) {
    int cores = 0;
    for (std::uint32_t seed = 1; seed <= 40; seed++) {
        const formula f = random_ksat(40, 150, 3, seed);
        cdst::options o = search_only(lrat_options(false));
        o.check_failed = false;  // the failed set is asked for below, not by the solve
        cdst::cd_solver s(o);
        s.init();
        s.reserve(f.vars);
        s.internal->set_original_count(std::int32_t(f.clauses.size()));
        load(s, f);
        std::vector<int> as;
        for (int v = 1; v <= 12; v++) as.push_back((seed >> (v % 5)) & 1 ? v : -v);
        for (int a : as) s.assume(a);
        if (s.solve() != 20 || s.internal->is_unsat()) continue;
        cdst::Proof* p = cdst::proof_of(*s.internal);
        const std::uint64_t engine = p->engine_chains, builder = p->builder_chains;
        bool any = false;
        for (int a : as) any |= s.failed(a);
        EXPECT_TRUE(any) << seed;
        if (p->engine_chains + p->builder_chains == engine + builder) continue;  // a root-level failure: no clause
        cores++;
        EXPECT_EQ(p->builder_chains, builder) << seed;
        EXPECT_EQ(p->engine_chains, engine + 1) << seed;
        EXPECT_EQ(p->failures(), 0u) << seed;
    }
    EXPECT_GT(cores, 0);
}

// Substitution with an assumed (frozen) member in a component: the clauses
// between it and the others are rewritten too, and the old forms of all
// rewritten clauses stay until every clause is rewritten, so that each new
// clause still follows from the clauses alive (with engine chains, with
// builder chains, and without chains).
TEST(EngineChains, SubstitutionAroundAFrozenMember) {
    // 1 ↔ 2 ↔ 3 through binary clauses; -3 occurs after the clause (-2 3)
    const formula f{6, {{-1, 2}, {-2, 3}, {-3, 1}, {-3, 4, 6}, {1, 4, 6}, {-4, 5}, {-6, 5}, {-5, -4, 2}, {3, -6, -5}}};
    for (int assumed : {2, -2, 3}) for (int mode = 0; mode < 3; mode++) {
        cdst::options o = lrat_options(mode == 1);
        o.lrat_use = mode < 2;
        cdst::cd_solver s(o);
        s.init();
        s.reserve(f.vars);
        s.internal->set_original_count(std::int32_t(f.clauses.size()));
        s.limit("preprocessing", 1);
        load(s, f);
        s.assume(assumed);
        const int res = solve_checked(s, f, {assumed});
        cdst::Proof* p = cdst::proof_of(*s.internal);
        ASSERT_NE(p, nullptr);
        EXPECT_GT(s.internal->simp.stats.substituted, 0) << assumed;
        EXPECT_EQ(p->failures(), 0u) << assumed << " mode " << mode;
        if (mode == 0) EXPECT_EQ(p->builder_chains_in[3], 0u) << assumed;  // bit 3: decomposition
        EXPECT_EQ(cdst::finish_proof(*s.internal, res), res) << assumed;
    }
}

// A clause stored after the resolution check of its chain can be used in the
// next chain: the check's marks do not make it look tautological.
TEST(EngineChains, CheckedClauseServesTheNextChain) {
    cdst::LratChecker c(nullptr, true, false);
    const std::vector<std::vector<int>> originals = {{1, 2}, {-2, 3}, {-3, 1}, {-1}};
    cdst::raw_clause rc;
    for (std::size_t i = 0; i < originals.size(); i++) {
        rc.id = std::int32_t(i + 1);
        rc.lits = originals[i];
        c.add_original_clause(rc);
    }
    rc.id = 5;
    rc.lits = {1};
    c.add_derived_clause(rc, {1, 2, 3});
    rc.id = 6;
    rc.lits = {};
    c.add_derived_clause(rc, {5, 4});
    EXPECT_EQ(c.failures, 0u);
    EXPECT_EQ(c.stored(), 6u);
}

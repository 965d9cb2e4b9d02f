// LRAT chains built by the engine: whole runs whose chains come from the
// search and the simplifiers, checked by the internal LRAT checker and by the
// tests' own hint checker; the chain builder is asked only for the clauses the
// engine left without a chain; wrong chains are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cnf_oracle.h"
#include "proof_test_util.h"
#include "tests/cdst/traced_load.h"
#include "sat/cdst/external.h"
#include "sat/cdst/inprocess/elim.h"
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
    std::uint64_t builder_in_search = 0;   // builder chains asked for while searching
    std::uint64_t checked = 0;             // chains the internal checker verified
    std::uint64_t failures = 0;            // observer failures
    std::int64_t learned = 0;              // learned clauses
};

chain_run run(const formula& f, const cdst::options& o) {
    cdst::cd_solver s(o);
    s.init();
    auto mem = std::make_shared<proof_test::memory_file>();
    load_traced(s, f, mem, true);
    chain_run r;
    const int res = s.solve();
    cdst::Proof* p = cdst::proof_of(*s.internal);
    r.status = cdst::finish_proof(*s.internal, res);
    r.proof = mem->data;
    if (p) {
        r.engine = p->engine_chains;
        r.builder = p->builder_chains;
        r.builder_in_search = p->builder_chains_in[std::countr_zero(cdst::mode_bit::search)];
        r.failures = p->failures();
        if (p->lrat_checker) r.checked = p->lrat_checker->derived;
    }
    r.learned = s.internal->stats.learned_clauses;
    return r;
}

// A solve with `preprocessing` preprocessing rounds whose text LRAT proof
// is kept in memory.
struct traced_solve {
    cdst::cd_solver s;
    std::shared_ptr<proof_test::memory_file> mem = std::make_shared<proof_test::memory_file>();
    int res = 0;
    traced_solve(const formula& f, const cdst::options& o, int preprocessing) : s(o) {
        s.init();
        s.limit("preprocessing", preprocessing);
        load_traced(s, f, mem, true);
        res = s.solve();
    }
};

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

// A solver holding f under engine chains with every simplifier off, its
// proof written to memory as text LRAT.
struct chained {
    cdst::cd_solver s;
    cdst::InternalState& in;
    std::shared_ptr<proof_test::memory_file> mem = std::make_shared<proof_test::memory_file>();
    cdst::Proof* p = nullptr;
    chained(cdst::options o, const formula& f) : s(o), in(*(s.init(), s.internal)) {
        load_traced(s, f, mem, true);
        p = cdst::proof_of(in);
    }
    int ilit(int e) const {
        const int i = s.external->e2i[std::size_t(std::abs(e))];
        return e < 0 ? -i : i;
    }
};

// The additions of a text LRAT proof: line index, id, sorted literals, hints.
struct lrat_record {
    std::size_t line;
    long id;
    std::vector<int> lits;
    std::vector<long> hints;
};
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
std::vector<lrat_record> additions(const std::string& text) {
    std::vector<lrat_record> out;
    const std::vector<std::string> lines = lines_of(text);
    for (std::size_t i = 0; i < lines.size(); i++) {
        std::istringstream ls(lines[i]);
        lrat_record r{i, 0, {}, {}};
        std::string tok;
        if (!(ls >> r.id >> tok) || tok == "d") continue;
        for (long x = std::stol(tok); x != 0; ls >> x) r.lits.push_back(int(x));
        for (long x; ls >> x && x != 0;) r.hints.push_back(x);
        std::sort(r.lits.begin(), r.lits.end());
        out.push_back(r);
    }
    return out;
}

// Every addition after clause id `after`, with any one hint left out, makes
// the independent check fail; unchanged, the proof passes it.
void expect_each_hint_needed(const formula& f, const std::string& proof, long after) {
    bool empty = false;
    ASSERT_EQ(proof_test::check_lrat_text(f.clauses, proof, empty), "");
    const std::vector<std::string> lines = lines_of(proof);
    int planted = 0;
    for (const lrat_record& r : additions(proof)) {
        if (r.id <= after) continue;
        for (std::size_t k = 0; k < r.hints.size(); k++) {
            std::string line = std::to_string(r.id);
            std::istringstream ls(lines[r.line]);
            long x;
            ls >> x;
            std::string tok;
            while (ls >> tok && tok != "0") line += " " + tok;
            line += " 0";
            for (std::size_t j = 0; j < r.hints.size(); j++)
                if (j != k) line += " " + std::to_string(r.hints[j]);
            line += " 0";
            std::string text;
            for (std::size_t i = 0; i < lines.size(); i++) text += (i == r.line ? line : lines[i]) + "\n";
            EXPECT_NE(proof_test::check_lrat_text(f.clauses, text, empty), "") << "hint " << k << " of " << r.id;
            planted++;
        }
    }
    EXPECT_GT(planted, 0);
}

bool derived(const std::string& proof, std::vector<int> lits, long after) {
    std::sort(lits.begin(), lits.end());
    for (const lrat_record& r : additions(proof))
        if (r.id > after && r.lits == lits) return true;
    return false;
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
                // the empty clause itself.
                EXPECT_EQ(r.builder, 0u) << name;
                EXPECT_GE(r.engine + r.builder, std::uint64_t(r.learned)) << name;
            }
        }
}

namespace {

// The run ended unsatisfiable and its written LRAT proof derives the empty
// clause by the tests' own check.
void expect_checked_refutation(const formula& f, const chain_run& r) {
    ASSERT_EQ(r.status, 20);
    bool empty = false;
    EXPECT_EQ(proof_test::check_lrat_text(f.clauses, r.proof, empty), "");
    EXPECT_TRUE(empty);
}

// Every element of an odd set matched to exactly one other (unsatisfiable),
// the at-most-one binaries of an element before its at-least-one clause.
formula parity_principle(int n) {
    std::vector<std::vector<int>> edge(std::size_t(n), std::vector<int>(std::size_t(n), 0));
    formula f;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            edge[std::size_t(i)][std::size_t(j)] = ++f.vars;
            edge[std::size_t(j)][std::size_t(i)] = f.vars;
        }
    for (int i = 0; i < n; i++) {
        std::vector<int> at_least;
        for (int j = 0; j < n; j++)
            if (j != i) at_least.push_back(edge[std::size_t(i)][std::size_t(j)]);
        for (std::size_t a = 0; a < at_least.size(); a++)
            for (std::size_t b = a + 1; b < at_least.size(); b++) f.clauses.push_back({-at_least[a], -at_least[b]});
        f.clauses.push_back(at_least);
    }
    return f;
}

}  // namespace

// A component of the binary implications that holds x and -x holds both
// signs of each of its variables: here -1 -> 2 -> 3 -> -2 -> 1 and
// 1 -> 4 -> -1. The chains of the units 1 and -1 that decomposition derives
// walk 2 and -2, and come from the engine; so for every choice of signs of
// the four variables.
TEST(EngineChains, DecompositionUnitsThroughBothSignsAreChained) {
    for (int signs = 0; signs < 16; signs++) {
        SCOPED_TRACE("signs " + std::to_string(signs));
        const auto flip = [&](int l) { return (signs >> (std::abs(l) - 1)) & 1 ? -l : l; };
        formula f{4, {{1, 2}, {-2, 3}, {-3, -2}, {-1, 4}, {-4, -1}}};
        for (auto& c : f.clauses)
            for (int& l : c) l = flip(l);
        cdst::options o = lrat_options(false);
        o.lucky = false;
        traced_solve solved(f, o, 1);
        cdst::InternalState& in = *solved.s.internal;
        cdst::Proof* p = cdst::proof_of(in);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(cdst::finish_proof(in, solved.res), 20);
        EXPECT_GT(in.simp.stats.decompositions, 0);
        EXPECT_EQ(p->failures(), 0u);
        EXPECT_EQ(p->builder_chains, 0u);
        bool empty = false;
        EXPECT_EQ(proof_test::check_lrat_text(f.clauses, solved.mem->data, empty), "");
        EXPECT_TRUE(empty);
    }
}

// Eager subsumption retires learned binary clauses that a new learned clause
// repeats. A retired binary keeps propagating until the next collection and
// may become a reason in the meantime, so it stays in the proof until then:
// the learned clauses resting on it get their chains from the engine, and the
// binary's deletion follows its last use.
TEST(EngineChains, RetiredBinaryReasonsStayInTheProof) {
    const formula f = parity_principle(13);
    const chain_run r = run(f, lrat_options(false));
    expect_checked_refutation(f, r);
    EXPECT_EQ(r.failures, 0u);
    EXPECT_EQ(r.builder_in_search, 0u);
}

// With cdst.lrat_external_use the builder makes every chain and the engine none.
TEST(EngineChains, ExternalChainsComeFromTheBuilder) {
    const formula f = pigeonhole(5);
    const chain_run r = run(f, lrat_options(true));
    expect_checked_refutation(f, r);
    EXPECT_EQ(r.engine, 0u);
    EXPECT_GT(r.builder, 0u);
}

// A planted chain is taken as given, no builder stands by: one that does not
// propagate to a conflict, one that does but whose resolvent holds a literal
// outside the clause, and a clause given without any chain are all refused.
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
        {{1}, {}, false},               // implied, but given without a chain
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
        EXPECT_EQ(p->lrat_builder, nullptr);
        EXPECT_EQ(p->builder_chains, asked + r.chain.empty()) << "a clause without a chain is counted";
        EXPECT_EQ(p->lrat_checker->failures == before, r.accepted) << r.chain.size();
    }
}

// The simplifiers build the chains of what they derive: failed literals and
// hyper-binary resolvents (probing), strengthened clauses (subsumption),
// ternary resolvents, elimination resolvents and strengthenings, the units of
// gate detection, instantiated clauses, deduplicated units,
// transitive-reduction units, clauses rewritten by equivalent-literal
// substitution and, with vivification due often and a budget for the learned
// clauses too, vivified clauses and units. No phase asks the builder.
TEST(EngineChains, SimplifierChainsComeFromTheEngine) {
    std::int64_t vivified = 0, instantiated = 0, gates = 0;
    for (const bool vivify : {false, true})
        for (const auto& [name, f] : instances()) {
            if (f.clauses.empty() || minisat_status(f) == 10) continue;
            SCOPED_TRACE(name + (vivify ? " vivify" : ""));
            cdst::options o = lrat_options(false);
            o.vivify = vivify;
            o.instantiate = vivify;
            if (vivify) {
                o.subsume_interval = 20;
                o.reduce_interval = 20;
                o.vivify_min_eff = 200000;
                o.vivify_redundant_eff = 500;
                o.instant_occur_limit = 3;
            }
            traced_solve solved(f, o, 2);
            cdst::cd_solver& s = solved.s;
            auto& mem = solved.mem;
            cdst::Proof* p = cdst::proof_of(*s.internal);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(cdst::finish_proof(*s.internal, solved.res), 20);
            EXPECT_EQ(p->failures(), 0u);
            EXPECT_GT(s.internal->simp.stats.probed + s.internal->simp.stats.decompositions + s.internal->estats.resolvents, 0);
            const cdst::simplifier_stats& st = s.internal->simp.stats;
            vivified += vivify ? st.vivify_strengthened + st.vivify_units : 0;
            instantiated += s.internal->estats.instantiated;
            gates += s.internal->estats.gates;
            for (std::uint32_t bit : {cdst::mode_bit::probe, cdst::mode_bit::ternary, cdst::mode_bit::subsume,
                                      cdst::mode_bit::transred, cdst::mode_bit::deduplicate, cdst::mode_bit::decompose,
                                      cdst::mode_bit::vivify, cdst::mode_bit::elim}) {
                const int b = std::countr_zero(bit);
                EXPECT_EQ(p->builder_chains_in[b], 0u) << "phase bit " << b;
            }
            EXPECT_LE(p->builder_chains * 100, p->engine_chains);
            bool empty = false;
            EXPECT_EQ(proof_test::check_lrat_text(f.clauses, mem->data, empty), "");
            EXPECT_TRUE(empty);
        }
    EXPECT_GT(vivified, 0);
    EXPECT_GT(instantiated, 0);
    EXPECT_GT(gates, 0);
}

// Units of gate detection: with 3 false at the root, (1 2 3) and (1 -2 3)
// make 1 a unit while the binary partners of 1 are marked; (1 2 3) and
// (-1 2) make 2 a unit in the equivalence finder on 1. The chain of each is
// the engine's (the units, the clause that gives the other literal, the
// clause that clashes), and each of its entries is needed.
TEST(EngineChains, GateUnitsAreChained) {
    struct row {
        const char* name;
        formula f;
        int unit;
    };
    const std::vector<row> rows = {
        {"partners", {5, {{-3}, {1, 2, 3}, {1, -2, 3}, {-1, 4, 5}, {4, -5}}}, 1},
        {"equivalence", {5, {{-3}, {1, 2, 3}, {-1, 2}, {-1, 4, 5}, {4, -5}}}, 2},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.name);
        chained c(search_only(lrat_options(false)), t.f);
        ASSERT_NE(c.p, nullptr);
        const std::uint64_t engine = c.p->engine_chains, builder = c.p->builder_chains;
        const long after = c.in.clause_id;
        {
            cdst::ElimWorkspace ws(c.in);
            const std::size_t nv = std::size_t(c.in.max_var) + 1;
            ws.counts.assign(2 * nv, 0);
            ws.occs.assign(2 * nv, {});
            for (cdst::cref r : c.in.clauses) {
                const cdst::Clause* cl = c.in.cl(r);
                if (cl->garbage()) continue;
                for (std::uint32_t k = 0; k < cl->size; k++) {
                    ws.occs[cdst::vlit(cl->lits()[k])].push_back(r);
                    ws.counts[cdst::vlit(cl->lits()[k])]++;
                }
            }
            ws.detect_equivalence_gate(c.ilit(1));
        }
        EXPECT_GT(c.in.fixed_value(c.ilit(t.unit)), 0);
        EXPECT_EQ(c.p->builder_chains, builder);
        EXPECT_GT(c.p->engine_chains, engine);
        EXPECT_EQ(c.p->failures(), 0u);
        EXPECT_TRUE(derived(c.mem->data, {t.unit}, after));
        expect_each_hint_needed(t.f, c.mem->data, after);
    }
}

// Vivification on fixtures: a clause shortened past a literal implied false
// (through a clause with a root-false literal), one shortened to a unit,
// learned clauses shortened to the implied literal and the decisions below it
// or to the decisions below a conflict, and the last literal dropped by
// instantiation. Each new clause gets the engine's chain, every entry of which
// is needed.
TEST(EngineChains, VivifiedClausesAreChained) {
    struct row {
        const char* name;
        formula f;
        std::vector<int> learned;          // a redundant clause to try, empty: the irredundant round
        std::vector<unsigned> learned_chain;  // its chain (original ids)
        std::vector<int> after;            // the clause derived
    };
    const std::vector<row> rows = {
        {"implied false", {5, {{-5}, {1, 2, 3}, {1, -3, 5}}}, {}, {}, {1, 2}},
        {"unit", {3, {{1, 2, 3}, {1, -2}, {1, -3}}}, {}, {}, {1}},
        {"long implication", {5, {{1, 5, 4}, {2, -5}, {3, 4, -1}, {-3, -4, 2}}}, {1, 2, 3, 4}, {2, 1}, {1, 2, 4}},
        {"conflict", {6, {{1, 5, 6}, {2, -5}, {2, -6}, {3, 4, -1}, {-3, -4, 5}}}, {1, 2, 3, 4}, {2, 3, 1}, {1, 2}},
        {"instantiation", {5, {{1, 2, 3}, {-3, 4}, {-3, -4}, {1, -2, 5}, {-1, 2, -5}}}, {}, {}, {1, 2}},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.name);
        cdst::options o = search_only(lrat_options(false));
        o.vivify = true;
        o.vivify_instant = std::string(t.name) == "instantiation";
        chained c(o, t.f);
        ASSERT_NE(c.p, nullptr);
        ASSERT_TRUE(c.in.propagate());
        if (!t.learned.empty()) {
            std::vector<int> lits;
            for (int e : t.learned) lits.push_back(c.ilit(e));
            const cdst::cref r = c.in.new_clause(lits, true, 2);
            c.in.lrat_chain = t.learned_chain;
            c.in.emit(1, c.in.cl(r)->id, c.in.cl(r)->lits(), c.in.cl(r)->size);
            c.in.watch_clause(r);
        }
        const std::uint64_t engine = c.p->engine_chains, builder = c.p->builder_chains;
        const long after = c.in.clause_id;
        c.in.vivify_round(!t.learned.empty(), 1000000);
        EXPECT_EQ(c.in.level(), 0);
        EXPECT_EQ(c.p->builder_chains, builder);
        EXPECT_GT(c.p->engine_chains, engine);
        EXPECT_EQ(c.p->failures(), 0u);
        EXPECT_TRUE(derived(c.mem->data, t.after, after));
        expect_each_hint_needed(t.f, c.mem->data, after);
    }
}

// Instantiation: in (1 2 3) beside (-1 4) and (-4 2 3), assuming 1, -2 and -3
// conflicts, so the clause loses 1; the chain of (2 3) is the engine's and
// each of its entries is needed.
TEST(EngineChains, InstantiatedClausesAreChained) {
    const formula f{6, {{1, 2, 3}, {-1, 4}, {-4, 2, 3}, {-2, 5, 6}, {-3, -5}, {-6, 1, -2}, {2, -3, 6}}};
    cdst::options o = search_only(lrat_options(false));
    o.elim_use = true;
    o.instantiate = true;
    o.elim_bound_min = -1;
    o.elim_occur_limit = 0;
    chained c(o, f);
    c.s.limit("preprocessing", 1);
    ASSERT_NE(c.p, nullptr);
    ASSERT_EQ(c.s.solve(), 10);
    EXPECT_GT(c.in.estats.instantiated, 0);
    EXPECT_EQ(c.p->builder_chains_in[std::countr_zero(cdst::mode_bit::elim)], 0u);  // elimination, where instantiation runs
    EXPECT_EQ(c.p->failures(), 0u);
    const std::vector<lrat_record> all = additions(c.mem->data);
    long at = -1;
    for (const lrat_record& r : all)
        if (r.lits == std::vector<int>{2, 3}) at = r.id - 1;
    ASSERT_GE(at, 0) << "(2 3) derived";
    // the records from (2 3) on: each of their hints is needed
    expect_each_hint_needed(f, c.mem->data, at);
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
        if (mode == 0) {
            EXPECT_EQ(p->builder_chains_in[std::countr_zero(cdst::mode_bit::decompose)], 0u) << assumed;
        }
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

// A failed probe learns the units along its implication tree with chains from
// the engine, also when hyper-binary resolution is off and the implication
// 2 -> 4 runs through the long reason (4 -2 -3): probing 1 fails at 4, the
// unit -4 leaves 2 unassigned at the root, and -2 takes the chain kept for
// that implication.
TEST(EngineChains, FailedProbeUnitsAlongTheTree) {
    const formula f{5, {{-1, 2}, {-2, 3}, {4, -2, -3}, {-4, 5}, {-4, -5}}};
    for (const bool hbr : {false, true}) {
        SCOPED_TRACE(hbr);
        cdst::options o = lrat_options(false);
        o.probe_hbr = hbr;
        cdst::cd_solver s(o);
        s.init();
        auto mem = std::make_shared<proof_test::memory_file>();
        load_traced(s, f, mem, true);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        in.simp.probe_candidates = {1};
        in.probe_pass();
        for (const int unit : {-1, -2, -4})
            EXPECT_EQ(in.fixed_value(in.external->e2i[std::size_t(std::abs(unit))] * (unit < 0 ? -1 : 1)), 1) << unit;
        cdst::Proof* p = cdst::proof_of(in);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->builder_chains, 0u);
        EXPECT_EQ(p->failures(), 0u);
        ASSERT_EQ(solve_checked(s, f), 10);
        EXPECT_EQ(cdst::finish_proof(in, 10), 10);
        bool empty = true;
        EXPECT_EQ(proof_test::check_lrat_text(f.clauses, mem->data, empty), "");
        EXPECT_FALSE(empty);
    }
}

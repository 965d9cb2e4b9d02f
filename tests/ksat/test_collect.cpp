// Garbage collection of the clause arena, driven by hand on a loaded solver:
// a sparse collection after the first reducible clause and a compacting one
// over the whole arena, on a state with root-fixed and eliminated variables,
// reason clauses that turn binary or shrink, and redundant clauses lying
// before the last irredundant one. The search then goes on from that state;
// its answer is checked against minisat, its model against the input
// clauses, and its steps by the internal checker or a DRAT proof.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/sat_oracle.h"
#include "tests/common/temp_files.h"
#include "tests/ksat/drup_check.h"
#include "tests/ksat/ksat_fixture.h"

namespace {

using glcs_test::cnf;
using kis::clause;
using kis::ksat_solver;
using ksat_test::ksat_env;

// External variables of the gadget.
struct gadget {
    int a, b, c, f, u, x, y, z, g, h, w, k;
};

gadget place(int base) {
    gadget G{};
    int* v[] = {&G.a, &G.b, &G.c, &G.f, &G.u, &G.x, &G.y, &G.z, &G.g, &G.h, &G.w, &G.k};
    for (int i = 0; i < 12; ++i) *v[i] = base + 1 + i;
    return G;
}

// A random 3-SAT part (satisfiable or not) beside a gadget: f becomes false
// at the root through u only after the clauses that mention f are loaded;
// x is pure (its two clauses can go with x eliminated); (¬g ∨ h ∨ f) and
// (¬g ∨ ¬w ∨ k ∨ f) become the reasons of h and k once g and w are decided;
// (¬y ∨ z) is a binary clause whose variables move in a compaction.
// The gadget takes the low variable numbers, so that the variables a
// compaction removes lie below most others, which all move.
cnf fixture(std::uint32_t seed, gadget& G) {
    const int nb = 40;
    const cnf part = glcs_test::random_ksat(nb, 172, 3, 300 + seed);
    G = place(0);
    cnf f;
    f.clauses = {
        {G.a, G.b, G.c},  {G.a, G.b, -G.c},       {-G.g, G.h, G.f}, {-G.g, -G.w, G.k, G.f},
        {G.x, G.y, G.z},  {G.x, -G.y, -G.z},      {G.u},            {-G.u, -G.f},
        {-G.y, G.z},
    };
    for (const auto& c : part.clauses) {
        std::vector<int> d;
        for (int l : c) d.push_back(l > 0 ? l + 12 : l - 12);
        f.clauses.push_back(d);
    }
    f.nvars = nb + 12;
    return f;
}

std::uint32_t ilit(const ksat_solver& s, int e) {
    const std::uint32_t m = static_cast<std::uint32_t>(e < 0 ? -e : e);
    return (s.internals[m] & 0x3FFFFFFFu) ^ (e < 0 ? 1u : 0u);
}

std::uint32_t add_learned(ksat_solver& s, bool redundant, std::vector<int> ext) {
    std::vector<std::uint32_t> lits;
    for (int e : ext) lits.push_back(ilit(s, e));
    return s.new_clause(false, redundant, redundant ? 3 : 0, static_cast<std::uint32_t>(lits.size()), lits.data());
}

void decide_literal(ksat_solver& s, int e) {
    const std::uint32_t lit = ilit(s, e);
    ++s.level;
    s.frames.push_back(kis::frame_t{0, static_cast<std::int32_t>(lit), static_cast<std::uint32_t>(s.trail.size()), 0, 0});
    s.assign_literal(false, s.level, false, false, lit, kis::decision_reason);
    ASSERT_EQ(s.search_propagate(), nullptr);
}

// The large watches of clause ref in the block of lit.
int large_watches(const ksat_solver& s, std::uint32_t lit, std::uint32_t ref) {
    const kis::watch_block& b = s.watches[lit];
    int n = 0;
    for (std::uint64_t i = 0; i < b.size; ++i) {
        const kis::watch_unit& u = s.watch_store_.stack_data[b.begin + i];
        if (u.binary()) continue;
        if (s.watch_store_.stack_data[b.begin + i + 1].value == ref) ++n;
        ++i;
    }
    return n;
}

bool has_binary(const ksat_solver& s, std::uint32_t lit, std::uint32_t other, bool redundant) {
    const kis::watch_block& b = s.watches[lit];
    for (std::uint64_t i = 0; i < b.size; ++i) {
        const kis::watch_unit& u = s.watch_store_.stack_data[b.begin + i];
        if (!u.binary()) {
            ++i;
            continue;
        }
        if (u.value == other && u.redundant() == redundant) return true;
    }
    return false;
}

// The state after a collection: the trail, its reasons and the decisions,
// the arena (no garbage, no root literal, irredundant before redundant
// from start on, every clause watched twice) and the binaries.
void expect_collected(ksat_solver& s, const gadget& G, std::uint32_t start, const std::string& what) {
    SCOPED_TRACE(what);
    for (std::size_t i = 0; i < s.trail.size(); ++i) {
        const std::uint32_t l = s.trail[i];
        ASSERT_LT(l, 2 * s.vars);
        EXPECT_GT(s.values[l], 0);
        EXPECT_EQ(s.assigned[l >> 1].trail, i);
    }
    ASSERT_EQ(s.level, 3u);
    const int decided[] = {-G.a, G.g, G.w};
    for (std::uint32_t l = 1; l <= 3; ++l) {
        EXPECT_EQ(s.export_literal(static_cast<std::uint32_t>(s.frames[l].decision)), decided[l - 1]);
        EXPECT_EQ(s.assigned[static_cast<std::uint32_t>(s.frames[l].decision) >> 1].level, l);
    }
    // b's learned reason turns binary; with the whole arena swept h's turns
    // binary too and k's loses its false literal.
    const kis::assigned_t& rb = s.assigned[ilit(s, G.b) >> 1];
    ASSERT_TRUE(rb.binary());
    EXPECT_TRUE(rb.redundant());
    EXPECT_EQ(s.export_literal(rb.reason), G.a);
    // The input clause (¬g ∨ h ∨ f) lies before the start of a sparse
    // collection, which leaves it alone.
    const kis::assigned_t& rh = s.assigned[ilit(s, G.h) >> 1];
    if (start == 0) {
        ASSERT_TRUE(rh.binary());
        EXPECT_FALSE(rh.redundant());
        EXPECT_EQ(s.export_literal(rh.reason), -G.g);
        EXPECT_TRUE(has_binary(s, ilit(s, -G.g), ilit(s, G.h), false));
        EXPECT_TRUE(has_binary(s, ilit(s, G.h), ilit(s, -G.g), false));
    } else {
        ASSERT_FALSE(rh.binary());
        ASSERT_LT(rh.reason, start);
        const clause* ch = s.ksat_dereference_clause(rh.reason);
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(ch->size, 3u);
    }
    const kis::assigned_t& rk = s.assigned[ilit(s, G.k) >> 1];
    ASSERT_FALSE(rk.binary());
    const clause* ck = s.ksat_dereference_clause(rk.reason);
    ASSERT_NE(ck, nullptr);
    std::set<int> kl;
    for (std::uint32_t i = 0; i < ck->size; ++i) kl.insert(s.export_literal(ck->lits()[i]));
    if (start == 0) {
        EXPECT_EQ(kl, (std::set<int>{-G.g, -G.w, G.k}));
    } else {
        EXPECT_EQ(kl, (std::set<int>{-G.g, -G.w, G.k, G.f}));
    }
    EXPECT_FALSE(ck->reason());
    EXPECT_TRUE(has_binary(s, ilit(s, G.a), ilit(s, G.b), true));
    EXPECT_TRUE(has_binary(s, ilit(s, G.b), ilit(s, G.a), true));
    EXPECT_TRUE(has_binary(s, ilit(s, -G.y), ilit(s, G.z), false));
    EXPECT_TRUE(has_binary(s, ilit(s, G.z), ilit(s, -G.y), false));
    // Every binary watch names a literal of the current numbering and has
    // its twin in the other literal's block.
    for (std::uint32_t l = 0; l < 2 * s.vars; ++l) {
        const kis::watch_block& b = s.watches[l];
        for (std::uint64_t i = 0; i < b.size; ++i) {
            const kis::watch_unit& u = s.watch_store_.stack_data[b.begin + i];
            if (!u.binary()) {
                ++i;
                continue;
            }
            ASSERT_LT(u.value, 2 * s.vars);
            EXPECT_TRUE(has_binary(s, u.value, l, u.redundant())) << l << " " << u.value;
            EXPECT_EQ(s.root_value(l), 0);
            EXPECT_EQ(s.root_value(u.value), 0);
        }
    }
    bool seen_redundant = false;
    std::uint32_t last_irr = kis::invalid_ref, first_red = kis::invalid_ref;
    for (clause* c = s.arena_begin(); c < s.arena_end(); c = s.next_clause(c)) {
        const std::uint32_t ref = s.ref_of(c);
        if (ref < start) continue;
        EXPECT_FALSE(c->garbage());
        EXPECT_FALSE(c->shrunken());
        EXPECT_FALSE(c->reason());
        ASSERT_GE(c->size, 3u);
        for (std::uint32_t i = 0; i < c->size; ++i) {
            const std::uint32_t l = c->lits()[i];
            ASSERT_LT(l, 2 * s.vars);
            EXPECT_NE(s.root_value(l), 1) << "root-true literal left in clause " << ref;
            EXPECT_NE(s.root_value(l), -1) << "root-false literal left in clause " << ref;
            EXPECT_NE(s.export_literal(l), G.x);
        }
        EXPECT_EQ(large_watches(s, c->lits()[0], ref), 1) << ref;
        EXPECT_EQ(large_watches(s, c->lits()[1], ref), 1) << ref;
        if (c->redundant()) {
            seen_redundant = true;
            if (first_red == kis::invalid_ref && !c->keep()) first_red = ref;
        } else {
            EXPECT_FALSE(seen_redundant) << "irredundant clause " << ref << " behind a redundant one";
            last_irr = ref;
        }
    }
    EXPECT_EQ(s.first_reducible, first_red);
    if (last_irr != kis::invalid_ref) {
        EXPECT_EQ(s.last_irredundant, last_irr);
    }
}

struct outcome {
    int status = -1;
    std::vector<bool> model;
    std::uint64_t checker_failed = 0;
};

// A solver over f under the settings of the environment, initialised but
// with its input not yet read; proof names its proof file (none when empty).
std::shared_ptr<ksat_solver> new_solver(const cnf& f, const std::string& proof) {
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_storage(ksat_test::to_storage(f));
    auto sp = std::make_shared<ksat_solver>();
    sp->id = 1;
    sp->parser = parser;
    sp->proof_file_name = proof;
    sp->settings.proof_encoding = -1;
    sp->ksat_init();
    return sp;
}

// Loads f, builds the state, collects (compacting or not) and solves on.
outcome collect_and_solve(const cnf& f, const gadget& G, bool compact, const std::string& proof) {
    ksat_env env;
    env.set("ksat.eliminate_use", "false");
    env.set("ksat.probing_use", "false");
    if (proof.empty()) {
        env.set("ksat.debug_mode_use", "true");
        env.set("ksat.check_level", "1");
    } else {
        env.set("ksat.proof_use", "true");
    }
    auto sp = new_solver(f, proof);
    ksat_solver& s = *sp;
    outcome out;
    if (!proof.empty()) {
        EXPECT_TRUE(s.write_proof());
    }
    EXPECT_TRUE(s.init_input());
    EXPECT_EQ(s.search_propagate(), nullptr);
    EXPECT_LT(s.values[ilit(s, G.f)], 0);
    EXPECT_EQ(s.assigned[ilit(s, G.f) >> 1].level, 0u);

    // Learned clauses: a redundant one (a ∨ b ∨ f), then an irredundant
    // weakening of (a ∨ b ∨ c) behind it, then a redundant one deleted again.
    const std::uint32_t r1 = add_learned(s, true, {G.a, G.b, G.f});
    EXPECT_EQ(s.first_reducible, r1);
    const std::uint32_t r2 = add_learned(s, false, {G.a, G.b, G.c, G.g});
    EXPECT_GT(r2, r1);
    const std::uint32_t r3 = add_learned(s, true, {G.a, G.b, G.c, G.w});
    for (std::uint32_t r : {r1, r2, r3}) s.watch_large_clause(s.ksat_dereference_clause(r));
    clause* c3 = s.ksat_dereference_clause(r3);
    s.delete_clause(c3);
    s.stats.add(kis::stat_id::arena_garbage, s.clause_rounded(c3));

    // x is pure: its clauses go to the extension stack and x is eliminated.
    const std::uint32_t x = ilit(s, G.x);
    for (clause* c = s.arena_begin(); c < s.arena_end(); c = s.next_clause(c)) {
        if (c->garbage()) continue;
        bool has = false;
        for (std::uint32_t i = 0; i < c->size; ++i) has |= c->lits()[i] == x;
        if (!has) continue;
        s.push_extension_clause(x, c);
        s.delete_clause(c);
        s.stats.add(kis::stat_id::arena_garbage, s.clause_rounded(c));
    }
    s.mark_variable_eliminated(x >> 1);

    // ¬a forces b through (a ∨ b ∨ f); g forces h, then w forces k.
    decide_literal(s, -G.a);
    decide_literal(s, G.g);
    decide_literal(s, G.w);
    EXPECT_EQ(s.assigned[ilit(s, G.b) >> 1].reason, r1);
    EXPECT_GT(s.values[ilit(s, G.h)], 0);
    EXPECT_GT(s.values[ilit(s, G.k)], 0);

    const std::uint32_t vars_before = s.vars;
    const std::uint32_t start = compact ? 0 : s.first_reducible;
    s.mark_reason_clauses(start);
    s.collect_garbage(compact, start);
    if (compact) {
        EXPECT_LT(s.vars, vars_before);
        EXPECT_EQ(s.vars, s.active + 1) << "active variables and the one fixed variable";
        EXPECT_EQ(s.ksat_value(G.u), G.u);
        EXPECT_EQ(s.ksat_value(G.f), -G.f);
    } else {
        EXPECT_EQ(s.vars, vars_before);
    }
    expect_collected(s, G, start, compact ? "compacting" : "sparse");

    out.status = static_cast<int>(s.ksat_solve());
    if (out.status == 10) {
        out.model.assign(static_cast<std::size_t>(f.nvars) + 1, false);
        for (int v = 1; v <= f.nvars; ++v) out.model[static_cast<std::size_t>(v)] = s.ksat_value(v) == v;
    }
    if (s.checker) out.checker_failed = s.checker->failed;
    if (!proof.empty()) {
        EXPECT_TRUE(s.release_proof());
    }
    return out;
}

TEST(KsatCollect, SparseAndCompactingCollectionsKeepTheSearchRight) {
    zk::test::temp_dir dir("ksat_collect");
    int sat = 0, unsat = 0;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        gadget G{};
        const cnf f = fixture(seed, G);
        const int expected = glcs_test::minisat_status(f);
        ASSERT_TRUE(expected == 10 || expected == 20);
        (expected == 10 ? sat : unsat) += 1;
        for (bool compact : {false, true}) {
            for (bool with_proof : {false, true}) {
                const std::string what = "seed " + std::to_string(seed) + (compact ? " compacting" : " sparse") +
                                         (with_proof ? " proof" : " checker");
                const std::string path =
                    with_proof ? (dir / ("c" + std::to_string(seed) + (compact ? "c" : "s") + ".drat")).string() : "";
                const outcome r = collect_and_solve(f, G, compact, path);
                ASSERT_EQ(r.status, expected) << what;
                EXPECT_EQ(r.checker_failed, 0u) << what;
                if (r.status == 10) {
                    EXPECT_TRUE(zk_test::satisfies(f.clauses, r.model)) << what;
                }
                if (with_proof && r.status == 20) {
                    std::string why;
                    EXPECT_TRUE(ksat_test::check_drup(f.nvars, f.clauses, ksat_test::read_text_proof(path), why))
                        << what << ": " << why;
                }
            }
        }
    }
    EXPECT_GE(sat, 2);
    EXPECT_GE(unsat, 2);
}

// A reason without its true literal (a broken state) makes the sweep warn and
// answer -1; a later reason that turns binary still gets its binary reason,
// so no assignment names a clause that left the arena.
TEST(KsatCollect, BrokenReasonLeavesLaterReasonsRenamed) {
    gadget G{};
    const cnf f = fixture(1, G);
    ksat_env env;
    env.set("ksat.eliminate_use", "false");
    env.set("ksat.probing_use", "false");
    auto sp = new_solver(f, "");
    ksat_solver& s = *sp;
    ASSERT_TRUE(s.init_input());
    ASSERT_EQ(s.search_propagate(), nullptr);
    // (a ∨ b ∨ f) after (¬g ∨ h ∨ f) in the arena: both turn binary (f is
    // false at the root) and become the reasons of b and h.
    const std::uint32_t r1 = add_learned(s, true, {G.a, G.b, G.f});
    s.watch_large_clause(s.ksat_dereference_clause(r1));
    decide_literal(s, G.g);
    decide_literal(s, -G.a);
    const std::uint32_t h = ilit(s, G.h), b = ilit(s, G.b);
    ASSERT_GT(s.values[h], 0);
    ASSERT_EQ(s.assigned[b >> 1].reason, r1);
    ASSERT_FALSE(s.assigned[h >> 1].binary());
    // break the first reason: h loses its value
    s.values[h] = s.values[h ^ 1u] = 0;
    s.mark_reason_clauses(0);
    EXPECT_EQ(s.sparse_sweep_garbage_clauses(false, 0), kis::invalid_ref);
    EXPECT_TRUE(s.assigned[b >> 1].binary());
    EXPECT_EQ(s.assigned[b >> 1].reason, ilit(s, G.a));
}

}  // namespace

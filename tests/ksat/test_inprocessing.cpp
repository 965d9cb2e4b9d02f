// The simplifications between search phases: each technique alone and all
// together keep the answers (models against the clauses, statuses against
// minisat or brute force, proofs through the test's DRUP checker and the
// internal checker), fixtures with planted structure show each technique
// through its counters (tinysat itself: test_ksat_tinysat.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <random>

#include "sat/ksat/tinysat.h"
#include "tests/common/sat_oracle.h"
#include "tests/common/temp_files.h"
#include "tests/ksat/drup_check.h"
#include "tests/ksat/ksat_fixture.h"

using namespace ksat_test;
using kis::stat_id;

namespace {

using settings = std::vector<std::pair<std::string, std::string>>;

// Every phase runs at the first opportunity and again soon after.
settings eager() {
    return {{"ksat.eliminate_init_interval", "0"}, {"ksat.eliminate_interval", "10"},
            {"ksat.probe_init_interval", "0"},     {"ksat.probe_interval", "2"},
            {"ksat.reduce_init_interval", "50"},   {"ksat.reduce_interval", "20"},
            {"ksat.rephase_init_interval", "20"},  {"ksat.rephase_interval", "20"},
            {"ksat.mode_init", "100"},             {"ksat.compact_lim", "0"}};
}

// Compaction comes with the collection of a reduction: reductions come
// early here so that the small formulas see several of them.
settings eager_reducing() {
    settings s = eager();
    s.push_back({"ksat.reduce_init_interval", "10"});
    s.push_back({"ksat.reduce_interval", "5"});
    return s;
}

// Only the named technique (with what it needs to be scheduled).
settings only(const std::string& what) {
    settings s = eager_reducing();
    const bool elim = what == "eliminate" || what == "forward" || what == "gates" || what == "definitions";
    s.push_back({"ksat.eliminate_use", elim ? "true" : "false"});
    s.push_back({"ksat.forward_bve_use", what == "forward" ? "true" : "false"});
    s.push_back({"ksat.extract_use", what == "gates" || what == "definitions" ? "true" : "false"});
    s.push_back({"ksat.definitions_use", what == "definitions" ? "true" : "false"});
    s.push_back({"ksat.and_gates_use", what == "gates" ? "true" : "false"});
    s.push_back({"ksat.equivalence_gates_use", what == "gates" ? "true" : "false"});
    s.push_back({"ksat.if_then_else_gates_use", what == "gates" ? "true" : "false"});
    const bool probe = what == "substitute" || what == "backbone" || what == "vivify" || what == "sweep";
    s.push_back({"ksat.probing_use", probe ? "true" : "false"});
    s.push_back({"ksat.substitute_use", what == "substitute" ? "true" : "false"});
    s.push_back({"ksat.backbone", what == "backbone" ? "1" : "0"});
    s.push_back({"ksat.vivify_use", what == "vivify" || what == "backbone" ? "true" : "false"});
    s.push_back({"ksat.sweep_use", what == "sweep" ? "true" : "false"});
    if (what == "sweep") s.push_back({"ksat.sweep_effort", "10000"});
    // Walking rephases need the stable mode.
    s.push_back({"ksat.stable_mode", what == "walk" ? "2" : "1"});
    s.push_back({"ksat.warm_up_use", what == "walk" ? "true" : "false"});
    return s;
}

void use_settings(ksat_env& env, const settings& s) {
    for (const auto& [k, v] : s) env.set(k, v);
}

int var_of(int l) { return l < 0 ? -l : l; }

// Random 3-SAT with a planted solution (satisfiable).
// Reads a DIMACS file through the framework reader; false when it is missing
// or does not parse.
bool read_cnf_file(const std::filesystem::path& p, cnf& f) {
    if (!std::filesystem::exists(p)) return false;
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_file_name(p.string());
    if (!parser->parse_cnf_data()) return false;
    f.nvars = static_cast<int>(parser->get_cnf_storage()->get_variable_count());
    f.clauses.clear();
    std::vector<int> c;
    for (std::int32_t d : parser->get_cnf_storage()->get_input_lits()) {
        if (d != 0) {
            c.push_back(d);
            continue;
        }
        f.clauses.push_back(c);
        c.clear();
    }
    return true;
}

cnf planted_3sat(int n, int m, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<bool> sol(static_cast<std::size_t>(n) + 1);
    for (int v = 1; v <= n; ++v) sol[static_cast<std::size_t>(v)] = rng() & 1;
    cnf f;
    f.nvars = n;
    std::uniform_int_distribution<int> vd(1, n);
    while (static_cast<int>(f.clauses.size()) < m) {
        std::vector<int> c;
        while (c.size() < 3) {
            int v = vd(rng);
            bool dup = false;
            for (int d : c) dup |= var_of(d) == v;
            if (!dup) c.push_back(rng() & 1 ? v : -v);
        }
        bool sat = false;
        for (int l : c) sat |= (l > 0) == sol[static_cast<std::size_t>(var_of(l))];
        if (sat) f.clauses.push_back(c);
    }
    return f;
}

// Every variable x of f gets a copy y with x = y (two binaries) and each
// occurrence is replaced by the copy with probability one half.
cnf with_equivalent_copies(const cnf& f, std::uint32_t seed) {
    std::mt19937 rng(seed);
    cnf g;
    const int n = f.nvars;
    g.nvars = 2 * n;
    for (int v = 1; v <= n; ++v) {
        g.clauses.push_back({-v, v + n});
        g.clauses.push_back({v, -(v + n)});
    }
    for (auto c : f.clauses) {
        for (int& l : c)
            if (rng() & 1) l = l > 0 ? l + n : l - n;
        g.clauses.push_back(c);
    }
    return g;
}

// A chain of and-gates g_i = g_{i-1} & x_i over inputs constrained by a
// random formula, the last gate required true or false.
cnf and_chain(int inputs, int extra, bool last, std::uint32_t seed) {
    cnf f = planted_3sat(inputs, extra, seed);
    int prev = 1;
    for (int i = 2; i <= inputs; ++i) {
        const int g = ++f.nvars;
        f.clauses.push_back({-g, prev});
        f.clauses.push_back({-g, i});
        f.clauses.push_back({g, -prev, -i});
        prev = g;
    }
    f.clauses.push_back({last ? prev : -prev});
    return f;
}

// Definitions no structural finder sees: x = a xor b xor c (four-literal
// clauses), the outputs used by random clauses.
cnf xor3_definitions(int inputs, int gates, std::uint32_t seed) {
    std::mt19937 rng(seed);
    cnf f = planted_3sat(inputs, inputs * 3, seed + 100);
    std::uniform_int_distribution<int> vd(1, inputs);
    std::vector<int> outs;
    for (int k = 0; k < gates; ++k) {
        int a = vd(rng), b = vd(rng), c = vd(rng);
        while (b == a) b = vd(rng);
        while (c == a || c == b) c = vd(rng);
        const int x = ++f.nvars;
        outs.push_back(x);
        for (int s = 0; s < 16; ++s) {
            const int la = s & 1 ? a : -a, lb = s & 2 ? b : -b, lc = s & 4 ? c : -c, lx = s & 8 ? x : -x;
            // Forbid the assignments where x differs from a ^ b ^ c: the
            // clause is falsified exactly by la..lx all false.
            const bool va = !(s & 1), vb = !(s & 2), vc = !(s & 4), vx = !(s & 8);
            if (vx != (va ^ vb ^ vc)) f.clauses.push_back({la, lb, lc, lx});
        }
    }
    for (std::size_t i = 0; i + 2 < outs.size(); i += 2) f.clauses.push_back({outs[i], -outs[i + 1], outs[i + 2]});
    return f;
}

// If-then-else gates x = c ? a : b over random inputs, outputs used in
// random clauses.
cnf ite_gates(int inputs, int gates, std::uint32_t seed) {
    std::mt19937 rng(seed);
    cnf f = planted_3sat(inputs, inputs * 3, seed + 7);
    std::uniform_int_distribution<int> vd(1, inputs);
    std::vector<int> outs;
    for (int k = 0; k < gates; ++k) {
        int a = vd(rng), b = vd(rng), c = vd(rng);
        while (b == a) b = vd(rng);
        while (c == a || c == b) c = vd(rng);
        const int x = ++f.nvars;
        outs.push_back(x);
        f.clauses.push_back({-x, -c, a});
        f.clauses.push_back({-x, c, b});
        f.clauses.push_back({x, -c, -a});
        f.clauses.push_back({x, c, -b});
    }
    for (std::size_t i = 0; i + 2 < outs.size(); i += 2) f.clauses.push_back({outs[i], -outs[i + 1], outs[i + 2]});
    return f;
}

// Binary implications that force units: a -> b, a -> c, b -> d, c -> -d
// (so -a), for several groups, inside a satisfiable random formula.
cnf backbone_groups(int groups, std::uint32_t seed) {
    cnf f = planted_3sat(30, 90, seed);
    for (int k = 0; k < groups; ++k) {
        const int a = ++f.nvars, b = ++f.nvars, c = ++f.nvars, d = ++f.nvars;
        f.clauses.push_back({-a, b});
        f.clauses.push_back({-a, c});
        f.clauses.push_back({-b, d});
        f.clauses.push_back({-c, -d});
        f.clauses.push_back({a, b, k % 30 + 1});
        f.clauses.push_back({a, -d, -(k % 29 + 2)});
    }
    return f;
}

// Two new variables g1 and g2, each defined as a & b.
std::pair<int, int> add_twin_ands(cnf& f, int a, int b) {
    const int g1 = ++f.nvars, g2 = ++f.nvars;
    for (int g : {g1, g2}) {
        f.clauses.push_back({-g, a});
        f.clauses.push_back({-g, b});
        f.clauses.push_back({g, -a, -b});
    }
    return {g1, g2};
}

// Two and-gates over the same inputs (equal outputs nobody states), the
// outputs used in random clauses: sweeping finds g1 = g2.
cnf duplicate_gates(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    cnf f = planted_3sat(n, 3 * n, seed);
    std::uniform_int_distribution<int> vd(1, n);
    for (int k = 0; k < 6; ++k) {
        int a = vd(rng), b = vd(rng);
        while (b == a) b = vd(rng);
        const auto [g1, g2] = add_twin_ands(f, a, b);
        f.clauses.push_back({g1, vd(rng), -g2});
        f.clauses.push_back({-g1, g2, -vd(rng)});
    }
    return f;
}

// Twin gates over shared inputs, each twin pair tied into the random part
// by clauses that hold whenever the twins are equal: g = a & b twice (from an
// input the clauses of both gates are two steps away) and x = a ^ b twice
// (every clause of both gates holds the inputs, one step). Optionally forced
// literals v with the four clauses (v | +-a | +-b), which no propagation and
// no binary clause shows. Pairs and forced variables are external numbers.
struct twin_formula {
    cnf f;
    std::vector<std::pair<int, int>> ands, xors;
    std::vector<int> forced;
};

twin_formula twin_gates(int n, int pairs, int forced, std::uint32_t seed) {
    std::mt19937 rng(seed);
    twin_formula t;
    t.f = planted_3sat(n, 3 * n, seed);
    cnf& f = t.f;
    std::uniform_int_distribution<int> vd(1, n);
    auto two = [&](int& a, int& b) {
        a = vd(rng);
        b = vd(rng);
        while (b == a) b = vd(rng);
    };
    for (int k = 0; k < pairs; ++k) {
        int a, b;
        two(a, b);
        const auto [g1, g2] = add_twin_ands(f, a, b);
        f.clauses.push_back({g1, vd(rng), -g2});
        t.ands.push_back({g1, g2});
        two(a, b);
        const int x1 = ++f.nvars, x2 = ++f.nvars;
        for (int x : {x1, x2}) {
            f.clauses.push_back({-x, a, b});
            f.clauses.push_back({-x, -a, -b});
            f.clauses.push_back({x, -a, b});
            f.clauses.push_back({x, a, -b});
        }
        f.clauses.push_back({-x1, x2, vd(rng)});
        t.xors.push_back({x1, x2});
    }
    for (int k = 0; k < forced; ++k) {
        int a, b;
        two(a, b);
        const int v = ++f.nvars;
        for (int s = 0; s < 4; ++s) f.clauses.push_back({v, s & 1 ? a : -a, s & 2 ? b : -b});
        t.forced.push_back(v);
    }
    return t;
}

std::vector<std::pair<std::string, cnf>> corpus() {
    std::vector<std::pair<std::string, cnf>> out;
    for (std::uint32_t seed = 1; seed <= 6; ++seed)
        out.push_back({"3sat-70-s" + std::to_string(seed), glcs_test::random_ksat(70, 298, 3, seed)});
    out.push_back({"hole6", glcs_test::pigeonhole(6)});
    out.push_back({"parity", glcs_test::parity(30, 34, 4, 3)});
    out.push_back({"equiv-copies", with_equivalent_copies(glcs_test::random_ksat(50, 213, 3, 8), 3)});
    out.push_back({"equiv-hole5", with_equivalent_copies(glcs_test::pigeonhole(5), 4)});
    out.push_back({"and-chain", and_chain(40, 120, true, 5)});
    out.push_back({"and-chain-unsat", and_chain(12, 30, true, 6)});
    out.push_back({"xor3", xor3_definitions(30, 12, 7)});
    out.push_back({"ite", ite_gates(30, 12, 8)});
    out.push_back({"backbones", backbone_groups(8, 9)});
    out.push_back({"gates", duplicate_gates(40, 10)});
    out.push_back({"twins", twin_gates(30, 5, 3, 11).f});
    {
        // Twins that may not be equal: unsatisfiable only through the gates.
        twin_formula t = twin_gates(30, 5, 0, 12);
        const auto [g1, g2] = t.ands[0];
        const auto [x1, x2] = t.xors[1];
        t.f.clauses.push_back({g1, g2});
        t.f.clauses.push_back({-g1, -g2});
        t.f.clauses.push_back({x1, x2});
        t.f.clauses.push_back({-x1, -x2});
        out.push_back({"twins-unsat", t.f});
    }
    return out;
}

void expect_answer(const cnf& f, const run_result& r, const std::string& what) {
    ASSERT_TRUE(r.status == 10 || r.status == 20) << what << " answered " << r.status;
    EXPECT_EQ(r.status == 10, glcs_test::oracle_sat(f)) << what;
    if (r.status == 10) {
        EXPECT_TRUE(zk_test::satisfies(f.clauses, r.model)) << what << ": model violates a clause";
    }
}

std::uint64_t stat(const run_result& r, stat_id id) { return r.solver->stats.get(id); }

// ---- answers --------------------------------------------------------------------------

TEST(KsatInprocessing, EachTechniqueAloneKeepsAnswers) {
    const char* techniques[] = {"eliminate", "forward",  "gates", "definitions", "substitute",
                                "backbone",  "vivify",   "sweep", "walk"};
    const auto fs = corpus();
    for (const char* t : techniques) {
        ksat_env env;
        use_settings(env, only(t));
        for (const auto& [name, f] : fs) expect_answer(f, solve(f), name + " with " + t);
    }
}

TEST(KsatInprocessing, AllTogetherKeepAnswersAndPassTheInternalChecker) {
    for (bool stable_start : {false, true}) {
        ksat_env env;
        use_settings(env, eager());
        env.set("ksat.debug_mode_use", "true");
        env.set("ksat.check_level", "2");
        if (stable_start) env.set("ksat.stable_mode", "2");
        for (const auto& [name, f] : corpus()) {
            run_result r = solve(f);
            expect_answer(f, r, name);
            ASSERT_TRUE(r.solver->checker) << name;
            EXPECT_EQ(r.solver->checker->failed, 0u) << name;
        }
    }
}

TEST(KsatInprocessing, ProofsWithEveryTechniqueVerify) {
    zk::test::temp_dir dir("ksat_inproc_proof");
    int checked = 0;
    for (const char* t : {"all", "eliminate", "definitions", "substitute", "backbone", "vivify", "sweep"}) {
        ksat_env env;
        use_settings(env, std::string(t) == "all" ? eager() : only(t));
        env.set("ksat.proof_use", "true");
        for (const auto& [name, f] : corpus()) {
            if (glcs_test::oracle_sat(f)) continue;
            const std::string path = (dir / (name + "-" + t + ".drat")).string();
            run_result r = solve(f, kis::configuration_mode::none, path, true);
            ASSERT_EQ(r.status, 20) << name << " " << t;
            auto steps = read_text_proof(path);
            std::string why;
            EXPECT_TRUE(check_drup(f.nvars, f.clauses, steps, why)) << name << " with " << t << ": " << why;
            ++checked;
        }
    }
    EXPECT_GE(checked, 20);
}

// Pivots whose negative clauses, the pivot left out, are unsatisfiable by
// themselves (the four sign patterns over two fresh variables): definition
// extraction finds one-sided definitions, whose unit is implied. The rest is
// random 3-SAT around the threshold, so that some instances are
// unsatisfiable.
cnf one_sided_definitions(int inputs, int pivots, std::uint32_t seed) {
    cnf f = glcs_test::random_ksat(inputs, inputs * 43 / 10, 3, seed);
    std::mt19937 rng(seed + 5);
    std::uniform_int_distribution<int> vd(1, inputs);
    for (int k = 0; k < pivots; ++k) {
        const int p = ++f.nvars, a = ++f.nvars, b = ++f.nvars;
        for (int s = 0; s < 4; ++s) f.clauses.push_back({-p, s & 1 ? a : -a, s & 2 ? b : -b});
        for (int j = 0; j < 3; ++j) {
            const int x = vd(rng), y = vd(rng);
            if (x != y) f.clauses.push_back({p, rng() & 1 ? x : -x, rng() & 1 ? y : -y});
        }
    }
    return f;
}

// With debug mode and proofs on, the learned clauses of a one-sided
// definition's core are replayed (extended by the unit) into the checker and
// the proof before the unit and retired after it: at either check level the
// internal checker accepts every step, the answers are right and the proofs
// of the unsatisfiable instances verify.
TEST(KsatDefinitions, ReplayedCoresPassTheCheckerAndTheProof) {
    zk::test::temp_dir dir("ksat_definitions_replay");
    std::uint64_t units = 0;
    int proofs = 0;
    for (const char* level : {"1", "2"}) {
        ksat_env env;
        use_settings(env, only("definitions"));
        env.set("ksat.debug_mode_use", "true");
        env.set("ksat.proof_use", "true");
        env.set("ksat.check_level", level);
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            const cnf f = one_sided_definitions(30, 6, 900 + seed);
            const std::string path = (dir / ("d" + std::to_string(seed) + "-" + level + ".drat")).string();
            run_result r = solve(f, kis::configuration_mode::none, path, true);
            expect_answer(f, r, "seed " + std::to_string(seed));
            ASSERT_TRUE(r.solver->checker);
            EXPECT_EQ(r.solver->checker->failed, 0u) << "level " << level << " seed " << seed;
            EXPECT_TRUE(r.solver->proof_literals[0].empty());
            units += stat(r, stat_id::definition_units);
            if (r.status == 20) {
                std::string why;
                EXPECT_TRUE(check_drup(f.nvars, f.clauses, read_text_proof(path), why)) << seed << ": " << why;
                ++proofs;
            }
        }
    }
    EXPECT_GT(units, 0u);
    EXPECT_GT(proofs, 0);
}

// Definition extraction alone on shared files: statuses equal minisat's,
// models satisfy the input and the proofs of the unsatisfiable ones verify.
TEST(KsatDefinitions, SharedFilesAgreeWithTheReferenceSolver) {
    namespace fs = std::filesystem;
    zk::test::temp_dir dir("ksat_definitions_files");
    const fs::path root = fs::path(PALVEX_DATA_DIR) / "sat";
    ksat_env env;
    use_settings(env, only("definitions"));
    env.set("ksat.proof_use", "true");
    int files = 0;
    std::uint64_t checked = 0;
    for (const char* name : {"sat/aim/aim-50-1_6-yes1-1.cnf", "unsat/aim/aim-50-1_6-no-1.cnf", "unsat/dubois/dubois20.cnf",
                             "unsat/pret/pret60_25.cnf", "sat/jnh/jnh1.cnf", "unsat/jnh/jnh10.cnf"}) {
        const fs::path p = root / name;
        cnf f;
        if (!read_cnf_file(p, f)) continue;
        const zk_test::oracle_answer m = zk_test::run_minisat(p.string(), (dir / "m.out").string());
        ASSERT_TRUE(m.exit_code == 10 || m.exit_code == 20) << name;
        const std::string proof = (dir / (p.filename().string() + ".drat")).string();
        run_result r = solve(f, kis::configuration_mode::none, proof, true);
        EXPECT_EQ(r.status, m.exit_code) << name;
        if (r.status == 10) {
            EXPECT_TRUE(zk_test::satisfies(f.clauses, r.model)) << name;
        }
        if (r.status == 20) {
            std::string why;
            EXPECT_TRUE(check_drup(f.nvars, f.clauses, read_text_proof(proof), why)) << name << ": " << why;
        }
        checked += stat(r, stat_id::definitions_checked);
        ++files;
    }
    EXPECT_GE(files, 4);
    EXPECT_GT(checked, 0u);
}

// Mixed clause sizes with many binaries: elimination, substitution and
// sweeping interleave with repeated compactions.
cnf mixed_sizes(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    cnf f;
    f.nvars = n;
    std::uniform_int_distribution<int> vd(1, n);
    const int sizes[] = {2, 2, 3, 3, 4, 5};
    const int m = n * (20 + static_cast<int>(rng() % 15)) / 10;
    for (int i = 0; i < m; ++i) {
        const int k = sizes[rng() % 6];
        std::vector<int> c;
        while (static_cast<int>(c.size()) < k) {
            int v = vd(rng);
            bool dup = false;
            for (int d : c) dup |= var_of(d) == v;
            if (!dup) c.push_back(rng() & 1 ? v : -v);
        }
        f.clauses.push_back(c);
    }
    return f;
}

// Random 3-SAT near the threshold with a sprinkle of the mixed binary and
// longer clauses: these need a search with reductions (and so compacting
// collections) between the simplification phases.
cnf mixed_with_search(std::uint32_t seed) {
    const int n = 90 + static_cast<int>(seed % 7) * 5;
    cnf f = glcs_test::random_ksat(n, n * 41 / 10, 3, 500 + seed);
    const cnf extra = mixed_sizes(n, seed);
    for (std::size_t i = 0; i < extra.clauses.size() && i < static_cast<std::size_t>(n / 4); ++i)
        if (extra.clauses[i].size() != 3) f.clauses.push_back(extra.clauses[i]);
    return f;
}

TEST(KsatInprocessing, InterleavedPhasesOnMixedFormulas) {
    ksat_env env;
    use_settings(env, eager_reducing());
    env.set("ksat.sweep_effort", "10000");
    env.set("ksat.debug_mode_use", "true");
    env.set("ksat.check_level", "2");
    std::uint64_t compactions = 0;
    for (std::uint32_t seed = 1; seed <= 80; ++seed) {
        cnf f = seed <= 60 ? mixed_sizes(20 + static_cast<int>(seed % 50), seed) : mixed_with_search(seed);
        run_result r = solve(f);
        expect_answer(f, r, "mixed-" + std::to_string(seed));
        EXPECT_EQ(r.solver->checker->failed, 0u) << seed;
        compactions += stat(r, stat_id::compacted);
    }
    EXPECT_GT(compactions, 20u);
    // The unsatisfiable ones again with a text proof.
    ksat_env penv;
    use_settings(penv, eager_reducing());
    penv.set("ksat.sweep_effort", "10000");
    penv.set("ksat.proof_use", "true");
    zk::test::temp_dir dir("ksat_mixed_proof");
    int proofs = 0;
    for (std::uint32_t seed = 1; seed <= 80; ++seed) {
        cnf f = seed <= 60 ? mixed_sizes(20 + static_cast<int>(seed % 50), seed) : mixed_with_search(seed);
        if (glcs_test::oracle_sat(f)) continue;
        const std::string path = (dir / ("mixed-" + std::to_string(seed) + ".drat")).string();
        run_result r = solve(f, kis::configuration_mode::none, path, true);
        ASSERT_EQ(r.status, 20) << seed;
        std::string why;
        EXPECT_TRUE(check_drup(f.nvars, f.clauses, read_text_proof(path), why)) << "mixed-" << seed << ": " << why;
        ++proofs;
    }
    EXPECT_GE(proofs, 5);
}

// A formula on which a second compaction once left the external variables
// collapsed onto the fixed literal by the first one pointing at stale
// internal literals (the model then violated a binary clause).
TEST(KsatInprocessing, RepeatedCompactionKeepsCollapsedUnits) {
    const char* text =
        "21 -13 0 -15 25 -30 0 -28 31 0 -15 9 -27 0 -25 -10 0 -15 -3 30 22 0 12 -24 0 -16 -24 0 18 10 0 18 21 "
        "0 -2 23 -25 9 12 0 -17 -3 26 -5 0 -18 -15 -28 29 0 27 -31 -19 16 20 0 30 14 11 0 13 -21 0 -9 27 0 "
        "-26 17 0 2 1 11 6 18 0 -20 7 0 15 -6 22 0 18 7 15 0 31 12 6 5 -25 0 -28 25 16 0 9 27 25 -22 0 -25 "
        "-32 17 0 18 -10 0 22 8 16 -1 -32 0 15 20 0 1 -3 0 -2 -18 -29 0 23 -26 0 -32 20 25 0 22 -12 2 30 0 "
        "-22 -15 0 25 27 31 0 10 16 0 16 -11 0 -28 -17 -26 -14 0 8 -18 22 0 -1 22 -21 0 26 24 23 -14 -17 0 25 "
        "-31 13 16 0 -26 -31 13 -20 0 -17 -19 18 10 -21 0 22 -10 -23 28 0 -23 -32 4 2 0 -28 30 0 10 6 30 0 9 "
        "4 -22 0 -25 -16 0 -7 16 9 0 23 10 -20 0 21 12 -4 0 -14 -2 -25 21 0 -25 23 0 -32 26 24 0 -30 6 -23 0 "
        "-7 20 31 0 -20 -28 -22 3 25 0 -14 19 -2 0 5 1 -21 0 -15 8 0 23 32 0 -29 7 0 22 16 0 8 -11 0 19 -21 "
        "23 0 -20 10 27 0 -24 29 -27 0 27 -1 18 0 -24 -16 10 30 0 18 15 30 0 25 27 -32 0 -15 -23 10 -20 0 -16 "
        "-20 -22 23 32 0 -30 1 -19 0 31 -14 -1 16 0 -2 30 -28 -21 12 0 -12 -32 0 28 7 -30 0 3 -14 19 21 0 -11 "
        "-10 0 16 -7 -30 0 -14 12 -31 24 0 18 -12 19 0 29 31 0 -13 -29 0 28 11 -20 0 21 -28 0 -3 -8 -10 12 0 "
        "30 28 0 23 -27 9 0 -8 -21 19 0 -8 -21 0 22 21 -14 0 32 16 26 18 0 ";
    cnf f;
    f.nvars = 32;
    std::vector<int> c;
    for (const char* p = text; *p;) {
        char* e = nullptr;
        const long v = std::strtol(p, &e, 10);
        if (e == p) break;
        p = e;
        if (v == 0) {
            f.clauses.push_back(c);
            c.clear();
        } else {
            c.push_back(static_cast<int>(v));
        }
    }
    ASSERT_EQ(f.clauses.size(), 97u);
    ksat_env env;
    use_settings(env, eager());
    for (const auto& [k, v] : settings{{"ksat.reduce_init_interval", "30"}, {"ksat.reduce_interval", "15"},
                                        {"ksat.mode_init", "50"}, {"ksat.sweep_effort", "10000"},
                                        {"ksat.debug_mode_use", "true"}, {"ksat.check_level", "2"}})
        env.set(k, v);
    run_result r = solve(f);
    expect_answer(f, r, "fz85");
    // Compaction comes with reductions: the same formula beside a random
    // part on other variables that needs a search, so that the variables
    // fixed and collapsed in the first part go through several compactions.
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        cnf g = f;
        const cnf part = glcs_test::random_ksat(100, 400, 3, 90 + seed);
        for (const auto& cl : part.clauses) {
            std::vector<int> d;
            for (int x : cl) d.push_back(x > 0 ? x + 32 : x - 32);
            g.clauses.push_back(d);
        }
        g.nvars = 132;
        run_result rg = solve(g);
        expect_answer(g, rg, "fz85 with a random part " + std::to_string(seed));
        EXPECT_GE(stat(rg, stat_id::compacted), 2u) << seed;
    }
}

// ---- techniques seen through their counters ---------------------------------------------

TEST(KsatInprocessing, CountersShowEachTechnique) {
    struct row {
        const char* what;
        cnf f;
        std::vector<stat_id> counters;
    };
    std::vector<row> rows;
    rows.push_back({"eliminate", and_chain(40, 120, false, 5),
                    {stat_id::eliminated, stat_id::eliminations}});
    rows.push_back({"gates", and_chain(40, 120, false, 5), {stat_id::ands_extracted, stat_id::gates_extracted, stat_id::ands_eliminated}});
    rows.push_back({"gates", with_equivalent_copies(planted_3sat(40, 160, 2), 2), {stat_id::equivals_extracted}});
    rows.push_back({"gates", ite_gates(30, 12, 8), {stat_id::if_else_eliminated}});
    rows.push_back({"definitions", xor3_definitions(30, 12, 7), {stat_id::definits_extracted, stat_id::definitions_checked, stat_id::definits_eliminated}});
    rows.push_back({"forward", with_equivalent_copies(planted_3sat(40, 160, 2), 2), {stat_id::forward_subsumptions}});
    rows.push_back({"substitute", with_equivalent_copies(planted_3sat(60, 240, 3), 5), {stat_id::substituted}});
    rows.push_back({"backbone", backbone_groups(8, 9), {stat_id::backbone_units}});
    rows.push_back({"sweep", duplicate_gates(40, 10), {stat_id::sweep_variables, stat_id::sweep_solved}});
    rows.push_back({"sweep", twin_gates(40, 6, 4, 10).f, {stat_id::sweep_equivalences, stat_id::sweep_units}});
    rows.push_back({"vivify", glcs_test::pigeonhole(7), {stat_id::vivified, stat_id::vivify_checks}});
    rows.push_back({"walk", planted_3sat(150, 600, 12), {stat_id::walks, stat_id::warmups, stat_id::walk_improved}});
    for (const row& w : rows) {
        ksat_env env;
        use_settings(env, only(w.what));
        run_result r = solve(w.f);
        expect_answer(w.f, r, w.what);
        for (stat_id id : w.counters)
            EXPECT_GT(stat(r, id), 0u) << w.what << ": " << r.solver->stats.desc(id).name;
    }
}

// Only the walking rephase starts the walker, never a walk before the first
// decision: in focused mode alone (no rephasing walks) nothing walks, and
// ksat.walk_initially_use changes nothing.
TEST(KsatInprocessing, NoWalkBeforeTheFirstSearch) {
    const cnf f = planted_3sat(120, 480, 21);
    for (bool initially : {false, true}) {
        ksat_env env;
        env.set("ksat.stable_mode", "0");
        env.set("ksat.walk_initially_use", initially ? "true" : "false");
        run_result r = solve(f);
        expect_answer(f, r, initially ? "walk_initially_use on" : "walk_initially_use off");
        EXPECT_EQ(stat(r, stat_id::walks), 0u);
    }
}

// The formula of the vivification tests with one learned clause (1 -5 -6),
// so that vivification has its redundant work too, after one call.
const cnf vivify_formula{6, {{1, 2, 3, 4}, {1, 2, -3}, {-1, 5, 6}, {-2, -5, 6}, {-4, -6, 5}, {1, -5, -6, 2}}};

void vivify_with_a_learned_clause(kis::ksat_solver& s) {
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_storage(to_storage(vivify_formula));
    s.parser = parser;
    s.ksat_init();
    ASSERT_TRUE(s.init_input());
    const std::uint32_t learned[] = {0, 9, 11};  // 1, -5, -6
    s.new_clause(false, true, 2, 3, learned);
    s.probing = true;
    s.vivify_phase();
    s.probing = false;
}

// The vivification budget has a base of one tick per clause and each tier
// its sorting allowance on top: even with no effort share and no search
// ticks since the last probing the learned candidate is tried.
TEST(KsatInprocessing, VivifyBudgetHasItsBase) {
    ksat_env env;
    env.set("ksat.vivify_effort", "0");
    kis::ksat_solver s;
    ASSERT_NO_FATAL_FAILURE(vivify_with_a_learned_clause(s));
    EXPECT_GT(s.stats.get(stat_id::vivify_checks), 0u);
}

TEST(KsatInprocessing, EliminatedVariablesGetModelValues) {
    // A pure literal and an and-gate output: both eliminated, the model is
    // still complete and satisfies the input.
    ksat_env env;
    use_settings(env, only("gates"));
    cnf f = and_chain(25, 60, false, 21);
    f.clauses.push_back({++f.nvars, 1, 2});  // a pure variable
    run_result r = solve(f);
    expect_answer(f, r, "and-chain");
    EXPECT_GT(stat(r, stat_id::eliminated), 0u);
    EXPECT_GT(stat(r, stat_id::weakened), 0u);
}

// ---- the walker ------------------------------------------------------------------------

TEST(KsatWalker, ReleaseWithoutSavedCopyKeepsTheValues) {
    ksat_env env;
    run_result r = solve(planted_3sat(20, 60, 4));
    ASSERT_EQ(r.status, 10);
    kis::ksat_solver& s = *r.solver;
    s.values.assign(s.values.size(), 0);
    if (s.values.size() >= 4) {
        s.values[0] = 1;
        s.values[1] = -1;
        s.values[2] = -1;
        s.values[3] = 1;
    }
    const std::vector<std::int8_t> before = s.values;
    kis::walker w;  // no saved copy
    w.counters.resize(3);
    s.release_walker(w);
    EXPECT_EQ(s.values, before);
    EXPECT_TRUE(w.counters.empty());
    // With a copy the values are restored from it.
    kis::walker w2;
    w2.saved_values.assign(before.size(), 0);
    s.release_walker(w2);
    EXPECT_EQ(s.values, std::vector<std::int8_t>(before.size(), 0));
}

// ---- sweeping, called directly ------------------------------------------------------------

// A solver loaded with f and standing at the root, as the probing round
// leaves it before sweeping.
struct loaded_solver : root_solver {
    explicit loaded_solver(const cnf& f) : root_solver(f, true) {}
    // External literal of an internal one (the export table).
    int ext(std::uint32_t l) const { return static_cast<int>(s->exports[l / 2]) * (l & 1u ? -1 : 1); }
    // The binary clause (a | b) is among the watches (external literals).
    bool has_binary(int a, int b) const {
        const kis::watch_block& w = s->watches[lit(a)];
        for (std::uint64_t i = 0; i < w.size; ++i) {
            const kis::watch_unit& u = s->watch_store_.stack_data[w.begin + i];
            if (u.binary() && u.value == lit(b)) return true;
        }
        return false;
    }
    bool equivalence_recorded(int a, int b) const { return has_binary(a, -b) && has_binary(-a, b); }
};

// One sweep finds the xor twins (one step from their inputs) and the forced
// literals and completes a pass; the pass raises the depth to two, and the
// second sweep, which reschedules every variable, finds the and twins too.
// Every result is a fact of the formula: equivalences are checked on all
// models of a small instance by enumeration below.
TEST(KsatSweep, FindsTwinsAndForcedLiteralsAndGrowsWithCompletedPasses) {
    ksat_env env;
    env.set("ksat.sweep_effort", "10000");
    const twin_formula t = twin_gates(30, 4, 3, 21);
    loaded_solver L(t.f);
    L.s->ksat_sweep();
    ASSERT_FALSE(L.s->inconsistent);
    EXPECT_EQ(L.stat(stat_id::sweep), 1u);
    EXPECT_EQ(L.stat(stat_id::sweep_completed), 1u);
    EXPECT_EQ(L.stat(stat_id::sweep_solved), L.stat(stat_id::sweep_sat) + L.stat(stat_id::sweep_unsat));
    EXPECT_GT(L.stat(stat_id::sweep_variables), 0u);
    // A representative is swept again after each equivalence.
    EXPECT_LE(L.stat(stat_id::sweep_variables), t.f.nvars + L.stat(stat_id::sweep_equivalences));
    for (const auto& [x1, x2] : t.xors) EXPECT_TRUE(L.equivalence_recorded(x1, x2)) << x1 << " = " << x2;
    for (int v : t.forced) EXPECT_GT(L.s->values[L.lit(v)], 0) << v;
    EXPECT_GE(L.stat(stat_id::sweep_units), t.forced.size());
    EXPECT_GE(L.stat(stat_id::sweep_equivalences), t.xors.size());
    EXPECT_TRUE(L.s->watching);
    EXPECT_TRUE(L.s->sweep_schedule.empty());
    const std::uint64_t found = L.stat(stat_id::sweep_equivalences);
    L.s->ksat_sweep();
    EXPECT_EQ(L.stat(stat_id::sweep_completed), 2u);
    for (const auto& [g1, g2] : t.ands) EXPECT_TRUE(L.equivalence_recorded(g1, g2)) << g1 << " = " << g2;
    EXPECT_GE(L.stat(stat_id::sweep_equivalences), found + t.ands.size());
}

// Whatever sweeping records holds in every model: on small formulas every
// binary clause and root unit present after a sweep is checked against all
// assignments of the input formula.
TEST(KsatSweep, RecordedClausesHoldInEveryModel) {
    ksat_env env;
    env.set("ksat.sweep_effort", "10000");
    env.set("ksat.sweep_depth", "2");
    int checked = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        const twin_formula t = twin_gates(8, 1 + static_cast<int>(seed % 2), 1, seed);
        const int n = t.f.nvars;
        ASSERT_LE(n, 20);
        std::vector<std::vector<bool>> models;
        for (std::uint32_t m = 0; m < (1u << n); ++m) {
            std::vector<bool> a(static_cast<std::size_t>(n) + 1);
            for (int v = 1; v <= n; ++v) a[static_cast<std::size_t>(v)] = (m >> (v - 1)) & 1u;
            if (zk_test::satisfies(t.f.clauses, a)) models.push_back(a);
        }
        ASSERT_FALSE(models.empty());
        loaded_solver L(t.f);
        L.s->ksat_sweep();
        ASSERT_FALSE(L.s->inconsistent) << seed;
        auto holds = [&](int a, int b) {
            for (const auto& m : models)
                if (m[static_cast<std::size_t>(std::abs(a))] != (a > 0) && m[static_cast<std::size_t>(std::abs(b))] != (b > 0))
                    return false;
            return true;
        };
        auto ext = [&](std::uint32_t l) { return L.ext(l); };
        for (std::uint32_t l = 0; l < 2u * static_cast<std::uint32_t>(n); ++l) {
            if (L.s->values[l] > 0) {
                for (const auto& m : models)
                    EXPECT_EQ(m[static_cast<std::size_t>(std::abs(ext(l)))], ext(l) > 0) << "unit " << ext(l) << " seed " << seed;
            }
            const kis::watch_block& w = L.s->watches[l];
            for (std::uint64_t i = 0; i < w.size; ++i) {
                const kis::watch_unit& u = L.s->watch_store_.stack_data[w.begin + i];
                if (!u.binary()) {
                    ++i;
                    continue;
                }
                EXPECT_TRUE(holds(ext(l), ext(u.value))) << ext(l) << " " << ext(u.value) << " seed " << seed;
                ++checked;
            }
        }
        if (!t.xors.empty()) {
            EXPECT_GT(L.stat(stat_id::sweep_equivalences), 0u) << seed;
        }
    }
    EXPECT_GT(checked, 100);
}

// The budget has a base of ten ticks per active variable: with no effort
// share and no search behind it a sweep still gets through several
// variables; the rest stays scheduled with its marks and comes first next
// time, and the pass is not counted before it is done.
TEST(KsatSweep, BudgetBaseAndScheduleCarryOver) {
    ksat_env env;
    env.set("ksat.sweep_effort", "0");
    env.set("ksat.min_effort", "0");
    const twin_formula t = twin_gates(120, 10, 5, 31);
    loaded_solver L(t.f);
    L.s->ksat_sweep();
    const std::uint64_t first = L.stat(stat_id::sweep_variables);
    EXPECT_GT(first, 1u);
    ASSERT_FALSE(L.s->sweep_schedule.empty());
    EXPECT_EQ(L.stat(stat_id::sweep_completed), 0u);
    for (std::uint32_t v : L.s->sweep_schedule) EXPECT_TRUE(L.s->flags[v] & kis::vflag::sweep) << v;
    const std::uint32_t next = L.s->sweep_schedule.back();
    L.s->ksat_sweep();
    EXPECT_GT(L.stat(stat_id::sweep_variables), first);
    EXPECT_FALSE(L.s->flags[next] & kis::vflag::sweep) << "the last scheduled variable is swept first";
}

// With the internal checker at either level every clause sweeping adds is
// justified by the replayed cores; an environment that is unsatisfiable by
// itself makes the solver inconsistent with the empty clause checked.
TEST(KsatSweep, InternalCheckerAcceptsEverySweep) {
    for (const char* level : {"1", "2"}) {
        ksat_env env;
        env.set("ksat.sweep_effort", "10000");
        env.set("ksat.debug_mode_use", "true");
        env.set("ksat.check_level", level);
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            loaded_solver L(twin_gates(30, 4, 3, seed).f);
            L.s->ksat_sweep();
            L.s->ksat_sweep();
            ASSERT_TRUE(L.s->checker) << level;
            EXPECT_EQ(L.s->checker->failed, 0u) << "level " << level << " seed " << seed;
            EXPECT_GT(L.stat(stat_id::sweep_equivalences), 0u);
            // the sub-solver's core lemmas leave the checker after each use: it
            // holds the formula and what sweeping keeps (two binaries per
            // equivalence and the units), never the lemmas of every call
            const std::size_t originals = twin_gates(30, 4, 3, seed).f.clauses.size();
            EXPECT_LE(L.s->checker->lines, originals + 2 * L.stat(stat_id::sweep_equivalences) +
                                               L.stat(stat_id::sweep_units))
                << "level " << level << " seed " << seed;
        }
        // (v | +-a | +-b) and (-v | +-a | +-b): no unit, no binary, but no model.
        cnf u{3, {}};
        for (int s = 0; s < 8; ++s) u.clauses.push_back({s & 1 ? 1 : -1, s & 2 ? 2 : -2, s & 4 ? 3 : -3});
        loaded_solver L(u);
        L.s->ksat_sweep();
        EXPECT_TRUE(L.s->inconsistent) << level;
        EXPECT_EQ(L.s->checker->failed, 0u) << level;
    }
}

// Full runs with sweeping alone: statuses equal the reference solver's on generated
// formulas and on a few shared files, models satisfy the input clauses,
// and the unsatisfiable ones have proofs the test's checker accepts.
TEST(KsatSweep, RunsAgreeWithTheReferenceSolverAndProofsVerify) {
    namespace fs = std::filesystem;
    zk::test::temp_dir dir("ksat_sweep_runs");
    std::vector<std::pair<std::string, cnf>> fs_list;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        twin_formula t = twin_gates(25, 3, 2, 40 + seed);
        if (seed % 2 == 0) {
            const auto [g1, g2] = t.ands[seed % 3];
            t.f.clauses.push_back({g1, g2});
            t.f.clauses.push_back({-g1, -g2});
        }
        fs_list.push_back({"twins-" + std::to_string(seed), t.f});
        fs_list.push_back({"mixed-" + std::to_string(seed), glcs_test::random_ksat(40, 170, 3, 60 + seed)});
    }
    const fs::path root = fs::path(PALVEX_DATA_DIR) / "sat";
    for (const char* name : {"sat/aim/aim-50-1_6-yes1-1.cnf", "unsat/aim/aim-50-1_6-no-1.cnf",
                             "unsat/dubois/dubois20.cnf", "unsat/pret/pret60_25.cnf", "sat/jnh/jnh1.cnf"}) {
        const fs::path p = root / name;
        cnf f;
        if (!read_cnf_file(p, f)) continue;
        fs_list.push_back({p.filename().string(), f});
    }
    ksat_env env;
    use_settings(env, only("sweep"));
    env.set("ksat.proof_use", "true");
    int unsat = 0, files = 0;
    for (const auto& [name, f] : fs_list) {
        const std::string in = (dir / (name + ".cnf")).string();
        {
            std::ofstream o(in);
            o << "p cnf " << f.nvars << " " << f.clauses.size() << "\n";
            for (const auto& cl : f.clauses) {
                for (int l : cl) o << l << " ";
                o << "0\n";
            }
        }
        const zk_test::oracle_answer m = zk_test::run_minisat(in, (dir / "m.out").string());
        ASSERT_TRUE(m.exit_code == 10 || m.exit_code == 20) << name;
        const std::string proof = (dir / (name + ".drat")).string();
        run_result r = solve(f, kis::configuration_mode::none, proof, true);
        EXPECT_EQ(r.status, m.exit_code) << name;
        if (name.find(".cnf") != std::string::npos) ++files;
        if (r.status == 10) {
            EXPECT_TRUE(zk_test::satisfies(f.clauses, r.model)) << name;
        } else if (r.status == 20) {
            std::string why;
            EXPECT_TRUE(check_drup(f.nvars, f.clauses, read_text_proof(proof), why)) << name << ": " << why;
            ++unsat;
        }
        EXPECT_GT(stat(r, stat_id::sweep), 0u) << name;
    }
    EXPECT_GE(unsat, 6);
    EXPECT_GE(files, 3);
}


// ---- reduction with compaction -------------------------------------------------------------

// With inprocessing off, compaction comes only from reduction: once enough
// variables are fixed a reduction collects the whole arena and renumbers
// the variables in one go (at most one compaction per reduction, even with
// a limit of 0 where the kept fixed variable alone counts as inactive), and
// the answers, the internal checker and the proofs stay right.
TEST(KsatReduce, CompactsWhileCollectingOncePerReduction) {
    zk::test::temp_dir dir("ksat_reduce_compact");
    int compacting_runs = 0, proofs = 0;
    for (const char* lim : {"0", "10"}) {
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            cnf f = glcs_test::random_ksat(130, 548 + 2 * static_cast<int>(seed), 3, 70 + seed);
            std::mt19937 rng(seed);
            for (int k = 0; k < 2; ++k) {
                // Units of a model of nothing in particular: some runs become
                // unsatisfiable, the others are satisfiable with fewer variables.
                const int v = 1 + static_cast<int>(rng() % 130);
                f.clauses.push_back({rng() & 1 ? v : -v});
            }
            for (bool proof : {false, true}) {
                ksat_env env;
                for (const auto& [k, v] : settings{{"ksat.eliminate_use", "false"}, {"ksat.probing_use", "false"},
                                                    {"ksat.reduce_init_interval", "20"}, {"ksat.reduce_interval", "10"},
                                                    {"ksat.compact_lim", lim}})
                    env.set(k, v);
                if (!proof) {
                    env.set("ksat.debug_mode_use", "true");
                    env.set("ksat.check_level", "1");
                } else {
                    env.set("ksat.proof_use", "true");
                }
                const std::string path = (dir / ("r" + std::to_string(seed) + lim + ".drat")).string();
                run_result r = proof ? solve(f, kis::configuration_mode::none, path, true) : solve(f);
                expect_answer(f, r, "seed " + std::to_string(seed));
                EXPECT_LE(stat(r, stat_id::compacted), stat(r, stat_id::reductions)) << seed << " lim " << lim;
                if (stat(r, stat_id::compacted) > 0) ++compacting_runs;
                if (!proof) {
                    EXPECT_EQ(r.solver->checker->failed, 0u) << seed;
                }
                if (proof && r.status == 20) {
                    std::string why;
                    EXPECT_TRUE(check_drup(f.nvars, f.clauses, read_text_proof(path), why)) << seed << ": " << why;
                    ++proofs;
                }
            }
        }
    }
    EXPECT_GE(compacting_runs, 6);
}

// ---- elimination, called directly -----------------------------------------------------

// The gate l = (2 ? -4 : -3) on variable 1, which is tried first: two
// unrelated ternary clauses of 1 come before the gate's (1 2 3) (1 -2 4),
// and the negated side holds its partners (-1 2 -3) and (-1 -2 -4) among
// unrelated clauses. With an occurrence limit of 16 the search may take 15
// steps, counted only while scanning the negated side for partners: 4 for
// the first partner, then as many as the second one's position.
TEST(KsatGates, IfThenElseSearchCountsOnlyPartnerSteps) {
    struct row {
        int second_partner;  // position in the negated list, from 1
        bool found;
    };
    for (const row& w : {row{6, true}, row{11, true}, row{12, false}}) {
        cnf f;
        f.clauses = {{1, 5, 6}, {1, 7, 8}, {1, 2, 3}, {1, -2, 4}};
        int v = 8;
        for (int pos = 1; pos <= w.second_partner; ++pos) {
            if (pos == 4) {
                f.clauses.push_back({-1, 2, -3});
            } else if (pos == w.second_partner) {
                f.clauses.push_back({-1, -2, -4});
            } else {
                f.clauses.push_back({-1, v + 1, v + 2});
                v += 2;
            }
        }
        f.nvars = v;
        ksat_env env;
        use_settings(env, only("gates"));
        env.set("ksat.eliminate_occur_limit", "16");
        env.set("ksat.eliminate_rounds", "1");
        loaded_solver L(f);
        kis::ksat_solver* s = L.s.get();
        s->probing = false;
        ASSERT_EQ(s->search_propagate(), nullptr);
        s->ksat_eliminate();
        const std::string what = "second partner at " + std::to_string(w.second_partner);
        EXPECT_GE(s->stats.get(stat_id::eliminate_attempted), 1u) << what;
        EXPECT_EQ(s->stats.get(stat_id::if_else_eliminated), w.found ? 1u : 0u) << what;
        ASSERT_EQ(static_cast<int>(s->ksat_solve()), 10) << what;
        std::vector<bool> model(static_cast<std::size_t>(f.nvars) + 1, false);
        for (int u = 1; u <= f.nvars; ++u) model[static_cast<std::size_t>(u)] = s->ksat_value(u) == u;
        EXPECT_TRUE(zk_test::satisfies(f.clauses, model)) << what;
    }
}

// Units found while eliminating never reach the learned clauses, which are
// not in the occurrence lists: x and y are eliminated with the units b and c.
// a is implied by its four clauses with p and q, which are too many for the
// occurrence limit of 3, but not by propagation. The learned (a -b -c) has a
// alone left open and must give the unit a; the learned (-b -c -g), with g a
// unit from z as well, has no open literal left, and the input is then
// unsatisfiable through (-a -b -c -g): the phase must end inconsistent.
TEST(KsatEliminate, LearnedClausesMadeUnitOrFalseByEliminationUnitsAreKept) {
    enum { x = 1, y, z, b, c, g, a, p, q, r, s_ };
    const std::vector<std::vector<int>> base = {
        {x, b}, {-x, b}, {y, c}, {-y, c}, {z, g}, {-z, g},
        {a, p, q}, {a, p, -q}, {a, -p, q}, {a, -p, -q}, {-a, r, s_}};
    struct row {
        const char* what;
        std::vector<int> learned;
        std::vector<int> extra;  // more input clauses
        int status;
    };
    const row rows[] = {{"unit", {a, -b, -c}, {}, 10}, {"conflict", {-b, -c, -g}, {-a, -b, -c, -g}, 20}};
    for (const row& w : rows) {
        cnf f;
        f.nvars = s_;
        f.clauses = base;
        if (!w.extra.empty()) f.clauses.push_back(w.extra);
        ASSERT_EQ(glcs_test::minisat_status(f), w.status) << w.what;
        ksat_env env;
        use_settings(env, only("eliminate"));
        env.set("ksat.eliminate_occur_limit", "3");
        env.set("ksat.eliminate_rounds", "1");
        loaded_solver L(f);
        kis::ksat_solver& s = *L.s;
        s.probing = false;
        ASSERT_EQ(s.search_propagate(), nullptr);
        std::vector<std::uint32_t> lits;
        for (int e : w.learned) lits.push_back(L.lit(e));
        s.new_clause(false, true, 2, static_cast<std::uint32_t>(lits.size()), lits.data());
        const std::uint32_t la = L.lit(a);
        std::vector<std::uint32_t> gadget;
        for (int e : {x, y, z}) gadget.push_back(L.lit(e) >> 1);
        s.ksat_eliminate();
        for (std::uint32_t v : gadget) EXPECT_TRUE(s.flags[v] & kis::vflag::eliminated) << w.what;
        EXPECT_FALSE(s.flags[la >> 1] & kis::vflag::eliminated) << w.what;
        if (w.status == 10) {
            EXPECT_FALSE(s.inconsistent) << w.what;
            EXPECT_GT(s.values[la], 0) << w.what;
            EXPECT_EQ(s.assigned[la >> 1].level, 0u) << w.what;
        } else {
            EXPECT_TRUE(s.inconsistent) << w.what;
        }
        ASSERT_EQ(static_cast<int>(s.ksat_solve()), w.status) << w.what;
        if (w.status == 10) {
            std::vector<bool> model(static_cast<std::size_t>(f.nvars) + 1, false);
            for (int u = 1; u <= f.nvars; ++u) model[static_cast<std::size_t>(u)] = s.ksat_value(u) == u;
            EXPECT_TRUE(zk_test::satisfies(f.clauses, model)) << w.what;
        }
    }
}

}  // namespace

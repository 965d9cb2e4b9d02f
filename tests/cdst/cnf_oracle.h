#pragma once
// Test helpers: generated formulas, independent model checks, brute force
// and the minisat oracle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sat/cdst/cd_solver.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof.h"

namespace cdst_test {

using clause_list = std::vector<std::vector<int>>;

struct formula {
    int vars = 0;
    clause_list clauses;
};

inline formula random_ksat(int n, int m, int k, std::uint32_t seed) {
    std::mt19937 g(seed);
    formula f{n, {}};
    for (int i = 0; i < m; i++) {
        std::vector<int> c;
        while (int(c.size()) < k) {
            int v = int(g() % unsigned(n)) + 1;
            bool dup = false;
            for (int l : c) dup |= std::abs(l) == v;
            if (!dup) c.push_back(g() & 1 ? v : -v);
        }
        f.clauses.push_back(c);
    }
    return f;
}

inline formula pigeonhole(int holes) {
    const int p = holes + 1;
    auto var = [&](int i, int j) { return i * holes + j + 1; };
    formula f{p * holes, {}};
    for (int i = 0; i < p; i++) {
        std::vector<int> c;
        for (int j = 0; j < holes; j++) c.push_back(var(i, j));
        f.clauses.push_back(c);
    }
    for (int j = 0; j < holes; j++)
        for (int a = 0; a < p; a++)
            for (int b = a + 1; b < p; b++) f.clauses.push_back({-var(a, j), -var(b, j)});
    return f;
}

// x_a ^ x_b ^ x_c = parity as four clauses.
inline void add_xor3(clause_list& cls, int a, int b, int c, int parity) {
    for (int mask = 0; mask < 8; mask++) {
        int ones = (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1);
        if (ones % 2 == parity) continue;
        cls.push_back({mask & 1 ? -a : a, mask & 2 ? -b : b, mask & 4 ? -c : c});
    }
}

// Two xor chains over the same inputs in different orders, forced equal
// (satisfiable) or different (unsatisfiable).
inline formula parity_chains(int n, bool sat, std::uint32_t seed) {
    formula f{n, {}};
    auto chain = [&](std::vector<int> order) {
        int acc = order[0];
        for (std::size_t i = 1; i < order.size(); i++) {
            int out = ++f.vars;
            add_xor3(f.clauses, acc, order[i], out, 0);
            acc = out;
        }
        return acc;
    };
    std::vector<int> order;
    for (int i = 1; i <= n; i++) order.push_back(i);
    int a = chain(order);
    std::mt19937 g(seed);
    std::shuffle(order.begin(), order.end(), g);
    int b = chain(order);
    if (sat) {
        f.clauses.push_back({-a, b});
        f.clauses.push_back({a, -b});
    } else {
        f.clauses.push_back({a, b});
        f.clauses.push_back({-a, -b});
    }
    return f;
}

// Implication chain x1 -> x2 -> ... -> xn with x1 and optionally -xn.
inline formula implication_chain(int n, bool contradict) {
    formula f{n, {{1}}};
    for (int i = 1; i < n; i++) f.clauses.push_back({-i, i + 1});
    if (contradict) f.clauses.push_back({-n});
    return f;
}

inline bool satisfies(const formula& f, const std::vector<int>& model) {
    for (const auto& c : f.clauses) {
        bool ok = false;
        for (int l : c) ok |= model[std::size_t(std::abs(l))] == (l > 0 ? 1 : -1);
        if (!ok) return false;
    }
    return true;
}

// Exhaustive satisfiability for up to ~20 variables.
inline bool brute_force_sat(const formula& f, const std::vector<int>& units = {}) {
    std::vector<int> m(std::size_t(f.vars) + 1);
    for (std::uint32_t a = 0; a < (1u << f.vars); a++) {
        for (int v = 1; v <= f.vars; v++) m[std::size_t(v)] = (a >> (v - 1)) & 1 ? 1 : -1;
        bool ok = satisfies(f, m);
        for (int u : units) ok &= m[std::size_t(std::abs(u))] == (u > 0 ? 1 : -1);
        if (ok) return true;
    }
    return false;
}

inline std::string tmp_path(const std::string& name) {
    const char* d = std::getenv("TMPDIR");
    return std::string(d ? d : "/tmp") + "/cdst_test_" + std::to_string(::getpid()) + "_" + name;
}

inline void write_cnf(const std::string& path, const formula& f, const std::vector<int>& units = {}) {
    std::ofstream o(path);
    o << "p cnf " << f.vars << " " << f.clauses.size() + units.size() << "\n";
    for (const auto& c : f.clauses) {
        for (int l : c) o << l << " ";
        o << "0\n";
    }
    for (int u : units) o << u << " 0\n";
}

// minisat's answer: 10, 20, or 0 when it could not run.
inline int minisat_status(const formula& f, const std::vector<int>& units = {}) {
    const std::string in = tmp_path("oracle.cnf"), out = tmp_path("oracle.out");
    write_cnf(in, f, units);
    const std::string cmd = "/usr/bin/minisat -verb=0 " + in + " " + out + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    std::remove(in.c_str());
    std::remove(out.c_str());
    if (rc == -1 || !WIFEXITED(rc)) return 0;
    return WEXITSTATUS(rc);
}

inline void load(cdst::cd_solver& s, const formula& f) {
    for (const auto& c : f.clauses) {
        for (int l : c) s.add(l);
        s.add(0);
    }
}

// The literals of clause r in external numbering, in clause order.
inline std::vector<int> external_literals(cdst::InternalState& in, cdst::cref r) {
    const cdst::Clause* c = in.cl(r);
    std::vector<int> e;
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int l = c->lits()[k];
        const int x = in.i2e[std::size_t(std::abs(l))];
        e.push_back(l < 0 ? -x : x);
    }
    return e;
}

// Model of the solver's last answer over variables 1..vars (+1 / -1).
inline std::vector<int> model_of(cdst::cd_solver& s, int vars) {
    std::vector<int> m(std::size_t(vars) + 1, 0);
    for (int v = 1; v <= vars; v++) m[std::size_t(v)] = s.val(v) > 0 ? 1 : -1;
    return m;
}

// Solves f under the assumptions and checks the answer independently: a model
// must satisfy every original clause and the assumptions; the status must be
// the oracle's (brute force up to 18 variables, minisat above). Returns the
// solver's answer.
inline int solve_checked(cdst::cd_solver& s, const formula& f, const std::vector<int>& assumptions = {}) {
    for (int a : assumptions) s.assume(a);
    const int res = s.solve();
    if (res == 10) {
        const std::vector<int> m = model_of(s, f.vars);
        EXPECT_TRUE(satisfies(f, m)) << "model violates an original clause";
        for (int a : assumptions) EXPECT_EQ(m[std::size_t(std::abs(a))], a > 0 ? 1 : -1) << "assumption " << a;
    }
    const int oracle = f.vars <= 18 ? (brute_force_sat(f, assumptions) ? 10 : 20) : minisat_status(f, assumptions);
    EXPECT_NE(oracle, 0) << "minisat did not run";
    if (oracle) {
        EXPECT_EQ(res, oracle);
    }
    return res;
}

// Solves f with the engine's proof checkers on (the originals announced first,
// `rounds` preprocessing rounds), checks the answer independently and that the
// checkers reported nothing. The solver is handed back for its statistics.
inline std::unique_ptr<cdst::cd_solver> solve_under_checkers(cdst::options o, const formula& f, int rounds) {
    o.check_internal = true;
    o.check_proof = true;
    auto s = std::make_unique<cdst::cd_solver>(o);
    s->init();
    s->reserve(f.vars);
    s->internal->set_original_count(std::int32_t(f.clauses.size()));
    s->limit("preprocessing", rounds);
    load(*s, f);
    const int res = solve_checked(*s, f);
    EXPECT_EQ(cdst::finish_proof(*s->internal, res), res);
    return s;
}

}  // namespace cdst_test

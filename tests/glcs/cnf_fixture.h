#pragma once
// Formulas for the glcs tests: generators, a plain DIMACS loader, the model
// check and independent UNSAT checks (brute force, minisat, from
// tests/common/sat_oracle.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sat/glcs/gs_solver.h"
#include "tests/common/sat_oracle.h"

namespace glcs_test {

struct cnf {
    int nvars = 0;
    std::vector<std::vector<int>> clauses;  // DIMACS literals
};

inline glcs::Lit to_lit(int d) { return glcs::mkLit(std::abs(d) - 1, d < 0); }

inline std::vector<glcs::Lit> to_lits(const std::vector<int>& c) {
    std::vector<glcs::Lit> out;
    for (int d : c) out.push_back(to_lit(d));
    return out;
}

// Loads every clause into s (creating the variables first).
inline bool load(glcs::i_solver& s, const cnf& f) {
    while (s.var_count() < f.nvars) s.create_var(true, true);
    bool ok = true;
    for (const auto& c : f.clauses) ok = s.add_clause(to_lits(c)) && ok;
    return ok;
}

// True when the model satisfies every clause (checked here, not by the solver).
inline bool satisfies(const cnf& f, const std::vector<glcs::lbool>& model) {
    for (const auto& c : f.clauses) {
        bool sat = false;
        for (int d : c) {
            int v = std::abs(d) - 1;
            if (v < static_cast<int>(model.size()) && model[v] == (d > 0 ? glcs::l_True : glcs::l_False)) {
                sat = true;
                break;
            }
        }
        if (!sat) return false;
    }
    return true;
}

// Exhaustive satisfiability check for small formulas.
inline bool brute_force_sat(const cnf& f) { return zk_test::brute_force_sat(f.clauses, f.nvars); }

inline void write_dimacs(const cnf& f, const std::string& path) { zk_test::write_dimacs(path, f.nvars, f.clauses); }

// minisat's answer: 10 SAT, 20 UNSAT, other values on failure.
inline int minisat_status(const cnf& f) { return zk_test::minisat_status(f.nvars, f.clauses); }

// Independent answer: brute force when small, minisat otherwise.
inline bool oracle_sat(const cnf& f) {
    if (f.nvars <= 16) return brute_force_sat(f);
    int st = minisat_status(f);
    if (st != 10 && st != 20) throw std::runtime_error("minisat failed");
    return st == 10;
}

inline cnf random_ksat(int nvars, int nclauses, int k, std::uint32_t seed) {
    std::mt19937 rng(seed);
    cnf f;
    f.nvars = nvars;
    std::uniform_int_distribution<int> vd(1, nvars);
    for (int i = 0; i < nclauses; ++i) {
        std::vector<int> c;
        while (static_cast<int>(c.size()) < k) {
            int v = vd(rng);
            bool dup = false;
            for (int d : c) dup |= std::abs(d) == v;
            if (!dup) c.push_back(rng() & 1 ? v : -v);
        }
        f.clauses.push_back(c);
    }
    return f;
}

// n + 1 pigeons in n holes: unsatisfiable.
inline cnf pigeonhole(int n) {
    cnf f;
    auto x = [n](int p, int h) { return p * n + h + 1; };
    f.nvars = (n + 1) * n;
    for (int p = 0; p <= n; ++p) {
        std::vector<int> c;
        for (int h = 0; h < n; ++h) c.push_back(x(p, h));
        f.clauses.push_back(c);
    }
    for (int h = 0; h < n; ++h)
        for (int p = 0; p <= n; ++p)
            for (int q = p + 1; q <= n; ++q) f.clauses.push_back({-x(p, h), -x(q, h)});
    return f;
}

// Random XOR constraints over nvars variables (each over `width` variables),
// chained through fresh variables into 3-literal clauses.
inline cnf parity(int nvars, int nxors, int width, std::uint32_t seed) {
    std::mt19937 rng(seed);
    cnf f;
    f.nvars = nvars;
    std::uniform_int_distribution<int> vd(1, nvars);
    for (int i = 0; i < nxors; ++i) {
        std::vector<int> vs;
        while (static_cast<int>(vs.size()) < width) {
            int v = vd(rng);
            bool dup = false;
            for (int w : vs) dup |= w == v;
            if (!dup) vs.push_back(v);
        }
        bool rhs = rng() & 1;
        int acc = vs[0];
        for (std::size_t j = 1; j < vs.size(); ++j) {
            int t = ++f.nvars;  // t <-> acc xor vs[j]
            int a = acc, b = vs[j];
            f.clauses.push_back({-t, a, b});
            f.clauses.push_back({-t, -a, -b});
            f.clauses.push_back({t, -a, b});
            f.clauses.push_back({t, a, -b});
            acc = t;
        }
        f.clauses.push_back({rhs ? acc : -acc});
    }
    return f;
}

// Plain DIMACS loader for the benchmark files: a clause ends at 0 or at the
// end of its line; a lone 0 line and '%' end markers are ignored.
inline cnf load_dimacs(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    cnf f;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t k = line.find_first_not_of(" \t\r");
        if (k == std::string::npos) continue;
        if (line[k] == 'c') continue;
        if (line[k] == '%') break;
        if (line[k] == 'p') {
            std::istringstream hs(line.substr(k));
            std::string p, fmt;
            int nc = 0;
            hs >> p >> fmt >> f.nvars >> nc;
            continue;
        }
        std::istringstream ls(line);
        std::vector<int> c;
        int d;
        bool any = false;
        while (ls >> d) {
            any = true;
            if (d == 0) {
                if (!c.empty()) f.clauses.push_back(c);
                c.clear();
            } else {
                c.push_back(d);
                if (std::abs(d) > f.nvars) f.nvars = std::abs(d);
            }
        }
        if (any && !c.empty()) f.clauses.push_back(c);
    }
    return f;
}

}  // namespace glcs_test

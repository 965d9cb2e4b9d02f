#pragma once
// Independent satisfiability facts for the tests of the CNF data and the SAT
// solvers: a clause checker, brute force, a DIMACS writer of their own and
// the minisat oracle (Debian's binary, run on files the test writes).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/temp_files.h"

namespace zk_test {

using clause_list = std::vector<std::vector<int>>;  // DIMACS literals, no terminating 0

// True when the assignment (index v holds the value of variable v, index 0
// unused) satisfies every clause; a variable beyond the vector is unset.
inline bool satisfies(const clause_list& clauses, const std::vector<bool>& value) {
    for (const auto& c : clauses) {
        bool sat = false;
        for (int l : c) {
            const int v = l < 0 ? -l : l;
            if (v < static_cast<int>(value.size()) && value[v] == (l > 0)) {
                sat = true;
                break;
            }
        }
        if (!sat) return false;
    }
    return true;
}

// Exhaustive check over all assignments of variables 1..n (n <= 22).
inline bool brute_force_sat(const clause_list& clauses, int n) {
    if (n > 22) throw std::runtime_error("too many variables for brute force");
    for (std::uint64_t m = 0; m < (std::uint64_t{1} << n); ++m) {
        bool all = true;
        for (const auto& c : clauses) {
            bool sat = false;
            for (int l : c) {
                const int v = l < 0 ? -l : l;
                if ((((m >> (v - 1)) & 1u) != 0) == (l > 0)) {
                    sat = true;
                    break;
                }
            }
            if (!sat) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}

inline void write_dimacs(const std::string& path, int nvars, const clause_list& clauses) {
    std::ofstream o(path);
    o << "p cnf " << nvars << " " << clauses.size() << "\n";
    for (const auto& c : clauses) {
        for (int d : c) o << d << " ";
        o << "0\n";
    }
}

struct oracle_answer {
    int exit_code = -1;       // 10 SAT, 20 UNSAT, other: failure
    std::vector<bool> model;  // index v: value of variable v (SAT only)
};

// Runs minisat on a DIMACS file; the model is read from its result file.
inline oracle_answer run_minisat(const std::string& cnf_path, const std::string& out_path) {
    oracle_answer a;
    const std::string cmd = "/usr/bin/minisat -verb=0 '" + cnf_path + "' '" + out_path + "' >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    a.exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (a.exit_code == 10) {
        std::istringstream in(zk::test::read_file(out_path));
        std::string status;
        in >> status;
        int lit = 0;
        while (in >> lit && lit != 0) {
            const int v = lit < 0 ? -lit : lit;
            if (static_cast<int>(a.model.size()) <= v) a.model.resize(v + 1);
            a.model[v] = lit > 0;
        }
    }
    return a;
}

// minisat's exit code on the clauses (10 SAT, 20 UNSAT, other on failure),
// through a temporary file.
inline int minisat_status(int nvars, const clause_list& clauses) {
    char in[] = "/tmp/palvex_oracle_XXXXXX";
    const int fd = mkstemp(in);
    if (fd < 0) return -1;
    close(fd);
    write_dimacs(in, nvars, clauses);
    const std::string out = std::string(in) + ".out";
    const int code = run_minisat(in, out).exit_code;
    std::remove(in);
    std::remove(out.c_str());
    return code;
}

}  // namespace zk_test

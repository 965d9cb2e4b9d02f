// Reads a DIMACS CNF file, solves it with glu::Solver and prints the status,
// conflicts, propagations, seconds and propagations per second.
// Exit code 10 satisfiable, 20 unsatisfiable, 0 budget exhausted, 1 error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bxpr/glu/solver.h"

// Turns the whole file into the solver's literal numbers before the clock starts, so the printed
// seconds cover building the solver and the search but not the reading. Clauses go in one by one
// once the variables exist. If the solver refuses one, the search is skipped and the preset
// answer, unsatisfiable, stands.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file.cnf\n", argv[0]);
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<std::vector<glu::lit_t>> clauses;
    // Declared outside the line loop, so a clause may run over several lines until its closing 0.
    std::vector<glu::lit_t> cur;
    long max_var = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == 'c' || line[0] == 'p' || line[0] == '%') continue;
        std::istringstream ls(line);
        long x;
        while (ls >> x) {
            if (x == 0) {
                clauses.push_back(cur);
                cur.clear();
                continue;
            }
            const long v = std::labs(x);
            if (v > max_var) max_var = v;
            // With v = |x|, the literal is 2*(v-1), plus 1 for a negated one: 1 gives 0, 3 gives 4
            // and -3 gives 5.
            cur.push_back(static_cast<glu::lit_t>(2 * (v - 1) + (x < 0 ? 1 : 0)));
        }
    }
    // Keeps a last clause that the file ends without a closing 0.
    if (!cur.empty()) clauses.push_back(cur);
    const auto t0 = std::chrono::steady_clock::now();
    glu::Solver s;
    // The count comes from the largest variable seen in a clause, since the "p" line is skipped.
    for (long v = 0; v < max_var; ++v) s.add_variable(true, true);
    bool ok = true;
    for (auto& c : clauses)
        if (!s.add_clause(c)) {
            ok = false;
            break;
        }
    glu::lbool_t st = glu::l_false;
    if (ok) s.solve(st);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const char* name = st == glu::l_true ? "SAT" : st == glu::l_false ? "UNSAT" : "UNKNOWN";
    std::printf("%s conflicts=%llu propagations=%llu learnts=%zu seconds=%.3f props_per_sec=%.0f\n", name,
                static_cast<unsigned long long>(s.num_conflicts()),
                static_cast<unsigned long long>(s.num_propagations()), s.num_learnts(), secs,
                secs > 0 ? static_cast<double>(s.num_propagations()) / secs : 0.0);
    return st == glu::l_true ? 10 : st == glu::l_false ? 20 : 0;
}

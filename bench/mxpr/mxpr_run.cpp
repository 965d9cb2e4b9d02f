// Preprocesses one WCNF file with a technique script and writes the result:
//   mxpr_run in.wcnf out.wcnf [script] [seconds]
// Prints: variables and clauses before and after, the weight removed, seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "maxsat/mxpr/preprocessor_interface.h"

// Reads clauses and weights into two parallel vectors, settles the hard weight, runs the
// preprocessor and writes its clauses under the same hard weight. Plain CNF input is taken too,
// each clause as a soft one of weight 1. The time covers load and run, not the file work.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s in.wcnf out.wcnf [script] [seconds]\n", argv[0]);
        return 2;
    }
    const std::string script = argc > 3 ? argv[3] : "[u]#[uvsrgVGc]";
    const double seconds = argc > 4 ? std::atof(argv[4]) : 34.0;
    std::ifstream in(argv[1]);
    std::vector<std::vector<int>> clauses;
    std::vector<std::uint64_t> weights;
    std::uint64_t top = 0, total = 0;
    int vars = 0;
    bool cnf = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string first;
        if (!(s >> first) || first[0] == 'c') continue;
        if (first == "p") {
            std::string kind;
            long m;
            s >> kind >> vars >> m;
            cnf = kind == "cnf";
            // A header such as "p wcnf 3 4" has no hard weight, so the read fails and top is 0,
            // which marks it as still to be derived.
            if (!cnf && !(s >> top)) top = 0;
            continue;
        }
        std::vector<int> c;
        std::uint64_t w = 1;
        if (!cnf) w = std::stoull(first);
        else c.push_back(std::stoi(first));
        for (int d; s >> d && d != 0;) c.push_back(d);
        // Matters for a CNF line holding only "0": it was stored as a literal above and is removed
        // here, which leaves an empty clause.
        if (cnf && !c.empty() && c.back() == 0) c.pop_back();
        clauses.push_back(c);
        weights.push_back(w);
    }
    for (std::uint64_t w : weights)
        if (top == 0 || w < top) total += w;
    // One more than the sum puts each weight below the hard limit: soft weights 3 and 5 give 9.
    if (top == 0) top = total + 1;
    const auto t0 = std::chrono::steady_clock::now();
    mxpr::PreprocessorInterface pi;
    if (!pi.load(clauses, weights, top)) return 1;
    pi.matchLabelsFlag = true;
    pi.params.samplingTries = 20;
    const bool ok = pi.run(script, seconds);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) return 1;
    // Opened only after a successful run, so a failed one leaves an existing output file as it
    // was.
    std::ofstream out(argv[2]);
    // The header names at least one variable even when none is left.
    out << "p wcnf " << std::max<std::size_t>(pi.newToOld.size(), 1) << " " << pi.outClauses.size() << " " << top << "\n";
    for (std::size_t i = 0; i < pi.outClauses.size(); ++i) {
        out << pi.outWeights[i];
        for (int d : pi.outClauses[i]) out << " " << d;
        out << " 0\n";
    }
    std::printf("%d %zu %zu %zu %llu %.3f\n", vars, clauses.size(), pi.newToOld.size(), pi.outClauses.size(),
                static_cast<unsigned long long>(pi.removedCost), secs);
    return 0;
}

// cdst_run <file.cnf> [key=value ...]: solves a DIMACS file and prints the
// status line and the model; exit code 10 (sat), 20 (unsat), else 0. -q leaves
// the model out, -s prints every counter of the run to stderr.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sat/cdst/cd_solver.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/parser.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/tracer.h"

// Order matters here: the literals are read first, then variables are reserved, the clause count
// is set and the proof file is attached, and only then are clauses added. Failures on the way
// return 1, which cannot be confused with the result codes 0, 10 and 20.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cdst_run <file.cnf> [cdst.key=value ...] [-q] [-s]\n");
        return 1;
    }
    cdst::options o = cdst::options::defaults();
    bool quiet = false, all_stats = false;
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-q") {
            quiet = true;
            continue;
        }
        if (a == "-s") {
            all_stats = true;
            continue;
        }
        const auto eq = a.find('=');
        // The split is at the first equals sign, so a value may contain more of them: a=b=c gives
        // key a and value b=c. An argument without one, or one that set() refuses, ends the
        // program.
        if (eq == std::string::npos || !o.set(a.substr(0, eq), a.substr(eq + 1))) {
            std::fprintf(stderr, "bad option: %s\n", a.c_str());
            return 1;
        }
    }
    auto s = std::make_shared<cdst::cd_solver>(o);
    s->init();
    s->text_parser = std::make_shared<cdst::text_reader>();
    s->text_parser->cnf_file_name = argv[1];
    if (!s->read_dimacs()) {
        std::fprintf(stderr, "cannot parse %s: %s\n", argv[1], s->text_parser->error.c_str());
        return 1;
    }
    int max_lit = 0;
    // Space is reserved for the largest variable in use rather than for the header's count, so a
    // huge header costs no memory.
    for (int lit : s->text_parser->literals) max_lit = std::max(max_lit, std::abs(lit));
    s->reserve(max_lit);
    s->internal->set_original_count(std::int32_t(s->text_parser->header_clauses));
    if (!cdst::attach_proof_file(*s->internal, unsigned(s->text_parser->header_clauses))) {
        std::fprintf(stderr, "cannot open proof file %s\n", o.proof_file.c_str());
        return 1;
    }
    for (int lit : s->text_parser->literals) s->add(lit);
    // Frees the reader's copy before the search starts; max_lit and the header counts are what is
    // still needed from it.
    std::vector<int>().swap(s->text_parser->literals);
    // The solve runs first, and the status printed and returned is the one finish_proof() gives
    // back.
    const int res = cdst::finish_proof(*s->internal, s->solve());
    std::printf("s %s\n", res == 10 ? "SATISFIABLE" : res == 20 ? "UNSATISFIABLE" : "UNKNOWN");
    if (res == 10 && !quiet) {
        std::string line = "v";
        const std::int64_t hv = s->text_parser->header_vars;
        // The model covers the declared variables unless the header exceeds the largest used one
        // by more than a million. With max_lit 3, a header of 10 prints variables 1 to 10, and a
        // header of 5000000 prints 1 to 3.
        const int shown = hv <= std::int64_t(max_lit) + 1000000 ? int(hv) : max_lit;
        for (int v = 1; v <= shown; v++) {
            const int l = s->val(v) > 0 ? v : -v;
            line += ' ' + std::to_string(l);
            // Lines break between literals once they pass 70 characters. The closing 0 goes on the
            // last line, even if that line holds nothing but the v.
            if (line.size() > 70) {
                std::printf("%s\n", line.c_str());
                line = "v";
            }
        }
        std::printf("%s 0\n", line.c_str());
    }
    const cdst::statistics& st = s->internal->stats;
    // Counters go to stderr, which leaves stdout with just the status line and the model for tools
    // that read it.
    std::fprintf(stderr, "c learned %lld literals %lld minimized %lld shrunken %lld\n", (long long)st.learned_clauses,
                 (long long)st.learned_literals, (long long)st.minimized, (long long)st.shrunken);
    std::fprintf(stderr, "c conflicts %lld decisions %lld propagations %lld restarts %lld reductions %lld\n",
                 (long long)st.conflicts, (long long)st.decisions, (long long)st.propagations,
                 (long long)st.restarts, (long long)st.reductions);
    std::fprintf(stderr, "c walk rounds %lld flips %lld minimum broken %lld propagations %lld\n",
                 (long long)st.walk_rounds, (long long)st.walk_flips, (long long)s->internal->walk_minimum,
                 (long long)st.walk_propagations);
    if (all_stats) s->internal->print_statistics(stderr);
    if (const cdst::Proof* p = cdst::proof_of(*s->internal)) {
        std::fprintf(stderr, "c proof chains from the engine %llu from the builder %llu failures %llu\n",
                     (unsigned long long)p->engine_chains, (unsigned long long)p->builder_chains,
                     (unsigned long long)p->failures());
        for (unsigned b = 0; b < 16; b++)
            if (p->builder_chains_in[b])
                std::fprintf(stderr, "c builder chains in phase bit %u: %llu\n", b,
                             (unsigned long long)p->builder_chains_in[b]);
    }
    return res == 10 ? 10 : res == 20 ? 20 : 0;
}

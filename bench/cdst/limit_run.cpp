// cdst_limit_run <file.cnf> <conflicts> [cdst.key=value ...]: runs the search
// of cdst_run for at most the given number of conflicts and prints the
// status, the search counters and the CPU seconds of the solve, so that two
// builds can be compared on a hard formula over the same search; a second
// line gives the clause store the walks went over at the end (live learned
// and original clauses, arena words, watch entries).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "sat/cdst/cd_solver.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/parser.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: cdst_limit_run <file.cnf> <conflicts> [cdst.key=value ...]\n");
        return 1;
    }
    char* end = nullptr;
    const long conflicts = std::strtol(argv[2], &end, 10);
    if (*end || conflicts < 0) {
        std::fprintf(stderr, "bad conflict limit: %s\n", argv[2]);
        return 1;
    }
    cdst::options o = cdst::options::defaults();
    for (int i = 3; i < argc; i++) {
        const std::string a = argv[i];
        const auto eq = a.find('=');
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
    for (int lit : s->text_parser->literals) max_lit = std::max(max_lit, std::abs(lit));
    s->reserve(max_lit);
    s->internal->set_original_count(std::int32_t(s->text_parser->header_clauses));
    for (int lit : s->text_parser->literals) s->add(lit);
    if (!s->limit("conflicts", int(conflicts))) {
        std::fprintf(stderr, "conflict limit refused\n");
        return 1;
    }
    const std::clock_t t0 = std::clock();
    const int res = s->solve();
    const double sec = double(std::clock() - t0) / CLOCKS_PER_SEC;
    const cdst::statistics& st = s->internal->stats;
    std::printf("s %d conflicts %lld decisions %lld propagations %lld seconds %.3f props/s %.0f\n", res,
                (long long)st.conflicts, (long long)st.decisions, (long long)st.propagations, sec,
                sec > 0 ? double(st.propagations) / sec : 0.0);
    // what the walks go over at the end: the clause store and the watch entries
    std::size_t entries = 0;
    for (const auto& ws : s->internal->watches) entries += ws.size();
    std::printf("c redundant %lld irredundant %lld arena-words %zu watch-entries %zu\n",
                (long long)st.redundant_current, (long long)st.irredundant_current, s->internal->arena.size(), entries);
    return res;
}

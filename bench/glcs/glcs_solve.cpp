// Command-line driver for benchmarks: glcs_solve FILE.cnf
// Reads the file with the solver's own reader, solves once, prints the
// status line and checks the model against the clauses read.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "sat/glcs/gs_solver.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.cnf\n", argv[0]);
        return 1;
    }
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_file_name(argv[1]);
    glcs::gs_solver s("bench");
    s.configure();
    s.set_search_time_limit(0);
    s.set_parser(parser);
    if (!s.parse_dimacs()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const auto& lits = parser->get_cnf_storage()->get_input_lits();
    while (static_cast<std::uint64_t>(s.var_count()) < parser->get_cnf_storage()->get_max_variable()) s.create_var();
    std::vector<glcs::Lit> c;
    for (int d : lits) {
        if (d == 0) {
            if (c.empty()) s.add_empty_clause();
            else s.add_input_clause(c);
            c.clear();
        } else {
            c.push_back(glcs::mkLit(std::abs(d) - 1, d < 0));
        }
    }
    zk::result_status r = s.solve_(true, false);
    if (r == zk::result_status::sat) {
        const auto& m = s.model_values();
        bool any = false, good = true;
        for (int d : lits) {
            if (d == 0) {
                good = good && any;
                any = false;
            } else if (m[std::abs(d) - 1] == (d > 0 ? glcs::l_True : glcs::l_False)) {
                any = true;
            }
        }
        std::printf("s SATISFIABLE%s\n", good ? "" : " (MODEL CHECK FAILED)");
        std::printf("c conflicts %llu decisions %llu propagations %llu\n",
                    static_cast<unsigned long long>(s.conflicts()), static_cast<unsigned long long>(s.decisions()),
                    static_cast<unsigned long long>(s.propagations()));
        return good ? 10 : 2;
    }
    std::printf("s %s\n", r == zk::result_status::unsat ? "UNSATISFIABLE" : "UNKNOWN");
    std::printf("c conflicts %llu decisions %llu propagations %llu\n", static_cast<unsigned long long>(s.conflicts()),
                static_cast<unsigned long long>(s.decisions()), static_cast<unsigned long long>(s.propagations()));
    return static_cast<int>(r);
}

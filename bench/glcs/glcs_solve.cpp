// Command-line driver for benchmarks: glcs_solve [-m] [-s FIELD=VALUE]... FILE.cnf
// Reads the file with the solver's own reader, solves once, prints the
// status line, checks the model against the clauses read and prints the
// search counters and the statistics table (one "c stats" line), which two
// builds of the same search must agree on. With -m the model follows as
// DIMACS "v" lines. -s overrides one option field after configuration (for
// experiments with the schedules: inc_reduce_db,
// spec_inc_reduce_db, lbd_frozen_clause, use_lcm, glu_reduction,
// permanent_tier, adapt_strategies).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "sat/glcs/gs_solver.h"

namespace {
// Sets one option field named by "FIELD=VALUE"; false for an unknown field.
bool set_field(glcs::gs_solver& s, const char* spec) {
    // Splits at the first '=', so the name is what stands before it; a spec without '=' is
    // refused.
    const char* eq = std::strchr(spec, '=');
    if (eq == nullptr) return false;
    std::string name(spec, eq);
    long v = std::strtol(eq + 1, nullptr, 10);
    struct int_field {
        const char* name;
        int glcs::gs_solver::*field;
    };
    struct bool_field {
        const char* name;
        bool glcs::gs_solver::*field;
    };
    // Each table pairs an option name with a pointer to the member it sets. A new option needs one
    // entry in the table of its type and no other change here.
    static const int_field ints[] = {{"inc_reduce_db", &glcs::gs_solver::inc_reduce_db},
                                     {"spec_inc_reduce_db", &glcs::gs_solver::spec_inc_reduce_db},
                                     {"lbd_frozen_clause", &glcs::gs_solver::lbd_frozen_clause}};
    static const bool_field bools[] = {{"use_lcm", &glcs::gs_solver::use_lcm},
                                       {"glu_reduction", &glcs::gs_solver::glu_reduction},
                                       {"permanent_tier", &glcs::gs_solver::permanent_tier},
                                       {"adapt_strategies", &glcs::gs_solver::adapt_strategies}};
    // The comma expression stores the value through the member pointer and then returns true, so
    // "lbd_frozen_clause=3" sets that field to 3.
    for (const auto& f : ints)
        if (name == f.name) return (s.*f.field = static_cast<int>(v)), true;
    // For a flag, zero means false and any other number true.
    for (const auto& f : bools)
        if (name == f.name) return (s.*f.field = v != 0), true;
    return false;
}

void print_counters(const glcs::gs_solver& s) {
    std::printf("c conflicts %llu decisions %llu propagations %llu\n", static_cast<unsigned long long>(s.conflicts()),
                static_cast<unsigned long long>(s.decisions()), static_cast<unsigned long long>(s.propagations()));
    std::string line = "c stats";
    // Prints every statistic in index order without names, so a place in the line has a meaning
    // only through the order of the st constants.
    for (int i = 0; i < glcs::st::count; ++i) line += " " + std::to_string(s.get_stat(i));
    line += " learnts " + std::to_string(s.learnt_count()) + " permanent " + std::to_string(s.permanent_count()) +
            " searches " + std::to_string(s.search_calls());
    std::printf("%s\n", line.c_str());
}
}  // namespace

int main(int argc, char** argv) {
    bool print_model = false;
    std::vector<const char*> sets;
    int a = 1;
    // Stops before the last argument, which is kept for the file. "-s" counts only if its value
    // also lies before the file: in "-s x.cnf" the loop breaks at "-s", a stays 1 while argc - 1
    // is 2, and the usage text follows.
    for (; a < argc - 1; ++a) {
        if (std::strcmp(argv[a], "-m") == 0) print_model = true;
        else if (std::strcmp(argv[a], "-s") == 0 && a + 1 < argc - 1) sets.push_back(argv[++a]);
        else break;
    }
    if (argc < 2 || a != argc - 1) {
        std::fprintf(stderr, "usage: %s [-m] [-s FIELD=VALUE]... FILE.cnf\n", argv[0]);
        return 1;
    }
    const char* file = argv[a];
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_file_name(file);
    glcs::gs_solver s("bench");
    s.configure();
    for (const char* spec : sets) {
        if (!set_field(s, spec)) {
            std::fprintf(stderr, "unknown option field in %s\n", spec);
            return 1;
        }
    }
    s.set_search_time_limit(0);
    // The solver reads through this parser object, and the code below takes the clauses from the
    // same parser's storage, so it must be set before parse_dimacs().
    s.set_parser(parser);
    if (!s.parse_dimacs()) {
        std::fprintf(stderr, "cannot read %s\n", file);
        return 1;
    }
    // One flat list of signed numbers in which a 0 ends each clause. The loop below creates
    // variables up to the largest one in the storage, so that each literal built from the list
    // refers to an existing variable.
    const auto& lits = parser->get_cnf_storage()->get_input_lits();
    while (static_cast<std::uint64_t>(s.var_count()) < parser->get_cnf_storage()->get_max_variable()) s.create_var();
    std::vector<glcs::Lit> c;
    for (int d : lits) {
        if (d == 0) {
            // An empty clause has its own call, as there is no literal to hand over.
            if (c.empty()) s.add_empty_clause();
            else s.add_input_clause(c);
            c.clear();
        } else {
            // Solver variables count from 0 and the flag marks negation: -3 becomes variable 2
            // with the flag set.
            c.push_back(glcs::mkLit(std::abs(d) - 1, d < 0));
        }
    }
    zk::result_status r = s.solve_(true, false);
    if (r == zk::result_status::sat) {
        const auto& m = s.model_values();
        // "any" tells whether the current clause has a true literal, "good" whether all clauses
        // finished so far had one. An empty clause reaches its 0 with "any" false and so fails the
        // check.
        bool any = false, good = true;
        for (int d : lits) {
            if (d == 0) {
                good = good && any;
                // Must be reset at each 0, or one satisfied clause would vouch for the next.
                any = false;
            } else if (m[std::abs(d) - 1] == (d > 0 ? glcs::l_True : glcs::l_False)) {
                any = true;
            }
        }
        std::printf("s SATISFIABLE%s\n", good ? "" : " (MODEL CHECK FAILED)");
        print_counters(s);
        if (print_model) {
            std::string v = "v";
            for (std::size_t i = 0; i < m.size(); ++i) {
                // A value other than l_True, an undefined one included, is printed as a negative
                // literal.
                v += " " + std::to_string(m[i] == glcs::l_True ? static_cast<long>(i + 1) : -static_cast<long>(i + 1));
                // Breaks the line once it is longer than 70 characters; each new line starts with
                // its own "v", and the closing 0 comes after the loop.
                if (v.size() > 70) {
                    std::printf("%s\n", v.c_str());
                    v = "v";
                }
            }
            std::printf("%s 0\n", v.c_str());
        }
        // A model that fails the check exits with 2, so a script can tell it from a good answer.
        return good ? 10 : 2;
    }
    std::printf("s %s\n", r == zk::result_status::unsat ? "UNSATISFIABLE" : "UNKNOWN");
    print_counters(s);
    // Here the exit code is the number of the result value itself.
    return static_cast<int>(r);
}

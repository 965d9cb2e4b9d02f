// Command-line driver for benchmarks: ksat_solve FILE.cnf [ksat.key=value ...] [-v]
// Reads the file with the framework's reader, runs one ksat instance on this
// thread, prints the status line and the model, exits 10 / 20 (else 0).
#include <cstdio>
#include <memory>
#include <string>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "framework/app/manager_holder.h"
#include "sat/ksat/ksat_solver.h"

// Sets up the logging and parameter services, applies the key=value arguments, lets the parser
// read the file and hands that parser to the solver, which takes its clauses from it. The run
// leaves its answer in result_status, from which the status line, the model and the exit code
// follow. The scope object has to exist before the settings and stay alive through the run.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.cnf [ksat.key=value ...]\n", argv[0]);
        return 1;
    }
    zk::manager_holder_scope scope;
    bool verbose = false;
    // Looks through all arguments for "-v" first, because the log level is set before the
    // parameters are touched.
    for (int i = 2; i < argc; ++i) verbose = verbose || std::string(argv[i]) == "-v";
    if (!verbose) scope.log().set_console_level(zk::logs::level_type::error);
    // The names must be registered before the loop below looks them up.
    kis::register_parameters(scope.params());
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        const auto eq = a.find('=');
        // Arguments without '=' are passed over here, "-v" among them.
        if (eq == std::string::npos) continue;
        // The text before the first '=' is turned into the parameter's id, and the rest is its
        // value.
        scope.params().set_value_from_string(scope.params().get_inverse_param(a.substr(0, eq)), a.substr(eq + 1));
    }
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_file_name(argv[1]);
    if (!parser->parse_cnf_data()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    auto s = std::make_shared<kis::ksat_solver>();
    s->id = 1;
    s->parser = parser;
    s->run_application();
    const int st = s->result_status.load();
    // Search figures for the benchmark script (comment line, ignored by
    // model checkers).
    std::printf("c ksat conflicts %llu decisions %llu propagations %llu learned %llu redundant %llu\n",
                static_cast<unsigned long long>(s->statistic(kis::stat_id::conflicts)),
                static_cast<unsigned long long>(s->statistic(kis::stat_id::decisions)),
                static_cast<unsigned long long>(s->statistic(kis::stat_id::propagations)),
                static_cast<unsigned long long>(s->statistic(kis::stat_id::clauses_learned)),
                static_cast<unsigned long long>(s->statistic(kis::stat_id::clauses_redundant)));
    std::printf("c ksat walks %llu steps %llu improved %llu\n",
                static_cast<unsigned long long>(s->statistic(kis::stat_id::walks)),
                static_cast<unsigned long long>(s->statistic(kis::stat_id::walk_steps)),
                static_cast<unsigned long long>(s->statistic(kis::stat_id::walk_improved)));
    if (st == 10) {
        std::printf("s SATISFIABLE\nv");
        const auto n = static_cast<std::int32_t>(parser->get_cnf_storage()->get_variable_count());
        // ksat_value(v) equal to v means true; any other result prints the variable as negative.
        for (std::int32_t v = 1; v <= n; ++v) std::printf(" %d", s->ksat_value(v) == v ? v : -v);
        std::printf(" 0\n");
    } else if (st == 20) {
        std::printf("s UNSATISFIABLE\n");
    } else {
        std::printf("s UNKNOWN\n");
    }
    return st == 10 || st == 20 ? st : 0;
}

// msat_run FILE TYPE CDST [TIME_LIMIT] [msat.key=value ...]: one MaxSAT run;
// prints "RESULT status optimum seconds" on stderr (the log goes to stdout),
// then, when the answer has a model, "MODEL" and its signed DIMACS values on
// one line, so that the caller can recompute the cost from the input.
// With MSAT_RUN_CALLS set, every SAT call of the search prints a "CALL" line
// (answer, assumptions, solver size, the call's conflicts, decisions,
// propagations, learned clauses and literals, restarts, reductions, seconds)
// and every objective of the linear phase an "OBJECTIVE" line (divisor,
// scaled bound, entries, the generalized totalizer's predicted clauses, the
// encoding used, solver variables before and after), all on stderr.
#include <cstdio>
#include <map>
#include <string>
#include <cstdlib>
#include <chrono>
#include "framework/app/manager_holder.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "cnf/witness_data.h"
#include "maxsat/omsat/search/maxsat.h"
#include "sat/cdst/cdst_algorithm.h"
namespace {
int call_count = 0;
void print_call(const omsat::sat_call_figures& f) {
    std::fprintf(stderr,
                 "CALL %d result=%d assumptions=%zu vars=%d irredundant=%lld redundant=%lld conflicts=%lld "
                 "decisions=%lld propagations=%lld learned=%lld learned_literals=%lld restarts=%lld reductions=%lld "
                 "seconds=%.3f\n",
                 ++call_count, f.result, f.assumptions, f.vars, (long long)f.irredundant, (long long)f.redundant,
                 (long long)f.conflicts, (long long)f.decisions, (long long)f.propagations, (long long)f.learned,
                 (long long)f.learned_literals, (long long)f.restarts, (long long)f.reductions, double(f.micros) * 1e-6);
}
void print_objective(const omsat::objective_figures& f) {
    std::fprintf(stderr, "OBJECTIVE after_call=%d divisor=%llu bound=%llu inputs=%zu predicted=%d encoding=%d vars=%d->%d\n",
                 call_count, (unsigned long long)f.divisor, (unsigned long long)f.bound, f.inputs, (int)f.predicted,
                 f.encoding, f.vars_before, f.vars_after);
}
// MSAT_RUN_DUMP=N[:PATH]: the cdst solver's clauses before SAT call N go to
// PATH (default msat_call_N.cnf) in DIMACS, its root-level units and the
// clauses it set aside by elimination to PATH.ext (the solver's extension
// text: one "clause 0 witness 0" line each), the call's assumptions as unit
// clauses to PATH.assume (the dump run's own search may then differ).
int start_count = 0, dump_call = 0;
std::string dump_path;
void dump_call_cnf(cdst::cd_solver* s, const omsat::lits_t& assumptions) {
    if (++start_count != dump_call || !s) return;
    s->write_dimacs(dump_path, 0);
    s->write_extension(dump_path + ".ext");
    if (FILE* f = std::fopen((dump_path + ".assume").c_str(), "w")) {
        for (glcs::Lit l : assumptions) std::fprintf(f, "%d 0\n", glcs::sign(l) ? -(glcs::var(l) + 1) : glcs::var(l) + 1);
        std::fclose(f);
    }
    std::fprintf(stderr, "DUMPED call %d to %s\n", dump_call, dump_path.c_str());
}
}  // namespace
int main(int argc, char** argv) {
    zk::manager_holder_scope scope;
    if (std::getenv("MSAT_RUN_CALLS")) {
        omsat::MaxSAT::satCallObserver = print_call;
        omsat::MaxSAT::objectiveObserver = print_objective;
    }
    if (const char* d = std::getenv("MSAT_RUN_DUMP")) {
        const std::string t = d;
        dump_call = std::atoi(t.c_str());
        const auto colon = t.find(':');
        dump_path = colon == std::string::npos ? "msat_call_" + std::to_string(dump_call) + ".cnf" : t.substr(colon + 1);
        omsat::MaxSAT::satCallStartObserver = dump_call_cnf;
    }
    scope.log().set_debug_depth(zk::logs::category_type::msat, 0);
    omsat::msat_algorithm algo;
    cdst::register_params(scope.params());  // cdst.* settings on the command line reach the search's cdst solvers
    auto& impl = static_cast<omsat::msat_algorithm_impl&>(*algo.get_impl());
    scope.params().set_int(omsat::pid::msat_algorithm_type, std::atoi(argv[2]));
    scope.params().set_bool(omsat::pid::use_c_solver, std::atoi(argv[3]) != 0);
    if (argc > 4) scope.params().set_double(omsat::pid::global_time_limit, std::atof(argv[4]));
    // Further arguments: key=value settings of any msat.* parameter.
    std::map<std::string, std::string> settings;
    for (int i = 5; i < argc; ++i) {
        const std::string a = argv[i];
        const auto eq = a.find('=');
        if (eq != std::string::npos) settings[a.substr(0, eq)] = a.substr(eq + 1);
    }
    if (!settings.empty()) scope.params().set_values_from_map(settings);
    impl.init_memory(); impl.init(); impl.set_input_cnf_file(argv[1]);
    auto t0 = std::chrono::steady_clock::now();
    int st = impl.app_main();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto w = impl.get_witness_data();
    std::fprintf(stderr, "RESULT %d %lld %.3f\n", st, w ? (long long)w->get_optimum_value() : -1LL, s);
    if (w && !w->get_witness().empty()) {
        std::string line = "MODEL";
        for (std::int32_t v : w->get_witness()) line += " " + std::to_string(v);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

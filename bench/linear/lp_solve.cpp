// Reads one LP model file and solves it with the dual simplex; prints the
// outcome, the objective value, the iterations and the solve time.
#include <chrono>
#include <cstdio>
#include <string>

#include "framework/app/manager_holder.h"
#include "framework/logs/log_manager.h"
#include "linear/dual_simplex.h"
#include "linear/linear_params.h"
#include "linear/linear_algorithm.h"

// Picks a parser by the file's extension, loads the parsed storage into the dual simplex and
// solves it once. The two times split at the start of solve(), so read_ms also contains init() and
// the loading. Once solve() has run the exit code is 0 whatever the outcome, so a caller has to
// read the printed outcome text.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s model.(mps|mpsc|lp|zklp|mtx)\n", argv[0]);
        return 2;
    }
    zk::manager_holder_scope scope;
    scope.log().set_console_level(zk::logs::level_type::error);
    // The table is merged before the single settings below, which then override its entries.
    scope.params().merge_map(zk::linear::param_table());
    // The model listing is display only; the timing leaves it out.
    scope.params().set_bool(zk::linear::pid::show_input_data, false);
    scope.params().set_int(zk::linear::pid::simplex_mode, 1);
    std::string path = argv[1];
    // "afiro.mps" gives "mps". Without a dot, find_last_of returns npos, npos + 1 wraps to 0 and
    // the whole path is taken.
    std::string ext = path.substr(path.find_last_of('.') + 1);
    // Stays in force for each extension not matched below; the comparisons are case-sensitive.
    zk::linear::parser_type t = zk::linear::parser_type::mps;
    if (ext == "lp") t = zk::linear::parser_type::lp;
    else if (ext == "zklp") t = zk::linear::parser_type::zklp;
    else if (ext == "mpsc" || ext == "gz") t = zk::linear::parser_type::mpsc;
    else if (ext == "mtx") t = zk::linear::parser_type::mtx;
    auto parser = zk::linear::make_parser(t);
    auto t0 = std::chrono::steady_clock::now();
    if (!parser->parse_file_data(path)) {
        std::printf("read-failed\n");
        return 1;
    }
    zk::linear::dual_simplex ds;
    ds.init();
    if (!ds.load_from_storage(parser->get_storage())) {
        std::printf("load-failed\n");
        return 1;
    }
    auto t1 = std::chrono::steady_clock::now();
    ds.solve();
    auto t2 = std::chrono::steady_clock::now();
    double read_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    double solve_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
    // verify is -1 unless the outcome is optimal, since solution_verification() is called only
    // then.
    std::printf("%s %.12g iterations=%llu refactors=%llu read_ms=%.3f solve_ms=%.3f verify=%d\n",
                zk::linear::outcome_text(ds.outcome), ds.model->z, static_cast<unsigned long long>(ds.iteration_count),
                static_cast<unsigned long long>(ds.refactor_count), read_ms, solve_ms,
                ds.outcome == zk::linear::simplex_outcome::optimal ? ds.model->solution_verification() : -1);
    return 0;
}

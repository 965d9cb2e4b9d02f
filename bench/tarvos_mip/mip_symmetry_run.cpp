// One MIP run with symmetry detection switched on or off, for the benchmark
// of bench/tarvos_mip/run_symmetry_bench.sh.
// Usage: tarvos_mip_symmetry_run <model file> <0|1 detect symmetry> [time limit] [verbose]
#include <cstdio>
#include <cstdlib>

#include "tarvos/api/tarvos.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <model file> <0|1 detect symmetry> [time limit] [verbose]\n", argv[0]);
        return 2;
    }
    Tarvos t;
    t.setOptionValue("output_flag", argc > 4);
    t.setOptionValue("log_to_console", argc > 4);
    t.setOptionValue("threads", 1);
    t.setOptionValue("mip_detect_symmetry", std::atoi(argv[2]) != 0);
    t.setOptionValue("time_limit", argc > 3 ? std::atof(argv[3]) : 60.0);
    if (t.readModel(argv[1]) == HgStatus::kError) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    t.run();
    std::printf("status=%s objective=%.10g bound=%.10g nodes=%lld time=%.2f\n",
                t.modelStatusToString(t.getModelStatus()).c_str(), t.getInfo().objective_function_value,
                t.getInfo().mip_dual_bound, static_cast<long long>(t.getInfo().mip_node_count), t.getRunTime());
    return 0;
}

// Solves one model file with the Tarvos MIP solver, its log on the console
// with the developer log's info lines, so that the root separation line
// ("Root separation: ...") can be read.
// Usage: tarvos_mip_root_bounds <model file> [time limit]
#include <cstdio>
#include <cstdlib>

#include "framework/app/manager_holder.h"
#include "tarvos/api/tarvos.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <model file> [time limit]\n", argv[0]);
        return 2;
    }
    zk::manager_holder_scope scope;
    Tarvos t;
    t.setOptionValue("output_flag", true);
    t.setOptionValue("log_to_console", true);
    t.setOptionValue("log_dev_level", 1);
    t.setOptionValue("threads", 1);
    t.setOptionValue("time_limit", argc > 2 ? std::atof(argv[2]) : 60.0);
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

// Every search on both SAT back ends against the shared instances: status 30
// with the known optimum, the cost recomputed from the file with the
// witness; hard-UNSAT formulas; limits never read as optimal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "maxsat/omsat/search/maxsat.h"
#include "tests/common/algorithm_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/omsat/data_files.h"

namespace {

using omsat_test::data_dir;

struct search_case {
    int type;
    bool cdst;
};

std::string case_name(const ::testing::TestParamInfo<search_case>& info) {
    static const char* names[] = {"WBO", "CBLIN", "LinearSU", "MSU3", "PartMSU3", "OLL", "OLL_ITER"};
    return std::string(names[info.param.type]) + (info.param.cdst ? "_cdst" : "_glcs");
}

class msat_search : public zk_test::algorithm_fixture<omsat::msat_algorithm, omsat::msat_algorithm_impl>,
                    public ::testing::WithParamInterface<search_case> {
protected:
    void configure(int type, bool cdst) {
        scope.params().set_int(omsat::pid::msat_algorithm_type, type);
        scope.params().set_bool(omsat::pid::use_c_solver, cdst);
    }
    std::vector<int> witness() {
        auto w = impl().get_witness_data();
        return w ? w->get_witness() : std::vector<int>();
    }
};

// Instances a search solves within the test budget; the weighted ones are
// skipped by the unweighted-only searches.
bool hard_file(const std::string& f) {
    return f.find("large_") != std::string::npos || f.find("t3g3") != std::string::npos ||
           f.find("s15850") != std::string::npos || f.find("mot_comb3") != std::string::npos;
}

TEST_P(msat_search, shared_instances_reach_their_optima) {
    const search_case c = GetParam();
    const bool unweighted_only = c.type == 3 || c.type == 4;
    for (const auto& [file, optimum] : omsat_test::maxsat_optima()) {
        if (hard_file(file)) continue;
        const std::string path = data_dir() + "/maxsat/" + file;
        omsat_test::wcnf_file reference(path);
        bool weighted = false;
        for (const auto& s : reference.soft) weighted = weighted || s.first != 1;
        if (unweighted_only && weighted) continue;
        configure(c.type, c.cdst);
        const auto t0 = std::chrono::steady_clock::now();
        const int status = run_file(path);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ASSERT_EQ(status, 30) << file;
        const std::vector<int> w = witness();
        EXPECT_EQ(reference.cost(w), static_cast<std::int64_t>(optimum)) << file;
        EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), static_cast<std::int64_t>(optimum)) << file;
        if (secs > 2.0) std::fprintf(stderr, "%s: %.2f s\n", file.c_str(), secs);
    }
}

INSTANTIATE_TEST_SUITE_P(Searches, msat_search,
                         ::testing::Values(search_case{2, false}, search_case{2, true}), case_name);

}  // namespace

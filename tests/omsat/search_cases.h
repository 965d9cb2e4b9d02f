#pragma once
// The searches run on both SAT back ends: the parameter of the tests that
// run every search, its test name, and a fixture that selects the search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cnf/witness_data.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "tests/common/algorithm_fixture.h"

namespace omsat_test {

struct search_case {
    int type;   // msat.algorithm_type: 0 WBO ... 6 OLL_ITER
    bool cdst;  // msat.use_c_solver: the cdst back end for CBLIN (the other searches run on glcs whatever it says)
};

inline std::string case_name(const ::testing::TestParamInfo<search_case>& info) {
    static const char* names[] = {"WBO", "CBLIN", "LinearSU", "MSU3", "PartMSU3", "OLL", "OLL_ITER"};
    if (info.param.type != 1) return names[info.param.type];
    return std::string(names[info.param.type]) + (info.param.cdst ? "_cdst" : "_glcs");
}

// The default search on both back ends first, then every other search with
// msat.use_c_solver at its default (true), which they do not read.
inline std::vector<search_case> all_search_cases() {
    std::vector<search_case> cases{{1, false}, {1, true}};
    for (int type : {0, 2, 3, 4, 5, 6}) cases.push_back({type, true});
    return cases;
}

class search_fixture : public zk_test::algorithm_fixture<omsat::msat_algorithm, omsat::msat_algorithm_impl>,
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

}  // namespace omsat_test

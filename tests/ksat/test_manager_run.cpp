// ksat under the manager: enabled by ksat.algorithm_enable, a CNF file in,
// the status and a checked witness out.
#include <gtest/gtest.h>

#include "cnf/witness_data.h"
#include "framework/factory/base_factory.h"
#include "tests/common/sat_oracle.h"
#include "tests/common/temp_files.h"
#include "tests/glcs/cnf_fixture.h"

namespace {

TEST(KsatManagerRun, FileInStatusAndWitnessOut) {
    // Declared before the factory and so destroyed after it; the input file and the log folder
    // both lie here.
    zk::test::temp_dir dir("ksat_manager");
    // A ratio of 4.0 clauses per variable; the formula of seed 21 must be satisfiable, as only
    // status 10 passes below.
    const glcs_test::cnf f = glcs_test::random_ksat(70, 280, 3, 21);
    const std::string path = (dir / "in.cnf").string();
    zk_test::write_dimacs(path, f.nvars, f.clauses);
    zk::base_factory fac;
    ASSERT_TRUE(fac.init({{"c", "(no)"},
                          {"log_console_enable", "false"},
                          {"log_file_folder", dir.string()},
                          {"ksat.algorithm_enable", "true"},
                          {"input_cnf_file", path}}));
    const int st = fac.start_and_run();
    ASSERT_EQ(st, 10);
    auto w = fac.get_witness_data(zk::algorithm_type::ksat);
    ASSERT_TRUE(w);
    // Slot 0 is padding, so variable v sits at index v. Only signs are read, so the witness must
    // list the variables in order from 1: 1, -2, 3 gives true, false, true.
    std::vector<bool> model(1, false);
    for (std::int32_t d : w->get_witness()) model.push_back(d > 0);
    EXPECT_TRUE(zk_test::satisfies(f.clauses, model));
    fac.stop();
}

}  // namespace

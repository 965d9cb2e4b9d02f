// MIPLIB 3 instances reach their known optima with checked solutions, with
// symmetry detection on and off (slow: about twenty seconds).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "tarvos/api/tarvos.h"
#include "tests/tarvos_mip/mps_check.h"

using namespace mip_test;

namespace {

// Loads reference optima from a comma-separated table, then solves seven MIPLIB instances with
// symmetry detection on and off and compares the objectives. The test's own reader loads the same
// MPS file separately, so solutions are checked against a model that did not pass through the
// solver. An empty table skips the test.
std::map<std::string, double> optima() {
    std::map<std::string, double> o;
    std::ifstream in(std::string(PALVEX_DATA_DIR) + "/mip/miplib3-optima.csv");
    std::string line;
    // The first line is dropped as a header. If the file cannot be opened, both reads fail and the
    // map stays empty.
    std::getline(in, line);
    while (std::getline(in, line)) {
        auto comma = line.find(',');
        if (comma != std::string::npos) o[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
    }
    return o;
}

TEST(MipWithCliquesAndSymmetry, QuickMiplibInstancesBothWays) {
    const auto opt = optima();
    if (opt.empty()) GTEST_SKIP() << "no MIPLIB 3 optima";
    for (const char* name : {"p0033", "stein27", "p0201", "flugpl", "egout", "enigma", "lseu"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(PALVEX_DATA_DIR) + "/mip/miplib3/" + name + ".mps";
        MpsModel mps;
        ASSERT_TRUE(readMps(path, mps));
        for (bool sym : {true, false}) {
            SCOPED_TRACE(sym ? "symmetry on" : "symmetry off");
            Tarvos t;
            t.setOptionValue("output_flag", false);
            t.setOptionValue("mip_detect_symmetry", sym);
            // A sanitized Debug build (scripts/sanitize.sh) runs many times slower.
            t.setOptionValue("time_limit", std::getenv("PALVEX_SANITIZED") ? 900.0 : 60.0);
            // A warning from the reader is accepted; only an error stops the test.
            ASSERT_NE(t.readModel(path), HgStatus::kError);
            t.run();
            ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
            const double o = opt.at(name), obj = t.getInfo().objective_function_value;
            // The tolerance is relative above 1 and absolute below: an optimum of 5000 allows
            // 0.005, an optimum of 0 allows 1e-6.
            EXPECT_LE(std::fabs(obj - o), 1e-6 * std::max(1.0, std::fabs(o)));
            const MpsViolations v = checkAgainstMps(mps, t.getSolution().col_value);
            EXPECT_LE(v.bound, 1e-6);
            EXPECT_LE(v.integrality, 1e-6);
            EXPECT_LE(v.row, 1e-6);
        }
    }
}

}  // namespace

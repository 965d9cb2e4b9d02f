// The dual simplex on the public netlib LPs: optima against the agreed
// values, the returned point checked against the storage it came from, and
// the netlib infeasible collection reported infeasible.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "linear/dual_simplex.h"
#include "linear/mps_parser.h"
#include "tests/linear/lp_test_util.h"

namespace {

namespace fs = std::filesystem;
using zk::linear::simplex_outcome;

// Gives the agreed optimum by model name. The first line is read and dropped as the heading, and a
// line without a comma is passed over. A file that can't be opened gives an empty map, which the
// size check in the test below catches.
std::map<std::string, double> optima() {
    std::map<std::string, double> m;
    std::ifstream in(lp_test::data_dir() + "/lp/netlib-optima.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        m[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
    }
    return m;
}

// What remains of one run once its parser and solver are gone. The defaults describe a file that
// could not be read, so verified is true only after an optimal outcome.
struct solved {
    bool read = false;
    simplex_outcome outcome = simplex_outcome::not_run;
    std::shared_ptr<zk::lp::lp_storage> storage;
    std::vector<double> x;
    double z = 0;
    bool verified = false;
};

solved solve_file(const std::string& path) {
    solved s;
    zk::linear::mps_parser p;
    s.read = p.parse_file_data(path);
    if (!s.read) return s;
    s.storage = p.get_storage();
    zk::linear::dual_simplex ds;
    EXPECT_TRUE(ds.init());
    EXPECT_TRUE(ds.load_from_storage(s.storage));
    // The return value is left aside because the infeasible collection comes through here too; the
    // outcome tells the cases apart.
    ds.solve();
    s.outcome = ds.outcome;
    s.x = ds.model->x;
    s.z = ds.model->z;
    if (s.outcome == simplex_outcome::optimal) s.verified = ds.solution_verification();
    return s;
}

class netlib : public ::testing::Test {
protected:
    lp_test::quiet_scope quiet;
};

TEST_F(netlib, every_model_solves_to_its_agreed_optimum_with_a_feasible_point) {
    const auto known = optima();
    ASSERT_GE(known.size(), 25u);
    std::size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(lp_test::data_dir() + "/lp/netlib")) {
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        auto it = known.find(name);
        ASSERT_NE(it, known.end());
        solved s = solve_file(entry.path().string());
        ASSERT_TRUE(s.read);
        ASSERT_EQ(s.outcome, simplex_outcome::optimal);
        // The agreed values leave out the objective row's constant (e226).
        const double z = lp_test::objective_of(*s.storage, s.x) - s.storage->objective_constant;
        // The tolerance is relative for large optima and absolute below 1: an agreed value of -500
        // allows a difference of 5e-4, one of 0.2 allows 1e-6.
        EXPECT_NEAR(z, it->second, 1e-6 * std::max(1.0, std::fabs(it->second)));
        // The solver's z includes the objective constant, so it is compared with the full
        // objective and not with the reduced z above.
        EXPECT_NEAR(s.z, lp_test::objective_of(*s.storage, s.x), 1e-9 * std::max(1.0, std::fabs(s.z)));
        EXPECT_LE(lp_test::max_violation(*s.storage, s.x), 1e-7);
        EXPECT_TRUE(s.verified);
        ++checked;
    }
    // An empty or shortened directory would otherwise let the loop pass without testing much.
    EXPECT_EQ(checked, 25u);
}

TEST_F(netlib, the_infeasible_collection_is_reported_infeasible) {
    std::size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(lp_test::data_dir() + "/lp/infeasible")) {
        SCOPED_TRACE(entry.path().stem().string());
        solved s = solve_file(entry.path().string());
        ASSERT_TRUE(s.read);
        EXPECT_EQ(s.outcome, simplex_outcome::infeasible);
        ++checked;
    }
    // As above, the count keeps missing files from passing unnoticed.
    EXPECT_EQ(checked, 8u);
}

}  // namespace

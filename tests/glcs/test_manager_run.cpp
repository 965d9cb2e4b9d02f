// A manager run with the glcs algorithm enabled: status and printed witness.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cnf/witness_data.h"
#include "framework/factory/base_factory.h"
#include "sat/glcs/glcs_algorithm.h"
#include "tests/glcs/cnf_fixture.h"

namespace {

// The factory, with the glcs algorithm in place of a placeholder if it still has one.
class glcs_factory : public zk::base_factory {
public:
    // The base class fills the table first. The cast gives null for an empty slot as well as for
    // another type, and in both cases the slot is filled with the real algorithm.
    bool create_algorithms() override {
        bool ok = zk::base_factory::create_algorithms();
        if (dynamic_cast<glcs::glcs_algorithm*>(algorithms_[zk::algorithm_type::glcs].get()) != nullptr) return ok;
        // ok stands on the right of && so that the algorithm is created even when the base call
        // failed, while that failure is still reported.
        return zk::create_one_algorithm<glcs::glcs_algorithm>(zk::algorithm_type::glcs, algorithms_) && ok;
    }
};

// A file that cannot be opened gives an empty string, so the searches in the log fail as ordinary
// expectations.
std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(glcs_manager_run, prints_status_and_a_witness_that_satisfies_the_file) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's log folder.
    fs::path dir = fs::temp_directory_path() / ("glcs_run_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = std::string(PALVEX_DATA_DIR) + "/sat/sat/aim/aim-100-2_0-yes1-1.cnf";
    glcs_test::cnf f = glcs_test::load_dimacs(file);
    {
        // The inner block destroys the manager before the log folder is removed below.
        glcs_factory m;
        zk::argument_map args = {{"c", "(no)"},
                                 {"log_console_enable", "false"},
                                 {"log_time", "false"},
                                 {"log_file_folder", dir.string()},
                                 {"cnf", file},
                                 {"glcs.algorithm_enable", "true"},
                                 {"glcs.witness_output", "true"}};
        ASSERT_TRUE(m.init(args));
        EXPECT_EQ(m.start_and_run(), 10);
        auto w = m.get_witness_data(zk::algorithm_type::glcs);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->get_res_status(), zk::result_status::sat);
        std::vector<glcs::lbool> model;
        // As the index is the variable, only the sign of each literal matters.
        for (std::int32_t d : w->get_witness()) model.push_back(d > 0 ? glcs::l_True : glcs::l_False);
        EXPECT_TRUE(glcs_test::satisfies(f, model));

        // Flush before reading, or lines still buffered could be absent from the file.
        // get_log_file() gives the name without its extension, hence the added ".log".
        m.get_holder()->get_log_manager().flush_log_file();
        std::string log = read_all(m.get_holder()->get_log_manager().get_log_file() + ".log");
        EXPECT_NE(log.find("GLCS algorithm result = 10 (SAT)"), std::string::npos);
        EXPECT_NE(log.find("s SATISFIABLE"), std::string::npos);
        // The printed value lines hold the same assignment.
        std::vector<glcs::lbool> printed(f.nvars, glcs::l_Undef);
        std::istringstream ls(log);
        std::string line;
        while (std::getline(ls, line)) {
            // Searched anywhere in the line, since the logger may put its own text in front. The
            // marker is 9 characters long, so v + 9 is where the numbers begin.
            std::size_t v = line.find("[glcs] v ");
            if (v == std::string::npos) continue;
            std::istringstream vs(line.substr(v + 9));
            int d;
            // For "1 -2 0" this sets entry 0 to True and entry 1 to False and skips the closing 0.
            // The bound keeps a stray number from writing outside the vector.
            while (vs >> d)
                if (d != 0 && std::abs(d) <= f.nvars) printed[std::abs(d) - 1] = d > 0 ? glcs::l_True : glcs::l_False;
        }
        EXPECT_TRUE(glcs_test::satisfies(f, printed));
        m.stop();
    }
    fs::remove_all(dir);
}

}  // namespace

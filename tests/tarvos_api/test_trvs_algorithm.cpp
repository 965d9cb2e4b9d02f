// The TRVS algorithm under the manager: its parameter table, the hand-over
// of the trvs. parameters, model files and the result status.
#include <filesystem>
#include <fstream>
#include <map>

#include "framework/app/manager_holder.h"
#include "framework/factory/base_factory.h"
#include "tarvos/api/tarvos.h"
#include "tarvos/api/trvs_algorithm.h"
#include "tarvos/api/trvs_params.h"
#include "tests/common/temp_files.h"
#include "tests/tarvos/tarvos_test_support.h"

namespace {

using zk::result_status;

zk::argument_map quietArgs(const zk::test::temp_dir& dir) {
    return {{"c", "(no)"},
            {"log_console_enable", "false"},
            {"log_time", "false"},
            {"log_file_folder", dir.string()}};
}

std::string logOf(zk::base_factory& f) {
    f.get_holder()->get_log_manager().flush_log_file();
    return zk::test::read_file(f.get_holder()->get_log_manager().get_log_file() + ".log");
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::shared_ptr<tarvo::tarvos_algorithm_impl> trvsImpl(zk::base_factory& f) {
    return std::static_pointer_cast<tarvo::tarvos_algorithm_impl>(
        f.get_algorithms().at(zk::algorithm_type::trvs)->get_impl());
}

TEST(TrvsAlgorithm, TableRegisteredWithItsDefaults) {
    zk::test::temp_dir dir("trvs_table");
    zk::base_factory f;
    ASSERT_TRUE(f.init(quietArgs(dir)));
    auto& pm = f.get_holder()->get_param_manager();
    const auto& table = tarvo::trvs_param_table();
    ASSERT_EQ(table.size(), 117u);
    EXPECT_EQ(table.begin()->first, 5001u);
    EXPECT_EQ(table.rbegin()->first, 5117u);
    for (const auto& [id, row] : table) {
        EXPECT_EQ(pm.get_param_desc(id).key, row.key);
        EXPECT_EQ(row.key.rfind("trvs.", 0), 0u);
    }
    EXPECT_FALSE(pm.get_bool(5001));
    EXPECT_EQ(pm.get_string(5108), "auto");
    EXPECT_EQ(pm.get_int(5048), 500);
    EXPECT_EQ(table.at(5064).description, "");
    // Every engine row names an engine option of the same type family.
    Tarvos t;
    for (zk::store::param id = 5002; id <= 5117; ++id) {
        const std::string name = table.at(id).key.substr(5);
        bool found = false;
        for (const OptionRecord* r : t.getOptions().records) found = found || r->name == name;
        EXPECT_TRUE(found) << name;
    }
    // The framework clamps into the row's range.
    EXPECT_TRUE(f.set_params({{"trvs.threads", "100"}}));
    EXPECT_EQ(pm.get_int(5032), 64);
    f.stop();
}

TEST(TrvsAlgorithm, ParametersReachTheEngineOptions) {
    zk::test::temp_dir dir("trvs_init");
    zk::base_factory f;
    auto args = quietArgs(dir);
    args["trvs.time_limit"] = "12.5";
    args["trvs.simplex_dualize_strategy"] = "1";
    args["trvs.presolve"] = "off";  // refused by the engine, which keeps "auto"
    args["trvs.mip_rel_gap"] = "0.125";
    ASSERT_TRUE(f.init(args));
    auto impl = trvsImpl(f);
    ASSERT_TRUE(impl->init_memory());
    ASSERT_TRUE(impl->init());
    const HgOptions& options = impl->solver()->getOptions();
    EXPECT_EQ(options.time_limit, 12.5);
    EXPECT_EQ(options.simplex_dualize_strategy, 1);
    EXPECT_EQ(options.simplex_permute_strategy, -1);
    EXPECT_EQ(options.presolve, "auto");
    EXPECT_EQ(options.mip_rel_gap, 0.125);
    EXPECT_FALSE(options.use_warm_start);
    EXPECT_TRUE(impl->init_memory());
    EXPECT_TRUE(impl->solver()->getOptions().use_warm_start);  // a fresh object
    EXPECT_TRUE(contains(logOf(f), "Previous <Tarvos> will be destroyed."));
    impl->stop();
    EXPECT_FALSE(impl->solver());
    EXPECT_EQ(impl->app_main(), 101);
    EXPECT_TRUE(contains(logOf(f), "Simplex solver is missing!"));
    f.stop();
}

TEST(TrvsAlgorithm, ManagerRunsAfiroAndMissingFilesWithTheirLines) {
    zk::test::temp_dir dir("trvs_run");
    const std::string afiro = tarvos_test::dataDir() + "/lp/netlib/afiro.mps";
    const std::string solution = (dir.path() / "afiro.sol").string();
    struct Case {
        std::string file;
        const char* line;
        int result;
    };
    const Case cases[] = {
        {afiro, "TRVS model status = Optimal", 30},
        {"/nonexistent/model.mps", "Parsing LP file failed: </nonexistent/model.mps>", 101},
        {"", "Input LP file name is empty!", 101},
    };
    for (const Case& c : cases) {
        zk::base_factory f;
        auto args = quietArgs(dir);
        args["trvs.algorithm_enable"] = "true";
        args["input_lp_file"] = c.file;
        args["trvs.solution_file"] = solution;
        ASSERT_TRUE(f.init(args));
        EXPECT_EQ(f.start_and_run(), c.result) << c.file;
        const std::string log = logOf(f);
        EXPECT_TRUE(contains(log, c.line)) << c.file;
        if (c.file == afiro) {
            EXPECT_TRUE(contains(log, "Input model has: rows = 27, colums = 32, non-zero cells = 83, obj_sense = min"));
            EXPECT_TRUE(contains(log, "TRVS algorithm result = 30 (OPTIMUM)"));
            // The solution file goes to the path given.
            EXPECT_TRUE(std::filesystem::exists(solution));
        }
        f.stop();
    }
}

TEST(TrvsAlgorithm, ResultFollowsTheModelStatus) {
    struct Row {
        HgStatus run;
        HgModelStatus model;
        result_status result;
    };
    const Row rows[] = {
        {HgStatus::kOk, HgModelStatus::kOptimal, result_status::optimum},
        {HgStatus::kOk, HgModelStatus::kModelEmpty, result_status::optimum},
        {HgStatus::kOk, HgModelStatus::kInfeasible, result_status::unsat},
        {HgStatus::kOk, HgModelStatus::kUnbounded, result_status::sat},
        {HgStatus::kWarning, HgModelStatus::kTimeLimit, result_status::timeout},
        {HgStatus::kWarning, HgModelStatus::kInterrupt, result_status::abort},
        {HgStatus::kError, HgModelStatus::kSolveError, result_status::error},
        {HgStatus::kError, HgModelStatus::kMemoryLimit, result_status::error},
        {HgStatus::kError, HgModelStatus::kModelError, result_status::error},
        {HgStatus::kWarning, HgModelStatus::kIterationLimit, result_status::unknown},
        {HgStatus::kWarning, HgModelStatus::kUnboundedOrInfeasible, result_status::unknown},
        {HgStatus::kError, HgModelStatus::kNotset, result_status::error},
    };
    for (const Row& r : rows)
        EXPECT_EQ(tarvo::result_from_run(r.run, r.model), r.result) << static_cast<int>(r.model);
}

}  // namespace

namespace {

// max x + y, 2x + 2y <= 3, x and y integer in [0, 10]: the MIP optimum is 1,
// that of the continuous relaxation 1.5.
const char* kSmallMip =
    "Maximize\n obj: x + y\nSubject To\n c1: 2 x + 2 y <= 3\nBounds\n 0 <= x <= 10\n 0 <= y <= 10\n"
    "General\n x y\nEnd\n";

std::string writeText(const zk::test::temp_dir& dir, const std::string& name, const std::string& text) {
    const std::string path = (dir.path() / name).string();
    std::ofstream(path) << text;
    return path;
}

// The options that send a MIP down the continuous path are said in the
// framework's log even with the engine's output off; the answer is the
// relaxation's, and without them the MIP itself is solved and nothing is said.
TEST(TrvsAlgorithm, RelaxedMipIsSaidInTheLog) {
    zk::test::temp_dir dir("trvs_relax");
    const std::string file = writeText(dir, "small.lp", kSmallMip);
    struct Case {
        std::map<std::string, std::string> params;
        const char* notice;  // nullptr: the MIP is solved as a MIP
        double objective;
    };
    const Case cases[] = {
        {{{"trvs.solver", "simplex"}}, "Solving LP relaxation since solver = simplex: integrality is ignored", 1.5},
        {{{"trvs.solve_relaxation", "true"}}, "Solving LP relaxation since solve_relaxation is true: integrality", 1.5},
        {{{"trvs.solve_relaxation", "true"}, {"trvs.solver", "ipm"}},
         "Solving LP relaxation since solve_relaxation is true and solver = ipm: integrality", 1.5},
        {{}, nullptr, 1.0},
    };
    for (const Case& c : cases) {
        zk::test::temp_dir log_dir("trvs_case_log");  // a log of the case's own
        zk::base_factory f;
        auto args = quietArgs(log_dir);
        args["trvs.algorithm_enable"] = "true";
        args["trvs.output_flag"] = "false";
        args["input_lp_file"] = file;
        for (const auto& [k, v] : c.params) args[k] = v;
        ASSERT_TRUE(f.init(args));
        EXPECT_EQ(f.start_and_run(), 30);
        auto impl = trvsImpl(f);
        ASSERT_TRUE(impl->solver());
        EXPECT_NEAR(impl->solver()->getInfo().objective_function_value, c.objective, 1e-7);
        const std::string log = logOf(f);
        if (c.notice) {
            EXPECT_TRUE(contains(log, c.notice)) << log;
        } else {
            EXPECT_FALSE(contains(log, "relaxation since")) << log;
        }
        f.stop();
    }
}

// A model or solution file that cannot be written is named in the framework's
// log; the run's answer stays what the solve gave.
TEST(TrvsAlgorithm, UnwritableOutputFilesAreReported) {
    zk::test::temp_dir dir("trvs_write");
    const std::string file = writeText(dir, "small.lp", kSmallMip);
    const std::string bad = (dir.path() / "no_such_dir" / "out.lp").string();
    const std::string good = (dir.path() / "out.lp").string();
    struct Case {
        const char* param;
        std::string target;
        const char* message;  // nullptr: written, nothing said
    };
    const Case cases[] = {
        {"trvs.write_model_file", bad, "Writing the model file failed: <"},
        {"trvs.solution_file", bad, "Writing the solution file failed: <"},
        {"trvs.write_model_file", good, nullptr},
        {"trvs.solution_file", (dir.path() / "out.sol").string(), nullptr},
    };
    for (const Case& c : cases) {
        zk::test::temp_dir log_dir("trvs_case_log");  // a log of the case's own
        zk::base_factory f;
        auto args = quietArgs(log_dir);
        args["trvs.algorithm_enable"] = "true";
        args["trvs.output_flag"] = "false";
        args["input_lp_file"] = file;
        args[c.param] = c.target;
        ASSERT_TRUE(f.init(args));
        EXPECT_EQ(f.start_and_run(), 30) << c.param;
        const std::string log = logOf(f);
        if (c.message) {
            EXPECT_TRUE(contains(log, std::string(c.message) + c.target + ">")) << log;
            EXPECT_FALSE(std::filesystem::exists(c.target));
        } else {
            EXPECT_FALSE(contains(log, "Writing the")) << log;
            EXPECT_TRUE(std::filesystem::exists(c.target)) << c.target;
        }
        f.stop();
    }
}

}  // namespace

namespace {

// min -x - y + x^2 + y^2 with x + y <= 3 in [0, 10]^2: the quadratic optimum
// is x = y = 1/2 with value -1/2; the linear terms alone reach -3 on x + y = 3.
const char* kSmallQp =
    "Minimize\n obj: - x - y + [ 2 x^2 + 2 y^2 ] / 2\nSubject To\n c1: x + y <= 3\nBounds\n 0 <= x <= 10\n"
    " 0 <= y <= 10\nEnd\n";
// The same with x integer.
const char* kSmallMiqp =
    "Minimize\n obj: - x - y + [ 2 x^2 + 2 y^2 ] / 2\nSubject To\n c1: x + y <= 3\nBounds\n 0 <= x <= 10\n"
    " 0 <= y <= 10\nGeneral\n x\nEnd\n";
// -x^2 in a minimisation, and +x^2 in a maximisation: neither is convex.
const char* kNonConvexMin =
    "Minimize\n obj: - x - y + [ - 2 x^2 + 2 y^2 ] / 2\nSubject To\n c1: x + y <= 3\nBounds\n 0 <= x <= 10\n"
    " 0 <= y <= 10\nEnd\n";
const char* kNonConvexMax =
    "Maximize\n obj: x + y + [ 2 x^2 - 4 y^2 ] / 2\nSubject To\n c1: x + y <= 3\nBounds\n 0 <= x <= 10\n"
    " 0 <= y <= 10\nEnd\n";

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A quadratic objective that the solver option sends down the linear path, and
// a quadratic model the engine refuses, are said once in the framework's log
// whether the engine's output is on or off; the answer dropping the Hessian is
// that of the linear terms at the point found.
TEST(TrvsAlgorithm, QuadraticObjectiveLeftOutOrRefusedIsSaid) {
    zk::test::temp_dir dir("trvs_qp_said");
    struct Case {
        const char* model;
        const char* solver;
        const char* said;  // nullptr: nothing about the Hessian is said
        int result;
        bool linear_only;  // the objective is c.x at the point, not c.x + x'Qx/2
    };
    const Case cases[] = {
        {kSmallQp, "simplex", "Solving the LP without its Hessian since solver = simplex: the quadratic terms", 30,
         true},
        {kSmallQp, "ipm", "Solving the LP without its Hessian since solver = ipm: the quadratic terms", 30, true},
        {kSmallQp, "auto", nullptr, 30, false},
        {kSmallMiqp, "auto", "Cannot solve MIQP problems with Tarvos", 101, false},
        {kSmallMiqp, "simplex", "Solving the LP without its Hessian since solver = simplex", 30, true},
        {kNonConvexMin, "auto", "Cannot solve non-convex QP problems with Tarvos", 101, false},
        {kNonConvexMax, "auto", "Cannot solve non-convex QP problems with Tarvos", 101, false},
        {kNonConvexMin, "simplex", "Solving the LP without its Hessian since solver = simplex", 30, true},
    };
    int k = 0;
    for (const Case& c : cases) {
        for (const char* output : {"false", "true"}) {
            const std::string file = writeText(dir, "m" + std::to_string(k++) + ".lp", c.model);
            zk::test::temp_dir log_dir("trvs_case_log");
            zk::base_factory f;
            auto args = quietArgs(log_dir);
            args["trvs.algorithm_enable"] = "true";
            args["trvs.output_flag"] = output;
            args["trvs.solver"] = c.solver;
            args["input_lp_file"] = file;
            ASSERT_TRUE(f.init(args));
            EXPECT_EQ(f.start_and_run(), c.result) << c.solver << " " << output;
            const std::string log = logOf(f);
            if (c.said) {
                EXPECT_EQ(countOf(log, c.said), 1u) << c.solver << " output " << output << "\n" << log;
            } else {
                EXPECT_FALSE(contains(log, "without its Hessian")) << log;
                EXPECT_FALSE(contains(log, "Cannot solve")) << log;
            }
            auto impl = trvsImpl(f);
            ASSERT_TRUE(impl->solver());
            const Tarvos& t = *impl->solver();
            if (c.result == 30) {
                const std::vector<double>& x = t.getSolution().col_value;
                ASSERT_EQ(x.size(), 2u);
                const double linear = -x[0] - x[1], quadratic = linear + x[0] * x[0] + x[1] * x[1];
                const double objective = t.getInfo().objective_function_value;
                EXPECT_NEAR(objective, c.linear_only ? linear : quadratic, 1e-7);
                EXPECT_NEAR(objective, c.linear_only ? -3.0 : -0.5, 1e-7);
            }
            f.stop();
        }
    }
}

}  // namespace

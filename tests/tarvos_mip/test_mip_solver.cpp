// The MIP solver through the solver object: small pure-integer MIPs against
// enumeration, mixed ones against glpsol's optima, infeasible MIPs, starts,
// limits, callbacks and saved solutions, the quick MIPLIB instances
// checked against their original MPS files, the MIP timing tables and the
// cut rows a restart hands back to the cut pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/hg_mip_timer.h"
#include "tests/tarvos_mip/mip_test_support.h"
#include "tests/tarvos_mip/mps_check.h"
#include "tests/tarvos/tarvos_test_support.h"

using namespace mip_test;

namespace {

// A directory of its own for the files one test writes, removed with its
// contents when the test ends.
class ScratchDir {
public:
    ScratchDir() {
        std::string base = testing::TempDir();
        if (!base.empty() && base.back() != '/') base += '/';
        std::string pattern = base + "tarvos_mip_XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool ready() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct MipRun {
    HgStatus status;
    HgModelStatus model_status;
    double objective;
    std::vector<double> x;
};

MipRun solve(const HgLp& lp, const std::map<std::string, double>& options = {}) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    for (const auto& [k, v] : options) {
        if (k == "presolve_off")
            t.setOptionValue("presolve", std::string("false"));
        else if (k == "time_limit" || k == "objective_target" || k == "objective_bound" || k == "mip_rel_gap")
            t.setOptionValue(k, v);
        else
            t.setOptionValue(k, static_cast<int>(v));
    }
    t.passModel(lp);
    MipRun r;
    r.status = t.run();
    r.model_status = t.getModelStatus();
    r.objective = t.getInfo().objective_function_value;
    r.x = t.getSolution().col_value;
    return r;
}

DenseMip knapsack14() {
    DenseMip d;
    d.name = "knapsack14";
    d.sense = -1;
    const double w[14] = {23, 31, 29, 44, 53, 38, 63, 85, 89, 82, 12, 17, 41, 57};
    const double p[14] = {92, 57, 49, 68, 60, 43, 67, 84, 87, 72, 21, 30, 55, 61};
    d.rows.push_back(std::vector<double>(w, w + 14));
    d.row_lower = {-kInf};
    d.row_upper = {265};
    for (int j = 0; j < 14; ++j) {
        d.cost.push_back(p[j]);
        d.lower.push_back(0);
        d.upper.push_back(1);
        d.integer.push_back(1);
    }
    return d;
}

DenseMip setCover() {
    DenseMip d;
    d.name = "cover";
    d.cost = {3, 2, 4, 2, 5, 1, 3};
    d.lower.assign(7, 0);
    d.upper.assign(7, 1);
    d.integer.assign(7, 1);
    // elements covered by each set (rows = elements)
    d.rows = {{1, 0, 1, 0, 1, 0, 0}, {1, 1, 0, 0, 0, 1, 0}, {0, 1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 0, 1},
              {1, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 1, 0, 1}};
    d.row_lower.assign(6, 1);
    d.row_upper.assign(6, kInf);
    return d;
}

DenseMip assignment() {
    DenseMip d;
    d.name = "assign";
    const double c[3][3] = {{4, 2, 8}, {4, 3, 7}, {3, 1, 6}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            d.cost.push_back(c[i][j]);
            d.lower.push_back(0);
            d.upper.push_back(1);
            d.integer.push_back(1);
        }
    for (int i = 0; i < 3; ++i) {
        std::vector<double> r(9, 0), s(9, 0);
        for (int j = 0; j < 3; ++j) {
            r[3 * i + j] = 1;
            s[3 * j + i] = 1;
        }
        d.rows.push_back(r);
        d.rows.push_back(s);
    }
    d.row_lower.assign(6, 1);
    d.row_upper.assign(6, 1);
    return d;
}

DenseMip negativeBounds() {
    DenseMip d;
    d.name = "negative";
    d.cost = {2, -3, 1, 4};
    d.lower = {-5, -4, -3, -2};
    d.upper = {3, 2, 4, 1};
    d.integer.assign(4, 1);
    d.rows = {{3, 2, -1, 1}, {-1, 4, 2, -3}, {1, 1, 1, 1}};
    d.row_lower = {-7.5, -kInf, -2};
    d.row_upper = {4.5, 5.5, 2};
    return d;
}

DenseMip equalities() {
    DenseMip d;
    d.name = "equalities";
    d.cost = {1, 1, 1, 1, 1};
    d.lower.assign(5, 0);
    d.upper.assign(5, 10);
    d.integer.assign(5, 1);
    d.rows = {{3, 5, 0, 0, 0}, {0, 0, 7, -4, 0}, {1, 0, 1, 0, 2}};
    d.row_lower = {19, 1, 9};
    d.row_upper = {19, 1, 9};
    return d;
}

DenseMip maximisation() {
    DenseMip d;
    d.name = "maximise";
    d.sense = -1;
    d.cost = {5, 4, 3, 7, 1, 2};
    d.lower.assign(6, 0);
    d.upper = {4, 3, 5, 2, 6, 3};
    d.integer.assign(6, 1);
    d.rows = {{2, 3, 1, 4, 1, 1}, {4, 1, 2, 3, 1, 2}, {3, 4, 2, 5, 0, 1}};
    d.row_lower.assign(3, -kInf);
    d.row_upper = {15.5, 17.2, 19.9};
    return d;
}

}  // namespace

TEST(MipSolver, SmallPureIntegerMipsMatchEnumeration) {
    std::vector<DenseMip> table = {knapsack14(), setCover(), assignment(), negativeBounds(), equalities(),
                                   maximisation()};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) table.push_back(randomMip(seed, 3 + seed % 4, 2 + seed % 3));
    // More shapes, among them models whose root fixes columns that the
    // restart's presolve cannot remove (the root once restarted for ever).
    for (std::uint32_t seed = 1; seed <= 600; ++seed)
        table.push_back(randomMip(seed * 7919u, 3 + seed % 6, 2 + seed % 4));
    int infeasible_seen = 0;
    for (const DenseMip& d : table) {
        SCOPED_TRACE(d.name);
        double best = 0;
        const bool feasible = enumerate(d, best);
        const HgLp lp = toLp(d);
        const MipRun r = solve(lp);
        if (!feasible) {
            ++infeasible_seen;
            EXPECT_EQ(r.model_status, HgModelStatus::kInfeasible);
            continue;
        }
        ASSERT_EQ(r.model_status, HgModelStatus::kOptimal);
        EXPECT_NEAR(r.objective, best, 1e-6);
        ASSERT_EQ(static_cast<int>(r.x.size()), lp.num_col_);
        const Violations v = check(lp, r.x);
        EXPECT_LE(v.bound, 1e-6);
        EXPECT_LE(v.integrality, 1e-6);
        EXPECT_LE(v.row, 1e-6);
        EXPECT_NEAR(v.objective, best, 1e-6);
    }
    EXPECT_GT(infeasible_seen, 0);  // the random table holds infeasible cases too
}

namespace {

std::string dataDir() {
    const char* env = std::getenv("PALVEX_DATA_DIR");
    return env ? env : PALVEX_DATA_DIR;
}

std::map<std::string, double> miplibOptima() {
    std::map<std::string, double> optima;
    std::ifstream in(dataDir() + "/mip/miplib3-optima.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        if (comma != std::string::npos) optima[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
    }
    return optima;
}

// A 0-1 multi-dimensional knapsack that needs a real tree search.
DenseMip hardKnapsack(int n = 30) {
    DenseMip d;
    d.name = "mknap";
    d.sense = -1;
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> w(5, 60);
    for (int j = 0; j < n; ++j) {
        d.cost.push_back(w(gen) + 10);
        d.lower.push_back(0);
        d.upper.push_back(1);
        d.integer.push_back(1);
    }
    for (int i = 0; i < 3; ++i) {
        std::vector<double> row(n);
        double sum = 0;
        for (int j = 0; j < n; ++j) sum += row[j] = w(gen);
        d.rows.push_back(row);
        d.row_lower.push_back(-kInf);
        d.row_upper.push_back(std::floor(sum / 3) + 0.5);
    }
    return d;
}

struct CallbackLog {
    std::vector<double> improving;
    std::vector<std::vector<double>> improving_points;
    std::vector<std::vector<double>> solutions;
    int interrupt_after = -1;
    int interrupt_calls = 0;
    const std::vector<double>* user_solution = nullptr;
    int user_solution_queries = 0;
};

void attach(Tarvos& t, CallbackLog& log) {
    t.setCallback([](int type, const std::string&, const HgCallbackDataOut* out, HgCallbackDataIn* in, void* data) {
        CallbackLog& l = *static_cast<CallbackLog*>(data);
        if (type == kCallbackMipImprovingSolution) {
            l.improving.push_back(out->objective_function_value);
            l.improving_points.emplace_back(out->mip_solution, out->mip_solution + out->mip_solution_size);
        } else if (type == kCallbackMipSolution) {
            l.solutions.emplace_back(out->mip_solution, out->mip_solution + out->mip_solution_size);
        } else if (type == kCallbackMipInterrupt) {
            ++l.interrupt_calls;
            if (l.interrupt_after >= 0 && l.interrupt_calls > l.interrupt_after) in->user_interrupt = 1;
        } else if (type == kCallbackMipUserSolution) {
            ++l.user_solution_queries;
            if (l.user_solution && l.user_solution_queries == 1) in->user_solution = l.user_solution->data();
        }
    }, &log);
}

}  // namespace

TEST(MipSolver, InfeasibleMipsAndBadBounds) {
    // 2x = 1 with x integer; 2x - 2y = 1 is LP-feasible everywhere but has no
    // integer point; an integer column whose bounds cross after rounding.
    DenseMip half{"half", 1, {1}, {0}, {5}, {{2}}, {1}, {1}, {1}};
    DenseMip parity{"parity", 1, {1, 1}, {0, 0}, {3, 3}, {{2, -2}}, {1}, {1}, {1, 1}};
    DenseMip crossing{"crossing", 1, {1, 1}, {0.2, 0}, {0.8, 4}, {{1, 1}}, {-kInf}, {3}, {1, 0}};
    for (const DenseMip& d : {half, parity, crossing}) {
        SCOPED_TRACE(d.name);
        const MipRun r = solve(toLp(d));
        EXPECT_EQ(r.model_status, HgModelStatus::kInfeasible);
        EXPECT_EQ(r.status, HgStatus::kOk);
    }
}

TEST(MipSolver, UnboundedRelaxation) {
    // min -x - y, x integer >= 0, y continuous, x - y <= 0.5: unbounded.
    DenseMip d{"unbounded", 1, {-1, -1}, {0, 0}, {kInf, kInf}, {{1, -1}}, {-kInf}, {0.5}, {1, 0}};
    const MipRun r = solve(toLp(d));
    EXPECT_TRUE(r.model_status == HgModelStatus::kUnbounded ||
                r.model_status == HgModelStatus::kUnboundedOrInfeasible)
        << hgModelStatusToString(r.model_status);
}

TEST(MipSolver, SemiContinuousColumnsAreRefusedOrSolved) {
    // A semi-continuous column never reaches the MIP setup as such: the run
    // either reformulates it or fails with an error, never crashes.
    HgLp lp = toLp(DenseMip{"semi", 1, {1, 2}, {1, 0}, {4, 3}, {{1, 1}}, {2}, {kInf}, {0, 1}});
    lp.integrality_[0] = HgVarType::kSemiContinuous;
    Tarvos t;
    t.setOptionValue("output_flag", false);
    t.passModel(lp);
    const HgStatus status = t.run();
    if (status == HgStatus::kOk) { EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal); }
    else EXPECT_EQ(status, HgStatus::kError);
}

TEST(MipSolver, MixedMipsAgreeWithGlpsolAndCbc) {
    // Small mixed MIPs written as MPS files and solved by the Debian peers.
    std::vector<DenseMip> table;
    for (std::uint32_t seed = 100; seed < 112; ++seed) {
        DenseMip d = randomMip(seed, 6, 4);
        for (int j = 0; j < 6; j += 2) d.integer[j] = 0;
        for (int j = 0; j < 6; ++j) d.cost[j] += 0.25 * (j % 3);
        table.push_back(d);
    }
    const bool have_glpsol = std::system("command -v glpsol > /dev/null 2>&1") == 0;
    const bool have_cbc = std::system("command -v cbc > /dev/null 2>&1") == 0;
    if (!have_glpsol && !have_cbc) GTEST_SKIP() << "neither glpsol nor cbc installed";
    ScratchDir dir;
    ASSERT_TRUE(dir.ready());
    int compared = 0;
    for (const DenseMip& d : table) {
        SCOPED_TRACE(d.name);
        Tarvos t;
        t.setOptionValue("output_flag", false);
        t.passModel(toLp(d));
        const std::string mps = dir.file("mixed_" + d.name + ".mps");
        ASSERT_NE(t.writeModel(mps), HgStatus::kError);
        t.run();
        const bool feasible = t.getModelStatus() == HgModelStatus::kOptimal;
        if (have_glpsol) {
            const std::string out = mps + ".glp";
            // A maximisation is written as the minimisation of its negated objective.
            const std::string cmd = "glpsol --freemps " + mps + " --min -o " + out + " > /dev/null 2>&1";
            std::system(cmd.c_str());
            std::ifstream in(out);
            std::string line, status_line, objective_line;
            while (std::getline(in, line)) {
                if (line.rfind("Status:", 0) == 0) status_line = line;
                if (line.rfind("Objective:", 0) == 0) objective_line = line;
            }
            if (status_line.find("NO PRIMAL") != std::string::npos ||
                status_line.find("INFEASIBLE") != std::string::npos) {
                EXPECT_FALSE(feasible);
            } else if (status_line.find("OPTIMAL") != std::string::npos) {
                ASSERT_TRUE(feasible);
                const auto eq = objective_line.find('=');
                const double glp = (d.sense < 0 ? -1 : 1) * std::stod(objective_line.substr(eq + 1));
                EXPECT_NEAR(t.getInfo().objective_function_value, glp, 1e-6 * std::max(1.0, std::fabs(glp)));
                ++compared;
            }
        }
        if (have_cbc) {
            const std::string out = mps + ".cbc";
            const std::string cmd = "cbc " + mps + " -threads 1 -solve -solu " + out + " > /dev/null 2>&1";
            std::system(cmd.c_str());
            std::ifstream in(out);
            std::string first;
            std::getline(in, first);
            if (first.rfind("Optimal", 0) == 0) {
                ASSERT_TRUE(feasible);
                const double cbc = (d.sense < 0 ? -1 : 1) * std::stod(first.substr(first.rfind(' ') + 1));
                EXPECT_NEAR(t.getInfo().objective_function_value, cbc, 1e-6 * std::max(1.0, std::fabs(cbc)));
                ++compared;
            } else if (first.find("nfeasible") != std::string::npos) {
                EXPECT_FALSE(feasible);
            }
        }
    }
    EXPECT_GT(compared, 0);
}

TEST(MipSolver, StartSolutions) {
    const HgLp lp = toLp(hardKnapsack(80));
    const MipRun plain = solve(lp);
    ASSERT_EQ(plain.model_status, HgModelStatus::kOptimal);
    // A feasible start (all zero) is the first incumbent.
    {
        Tarvos t;
        t.setOptionValue("output_flag", false);
        t.passModel(lp);
        CallbackLog log;
        attach(t, log);
        t.startCallback(kCallbackMipImprovingSolution);
        HgSolution start;
        start.value_valid = true;
        start.col_value.assign(lp.num_col_, 0.0);
        start.col_value[3] = 1;
        ASSERT_EQ(t.setSolution(start), HgStatus::kOk);
        t.run();
        EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        ASSERT_FALSE(log.improving.empty());
        EXPECT_DOUBLE_EQ(log.improving.front(), lp.col_cost_[3]);
        for (std::size_t k = 1; k < log.improving.size(); ++k) EXPECT_GT(log.improving[k], log.improving[k - 1]);
        EXPECT_NEAR(t.getInfo().objective_function_value, plain.objective, 1e-6);
    }
    // An infeasible start (all one) is reported and changes nothing.
    {
        tarvos_test::TrvsLog capture;
        Tarvos t;
        t.setOptionValue("output_flag", true);
        t.passModel(lp);
        HgSolution start;
        start.value_valid = true;
        start.col_value.assign(lp.num_col_, 1.0);
        t.setSolution(start);
        t.run();
        EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_NEAR(t.getInfo().objective_function_value, plain.objective, 1e-6);
        const std::string text = capture.all();
        EXPECT_NE(text.find("User-supplied values of discrete variables cannot yield feasible solution"),
                  std::string::npos);
    }
}

TEST(MipSolver, UserSolutionsFromTheCallback) {
    const HgLp lp = toLp(hardKnapsack(80));
    const std::vector<double> good = [&] {
        std::vector<double> x(lp.num_col_, 0.0);
        x[5] = 1;
        return x;
    }();
    const std::vector<double> bad(lp.num_col_, 1.0);
    for (const std::vector<double>* offered : {&good, &bad}) {
        Tarvos t;
        t.setOptionValue("output_flag", false);
        t.passModel(lp);
        CallbackLog log;
        log.user_solution = offered;
        attach(t, log);
        t.startCallback(kCallbackMipUserSolution);
        t.run();
        EXPECT_GT(log.user_solution_queries, 0);
        EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        const Violations v = check(lp, t.getSolution().col_value);
        EXPECT_LE(std::max({v.bound, v.row, v.integrality}), 1e-6);
    }
}

TEST(MipSolver, LimitsAndInterrupt) {
    const HgLp lp = toLp(hardKnapsack(80));
    const MipRun full = solve(lp);
    ASSERT_EQ(full.model_status, HgModelStatus::kOptimal);
    const double opt = full.objective;
    struct Case {
        const char* option;
        double value;
        HgModelStatus expected;
    };
    const Case cases[] = {{"mip_max_nodes", 3, HgModelStatus::kSolutionLimit},
                          {"mip_max_leaves", 2, HgModelStatus::kSolutionLimit},
                          {"mip_max_improving_sols", 1, HgModelStatus::kSolutionLimit},
                          {"mip_max_stall_nodes", 1, HgModelStatus::kSolutionLimit},
                          {"objective_target", 0.5 * opt, HgModelStatus::kObjectiveTarget},
                          {"time_limit", 0.0, HgModelStatus::kTimeLimit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Tarvos t;
        t.setOptionValue("output_flag", false);
        if (std::string(c.option) == "time_limit" || std::string(c.option) == "objective_target")
            t.setOptionValue(c.option, c.value);
        else
            t.setOptionValue(c.option, static_cast<int>(c.value));
        t.passModel(lp);
        const HgStatus status = t.run();
        const HgModelStatus ms = t.getModelStatus();
        if (std::string(c.option) == "mip_max_stall_nodes" && ms == HgModelStatus::kOptimal) continue;
        EXPECT_EQ(ms, c.expected) << hgModelStatusToString(ms);
        EXPECT_EQ(status, c.expected == HgModelStatus::kObjectiveTarget ? HgStatus::kOk : HgStatus::kWarning);
        // Maximisation: dual bound >= optimum >= primal bound.
        EXPECT_GE(t.getInfo().mip_dual_bound, opt - 1e-6);
        if (t.getSolution().value_valid) {
            EXPECT_LE(t.getInfo().objective_function_value, opt + 1e-6);
            const Violations v = check(lp, t.getSolution().col_value);
            EXPECT_LE(std::max({v.bound, v.row, v.integrality}), 1e-6);
        }
    }
    // A callback interrupt.
    Tarvos t;
    t.setOptionValue("output_flag", false);
    t.passModel(lp);
    CallbackLog log;
    log.interrupt_after = 5;
    attach(t, log);
    t.startCallback(kCallbackMipInterrupt);
    EXPECT_EQ(t.run(), HgStatus::kWarning);
    EXPECT_EQ(t.getModelStatus(), HgModelStatus::kInterrupt);
    EXPECT_GE(t.getInfo().mip_dual_bound, opt - 1e-6);
}

TEST(MipSolver, FixedSeedRepeatsNodeCounts) {
    const HgLp lp = toLp(hardKnapsack(80));
    std::int64_t nodes[2];
    for (int k = 0; k < 2; ++k) {
        Tarvos t;
        t.setOptionValue("output_flag", false);
        t.setOptionValue("random_seed", 3);
        t.passModel(lp);
        t.run();
        nodes[k] = t.getInfo().mip_node_count;
    }
    EXPECT_GT(nodes[0], 1);
    EXPECT_EQ(nodes[0], nodes[1]);
}

// The LP re-solves of a MIP keep their simplex work storage from one solve
// to the next on the same thread. A MIP solved after other models (larger
// and smaller LPs) must search exactly as on a thread that never solved
// anything: the same nodes, the same LP iterations, the same objective.
TEST(MipSolver, SolvesAfterOtherModelsSearchAsOnAFreshThread) {
    struct Outcome {
        std::int64_t nodes = -1;
        int iterations = -1;
        double objective = 0;
        HgModelStatus status = HgModelStatus::kNotset;
    };
    std::vector<HgLp> models;
    models.push_back(toLp(hardKnapsack(80)));
    for (const char* name : {"p0033", "egout", "flugpl"}) {
        Tarvos reader;
        reader.setOptionValue("output_flag", false);
        ASSERT_NE(reader.readModel(dataDir() + "/mip/miplib3/" + name + ".mps"), HgStatus::kError) << name;
        models.push_back(reader.getLp());
    }
    const auto solve = [](const HgLp& lp) {
        Tarvos t;
        t.setOptionValue("output_flag", false);
        t.setOptionValue("threads", 1);
        t.setOptionValue("time_limit", 60.0);
        t.passModel(lp);
        t.run();
        return Outcome{t.getInfo().mip_node_count, t.getInfo().simplex_iteration_count,
                       t.getInfo().objective_function_value, t.getModelStatus()};
    };
    std::vector<Outcome> fresh(models.size());
    for (std::size_t k = 0; k < models.size(); ++k) std::thread([&, k] { fresh[k] = solve(models[k]); }).join();
    std::vector<Outcome> reused;
    std::thread([&] {
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t k = models.size(); k-- > 0;) reused.push_back(solve(models[k]));
    }).join();
    ASSERT_EQ(reused.size(), 2 * models.size());
    for (std::size_t r = 0; r < reused.size(); ++r) {
        const std::size_t k = models.size() - 1 - r % models.size();
        SCOPED_TRACE(models[k].model_name_);
        EXPECT_EQ(fresh[k].status, HgModelStatus::kOptimal);
        EXPECT_GT(fresh[k].iterations, 0);
        EXPECT_EQ(reused[r].status, fresh[k].status);
        EXPECT_EQ(reused[r].nodes, fresh[k].nodes);
        EXPECT_EQ(reused[r].iterations, fresh[k].iterations);
        EXPECT_EQ(reused[r].objective, fresh[k].objective);
    }
}

TEST(MipSolver, CallbackSavedAndFiledSolutions) {
    const HgLp lp = toLp(hardKnapsack(80));
    ScratchDir dir;
    ASSERT_TRUE(dir.ready());
    const std::string improving = dir.file("improving.sol");
    Tarvos t;
    t.setOptionValue("output_flag", false);
    t.setOptionValue("mip_improving_solution_save", true);
    t.setOptionValue("mip_improving_solution_file", improving);
    t.passModel(lp);
    CallbackLog log;
    attach(t, log);
    t.startCallback(kCallbackMipImprovingSolution);
    t.startCallback(kCallbackMipSolution);
    ASSERT_EQ(t.run(), HgStatus::kOk);
    const auto& saved = t.getSavedMipSolutions();
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(saved.size(), log.improving.size());
    for (std::size_t k = 0; k < saved.size(); ++k) {
        const Violations v = check(lp, saved[k].col_value);
        EXPECT_LE(std::max({v.bound, v.row, v.integrality}), 1e-6);
        EXPECT_NEAR(v.objective, saved[k].objective, 1e-6);
        EXPECT_NEAR(log.improving[k], saved[k].objective, 1e-9);
        const Violations w = check(lp, log.improving_points[k]);
        EXPECT_LE(std::max({w.bound, w.row, w.integrality}), 1e-6);
        if (k > 0) { EXPECT_GT(saved[k].objective, saved[k - 1].objective); }  // maximisation
    }
    EXPECT_NEAR(saved.back().objective, t.getInfo().objective_function_value, 1e-9);
    for (const auto& x : log.solutions) {
        const Violations v = check(lp, x);
        EXPECT_LE(std::max({v.bound, v.row, v.integrality}), 1e-6);
    }
    // The file holds one objective line per improving solution.
    std::ifstream in(improving);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t count = 0;
    for (std::size_t at = text.find("Objective"); at != std::string::npos; at = text.find("Objective", at + 1))
        ++count;
    EXPECT_EQ(count, saved.size());
}

TEST(MipSolver, ImprovingSolutionFileThatCannotBeOpenedIsNamedInAWarning) {
    tarvos_test::TrvsLog capture;
    const HgLp lp = toLp(knapsack14());
    Tarvos t;
    t.setOptionValue("output_flag", true);
    t.setOptionValue("mip_improving_solution_file", std::string("/nonexistent-dir/improving.sol"));
    t.passModel(lp);
    EXPECT_EQ(t.run(), HgStatus::kOk);
    EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
    const std::string text = capture.all();
    EXPECT_NE(text.find("/nonexistent-dir/improving.sol"), std::string::npos);
    EXPECT_NE(text.find("Solving report"), std::string::npos);
}

TEST(MipSolver, QuickMiplibInstancesAgainstTheirFiles) {
    const auto optima = miplibOptima();
    for (const char* name : {"p0033", "flugpl", "egout", "khb05250"}) {
        SCOPED_TRACE(name);
        const std::string path = dataDir() + "/mip/miplib3/" + name + ".mps";
        MpsModel mps;
        ASSERT_TRUE(readMps(path, mps));
        Tarvos t;
        t.setOptionValue("output_flag", false);
        t.setOptionValue("time_limit", 60.0);
        ASSERT_NE(t.readModel(path), HgStatus::kError);
        t.run();
        ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        const double opt = optima.at(name);
        const double obj = t.getInfo().objective_function_value;
        EXPECT_LE(std::fabs(obj - opt), 1e-6 * std::max(1.0, std::fabs(opt)));
        EXPECT_LE(t.getInfo().mip_dual_bound, opt + 1e-6 * std::max(1.0, std::fabs(opt)));
        const std::vector<double>& x = t.getSolution().col_value;
        ASSERT_EQ(x.size(), mps.col_names.size());
        const MpsViolations v = checkAgainstMps(mps, x);
        EXPECT_LE(v.bound, 1e-6);
        EXPECT_LE(v.integrality, 1e-6);
        EXPECT_LE(v.row, 1e-6);
        EXPECT_NEAR(v.objective, obj, 1e-6 * std::max(1.0, std::fabs(obj)));
    }
}

TEST(MipSolver, BadStartsAreIgnored) {
    // A start holding NaN, and one of the wrong length, change nothing.
    const HgLp lp = toLp(hardKnapsack(80));
    const MipRun plain = solve(lp);
    ASSERT_EQ(plain.model_status, HgModelStatus::kOptimal);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        Tarvos t;
        t.setOptionValue("output_flag", false);
        t.passModel(lp);
        HgSolution start;
        start.value_valid = true;
        start.col_value.assign(k == 0 ? lp.num_col_ : lp.num_col_ - 3, 0.0);
        if (k == 0) start.col_value[2] = std::nan("");
        t.setSolution(start);
        t.run();
        EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_NEAR(t.getInfo().objective_function_value, plain.objective, 1e-6);
    }
    // The MIP solver itself measures a NaN start as infeasible.
    HgOptions options;
    options.output_flag = false;
    HgCallback callback;
    HgSolution start;
    start.value_valid = true;
    start.col_value.assign(lp.num_col_, 0.0);
    start.col_value[0] = std::nan("");
    HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
    EXPECT_GT(solver.boundViolation, options.mip_feasibility_tolerance);
    solver.run();
    EXPECT_EQ(solver.modelStatus, HgModelStatus::kOptimal);
    EXPECT_NEAR(solver.solutionObjective, plain.objective, 1e-6);
}

TEST(MipSolver, PresolvedAnswersMapBackToTheOriginalModel) {
    // Presolve on and off give the same status and optimum; with presolve the
    // postsolved point passes the check against the model as given, and the
    // dual bound does not pass the optimum. A maximisation with an objective
    // offset that presolve solves outright still reports the original
    // objective and a point of the original model.
    std::vector<DenseMip> table;
    for (std::uint32_t seed = 200; seed < 216; ++seed) {
        DenseMip d = randomMip(seed, 6 + seed % 3, 3 + seed % 3);
        if (seed % 2) d.sense = -1;
        for (int j = 1; j < static_cast<int>(d.cost.size()); j += 3) d.integer[j] = 0;
        table.push_back(d);
    }
    for (const DenseMip& d : table) {
        SCOPED_TRACE(d.name);
        HgLp lp = toLp(d);
        lp.offset_ = 7.5;
        const MipRun off = solve(lp, {{"presolve_off", 1}});
        Tarvos t;
        t.setOptionValue("output_flag", false);
        t.passModel(lp);
        t.run();
        ASSERT_EQ(t.getModelStatus(), off.model_status);
        if (off.model_status != HgModelStatus::kOptimal) continue;
        const double obj = t.getInfo().objective_function_value;
        EXPECT_NEAR(obj, off.objective, 1e-6 * std::max(1.0, std::fabs(obj)));
        const std::vector<double>& x = t.getSolution().col_value;
        ASSERT_EQ(static_cast<int>(x.size()), lp.num_col_);
        const Violations v = check(lp, x);
        EXPECT_LE(v.bound, 1e-6);
        EXPECT_LE(v.integrality, 1e-6);
        EXPECT_LE(v.row, 1e-6);
        EXPECT_NEAR(v.objective, obj, 1e-6 * std::max(1.0, std::fabs(obj)));
        const double dual = t.getInfo().mip_dual_bound;
        if (d.sense < 0) { EXPECT_GE(dual, obj - 1e-6 * std::max(1.0, std::fabs(obj))); }
        else EXPECT_LE(dual, obj + 1e-6 * std::max(1.0, std::fabs(obj)));
    }
    // max 3x + 2y + 1 with x + y <= 1 on binaries: presolve decides it.
    tarvos_test::TrvsLog capture;
    DenseMip d{"decided", -1, {3, 2}, {0, 0}, {1, 1}, {{1, 1}}, {-kInf}, {1}, {1, 1}};
    HgLp lp = toLp(d);
    lp.offset_ = 1;
    Tarvos t;
    t.setOptionValue("output_flag", true);
    t.passModel(lp);
    t.run();
    EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
    EXPECT_DOUBLE_EQ(t.getInfo().objective_function_value, 4);
    EXPECT_DOUBLE_EQ(t.getInfo().mip_dual_bound, 4);
    EXPECT_EQ(t.getSolution().col_value, (std::vector<double>{1, 0}));
    const std::string text = capture.all();
    EXPECT_NE(text.find("Presolve: Optimal"), std::string::npos) << text;
}

namespace {

// The lines of one grouped timing table: clock name -> time, in print order.
struct TimingTable {
    std::vector<std::pair<std::string, double>> clocks;
    double sum = -1, total = -1;
    bool idealColumn = false;
};

std::map<std::string, TimingTable> timingTables(const std::string& out) {
    std::map<std::string, TimingTable> tables;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("-time  ");
        if (at == std::string::npos || line.compare(0, 5, "grep_") == 0) continue;
        TimingTable& t = tables[line.substr(0, at)];
        const std::string rest = line.substr(at + 7);
        // names are printed 32 wide; a name may hold a colon itself
        const std::size_t colon = rest.find(':', std::min<std::size_t>(32, rest.size()));
        if (colon == std::string::npos) continue;
        std::string name = rest.substr(0, colon);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name == "Operation") {
            t.idealColumn = rest.find("Ideal") != std::string::npos;
            continue;
        }
        const double value = std::strtod(rest.c_str() + colon + 1, nullptr);
        if (name == "SUM") t.sum = value;
        else if (name == "TOTAL") t.total = value;
        else t.clocks.emplace_back(name, value);
    }
    return tables;
}

std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, ',')) fields.push_back(f);
    return fields;
}

}  // namespace

// With analysis level 128 the run prints the four grouped timing tables in
// order with the clocks of each group, and the root-node clocks as a CSV
// header and value line; without it none of them, and the solving report's
// presolve, solve and postsolve times read 0 (the total is measured either
// way). The optimum is the instance's known one.
TEST(MipSolver, TimingTablesAndCsvLinesOfTheMipClocks) {
    const auto optima = miplibOptima();
    const std::string path = dataDir() + "/mip/miplib3/stein27.mps";
    const std::vector<std::string> rootClocks = {
        "Start symmetry detection",     "A-centre - start",        "Evaluate root LP",
        "Separate LP cuts",             "Randomized rounding",     "Perform restart",
        "Root separation",              "A-centre - finish",       "Root central rounding",
        "Root separation round 0",      "Root heuristics reduced cost", "Root separation round 1",
        "Root heuristics RENS",         "Root separation round 2", "Root feasibility pump",
        "Root separation round 3"};
    const std::map<std::string, std::vector<std::string>> groups = {
        {"MipCore_", {"MIP presolve", "MIP solve", "MIP postsolve"}},
        {"MipLevl1",
         {"Initialise", "Run presolve", "Run setup", "Trivial heuristics", "Evaluate root node", "Perform aging 0",
          "Search", "MIP postsolve"}},
        {"MipEvaluateRootNode", rootClocks},
        {"MipSlvLp", {"Solve LP - simplex basis", "Solve LP - simplex no basis", "Solve LP: IPM"}}};
    // (analysis level, timeless log): the tables print only for 128 with times
    for (const auto& [level, timeless] : {std::pair{128, false}, std::pair{0, false}, std::pair{128, true}}) {
        SCOPED_TRACE(std::to_string(level) + (timeless ? " timeless" : ""));
        tarvos_test::TrvsLog capture;
        Tarvos t;
        t.setOptionValue("output_flag", true);
        t.setOptionValue("analysis_level", level);
        t.setOptionValue("timeless_log", timeless);
        t.setOptionValue("time_limit", 60.0);
        ASSERT_NE(t.readModel(path), HgStatus::kError);
        testing::internal::CaptureStdout();
        t.run();
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_NEAR(t.getInfo().objective_function_value, optima.at("stein27"), 1e-6);
        if (timeless) {
            EXPECT_EQ(out.find("-time  "), std::string::npos) << out;
            EXPECT_EQ(out.find("grep_"), std::string::npos) << out;
            EXPECT_EQ(capture.all().find("Total time = "), std::string::npos);
            continue;
        }
        // the solving report's times: measured, parts within the total
        const std::string log = capture.all();
        const std::size_t at = log.find("Total time = ");
        ASSERT_NE(at, std::string::npos) << log;
        double total = -1, presolve = -1, solve = -1, postsolve = -1;
        ASSERT_EQ(std::sscanf(log.c_str() + at,
                              "Total time = %lf; presolve time = %lf; solve time = %lf; postsolve time = %lf;",
                              &total, &presolve, &solve, &postsolve),
                  4);
        EXPECT_GT(total, 0.0);
        if (level == 0) {
            // the MIP clocks are off: their readings are 0
            EXPECT_EQ(presolve, 0.0);
            EXPECT_EQ(solve, 0.0);
            EXPECT_EQ(postsolve, 0.0);
        } else {
            EXPECT_GT(solve, 0.0);
            EXPECT_GE(presolve, 0.0);
            EXPECT_GE(postsolve, 0.0);
            EXPECT_LE(presolve + solve + postsolve, total + 0.002);
        }
        const std::map<std::string, TimingTable> tables = timingTables(out);
        if (level == 0) {
            EXPECT_TRUE(tables.empty()) << out;
            EXPECT_EQ(out.find("grep_"), std::string::npos) << out;
            continue;
        }
        // the tables in their order
        std::size_t previous = 0;
        for (const char* stamp : {"MipCore_-time", "MipLevl1-time", "MipEvaluateRootNode-time", "MipSlvLp-time"}) {
            const std::size_t pos = out.find(stamp);
            ASSERT_NE(pos, std::string::npos) << stamp << "\n" << out;
            EXPECT_GE(pos, previous) << stamp;
            previous = pos;
        }
        for (const auto& [stamp, names] : groups) {
            SCOPED_TRACE(stamp);
            ASSERT_TRUE(tables.count(stamp));
            const TimingTable& table = tables.at(stamp);
            ASSERT_FALSE(table.clocks.empty());
            // each printed clock belongs to the group, in the group's order
            std::size_t k = 0;
            double sum = 0;
            for (const auto& [name, time] : table.clocks) {
                while (k < names.size() && names[k] != name) ++k;
                ASSERT_LT(k, names.size()) << name << " out of place";
                EXPECT_GE(time, 0.0) << name;
                sum += time;
                ++k;
            }
            EXPECT_GE(table.sum, sum * (1 - 1e-3));
            EXPECT_GT(table.total, 0.0);
            EXPECT_EQ(table.idealColumn, true);
            // parts that run one after the other stay within the total
            if (stamp != "MipSlvLp") {
                EXPECT_LE(table.sum, table.total * (1 + 1e-3)) << out;
            }
        }
        // the core group lists all three clocks; the root evaluation ran
        // and solved its first LP
        EXPECT_EQ(tables.at("MipCore_").clocks.size(), 3u);
        double rootLp = -1, rootNode = -1;
        for (const auto& [name, time] : tables.at("MipEvaluateRootNode").clocks)
            if (name == "Evaluate root LP") rootLp = time;
        for (const auto& [name, time] : tables.at("MipLevl1").clocks)
            if (name == "Evaluate root node") rootNode = time;
        EXPECT_GT(rootLp, 0.0);
        // the CSV lines: header then values, 20 fields matching one to one
        std::vector<std::string> csv;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 17, "grep_csvRootNode,") == 0) csv.push_back(line);
        if (rootNode >= 0 && rootNode < 0.01) continue;
        ASSERT_EQ(csv.size(), 2u) << out;
        const std::vector<std::string> header = splitCsv(csv[0]), values = splitCsv(csv[1]);
        ASSERT_EQ(header.size(), 20u);
        ASSERT_EQ(values.size(), 20u);
        EXPECT_EQ(header[0], "grep_csvRootNode");
        EXPECT_EQ(values[0], "grep_csvRootNode");
        EXPECT_EQ(header[1], "model");
        EXPECT_EQ(values[1], t.getLp().model_name_);
        EXPECT_EQ(header[2], "ideal");
        EXPECT_EQ(header[19], "Unaccounted");
        for (std::size_t k = 0; k < rootClocks.size(); ++k) EXPECT_EQ(header[3 + k], rootClocks[k]);
        const double ideal = std::stod(values[2]);
        double sum = 0;
        for (std::size_t k = 3; k < 19; ++k) {
            const double v = std::stod(values[k]);
            EXPECT_GE(v, 0.0);
            sum += v;
        }
        EXPECT_GE(ideal, 0.01);
        EXPECT_NEAR(std::stod(values[19]), ideal - sum, 1e-3 * ideal + 1e-6);
        EXPECT_GE(std::stod(values[19]), -1e-3 * ideal);
    }
    // The repair LP of a solution transformation is an LP solved from
    // scratch: it runs under "Solve LP - simplex no basis". The point breaks
    // the continuous column's upper bound; the repair keeps the integer
    // columns and moves the continuous one back into its bounds.
    {
        DenseMip d{"repair", 1, {-1, -2, -3, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {{1, 1, 1, 0}, {1, 0, 0, -1}},
                   {-kInf, 0}, {2, kInf}, {1, 1, 1, 0}};
        HgOptions options;
        options.output_flag = false;
        options.presolve = "false";
        HgCallback callback;
        const HgLp lp = toLp(d);
        const HgSolution start;
        HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
        solver.mipTimer.activate(&solver.timer, lp.model_name_, 128, false);
        solver.timer.start(0);
        solver.mipdata_ = std::make_unique<HgMipSolverData>(solver);
        solver.mipdata_->init();
        solver.mipdata_->runPresolve(-1);
        solver.mipdata_->runSetup();
        const int before = solver.mipTimer.numCalls(kMipClockSimplexNoBasisSolveLp);
        const double obj = solver.mipdata_->transformToOriginalSpace({1, 1, 0, 2}, true);
        EXPECT_EQ(solver.mipdata_->repairLpCount, 1u);
        EXPECT_EQ(solver.mipdata_->repairLpFeasibleCount, 1u);
        EXPECT_EQ(solver.mipTimer.numCalls(kMipClockSimplexNoBasisSolveLp), before + 1);
        EXPECT_FALSE(solver.mipTimer.running(kMipClockSimplexNoBasisSolveLp));
        // the repaired point: integers kept, x3 in [0, x0], objective -3 + x3
        ASSERT_EQ(solver.solution.size(), 4u);
        EXPECT_EQ(solver.solution[0], 1);
        EXPECT_EQ(solver.solution[1], 1);
        EXPECT_EQ(solver.solution[2], 0);
        EXPECT_GE(solver.solution[3], -1e-9);
        EXPECT_LE(solver.solution[3], 1 + 1e-9);
        EXPECT_NEAR(obj, -3 + solver.solution[3], 1e-9);
    }
}

// From the fifth root separation round on, the analytic centre is waited for
// inside the separation loop (and central rounding run there), not after it.
TEST(MipSolver, AnalyticCentreJoinsTheRootSeparationFromItsFifthRound) {
    const auto optima = miplibOptima();
    int seen = 0;
    for (const char* name : {"khb05250", "lseu"}) {
        SCOPED_TRACE(name);
        tarvos_test::TrvsLog capture;
        Tarvos t;
        t.setOptionValue("output_flag", true);
        t.setOptionValue("analysis_level", 128);
        t.setOptionValue("log_dev_level", 1);  // for the root separation line
        t.setOptionValue("time_limit", 60.0);
        ASSERT_NE(t.readModel(dataDir() + "/mip/miplib3/" + name + ".mps"), HgStatus::kError);
        testing::internal::CaptureStdout();
        t.run();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_NEAR(t.getInfo().objective_function_value, optima.at(name),
                    1e-6 * std::max(1.0, std::fabs(optima.at(name))));
        const std::string log = capture.all();
        // the first pass only: its separation and its analytic-centre wait
        const std::size_t start = log.find("starting  separation");
        const std::size_t end = log.find("completed separation");
        const std::size_t rounds_at = log.find("Root separation: ");
        ASSERT_NE(start, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        ASSERT_NE(rounds_at, std::string::npos);
        int rounds = -1;
        ASSERT_EQ(std::sscanf(log.c_str() + rounds_at, "Root separation: %d rounds", &rounds), 1);
        const std::size_t synch = log.find("starting  analytic centre synch");
        if (rounds < 5 || synch == std::string::npos) continue;
        ++seen;
        EXPECT_GT(synch, start);
        EXPECT_LT(synch, end) << "the centre was waited for only after " << rounds << " rounds";
    }
    EXPECT_GT(seen, 0) << "no model ran five root separation rounds";
}

// A restart takes the LP's cut rows into the new model's presolve, which
// returns them to the cut pool: the restarted model has no more rows than
// the model before, and its first progress line counts cuts in the pool.
// The optimum is the instance's known one and cbc's.
TEST(MipSolver, RestartReturnsTheCutRowsToThePool) {
    const auto optima = miplibOptima();
    const bool have_cbc = std::system("command -v cbc > /dev/null 2>&1") == 0;
    ScratchDir dir;
    ASSERT_TRUE(dir.ready());
    for (const char* name : {"lseu", "khb05250"}) {
        SCOPED_TRACE(name);
        const std::string path = dataDir() + "/mip/miplib3/" + name + ".mps";
        tarvos_test::TrvsLog capture;
        Tarvos t;
        t.setOptionValue("output_flag", true);
        t.setOptionValue("time_limit", 60.0);
        ASSERT_NE(t.readModel(path), HgStatus::kError);
        t.run();
        ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        const double obj = t.getInfo().objective_function_value;
        EXPECT_NEAR(obj, optima.at(name), 1e-6 * std::max(1.0, std::fabs(obj)));
        if (have_cbc) {
            const std::string out = dir.file(std::string(name) + ".cbc");
            const std::string cmd = "cbc " + path + " -threads 1 -solve -solu " + out + " > /dev/null 2>&1";
            std::system(cmd.c_str());
            std::ifstream in(out);
            std::string first;
            std::getline(in, first);
            ASSERT_EQ(first.rfind("Optimal", 0), 0u) << first;
            const double cbc = std::stod(first.substr(first.rfind(' ') + 1));
            EXPECT_NEAR(obj, cbc, 1e-6 * std::max(1.0, std::fabs(cbc)));
        }
        int rowsBefore = -1, restarts = 0;
        bool afterRestart = false;
        for (const auto& line : capture.take()) {
            const std::string& s = line.text;
            int rows = -1;
            if (std::sscanf(s.c_str(), "Solving MIP model with: %d rows;", &rows) == 1) rowsBefore = rows;
            if (std::sscanf(s.c_str(), "Model after restart has %d rows", &rows) == 1) {
                ASSERT_GT(rowsBefore, 0);
                EXPECT_LE(rows, rowsBefore) << s;
                rowsBefore = rows;
                afterRestart = true;
                ++restarts;
                continue;
            }
            // the first progress row after the restart ends "cuts inlp confl lpiters |"
            if (afterRestart && s.size() > 2 && s[0] == '|' && s.find("Nodes") == std::string::npos &&
                s.find("Proc") == std::string::npos) {
                std::vector<std::string> tokens;
                std::stringstream in(s);
                std::string token;
                while (in >> token) tokens.push_back(token);
                ASSERT_GE(tokens.size(), 6u) << s;
                EXPECT_GT(std::stoi(tokens[tokens.size() - 5]), 0) << s;
                afterRestart = false;
            }
        }
        EXPECT_GT(restarts, 0);
    }
}

// Twenty heavy items worth about twice their weight, then forty light items
// worth almost nothing.
static void poorItems(std::vector<double>& weight, std::vector<double>& value) {
    for (int j = 0; j < 20; ++j) {
        const double w = 20 + (7 * j) % 11;
        weight.push_back(w);
        value.push_back(2 * w + 0.1 * ((3 * j) % 7));
    }
    for (int j = 0; j < 40; ++j) {
        weight.push_back(10 + j % 9);
        value.push_back(0.01 * (1 + j));
    }
}

// A knapsack whose light items are poor: once the first root LP is solved
// with the trivial incumbent as cutoff, their reduced costs fix them (two
// thirds of the integer columns), so the root restarts before any separation
// round. The restart needs "mip_allow_restart" and a presolve. The optimum
// is the dynamic programme's and cbc's.
TEST(MipSolver, RootRestartsBeforeSeparationWhenTheFirstLpFixesATenth) {
    std::vector<double> weight, value;
    poorItems(weight, value);
    const int n = static_cast<int>(weight.size());
    const int capacity = 191;  // the eight best items by value per weight, and 3
    std::vector<double> cost(n);
    for (int j = 0; j < n; ++j) cost[j] = -value[j];
    const DenseMip d{"poor_items", 1, cost, std::vector<double>(n, 0), std::vector<double>(n, 1), {weight},
                     {-kInf}, {double(capacity)}, std::vector<int>(n, 1)};
    const HgLp lp = toLp(d);
    std::vector<double> best(capacity + 1, 0.0);
    for (int j = 0; j < n; ++j)
        for (int c = capacity; c >= static_cast<int>(weight[j]); --c)
            best[c] = std::max(best[c], best[c - static_cast<int>(weight[j])] + value[j]);
    const double optimum = -best[capacity];
    if (std::system("command -v cbc > /dev/null 2>&1") == 0) {
        ScratchDir dir;
        ASSERT_TRUE(dir.ready());
        Tarvos writer;
        writer.setOptionValue("output_flag", false);
        writer.passModel(lp);
        const std::string mps = dir.file("poor_items.mps"), out = dir.file("poor_items.cbc");
        ASSERT_NE(writer.writeModel(mps), HgStatus::kError);
        std::system(("cbc " + mps + " -threads 1 -solve -solu " + out + " > /dev/null 2>&1").c_str());
        std::ifstream in(out);
        std::string first;
        std::getline(in, first);
        ASSERT_EQ(first.rfind("Optimal", 0), 0u) << first;
        EXPECT_NEAR(std::stod(first.substr(first.rfind(' ') + 1)), optimum, 1e-6);
    }
    struct Case {
        const char* name;
        bool allowRestart;
        const char* presolve;
        bool restarts;
    };
    for (const Case& c : {Case{"restart", true, "auto", true}, Case{"restarts off", false, "auto", false},
                          Case{"presolve off", true, "false", false}}) {
        SCOPED_TRACE(c.name);
        tarvos_test::TrvsLog capture;
        Tarvos t;
        t.setOptionValue("output_flag", true);
        t.setOptionValue("log_dev_level", 1);  // for the root separation line
        t.setOptionValue("mip_allow_restart", c.allowRestart);
        t.setOptionValue("presolve", std::string(c.presolve));
        HgCallback callback;
        const HgSolution start;
        HgMipSolver solver(callback, t.getOptions(), lp, start, Tarvos::makeLpSolver);
        solver.run();
        ASSERT_EQ(solver.modelStatus, HgModelStatus::kOptimal);
        EXPECT_NEAR(solver.solutionObjective, optimum, 1e-6);
        ASSERT_TRUE(solver.mipdata_);
        const HgMipSolverData& data = *solver.mipdata_;
        const std::string log = capture.all();
        const std::size_t restart = log.find("inactive integer columns, restarting");
        const std::size_t separation = log.find("Root separation: ");
        if (!c.restarts) {
            EXPECT_EQ(data.restartCount, 0);
            EXPECT_EQ(restart, std::string::npos) << log;
            continue;
        }
        // restarted at the root, once at least, before the first pass
        // separated anything
        EXPECT_GE(data.rootRestartCount, 1);
        EXPECT_EQ(data.restartCount, data.rootRestartCount);
        ASSERT_NE(restart, std::string::npos) << log;
        EXPECT_TRUE(separation == std::string::npos || restart < separation) << log;
        EXPECT_EQ(solver.nodeCount, data.nodeCount);
    }
}

// The tree search's restart test asks only for "mip_allow_restart": with
// presolve off (the root's restarts need it) bell3a's search stalls, goes
// back to the root and still ends at the known optimum.
TEST(MipSolver, SearchRestartsWithPresolveOff) {
    const auto optima = miplibOptima();
    tarvos_test::TrvsLog capture;
    Tarvos t;
    t.setOptionValue("output_flag", true);
    t.setOptionValue("presolve", std::string("false"));
    t.setOptionValue("mip_rel_gap", 0.0);
    t.setOptionValue("time_limit", 60.0);
    ASSERT_NE(t.readModel(dataDir() + "/mip/miplib3/bell3a.mps"), HgStatus::kError);
    HgLp lp = t.getLp();
    HgCallback callback;
    const HgSolution start;
    HgMipSolver solver(callback, t.getOptions(), lp, start, Tarvos::makeLpSolver);
    solver.run();
    ASSERT_EQ(solver.modelStatus, HgModelStatus::kOptimal);
    EXPECT_NEAR(solver.solutionObjective, optima.at("bell3a"), 1e-6 * optima.at("bell3a"));
    ASSERT_TRUE(solver.mipdata_);
    const HgMipSolverData& d = *solver.mipdata_;
    EXPECT_GT(d.restartCount, d.rootRestartCount);
    EXPECT_NE(capture.all().find("Restarting search from the root node"), std::string::npos);
    // The cut rows of the restart went back to the cut pool; the postsolve
    // stack keeps counting them as original rows beyond the model's, so the
    // rows that the restart's reductions name never share an index with the
    // cuts of a later restart. Its row map covers the rows of the model.
    EXPECT_EQ(d.postsolveStack.numReducedRows(), d.presolvedModel.num_row_);
    EXPECT_GT(d.postsolveStack.origNumRow, lp.num_row_);
}

// The reduced costs of the first root LP are kept even when no cutoff is
// known yet. Here no trivial point is feasible (at least two heavy items, a
// capacity): the first cutoff comes from rounding the first LP point, and
// the kept reduced costs then fix the poor light items at once, so the root
// restarts before it separates.
TEST(MipSolver, FirstRootLpReducedCostsFixColumnsOnceRoundingFindsACutoff) {
    std::vector<double> weight, value;
    poorItems(weight, value);
    const int n = static_cast<int>(weight.size());
    const int capacity = 191;
    std::vector<double> cost(n), heavy(n, 0.0);
    for (int j = 0; j < n; ++j) cost[j] = -value[j];
    for (int j = 0; j < 20; ++j) heavy[j] = 1;
    const DenseMip d{"poor_items_two_heavy", 1, cost, std::vector<double>(n, 0), std::vector<double>(n, 1),
                     {weight, heavy}, {-kInf, 2}, {double(capacity), kInf}, std::vector<int>(n, 1)};
    const HgLp lp = toLp(d);
    // dynamic programme over the capacity used and the heavy items taken
    // (counted up to 2)
    std::vector<std::array<double, 3>> best(capacity + 1, {0.0, -kInf, -kInf});
    for (int j = 0; j < n; ++j)
        for (int c = capacity; c >= static_cast<int>(weight[j]); --c) {
            const std::array<double, 3>& prev = best[c - static_cast<int>(weight[j])];
            std::array<double, 3> next = best[c];
            for (int h = 0; h < 3; ++h) {
                const int to = std::min(2, h + static_cast<int>(heavy[j]));
                if (prev[h] > -kInf) next[to] = std::max(next[to], prev[h] + value[j]);
            }
            best[c] = next;
        }
    const double optimum = -best[capacity][2];
    tarvos_test::TrvsLog capture;
    Tarvos t;
    t.setOptionValue("output_flag", true);
    t.setOptionValue("log_dev_level", 1);  // for the root separation line
    HgCallback callback;
    const HgSolution start;
    HgMipSolver solver(callback, t.getOptions(), lp, start, Tarvos::makeLpSolver);
    solver.run();
    ASSERT_EQ(solver.modelStatus, HgModelStatus::kOptimal);
    EXPECT_NEAR(solver.solutionObjective, optimum, 1e-6);
    const std::string log = capture.all();
    const std::size_t restart = log.find("inactive integer columns, restarting");
    const std::size_t separation = log.find("Root separation: ");
    ASSERT_NE(restart, std::string::npos) << log;
    EXPECT_TRUE(separation == std::string::npos || restart < separation) << log;
}

namespace {

// Covering knapsack min c.x, w.x >= cap over binaries: its LP bound is the
// greedy fill by cost per weight.
double coverLpBound(const std::vector<double>& c, const std::vector<double>& w, double cap) {
    std::vector<int> order(c.size());
    for (std::size_t j = 0; j < c.size(); ++j) order[j] = static_cast<int>(j);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return c[a] / w[a] < c[b] / w[b]; });
    double left = cap, bound = 0;
    for (int j : order) {
        const double take = std::min(1.0, left / w[j]);
        bound += take * c[j];
        left -= take * w[j];
        if (left <= 0) break;
    }
    return bound;
}

struct RootEndingCase {
    const char* name;
    DenseMip model;
    std::map<std::string, double> options;
    std::vector<double> start;  // empty: none
    HgModelStatus status;
    double objective;   // NaN: not checked
    double dualBound;   // NaN: not checked
};

}  // namespace

// The root LP evaluation ends the solve by itself: an integral optimal LP
// becomes the incumbent and the solve is optimal; a bound above the
// optimality limit (a gap tolerance met by the start, an objective bound
// below the LP bound) closes the root with its bound; an unbounded LP is
// unbounded with a feasible point known and unbounded-or-infeasible
// without. In every case the root counts as the one node of the solve.
TEST(MipSolver, RootLpEndsTheSolveAsOneNode) {
    const double nan = std::nan("");
    // assignment of three jobs: equality rows, no trivial point feasible,
    // the LP optimum is a permutation
    const std::vector<double> assignCost{4.3, 2.1, 7.7, 3.9, 6.2, 1.4, 5.5, 8.1, 2.6};
    DenseMip assign{"assign3", 1, assignCost, std::vector<double>(9, 0), std::vector<double>(9, 1), {}, {}, {},
                    std::vector<int>(9, 1)};
    for (int i = 0; i < 3; ++i) {
        std::vector<double> job(9, 0.0), slot(9, 0.0);
        for (int k = 0; k < 3; ++k) job[3 * i + k] = slot[3 * k + i] = 1;
        assign.rows.push_back(job);
        assign.rows.push_back(slot);
        for (int r = 0; r < 2; ++r) assign.row_lower.push_back(1), assign.row_upper.push_back(1);
    }
    double bestAssignment = kInf;
    std::array<int, 3> perm{0, 1, 2};
    do {
        double cost = 0;
        for (int i = 0; i < 3; ++i) cost += assignCost[3 * i + perm[i]];
        bestAssignment = std::min(bestAssignment, cost);
    } while (std::next_permutation(perm.begin(), perm.end()));

    const std::vector<double> c{3.0137, 4.0211, 5.0173, 6.0419}, w{2, 3, 4, 5};
    const DenseMip cover{"cover4", 1, c, std::vector<double>(4, 0), std::vector<double>(4, 1), {w}, {6}, {kInf},
                         std::vector<int>(4, 1)};
    const double coverBound = coverLpBound(c, w, 6);
    // the start; any solution the solve reports is at least as good
    const double allOnes = c[0] + c[1] + c[2] + c[3];

    // the same with a continuous column outside the row: no trivial point
    // is tried, so no solution is known before the root
    DenseMip coverMixed = cover;
    coverMixed.name = "cover4_mixed";
    coverMixed.cost.push_back(1), coverMixed.lower.push_back(0), coverMixed.upper.push_back(1);
    coverMixed.rows[0].push_back(0), coverMixed.integer.push_back(0);

    // min -x - y over integers: unbounded LP; with x - y <= 0 the zero point
    // is feasible, with 2x - 2y = 1 there is no integer point at all
    const DenseMip openRay{"open_ray", 1, {-1, -1}, {0, 0}, {kInf, kInf}, {{1, -1}}, {-kInf}, {0}, {1, 1}};
    const DenseMip openRayParity{"open_ray_parity", 1, {-1, -1}, {0, 0}, {kInf, kInf}, {{2, -2}}, {1}, {1}, {1, 1}};

    const std::vector<RootEndingCase> cases{
        {"integral root LP", assign, {{"presolve_off", 1}}, {}, HgModelStatus::kOptimal, bestAssignment,
         bestAssignment},
        {"gap met by the start", cover, {{"presolve_off", 1}, {"mip_rel_gap", 0.7}}, {1, 1, 1, 1},
         HgModelStatus::kOptimal, nan, coverBound},
        // no point beats the bound: the point the root finds (x2 = x3 = 1)
        // is reported beside the bound, which is the dual bound
        {"objective bound below the LP bound", coverMixed,
         {{"presolve_off", 1}, {"objective_bound", coverBound - 0.2}}, {}, HgModelStatus::kObjectiveBound,
         c[2] + c[3], coverBound - 0.2},
        {"unbounded with a point", openRay, {{"presolve_off", 1}}, {}, HgModelStatus::kUnbounded, nan, nan},
        // (allowed to stay undecided: otherwise a search for any integer point follows the root)
        {"unbounded without a point", openRayParity, {{"presolve_off", 1}, {"allow_unbounded_or_infeasible", 1}}, {},
         HgModelStatus::kUnboundedOrInfeasible, nan, nan},
    };
    for (const RootEndingCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        const HgLp lp = toLp(rc.model);
        Tarvos t;
        t.setOptionValue("output_flag", false);
        for (const auto& [k, v] : rc.options) {
            if (k == "presolve_off") t.setOptionValue("presolve", std::string("false"));
            else if (k == "allow_unbounded_or_infeasible") t.setOptionValue(k, v != 0);
            else t.setOptionValue(k, v);
        }
        t.passModel(lp);
        if (!rc.start.empty()) {
            HgSolution start;
            start.value_valid = true;
            start.col_value = rc.start;
            ASSERT_EQ(t.setSolution(start), HgStatus::kOk);
        }
        t.run();
        EXPECT_EQ(t.getModelStatus(), rc.status) << hgModelStatusToString(t.getModelStatus());
        EXPECT_EQ(t.getInfo().mip_node_count, 1);
        if (!std::isnan(rc.objective)) { EXPECT_NEAR(t.getInfo().objective_function_value, rc.objective, 1e-9); }
        if (rc.status == HgModelStatus::kOptimal) {
            const Violations v = check(lp, t.getSolution().col_value);
            EXPECT_LE(std::max({v.bound, v.row, v.integrality}), 1e-9);
            EXPECT_LE(t.getInfo().objective_function_value, allOnes + 1e-9);
        }
        // (the dual bound is rounded up to the objective's scale of 1e-4)
        if (!std::isnan(rc.dualBound)) { EXPECT_NEAR(t.getInfo().mip_dual_bound, rc.dualBound, 1e-4); }
    }
}

// The user is asked for solutions at the root before its first LP (no LP
// iteration yet), then after the separation and at the end of the root.
TEST(MipSolver, UserSolutionQueriesOfTheRootComeInTheirOrder) {
    const HgLp lp = toLp(hardKnapsack(50));
    struct Query {
        int origin;
        std::int64_t lpIterations;
    };
    std::vector<Query> queries;
    Tarvos t;
    t.setOptionValue("output_flag", false);
    t.passModel(lp);
    t.setCallback(
        [](int type, const std::string&, const HgCallbackDataOut* out, HgCallbackDataIn*, void* data) {
            if (type != kCallbackMipUserSolution) return;
            static_cast<std::vector<Query>*>(data)->push_back({out->user_solution_origin, out->mip_lp_iteration_count});
        },
        &queries);
    t.startCallback(kCallbackMipUserSolution);
    t.run();
    ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
    // first query of each root origin, in the order asked
    std::vector<Query> first;
    for (const Query& q : queries)
        if (q.origin != 1 && std::none_of(first.begin(), first.end(), [&](const Query& f) { return f.origin == q.origin; }))
            first.push_back(q);
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(first[0].origin, 0);
    EXPECT_EQ(first[1].origin, 2);
    EXPECT_EQ(first[1].lpIterations, 0);
    for (std::size_t k = 1; k < first.size(); ++k) EXPECT_GT(first[k].origin, first[k - 1].origin);
    const auto asked = [&](int origin) {
        return std::any_of(first.begin(), first.end(), [&](const Query& f) { return f.origin == origin; });
    };
    EXPECT_TRUE(asked(4));
    EXPECT_TRUE(asked(6));
}

namespace {

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// Symmetry detection is wanted while the option is on, the model has binary
// columns and each detection finds a generator: a detection that finds none
// is not run again after a root restart. Eight interchangeable items (equal
// weight and value, presolve off) have symmetry; integer columns without
// binaries and knapsack items of distinct values have none. The optima are
// the dynamic programme's.
TEST(MipSolver, SymmetryDetectionIsWantedWhileItFindsGenerators) {
    struct Case {
        const char* name;
        std::vector<double> weight, value;
        double upper;
        bool option;
        bool wanted;       // after the run
        int detections;    // "Symmetry detection completed" lines at most
        bool symmetry;     // a "Found" line
    };
    std::vector<double> poorWeight, poorValue;
    poorItems(poorWeight, poorValue);
    const std::vector<Case> cases = {
        {"interchangeable items", std::vector<double>(8, 3), std::vector<double>(8, 5), 1, true, true, 99, true},
        {"option off", std::vector<double>(8, 3), std::vector<double>(8, 5), 1, false, false, 0, false},
        {"integers without binaries", {3, 5, 7}, {4, 7, 9}, 4, true, false, 0, false},
        {"poor items, restarted", poorWeight, poorValue, 1, true, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.weight.size());
        const int capacity = c.name == std::string("poor items, restarted") ? 191 : 10;
        std::vector<double> cost(n);
        for (int j = 0; j < n; ++j) cost[j] = -c.value[j];
        const DenseMip d{c.name, 1, cost, std::vector<double>(n, 0), std::vector<double>(n, c.upper), {c.weight},
                         {-kInf}, {double(capacity)}, std::vector<int>(n, 1)};
        const HgLp lp = toLp(d);
        // bounded knapsack by dynamic programme over the copies of each item
        std::vector<double> best(capacity + 1, 0.0);
        for (int j = 0; j < n; ++j)
            for (int copy = 0; copy < static_cast<int>(c.upper); ++copy)
                for (int cap = capacity; cap >= static_cast<int>(c.weight[j]); --cap)
                    best[cap] = std::max(best[cap], best[cap - static_cast<int>(c.weight[j])] + c.value[j]);
        tarvos_test::TrvsLog capture;
        Tarvos t;
        t.setOptionValue("output_flag", true);
        t.setOptionValue("mip_detect_symmetry", c.option);
        // presolve would settle the small knapsacks; the restart needs it
        t.setOptionValue("presolve", std::string(c.detections == 1 ? "auto" : "false"));
        HgCallback callback;
        const HgSolution start;
        HgMipSolver solver(callback, t.getOptions(), lp, start, Tarvos::makeLpSolver);
        solver.run();
        ASSERT_EQ(solver.modelStatus, HgModelStatus::kOptimal);
        EXPECT_NEAR(solver.solutionObjective, -best[capacity], 1e-6);
        ASSERT_TRUE(solver.mipdata_);
        const std::string log = capture.all();
        EXPECT_EQ(solver.mipdata_->detectSymmetry, c.wanted) << log;
        EXPECT_LE(occurrences(log, "Symmetry detection completed"), c.detections) << log;
        EXPECT_EQ(log.find("Found ") != std::string::npos, c.symmetry) << log;
        if (std::string(c.name) == "poor items, restarted") {
            EXPECT_GE(solver.mipdata_->restartCount, 1) << log;
        }
    }
}

// The root separation's summary line is for developers: on the developer
// log only, never on the user's.
TEST(MipSolver, RootSeparationSummaryIsOnTheDeveloperLogOnly) {
    const auto optima = miplibOptima();
    for (const int devLevel : {0, 1}) {
        SCOPED_TRACE(devLevel);
        tarvos_test::TrvsLog capture;
        Tarvos t;
        t.setOptionValue("output_flag", true);
        t.setOptionValue("log_dev_level", devLevel);
        ASSERT_NE(t.readModel(dataDir() + "/mip/miplib3/lseu.mps"), HgStatus::kError);
        testing::internal::CaptureStdout();
        t.run();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_NEAR(t.getInfo().objective_function_value, optima.at("lseu"), 1e-6 * optima.at("lseu"));
        const std::string log = capture.all();
        EXPECT_NE(log.find("Solving MIP model with:"), std::string::npos);
        EXPECT_EQ(log.find("Root separation: ") != std::string::npos, devLevel == 1) << log;
    }
}

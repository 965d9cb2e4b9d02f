// Root separation on the MIPLIB 3 set: the LP bound after the separation
// loop of the first root pass lies between the first root LP bound and the
// known optimum, and the rounds close part of the gap on at least half of
// the instances where separation runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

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

TEST(MipCutsMiplib, RootSeparationRaisesTheBoundTowardsTheOptimum) {
    const auto optima = miplibOptima();
    ASSERT_EQ(optima.size(), 12u);
    int separated = 0, closedSome = 0;
    for (const auto& [name, opt] : optima) {
        SCOPED_TRACE(name);
        Tarvos reader;
        reader.setOptionValue("output_flag", false);
        ASSERT_NE(reader.readModel(dataDir() + "/mip/miplib3/" + name + ".mps"), HgStatus::kError);
        const HgLp& lp = reader.getLp();
        HgOptions options;
        options.output_flag = false;
        options.time_limit = 20;
        options.mip_max_nodes = 1;  // the root only
        HgCallback callback;
        HgSolution start;
        HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
        solver.run();
        ASSERT_TRUE(solver.mipdata_);
        const double before = solver.mipdata_->firstSeparationBoundBefore;
        const double after = solver.mipdata_->firstSeparationBoundAfter;
        if (!std::isfinite(before)) continue;  // closed before any separation
        ++separated;
        // the model's sense: bounds rise towards a minimum, fall towards a maximum
        const double sense = lp.sense_ == ObjSense::kMaximize ? -1.0 : 1.0;
        const double tol = 1e-6 * std::max(1.0, std::fabs(opt));
        EXPECT_LE(sense * before, sense * after + tol) << before << " " << after;
        EXPECT_LE(sense * after, sense * opt + tol) << after << " " << opt;
        if (sense * (after - before) > tol) ++closedSome;
    }
    EXPECT_GE(separated, 10);
    EXPECT_GE(2 * closedSome, separated);
}

}  // namespace

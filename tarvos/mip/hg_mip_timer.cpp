/*
 * Maps MIP clock numbers to engine clocks and turns their times into grouped tables and CSV lines.
 * Control starts in activate, which decides whether timing is on and has defineClocks fill the
 * table from clock number to engine index. Reads and reports go through that table, since the
 * clocks are not defined in numeric order. The report methods below reportFinal take the table as
 * a parameter and test no flag themselves; reportFinal tests it once and passes the filled table
 * on.
 */
#include "tarvos/mip/hg_mip_timer.h"

#include <cstdio>

namespace {

// Engine clock names by MIP clock number; entry 0 is the solver's own
// clock 0 and is not defined again.
const char* const kMipClockNames[kNumMipClock] = {
    "Run Tarvos",
    "MIP presolve",
    "MIP solve",
    "MIP postsolve",
    "Initialise",
    "Run presolve",
    "Run setup",
    "Trivial heuristics",
    "Evaluate root node",
    "Perform aging 0",
    "Search",
    "Probing - presolve",
    "Perform aging 1",
    "Dive",
    "Open nodes to queue 0",
    "Domain propagate",
    "Prune infeasible nodes",
    "Update local domain",
    "Node search",
    "Start symmetry detection",
    "A-centre - start",
    "Evaluate root LP",
    "Separate LP cuts",
    "Randomized rounding",
    "Perform restart",
    "Root separation",
    "A-centre - finish",
    "Root central rounding",
    "Root separation round 0",
    "Root heuristics reduced cost",
    "Root separation round 1",
    "Root heuristics RENS",
    "Root separation round 2",
    "Root feasibility pump",
    "Root separation round 3",
    "kMipClockEvaluateRootNode0",
    "kMipClockEvaluateRootNode1",
    "kMipClockEvaluateRootNode2",
    "Evaluate node",
    "Dive primal heuristics",
    "The dive",
    "Backtrack plunge",
    "Perform aging 2",
    "Dive Randomized rounding",
    "Dive RENS",
    "Dive RINS",
    "Current node to queue",
    "Search backtrack",
    "Pruned loop search",
    "Open nodes to queue 1",
    "Evaluate node 1",
    "Node search separation",
    "Store basis",
    "Separation",
    "A-centre - finish",
    "Central rounding",
    "Evaluate root LP",
    "Solve LP - simplex basis",
    "Solve LP - simplex no basis",
    "Solve LP: IPM",
    "Sub-MIP solves",
    "Probing - implications",
};

// Both ends are included: clockRange(19, 34) gives 16 numbers, and a first above last gives an
// empty list.
std::vector<int> clockRange(int first, int last) {
    std::vector<int> list;
    for (int c = first; c <= last; ++c) list.push_back(c);
    return list;
}

}  // namespace

void MipTimer::activate(HgTimer* solver_timer, const std::string& name, int analysis_level, bool submip) {
    // A sub-MIP leaves timer, name and table as they were and just clears the flag. That is enough
    // because read, running and numCalls test the flag before they touch the other fields.
    if (submip) {
        active = false;
        return;
    }
    timer = solver_timer;
    model_name = name;
    // The bit is tested, not the size of the level: 129 switches timing on, while 64 or 256 does
    // not. A null timer keeps it off at any level, so defineClocks can dereference the pointer.
    active = timer != nullptr && (analysis_level & 128) != 0;
    if (!active) return;
    HgClockTable table;
    table.timer = timer;
    defineClocks(table);
    clocks = std::move(table);
}

void MipTimer::defineClocks(HgClockTable& table) {
    table.clock_index.resize(kNumMipClock, 0);
    table.clock_index[kMipClockTotal] = 0;
    HgTimer& t = *table.timer;
    // The ranges below cover 1 to 61 once each. The table is indexed by MIP number and holds what
    // defineClock returned, so their order does not affect the lookup. A clock added to the enum
    // needs a name at the same position and a place in one range; left out, its entry stays 0 and
    // its time would go to engine clock 0.
    auto define = [&](int first, int last) {
        for (int c = first; c <= last; ++c) table.clock_index[c] = t.defineClock(kMipClockNames[c]);
    };
    define(1, 3);
    define(57, 59);
    define(4, 10);
    define(19, 37);
    define(53, 56);
    define(11, 18);
    define(38, 52);
    define(60, 61);
}

// The clock number is not range-checked; it must be one of the MipClock values below kNumMipClock.
double MipTimer::read(int mip_clock) const {
    if (!active) return 0;
    return timer->read(clocks.clock_index[mip_clock]);
}

bool MipTimer::running(int mip_clock) const {
    if (!active) return false;
    return timer->isRunning(clocks.clock_index[mip_clock]);
}

int MipTimer::numCalls(int mip_clock) const {
    return active ? timer->clock_num_call[clocks.clock_index[mip_clock]] : 0;
}

bool MipTimer::reportGroup(const char* grep_stamp, const std::vector<int>& mip_clock_list, const HgClockTable& table,
                           int ideal_clock, double tolerance_percent_report) const {
    std::vector<int> engine;
    engine.reserve(mip_clock_list.size());
    for (int c : mip_clock_list) engine.push_back(table.clock_index[c]);
    const double ideal_sum_time = table.timer->clock_time[table.clock_index[ideal_clock]];
    // A negative tolerance selects the default of 1e-8, while 0 is kept as given.
    const double tolerance = tolerance_percent_report >= 0 ? tolerance_percent_report : 1e-8;
    return table.timer->reportClocks(grep_stamp, engine, ideal_sum_time, tolerance);
}

void MipTimer::reportGroupCsv(const char* grep_stamp, const std::string& name, const std::vector<int>& mip_clock_list,
                              const HgClockTable& table, bool header) const {
    const HgTimer& t = *table.timer;
    const double ideal_sum_time = t.clock_time[table.clock_index[kMipClockEvaluateRootNode]];
    // The test comes before the header branch, so with 0.005 s of root node time neither the
    // header nor the values are printed.
    if (ideal_sum_time < 1e-2) return;
    if (header) {
        std::printf("grep_%s,model,ideal", grep_stamp);
        // Names follow the list order, as the values do below, so the columns line up as long as
        // both calls get the same list.
        for (int c : mip_clock_list) std::printf(",%s", t.clock_names[table.clock_index[c]].c_str());
        std::printf(",Unaccounted\n");
        return;
    }
    double sum_time = 0;
    std::printf("grep_%s,%s,%11.4g", grep_stamp, name.c_str(), ideal_sum_time);
    for (int c : mip_clock_list) {
        const double time = t.read(table.clock_index[c]);
        sum_time += time;
        std::printf(",%11.4g", time);
    }
    // The last column is what the listed clocks leave over: 10 s of root node time with clocks
    // adding up to 9.2 s gives 0.8.
    std::printf(",%11.4g\n", ideal_sum_time - sum_time);
}

void MipTimer::reportCore(const HgClockTable& table) const {
    reportGroup("MipCore_", {kMipClockPresolve, kMipClockSolve, kMipClockPostsolve}, table, kMipClockTotal, -1);
}

void MipTimer::reportLevel1(const HgClockTable& table) const {
    // Unlike the other groups this one passes a tolerance of its own, 0.1 percent.
    reportGroup("MipLevl1",
                {kMipClockInit, kMipClockRunPresolve, kMipClockRunSetup, kMipClockTrivialHeuristics,
                 kMipClockEvaluateRootNode, kMipClockPerformAging0, kMipClockSearch, kMipClockPostsolve},
                table, kMipClockTotal, 0.1);
}

void MipTimer::reportSolveLp(const HgClockTable& table) const {
    reportGroup("MipSlvLp", {kMipClockSimplexBasisSolveLp, kMipClockSimplexNoBasisSolveLp, kMipClockIpmSolveLp},
                table, kMipClockTotal, -1);
}

void MipTimer::reportRootNode(const HgClockTable& table) const {
    // The range relies on the enum order: 19 to 34 are reported and 35 to 37 stay out. A clock
    // inserted between the two ends joins this table and the CSV lines.
    reportGroup("MipEvaluateRootNode", clockRange(kMipClockStartSymmetryDetection, kMipClockRootSeparationRound3),
                table, kMipClockEvaluateRootNode, -1);
}

void MipTimer::reportRootNodeCsv(const std::string& name, const HgClockTable& table, bool header) const {
    reportGroupCsv("csvRootNode", name,
                   clockRange(kMipClockStartSymmetryDetection, kMipClockRootSeparationRound3), table, header);
}

void MipTimer::reportFinal() const {
    if (!active) return;
    reportCore(clocks);
    reportLevel1(clocks);
    reportRootNode(clocks);
    reportSolveLp(clocks);
    // Two calls are needed because reportGroupCsv returns after the header when asked for one.
    reportRootNodeCsv(model_name, clocks, true);
    reportRootNodeCsv(model_name, clocks, false);
    std::fflush(stdout);
}

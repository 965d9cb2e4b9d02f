#pragma once
// The MIP clocks: 62 named clocks on the MIP solver's own engine timer for
// performance analysis, switched on by bit value 128 of "analysis_level"
// (never in a sub-MIP). While off, every start, stop and read costs one
// flag test; only the solving report's presolve, solve and postsolve times
// are then still measured, on three plain accumulators.
#include <string>
#include <vector>

#include "tarvos/base/hg_timer.h"

// MIP clock numbers: the index into the clock table.
enum MipClock : int {
    kMipClockTotal = 0,  // engine clock 0, "Run Tarvos"
    kMipClockPresolve = 1,
    kMipClockSolve = 2,
    kMipClockPostsolve = 3,
    kMipClockInit = 4,
    kMipClockRunPresolve = 5,
    kMipClockRunSetup = 6,
    kMipClockTrivialHeuristics = 7,
    kMipClockEvaluateRootNode = 8,
    kMipClockPerformAging0 = 9,
    kMipClockSearch = 10,
    kMipClockProbingPresolve = 11,
    kMipClockPerformAging1 = 12,
    kMipClockDive = 13,
    kMipClockOpenNodesToQueue0 = 14,
    kMipClockDomainPropagate = 15,
    kMipClockPruneInfeasibleNodes = 16,
    kMipClockUpdateLocalDomain = 17,
    kMipClockNodeSearch = 18,
    kMipClockStartSymmetryDetection = 19,
    kMipClockStartAnalyticCentreComputation = 20,
    kMipClockEvaluateRootLp = 21,
    kMipClockSeparateLpCuts = 22,
    kMipClockRandomizedRounding = 23,
    kMipClockPerformRestart = 24,
    kMipClockRootSeparation = 25,
    kMipClockFinishAnalyticCentreComputation = 26,
    kMipClockRootCentralRounding = 27,
    kMipClockRootSeparationRound0 = 28,
    kMipClockRootHeuristicsReducedCost = 29,
    kMipClockRootSeparationRound1 = 30,
    kMipClockRootHeuristicsRens = 31,
    kMipClockRootSeparationRound2 = 32,
    kMipClockRootFeasibilityPump = 33,
    kMipClockRootSeparationRound3 = 34,
    kMipClockEvaluateRootNode0 = 35,
    kMipClockEvaluateRootNode1 = 36,
    kMipClockEvaluateRootNode2 = 37,
    kMipClockEvaluateNode = 38,
    kMipClockPrimalHeuristics = 39,
    kMipClockTheDive = 40,
    kMipClockBacktrackPlunge = 41,
    kMipClockPerformAging2 = 42,
    kMipClockDiveRandomizedRounding = 43,
    kMipClockDiveRens = 44,
    kMipClockDiveRins = 45,
    kMipClockNodeToQueue = 46,
    kMipClockSearchBacktrack = 47,  // defined and reported, but no step of the search times it
    kMipClockPrunedLoopSearch = 48,
    kMipClockOpenNodesToQueue1 = 49,
    kMipClockEvaluateNode1 = 50,
    kMipClockNodeSearchSeparation = 51,
    kMipClockStoreBasis = 52,
    kMipClockSeparation = 53,
    kMipClockFinishAnalyticCentreComputation1 = 54,
    kMipClockCentralRounding = 55,
    kMipClockEvaluateRootLp1 = 56,
    kMipClockSimplexBasisSolveLp = 57,
    kMipClockSimplexNoBasisSolveLp = 58,
    kMipClockIpmSolveLp = 59,
    kMipClockSubMipSolve = 60,
    kMipClockProbingImplications = 61,
    kNumMipClock = 62
};

// A clock table over one engine timer: engine clock index per MIP clock.
struct HgClockTable {
    HgTimer* timer = nullptr;        // not owned
    std::vector<int> clock_index;    // 62 entries while the MIP timer is active
};

class MipTimer {
public:
    HgTimer* timer = nullptr;  // the MIP solver's own timer (not owned)
    std::string model_name;
    HgClockTable clocks;
    bool active = false;

    // Activation by the run: inactive in a sub-MIP; otherwise on the solver's
    // timer, with the model's name, active when "analysis_level" has bit 128.
    void activate(HgTimer* solver_timer, const std::string& name, int analysis_level, bool submip);
    static void defineClocks(HgClockTable& table);

    void start(int mip_clock) {
        if (!active) return;
        const int i = clocks.clock_index[mip_clock];
        // A second start of a running clock would drop the running interval.
        if (!timer->isRunning(i)) timer->start(i);
    }
    void stop(int mip_clock) {
        if (!active) return;
        const int i = clocks.clock_index[mip_clock];
        // A stop of a stopped clock would add the wall time itself.
        if (timer->isRunning(i)) timer->stop(i);
    }
    // Accumulated seconds including a running interval; 0 while inactive
    // (the solving report then prints 0 for presolve, solve and postsolve).
    double read(int mip_clock) const;
    bool running(int mip_clock) const;
    // Times the clock was stopped (0 while inactive).
    int numCalls(int mip_clock) const;
    // Engine index of a MIP clock (-1 while inactive).
    int engineIndex(int mip_clock) const { return active ? clocks.clock_index[mip_clock] : -1; }

    bool reportGroup(const char* grep_stamp, const std::vector<int>& mip_clock_list, const HgClockTable& table,
                     int ideal_clock, double tolerance_percent_report) const;
    void reportGroupCsv(const char* grep_stamp, const std::string& name, const std::vector<int>& mip_clock_list,
                        const HgClockTable& table, bool header) const;
    void reportCore(const HgClockTable& table) const;
    void reportLevel1(const HgClockTable& table) const;
    void reportSolveLp(const HgClockTable& table) const;
    void reportRootNode(const HgClockTable& table) const;
    void reportRootNodeCsv(const std::string& name, const HgClockTable& table, bool header) const;
    // The final output: the four grouped tables, then the CSV header and
    // value lines of the root-node clocks (standard output).
    void reportFinal() const;
};

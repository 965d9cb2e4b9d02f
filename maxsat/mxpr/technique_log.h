#pragma once
// Time budgets of the technique script: a fixed share of the overall limit
// per technique index, one stopwatch per index, and the rules by which a
// technique that will not run again hands its unused time to the others.
#include <atomic>
#include <string>
#include <vector>

#include "framework/util/time_utils.h"

namespace mxpr {

class TechniqueLog {
public:
    static constexpr int index_count = 30;
    static constexpr double unlimited = 5e8;  // a time limit above this means no limit

    TechniqueLog() : stopwatches(index_count) {}

    static int techniqueIndex(char letter);
    void initBudgets(double seconds, const std::string& script);
    bool requestTime(int index);
    double remainingTime(int index) const;
    void startTechnique(int index);
    // A stop request ends the unlimited mode: every request for time is then refused.
    bool isUnlimited() const { return timeLimit > unlimited && !stopped(); }
    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
    double elapsed(int index) const { return stopwatches[static_cast<std::size_t>(index)].elapsed_seconds(); }

    // Sets current and starts its stopwatch / stops it and clears current.
    void begin(int index) {
        current = index;
        stopwatches[static_cast<std::size_t>(index)].start();
    }
    void end(int index) {
        stopwatches[static_cast<std::size_t>(index)].stop();
        current = 0;
    }

    std::vector<double> shares;          // fixed share of the overall budget per index
    std::vector<double> budget;          // seconds allotted per index
    double spare = 0;                    // time given back by techniques that will not run again
    double timeLimit = 0;                // overall seconds; above 5e8 = unlimited
    int current = 0;                     // index of the running technique, 0 between techniques
    zk::stopwatch total;                 // the whole script
    std::vector<zk::stopwatch> stopwatches;  // one per index
    std::vector<int> history;            // indexes in the order they were started
    const std::atomic<bool>* stop = nullptr;  // the caller's stop request; null when there is none
};

}  // namespace mxpr

#pragma once
// The analytic-centre computation beside the root node evaluation: the
// constructor spawns the interior-point solve of the model with zero costs
// as a task of the engine's scheduler (or defers it to finish() when no
// scheduler runs), finish() waits for it or runs it, takes the centre into
// the MIP data and fixes the columns that sit at a bound there. A task never
// waited for is cancelled by the destructor and leaves nothing behind.
#include <memory>

#include "tarvos/base/hg_scheduler.h"

class HgMipSolverData;

class HgAnalyticCenterTask {
public:
    explicit HgAnalyticCenterTask(HgMipSolverData& data);
    ~HgAnalyticCenterTask();
    HgAnalyticCenterTask(const HgAnalyticCenterTask&) = delete;
    HgAnalyticCenterTask& operator=(const HgAnalyticCenterTask&) = delete;
    void finish();
    struct Record;

private:
    HgMipSolverData& data_;
    std::unique_ptr<Record> record_;
    std::unique_ptr<tarvo::parallel::TaskGroup> group_;
};

#pragma once
// Ratio tests of the active-set QP method: how far the point may move along
// the direction p (row move A p) before a constraint not yet active reaches a
// bound. The blocking constraint enters the working set.
#include "tarvos/qp/qp_records.h"

struct QpStep {
    double length = 0;
    int32_t blocking_constraint = -1;  // -1 when nothing blocks
    bool at_lower = false;             // direction entry negative: active at its lower bound
};

QpStep textbookStep(const QpRuntime& runtime, const QpWorkVector& p, const QpWorkVector& row_move,
                    const QpInstance& bounds, double max_step,
                    double pivot_tolerance = -1.0);
QpStep twoPassStep(const QpRuntime& runtime, const QpWorkVector& p, const QpWorkVector& row_move,
                   const QpInstance& relaxed, double max_step, double pivot_tolerance = -1.0);

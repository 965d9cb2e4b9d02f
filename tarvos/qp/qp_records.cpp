/*
 * Implements the problem record's evaluations and the solver's text output. The objective and the
 * infeasibility are computed afresh from the vectors passed in, and messages are formatted locally
 * before they reach the user log.
 */
#include "tarvos/qp/qp_records.h"

#include <cstdarg>
#include <cstdio>

// Zeroed column starts make Q and A valid empty matrices; the four bound vectors stay empty and
// must be filled before primalInfeasibility indexes them.
QpInstance::QpInstance(int32_t nv, int32_t nc) : num_var(nv), num_con(nc), c(nv) {
    Q.mat.num_row = nv;
    Q.mat.num_col = nv;
    Q.mat.start.assign(nv + 1, 0);
    A.mat.num_row = nc;
    A.mat.num_col = nv;
    A.mat.start.assign(nv + 1, 0);
}

// The transposed product serves because x'Q'x equals x'Qx. With Q = 2, c = -4, x = 2 and no offset
// the value is -8 + 4 = -4.
double QpInstance::objectiveValue(const QpWorkVector& x) const {
    const QpWorkVector Qx = Q.mat.multiplyTransposed(x);
    return c.dot(x) + 0.5 * Qx.dot(x) + offset;
}

// No tolerance is applied: an activity of 3 in [5, 8] and a variable of 9 in [0, 8] give sum 3 and
// count 2.
QpInfeasibility QpInstance::primalInfeasibility(const QpWorkVector& x, const QpWorkVector& row_activity) const {
    QpInfeasibility inf;
    for (int32_t i = 0; i < num_con; ++i) {
        const double v = row_activity.value[i];
        if (v < con_lo[i]) {
            inf.sum += con_lo[i] - v;
            ++inf.count;
        } else if (v > con_up[i]) {
            inf.sum += v - con_up[i];
            ++inf.count;
        }
    }
    for (int32_t j = 0; j < num_var; ++j) {
        const double v = x.value[j];
        if (v < var_lo[j]) {
            inf.sum += var_lo[j] - v;
            ++inf.count;
        } else if (v > var_up[j]) {
            inf.sum += v - var_up[j];
            ++inf.count;
        }
    }
    return inf;
}

std::string qpModelStatusToString(QpModelStatus status) {
    switch (status) {
        case QpModelStatus::kNotset:
            return "Not set";
        case QpModelStatus::kUndetermined:
            return "Undetermined";
        case QpModelStatus::kOptimal:
            return "Optimal";
        case QpModelStatus::kUnbounded:
            return "Unbounded";
        case QpModelStatus::kInfeasible:
            return "Infeasible";
        case QpModelStatus::kIterationLimit:
            return "Iteration limit";
        case QpModelStatus::kTimeLimit:
            return "Time ;limit";
        case QpModelStatus::kLargeNullspace:
            return "Large nullspace";
        case QpModelStatus::kError:
            return "Error";
        default:
            return "Unidentified QP model status";
    }
}

void qpLog(const QpSettings& settings, HgLogType type, const char* format, ...) {
    if (!settings.log_options || !hgUserLogEnabled(*settings.log_options)) return;
    // Longer messages are cut to 511 characters, as vsnprintf reserves the last byte for the
    // terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Passing the text through "%s" keeps any percent sign in it from being read as a format.
    hgUserLog(*settings.log_options, type, "%s", text);
}

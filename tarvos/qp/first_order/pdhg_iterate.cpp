// The iteration of the first-order LP solver: restarted, averaged PDHG with
// adaptive step sizes and an adaptive primal weight omega (omega^2 = sigma/tau).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tarvos/qp/first_order/pdhg.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

double normOf(const std::vector<double>& v, int n, bool inf_norm) {
    return inf_norm ? pdhgPNorm(v.data(), n, kInf) : pdhgTwoNorm(v.data(), n);
}

// Residuals, objectives and the infeasibility certificates of one iterate.
void computeResidualSet(PdhgWork& work, PdhgResidualSet& r, const std::vector<double>& x,
                        const std::vector<double>& y, const std::vector<double>& ax,
                        const std::vector<double>& aty) {
    const PdhgProblem& pb = *work.problem;
    PdhgResiduals& res = work.residuals;
    const int nRows = pb.nRows, nCols = pb.nCols, nEqs = pb.nEqs;
    const bool scaled = work.scaling->ifScalingDone != 0;
    const bool inf_norm = work.settings.iInfNormAbsLocalTermination == 1;
    // Primal.
    r.primalObj = pb.sense * pdhgDot(pb.cost.data(), x.data(), nCols) + pb.offset;
    // Rows below nEqs are equalities and keep either sign, while later rows mean Ax >= rhs, so
    // only a shortfall counts. With rhs 5, a later row at ax 3 gives -2, and one at ax 7 gives 0.
    for (int i = 0; i < nRows; ++i) {
        double v = ax[i] - pb.rhs[i];
        if (i >= nEqs) v = std::min(v, 0.0);
        if (scaled) v *= work.rowScale[i];
        r.primalResidual[i] = v;
    }
    r.primalRes = normOf(r.primalResidual, nRows, inf_norm);
    // Dual.
    double dual = pdhgDot(pb.rhs.data(), y.data(), nRows);
    // The reduced cost d = c - A'y is split by sign: the positive part is charged to the lower
    // bound, the negative part to the upper. With d = 3 and lowerFinite 1, lowerDual is 3 and the
    // residual 0. With lowerFinite 0 there is no bound to absorb it, so the whole 3 stays as dual
    // residual.
    for (int j = 0; j < nCols; ++j) {
        const double d = pb.cost[j] - aty[j];
        r.lowerDual[j] = std::max(d, 0.0) * pb.lowerFinite[j];
        r.upperDual[j] = std::max(-d, 0.0) * pb.upperFinite[j];
        // finiteLower and finiteUpper hold 0 where the bound is infinite. Using the raw bounds
        // here would compute 0 * infinity, and the resulting NaN would spoil the whole dual
        // objective.
        dual += r.lowerDual[j] * res.finiteLower[j] - r.upperDual[j] * res.finiteUpper[j];
        double v = d - r.lowerDual[j] + r.upperDual[j];
        if (scaled) v *= work.colScale[j];
        r.dualResidual[j] = v;
    }
    r.dualObj = pb.sense * dual + pb.offset;
    r.dualRes = normOf(r.dualResidual, nCols, inf_norm);
    r.gap = r.primalObj - r.dualObj;
    // The 1 in the denominator keeps the ratio defined when both objectives are 0. Objectives 101
    // and 99 give 2 / 201, about 0.00995.
    r.relGap = std::fabs(r.gap) / (1.0 + std::fabs(r.primalObj) + std::fabs(r.dualObj));
    // Primal infeasibility certificate from y.
    double n2 = pdhgDot(y.data(), y.data(), nRows) + pdhgDot(r.lowerDual.data(), r.lowerDual.data(), nCols) +
                pdhgDot(r.upperDual.data(), r.upperDual.data(), nCols);
    double nrm = std::sqrt(n2);
    // At y = 0 with no bound duals the norm vanishes, as can happen at the start point, so a tiny
    // norm is replaced by 1 and the divisions below stay finite.
    if (nrm < 1e-8) nrm = 1.0;
    // Taking off the offset and dividing by sense undoes the line that built dualObj. What remains
    // is the raw dual value of the normalised ray, which the sign test in solvePdhg needs.
    r.primalRayObj = (r.dualObj - pb.offset) / pb.sense / nrm;
    for (int j = 0; j < nCols; ++j) {
        double v = aty[j] / nrm + r.lowerDual[j] / nrm - r.upperDual[j] / nrm;
        if (scaled) v *= work.colScale[j];
        // atyRay belongs to the shared residuals, not to r, so the call for the average iterate
        // overwrites what the call for the current one left there. Only the norm taken below
        // survives per set.
        res.atyRay[j] = v;
    }
    r.primalRayRes = pdhgTwoNorm(res.atyRay.data(), nCols);
    // Dual infeasibility certificate from x.
    nrm = pdhgTwoNorm(x.data(), nCols);
    if (nrm < 1e-8) nrm = 1.0;
    r.dualRayObj = (r.primalObj - pb.offset) / pb.sense / nrm;
    double sum = 0.0;
    // As a direction, x must leave equality rows at 0 and later rows at or above 0, so rhs plays
    // no part here. Only the violations are squared into sum.
    for (int i = 0; i < nRows; ++i) {
        double v = ax[i] / nrm;
        if (i >= nEqs) v = std::min(v, 0.0);
        if (scaled) v *= work.rowScale[i];
        sum += v * v;
    }
    // A direction may not fall where a lower bound exists or rise where an upper one does. These
    // are violations in x, so scaling divides them by colScale, whereas the dual quantities of a
    // column are multiplied by it.
    for (int j = 0; j < nCols; ++j) {
        const double xr = x[j] / nrm;
        double lo = std::min(xr, 0.0) * pb.lowerFinite[j];
        double up = std::max(xr, 0.0) * pb.upperFinite[j];
        if (scaled) {
            lo /= work.colScale[j];
            up /= work.colScale[j];
        }
        sum += lo * lo + up * up;
    }
    r.dualRayRes = std::sqrt(sum);
    // The residual timing counters are reported but not kept: they stay 0.
}

void computeResiduals(PdhgWork& work) {
    PdhgIterates& it = work.iterates;
    // The parity of nIter picks the slot of the current iterate, and the other slot receives the
    // next one. The averages must already be up to date, products included, because this method
    // only reads them.
    const int s = work.timers.nIter % 2;
    computeResidualSet(work, work.residuals.current, it.x[s], it.y[s], it.ax[s], it.aty[s]);
    computeResidualSet(work, work.residuals.average, it.xAverage, it.yAverage, it.axAverage, it.atyAverage);
}

// x' = proj(x - tau c + tau A'y), y' = y + sigma b - 2 sigma A x' + sigma A x, y'_i >= 0 for i >= nEqs.
void pdhgStep(PdhgWork& work, double tau, double sigma) {
    const PdhgProblem& pb = *work.problem;
    PdhgIterates& it = work.iterates;
    const int s = work.timers.nIter % 2, t = 1 - s;
    const std::vector<double>&x = it.x[s], &y = it.y[s], &ax = it.ax[s], &aty = it.aty[s];
    std::vector<double>&xn = it.x[t], &yn = it.y[t];
    for (int j = 0; j < pb.nCols; ++j) {
        double v = x[j] - tau * pb.cost[j] + tau * aty[j];
        v = v < pb.upper[j] ? v : pb.upper[j];
        xn[j] = v > pb.lower[j] ? v : pb.lower[j];
    }
    // The order matters: the dual update needs A x' for the new x, and A'y' needs the finished yn.
    // Both products are stored beside their iterate, so slot t ends up consistent and the next
    // step can reuse them as ax and aty.
    pdhgAx(work, it.ax[t], xn);
    const std::vector<double>& axn = it.ax[t];
    for (int i = 0; i < pb.nRows; ++i) {
        // This is y + sigma * (b - A(2x' - x)), with the extrapolated point expressed through the
        // two stored products, so no further multiplication by A is needed.
        double v = y[i] + sigma * pb.rhs[i] - 2.0 * sigma * axn[i] + sigma * ax[i];
        if (i >= pb.nEqs) v = v > 0.0 ? v : 0.0;
        yn[i] = v;
    }
    pdhgATy(work, it.aty[t], yn);
}

// Returns false when it gave up on the time limit.
bool adaptiveStepUpdate(PdhgWork& work) {
    // eta is the geometric mean of the two step sizes and omega their balance: tau = eta / omega
    // and sigma = eta * omega. Only eta is searched here, while omega changes at restarts.
    PdhgStepState& st = work.step;
    PdhgIterates& it = work.iterates;
    const int s = work.timers.nIter % 2, t = 1 - s;
    const int nRows = it.nRows, nCols = it.nCols;
    double eta = std::sqrt(st.dTau * st.dSigma);
    const double omega = std::sqrt(st.dOmegaSq);
    bool accepted = false;
    // Each retry starts again from slot s and overwrites slot t. That works because nIter, which
    // selects the slots, does not move inside the loop.
    while (!accepted) {
        ++st.nStepTrials;
        pdhgStep(work, eta / omega, eta * omega);
        double dx2 = 0.0, dy2 = 0.0, interaction = 0.0;
        for (int j = 0; j < nCols; ++j) {
            const double dx = it.x[s][j] - it.x[t][j];
            dx2 += dx * dx;
            interaction += dx * (it.aty[s][j] - it.aty[t][j]);
        }
        for (int i = 0; i < nRows; ++i) {
            const double dy = it.y[s][i] - it.y[t][i];
            dy2 += dy * dy;
        }
        const double movement = 0.5 * omega * dx2 + dy2 / (2.0 * omega);
        // The step is accepted while eta times |dx . A'dy| does not exceed the weighted movement.
        // With omega 1, dx2 4, dy2 1 and interaction 5, movement is 2.5 and the limit 0.5, so eta
        // 0.6 is rejected. With no interaction any eta passes.
        const double limit = interaction != 0.0 ? movement / std::fabs(interaction) : kInf;
        accepted = eta <= limit;
        // The clock is read only after a rejected trial. Leaving here keeps dTau and dSigma as
        // they were on entry, but slot t holds the rejected point, which the caller has to
        // replace.
        if (!accepted && pdhgNow() - work.timers.dSolvingBeg > work.settings.dTimeLim) return false;
        const double trials = static_cast<double>(st.nStepTrials);
        // This runs after an accepted trial too, so it also sets the step size for the next
        // iteration. On the first trial, with limit 0.5 and eta 0.6, the candidates are about
        // 0.094 and 0.996, and the smaller wins. Both factors approach 1 as nStepTrials, which is
        // not reset here, grows.
        eta = std::min((1.0 - std::pow(trials + 1.0, -0.3)) * limit, (1.0 + std::pow(trials + 1.0, -0.6)) * eta);
    }
    st.dTau = eta / omega;
    st.dSigma = eta * omega;
    return true;
}

void fixedStepUpdate(PdhgWork& work) {
    PdhgIterates& it = work.iterates;
    const int s = work.timers.nIter % 2;
    pdhgAx(work, it.ax[s], it.x[s]);
    pdhgATy(work, it.aty[s], it.y[s]);
    pdhgStep(work, work.step.dTau, work.step.dSigma);
}

// The score weighs primal against dual error by omega squared. With omega2 4, p 1, q 2 and g 2 it
// is sqrt(4 + 1 + 4) = 3. The gap is squared, so its sign does not matter.
double restartScore(double omega2, double p, double q, double g) {
    return std::sqrt(omega2 * p * p + q * q / omega2 + g * g);
}

// The result is 0 for no restart, 1 for a restart from the current iterate and 2 for one from the
// average. The average wins a tie. Both residual sets must be fresh when this is called.
int checkPdhgRestart(PdhgWork& work) {
    PdhgResiduals& r = work.residuals;
    const int k = work.timers.nIter;
    const double w2 = work.step.dOmegaSq;
    // At iteration 0 there is nothing to compare with, so the current residuals become both the
    // restart reference and the previous candidate.
    if (k == work.iterates.iLastRestartIter) {
        r.restartPrimal = r.candidatePrimal = r.current.primalRes;
        r.restartDual = r.candidateDual = r.current.dualRes;
        r.restartGap = r.candidateGap = r.current.gap;
        return 0;
    }
    const double mu_cur = restartScore(w2, r.current.primalRes, r.current.dualRes, r.current.gap);
    const double mu_avg = restartScore(w2, r.average.primalRes, r.average.dualRes, r.average.gap);
    const bool average = mu_avg <= mu_cur;
    const PdhgResidualSet& cand = average ? r.average : r.current;
    const double mu = average ? mu_avg : mu_cur;
    const double mu_last = restartScore(w2, r.restartPrimal, r.restartDual, r.restartGap);
    const double mu_cand = restartScore(w2, r.candidatePrimal, r.candidateDual, r.candidateGap);
    int restart = 0;
    // A restart is forced once the run since the last one reaches 36% of all iterations. With the
    // last at 1, iteration 2 qualifies since 1 >= 0.72. With the last at 2, iteration 3 does not,
    // since 1 < 1.08.
    if (k - work.iterates.iLastRestartIter >= 0.36 * k) {
        restart = average ? 2 : 1;
    } else if (mu < 0.2 * mu_last) {
        restart = average ? 2 : 1;
    } else if (mu < 0.8 * mu_last && mu > mu_cand) {
        restart = average ? 2 : 1;
    }
    // The candidate is stored whether or not a restart follows, and only after mu_cand has been
    // computed from the old values. Storing it earlier would compare the candidate with itself.
    r.candidatePrimal = cand.primalRes;
    r.candidateDual = cand.dualRes;
    r.candidateGap = cand.gap;
    if (restart && work.settings.nLogLevel >= 2)
        pdhgPrintf("Last restart was iter %d: %s", work.iterates.iLastRestartIter, average ? "average\n" : "current\n");
    return restart;
}

void updatePrimalWeight(PdhgWork& work) {
    PdhgStepState& st = work.step;
    PdhgIterates& it = work.iterates;
    const int s = work.timers.nIter % 2;
    const double eta = std::sqrt(st.dTau * st.dSigma);
    double dx2 = 0.0, dy2 = 0.0;
    for (int j = 0; j < it.nCols; ++j) dx2 += (it.x[s][j] - it.xLastRestart[j]) * (it.x[s][j] - it.xLastRestart[j]);
    for (int i = 0; i < it.nRows; ++i) dy2 += (it.y[s][i] - it.yLastRestart[i]) * (it.y[s][i] - it.yLastRestart[i]);
    const double dx = std::sqrt(dx2), dy = std::sqrt(dy2);
    double omega = std::sqrt(st.dOmegaSq);
    // The new omega is the geometric mean of dy / dx and the old omega, which damps jumps: a ratio
    // of 4 with omega 1 gives 2. If either distance is nearly zero the ratio or its logarithm
    // would be meaningless, so omega is kept.
    if (std::min(dx, dy) > 1e-10) {
        omega = std::exp(0.5 * std::log(dy / dx) + 0.5 * std::log(omega));
        st.dOmegaSq = omega * omega;
    }
    // eta was taken before omega changed, so the product of the two steps stays the same and only
    // their balance shifts.
    st.dTau = eta / omega;
    st.dSigma = eta * omega;
}

void restartPdhgIterates(PdhgWork& work) {
    const int restart = checkPdhgRestart(work);
    if (restart == 0) return;
    PdhgIterates& it = work.iterates;
    PdhgResiduals& r = work.residuals;
    PdhgStepState& st = work.step;
    const int s = work.timers.nIter % 2;
    // The weights and the weighted sums must be cleared together, or the next average would divide
    // by weights that do not belong to its sum.
    st.dTauSum = st.dSigmaSum = 0.0;
    std::fill(it.xSum.begin(), it.xSum.end(), 0.0);
    std::fill(it.ySum.begin(), it.ySum.end(), 0.0);
    if (restart == 2) {
        r.restartPrimal = r.average.primalRes;
        r.restartDual = r.average.dualRes;
        r.restartGap = r.average.gap;
        // The products are copied with the point, which keeps ax and aty matched to x and y
        // without multiplying again.
        it.x[s] = it.xAverage;
        it.y[s] = it.yAverage;
        it.ax[s] = it.axAverage;
        it.aty[s] = it.atyAverage;
    } else {
        r.restartPrimal = r.current.primalRes;
        r.restartDual = r.current.dualRes;
        r.restartGap = r.current.gap;
    }
    // The weight update measures the distance from the previous restart point to the new one. It
    // therefore has to run after slot s is replaced and before xLastRestart and yLastRestart are
    // overwritten.
    updatePrimalWeight(work);
    it.xLastRestart = it.x[s];
    it.yLastRestart = it.y[s];
    it.iLastRestartIter = work.timers.nIter;
    computeResiduals(work);
}

// The buffer must hold at least 32 characters. From 100 seconds on the fraction is cut off, not
// rounded, so 123.9 prints as 123s.
void timeText(char* out, double t) {
    if (t < 100)
        std::snprintf(out, 32, "%6.2fs", t);
    else
        std::snprintf(out, 32, "%6ds", static_cast<int>(t));
}

void printHeader() {
    pdhgPrintf("%9s  %15s  %15s   %8s  %10s  %8s %7s\n", "Iter", "Primal.Obj", "Dual.Obj", "Gap", "Primal.Inf",
                "Dual.Inf", "Time");
}

void printRow(const PdhgWork& work, const PdhgResidualSet& r, const char* tag) {
    char t[32];
    timeText(t, work.timers.dSolvingTime);
    pdhgPrintf("%9d  %+15.8e  %+15.8e  %+8.2e  %10.2e  %8.2e %7s %s\n", work.timers.nIter, r.primalObj, r.dualObj,
                r.gap, r.primalRes, r.dualRes, t, tag);
}

void printTerminationCheck(const PdhgWork& work, const PdhgResidualSet& r) {
    const PdhgSettings& s = work.settings;
    pdhgPrintf("Termination check: %e|%e  %e|%e  %e|%e\n", r.primalRes,
                s.dPrimalTol * (1 + work.scaling->dRhsNorm), r.dualRes, s.dDualTol * (1 + work.scaling->dCostNorm),
                r.relGap, s.dGapTol);
}

// The comparisons are strict, so a NaN residual or gap fails the test and cannot be reported as
// optimal.
bool optimalAbsolute(const PdhgSettings& s, const PdhgResidualSet& r) {
    return r.primalRes < s.dPrimalTol && r.dualRes < s.dDualTol && r.relGap < s.dGapTol;
}

bool optimalRelative(const PdhgWork& w, const PdhgResidualSet& r) {
    const PdhgSettings& s = w.settings;
    // The allowance grows with the problem data: a tolerance of 1e-4 and a dRhsNorm of 99 allow a
    // primal residual up to 1e-2. The gap needs no such factor because relGap is already relative.
    return r.primalRes < s.dPrimalTol * (1 + w.scaling->dRhsNorm) &&
           r.dualRes < s.dDualTol * (1 + w.scaling->dCostNorm) && r.relGap < s.dGapTol;
}

void finalReport(PdhgWork& work) {
    const PdhgSettings& s = work.settings;
    PdhgResiduals& r = work.residuals;
    const int k = work.timers.nIter;
    if (s.nLogLevel >= 1) {
        if (s.nLogLevel >= 2) {
            printHeader();
            printRow(work, r.current, "[L]");
        }
        printRow(work, r.average, "[A]");
        pdhgPrintf("\n");
        pdhgPrintf("%-27s ", "Solving information:");
        switch (r.termination) {
            case kPdhgOptimal:
                pdhgPrintf(r.terminationIterate == 1 ? "Optimal average solution.\n" : "Optimal current solution.\n");
                break;
            case kPdhgInfeasibleOrUnbounded:
                if (r.primalVerdict == 1 && r.dualVerdict == 5)
                    pdhgPrintf("Infeasible or unbounded: primal infeasible.");
                else if (r.primalVerdict == 5 && r.dualVerdict == 1)
                    pdhgPrintf("Infeasible or unbounded: dual infeasible.");
                else
                    pdhgPrintf("Infeasible or unbounded: both primal and dual infeasible.");
                pdhgPrintf(r.verdictIterate == 1 ? " [A]\n" : " [L]\n");
                break;
            case kPdhgLimit:
                if (work.timers.dSolvingTime > s.dTimeLim)
                    pdhgPrintf("Time limit reached.\n");
                else if (k >= s.nIterLim - 1)
                    pdhgPrintf("Iteration limit reached.\n");
                break;
            default:
                pdhgPrintf("Unexpected.\n");
                break;
        }
        // The average is reported only if it was the iterate found optimal. solvePdhg then copies
        // its point into the current slot but leaves the norms and objectives in r.current alone,
        // so they must be read from r.average.
        const PdhgResidualSet& q =
            r.termination == kPdhgOptimal && r.terminationIterate == 1 ? r.average : r.current;
        pdhgPrintf("%27s %+15.8e\n", "Primal objective:", q.primalObj);
        pdhgPrintf("%27s %+15.8e\n", "Dual objective:", q.dualObj);
        pdhgPrintf("%27s %8.2e / %8.2e\n", "Primal infeas (abs/rel):", q.primalRes,
                    q.primalRes / (1 + work.scaling->dRhsNorm));
        pdhgPrintf("%27s %8.2e / %8.2e\n", "Dual infeas (abs/rel):", q.dualRes,
                    q.dualRes / (1 + work.scaling->dCostNorm));
        pdhgPrintf("%27s %8.2e / %8.2e\n", "Duality gap (abs/rel):", std::fabs(q.gap), q.relGap);
        pdhgPrintf("%27s %d\n", "Number of iterations:", k);
        pdhgPrintf("\n");
    }
    if (s.nLogLevel >= 2) {
        const PdhgTimers& t = work.timers;
        pdhgPrintf("Timing information:\n");
        pdhgPrintf("%21s %e in %d iterations\n", "Total solver time", t.dSolvingTime + t.dScalingTime + t.dPresolveTime, k);
        pdhgPrintf("%21s %e in %d iterations\n", "Solve time", t.dSolvingTime, k);
        pdhgPrintf("%21s %e \n", "Iters per sec", t.dSolvingTime > 0 ? k / t.dSolvingTime : 0.0);
        pdhgPrintf("%21s %e\n", "Scaling time", t.dScalingTime);
        pdhgPrintf("%21s %e\n", "Presolve time", t.dPresolveTime);
        pdhgPrintf("%21s %e in %d calls\n", "Ax", t.dAxTime, t.nAxCalls);
        pdhgPrintf("%21s %e in %d calls\n", "Aty", t.dAtyTime, t.nAtyCalls);
        pdhgPrintf("%21s %e in %d calls\n", "ComputeResiduals", t.dComputeResidualsTime, t.nComputeResidualsCalls);
        pdhgPrintf("%21s %e in %d calls\n", "UpdateIterates", t.dUpdateIteratesTime, t.nUpdateIteratesCalls);
    }
}
}  // namespace

// work.problem must be set beforehand. Settings, step state and timers go back to their defaults
// here, so a caller's own settings have to be applied after this call.
int allocPdhgWork(PdhgWork& work) {
    const PdhgProblem& pb = *work.problem;
    const int nRows = pb.nRows, nCols = pb.nCols;
    work.settings = PdhgSettings();
    work.step = PdhgStepState();
    work.timers = PdhgTimers();
    PdhgIterates& it = work.iterates;
    it.nRows = nRows;
    it.nCols = nCols;
    it.iLastRestartIter = 0;
    for (auto* v : {&it.xSum, &it.xLastRestart, &it.x[0], &it.x[1], &it.aty[0], &it.aty[1], &it.xAverage,
                    &it.atyAverage})
        v->assign(nCols, 0.0);
    for (auto* v : {&it.ySum, &it.yLastRestart, &it.y[0], &it.y[1], &it.ax[0], &it.ax[1], &it.yAverage,
                    &it.axAverage})
        v->assign(nRows, 0.0);
    PdhgResiduals& r = work.residuals;
    r = PdhgResiduals();
    for (PdhgResidualSet* set : {&r.current, &r.average}) {
        set->primalResidual.assign(nRows, 0.0);
        set->dualResidual.assign(nCols, 0.0);
        set->lowerDual.assign(nCols, 0.0);
        set->upperDual.assign(nCols, 0.0);
    }
    r.finiteLower.assign(nCols, 0.0);
    r.finiteUpper.assign(nCols, 0.0);
    // Infinite bounds are stored as 0 so that products with a zero bound dual stay finite. The
    // bounds are copied as they stand now; a later change to pb.lower or pb.upper does not reach
    // these arrays by itself.
    for (int j = 0; j < nCols; ++j) {
        r.finiteLower[j] = pb.lower[j] > -std::numeric_limits<double>::infinity() ? pb.lower[j] : 0.0;
        r.finiteUpper[j] = pb.upper[j] < std::numeric_limits<double>::infinity() ? pb.upper[j] : 0.0;
    }
    for (auto* v : {&r.xRay, &r.boundPart, &r.lowerRay, &r.upperRay, &r.atyRay, &r.upperPart}) v->assign(nCols, 0.0);
    for (auto* v : {&r.axRay, &r.yRay}) v->assign(nRows, 0.0);
    work.rowBuffer.assign(nRows, 0.0);
    const int scratch = std::max({nRows, nCols, 2048});
    work.scratch1.assign(scratch, 0.0);
    work.scratch2.assign(scratch, 0.0);
    work.rowScale.assign(nRows, 1.0);
    work.colScale.assign(nCols, 1.0);
    return 0;
}

static int initPdhgStepSizes(PdhgWork& work) {
    const PdhgProblem& pb = *work.problem;
    PdhgStepState& st = work.step;
    const double c2 = pdhgDot(pb.cost.data(), pb.cost.data(), pb.nCols);
    const double b2 = pdhgDot(pb.rhs.data(), pb.rhs.data(), pb.nRows);
    // The starting balance is omega = |c| / |b|. Squared norms of 16 and 4 give dOmegaSq 4 and
    // omega 2, so sigma starts four times as large as tau. If either norm is nearly zero, 1 is
    // used instead.
    st.dOmegaSq = c2 > 1e-6 && b2 > 1e-6 ? c2 / b2 : 1.0;
    const double omega = std::sqrt(st.dOmegaSq);
    if (st.eLineSearchMethod == 0) {
        const double lambda = pdhgPowerMethod(work);
        // Written as a negation so that NaN is refused along with zero and negative values.
        // solvePdhg passes the failure on.
        if (!(lambda > 0)) return 1;
        // Whatever omega is, tau * sigma comes to 0.64 / lambda. The fixed-step method never
        // adapts this product, so the margin below 1 / lambda is chosen here.
        st.dTau = 0.8 / std::sqrt(lambda) / omega;
        st.dSigma = 0.8 / std::sqrt(lambda) * omega;
    } else {
        const double amax = pb.data.csc.dMaxAbsValue;
        if (!(amax > 0) || !std::isfinite(amax)) return 1;
        // This gives tau * sigma = 1 / amax^2. It is only a first guess, which adaptiveStepUpdate
        // shrinks or enlarges.
        st.dTau = (1.0 / amax) / omega;
        st.dSigma = st.dTau * st.dOmegaSq;
    }
    work.iterates.iLastRestartIter = 0;
    st.dTauSum = st.dSigmaSum = 0.0;
    return 0;
}

static void initPdhgIterates(PdhgWork& work) {
    const PdhgProblem& pb = *work.problem;
    PdhgIterates& it = work.iterates;
    for (int j = 0; j < pb.nCols; ++j) {
        // The start is 0 moved to the nearest point within the bounds: [2, 5] gives 2, [-5, -1]
        // gives -1, and a range containing 0 gives 0.
        double v = 0.0 < pb.upper[j] ? 0.0 : pb.upper[j];
        v = v > pb.lower[j] ? v : pb.lower[j];
        it.x[0][j] = v;
    }
    std::fill(it.y[0].begin(), it.y[0].end(), 0.0);
    pdhgAx(work, it.ax[0], it.x[0]);
    pdhgATy(work, it.aty[0], it.y[0]);
    it.xSum = it.x[0];
    it.xAverage = it.x[0];
    std::fill(it.ySum.begin(), it.ySum.end(), 0.0);
    std::fill(it.yAverage.begin(), it.yAverage.end(), 0.0);
    std::fill(it.xLastRestart.begin(), it.xLastRestart.end(), 0.0);
    std::fill(it.yLastRestart.begin(), it.yLastRestart.end(), 0.0);
    work.step.dTauSum = work.step.dSigmaSum = 0.0;
}

// A return of 1 means no step size could be set up, and then nothing is iterated or reported.
// Otherwise the result is 0 even at a limit or for an infeasible problem, so callers must read
// residuals.termination.
int solvePdhg(PdhgWork& work) {
    PdhgSettings& s = work.settings;
    PdhgIterates& it = work.iterates;
    PdhgResiduals& r = work.residuals;
    PdhgStepState& st = work.step;
    PdhgTimers& tm = work.timers;
    const int nRows = it.nRows, nCols = it.nCols;
    tm.nIter = 0;
    tm.dSolvingBeg = pdhgNow();
    if (initPdhgStepSizes(work) != 0) return 1;
    initPdhgIterates(work);
    int header_count = 50;
    r.termination = kPdhgLimit;
    while (s.nIterLim > 0 && tm.nIter < s.nIterLim) {
        const int k = tm.nIter;
        tm.dSolvingTime = pdhgNow() - tm.dSolvingBeg;
        // Averages, residuals and tests are costly, so they run for the first 10 iterations, then
        // at 40, 80 and so on, and in the pass that has to stop. Restarts can happen only in these
        // passes.
        const bool evaluate = k < 10 || k == s.nIterLim - 1 || tm.dSolvingTime > s.dTimeLim || k % 40 == 0;
        const bool print = evaluate && s.nLogLevel > 0 &&
                           (k % (40 * s.nLogInterval) == 0 || k == s.nIterLim - 1 || tm.dSolvingTime > s.dTimeLim);
        if (evaluate) {
            // Right after initialisation no weight has been gathered, so dividing by 1 makes the
            // average equal the start point instead of 0 / 0.
            const double tau_div = st.dTauSum > 0 ? st.dTauSum : 1.0;
            const double sigma_div = st.dSigmaSum > 0 ? st.dSigmaSum : 1.0;
            for (int j = 0; j < nCols; ++j) it.xAverage[j] = it.xSum[j] / tau_div;
            for (int i = 0; i < nRows; ++i) it.yAverage[i] = it.ySum[i] / sigma_div;
            pdhgAx(work, it.axAverage, it.xAverage);
            pdhgATy(work, it.atyAverage, it.yAverage);
            computeResiduals(work);
            if (print) {
                if (s.nLogLevel >= 2 || header_count == 50) {
                    printHeader();
                    header_count = 0;
                }
                if (s.nLogLevel >= 2) {
                    printRow(work, r.current, "[L]");
                    printRow(work, r.average, "[A]");
                    printTerminationCheck(work, r.current);
                } else {
                    printRow(work, r.average, "[A]");
                }
                ++header_count;
            }
            const int cur = k % 2;
            // With the infinity-norm setting only the current iterate is tested for optimality.
            // The average is considered only in the other branch.
            if (s.iInfNormAbsLocalTermination == 1) {
                if (optimalAbsolute(s, r.current)) {
                    r.termination = kPdhgOptimal;
                    r.terminationIterate = 0;
                    break;
                }
            } else {
                if (optimalRelative(work, r.current)) {
                    r.termination = kPdhgOptimal;
                    r.terminationIterate = 0;
                    break;
                }
                if (print && s.nLogLevel >= 2) printTerminationCheck(work, r.average);
                if (optimalRelative(work, r.average)) {
                    // The solution is always left in the slot given by the parity of nIter, so an
                    // optimal average is moved there with its products and bound duals.
                    it.x[cur] = it.xAverage;
                    it.y[cur] = it.yAverage;
                    it.ax[cur] = it.axAverage;
                    it.aty[cur] = it.atyAverage;
                    r.current.lowerDual = r.average.lowerDual;
                    r.current.upperDual = r.average.upperDual;
                    r.termination = kPdhgOptimal;
                    r.terminationIterate = 1;
                    break;
                }
            }
            // All four certificate tests are made, current then average; each
            // that holds sets its verdict and the verdict's iterate.
            bool infeasible = false;
            const double ft = r.dFeasTol;
            const PdhgResidualSet* sets[2] = {&r.current, &r.average};
            for (int which = 0; which < 2; ++which) {
                const PdhgResidualSet& q = *sets[which];
                // A ray counts when its violation is small relative to its objective: with ft
                // 0.001 and primalRayObj 2, primalRayRes must be below 0.002. The dual test
                // mirrors this for a negative objective. If both iterates qualify, verdictIterate
                // ends as 1.
                if (q.primalRayObj > 0 && q.primalRayRes < ft * q.primalRayObj) {
                    r.primalVerdict = 1;
                    r.verdictIterate = which;
                    infeasible = true;
                }
                if (q.dualRayObj < 0 && q.dualRayRes < -ft * q.dualRayObj) {
                    r.dualVerdict = 1;
                    r.verdictIterate = which;
                    infeasible = true;
                }
            }
            if (infeasible) {
                r.termination = kPdhgInfeasibleOrUnbounded;
                break;
            }
            // The limits are checked after the optimality and infeasibility tests, so a result
            // reached in the very last pass is still reported as such.
            if (tm.dSolvingTime > s.dTimeLim || k >= s.nIterLim - 1) {
                r.termination = kPdhgLimit;
                break;
            }
            if (s.eRestartMethod == 1) restartPdhgIterates(work);
        }
        const double update_begin = pdhgNow();
        ++tm.nUpdateIteratesCalls;
        bool stepped = true;
        if (st.eLineSearchMethod == 0) {
            fixedStepUpdate(work);
        } else if (st.eLineSearchMethod == 1) {
            pdhgPrintf("Malitsky-Pock is not implemented\n");
            pdhgPrintf(" - use %d and %d instead", 0, 2);
            throw PdhgFatalError{"Malitsky-Pock is not implemented"};
        } else {
            stepped = adaptiveStepUpdate(work);
        }
        if (stepped) {
            // nIter has not advanced yet, so the new iterate is in slot (k + 1) % 2. The same
            // weight m goes into the sums and their divisors, which keeps the averages properly
            // normalised.
            const double m = std::sqrt(st.dTau * st.dSigma);
            const int next = (k + 1) % 2;
            for (int j = 0; j < nCols; ++j) it.xSum[j] += m * it.x[next][j];
            for (int i = 0; i < nRows; ++i) it.ySum[i] += m * it.y[next][i];
            st.dTauSum += m;
            st.dSigmaSum += m;
            tm.dUpdateIteratesTime += pdhgNow() - update_begin;
            ++tm.nIter;
        } else {
            // Gave up on the time limit: the next evaluated pass stops.
            tm.dSolvingTime = pdhgNow() - tm.dSolvingBeg;
            if (tm.dSolvingTime <= s.dTimeLim) tm.dSolvingTime = s.dTimeLim + 1e-9;
            // The count advances although no step was taken, which flips the current slot, hence
            // the copies below. The last permitted iteration has already left the loop above, so
            // another pass does follow and can stop on time.
            ++tm.nIter;
            // The iterate slot of k + 1 holds a rejected trial: keep slot k as current.
            const int cur = k % 2, next = 1 - cur;
            it.x[next] = it.x[cur];
            it.y[next] = it.y[cur];
            it.ax[next] = it.ax[cur];
            it.aty[next] = it.aty[cur];
        }
    }
    tm.dSolvingTime = pdhgNow() - tm.dSolvingBeg;
    finalReport(work);
    return 0;
}

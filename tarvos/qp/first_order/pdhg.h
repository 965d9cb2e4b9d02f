#pragma once
// Records and kernels of the first-order LP solver (processor build).
#include <string>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/qp/hg_first_order_lp.h"

// A fatal internal error: the message has been printed, the solve is abandoned.
struct PdhgFatalError {
    std::string message;
};

enum PdhgRowKind : int { kRowEqual = 0, kRowAtMost = 1, kRowAtLeast = 2, kRowRanged = 3 };
enum PdhgTermination : int {
    kPdhgOptimal = 0,
    kPdhgInfeasible = 1,
    kPdhgUnbounded = 2,
    kPdhgInfeasibleOrUnbounded = 3,
    kPdhgLimit = 4,
    kPdhgFeasible = 5,
};

struct PdhgCscMatrix {
    int nRows = 0, nCols = 0, nNonzeros = 0;
    std::vector<int> colStart, rowIndex;   // nCols + 1, nNonzeros
    std::vector<double> value;             // nNonzeros
    double dMaxAbsValue = 0;
};
struct PdhgCsrMatrix {
    int nRows = 0, nCols = 0, nNonzeros = 0;
    std::vector<int> rowStart, colIndex;   // nRows + 1, nNonzeros (at least one entry reserved)
    std::vector<double> value;
};
struct PdhgMatrixData {
    int nRows = 0, nCols = 0;
    int storageKind = 3;                   // both copies
    PdhgCsrMatrix csr;
    PdhgCscMatrix csc;
    int deviceKind = 0;                    // 0 processor; 1, 2 graphics devices (unsupported)
};

struct PdhgFormulation {
    std::vector<double> cost, lower, upper, rhs;   // nCols, nCols, nCols, nRows
    std::vector<int> rowPosition, rowKind;          // num_row_ each
    std::vector<int> colStart, rowIndex;            // nCols + 1, nnz + ranged rows
    std::vector<double> value;
    double offset = 0, senseFactor = 1.0;
    int nRows = 0, nCols = 0, nEqs = 0, numLpCols = 0;
};

struct PdhgProblem {
    PdhgMatrixData data;
    std::vector<double> lower, upper, cost, rhs;
    int nRows = 0, nCols = 0, nEqs = 0;
    std::vector<double> lowerFinite, upperFinite;   // 1.0 where the bound is finite
    double offset = 0, sense = 1.0;
};

struct PdhgScaling {
    int ifScalingDone = 0;
    std::vector<double> rowScale, colScale;
    int ifRuizScaling = 1, ifL2Scaling = 0, ifPcScaling = 1;
    int nRuizPasses = 10;
    double dRuizNorm = 0, dPcAlpha = 1.0, dCostNorm = 0, dRhsNorm = 0;
};

struct PdhgSettings {
    int ifScaling = 1;
    double dPrimalTol = 1e-4, dDualTol = 1e-4, dGapTol = 1e-4;
    int iInfNormAbsLocalTermination = 0;
    int nIterLim = 2147483647;
    double dTimeLim = 3600;
    int nLogLevel = 2, nLogInterval = 100;
    int eRestartMethod = 1;
};

struct PdhgTimers {
    int nIter = 0;
    double dSolvingTime = 0, dSolvingBeg = 0, dScalingTime = 0, dPresolveTime = 0;
    double dAtyTime = 0, dAxTime = 0, dComputeResidualsTime = 0, dUpdateIteratesTime = 0;
    int nAtyCalls = 0, nAxCalls = 0, nComputeResidualsCalls = 0, nUpdateIteratesCalls = 0;
};

struct PdhgStepState {
    int eLineSearchMethod = 2;
    int nStepTrials = 0;
    double dTau = 0, dSigma = 0, dTauSum = 0, dSigmaSum = 0, dOmegaSq = 0;
};

struct PdhgIterates {
    int nRows = 0, nCols = 0, iLastRestartIter = 0;
    std::vector<double> xSum, ySum, xLastRestart, yLastRestart;
    std::vector<double> x[2], y[2], ax[2], aty[2];
    std::vector<double> xAverage, yAverage, axAverage, atyAverage;
};

struct PdhgResidualSet {
    double primalObj = 0, dualObj = 0, gap = 0, primalRes = 0, dualRes = 0, relGap = 0;
    std::vector<double> primalResidual, dualResidual, lowerDual, upperDual;
    double primalRayObj = 0, primalRayRes = 1.0, dualRayObj = 0, dualRayRes = 1.0;
};

struct PdhgResiduals {
    double dFeasTol = 1e-8;
    PdhgResidualSet current, average;
    std::vector<double> finiteLower, finiteUpper;
    std::vector<double> xRay, axRay, boundPart, yRay, lowerRay, upperRay, atyRay, upperPart;
    int primalVerdict = 5, dualVerdict = 5, verdictIterate = 0;
    double restartPrimal = 0, restartDual = 0, restartGap = 0;
    double candidatePrimal = 0, candidateDual = 0, candidateGap = 0;
    int termination = kPdhgLimit, terminationIterate = 0;
};

struct PdhgWork {
    PdhgProblem* problem = nullptr;
    PdhgScaling* scaling = nullptr;
    PdhgSettings settings;
    PdhgResiduals residuals;
    PdhgIterates iterates;
    PdhgStepState step;
    PdhgTimers timers;
    std::vector<double> rowBuffer;            // nRows
    std::vector<double> scratch1, scratch2;   // max(nRows, nCols, 2048)
    std::vector<double> rowScale, colScale;
};

// Kernels.
double pdhgNow();
// The solver's text output: it goes, line by line, to the user log of the
// options that the running solve has set (PdhgOutput), and nowhere without.
void pdhgPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets the log for the solves of this thread while it lives; sends any
// unfinished line on destruction.
struct PdhgOutput {
    explicit PdhgOutput(const HgLogOptions& log_options);
    ~PdhgOutput();
    PdhgOutput(const PdhgOutput&) = delete;
    PdhgOutput& operator=(const PdhgOutput&) = delete;
};
void pdhgAx(PdhgWork& work, std::vector<double>& result, const std::vector<double>& x);
void pdhgATy(PdhgWork& work, std::vector<double>& result, const std::vector<double>& y);
double pdhgTwoNorm(const double* v, int n);
double pdhgDot(const double* a, const double* b, int n);
double pdhgPNorm(const double* v, int n, double p);
int pdhgMaxAbsIndex(const double* v, int n);
int pdhgTransposeCsc(const PdhgCscMatrix& csc, PdhgCsrMatrix& csr);
// Rewrites the entries of each column of csc in increasing row order from
// its row-wise copy csr (same matrix, same column starts).
void pdhgSortColumnEntries(const PdhgCsrMatrix& csr, PdhgCscMatrix& csc);
double pdhgPowerMethod(PdhgWork& work);

// Driver pieces.
int formulatePdhgLp(const HgLp& lp, PdhgFormulation& f);
void initPdhgScaling(PdhgScaling& scaling, int nCols, int nRows, const std::vector<double>& cost,
                     const std::vector<double>& rhs);
int ruizScaling(PdhgCscMatrix& a, std::vector<double>& cost, std::vector<double>& lower,
                std::vector<double>& upper, std::vector<double>& rhs, PdhgScaling& scaling);
int l2NormScaling(PdhgCscMatrix& a, std::vector<double>& cost, std::vector<double>& lower,
                  std::vector<double>& upper, std::vector<double>& rhs, PdhgScaling& scaling);
int pockChambolleScaling(PdhgCscMatrix& a, std::vector<double>& cost, std::vector<double>& lower,
                         std::vector<double>& upper, std::vector<double>& rhs, PdhgScaling& scaling);
int createPdhgProblem(const PdhgFormulation& f, const PdhgCscMatrix& a, PdhgProblem& problem);

// Iterations.
int allocPdhgWork(PdhgWork& work);
int solvePdhg(PdhgWork& work);

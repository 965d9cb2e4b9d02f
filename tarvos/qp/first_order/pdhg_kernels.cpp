// Vector kernels, the two matrix-vector products, norms, the row-wise copy of
// the matrix and the power method of the first-order LP solver.
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "tarvos/qp/first_order/pdhg.h"
#include "tarvos/base/hg_log.h"

namespace {
thread_local const HgLogOptions* pdhg_log = nullptr;
thread_local std::string pdhg_line;

void sendPdhgLine() {
    if (pdhg_log && !pdhg_line.empty()) hgUserLog(*pdhg_log, HgLogType::kInfo, "%s", pdhg_line.c_str());
    pdhg_line.clear();
}
}  // namespace

PdhgOutput::PdhgOutput(const HgLogOptions& log_options) {
    pdhg_line.clear();
    pdhg_log = &log_options;
}

PdhgOutput::~PdhgOutput() {
    sendPdhgLine();
    pdhg_log = nullptr;
}

void pdhgPrintf(const char* format, ...) {
    if (!pdhg_log || !hgUserLogEnabled(*pdhg_log)) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    for (const char* c = text; *c; ++c) {
        pdhg_line += *c;
        if (*c == '\n') sendPdhgLine();
    }
}

double pdhgNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void fatal(const char* message) {
    pdhgPrintf("%s", message);
    throw PdhgFatalError{message};
}

void pdhgAx(PdhgWork& work, std::vector<double>& result, const std::vector<double>& x) {
    const PdhgMatrixData& d = work.problem->data;
    if (d.deviceKind == 1 || d.deviceKind == 2) fatal("GPU not supported in CPU build\n");
    if (d.deviceKind != 0) fatal("Error: Unknown device type in Ax\n");
    const double begin = pdhgNow();
    const PdhgCscMatrix& a = d.csc;
    std::fill(result.begin(), result.begin() + a.nRows, 0.0);
    for (int j = 0; j < a.nCols; ++j) {
        const double xj = x[j];
        if (xj == 0.0) continue;
        for (int el = a.colStart[j]; el < a.colStart[j + 1]; ++el) result[a.rowIndex[el]] += xj * a.value[el];
    }
    work.timers.dAxTime += pdhgNow() - begin;
    ++work.timers.nAxCalls;
}

void pdhgATy(PdhgWork& work, std::vector<double>& result, const std::vector<double>& y) {
    const PdhgMatrixData& d = work.problem->data;
    if (d.deviceKind == 1 || d.deviceKind == 2) fatal("GPU not supported in CPU build\n");
    if (d.deviceKind != 0) fatal("Error: Unknown device type in ATy\n");
    const double begin = pdhgNow();
    // A'y as the sweep over the rows gives it: each entry of the result sums
    // its terms from 0 in increasing row order, whatever order the entries of
    // a column of the LP were given in. The column-wise copy holds each
    // column's entries in increasing row order (pdhgSortColumnEntries), so
    // a pass down each column adds the same terms in the same order.
    const PdhgCscMatrix& a = d.csc;
    for (int j = 0; j < a.nCols; ++j) {
        double sum = 0.0;
        for (int el = a.colStart[j]; el < a.colStart[j + 1]; ++el) sum += y[a.rowIndex[el]] * a.value[el];
        result[j] = sum;
    }
    work.timers.dAtyTime += pdhgNow() - begin;
    ++work.timers.nAtyCalls;
}

double pdhgDot(const double* a, const double* b, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

double pdhgTwoNorm(const double* v, int n) { return std::sqrt(pdhgDot(v, v, n)); }

double pdhgPNorm(const double* v, int n, double p) {
    if (p == 2.0) return pdhgTwoNorm(v, n);
    if (std::isinf(p)) {
        double m = 0.0;
        for (int i = 0; i < n; ++i) m = std::fabs(v[i]) > m ? std::fabs(v[i]) : m;
        return m;
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += std::pow(std::fabs(v[i]), p);
    return std::pow(sum, 1.0 / p);
}

int pdhgMaxAbsIndex(const double* v, int n) {
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(v[i]) > std::fabs(v[best])) best = i;
    return best;
}

int pdhgTransposeCsc(const PdhgCscMatrix& csc, PdhgCsrMatrix& csr) {
    csr.nRows = csc.nRows;
    csr.nCols = csc.nCols;
    csr.nNonzeros = csc.nNonzeros;
    csr.rowStart.assign(csc.nRows + 1, 0);
    csr.colIndex.assign(csc.nNonzeros > 0 ? csc.nNonzeros : 1, 0);
    csr.value.assign(csc.nNonzeros > 0 ? csc.nNonzeros : 1, 0.0);
    for (int el = 0; el < csc.nNonzeros; ++el) ++csr.rowStart[csc.rowIndex[el] + 1];
    for (int i = 0; i < csc.nRows; ++i) csr.rowStart[i + 1] += csr.rowStart[i];
    std::vector<int> fill(csr.rowStart.begin(), csr.rowStart.end() - 1);
    for (int j = 0; j < csc.nCols; ++j) {
        for (int el = csc.colStart[j]; el < csc.colStart[j + 1]; ++el) {
            const int pos = fill[csc.rowIndex[el]]++;
            csr.colIndex[pos] = j;
            csr.value[pos] = csc.value[el];
        }
    }
    return 0;
}

void pdhgSortColumnEntries(const PdhgCsrMatrix& csr, PdhgCscMatrix& csc) {
    // The transpose of the row-wise copy, whose rows list their columns in
    // increasing order: scattering the rows in order leaves every column's
    // entries in increasing row order. A x adds each column's entry of a row
    // once, so the order within a column does not change it.
    std::vector<int> fill(csc.colStart.begin(), csc.colStart.end() - 1);
    for (int i = 0; i < csr.nRows; ++i)
        for (int el = csr.rowStart[i]; el < csr.rowStart[i + 1]; ++el) {
            const int pos = fill[csr.colIndex[el]]++;
            csc.rowIndex[pos] = i;
            csc.value[pos] = csr.value[el];
        }
}

double pdhgPowerMethod(PdhgWork& work) {
    PdhgIterates& it = work.iterates;
    const int nRows = it.nRows;
    if (work.settings.nLogLevel > 0) pdhgPrintf("Power Method:\n");
    std::vector<double>& q = work.rowBuffer;
    std::fill(q.begin(), q.end(), 1.0);
    std::vector<double>& t = it.aty[0];
    std::vector<double>& z = it.ax[0];
    double lambda = 0.0;
    for (int i = 0; i < 20; ++i) {
        pdhgATy(work, t, q);
        pdhgAx(work, z, t);
        const double nz = pdhgTwoNorm(z.data(), nRows);
        for (int r = 0; r < nRows; ++r) q[r] = z[r] / nz;
        pdhgATy(work, t, q);
        lambda = pdhgDot(t.data(), t.data(), it.nCols);
        for (int r = 0; r < nRows; ++r) z[r] -= lambda * q[r];
        const double residual = pdhgDot(z.data(), z.data(), nRows);
        if (work.settings.nLogLevel > 0) pdhgPrintf("% d  %e  %.3f\n", i, lambda, residual);
    }
    return lambda;
}

/*
 * Solves with the basis by wrapping the solves of factor_ in diagonal scalings, and converts
 * results back to the factor's scaled space when a basis change needs them there. When scale_ is
 * null the scaling steps return at once and the factor works on the LP matrix directly. The
 * methods read the LP, the scale factors and the basic variables through plain pointers, so
 * setPointers must have been called, and called again after those arrays move. The checks rebuild
 * products from the unscaled LP columns, which tests the factor and the scalings together. The
 * report methods print row vectors for developers.
 */
#include "tarvos/factor/simplex_nla.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/model/hg_lp_reports.h"

// A logical's column is a unit vector, so its factor must cancel the row factor for the scaled
// column to stay a unit vector. With a row factor of 4 the logical gets 0.25, and 4 * 1 * 0.25 =
// 1.
double SimplexNla::variableScaleFactor(int var) const {
    if (var < lp_->num_col_) return scale_->col[var];
    return 1.0 / scale_->row[var - lp_->num_col_];
}

namespace {
// Visits the listed indices or all n positions. Callers scale in place, so the listed indices must
// be distinct: an index present twice would be scaled twice. The list is used for a count from 0
// to below 0.4 of the rows: with 100 rows, a count of 30 uses it, while 50 or a negative count
// visits every row.
template <typename F>
void forPositions(const HVector& v, bool listed, int n, F&& f) {
    if (listed) {
        for (int k = 0; k < v.count; k++) f(v.index[k]);
    } else {
        for (int i = 0; i < n; i++) f(i);
    }
}
}  // namespace

void SimplexNla::applyRowScale(HVector& rhs) const {
    if (!scale_) return;
    forPositions(rhs, visitListed(rhs), lp_->num_row_, [&](int i) { rhs.array[i] *= scale_->row[i]; });
}

void SimplexNla::applyRowScaleInverse(HVector& rhs) const {
    if (!scale_) return;
    forPositions(rhs, visitListed(rhs), lp_->num_row_, [&](int i) { rhs.array[i] /= scale_->row[i]; });
}

void SimplexNla::applyBasisColumnScale(HVector& rhs) const {
    if (!scale_) return;
    forPositions(rhs, visitListed(rhs), lp_->num_row_, [&](int i) { rhs.array[i] *= basisColumnScaleFactor(i); });
}

// The right-hand side is indexed by row on entry and by basis position on return. That is why the
// row factors go in before the solve and the factors of the basic variables after it; swapping
// them would mix the two index spaces.
void SimplexNla::ftran(HVector& rhs, double expected_density, TimerClocks* clocks) const {
    applyRowScale(rhs);
    factor_.ftran(rhs, expected_density, clocks);
    applyBasisColumnScale(rhs);
}

// Solves B^T y = c as y = R B_s^{-T} C_B c. The input is indexed by basis position here and the
// result by row, so the two scalings trade places compared with ftran.
void SimplexNla::btran(HVector& rhs, double expected_density, TimerClocks* clocks) const {
    applyBasisColumnScale(rhs);
    factor_.btran(rhs, expected_density, clocks);
    applyRowScale(rhs);
}

// Turns the results of unscaled solves into those of the scaled basis. The scalings in ftran and
// btran change array but not pack_value, so the packed values of aq lack just the entering
// variable's factor, and those of ep carry just the leaving one's.
void SimplexNla::transformForUpdate(HVector& aq, HVector& ep, int variable_in, int row_out) const {
    if (!scale_) return;
    const double c_in = variableScaleFactor(variable_in);
    const double c_out = basisColumnScaleFactor(row_out);
    for (int k = 0; k < aq.pack_count; k++) aq.pack_value[k] *= c_in;
    // The array entry went through applyBasisColumnScale, so c_out has to be divided out as well.
    // With c_in = 2, c_out = 4 and an entry of 6, the scaled pivot is 3. The other array entries
    // stay unscaled.
    aq.array[row_out] = aq.array[row_out] * c_in / c_out;
    for (int k = 0; k < ep.pack_count; k++) ep.pack_value[k] /= c_out;
}

// Gives the same pivot as transformForUpdate but leaves aq unchanged. It must get aq before that
// call, or the factors would be applied twice.
double SimplexNla::scaledPivotValue(const HVector& aq, int variable_in, int row_out) const {
    if (!scale_) return aq.array[row_out];
    return aq.array[row_out] * variableScaleFactor(variable_in) / basisColumnScaleFactor(row_out);
}

double SimplexNla::scaledRowNormSquared(int row_out, const HVector& ep) const {
    double sum = 0;
    if (!scale_) {
        for (int k = 0; k < ep.count; k++) sum += ep.array[ep.index[k]] * ep.array[ep.index[k]];
        return sum;
    }
    // Undoes both scalings of btran on the fly: the factor of the basic variable in row_out that
    // went in with the unit vector, and the row factor applied to each result entry. The vector
    // itself stays unscaled.
    const double a = basisColumnScaleFactor(row_out);
    forPositions(ep, visitListed(ep), lp_->num_row_, [&](int i) {
        const double v = ep.array[i] / (a * scale_->row[i]);
        sum += v * v;
    });
    return sum;
}

// result = B x over all rows.
void SimplexNla::basisProduct(const std::vector<double>& x, std::vector<double>& result) const {
    // x is indexed by basis position and result by row, so each basic column is scattered into
    // result. The two vectors must be distinct, because result is zeroed before x is read.
    const int num_row = lp_->num_row_;
    const HgSparseMatrix& a = lp_->a_matrix_;
    result.assign(num_row, 0.0);
    for (int i = 0; i < num_row; i++) {
        // Numbers from num_col_ up are logicals: with 3 columns, variable 5 is the logical of row
        // 2, a unit column that needs no matrix access.
        const int v = base_index_[i];
        if (v < lp_->num_col_) {
            for (int el = a.start_[v]; el < a.start_[v + 1]; el++) result[a.index_[el]] += x[i] * a.value_[el];
        } else {
            result[v - lp_->num_col_] += x[i];
        }
    }
}

// result_i = (column of base_index_[i])^T x.
void SimplexNla::basisTransposeProduct(const std::vector<double>& x, std::vector<double>& result) const {
    // The transposed case gathers: every basis position gets the dot product of its column with x,
    // which is indexed by row here. Again result must not be the same vector as x.
    const int num_row = lp_->num_row_;
    const HgSparseMatrix& a = lp_->a_matrix_;
    result.assign(num_row, 0.0);
    for (int i = 0; i < num_row; i++) {
        const int v = base_index_[i];
        if (v < lp_->num_col_) {
            double sum = 0;
            for (int el = a.start_[v]; el < a.start_[v + 1]; el++) sum += x[a.index_[el]] * a.value_[el];
            result[i] = sum;
        } else {
            result[i] = x[v - lp_->num_col_];
        }
    }
}

// Logs both errors but takes the verdict from the residual alone. An ill-conditioned basis can
// give a solution far from the known one although it satisfies the equations well.
DebugCheckResult SimplexNla::reportInvertSolutionError(bool transposed, const std::string& name,
                                                       double solve_error, double residual_error,
                                                       bool force) const {
    const double large = 1e-8;
    // The square root of 1e-8 is 1e-4, so an error of 1e-6 is logged as Large and one of 1e-3 as
    // Excessive.
    const double excessive = std::sqrt(large);
    const HgLogOptions& log = options_->log_options;
    const char* type_text = transposed ? "transposed " : "";
    auto report = [&](double error, const char* what) {
        if (error == 0) return;
        const char* cls = error > excessive ? "Excessive" : error > large ? "Large" : "Small";
        HgLogType type = error > excessive ? HgLogType::kError : error > large ? HgLogType::kWarning : HgLogType::kInfo;
        // A forced check logs at info level whatever the size of the error; the returned verdict
        // is not affected.
        if (force) type = HgLogType::kInfo;
        hgDevLog(log, type, "CheckINVERT:   %-9s (%9.4g) norm for %s%s %s error\n", cls, error, type_text,
                 name.c_str(), what);
    };
    report(solve_error, "solve");
    report(residual_error, "residual");
    if (residual_error > excessive) return kCheckError;
    if (residual_error > large) return kCheckWarning;
    return kCheckOk;
}

// Tests the factor by solving for vectors known in advance: multiply by the basis, solve, then
// compare the solution and its product. A non-negative alternative level replaces the option, even
// when it is lower. Level 2 runs one random vector in each direction; level 3 adds every unit
// vector, which is num_row more solves per direction.
DebugCheckResult SimplexNla::CheckINVERT(const std::string& message, int alternative_debug_level) const {
    const int level = alternative_debug_level >= 0 ? alternative_debug_level : options_->debug_level;
    if (level < kHgDebugLevelCostly) return kCheckNotChecked;
    const HgLogOptions& log = options_->log_options;
    const bool force = alternative_debug_level > options_->debug_level;
    const HgLogType info = HgLogType::kInfo;
    if (force) hgDevLog(log, info, "CheckNlaINVERT:   Forcing debug\n");
    hgDevLog(log, info, "CheckINVERT: %s\n", message.c_str());
    const int num_row = lp_->num_row_;
    if (options_->log_dev_level >= 2 && num_row < 20) {
        std::string text = "Basis:";
        for (int i = 0; i < num_row; i++) text += hgFormatString(" %1d", base_index_[i]);
        hgDevLog(log, info, "%s\n", text.c_str());
    }

    // The fixed seed makes the test vector the same on every call with the same number of rows, so
    // results can be compared between calls.
    HgRandomGenerator random(1);
    std::vector<double> x(num_row);
    for (int i = 0; i < num_row; i++) x[i] = random.drawFraction();
    std::vector<double> r, check;
    HVector v;
    v.allocate(num_row);
    auto load = [&](const std::vector<double>& values) {
        v.clear();
        for (int i = 0; i < num_row; i++) {
            v.array[i] = values[i];
            v.index[i] = i;
        }
        // Listing every row makes the count too large for the sparse path, so the scalings around
        // the solve visit all rows.
        v.count = num_row;
    };
    auto maxDiff = [&](const std::vector<double>& a, const std::vector<double>& b) {
        double e = 0;
        for (int i = 0; i < num_row; i++) e = std::max(e, std::fabs(a[i] - b[i]));
        return e;
    };
    std::vector<double> y(num_row);
    // Solve B y = B x (or y^T B = x^T B); returns the solve error |y - x| and the residual error.
    auto solveProduct = [&](bool transposed, const std::vector<double>& values, double density, double& residual) {
        if (transposed) {
            basisTransposeProduct(values, r);
        } else {
            basisProduct(values, r);
        }
        load(r);
        if (transposed) {
            btran(v, density);
        } else {
            ftran(v, density);
        }
        // The solution is copied out of v because the products take plain vectors, and the next
        // load overwrites v.
        for (int i = 0; i < num_row; i++) y[i] = v.array[i];
        if (transposed) {
            basisTransposeProduct(y, check);
        } else {
            basisProduct(y, check);
        }
        residual = maxDiff(r, check);
        return maxDiff(y, values);
    };

    DebugCheckResult result = kCheckOk;
    for (bool transposed : {false, true}) {
        double residual = 0;
        const double error = solveProduct(transposed, x, 1.0, residual);
        result = reportInvertSolutionError(transposed, "random solution", error, residual, force);
    }
    if (level >= kHgDebugLevelExpensive) {
        std::vector<double> e(num_row, 0.0);
        for (bool transposed : {false, true}) {
            // The worst error over all unit vectors is kept, so a single bad column or row of the
            // inverse shows in the one line logged per direction.
            double inverse_error = 0, residual_error = 0;
            for (int i = 0; i < num_row; i++) {
                std::fill(e.begin(), e.end(), 0.0);
                e[i] = 1;
                double residual = 0;
                inverse_error = std::max(inverse_error, solveProduct(transposed, e, 0.0, residual));
                residual_error = std::max(residual_error, residual);
            }
            result = reportInvertSolutionError(transposed, "inverse", inverse_error, residual_error, force);
        }
    }
    return result;
}

DebugCheckResult SimplexNla::CheckNlaData(std::string message) const {
    const char* scale_text = scale_ ? "non-NULL" : "NULL";
    const HgLogOptions& log = options_->log_options;
    const HgSparseMatrix& a = lp_->a_matrix_;
    // Without scaling the factor must use the LP's own arrays, so addresses are compared and not
    // contents. A matrix whose vectors were reallocated after the factor got its pointers is
    // caught here even if its values are the same.
    if (!scale_) {
        const bool start_ok = factor_.matrix_start == a.start_.data();
        const bool index_ok = factor_.matrix_index == a.index_.data();
        const bool value_ok = factor_.matrix_value == a.value_.data();
        if (start_ok && index_ok && value_ok) return kCheckOk;
        hgUserLog(log, HgLogType::kError, "CheckNlaData: (%s) scale_ is %s lp_ - factor_ matrix pointer errors\n",
                  message.c_str(), scale_text);
        // The details are for the developer, on standard output.
        if (!start_ok)
            std::printf("a_matrix_.start_ pointer error: %p vs %p\n", static_cast<const void*>(factor_.matrix_start),
                        static_cast<const void*>(a.start_.data()));
        if (!index_ok) std::printf("a_matrix_.index pointer error\n");
        if (!value_ok) std::printf("a_matrix_.value pointer error\n");
        std::fflush(stdout);
        return kCheckLogicalError;
    }
    // With scaling the factor reads a separate scaled matrix, so the expected one is built by
    // scaling a copy; lp_ itself stays as it is. This copies the whole LP, which is costly for a
    // large model.
    HgLp check_lp = *lp_;
    check_lp.applyScale();
    const HgSparseMatrix& c = check_lp.a_matrix_;
    for (int j = 0; j <= lp_->num_col_; j++)
        if (c.start_[j] != factor_.matrix_start[j]) {
            hgUserLog(log, HgLogType::kError,
                      "CheckNlaData: (%s) scale_ is %s check_lp.a_matrix_.start_ != factor_Astart for col %d (%d != %d)\n",
                      message.c_str(), scale_text, j, c.start_[j], factor_.matrix_start[j]);
            return kCheckOk;
        }
    // The starts have been found equal by now, so this count of nonzeros holds for the factor's
    // arrays too and bounds the two loops below.
    const int num_nz = c.start_[lp_->num_col_];
    for (int el = 0; el < num_nz; el++)
        if (c.index_[el] != factor_.matrix_index[el]) {
            hgUserLog(log, HgLogType::kError,
                      "CheckNlaData: (%s) scale_ is %s check_lp.a_matrix_.index_ != factor_Aindex for el %d (%d != %d)\n",
                      message.c_str(), scale_text, el, c.index_[el], factor_.matrix_index[el]);
            return kCheckOk;
        }
    // Values are compared exactly, without a tolerance. Writing the test as a negated equality
    // makes a NaN on either side count as a difference.
    for (int el = 0; el < num_nz; el++)
        if (!(c.value_[el] == factor_.matrix_value[el])) {
            hgUserLog(log, HgLogType::kError,
                      "CheckNlaData: (%s) scale_ is %s check_lp.a_matrix_.value_ != factor_Avalue for el %d (%g != %g)\n",
                      message.c_str(), scale_text, el, c.value_[el], factor_.matrix_value[el]);
            return kCheckOk;
        }
    return kCheckOk;
}

namespace {

// Appends printf-style text to a report that goes to the log in one piece.
void appendText(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendText(std::string& out, const char* format, ...) {
    // Longer text is cut to 63 characters, so append one short field at a time.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    out += text;
}

// The developer prints of vectors go to standard output, closed by a line end.
void printReport(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

// Prints the values of all rows, ten to a line, for fewer than 26 rows. Larger vectors go to
// reportVector, the one place where offset has an effect.
void SimplexNla::reportArray(std::string message, int offset, const HVector& vector) const {
    const int num_row = lp_->num_row_;
    if (num_row >= 26) {
        reportVector(message, offset, vector);
        return;
    }
    std::string out = message;
    for (int i = 0; i < num_row; i++) {
        if (i > 0 && i % 10 == 0) out += "\n                                 ";
        appendText(out, "%11.4g ", vector.array[i]);
    }
    printReport(out);
}

// Picks the form by the number of entries: a distribution summary from 26 on, index and value
// pairs when the vector is sparse, and plain values when it is full.
void SimplexNla::reportVector(std::string message, int offset, const HVector& vector) const {
    const int num_row = lp_->num_row_;
    const int count = vector.count;
    const HgLogOptions& log = options_->log_options;
    if (count >= 26) {
        reportValueDistribution(&log, message, num_row, vector.array, false, "Unknown");
        std::printf("\n");
        std::fflush(stdout);
        return;
    }
    std::string out = message;
    if (count < num_row) {
        // Sorts a copy, since the vector is const and its index order must stay. A negative count,
        // which marks the list as unusable, is taken as zero and prints just the message.
        std::vector<int> sorted(vector.index.begin(), vector.index.begin() + std::max(0, count));
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < static_cast<int>(sorted.size()); k++) {
            if (k % 5 == 0) out += "\n";
            const int i = sorted[k];
            appendText(out, "[%4d ", i);
            // A nonzero offset adds a second number: row 7 with offset 100 shows 107 in
            // parentheses.
            if (offset) appendText(out, "(%4d)", offset + i);
            appendText(out, "%11.4g] ", vector.array[i]);
        }
    } else {
        for (int i = 0; i < num_row; i++) {
            if (i % 5 == 0) out += "\n";
            appendText(out, "%11.4g ", vector.array[i]);
        }
    }
    printReport(out);
}

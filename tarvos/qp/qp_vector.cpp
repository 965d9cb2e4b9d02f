/*
 * Kernels for a dense vector that carries a list of its possibly nonzero positions, and for
 * column-wise sparse matrices. Listed positions let clearing, dot products and copies skip the
 * rest of the array. Operations that add into arbitrary positions write the dense values first and
 * then rebuild the list with a scan, so the rule that an unlisted position holds exactly 0 is
 * restored before they return. Output vectors are cleared through their old list, so that rule
 * must also hold on entry.
 */
#include "tarvos/qp/qp_vector.h"

#include <cmath>

void QpWorkVector::clear() {
    for (int k = 0; k < num_nz; ++k) value[index[k]] = 0.0;
    num_nz = 0;
}

void QpWorkVector::rebuildIndex() {
    num_nz = 0;
    for (int i = 0; i < dim; ++i)
        if (value[i] != 0.0 || std::isnan(value[i])) index[num_nz++] = i;
}

double QpWorkVector::dot(const QpWorkVector& other) const {
    double sum = 0.0;
    for (int k = 0; k < num_nz; ++k) sum += value[index[k]] * other.value[index[k]];
    return sum;
}

// The list is rebuilt by a scan because the addition can fill positions that were unlisted and
// cancel others to 0.
void QpWorkVector::saxpy(double a, const QpWorkVector& x) {
    for (int k = 0; k < x.num_nz; ++k) value[x.index[k]] += a * x.value[x.index[k]];
    rebuildIndex();
}

void QpWorkVector::dropSmall() {
    int kept = 0;
    for (int k = 0; k < num_nz; ++k) {
        const int i = index[k];
        // A NaN fails this comparison and so stays listed. Compacting in place works because kept
        // never passes k.
        if (std::fabs(value[i]) <= 1e-14) {
            value[i] = 0.0;
        } else {
            index[kept++] = i;
        }
    }
    num_nz = kept;
}

QpWorkVector QpWorkVector::operator-() const {
    QpWorkVector out(static_cast<int>(value.size()));
    out.dim = dim;
    out.num_nz = num_nz;
    for (int k = 0; k < num_nz; ++k) {
        out.index[k] = index[k];
        out.value[index[k]] = -value[index[k]];
    }
    return out;
}

void QpWorkVector::assign(const QpWorkVector& other) {
    // Clearing comes first, while the old list is still known; otherwise old values outside
    // other's list would survive unlisted.
    clear();
    if (value.size() < other.value.size()) {
        value.assign(other.value.size(), 0.0);
        index.assign(other.index.size(), 0);
    }
    dim = other.dim;
    num_nz = other.num_nz;
    for (int k = 0; k < other.num_nz; ++k) {
        index[k] = other.index[k];
        value[other.index[k]] = other.value[other.index[k]];
    }
}

QpWorkVector& QpMatrixBase::multiply(const QpWorkVector& x, QpWorkVector& out) const {
    // The output is cleared before x is read, so the two must be different vectors.
    out.clear();
    for (int k = 0; k < x.num_nz; ++k) {
        const int j = x.index[k];
        const double xj = x.value[j];
        if (xj == 0.0) continue;  // a listed zero (an entry zeroed in place) adds nothing
        for (int el = start[j]; el < start[j + 1]; ++el) out.value[index[el]] += xj * value[el];
    }
    out.rebuildIndex();
    return out;
}

QpWorkVector& QpMatrixBase::multiplyTransposed(const QpWorkVector& x, QpWorkVector& out) const {
    out.clear();
    for (int i = 0; i < num_col; ++i) {
        double sum = 0.0;
        for (int el = start[i]; el < start[i + 1]; ++el) sum += value[el] * x.value[index[el]];
        out.value[i] = sum;
    }
    out.rebuildIndex();
    return out;
}

QpWorkVector QpMatrixBase::multiplyTransposed(const QpWorkVector& x) const {
    QpWorkVector out(num_col);
    multiplyTransposed(x, out);
    return out;
}

QpWorkVector& QpMatrixBase::extractColumn(int c, QpWorkVector& out) const {
    out.clear();
    // With num_col 3, constraint 5 is the unit vector at position 2.
    if (c >= num_col) {
        out.index[0] = c - num_col;
        out.value[c - num_col] = 1.0;
        out.num_nz = 1;
        return out;
    }
    int k = 0;
    for (int el = start[c]; el < start[c + 1]; ++el) {
        out.index[k++] = index[el];
        out.value[index[el]] = value[el];
    }
    out.num_nz = start[c + 1] - start[c];
    return out;
}

QpWorkVector QpMatrixBase::extractColumn(int c) const {
    QpWorkVector out(num_row);
    extractColumn(c, out);
    return out;
}

void transposeQpMatrix(const QpMatrixBase& mat, QpMatrixBase& out) {
    std::vector<int> count(mat.num_row + 1, 0);
    const int nnz = mat.start[mat.num_col];
    for (int el = 0; el < nnz; ++el) ++count[mat.index[el]];
    out.num_col = mat.num_row;
    out.num_row = mat.num_col;
    out.start.assign(mat.num_row + 1, 0);
    // Row counts 2, 0, 1 give starts 0, 2, 2, 3; an empty row gets an empty range.
    for (int r = 0; r < mat.num_row; ++r) out.start[r + 1] = out.start[r] + count[r];
    out.index.assign(nnz, 0);
    out.value.assign(nnz, 0.0);
    // Next free slot of each row. Columns are visited in ascending order, which is what sorts the
    // entries within a row.
    std::vector<int> fill(out.start.begin(), out.start.end() - 1);
    for (int j = 0; j < mat.num_col; ++j) {
        for (int el = mat.start[j]; el < mat.start[j + 1]; ++el) {
            const int r = mat.index[el];
            out.index[fill[r]] = j;
            out.value[fill[r]] = mat.value[el];
            ++fill[r];
        }
    }
}

void QpMatrix::ensureTranspose() {
    // The flag is not set here, so calls repeat the transposition until the caller sets it.
    if (has_transpose) return;
    transposeQpMatrix(mat, transposed);
}

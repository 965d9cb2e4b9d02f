#pragma once
// The active-set QP solver's own linear algebra: a dense vector with a list of
// its nonzero positions, and a column-wise sparse matrix with an optional
// transposed copy.
#include <cstdint>
#include <vector>

// Dense values with the list of positions that may be nonzero.
// Invariant: a position that is not listed holds exactly 0.
struct QpWorkVector {
    int num_nz = 0;              // valid entries of index
    int dim = 0;                 // logical dimension
    std::vector<int> index;      // constructed dimension; the first num_nz are listed positions
    std::vector<double> value;   // constructed dimension, dense values

    QpWorkVector() = default;
    explicit QpWorkVector(int n) : num_nz(0), dim(n), index(n, 0), value(n, 0.0) {}

    double& operator[](int i) { return value[i]; }
    double operator[](int i) const { return value[i]; }

    // Zero the listed positions and empty the list.
    void clear();
    // List every position 0 .. dim-1 whose value is not exactly 0 (NaN included).
    void rebuildIndex();
    // Sum over this vector's list of this[i] * other[i].
    double dot(const QpWorkVector& other) const;
    // this[i] += a * x[i] over x's list, then the list is rebuilt.
    void saxpy(double a, const QpWorkVector& x);
    // Unlist and zero every position of magnitude <= 1e-14.
    void dropSmall();
    // The same list with negated values.
    QpWorkVector operator-() const;
    // Copy of dim, list and values of other into this (same capacity or larger).
    void assign(const QpWorkVector& other);
};

// Column-wise sparse matrix: column j holds the entries start[j] .. start[j+1]-1.
struct QpMatrixBase {
    int num_row = 0;
    int num_col = 0;
    std::vector<int> start{0};   // num_col + 1
    std::vector<int> index;      // row of each entry
    std::vector<double> value;   // value of each entry

    // out := M x (x of dimension num_col, out of dimension num_row).
    QpWorkVector& multiply(const QpWorkVector& x, QpWorkVector& out) const;
    // out := M' x, reading x densely (x of dimension num_row, out of dimension num_col).
    QpWorkVector& multiplyTransposed(const QpWorkVector& x, QpWorkVector& out) const;
    QpWorkVector multiplyTransposed(const QpWorkVector& x) const;
    // The normal of constraint c when this is the transposed constraint matrix:
    // column c for c < num_col, else the unit vector at c - num_col.
    QpWorkVector& extractColumn(int c, QpWorkVector& out) const;
    QpWorkVector extractColumn(int c) const;
};

struct QpMatrix {
    QpMatrixBase transposed;     // num_row and num_col swapped; valid when has_transpose
    bool has_transpose = false;
    QpMatrixBase mat;            // the matrix itself, column-wise

    // Builds transposed from mat when has_transpose is false; the caller sets the flag.
    void ensureTranspose();
};

// Row-by-row transpose of a column-wise matrix (rows in ascending column order).
void transposeQpMatrix(const QpMatrixBase& mat, QpMatrixBase& out);

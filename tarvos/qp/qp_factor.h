#pragma once
// Dense Cholesky factor L L' = Z'QZ of the reduced Hessian, column-major with
// leading dimension capacity: entry (r, c) at c * capacity + r, r >= c.
// Grows by one row and column when a constraint is dropped, shrinks by Givens
// rotations when one is added, and is recomputed from scratch on demand.
#include <vector>

#include "tarvos/qp/qp_basis.h"

class QpReducedHessianFactor {
public:
    QpReducedHessianFactor(QpRuntime& rt, QpBasis& b, int32_t initial_capacity);

    void resize(int32_t new_capacity);
    void recompute();
    void solveLower(QpWorkVector& v);
    void solveLowerTransposed(QpWorkVector& v);
    bool grow(const QpWorkVector& l, double curvature);
    void shrink(const QpWorkVector& d, int32_t position, bool entering_was_nonactive);
    double density() const;

    double& at(int32_t r, int32_t c) { return L[static_cast<size_t>(c) * capacity + r]; }
    double at(int32_t r, int32_t c) const { return L[static_cast<size_t>(c) * capacity + r]; }

    bool up_to_date = false;
    bool not_positive_definite = false;  // the last recomputation met a pivot <= 0 or not finite
    int32_t num_shrinks = 0;       // shrinks since the last recomputation
    QpRuntime& runtime;
    QpBasis& basis;
    int32_t dim = 0;               // current order of L
    int32_t capacity = 0;          // leading dimension
    std::vector<double> L;         // capacity^2 entries

private:
    void rotate(int32_t row, int32_t pivot_col, int32_t other_col, int32_t k);
    QpWorkVector column_;          // num_var scratch of the recomputation
    std::vector<double> moved_column_;  // size capacity: the column a shrink moves to the end
};

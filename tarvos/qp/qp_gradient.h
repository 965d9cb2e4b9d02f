#pragma once
// Lazily refreshed vectors of the active-set iteration: the gradient Qx + c,
// the multiplier estimates lambda = B^-1 g (by basis position) and the reduced
// gradient Z'g (by place in the nonactive list).
#include "tarvos/qp/qp_basis.h"
#include "tarvos/qp/qp_records.h"

class QpGradient {
public:
    explicit QpGradient(QpRuntime& rt) : runtime(rt), gradient(rt.instance.num_var) {}
    void recompute() {
        runtime.instance.Q.mat.multiplyTransposed(runtime.primal, gradient);
        const QpWorkVector& c = runtime.instance.c;
        for (int k = 0; k < c.num_nz; ++k) gradient.value[c.index[k]] += c.value[c.index[k]];
        gradient.rebuildIndex();
        num_updates = 0;
        up_to_date = true;
    }
    QpWorkVector& get() {
        if (!up_to_date || num_updates >= runtime.settings.recompute_frequency) recompute();
        return gradient;
    }
    void update(const QpWorkVector& Qp, double step) {
        gradient.saxpy(step, Qp);
        ++num_updates;
    }

    QpRuntime& runtime;
    QpWorkVector gradient;    // num_var
    bool up_to_date = false;
    int32_t num_updates = 0;  // incremental updates since the last recomputation
};

class QpReducedCosts {
public:
    QpReducedCosts(QpBasis& b, QpGradient& g) : basis(b), gradient(g), values(b.runtime.instance.num_var) {}
    void recompute() {
        basis.ftran(gradient.get(), values, false, -1);
        up_to_date = true;
    }
    QpWorkVector& get() {
        if (!up_to_date) recompute();
        return values;
    }

    QpBasis& basis;
    QpGradient& gradient;
    QpWorkVector values;      // num_var, by basis position
    bool up_to_date = false;
};

class QpReducedGradient {
public:
    QpReducedGradient(QpBasis& b, QpGradient& g) : values(b.runtime.instance.num_var), gradient(g), basis(b) {}
    void recompute() {
        values.dim = basis.numNonactive();
        basis.reducedCoordinates(gradient.get(), values, false, -1);
        up_to_date = true;
    }
    QpWorkVector& get() {
        if (!up_to_date) recompute();
        return values;
    }

    QpWorkVector values;      // capacity num_var, dim = nullspace dimension
    bool up_to_date = false;
    QpGradient& gradient;
    QpBasis& basis;
};

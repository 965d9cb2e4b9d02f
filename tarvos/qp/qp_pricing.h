#pragma once
// Pricing rules of the active-set QP method: which active constraint to drop
// at a stationary point, judged by its multiplier estimate lambda = B^-1 g.
// A constraint at its lower bound (status 1) is a candidate when lambda < 0,
// one at its upper bound (status 2) when lambda > 0.
#include <memory>
#include <vector>

#include "tarvos/qp/qp_basis.h"
#include "tarvos/qp/qp_gradient.h"

class Pricing {
public:
    Pricing(QpRuntime& rt, QpBasis& b, QpReducedCosts& rc) : runtime(rt), basis(b), reduced_costs(rc) {}
    virtual int32_t price(const QpWorkVector& x, const QpWorkVector& gradient) = 0;
    virtual void updateWeights(const QpWorkVector& aq, const QpWorkVector& ep, int32_t leaving,
                               int32_t entering) = 0;
    virtual void recomputeWeights() = 0;
    virtual ~Pricing() = default;

    QpRuntime& runtime;
    QpBasis& basis;
    QpReducedCosts& reduced_costs;

protected:
    QpWorkVector& refreshedReducedCosts();
};

class DantzigPricing : public Pricing {
public:
    using Pricing::Pricing;
    int32_t price(const QpWorkVector& x, const QpWorkVector& gradient) override;
    void updateWeights(const QpWorkVector&, const QpWorkVector&, int32_t, int32_t) override {}
    void recomputeWeights() override {}
    int32_t selectDropCandidate(const QpWorkVector& lambda);
};

class SteepestEdgePricing : public Pricing {
public:
    SteepestEdgePricing(QpRuntime& rt, QpBasis& b, QpReducedCosts& rc);
    int32_t price(const QpWorkVector& x, const QpWorkVector& gradient) override;
    void updateWeights(const QpWorkVector& aq, const QpWorkVector& ep, int32_t leaving, int32_t entering) override;
    void recomputeWeights() override { computeExactWeights(); }
    int32_t selectDropCandidate(const QpWorkVector& lambda);
    void computeExactWeights();

    std::vector<double> weights;  // num_var, by basis position

private:
    QpWorkVector delta_;          // num_var: B^-1 ep of the weight update
};

class DevexPricing : public SteepestEdgePricing {
public:
    using SteepestEdgePricing::SteepestEdgePricing;
    void updateWeights(const QpWorkVector& aq, const QpWorkVector& ep, int32_t leaving, int32_t entering) override;
    void recomputeWeights() override {}
};

std::unique_ptr<Pricing> createPricing(QpRuntime& runtime, QpBasis& basis, QpReducedCosts& reduced_costs);

/*
 * Chooses which active constraint to release and maintains the weights that scale the choice. A
 * price call refreshes the shared multipliers if they are stale, then scans the active list for
 * one whose sign allows release. Dantzig ranks by size alone, while steepest edge and Devex share
 * a scan that divides the squared multiplier by a weight per basis position. The weight updates
 * read the leaving constraint's position, so they must run before the basis drops it.
 */
#include "tarvos/qp/qp_pricing.h"

#include <cmath>
#include <cstdio>

// Whatever changes the gradient or the basis has to clear up_to_date, or pricing goes on reading
// old multipliers.
QpWorkVector& Pricing::refreshedReducedCosts() {
    if (!reduced_costs.up_to_date) {
        QpWorkVector& g = reduced_costs.gradient.get();
        basis.ftran(g, reduced_costs.values, false, -1);
        reduced_costs.up_to_date = true;
    }
    return reduced_costs.values;
}

int32_t DantzigPricing::price(const QpWorkVector&, const QpWorkVector&) {
    return selectDropCandidate(refreshedReducedCosts());
}

int32_t DantzigPricing::selectDropCandidate(const QpWorkVector& lambda) {
    double best = 0.0;
    int32_t choice = -1;
    for (int32_t c : basis.active_list) {
        const int32_t p = basis.position_of[c];
        if (p < 0) {
            qpLog(runtime.settings, HgLogType::kError, "error\n");
            continue;
        }
        const double l = lambda.value[p];
        const int32_t s = basis.status_map[c];
        if (s == 1 && -l > best) {
            best = -l;
            choice = c;
        } else if (s == 2 && l > best) {
            best = l;
            choice = c;
        }
    }
    // The tolerance is applied once to the winner, which suffices because best is the multiplier's
    // own size; -1 means no candidate.
    if (best <= runtime.settings.multiplier_tolerance) return -1;
    return choice;
}

SteepestEdgePricing::SteepestEdgePricing(QpRuntime& rt, QpBasis& b, QpReducedCosts& rc)
    : Pricing(rt, b, rc), weights(rt.instance.num_var, 1.0), delta_(rt.instance.num_var) {}

int32_t SteepestEdgePricing::price(const QpWorkVector&, const QpWorkVector&) {
    return selectDropCandidate(refreshedReducedCosts());
}

// With multipliers -4 and -3 at lower bounds and weights 16 and 4, the scores are 1 and 2.25, so
// the smaller multiplier wins.
int32_t SteepestEdgePricing::selectDropCandidate(const QpWorkVector& lambda) {
    double best = 0.0;
    int32_t choice = -1;
    const double t = runtime.settings.multiplier_tolerance;
    for (int32_t c : basis.active_list) {
        const int32_t p = basis.position_of[c];
        if (p < 0) {
            qpLog(runtime.settings, HgLogType::kError, "error\n");
            continue;
        }
        const double l = lambda.value[p];
        const int32_t s = basis.status_map[c];
        const double score = l * l / weights[p];
        // The tolerance is tested per candidate here, since a negligible multiplier over a tiny
        // weight could otherwise outscore a real one.
        if (score > best && std::fabs(l) > t && ((s == 1 && -l > 0) || (s == 2 && l > 0))) {
            best = score;
            choice = c;
        }
    }
    return choice;
}

// Sets weight i to the squared norm of row i of B^-1, at the cost of one btran per variable.
void SteepestEdgePricing::computeExactWeights() {
    const int n = runtime.instance.num_var;
    QpWorkVector unit(n);
    for (int i = 0; i < n; ++i) {
        unit.clear();
        unit.index[0] = i;
        unit.value[i] = 1.0;
        unit.num_nz = 1;
        QpWorkVector r = basis.btran(unit);
        double w = 0.0;
        for (int k = 0; k < r.num_nz; ++k) w += r.value[r.index[k]] * r.value[r.index[k]];
        weights[i] = w;
    }
}

void SteepestEdgePricing::updateWeights(const QpWorkVector& aq, const QpWorkVector& ep, int32_t leaving,
                                        int32_t) {
    const int n = runtime.instance.num_var;
    const int p = basis.position_of[leaving];
    const double alpha = aq.value[p];
    // tau = B^-1 ep: entry i is the inner product of rows i and p of B^-1,
    // which the update of row i's weight needs (w_i - 2 (aq_i/alpha) tau_i + ...).
    basis.ftran(ep, delta_, false, -1);
    const double eta = ep.dot(ep);
    for (int i = 0; i < n; ++i) {
        if (i == p) continue;
        const double ratio = aq.value[i] / alpha;
        weights[i] = weights[i] - 2.0 * ratio * delta_.value[i] + ratio * ratio * eta;
    }
    // Row p of the new inverse is the old one divided by alpha, hence its squared norm by alpha
    // squared.
    weights[p] = eta / (alpha * alpha);
}

void DevexPricing::updateWeights(const QpWorkVector& aq, const QpWorkVector&, int32_t leaving, int32_t) {
    const int n = runtime.instance.num_var;
    const int p = basis.position_of[leaving];
    // Saved first because the loop overwrites weights[p] while later positions still need the old
    // value.
    const double wp = weights[p];
    const double alpha = aq.value[p];
    const double alpha2 = alpha * alpha;
    for (int i = 0; i < n; ++i) {
        if (i == p) {
            weights[i] = wp / alpha2;
        } else {
            weights[i] = weights[i] + (aq.value[i] * aq.value[i] / alpha2) * wp * wp;
        }
        // A weight that outgrows 1e7 restarts at 1, the value all weights start from.
        if (weights[i] > 1e7) weights[i] = 1.0;
    }
}

// Only steepest edge pays for exact starting weights; a setting outside 0 to 2 yields nullptr.
std::unique_ptr<Pricing> createPricing(QpRuntime& runtime, QpBasis& basis, QpReducedCosts& reduced_costs) {
    switch (runtime.settings.pricing) {
        case 0: {
            auto rule = std::make_unique<SteepestEdgePricing>(runtime, basis, reduced_costs);
            rule->computeExactWeights();
            return rule;
        }
        case 1:
            return std::make_unique<DantzigPricing>(runtime, basis, reduced_costs);
        case 2:
            return std::make_unique<DevexPricing>(runtime, basis, reduced_costs);
        default:
            return nullptr;
    }
}

#pragma once
// Bounds on linear sums: for each sum the smallest and largest value it can
// take given bounds on its variables, kept term by term. Infinite
// contributions are counted, finite ones summed in double-double, so that a
// total and a residual with one term left out are available in O(1).
//
// Two bound views exist per variable: the own bounds and the implied bounds
// with the index of the sum they came from. The tight bound of a variable as
// seen from sum i is the tighter of both, except that a sum never uses an
// implied bound whose origin is itself.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tarvos/base/hg_numerics.h"

class HgActivityBounds {
public:
    void bind(const std::vector<double>* lower, const std::vector<double>* upper,
              const std::vector<double>* implLower, const std::vector<double>* implUpper,
              const std::vector<int>* implLowerOrigin, const std::vector<int>* implUpperOrigin) {
        lower_ = lower;
        upper_ = upper;
        implLower_ = implLower;
        implUpper_ = implUpper;
        implLowerOrigin_ = implLowerOrigin;
        implUpperOrigin_ = implUpperOrigin;
    }

    void resizeSums(int n) {
        minSum.resize(n);
        maxSum.resize(n);
        ownMinSum.resize(n);
        ownMaxSum.resize(n);
        minInfCount.resize(n, 0);
        maxInfCount.resize(n, 0);
        ownMinInfCount.resize(n, 0);
        ownMaxInfCount.resize(n, 0);
    }
    int numSums() const { return static_cast<int>(minSum.size()); }

    double tightLower(int i, int v) const {
        double l = (*lower_)[v];
        if ((*implLowerOrigin_)[v] == i) return l;
        return std::max(l, (*implLower_)[v]);
    }
    double tightUpper(int i, int v) const {
        double u = (*upper_)[v];
        if ((*implUpperOrigin_)[v] == i) return u;
        return std::min(u, (*implUpper_)[v]);
    }

    void addTerm(int i, int v, double a) { term<1>(i, v, a); }
    // While no variable has an implied bound, the tight bounds are the own
    // bounds and the tight sums equal the own sums: a fill adds each term to
    // the own sums alone and then copies them (the same operations in the
    // same order as adding every term to all four sums).
    __attribute__((always_inline)) void addOwnTerm(int i, int v, double a) {
        const double l = (*lower_)[v], u = (*upper_)[v];
        put<1>(ownMinSum[i], ownMinInfCount[i], a > 0 ? l : u, a);
        put<1>(ownMaxSum[i], ownMaxInfCount[i], a > 0 ? u : l, a);
    }
    // The own sums and bounds as raw arrays, for a fill that adds many
    // terms: add is addOwnTerm without reading the containers each time.
    struct OwnFill {
        const double* lower;
        const double* upper;
        HgDoubleDouble* minSum;
        HgDoubleDouble* maxSum;
        int* minInfCount;
        int* maxInfCount;
        __attribute__((always_inline)) void add(int i, int v, double a) const {
            const double l = lower[v], u = upper[v];
            put<1>(minSum[i], minInfCount[i], a > 0 ? l : u, a);
            put<1>(maxSum[i], maxInfCount[i], a > 0 ? u : l, a);
        }
    };
    // add without the terms whose bound is 0: those add +-0, which leaves a
    // sum as it is as long as it is finite and neither of its parts is -0.
    // From +0 sums of finite terms never reach -0 in either part (x + y is
    // -0 only for -0 + -0, the error of a two-sum only if its first operand
    // is -0), so a fill of fresh sums that ends with every sum finite
    // (ownSumsFinite) has added the same as add would have.
    struct OwnFillSkippingZeros : OwnFill {
        __attribute__((always_inline)) void add(int i, int v, double a) const {
            const double l = lower[v], u = upper[v];
            const double low = a > 0 ? l : u, high = a > 0 ? u : l;
            if (std::isinf(low))
                ++minInfCount[i];
            else if (low != 0)
                minSum[i] += a * low;
            if (std::isinf(high))
                ++maxInfCount[i];
            else if (high != 0)
                maxSum[i] += a * high;
        }
    };
    bool ownSumsFinite() const {
        for (const auto* sums : {&ownMinSum, &ownMaxSum})
            for (const HgDoubleDouble& x : *sums)
                if (!std::isfinite(x.hi) || !std::isfinite(x.lo)) return false;
        return true;
    }
    OwnFill ownFill() {
        return {lower_->data(), upper_->data(), ownMinSum.data(), ownMaxSum.data(), ownMinInfCount.data(),
                ownMaxInfCount.data()};
    }
    void copyOwnToTight() {
        minSum = ownMinSum;
        maxSum = ownMaxSum;
        minInfCount = ownMinInfCount;
        maxInfCount = ownMaxInfCount;
    }
    // Whether no variable has an implied bound (every tight bound is the own one).
    bool noImpliedBounds() const {
        for (double x : *implLower_)
            if (x != -kInf) return false;
        for (double x : *implUpper_)
            if (x != kInf) return false;
        return true;
    }
    void removeTerm(int i, int v, double a) { term<-1>(i, v, a); }

    // Called once per entry of a variable whose own bound moved: inline.
    void varUpperChanged(int i, int v, double a, double oldUpper) {
        const double cur = (*upper_)[v];
        double oldTight, newTight;
        if ((*implUpperOrigin_)[v] == i) {
            oldTight = oldUpper;
            newTight = cur;
        } else {
            oldTight = std::min(oldUpper, (*implUpper_)[v]);
            newTight = std::min(cur, (*implUpper_)[v]);
        }
        HgDoubleDouble& tsum = a > 0 ? maxSum[i] : minSum[i];
        int& tcount = a > 0 ? maxInfCount[i] : minInfCount[i];
        if (oldTight != newTight) {
            put(tsum, tcount, oldTight, a, -1);
            put(tsum, tcount, newTight, a, 1);
        }
        HgDoubleDouble& osum = a > 0 ? ownMaxSum[i] : ownMinSum[i];
        int& ocount = a > 0 ? ownMaxInfCount[i] : ownMinInfCount[i];
        put(osum, ocount, oldUpper, a, -1);
        put(osum, ocount, cur, a, 1);
    }
    void varLowerChanged(int i, int v, double a, double oldLower) {
        const double cur = (*lower_)[v];
        double oldTight, newTight;
        if ((*implLowerOrigin_)[v] == i) {
            oldTight = oldLower;
            newTight = cur;
        } else {
            oldTight = std::max(oldLower, (*implLower_)[v]);
            newTight = std::max(cur, (*implLower_)[v]);
        }
        HgDoubleDouble& tsum = a > 0 ? minSum[i] : maxSum[i];
        int& tcount = a > 0 ? minInfCount[i] : maxInfCount[i];
        if (oldTight != newTight) {
            put(tsum, tcount, oldTight, a, -1);
            put(tsum, tcount, newTight, a, 1);
        }
        HgDoubleDouble& osum = a > 0 ? ownMinSum[i] : ownMaxSum[i];
        int& ocount = a > 0 ? ownMinInfCount[i] : ownMaxInfCount[i];
        put(osum, ocount, oldLower, a, -1);
        put(osum, ocount, cur, a, 1);
    }

    // An implied bound of one variable moved: its sums follow one by one.
    // The variable's bounds are read once for all of them (change), then
    // each sum applies it.
    struct ImpliedChange {
        double own;       // the variable's own bound
        double newTight;  // the tight bound in a sum that is no origin
        double oldTight;  // the same before the change
        int newOrigin, oldOrigin;
        // in a sum that is no origin: whether the tight bound moved, and
        // whether it was and is infinite
        bool moved, oldInf, newInf;
    };
    static ImpliedChange impliedChange(double own, double newTight, double oldTight, int newOrigin, int oldOrigin) {
        return {own,       newTight,           oldTight, newOrigin, oldOrigin, newTight != oldTight, std::isinf(oldTight),
                std::isinf(newTight)};
    }
    ImpliedChange impliedUpperChange(int v, double oldImplied, int oldOrigin) const {
        const double own = (*upper_)[v];
        return impliedChange(own, std::min(own, (*implUpper_)[v]), std::min(own, oldImplied), (*implUpperOrigin_)[v],
                             oldOrigin);
    }
    ImpliedChange impliedLowerChange(int v, double oldImplied, int oldOrigin) const {
        const double own = (*lower_)[v];
        return impliedChange(own, std::max(own, (*implLower_)[v]), std::max(own, oldImplied), (*implLowerOrigin_)[v],
                             oldOrigin);
    }
    void applyImpliedUpperChange(int i, double a, const ImpliedChange& c) {
        if (i != c.newOrigin && i != c.oldOrigin) {
            if (c.moved) replaceTight(a > 0 ? maxSum[i] : minSum[i], a > 0 ? maxInfCount[i] : minInfCount[i], a, c);
            return;
        }
        const double newTight = c.newOrigin == i ? c.own : c.newTight;
        const double oldTight = c.oldOrigin == i ? c.own : c.oldTight;
        if (newTight == oldTight) return;
        HgDoubleDouble& tsum = a > 0 ? maxSum[i] : minSum[i];
        int& tcount = a > 0 ? maxInfCount[i] : minInfCount[i];
        put(tsum, tcount, oldTight, a, -1);
        put(tsum, tcount, newTight, a, 1);
    }
    void applyImpliedLowerChange(int i, double a, const ImpliedChange& c) {
        if (i != c.newOrigin && i != c.oldOrigin) {
            if (c.moved) replaceTight(a > 0 ? minSum[i] : maxSum[i], a > 0 ? minInfCount[i] : maxInfCount[i], a, c);
            return;
        }
        const double newTight = c.newOrigin == i ? c.own : c.newTight;
        const double oldTight = c.oldOrigin == i ? c.own : c.oldTight;
        if (newTight == oldTight) return;
        HgDoubleDouble& tsum = a > 0 ? minSum[i] : maxSum[i];
        int& tcount = a > 0 ? minInfCount[i] : maxInfCount[i];
        put(tsum, tcount, oldTight, a, -1);
        put(tsum, tcount, newTight, a, 1);
    }

    double minActivity(int i) const { return minInfCount[i] != 0 ? -kInf : minSum[i].value(); }
    double maxActivity(int i) const { return maxInfCount[i] != 0 ? kInf : maxSum[i].value(); }
    double ownMinActivity(int i) const { return ownMinInfCount[i] != 0 ? -kInf : ownMinSum[i].value(); }
    double ownMaxActivity(int i) const { return ownMaxInfCount[i] != 0 ? kInf : ownMaxSum[i].value(); }

    double residualMinActivity(int i, int v, double a) const {
        return residual(minSum[i], minInfCount[i], a > 0 ? tightLower(i, v) : tightUpper(i, v), a, -1);
    }
    double residualMaxActivity(int i, int v, double a) const {
        return residual(maxSum[i], maxInfCount[i], a > 0 ? tightUpper(i, v) : tightLower(i, v), a, 1);
    }
    double residualOwnMinActivity(int i, int v, double a) const {
        return residual(ownMinSum[i], ownMinInfCount[i], a > 0 ? (*lower_)[v] : (*upper_)[v], a, -1);
    }
    double residualOwnMaxActivity(int i, int v, double a) const {
        return residual(ownMaxSum[i], ownMaxInfCount[i], a > 0 ? (*upper_)[v] : (*lower_)[v], a, 1);
    }

    void rescaleSum(int i, double s);
    // Keeps the sums of old index i at newIndex[i] (-1: dropped); newIndex ascending.
    void compact(const std::vector<int>& newIndex, int newCount);

    std::vector<HgDoubleDouble> minSum, maxSum, ownMinSum, ownMaxSum;
    std::vector<int> minInfCount, maxInfCount, ownMinInfCount, ownMaxInfCount;

private:
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    // sign +1 adds, -1 removes
    template <int sign>
    void term(int i, int v, double a) {
        const double L = tightLower(i, v), U = tightUpper(i, v);
        const double l = (*lower_)[v], u = (*upper_)[v];
        if (a > 0) {
            put<sign>(minSum[i], minInfCount[i], L, a);
            put<sign>(maxSum[i], maxInfCount[i], U, a);
            put<sign>(ownMinSum[i], ownMinInfCount[i], l, a);
            put<sign>(ownMaxSum[i], ownMaxInfCount[i], u, a);
        } else {
            put<sign>(minSum[i], minInfCount[i], U, a);
            put<sign>(maxSum[i], maxInfCount[i], L, a);
            put<sign>(ownMinSum[i], ownMinInfCount[i], u, a);
            put<sign>(ownMaxSum[i], ownMaxInfCount[i], l, a);
        }
    }
    // Multiplying by +-1 is exact, so the negation below is the same value.
    template <int sign>
    static void put(HgDoubleDouble& sum, int& count, double bound, double a) {
        if (std::isinf(bound))
            count += sign;
        else
            sum += sign > 0 ? a * bound : -(a * bound);
    }
    static void put(HgDoubleDouble& sum, int& count, double bound, double a, int sign) {
        if (sign > 0)
            put<1>(sum, count, bound, a);
        else
            put<-1>(sum, count, bound, a);
    }
    // The two puts of a moved tight bound in a sum that is no origin, the
    // bounds' infinity known beforehand.
    __attribute__((always_inline)) static void replaceTight(HgDoubleDouble& sum, int& count, double a,
                                                            const ImpliedChange& c) {
        if (c.oldInf)
            --count;
        else
            sum += -(a * c.oldTight);
        if (c.newInf)
            ++count;
        else
            sum += a * c.newTight;
    }
    // direction -1: minimum (infinite contribution is -inf), +1: maximum
    static double residual(const HgDoubleDouble& sum, int count, double bound, double a, int direction) {
        const double inf = direction * kInf;
        if (count != 0) {
            if (count == 1 && std::isinf(bound)) return sum.value();
            return inf;
        }
        if (std::isinf(bound)) return sum.value();
        HgDoubleDouble r(sum.hi);
        r -= a * bound;
        r += sum.lo;
        return r.value();
    }

    const std::vector<double>* lower_ = nullptr;
    const std::vector<double>* upper_ = nullptr;
    const std::vector<double>* implLower_ = nullptr;
    const std::vector<double>* implUpper_ = nullptr;
    const std::vector<int>* implLowerOrigin_ = nullptr;
    const std::vector<int>* implUpperOrigin_ = nullptr;
};

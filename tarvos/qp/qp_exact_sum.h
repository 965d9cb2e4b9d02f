// Exact sums of products of doubles for the QP solver's checks.
//
// Each product a*b is split into two doubles (p = fl(a*b), e = fma(a, b, -p),
// p + e = a*b exactly) and the parts are summed into a nonoverlapping
// expansion by two-sum without loss, so the expansion holds the sum exactly;
// its largest part carries the sign, and the parts summed from the smallest
// give the sum rounded (within one unit in the last place). A product of
// three doubles is split twice (four parts). Products that overflow or
// underflow are not exact: the sum is then marked inexact.
#pragma once

#include <cmath>
#include <vector>

class ExactSum {
public:
    void clear() {
        parts_.clear();
        inexact_ = false;
    }
    void addProduct(double a, double b) {
        const double p = a * b;
        if (p == 0.0) {
            if (a != 0.0 && b != 0.0) inexact_ = true;  // underflow
            return;
        }
        if (!std::isfinite(p) || std::fabs(p) < 1e-290) inexact_ = true;
        add(p);
        const double e = std::fma(a, b, -p);
        if (e != 0.0) add(e);
    }
    // a * b * c exactly: (p + e) * c with p + e = a * b.
    void addProduct(double a, double b, double c) {
        const double p = a * b;
        if (p == 0.0) {
            if (a != 0.0 && b != 0.0) inexact_ = true;
            return;
        }
        if (!std::isfinite(p) || std::fabs(p) < 1e-290) inexact_ = true;
        const double e = std::fma(a, b, -p);
        addProduct(p, c);
        if (e != 0.0) addProduct(e, c);
    }
    // 1 positive, -1 negative, 0 zero, 2 unknown (an inexact part).
    int sign() const {
        if (inexact_) return 2;
        return parts_.empty() ? 0 : parts_.back() > 0 ? 1 : -1;
    }
    bool exact() const { return !inexact_; }
    // The sum rounded: the parts added from the smallest.
    double value() const {
        double s = 0.0;
        for (double part : parts_) s += part;
        return s;
    }

private:
    void add(double x) {
        // grow the expansion by x, dropping zero parts
        size_t k = 0;
        double q = x;
        for (size_t i = 0; i < parts_.size(); ++i) {
            const double e = parts_[i];
            const double s = q + e;
            const double bv = s - q;
            const double err = (q - (s - bv)) + (e - bv);
            if (err != 0.0) parts_[k++] = err;
            q = s;
        }
        parts_.resize(k);
        if (q != 0.0) parts_.push_back(q);
    }
    std::vector<double> parts_;  // nonoverlapping, increasing magnitude
    bool inexact_ = false;       // a product overflowed or underflowed
};

/*
 * Builds small integer models, solves them by brute force and measures points against them,
 * without calling a solver. A DenseMip, written by hand or drawn by randomMip, goes through toLp
 * to become solver input and through enumerate to give a reference objective. check then measures
 * a point on the HgLp itself. Enumeration time grows with the product of the column domain sizes,
 * so models must stay small.
 */
#pragma once
// Small MIPs for the tests: dense builders, an enumeration of the integer
// points of bounded pure-integer models, and an independent check of a
// point against a model (bounds, integrality, rows, objective).
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"

namespace mip_test {

constexpr double kInf = std::numeric_limits<double>::infinity();

// cost, lower, upper and integer run parallel, one entry per column, and each row holds a
// coefficient for each column, zeros included. A negative sense maximizes.
struct DenseMip {
    std::string name;
    int sense = 1;
    std::vector<double> cost, lower, upper;
    std::vector<std::vector<double>> rows;
    std::vector<double> row_lower, row_upper;
    std::vector<int> integer;  // 1 integer, 0 continuous
};

inline HgLp toLp(const DenseMip& d) {
    HgLp lp;
    const int n = static_cast<int>(d.cost.size()), m = static_cast<int>(d.rows.size());
    lp.num_col_ = n;
    lp.num_row_ = m;
    lp.col_cost_ = d.cost;
    lp.col_lower_ = d.lower;
    lp.col_upper_ = d.upper;
    lp.row_lower_ = d.row_lower;
    lp.row_upper_ = d.row_upper;
    lp.sense_ = d.sense < 0 ? ObjSense::kMaximize : ObjSense::kMinimize;
    lp.model_name_ = d.name;
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = n;
    lp.a_matrix_.num_row_ = m;
    lp.a_matrix_.start_.assign(1, 0);
    lp.a_matrix_.index_.clear();
    lp.a_matrix_.value_.clear();
    // Compresses column by column, dropping zeros; start_ gains the running entry count after each
    // column. Rows {1,0} and {2,3} give start_ 0,2,3, index_ 0,1,1 and value_ 1,2,3.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i)
            if (d.rows[i][j] != 0) {
                lp.a_matrix_.index_.push_back(i);
                lp.a_matrix_.value_.push_back(d.rows[i][j]);
            }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    lp.integrality_.resize(n);
    for (int j = 0; j < n; ++j) lp.integrality_[j] = d.integer[j] ? HgVarType::kInteger : HgVarType::kContinuous;
    return lp;
}

// Calls f(x, objective) for every feasible integer point of a bounded
// pure-integer model.
template <class F>
void forEachFeasiblePoint(const DenseMip& d, F&& f) {
    const int n = static_cast<int>(d.cost.size());
    std::vector<double> x(d.lower);
    for (int j = 0; j < n; ++j) x[j] = std::ceil(d.lower[j]);
    for (;;) {
        bool ok = true;
        for (std::size_t i = 0; i < d.rows.size() && ok; ++i) {
            double act = 0;
            for (int j = 0; j < n; ++j) act += d.rows[i][j] * x[j];
            // The slack absorbs rounding in the summed activity, so a point lying exactly on a row
            // side still counts as feasible.
            ok = act >= d.row_lower[i] - 1e-9 && act <= d.row_upper[i] + 1e-9;
        }
        if (ok) {
            double obj = 0;
            for (int j = 0; j < n; ++j) obj += d.cost[j] * x[j];
            f(x, obj);
        }
        int j = 0;
        // Counts like an odometer with column 0 fastest: columns at their top value reset and
        // carry to the next. Two 0..1 columns give (0,0), (1,0), (0,1), (1,1); a carry past the
        // last column ends the walk.
        while (j < n && x[j] + 1 > std::floor(d.upper[j])) {
            x[j] = std::ceil(d.lower[j]);
            ++j;
        }
        if (j == n) break;
        x[j] += 1;
    }
}

// Enumerates every integer point of a bounded pure-integer model; returns
// false when none is feasible, else the best objective (in the model's sense).
inline bool enumerate(const DenseMip& d, double& best) {
    bool found = false;
    best = 0;
    forEachFeasiblePoint(d, [&](const std::vector<double>&, double obj) {
        // Multiplying by sense turns both directions into minimization: with sense -1, 5 beats 3
        // because -5 < -3.
        if (!found || d.sense * obj < d.sense * best) best = obj;
        found = true;
    });
    return found;
}

struct Violations {
    double bound = 0, integrality = 0, row = 0, objective = 0;
};

// Measures a point against a model; objective includes the offset.
inline Violations check(const HgLp& lp, const std::vector<double>& x) {
    Violations v;
    v.objective = lp.offset_;
    std::vector<double> act(lp.num_row_, 0.0);
    const HgSparseMatrix& a = lp.a_matrix_;
    for (int j = 0; j < lp.num_col_; ++j) {
        v.objective += lp.col_cost_[j] * x[j];
        // The maxima start at 0, so a satisfied or infinite bound adds nothing. Violations are
        // absolute, not scaled.
        v.bound = std::max({v.bound, lp.col_lower_[j] - x[j], x[j] - lp.col_upper_[j]});
        if (!lp.integrality_.empty() && lp.integrality_[j] == HgVarType::kInteger)
            v.integrality = std::max(v.integrality, std::fabs(x[j] - std::round(x[j])));
        // Row activities are summed in whichever orientation the matrix has: here by column, below
        // by row.
        if (a.isColwise())
            for (int el = a.start_[j]; el < a.start_[j + 1]; ++el) act[a.index_[el]] += a.value_[el] * x[j];
    }
    if (a.isRowwise())
        for (int i = 0; i < lp.num_row_; ++i)
            for (int el = a.start_[i]; el < a.start_[i + 1]; ++el) act[i] += a.value_[el] * x[a.index_[el]];
    for (int i = 0; i < lp.num_row_; ++i)
        v.row = std::max({v.row, lp.row_lower_[i] - act[i], act[i] - lp.row_upper_[i]});
    return v;
}

// A random bounded pure-integer model with n columns and m rows.
inline DenseMip randomMip(std::uint32_t seed, int n, int m) {
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    DenseMip d;
    d.name = "random" + std::to_string(seed);
    d.sense = pick(0, 1) ? 1 : -1;
    for (int j = 0; j < n; ++j) {
        const int lo = pick(-3, 1);
        d.lower.push_back(lo);
        // Each column gets two to five integer values, so n columns span at most 5^n points.
        d.upper.push_back(lo + pick(1, 4));
        d.cost.push_back(pick(-9, 9));
        d.integer.push_back(1);
    }
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n);
        for (int j = 0; j < n; ++j) row[j] = pick(0, 2) ? pick(-6, 6) : 0;
        d.rows.push_back(row);
        const int kind = pick(0, 3);
        const double rhs = pick(-6, 10);
        // Kind 0 has no lower side, 1 no upper side, 2 has both and 3 is an equality. Nothing here
        // ensures that a feasible point exists.
        d.row_lower.push_back(kind == 0 ? -kInf : kind == 3 ? rhs : rhs - pick(0, 6));
        d.row_upper.push_back(kind == 1 ? kInf : rhs);
    }
    return d;
}

}  // namespace mip_test

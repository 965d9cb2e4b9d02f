/*
 * Turns a model file into a basis and a dense reference solution for it. The matrix is made
 * column-wise on reading, because the column loaders walk it through its column starts. Variables
 * share one numbering throughout, with the structural columns first and one logical per row after
 * them. The order of the basis list fixes the columns of the dense matrix, so entry k of a
 * solution of B x = b belongs to basic_index[k]. That matrix is row-major, as the LU expects.
 */
#pragma once
// Helpers of the factor tests and benchmark: netlib models with glpsol's
// optimal bases, dense basis matrices and a dense LU solve to check against.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_vector.h"
#include "tarvos/io/hg_filereader.h"

namespace factor_test {

inline bool readModel(const std::string& path, HgLp& lp) {
    HgOptions options;
    bool flag = false;
    // The options hold the address of this local, so they must not outlive the call.
    options.log_options.output_flag = &flag;
    auto reader = Filereader::createForFile(options.log_options, path);
    if (!reader) return false;
    HgModel model;
    FilereaderRetcode rc = reader->readModelFromFile(options, path, model);
    // A read with warnings still counts as success. On failure lp is left as it was.
    if (rc != FilereaderRetcode::kOk && rc != FilereaderRetcode::kWarning) return false;
    lp = model.lp_;
    lp.a_matrix_.ensureColwise();
    return true;
}

// glpsol's optimal basis (plain solution file) as the variables basic in it:
// columns j, logicals num_col + i. Empty when glpsol fails or disagrees on sizes.
inline std::vector<int> glpsolBasis(const std::string& mps_path, const HgLp& lp, const std::string& tag) {
    // The tag and process id keep test processes running at the same time from overwriting each
    // other's solution.
    const std::string sol = "/tmp/palvex_factor_" + tag + "_" + std::to_string(::getpid()) + ".sol";
    const std::string cmd = "glpsol --mps '" + mps_path + "' -w '" + sol + "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(sol);
    std::vector<int> basic;
    std::string line;
    // Stays -1 if no "s" line is found, which then fails the size check below.
    int rows = -1, cols = -1;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind;
        ls >> kind;
        if (kind == "s") {
            std::string what;
            ls >> what >> rows >> cols;
        } else if (kind == "i" || kind == "j") {
            int number;
            std::string status;
            ls >> number >> status;
            // The file counts from 1. With 5 columns, "j 3" becomes variable 2 and "i 2" becomes 5
            // + 2 - 1 = 6.
            if (status == "b") basic.push_back(kind == "j" ? number - 1 : lp.num_col_ + number - 1);
        }
    }
    std::remove(sol.c_str());
    if (rows != lp.num_row_ || cols != lp.num_col_ || static_cast<int>(basic.size()) != lp.num_row_) return {};
    return basic;
}

// The column of variable var (structural or logical) as a sparse work vector.
inline void loadColumn(const HgLp& lp, int var, HVector& v) {
    // Needed first: the appends below go through v.count, and entries of an earlier column would
    // otherwise mix with this one.
    v.clear();
    if (var < lp.num_col_) {
        for (int el = lp.a_matrix_.start_[var]; el < lp.a_matrix_.start_[var + 1]; el++) {
            v.array[lp.a_matrix_.index_[el]] = lp.a_matrix_.value_[el];
            v.index[v.count++] = lp.a_matrix_.index_[el];
        }
    } else {
        v.array[var - lp.num_col_] = 1;
        v.index[v.count++] = var - lp.num_col_;
    }
}

// Dense num_row x num_row basis matrix, column k = variable basic_index[k].
inline std::vector<double> denseBasis(const HgLp& lp, const std::vector<int>& basic_index) {
    const int m = lp.num_row_;
    // The cast makes the product size_t; at m = 50000 the 2.5e9 entries would overflow an int.
    std::vector<double> B(static_cast<size_t>(m) * m, 0.0);
    for (int k = 0; k < m; k++) {
        const int v = basic_index[k];
        if (v < lp.num_col_) {
            for (int el = lp.a_matrix_.start_[v]; el < lp.a_matrix_.start_[v + 1]; el++)
                B[static_cast<size_t>(lp.a_matrix_.index_[el]) * m + k] = lp.a_matrix_.value_[el];
        } else {
            B[static_cast<size_t>(v - lp.num_col_) * m + k] = 1.0;
        }
    }
    return B;
}

// Dense LU with partial pivoting of a row-major n x n matrix.
struct DenseLu {
    int n = 0;
    // Both factors share this storage: U on and above the diagonal, the multipliers of L below it.
    // L's unit diagonal is implied, not stored.
    std::vector<double> lu;
    // perm[i] is the original row now at position i.
    std::vector<int> perm;
    // When set, the elimination stopped early and the factors are incomplete, so check it before
    // calling either solve.
    bool singular = false;
    explicit DenseLu(std::vector<double> a, int n_) : n(n_), lu(std::move(a)), perm(n_) {
        for (int i = 0; i < n; i++) perm[i] = i;
        double scale = 0;
        for (double v : lu) scale = std::max(scale, std::fabs(v));
        for (int k = 0; k < n; k++) {
            int p = k;
            for (int i = k + 1; i < n; i++)
                if (std::fabs(lu[i * n + k]) > std::fabs(lu[p * n + k])) p = i;
            // The limit is relative to the largest entry, so scaling the whole matrix does not
            // change the verdict. With <=, an all-zero matrix is singular too.
            if (std::fabs(lu[p * n + k]) <= 1e-11 * scale) {
                singular = true;
                return;
            }
            if (p != k) {
                // Swaps whole rows, including the multipliers left of column k, so that L stays in
                // step with perm.
                for (int j = 0; j < n; j++) std::swap(lu[k * n + j], lu[p * n + j]);
                std::swap(perm[k], perm[p]);
            }
            for (int i = k + 1; i < n; i++) {
                const double m = lu[i * n + k] / lu[k * n + k];
                if (m == 0) continue;
                lu[i * n + k] = m;
                for (int j = k + 1; j < n; j++) lu[i * n + j] -= m * lu[k * n + j];
            }
        }
    }
    // B x = b.
    std::vector<double> solve(const std::vector<double>& b) const {
        std::vector<double> x(n);
        // For rows (0, 2) and (4, 6), perm is {1, 0} and U has rows (4, 6) and (0, 2). With b =
        // (2, 10), x starts as (10, 2), then x[1] = 2 / 2 = 1 and x[0] = (10 - 6) / 4 = 1.
        for (int i = 0; i < n; i++) x[i] = b[perm[i]];
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++) x[i] -= lu[i * n + j] * x[j];
        for (int i = n - 1; i >= 0; i--) {
            for (int j = i + 1; j < n; j++) x[i] -= lu[i * n + j] * x[j];
            x[i] /= lu[i * n + i];
        }
        return x;
    }
    // x^T B = b^T.
    std::vector<double> solveTranspose(const std::vector<double>& b) const {
        std::vector<double> y(b);
        // The transpose reverses the order of the factors: U transposed is solved first, forwards
        // and with its diagonal, then L transposed backwards without a division.
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < i; j++) y[i] -= lu[j * n + i] * y[j];
            y[i] /= lu[i * n + i];
        }
        for (int i = n - 1; i >= 0; i--)
            for (int j = i + 1; j < n; j++) y[i] -= lu[j * n + i] * y[j];
        std::vector<double> x(n);
        // The row permutation is undone last, by scattering where solve gathers.
        for (int i = 0; i < n; i++) x[perm[i]] = y[i];
        return x;
    }
};

}  // namespace factor_test

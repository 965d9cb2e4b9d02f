#pragma once
// Working form of an LP for the bounded dual simplex.
//
// Variables: j < n are the structural columns, n + r the slack of row r.
// Standard form (build_standard_form):
//
//   -A x_S + s = rhs,   0 <= x_j <= u_j  (or free, or [0, +inf))
//
// where every variable with only an upper bound was negated, every finite
// non-zero lower bound was shifted to 0 (shift_j) and rhs collects the
// shifts; the slack column of row r is the unit vector e_r.
//
// Positions: x[k] (k < n) is the value of the variable at nonbasic position
// k, x[n + i] the value of the basic variable at position i. objective, lower,
// upper, rhs and shift are in variable order.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "linear/lp_model.h"
#include "linear/multi_basis.h"

namespace zk::linear {

using basis_ptr = std::shared_ptr<lp::multi_basis_t<double>>;

class dual_model : public lp::lp_model {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    dual_model() = default;
    explicit dual_model(const lp::lp_model& m) : lp::lp_model(m) {}

    basis_ptr basis;                      // B^-1 in product form; shared with a phase-one model
    std::vector<std::size_t> nonbasic;    // n entries: variable at each nonbasic position
    std::vector<std::size_t> basic;       // m entries: variable at each basic position
    std::vector<double> rhs;              // m entries
    std::vector<double> reduced_costs;    // n entries, by nonbasic position
    std::size_t leaving_position = none;  // basic position chosen to leave
    std::size_t entering_position = none; // nonbasic position chosen to enter
    std::size_t leaving_variable = none;
    std::size_t entering_variable = none;
    std::vector<double> shift;            // n + m entries, variable order
    double delta = 0;                     // signed bound violation of the leaving variable
    double theta = 0;                     // dual step
    std::vector<double> rho;              // m entries: row of B^-1 for the leaving position
    bool weak_unbound = false;            // the last leaving row is moved back only by entries near rounding
    std::vector<double> pivot_row;        // n entries, by nonbasic position
    std::vector<double> pivot_column;     // m entries: B^-1 a_q
    std::vector<std::uint8_t> negated;    // n + m entries: 1 when the standard form negated the variable
    // n + m entries, variable order: the absolute part of each variable's bound-violation
    // test in this model's units (1e-7, tightened where the run's scaling would make it
    // looser than 1e-7 of the loaded model's value); empty: 1e-7 for every variable
    std::vector<double> primal_tol;

    bool assign_from(const lp::lp_model& m);
    bool dual_init_memory(std::size_t rows, std::size_t columns, const basis_ptr& shared);
    void build_standard_form();
    void compute_reduced_costs();
    bool compute_primal_values();
    bool compute_pivot_row(std::vector<double>& out, const std::vector<double>& v) const;
    bool choose_leaving_row();
    // While the dual objective stalls, the leaving row is drawn among the
    // violated ones (any violated row is a valid choice); that breaks cycles
    // of degenerate pivots. 0 = off.
    std::uint64_t stall_draw = 0;  // state of the draw (xorshift), 0 when off
    bool choose_entering_column();
    bool choose_entering_column(double pivot_tol);   // the same with the given smallest pivot entry
    // The same with a smallest pivot entry of each column's own: noise[k] for nonbasic position k.
    bool choose_entering_column(double pivot_tol, const std::vector<double>* noise);
    bool make_pivot();
    bool build_phase1_model(dual_model& p) const;

    // Entering column a_q as a dense vector of m entries, then B^-1 a_q.
    void compute_pivot_column();
    // Rebuilds B^-1 from the basic columns (fresh eta file) and recomputes
    // basic values and reduced costs, keeping the nonbasic values. Columns
    // that prove dependent are replaced by slacks. False when nothing could
    // be done (no basis).
    // false, with the basis left unusable, when the stop flag rises meanwhile.
    // With move_boxed, a boxed nonbasic variable whose fresh reduced cost
    // disagrees with the bound it sits at moves to its other bound (the dual
    // simplex keeps dual feasibility so); without it every nonbasic value
    // stays (primal steps keep primal feasibility).
    bool refactor(bool move_boxed = true);
    const std::atomic<bool>* stop_flag = nullptr;  // the run's stop request; not owned
    // Basic values and reduced costs from scratch for the current nonbasic values.
    void recompute_basic_values();
    // Largest dual infeasibility of the nonbasic reduced costs.
    double max_dual_infeasibility() const;
    // A nonbasic variable whose reduced cost has the wrong sign by more than
    // `rel` of its cost's magnitude (and more than `floor`), or none.
    std::size_t relative_dual_infeasibility(double rel, double floor) const;
    // Nonbasic position whose reduced cost has the wrong sign by more than
    // abs_tol, or by more than `rel` of its cost's magnitude (and more than
    // `floor`); the largest such infeasibility wins. none when there is none.
    std::size_t most_dual_infeasible(double abs_tol, double rel, double floor) const;
    // Primal ratio test for nonbasic position k moving in direction dir (+1
    // or -1) from a primal feasible basis, on the pivot column B^-1 a_q
    // (compute_pivot_column first). Answers the longest step t >= 0 that
    // keeps every basic value and the entering value within bounds and the
    // basic position that blocks it: none when the entering variable's own
    // other bound blocks first (a bound flip) or nothing blocks (t = +inf).
    // Pivot-column entries up to rel_tiny times the column's largest (at least 1) are
    // taken for zero; with rel_tiny 0 only entries up to the zero tolerance are.
    std::size_t primal_ratio_test(std::size_t k, int dir, double& t, double rel_tiny = 1e-9) const;

    std::size_t n() const { return matrix.column_count(); }
    std::size_t m() const { return matrix.row_count(); }

private:
    // The amount by which nonbasic variable k's reduced cost has the wrong sign (0 for a fixed one).
    double dual_infeasibility(std::size_t k) const;
    void column_dense(std::size_t j, std::vector<double>& out) const;
    // v times the standard-form column of variable j (e_r for slack n + r).
    double column_dot(std::size_t j, const std::vector<double>& v) const;
    std::vector<double> work_;  // m entries of scratch
};

// Values in variable order with the shifts added.
void extract_solution(const dual_model& dm, std::vector<double>& out);

}  // namespace zk::linear

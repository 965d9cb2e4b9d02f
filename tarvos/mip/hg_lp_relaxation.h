#pragma once
// The LP relaxation of the MIP, held in a private solver object: loaded with
// the presolved model, re-solved for the bounds of a domain, its status
// mapped and the fractional integer columns of its solution collected.
#include <memory>
#include <utility>
#include <vector>

#include "tarvos/api/tarvos.h"

class HgMipSolver;
class HgDomain;
struct HgCutSet;

class HgLpRelaxation {
public:
    enum class Status {
        kUnsolved = 0,
        kOptimal = 1,
        kInfeasible = 2,
        kDualFeasibleOnly = 3,
        kPrimalFeasibleOnly = 4,
        kOptimalWithViolations = 5,
        kUnbounded = 6,
        kError = 7,
    };

    explicit HgLpRelaxation(HgMipSolver& solver);
    void loadModel();
    // Solves the LP with the bounds of the domain (when given).
    Status resolveLp(HgDomain* domain = nullptr);
    void setSimplexIterationLimit(int limit);
    void setObjectiveLimit(double limit);

    static bool scaledOptimal(Status s) {
        return s == Status::kOptimal || s == Status::kDualFeasibleOnly || s == Status::kPrimalFeasibleOnly ||
               s == Status::kOptimalWithViolations;
    }
    Status status() const { return status_; }
    double objective() const { return objective_; }
    const std::vector<std::pair<int, double>>& fractionalColumns() const { return fractional_; }
    const HgSolution& solution() const { return lpsolver_.getSolution(); }
    const std::vector<double>& colValues() const { return lpsolver_.getSolution().col_value; }
    const std::vector<double>& colDuals() const { return lpsolver_.getSolution().col_dual; }
    Tarvos& lpSolver() { return lpsolver_; }
    HgMipSolver& getMipSolver() const { return mipsolver_; }
    double getLpRowUpper(int row) const { return lpsolver_.getLp().row_upper_[row]; }
    int numRows() const { return lpsolver_.getNumRow(); }
    int numCols() const { return lpsolver_.getNumCol(); }
    std::int64_t numLpIterations() const { return lp_iterations_; }
    double avgSolveIterations() const { return num_solves_ ? double(lp_iterations_) / num_solves_ : 0; }

    // The basis after the last solve, kept as a shared copy for nodes.
    void keepBasisCopy();
    std::shared_ptr<const HgBasis> storedBasis() const { return stored_basis_; }
    void replaceStoredBasis(std::shared_ptr<const HgBasis> basis) {
        stored_basis_ = std::move(basis);
        basis_stored_ = false;
    }
    void setStoredBasis(std::shared_ptr<const HgBasis> basis);
    // LP rows: the model rows in model order, then the cut rows taken from
    // the cut pool in the order they were added.
    struct LpRowRecord {
        int origin = 0;  // kModelRow or kCutRow
        int index = 0;   // model row, or the cut's row in the pool
        int age = 0;     // rounds a cut row stayed basic (model rows 0)
    };
    static constexpr int kModelRow = 0;
    static constexpr int kCutRow = 1;
    const LpRowRecord& getRowRecord(int row) const { return row_records_[row]; }
    // Appends the cuts of the set as LP rows and empties the set.
    void addCutRows(HgCutSet& cutset);
    // Deletes the LP rows marked in deleteMask (one entry per LP row).
    void removeCuts(int count, std::vector<int>& deleteMask);
    // Deletes every cut row whose slack is basic.
    void removeNonbindingCuts(bool notifyPool);
    // Ages the basic cut rows and deletes those older than the LP age limit.
    void ageLpCuts(bool newEpoch);
    void setBounds(const std::vector<double>& lower, const std::vector<double>& upper);

private:
    Status run();
    HgMipSolver& mipsolver_;
    Tarvos lpsolver_;
    Status status_ = Status::kUnsolved;
    double objective_ = 0;
    std::vector<std::pair<int, double>> fractional_;
    std::shared_ptr<const HgBasis> stored_basis_;
    bool basis_stored_ = false;
    std::int64_t lp_iterations_ = 0;
    std::int64_t num_solves_ = 0;
    std::vector<double> cur_lower_, cur_upper_;
    std::vector<LpRowRecord> row_records_;
    std::vector<int> delete_mask_;
    std::int64_t aging_epochs_ = 0;
    std::int64_t last_aging_iterations_ = -1;
};

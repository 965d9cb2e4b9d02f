#pragma once
// The LP relaxation of the MIP, held in a private solver object: loaded with
// the presolved model, re-solved for the bounds of a domain, its status
// mapped and the fractional integer columns of its solution collected.
#include <memory>
#include <utility>
#include <vector>

#include "tarvos/base/hg_vector.h"
#include "tarvos/simplex/hg_lp_solver.h"

class HgMipSolver;
class HgDomain;
struct HgCutSet;
class HgSparseMatrix;
class HgPseudocost;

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

    // Where an LP row comes from: a row of the MIP model or a cut of the pool.
    enum RowOrigin : int { kModelRow = 0, kCutRow = 1 };
    struct LpRowRecord {
        int origin = kModelRow;
        int index = 0;
        int age = 0;
    };

    explicit HgLpRelaxation(HgMipSolver& solver);
    // A private copy: a new solver object with the same options, LP (rows,
    // cuts, bounds), basis and row records; its iteration counts start at 0.
    HgLpRelaxation(const HgLpRelaxation& other);
    HgLpRelaxation& operator=(const HgLpRelaxation&) = delete;
    // (Re)loads the LP from the presolved model with the global domain's
    // column bounds, without integrality and objective offset.
    void buildFromModel();
    void loadModel() { buildFromModel(); }  // older name of buildFromModel
    // Cut rows: appended from a cut set (which is emptied), deleted by mask
    // with the basis of the other rows kept, and the non-binding ones.
    void addCutRows(HgCutSet& cutset);
    void removeCuts(int count, std::vector<int>& deleteMask);
    void removeNonbindingCuts(bool notifyPool);
    int numModelRows() const;
    const LpRowRecord& rowRecord(int row) const { return rowRecords_[row]; }

    // Dual analysis. A proof is a valid inequality sum vals[k] x[inds[k]] <=
    // rhs for every point of objective at most upperBound, built from the row
    // duals of the current solution and tightened against the domain (the
    // cliques it implies go to the clique table when extractCliques is set);
    // false when it needs an infinite bound.
    bool buildDualProof(HgDomain& domain, double upperBound, std::vector<int>& inds, std::vector<double>& vals,
                        double& rhs, bool extractCliques) const;
    // The proof of an infeasible LP from the solver's dual ray, kept in the
    // proof members.
    void storeDualRayProof();
    bool proofStored() const { return proofStored_; }
    const std::vector<int>& proofIndices() const { return proofIndices_; }
    const std::vector<double>& proofValues() const { return proofValues_; }
    double proofRhs() const { return proofRhs_; }
    // A valid lower bound of an LP row's activity: a model row's finite
    // lower side, else the global domain's minimal activity of the row (of a
    // cut, as the domain follows it in the pool), -inf when it has infinite
    // terms.
    double rowActivityLowerBound(int row) const;
    // The objective plus, per fractional column, the cheaper side of its
    // reliability-weighted pseudocosts: the estimate of the best solution
    // below the node.
    double pseudocostEstimate(const HgPseudocost& pseudocost) const;
    // Dual values for the basic integer columns that sit at a bound: the
    // dual each would have as a nonbasic column, from a dual ratio test on
    // its tableau row. Values below the threshold are left at 0. A tableau
    // row that shows the column cannot leave its bound becomes a conflict
    // of the local domain when one is given (else the dual is infinite).
    // Needs the factor of the current basis; without it nothing changes.
    void assignDegenerateDuals(double threshold, HgDomain* localdom);
    // 1 for a solution without dual degeneracy, growing with the share of
    // zero duals among the nonbasic variables and with the number of
    // candidate nonbasic variables per row.
    double degeneracyFactor(const HgDomain& domain) const;
    // The cut rows of the LP as a row-wise matrix with their bounds.
    void exportCutPool(int& numCol, int& numCut, std::vector<double>& lower, std::vector<double>& upper,
                       HgSparseMatrix& rows) const;
    // Solves the LP with the bounds of the domain (when given).
    // Without resolveOnError an iteration limit is not answered by the
    // interior-point fallback (strong branching limits its child LPs).
    Status resolveForDomain(HgDomain* domain = nullptr, bool resolveOnError = true);
    // older name of resolveForDomain
    Status resolveLp(HgDomain* domain = nullptr, bool resolveOnError = true) {
        return resolveForDomain(domain, resolveOnError);
    }
    // Passes the domain's column bounds that differ from the LP's to the
    // solver. In a local domain the bounds of continuous columns are not
    // passed: the LP keeps the global domain's bounds for them.
    void syncColumnBounds(const HgDomain& domain);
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
    HgLpSolver& lpSolver() { return lpsolver_; }
    HgMipSolver& getMipSolver() const { return mipsolver_; }
    double getLpRowUpper(int row) const { return lpsolver_.getLp().row_upper_[row]; }
    int numRows() const { return lpsolver_.getNumRow(); }
    int numCols() const { return lpsolver_.getNumCol(); }
    std::int64_t numLpIterations() const { return lp_iterations_; }
    double avgSolveIterations() const { return avg_solve_iterations_; }
    std::int64_t numSolves() const { return num_solves_; }
    int largestFractionalCount() const { return largestFractionalCount_; }
    // Fractional columns are moved to the first free column of their
    // orbitope row (on by default; a dive of its own may switch it off).
    void setAdjustSymmetricBranching(bool on) { adjustSymmetricBranching_ = on; }
    // A trivially roundable LP point is rounded by the locks of its columns
    // and offered as a solution (on by default; callers that analyse LP
    // points against a fixed incumbent state switch it off).
    void setOfferRoundedPoints(bool on) { offerRoundedPoints_ = on; }

    // The basis after the last solve, kept as a shared copy for nodes.
    void keepBasisCopy();
    std::shared_ptr<const HgBasis> storedBasis() const { return stored_basis_; }
    void replaceStoredBasis(std::shared_ptr<const HgBasis> basis) {
        stored_basis_ = std::move(basis);
        basis_stored_ = false;
    }
    // Installs the stored basis in the solver (when it fits the LP).
    void recoverBasis();
    // Whether the solver's basis is the stored one since the last solve,
    // bound change or cut addition.
    bool basisStored() const { return basis_stored_; }
    // Installs the given basis in the solver when it fits the LP.
    void setStoredBasis(std::shared_ptr<const HgBasis> basis);
    // Ages the basic cut rows and deletes those older than the LP age limit.
    void ageLpCuts(bool newEpoch);
    void setBounds(const std::vector<double>& lower, const std::vector<double>& upper);
    // One solve of the LP as it stands, its outcome mapped to a status; the
    // relaxation's status, objective and fractional columns stay as the
    // last resolveForDomain left them.
    Status run(bool resolveOnError = true);

private:
    // An LP that stops at its simplex iteration limit is solved once by the
    // interior-point method, whose basis the simplex then finishes from.
    Status interiorPointFallback(int iterations);
    int firstFreeInOrbitopeRow(int col, const HgLp& lp) const;
    // Rounds the fractional columns of a trivially roundable LP point in
    // the direction no row locks and offers the result as a solution.
    void roundByLocks(const HgLp& lp);
    // For an LP point whose integer columns are all integral within the
    // tolerance: when rounding them breaks a row, the columns not exactly
    // integral are listed as fractional.
    void keepNearIntegersThatHoldRows();
    HgMipSolver& mipsolver_;
    std::unique_ptr<HgLpSolver> lpsolverOwner_;  // the private solver object, made by the MIP's maker
    HgLpSolver& lpsolver_;                       // *lpsolverOwner_
    Status status_ = Status::kUnsolved;
    double objective_ = -kHgInf;  // -inf before the first solve
    std::vector<std::pair<int, double>> fractional_;
    std::shared_ptr<const HgBasis> stored_basis_;
    bool basis_stored_ = false;
    std::int64_t lp_iterations_ = 0;
    std::int64_t num_solves_ = 0;
    double avg_solve_iterations_ = 0;
    int largestFractionalCount_ = 0;
    bool adjustSymmetricBranching_ = true;
    bool offerRoundedPoints_ = true;
    // Work space of resolveForDomain: slot per column in the fractional lists.
    std::vector<int> fracSlot_;
    std::vector<double> roundedPoint_;  // work space of keepNearIntegersThatHoldRows
    std::vector<int> fracKeys_;
    std::vector<double> fracSum_;
    std::vector<int> fracCount_;
    std::vector<double> cur_lower_, cur_upper_;
    std::vector<int> changedCols_;
    std::vector<double> changedLower_, changedUpper_;
    std::vector<LpRowRecord> rowRecords_;
    std::vector<int> proofIndices_;
    std::vector<double> proofValues_;
    double proofRhs_ = kHgInf;
    bool proofStored_ = false;
    // The last infeasible LP's dual ray proved it infeasible, but its proof
    // reached magnitudes beyond double precision and was not stored.
    bool rayProofBeyondPrecision_ = false;
    std::vector<int> ageDeleteMask_;
    // Work space of assignDegenerateDuals.
    HVector degenerateRow_;
    std::vector<double> tableauValues_;
    std::vector<int> tableauList_;
    std::vector<std::int8_t> degenerateMark_;
    std::vector<int> proofScratchInds_;
    std::vector<double> proofScratchVals_;
    std::int64_t agingEpochs_ = 0;
    std::int64_t lastAgingLpIterations_ = 0;
};

// Whether the LP relaxation of the MIP model has a direction of recession
// that improves the objective (sought in the box [-1, 1] and checked against
// the model before it is believed); time_left bounds the LP solve, made by
// the given solver (fresh: it receives the model of the direction).
bool mipRelaxationHasImprovingRay(const HgLp& model, const HgOptions& options, double time_left,
                                  HgLpSolver& solver);

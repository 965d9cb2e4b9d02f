#pragma once
// The LP solver a MIP search drives: a model held with its options, basis,
// solution and info, modified between solves, re-solved from the last basis,
// with the tableau rows and the dual ray of its simplex state. The solver
// object of the engine's API implements it and hands the search a maker, so
// the search creates its private LP solvers without depending on the API.
#include <atomic>
#include <memory>
#include <string>

#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_vector.h"
#include "tarvos/simplex/ekk_simplex.h"

class HgLpSolver {
public:
    virtual ~HgLpSolver() = default;

    // Options and info.
    virtual HgStatus passOptions(const HgOptions& options) = 0;
    virtual HgStatus setOptionValue(const std::string& option, bool value) = 0;
    virtual HgStatus setOptionValue(const std::string& option, int value) = 0;
    virtual HgStatus setOptionValue(const std::string& option, double value) = 0;
    virtual HgStatus setOptionValue(const std::string& option, const std::string& value) = 0;
    HgStatus setOptionValue(const std::string& option, const char* value) {
        return setOptionValue(option, std::string(value));
    }
    virtual const HgOptions& getOptions() const = 0;
    virtual const HgInfo& getInfo() const = 0;
    // A solver nested in another one's solve answers the outer stop request.
    virtual void followStopRequest(const std::atomic<bool>* outer) = 0;

    // The model and its modification.
    virtual HgStatus passModel(HgModel model) = 0;
    virtual HgStatus passModel(HgLp lp) = 0;
    virtual HgStatus ensureColwise() = 0;
    virtual HgStatus addRows(int num_new_row, const double* lower, const double* upper, int num_new_nz,
                             const int* starts, const int* indices, const double* values) = 0;
    virtual HgStatus changeColsCost(int from_col, int to_col, const double* cost) = 0;
    virtual HgStatus changeColsCost(int num_set_entries, const int* set, const double* cost) = 0;
    virtual HgStatus changeColsCost(const int* mask, const double* cost) = 0;
    virtual HgStatus changeColsBounds(int from_col, int to_col, const double* lower, const double* upper) = 0;
    virtual HgStatus changeColsBounds(int num_set_entries, const int* set, const double* lower,
                                      const double* upper) = 0;
    virtual HgStatus changeRowBounds(int row, double lower, double upper) = 0;
    virtual HgStatus deleteRows(int from_row, int to_row) = 0;
    virtual HgStatus deleteRows(int num_set_entries, const int* set) = 0;
    virtual HgStatus deleteRows(int* mask) = 0;

    // Solving, and the basis and simplex state it leaves.
    virtual HgStatus clearSolver() = 0;
    virtual HgStatus run() = 0;
    virtual HgStatus setBasis(const HgBasis& basis, const std::string& origin = "") = 0;
    virtual HgStatus getBasisInverseRowHVector(int row, HVector& row_ep) = 0;
    virtual HgStatus getIterate() = 0;
    virtual HgStatus putIterate() = 0;
    virtual HgStatus getDualRay(bool& has_dual_ray, double* dual_ray_value = nullptr) = 0;

    // Results.
    virtual const HgLp& getLp() const = 0;
    virtual const HgSolution& getSolution() const = 0;
    virtual const HgBasis& getBasis() const = 0;
    virtual HgModelStatus getModelStatus() const = 0;
    virtual int getNumCol() const = 0;
    virtual int getNumRow() const = 0;
    virtual double getRunTime() const = 0;
    virtual const EkkSimplex& simplexState() const = 0;
};

// Creates a new LP solver with default options and an empty model.
using HgLpSolverMaker = std::unique_ptr<HgLpSolver> (*)();

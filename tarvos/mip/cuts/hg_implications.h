#pragma once
// The implication store of a MIP: what fixing a binary column implies.
//
// Per literal (binary column c at value v, index 2c + v) it keeps the bound
// changes of non-binary columns that probing found when it fixed the
// literal; per column it keeps variable upper and lower bounds
// x_j <= coef * x_y + constant (x_j >= ...) on binary columns y, one hash
// tree per column and direction keyed by y; and the column substitutions
// x_k = scale * x_c + offset that probing proved. Binary implications are not
// kept here: probing hands them to the clique table.
//
// A stored upper bound with coef = +inf (lower bound with coef = -inf) holds
// at x_y = 0 only; it comes from a column without a finite global bound.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tarvos/mip/clique/hg_hash_tree.h"
#include "tarvos/mip/domain/hg_domain.h"

namespace hg_implications_detail {
// a + b formed error-free, then rounded once
inline double exactSum(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return a + b;
    HgDoubleDouble s(a);
    s += b;
    return s.value();
}
}  // namespace hg_implications_detail

class HgMipSolver;
class HgCutPool;
class HgLpRelaxation;

class HgImplications {
public:
    struct VarBound {
        double coef;
        double constant;
        // Smallest and largest value over y in {0, 1}, formed error-free
        // (the transformed LP asks for them per row entry: inline).
        double minValue() const { return hg_implications_detail::exactSum(constant, std::min(coef, 0.0)); }
        double maxValue() const { return hg_implications_detail::exactSum(constant, std::max(coef, 0.0)); }
    };

    // Hash-tree entry: the binary column as key, then the bound.
    struct VarBoundEntry {
        int key;
        VarBound bound;
    };
    using VarBoundTree = HgHashTree<VarBoundEntry>;

    struct LiteralImplications {
        std::vector<HgBoundChange> implications;
        bool computed = false;
    };

    struct ColumnSubstitution {
        int substcol;
        int staycol;
        double scale;
        double offset;
    };

    // Called by probing for each row that fixing literal (column, value)
    // made redundant, with the amount delta a lifting may add (Part of
    // presolve's probing).
    using LiftingCallback = std::function<void(int row, int column, int value, double delta)>;

    explicit HgImplications(HgMipSolver& solver);
    ~HgImplications();
    HgImplications(const HgImplications&) = delete;
    HgImplications& operator=(const HgImplications&) = delete;

    int numCols() const { return static_cast<int>(colSubstituted.size()); }

    // ---- variable bounds
    void addVarUpperBound(int col, int vubcol, double coef, double constant);
    void addVarLowerBound(int col, int vlbcol, double coef, double constant);
    void cleanupVarUpperBound(int col, int vubcol, VarBound& vb, double ub, bool& redundant, bool& infeasible,
                              bool allowBoundChanges);
    void cleanupVarLowerBound(int col, int vlbcol, VarBound& vb, double lb, bool& redundant, bool& infeasible,
                              bool allowBoundChanges);
    // Cleans both trees of `col` against the current global bounds; callers
    // read the global domain's infeasible flag afterwards.
    void pruneVarBounds(int col);
    const VarBound* getVarUpperBound(int col, int vubcol) const;
    const VarBound* getVarLowerBound(int col, int vlbcol) const;
    // Visits every variable bound of a column: f(int binary column, VarBound&).
    template <typename F>
    void forEachVarUpperBound(int col, F&& f) {
        varUpperBounds[col].forEachEntry([&](VarBoundEntry& e) { f(e.key, e.bound); });
    }
    template <typename F>
    void forEachVarLowerBound(int col, F&& f) {
        varLowerBounds[col].forEachEntry([&](VarBoundEntry& e) { f(e.key, e.bound); });
    }
    int numVarUpperBounds(int col) const;
    int numVarLowerBounds(int col) const;

    // ---- models that change
    // For a reduced model of `ncols` columns; origToReduced maps every
    // original column to its new index or -1. linearColumns (by new index,
    // when given) flags the columns that presolve transformed only linearly;
    // bounds on or by other columns are dropped.
    void rebuildForPresolvedModel(int ncols, const std::vector<int>& origToReduced,
                                  const std::vector<std::uint8_t>* linearColumns = nullptr);
    // Presolve replaced column `col` by x = scale * x' + constant: every
    // bound, implication and substitution naming it is rewritten for x'.
    void applyColumnTransform(int col, double scale, double constant);
    // A sub-MIP (same column indices) takes over the parent's variable bounds
    // of every column.
    void transferFromParent(const HgImplications& parent);
    void transferFromParent(const HgImplications& parent, int col);

    // ---- probing
    // Probes one literal in the global domain; true when the literal was
    // infeasible, its column was or became fixed, or the domain is
    // infeasible; false when its implications were stored.
    bool probeLiteral(int col, bool val);
    // Probes both literals of a binary column and combines them; false when
    // nothing was done. numReductions grows by the global bound changes and
    // substitutions made.
    bool probeColumn(int col, int& numReductions);

    // ---- separation
    // Turns the stored implications of the fractional binaries of the LP
    // solution into violated variable-bound cuts (probing unprobed ones first).
    void separateImpliedBounds(const HgLpRelaxation& lp, const std::vector<double>& sol, HgCutPool& cutpool,
                               double feastol);

    const std::vector<HgBoundChange>& getImplications(int col, bool val) const {
        return literalImplications[2 * col + val].implications;
    }
    bool implicationsCached(int col, bool val) const { return literalImplications[2 * col + val].computed; }

    // ---- fields read by their users
    int mergeBudget = 0;
    // the clique table's entry count at the MIP's first set-up (-1 before)
    int cliqueEntriesAtFirstSetup = -1;
    // set once a sub-MIP took over its parent's variable bounds
    bool parentBoundsTaken = false;
    std::vector<LiteralImplications> literalImplications;
    std::int64_t numImplications = 0;
    std::vector<VarBoundTree> varUpperBounds;
    std::vector<VarBoundTree> varLowerBounds;
    HgMipSolver& mipsolver;
    std::vector<ColumnSubstitution> substitutions;
    std::vector<std::uint8_t> colSubstituted;
    // 1 for a column named in some literal's implication list
    std::vector<std::uint8_t> colInImplications;
    LiftingCallback liftingCallback;

private:
    void resize(int ncols);
    int modelNonzeros() const;
    bool isBinaryGlobal(int col) const;
    void reportLifting(int col, int val);
    // the implied changes of the literal being probed (kept between probes)
    std::vector<HgBoundChange> probeWork;
};

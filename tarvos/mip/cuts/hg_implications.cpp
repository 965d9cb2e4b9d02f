/*
 * Learns what fixing a binary column at 0 or 1 forces on other columns, and turns it into cliques,
 * variable bounds, column substitutions and tighter global bounds. probeColumn calls probeLiteral
 * for value 1 and then 0; each probe works on the shared global domain, copies the changes it
 * caused, backtracks and stores them, after which the two sorted lists are merged. The other
 * methods keep the variable bounds in step with moving global bounds, a presolved model, a
 * transformed column or a parent MIP. Storage is indexed by column, so it must be resized before
 * data for a different column count goes in.
 */
#include "tarvos/mip/cuts/hg_implications.h"

#include <algorithm>
#include <cmath>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {

using hg_implications_detail::exactSum;

// The literal whose clique fixing caused the change at `pos`, or -1 when
// the change has another cause.
int cliqueReasonLiteral(const HgDomain& domain, int pos) {
    const HgDomain::Reason& r = domain.getReason(pos);
    return r.type == kHgReasonCliqueTable ? r.index : -1;
}

}  // namespace


// A solver without a model gives a store of zero columns, and the merge budget is then 0 as well.
HgImplications::HgImplications(HgMipSolver& solver) : mipsolver(solver) {
    resize(solver.model ? solver.model->num_col_ : 0);
    mergeBudget = modelNonzeros();
}

HgImplications::~HgImplications() {
    liftingCallback = nullptr;
    colSubstituted.clear();
    substitutions.clear();
    varLowerBounds.clear();
    varUpperBounds.clear();
    literalImplications.clear();
}

// Discards all stored bounds, implications and substitutions, even when ncols is unchanged. The
// literal array is cleared before it is resized so that no computed flag or old list survives.
// mergeBudget and the lifting callback are left alone; callers refresh the budget themselves.
void HgImplications::resize(int ncols) {
    literalImplications.clear();
    literalImplications.resize(2 * static_cast<std::size_t>(ncols));
    colSubstituted.assign(ncols, 0);
    colInImplications.assign(ncols, 0);
    substitutions.clear();
    varUpperBounds.clear();
    varLowerBounds.clear();
    varUpperBounds.resize(ncols);
    varLowerBounds.resize(ncols);
    numImplications = 0;
}

int HgImplications::modelNonzeros() const {
    const HgLp* lp = mipsolver.model;
    if (!lp) return 0;
    const HgSparseMatrix& a = lp->a_matrix_;
    const int n = a.isColwise() ? lp->num_col_ : lp->num_row_;
    // The start array needs n + 1 entries, because start_[n], the end of the last row or column,
    // is the nonzero count. A shorter array counts as an empty matrix.
    if (static_cast<int>(a.start_.size()) <= n) return 0;
    return a.start_[n];
}

// Tests the current global bounds for exactly 0 and 1, so a binary that has been fixed, even by a
// probe still in progress, no longer counts as binary.
bool HgImplications::isBinaryGlobal(int col) const {
    const HgDomain& g = mipsolver.mipdata_->domain;
    const HgLp& lp = *mipsolver.model;
    return !lp.integrality_.empty() && lp.integrality_[col] != HgVarType::kContinuous && g.col_lower_[col] == 0.0 &&
           g.col_upper_[col] == 1.0;
}

// ---------------------------------------------------------------- variable bounds

void HgImplications::addVarUpperBound(int col, int vubcol, double coef, double constant) {
    if (col < 0 || col >= numCols()) return;
    const HgMipSolverData& d = *mipsolver.mipdata_;
    const VarBound vb{coef, constant};
    const double m = vb.minValue();
    // An upper bound is judged by its smallest value over y, the most it can ever enforce. With a
    // global upper bound of 10, x <= 4y + 6 is kept because it gives 6 at y = 0, while x <= 5y +
    // 10 is dropped.
    if (m >= d.domain.col_upper_[col] - d.feastol) return;
    auto ins = varUpperBounds[col].insert(VarBoundEntry{vubcol, vb});
    if (ins.second) return;
    VarBound& old = ins.first->bound;
    // One bound is kept per binary column. A later one replaces it only if its smallest value is
    // lower by more than feastol, so near ties keep the stored bound.
    if (m < old.minValue() - d.feastol) old = vb;
}

void HgImplications::addVarLowerBound(int col, int vlbcol, double coef, double constant) {
    if (col < 0 || col >= numCols()) return;
    const HgMipSolverData& d = *mipsolver.mipdata_;
    const VarBound vb{coef, constant};
    const double M = vb.maxValue();
    // Mirror of the upper case: a lower bound is judged by its largest value, which must exceed
    // the global lower bound by more than feastol.
    if (d.domain.col_lower_[col] + d.feastol >= M) return;
    auto ins = varLowerBounds[col].insert(VarBoundEntry{vlbcol, vb});
    if (ins.second) return;
    VarBound& old = ins.first->bound;
    if (M > old.maxValue() + d.feastol) old = vb;
}

void HgImplications::cleanupVarUpperBound(int col, int vubcol, VarBound& vb, double ub, bool& redundant,
                                          bool& infeasible, bool allowBoundChanges) {
    redundant = false;
    infeasible = false;
    if (vubcol == -1) return;
    HgMipSolverData& d = *mipsolver.mipdata_;
    const double mn = vb.minValue();
    // Even at its tighter end the bound does not beat ub, so the caller should drop it. vb is left
    // unchanged here.
    if (mn >= ub - d.feastol) {
        redundant = true;
        return;
    }
    const double mx = vb.maxValue();
    if (mx > ub + d.epsilon) {
        // clip where the bound is loosest, keep the other end
        const double t = exactSum(ub, -mn);
        // Lowers the loose end to ub while the tight end stays at mn. With ub = 10, x <= 8y + 5
        // has mn = 5 and becomes 5y + 5; x <= -8y + 13 also has mn = 5 and becomes -5y + 10. An
        // infinite coefficient turns finite here once ub is finite.
        if (vb.coef > 0) {
            vb.coef = t;
        } else {
            vb.constant = ub;
            vb.coef = -t;
        }
    } else if (allowBoundChanges && mx < ub - d.epsilon) {
        // Both values of y keep x at or below mx, so mx is a valid global bound whatever y is: x
        // <= 3y + 4 with ub = 10 lowers the upper bound to 7.
        d.domain.changeBound(HgBoundType::kUpper, col, mx, kHgReasonUnknown);
        infeasible = d.domain.infeasible();
    }
}

void HgImplications::cleanupVarLowerBound(int col, int vlbcol, VarBound& vb, double lb, bool& redundant,
                                          bool& infeasible, bool allowBoundChanges) {
    redundant = false;
    infeasible = false;
    if (vlbcol == -1) return;
    HgMipSolverData& d = *mipsolver.mipdata_;
    const double mx = vb.maxValue();
    if (mx <= lb + d.feastol) {
        redundant = true;
        return;
    }
    const double mn = vb.minValue();
    if (mn < lb - d.epsilon) {
        const double t = exactSum(lb, -mx);
        // Here t is negative, and the end at mx is the one preserved. With lb = 0, x >= 8y - 3 has
        // mx = 5 and mn = -3, so t = -5 and the bound becomes x >= 5y + 0.
        if (vb.coef < 0) {
            vb.coef = t;
        } else {
            vb.constant = lb;
            vb.coef = -t;
        }
    } else if (allowBoundChanges && mn > lb + d.epsilon) {
        d.domain.changeBound(HgBoundType::kLower, col, mn, kHgReasonUnknown);
        infeasible = d.domain.infeasible();
    }
}

void HgImplications::pruneVarBounds(int col) {
    if (col < 0 || col >= numCols() || !mipsolver.mipdata_) return;
    const HgDomain& g = mipsolver.mipdata_->domain;
    if (col >= static_cast<int>(g.col_lower_.size())) return;
    const double ub = g.col_upper_[col];
    const double lb = g.col_lower_[col];
    // A fixed column gains nothing from variable bounds, so both trees are emptied.
    if (lb == ub) {
        varUpperBounds[col].clear();
        varLowerBounds[col].clear();
        return;
    }
    // Redundant keys are collected first and erased after the visit, so that a tree is not changed
    // while it is being traversed.
    std::vector<int> dropped;
    bool redundant, infeasible;
    varUpperBounds[col].forEachEntry([&](VarBoundEntry& e) {
        cleanupVarUpperBound(col, e.key, e.bound, ub, redundant, infeasible, true);
        if (redundant) dropped.push_back(e.key);
    });
    for (int key : dropped) varUpperBounds[col].erase(key);
    dropped.clear();
    varLowerBounds[col].forEachEntry([&](VarBoundEntry& e) {
        cleanupVarLowerBound(col, e.key, e.bound, lb, redundant, infeasible, true);
        if (redundant) dropped.push_back(e.key);
    });
    for (int key : dropped) varLowerBounds[col].erase(key);
}

// Returns a pointer to the bound inside the tree, or null when the column has no bound on vubcol.
// col itself is not range checked.
const HgImplications::VarBound* HgImplications::getVarUpperBound(int col, int vubcol) const {
    const VarBoundEntry* e = varUpperBounds[col].find(vubcol);
    return e ? &e->bound : nullptr;
}

const HgImplications::VarBound* HgImplications::getVarLowerBound(int col, int vlbcol) const {
    const VarBoundEntry* e = varLowerBounds[col].find(vlbcol);
    return e ? &e->bound : nullptr;
}

// Counts by walking the whole tree, so the cost grows with the number of bounds.
int HgImplications::numVarUpperBounds(int col) const {
    int n = 0;
    varUpperBounds[col].forEachEntry([&](const VarBoundEntry&) { ++n; });
    return n;
}

int HgImplications::numVarLowerBounds(int col) const {
    int n = 0;
    varLowerBounds[col].forEachEntry([&](const VarBoundEntry&) { ++n; });
    return n;
}

// ---------------------------------------------------------------- changed models

void HgImplications::rebuildForPresolvedModel(int ncols, const std::vector<int>& origToReduced,
                                              const std::vector<std::uint8_t>* linearColumns) {
    // The trees must be moved out before resize, which would clear them. Literal implications and
    // substitutions are not saved, so the reduced model starts without them.
    std::vector<VarBoundTree> oldUpper = std::move(varUpperBounds);
    std::vector<VarBoundTree> oldLower = std::move(varLowerBounds);
    resize(ncols);
    mergeBudget = modelNonzeros();
    auto linear = [&](int j) {
        return !linearColumns || (j < static_cast<int>(linearColumns->size()) && (*linearColumns)[j] != 0);
    };
    // Maps an old binary key to its new index, or to -1 if it was removed, is not flagged as
    // linear or is not binary in the current global domain. The solver's model and domain must
    // therefore already be the reduced ones.
    auto mapBinary = [&](int y) {
        if (y < 0 || y >= static_cast<int>(origToReduced.size())) return -1;
        const int yn = origToReduced[y];
        if (yn < 0 || yn >= ncols || !isBinaryGlobal(yn) || !linear(yn)) return -1;
        return yn;
    };
    const int oldCount = static_cast<int>(oldUpper.size());
    for (int i = 0; i < oldCount; ++i) {
        if (oldUpper[i].empty() && oldLower[i].empty()) continue;
        const int j = i < static_cast<int>(origToReduced.size()) ? origToReduced[i] : -1;
        if (j < 0 || j >= ncols || !linear(j)) continue;
        oldUpper[i].forEachEntry([&](const VarBoundEntry& e) {
            const int y = mapBinary(e.key);
            // Coefficients are carried over unchanged and only the indices are mapped. Going
            // through the add method filters each bound against the reduced model's global bounds.
            if (y != -1) addVarUpperBound(j, y, e.bound.coef, e.bound.constant);
        });
        oldLower[i].forEachEntry([&](const VarBoundEntry& e) {
            const int y = mapBinary(e.key);
            if (y != -1) addVarLowerBound(j, y, e.bound.coef, e.bound.constant);
        });
    }
    oldUpper.clear();
    oldLower.clear();
}

void HgImplications::applyColumnTransform(int col, double scale, double constant) {
    if (col < 0 || col >= numCols() || scale == 0) return;
    auto image = [&](double v) { return std::isinf(v) ? v / scale : (v - constant) / scale; };
    // the column's own bounds: x <= coef y + c becomes x' <= (coef y + c - constant) / scale,
    // an upper bound for a positive scale and a lower bound for a negative one
    std::vector<VarBoundEntry> upper, lower;
    // Both trees are copied and emptied before anything is reinserted, because a negative scale
    // moves entries from one tree to the other and they must not be transformed twice.
    varUpperBounds[col].forEachEntry([&](const VarBoundEntry& e) { upper.push_back(e); });
    varLowerBounds[col].forEachEntry([&](const VarBoundEntry& e) { lower.push_back(e); });
    varUpperBounds[col].clear();
    varLowerBounds[col].clear();
    for (const VarBoundEntry& e : upper) {
        // For x = 2x' + 3, x <= 4y + 7 becomes x' <= 2y + 2. For x = -2x' + 3 it becomes x' >= -2y
        // - 2 and goes into the lower tree.
        VarBoundEntry t{e.key, {e.bound.coef / scale, image(e.bound.constant)}};
        (scale > 0 ? varUpperBounds : varLowerBounds)[col].insert(t);
    }
    for (const VarBoundEntry& e : lower) {
        VarBoundEntry t{e.key, {e.bound.coef / scale, image(e.bound.constant)}};
        (scale > 0 ? varLowerBounds : varUpperBounds)[col].insert(t);
    }
    // bounds of other columns on this one as the binary: y = scale y' + constant
    // (only an integer column can have been a binary key)
    const HgLp* lp = mipsolver.model;
    const bool canBeKey = lp && !lp->integrality_.empty() && col < static_cast<int>(lp->integrality_.size()) &&
                          lp->integrality_[col] != HgVarType::kContinuous;
    for (int j = 0; canBeKey && j < numCols(); ++j) {
        for (VarBoundTree* tree : {&varUpperBounds[j], &varLowerBounds[j]}) {
            VarBoundEntry* e = tree->find(col);
            if (!e) continue;
            // The old coefficient is saved because the constant needs it after the entry's
            // coefficient is overwritten. With y = -y' + 1, x <= 4y + 6 becomes x <= -4y' + 10.
            const double coef = e->bound.coef;
            e->bound.coef = coef * scale;
            e->bound.constant = exactSum(e->bound.constant, std::isinf(coef) ? 0.0 : coef * constant);
        }
    }
    // implied bound changes of the column
    for (LiteralImplications& li : literalImplications) {
        // colInImplications lets a column that appears in no list skip the scan over all literals.
        if (!colInImplications[col]) break;
        bool changed = false;
        for (HgBoundChange& b : li.implications) {
            if (b.column != col) continue;
            b.boundval = image(b.boundval);
            if (scale < 0)
                b.boundtype = b.boundtype == HgBoundType::kLower ? HgBoundType::kUpper : HgBoundType::kLower;
            changed = true;
        }
        // A negative scale flips bound types and reverses values, which breaks the order by
        // column, type and value. probeColumn merges these lists and relies on that order; a
        // positive scale preserves it.
        if (changed && scale < 0)
            std::sort(li.implications.begin(), li.implications.end(), [](const HgBoundChange& a, const HgBoundChange& b) {
                if (a.column != b.column) return a.column < b.column;
                if (a.boundtype != b.boundtype) return a.boundtype < b.boundtype;
                return a.boundval < b.boundval;
            });
    }
    for (ColumnSubstitution& sub : substitutions) {
        if (sub.substcol == col) {
            sub.scale /= scale;
            sub.offset = (sub.offset - constant) / scale;
        }
        if (sub.staycol == col) {
            // The offset must be updated first, while sub.scale still holds the old factor. For
            // x_k = 3x_c + 1 and x_c = -x' + 1, the offset becomes 4 and then the scale becomes
            // -3.
            sub.offset += sub.scale * constant;
            sub.scale *= scale;
        }
    }
}

void HgImplications::transferFromParent(const HgImplications& parent, int col) {
    if (col < 0 || col >= numCols() || col >= parent.numCols()) return;
    // A column that was binary in the parent may be fixed here, so each key is tested against this
    // solver's own global bounds.
    auto binaryHere = [&](int y) { return y >= 0 && y < numCols() && isBinaryGlobal(y); };
    parent.varUpperBounds[col].forEachEntry([&](const VarBoundEntry& e) {
        if (binaryHere(e.key)) addVarUpperBound(col, e.key, e.bound.coef, e.bound.constant);
    });
    parent.varLowerBounds[col].forEachEntry([&](const VarBoundEntry& e) {
        if (binaryHere(e.key)) addVarLowerBound(col, e.key, e.bound.coef, e.bound.constant);
    });
}

void HgImplications::transferFromParent(const HgImplications& parent) {
    for (int j = 0; j < numCols(); ++j) transferFromParent(parent, j);
}

// ---------------------------------------------------------------- probing

void HgImplications::reportLifting(int col, int val) {
    HgDomain& g = mipsolver.mipdata_->domain;
    if (!liftingCallback) return;
    const HgLp& lp = *mipsolver.model;
    // Must run before the probe is backtracked, since the row activities are read with the literal
    // still fixed. A row with a finite lower side is measured against that side, otherwise against
    // its upper side. For a lower side of 3 and a minimum activity of 5, the callback gets 2 for
    // value 0 and -2 for value 1.
    const double s = val ? -1.0 : 1.0;
    g.redundantRows_.forEach([&](int r) {
        HgDoubleDouble delta = lp.row_lower_[r] != -kHgInf ? g.getMinActivity(r) : g.getMaxActivity(r);
        delta -= lp.row_lower_[r] != -kHgInf ? lp.row_lower_[r] : lp.row_upper_[r];
        liftingCallback(r, col, val, s * delta.value());
    });
    // The set is emptied one way or the other, so the next probe does not report these rows again.
    if (g.redundantRows_.size() != 0) {
        if (g.redundantRows_.slotCount() == 128)
            g.redundantRows_.clear();
        else
            g.redundantRows_ = HgOpenHashTable<int>();
    }
    g.recordRedundantRows_ = false;
}

bool HgImplications::probeLiteral(int col, bool val) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    HgDomain& g = d.domain;
    HgCliqueTable& cliques = d.cliqueTable;
    // Pending propagation is finished first, so that changes found after the fixing can be
    // credited to the literal alone. It may also fix the column, which leaves nothing to probe.
    g.propagate();
    if (g.infeasible()) return true;
    if (g.col_lower_[col] == g.col_upper_[col]) return true;
    const bool recording = static_cast<bool>(liftingCallback);
    if (recording) g.recordRedundantRows_ = true;
    // These two marks delimit the probe: S0 is the stack position the branching change will take,
    // and L0 is the length to which the changed-column list is cut back afterwards.
    const int L0 = static_cast<int>(g.changedColumns().size());
    const int S0 = g.stackSize();
    if (val)
        g.changeBound(HgBoundType::kLower, col, 1.0, kHgReasonBranching);
    else
        g.changeBound(HgBoundType::kUpper, col, 0.0, kHgReasonBranching);
    if (!g.infeasible()) g.propagate();
    if (g.infeasible()) {
        if (recording) reportLifting(col, val);
        // The literal cannot hold. The probe is undone before the literal is marked false, so that
        // this conclusion lands in the global domain and not in the temporary one.
        g.backtrack();
        g.truncateChangedColumns(L0);
        cliques.markLiteralFalse(g, col, val);
        return true;
    }
    const int n = g.stackSize();
    d.pseudocost.recordInferenceCount(col, n - S0 - 1, val);
    const int E = cliques.numEntries();
    const long long Z = modelNonzeros();
    std::vector<HgBoundChange>& work = probeWork;
    work.clear();
    const std::vector<HgBoundChange>& stack = g.changeStack();
    // Starts at S0 + 1 to skip the branching change itself. The changes are copied now because
    // backtracking takes them off the stack.
    for (int i = S0 + 1; i < n; ++i) {
        const int lit = cliqueReasonLiteral(g, i);
        // Changes caused by a clique through this column's own literal are already known to the
        // clique table. Once the table holds at least 100000 entries more than the model has
        // nonzeros, all clique-caused changes are skipped.
        if (lit != -1 && ((lit >> 1) == col || E >= Z + 100000)) continue;
        work.push_back(stack[i]);
    }
    if (recording) reportLifting(col, val);
    g.backtrack();
    g.truncateChangedColumns(L0);

    // binaries to the back, the rest in front
    int front = 0, back = static_cast<int>(work.size());
    // Swaps misplaced pairs from both ends until they meet. This has to follow the backtrack,
    // because a binary fixed by the probe would fail the 0 and 1 bound test.
    for (;;) {
        while (front < back && !isBinaryGlobal(work[front].column)) ++front;
        while (front < back && isBinaryGlobal(work[back - 1].column)) --back;
        if (front >= back) break;
        std::swap(work[front], work[back - 1]);
        ++front;
        --back;
    }
    const int numNonBinary = front;
    std::sort(work.begin(), work.begin() + numNonBinary, [](const HgBoundChange& a, const HgBoundChange& b) {
        if (a.column != b.column) return a.column < b.column;
        if (a.boundtype != b.boundtype) return a.boundtype < b.boundtype;
        return a.boundval < b.boundval;
    });
    // An implied fixing becomes a two-literal clique with the opposite value. If col = 1 forces
    // another binary down to 0, both cannot be 1, so the pair (col at 1, other at 1) is
    // registered.
    for (int i = numNonBinary; i < static_cast<int>(work.size()); ++i) {
        const HgBoundChange& e = work[i];
        HgCliqueTable::CliqueVar lits[2] = {HgCliqueTable::CliqueVar(col, val ? 1 : 0),
                                            HgCliqueTable::CliqueVar(e.column, e.boundtype == HgBoundType::kUpper ? 1 : 0)};
        cliques.registerClique(g, lits, 2, false, 2147483647);
        // A new clique can itself fix the column or make the domain infeasible. The probe then
        // ends without marking the literal as computed.
        if (g.infeasible() || g.col_lower_[col] == g.col_upper_[col]) return true;
    }
    for (int i = 0; i < numNonBinary; ++i) {
        const HgBoundChange& e = work[i];
        const int j = e.column;
        // Each variable bound joins the probed value b with the global bound at the other value of
        // col. With ub = 10 and b = 4, probing 1 gives x_j <= -6y + 10 and probing 0 gives x_j <=
        // 6y + 4. Probing 1 needs a finite global bound, since that bound becomes the constant;
        // probing 0 puts it into the coefficient, which may be infinite.
        const double lb = g.col_lower_[j], ub = g.col_upper_[j];
        const double b = e.boundval;
        if (e.boundtype == HgBoundType::kUpper) {
            if (val) {
                if (ub != kHgInf) addVarUpperBound(j, col, exactSum(b, -ub), ub);
            } else {
                addVarUpperBound(j, col, exactSum(ub, -b), b);
            }
        } else {
            if (val) {
                if (lb != -kHgInf) addVarLowerBound(j, col, exactSum(b, -lb), lb);
            } else {
                addVarLowerBound(j, col, exactSum(lb, -b), b);
            }
        }
    }
    LiteralImplications& li = literalImplications[2 * col + (val ? 1 : 0)];
    // Set even when no non-binary column changed, so that an empty result also counts as probed.
    li.computed = true;
    if (numNonBinary > 0) {
        li.implications.assign(work.begin(), work.begin() + numNonBinary);
        for (const HgBoundChange& b : li.implications) colInImplications[b.column] = 1;
        numImplications += numNonBinary;
    }
    return false;
}

bool HgImplications::probeColumn(int col, int& numReductions) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    HgDomain& g = d.domain;
    HgCliqueTable& cliques = d.cliqueTable;
    const HgLp& lp = *mipsolver.model;
    if (col < 0 || col >= numCols()) return false;
    if (lp.integrality_.empty() || lp.integrality_[col] != HgVarType::kInteger) return false;
    if (g.col_lower_[col] != 0.0 || g.col_upper_[col] != 1.0) return false;
    // One cached literal is enough to skip the column, so a column is not probed again after a
    // stored result.
    if (literalImplications[2 * col + 1].computed || literalImplications[2 * col].computed) return false;
    auto substituted = [&]() { return col < cliques.numCols() && cliques.isReplaced(col); };
    if (substituted()) return false;

    if (probeLiteral(col, true) || g.infeasible()) return true;
    // Registering cliques during a probe can lead to the column being replaced, so this is checked
    // again after each probe. The result is true because probing has already done work.
    if (substituted()) return true;
    if (probeLiteral(col, false) || g.infeasible()) return true;
    if (substituted()) return true;

    const std::vector<HgBoundChange>& D = literalImplications[2 * col].implications;
    const std::vector<HgBoundChange>& U = literalImplications[2 * col + 1].implications;
    if (U.empty()) return true;
    const int nd = static_cast<int>(D.size()), nu = static_cast<int>(U.size());
    int i = 0, j = 0;
    // Walks both lists in column order and stops at columns found in both. A column changed under
    // only one value keeps its global bounds under the other, so combining the two would tighten
    // nothing.
    while (i < nd && j < nu) {
        if (U[j].column < D[i].column) {
            ++j;
            continue;
        }
        if (U[j].column > D[i].column) {
            ++i;
            continue;
        }
        const int k = U[j].column;
        const double lb = g.col_lower_[k], ub = g.col_upper_[k];
        // Starts from the current global bounds and folds in every change of column k, giving one
        // interval per value of col.
        double lbD = lb, ubD = ub, lbU = lb, ubU = ub;
        for (; i < nd && D[i].column == k; ++i) {
            if (D[i].boundtype == HgBoundType::kLower) lbD = std::max(lbD, D[i].boundval);
            else ubD = std::min(ubD, D[i].boundval);
        }
        for (; j < nu && U[j].column == k; ++j) {
            if (U[j].boundtype == HgBoundType::kLower) lbU = std::max(lbU, U[j].boundval);
            else ubU = std::min(ubU, U[j].boundval);
        }
        if (colSubstituted[k] || lb == ub) continue;
        // Column k is fixed under both values but at different points, so it is a linear function
        // of col. Fixed at 2 for value 0 and at 7 for value 1, it becomes x_k = 5 * col + 2. Equal
        // points fall through and are handled as ordinary bounds.
        if (lbD == ubD && lbU == ubU && std::fabs(lbD - lbU) > d.feastol) {
            substitutions.push_back(ColumnSubstitution{k, col, exactSum(lbU, -lbD), lbD});
            colSubstituted[k] = 1;
            ++numReductions;
            continue;
        }
        // One of the two values must hold, so k lies in the hull of both intervals. With [2, 6]
        // and [3, 8] inside a global [0, 10], the bounds become [2, 8] and count as two
        // reductions.
        const double m = std::min(lbD, lbU);
        if (m > lb) {
            g.changeBound(HgBoundType::kLower, k, m, kHgReasonUnknown);
            ++numReductions;
        }
        const double M = std::max(ubD, ubU);
        // The upper bound is read afresh because the lower bound change just above may have
        // altered the domain.
        if (M < g.col_upper_[k]) {
            g.changeBound(HgBoundType::kUpper, k, M, kHgReasonUnknown);
            ++numReductions;
        }
    }
    return true;
}

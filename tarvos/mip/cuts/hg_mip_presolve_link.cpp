/*
 * Lets presolve work on the domain, clique table, implication store and pools of a MIP solver
 * while it reduces the model. The constructor points the solver at presolve's model and creates or
 * resizes the working data; after a renumbering of columns, rebuildForModel sets the stores up for
 * the new numbering. Many other methods pass a call on to one store. Findings flow back through
 * takeCliqueRowChanges and takeSubstitutions, which hand out records not delivered before; cursors
 * into the clique table's lists remember how far that went.
 */
#include "tarvos/mip/cuts/hg_mip_presolve_link.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/presolve/hpresolve.h"

using CliqueVar = HgCliqueTable::CliqueVar;

// Working data that already has the model's column count is kept, so cliques and implications
// found earlier survive a new link; a store of another size is set up again. The test compares
// counts, not column identities.
HgMipPresolveLink::HgMipPresolveLink(HgMipSolver& solver, HgLp& model) : solver_(solver), model_(model) {
    solver_.model = &model_;
    if (!solver_.mipdata_) solver_.mipdata_ = std::make_unique<HgMipSolverData>(solver_);
    HgMipSolverData& d = *solver_.mipdata_;
    d.feastol = solver_.options->mip_feasibility_tolerance;
    d.epsilon = solver_.options->small_matrix_value;
    if (d.domain.col_lower_.size() != static_cast<std::size_t>(model_.num_col_)) {
        d.domain = HgDomain(solver_);
        d.domain.registerCutPool(d.cutPool);
        d.domain.registerConflictPool(d.conflictPool);
    }
    if (d.cliqueTable.numCols() != model_.num_col_) d.cliqueTable.reset(model_.num_col_);
    if (d.implications.numCols() != model_.num_col_) d.implications.rebuildForPresolvedModel(model_.num_col_, {});
    // a sub-MIP takes over the parent's variable bounds before presolve renumbers its columns
    HgImplications* parent = solver_.implicationsSeed;
    // The transfer happens once per set of working data: the flag keeps a later link from
    // repeating it, and a parent with another column count is passed over.
    if (parent && !d.implications.parentBoundsTaken && parent->numCols() == model_.num_col_) {
        d.implications.transferFromParent(*parent);
        d.implications.parentBoundsTaken = true;
    }
}

// Call it once the model has its new column numbering and before probing goes on. The domain is
// built before the clique table because the table's rebuild takes it, and both pools are
// registered again because the domain is a new object.
void HgMipPresolveLink::rebuildForModel(const std::vector<int>& newColIndex,
                                        const std::vector<std::uint8_t>& linearColumns) {
    HgMipSolverData& d = *solver_.mipdata_;
    const HgOptions& o = *solver_.options;
    const int n = model_.num_col_;
    solver_.model = &model_;
    // the row-wise matrix and the objective record still hold the old numbering
    d.rowMatrixReady = false;
    d.objective = std::make_unique<HgObjectiveFunction>(solver_);
    d.domain = HgDomain(solver_);
    d.cliqueTable.rebuildForColumns(n, linearColumns, d.domain, newColIndex);
    // The limit known here goes back to the largest int, so setCliqueEntryLimit has to be called
    // again before cliqueEntryLimit reports a cap.
    entryLimit_ = INT_MAX;
    d.implications.rebuildForPresolvedModel(n, newColIndex, &linearColumns);
    d.cutPool.reset(n, o.mip_pool_age_limit, o.mip_pool_soft_limit);
    d.conflictPool.reset(5 * o.mip_pool_age_limit, o.mip_pool_soft_limit);
    d.domain.registerCutPool(d.cutPool);
    d.domain.registerConflictPool(d.conflictPool);
    d.cutPoolFromPresolve = true;
    d.pseudocost = HgPseudocost(n, o.mip_pscost_minreliable);
    // The cursors count into lists of the table just rebuilt; a value kept from before would skip
    // that many new records.
    removedRowsTaken_ = additionsTaken_ = replacementsTaken_ = 0;
}

void HgMipPresolveLink::prepareDomainPropagation() {
    solver_.model = &model_;
    model_.a_matrix_.ensureColwise();
    solver_.mipdata_->prepareProbingDomain();
}

void HgMipPresolveLink::transformColumn(int col, double scale, double constant) {
    solver_.mipdata_->implications.applyColumnTransform(col, scale, constant);
}

void HgMipPresolveLink::propagate() { solver_.mipdata_->domain.propagate(); }
bool HgMipPresolveLink::infeasible() const { return solver_.mipdata_->domain.infeasible(); }
const std::vector<double>& HgMipPresolveLink::colLower() const { return solver_.mipdata_->domain.col_lower_; }
const std::vector<double>& HgMipPresolveLink::colUpper() const { return solver_.mipdata_->domain.col_upper_; }
const std::vector<int>& HgMipPresolveLink::changedColumns() const {
    return solver_.mipdata_->domain.changedColumns();
}
bool HgMipPresolveLink::isSubMip() const { return solver_.submip; }
void HgMipPresolveLink::probingClock(bool start) {
    if (start)
        solver_.mipTimer.start(kMipClockProbingPresolve);
    else
        solver_.mipTimer.stop(kMipClockProbingPresolve);
}
bool& HgMipPresolveLink::cliquesExtracted() { return solver_.mipdata_->cliquesExtracted; }

void HgMipPresolveLink::setCliquePresolveMode(bool on) { solver_.mipdata_->cliqueTable.setPresolveActive(on); }
void HgMipPresolveLink::setCliqueEntryLimit(int limit) {
    // Kept here as well, since cliqueEntryLimit answers from this copy rather than from the table.
    entryLimit_ = limit;
    solver_.mipdata_->cliqueTable.setMemberLimit(limit);
}
int HgMipPresolveLink::cliqueEntries() const { return solver_.mipdata_->cliqueTable.numEntries(); }
int HgMipPresolveLink::numCliques() const { return solver_.mipdata_->cliqueTable.numCliques(); }
std::int64_t HgMipPresolveLink::cliqueQueries() const {
    return const_cast<HgCliqueTable&>(solver_.mipdata_->cliqueTable).queries();
}
// Counts the substitutions not handed out yet: with 5 recorded and 3 taken by takeSubstitutions
// the result is 2.
int HgMipPresolveLink::numCliqueSubstitutions() const {
    return solver_.mipdata_->cliqueTable.numSubstitutions() - static_cast<int>(replacementsTaken_);
}
bool HgMipPresolveLink::cliqueSubstituted(int col) const {
    const HgCliqueTable& t = solver_.mipdata_->cliqueTable;
    // A column past the end of the table counts as not substituted; the size test comes first so
    // that isReplaced is not asked about it.
    return col < t.numCols() && t.isReplaced(col);
}

int HgMipPresolveLink::literalCliqueCount(int col, int val) const {
    return solver_.mipdata_->cliqueTable.cliqueCount(CliqueVar(col, val));
}

bool HgMipPresolveLink::literalsShareClique(int colA, int valA, int colB, int valB) {
    HgCliqueTable& t = solver_.mipdata_->cliqueTable;
    const CliqueVar a(colA, valA), b(colB, valB);
    // Both literals must be held by the table before the pair is looked up; a missing one means no
    // common clique.
    if (!t.holdsLiteral(a) || !t.holdsLiteral(b)) return false;
    return t.haveCommonClique(a, b);
}

// With allRows the table scans the whole model itself. Otherwise this method registers rows with
// upper bound exactly 1 and coefficients 1 on unfixed binaries, where at most one of the columns
// can be 1.
void HgMipPresolveLink::extractCliques(bool allRows) {
    HgMipSolverData& d = *solver_.mipdata_;
    HgCliqueTable& t = d.cliqueTable;
    // rows are read from the row-wise copy, which must be the current model's
    if (!d.rowMatrixReady) return;
    if (allRows) {
        t.extractCliquesFromModel(d.domain, model_, d.rowStart, d.rowIndex, d.rowValue, d.feastol);
        return;
    }
    if (model_.integrality_.empty()) return;
    // set-packing rows only
    std::vector<CliqueVar> lits;
    for (int i = 0; i < model_.num_row_ && !d.domain.infeasible(); ++i) {
        if (model_.row_upper_[i] != 1.0) continue;
        bool packing = d.rowStart[i + 1] - d.rowStart[i] >= 2;
        lits.clear();
        for (int k = d.rowStart[i]; k < d.rowStart[i + 1] && packing; ++k) {
            const int c = d.rowIndex[k];
            // A column fixed at 0 adds nothing to the row, so its coefficient does not matter: x1
            // + 3 x2 + x3 <= 1 with x2 fixed at 0 still yields the clique of x1 and x3.
            if (d.domain.col_lower_[c] == 0.0 && d.domain.col_upper_[c] == 0.0) continue;
            packing = d.rowValue[k] == 1.0 && model_.integrality_[c] != HgVarType::kContinuous &&
                      d.domain.col_lower_[c] == 0.0 && d.domain.col_upper_[c] == 1.0;
            lits.push_back(CliqueVar(c, 1));
        }
        // The size is tested again because columns fixed at 0 were left out. A row lower bound of
        // 1 makes the row an equality, so exactly one literal is 1; that fact is passed on
        // together with the row index.
        if (packing && lits.size() >= 2)
            t.registerClique(d.domain, lits.data(), static_cast<int>(lits.size()), model_.row_lower_[i] == 1.0, i);
    }
}

void HgMipPresolveLink::extractCliquesFromObjective(double /*upperLimit*/) {
    solver_.mipdata_->cliqueTable.extractCliquesFromObjective(solver_);
}

void HgMipPresolveLink::removeFixedColumns() {
    HgMipSolverData& d = *solver_.mipdata_;
    d.cliqueTable.removeFixedColumns(d.domain);
}

void HgMipPresolveLink::mergeCliques() {
    HgMipSolverData& d = *solver_.mipdata_;
    const int nnz = model_.a_matrix_.start_.empty() ? 0 : model_.a_matrix_.start_.back();
    d.cliqueTable.mergeCliques(d.domain, nnz);
}

int HgMipPresolveLink::literalImplicationCount(int col, int val) const {
    // one implication per clique of the literal, the larger cliques add theirs
    const HgCliqueTable& table = solver_.mipdata_->cliqueTable;
    int count = table.cliqueCount(CliqueVar(col, val));
    table.accumulateNumImplications(CliqueVar(col, val), count);
    return count;
}

// Appends to both vectors without clearing them. The cursors move past what was delivered, so a
// second call adds just the records made since.
void HgMipPresolveLink::takeCliqueRowChanges(std::vector<int>& deletedRows,
                                             std::vector<std::pair<int, std::pair<int, int>>>& extensions) {
    const HgCliqueTable& t = solver_.mipdata_->cliqueTable;
    const auto& removed = t.removedRowOrigins();
    for (; removedRowsTaken_ < removed.size(); ++removedRowsTaken_) deletedRows.push_back(removed[removedRowsTaken_]);
    const auto& added = t.mergedAdditions();
    for (; additionsTaken_ < added.size(); ++additionsTaken_) {
        const auto& a = added[additionsTaken_];
        extensions.push_back({a.first, {static_cast<int>(a.second.col), static_cast<int>(a.second.val)}});
    }
}

// Returned positions index the caller's list and are not column numbers. Duplicates keep their
// first position: for (4,1), (4,1), (7,0) a clique of the two distinct literals comes back as
// positions 0 and 2.
std::vector<std::vector<int>> HgMipPresolveLink::findCliquesAmongLiterals(
    const std::vector<std::pair<int, int>>& literals, double tolerance) {
    HgCliqueTable& t = solver_.mipdata_->cliqueTable;
    std::vector<CliqueVar> lits;
    std::unordered_map<std::uint32_t, int> position;
    for (std::size_t i = 0; i < literals.size(); ++i) {
        const int c = literals[i].first;
        if (c < 0 || c >= t.numCols()) continue;
        const CliqueVar v(c, literals[i].second);
        if (position.emplace(v.word(), static_cast<int>(i)).second) lits.push_back(v);
    }
    std::vector<std::vector<int>> result;
    for (const auto& clique : t.findMaximumCliques(lits, tolerance)) {
        std::vector<int> pos;
        for (const CliqueVar& v : clique) {
            auto it = position.find(v.word());
            if (it != position.end()) pos.push_back(it->second);
        }
        if (pos.size() >= 2) result.push_back(std::move(pos));
    }
    return result;
}

bool HgMipPresolveLink::probeColumn(int col, int& numReductions) {
    return solver_.mipdata_->implications.probeColumn(col, numReductions);
}
std::int64_t HgMipPresolveLink::numImplications() const { return solver_.mipdata_->implications.numImplications; }
int HgMipPresolveLink::numImplicationSubstitutions() const {
    return static_cast<int>(solver_.mipdata_->implications.substitutions.size());
}
void HgMipPresolveLink::setLiftingCallback(std::function<void(int, int, int, double)> callback) {
    solver_.mipdata_->implications.liftingCallback = std::move(callback);
}

// Implication substitutions are copied out and their list is cleared, so
// numImplicationSubstitutions then reads 0. Clique replacements stay in the table, and the cursor
// marks them as delivered.
void HgMipPresolveLink::takeSubstitutions(presolve::HgMipPresolveData& data) {
    HgMipSolverData& d = *solver_.mipdata_;
    for (const auto& s : d.implications.substitutions)
        data.implication_substitutions.push_back({s.substcol, s.staycol, s.scale, s.offset});
    d.implications.substitutions.clear();
    const auto& repl = d.cliqueTable.columnReplacements();
    for (; replacementsTaken_ < repl.size(); ++replacementsTaken_) {
        const auto& r = repl[replacementsTaken_];
        data.clique_substitutions.push_back({r.column, static_cast<int>(r.literal.col), r.literal.val != 0});
    }
}

// The result is true in every case and does not report what the pool did with the cut.
bool HgMipPresolveLink::returnCutToPool(std::vector<int>& inds, std::vector<double>& vals, double rhs, bool integral) {
    HgMipSolverData& d = *solver_.mipdata_;
    d.cutPool.addCut(solver_, inds.data(), vals.data(), static_cast<int>(inds.size()), rhs, integral, true, false,
                     false);
    return true;
}

#include "tarvos/mip/clique/hg_mip_clique_hooks.h"

#include <chrono>
#include <cmath>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/symmetry/hg_symmetry.h"

void hgMipSetupCliques(HgMipSolverData& d) {
    HgMipSolver& m = d.mipsolver;
    const HgLp& lp = d.presolvedModel;
    // the table that presolve's probing filled and renumbered is kept
    const bool keep = d.cliquesExtracted && d.cliqueTable.numCols() == lp.num_col_;
    if (!keep) d.cliqueTable.reset(lp.num_col_);
    if (lp.num_col_ == 0 || d.domain.infeasible()) return;
    // a table handed to the solver (a sub-MIP's parent) is taken over first
    if (!keep && m.cliqueTableSeed && m.cliqueTableSeed->numCols() == lp.num_col_)
        d.cliqueTable.buildFromTable(lp, *m.cliqueTableSeed);
    // a store still sized for another model keeps nothing
    if (d.implications.numCols() != lp.num_col_) d.implications.rebuildForPresolvedModel(lp.num_col_, {});
    // a sub-MIP (the parent's column indices) starts from the parent's variable bounds
    if (m.implicationsSeed && !d.implications.parentBoundsTaken && m.implicationsSeed->numCols() == lp.num_col_ &&
        d.implications.numCols() == lp.num_col_) {
        d.implications.transferFromParent(*m.implicationsSeed);
        d.implications.parentBoundsTaken = true;
    }
    const long long nnz = lp.a_matrix_.start_.empty() ? 0 : lp.a_matrix_.start_.back();
    d.cliqueTable.setMemberLimit(static_cast<int>(std::min<long long>(10 * nnz + 2000000, 2147483647LL)));
    // Only presolve's probing reads cliques off the rows: with presolve off
    // the table holds what the search itself finds.
    if (!d.domain.infeasible()) d.cliqueTable.removeFixedColumns(d.domain);
    const int workers = HgTaskScheduler::hasScheduler() ? HgTaskScheduler::getNumWorkers() : 1;
    d.cliqueTable.setParallelThreshold(workers < 2 ? 2147483647 : m.options->mip_min_cliquetable_entries_for_parallelism);
}

void hgCliqueFixingsAfterChange(HgDomain& domain, int col, double previous, HgBoundType type) {
    if (domain.infeasible() || !domain.mipsolver || !domain.mipsolver->mipdata_) return;
    HgCliqueTable& table = domain.mipsolver->mipdata_->cliqueTable;
    if (col >= table.numCols() || table.numEntries() == 0) return;
    const HgLp& lp = *domain.mipsolver->model;
    if (lp.integrality_.empty() || lp.integrality_[col] == HgVarType::kContinuous) return;
    if (domain.col_lower_[col] != domain.col_upper_[col]) return;
    // the bounds before the change were exactly [0, 1]
    if (type == HgBoundType::kLower ? (previous != 0.0 || domain.col_upper_[col] != 1.0)
                                    : (previous != 1.0 || domain.col_lower_[col] != 0.0))
        return;
    table.fixImpliedByLiteral(domain, col, domain.col_lower_[col] > 0.5 ? 1 : 0);
}

void HgCliqueTable::recordVarUpperBound(HgDomain& domain, int col, int binCol, double coef, double constant) {
    if (!domain.mipsolver || !domain.mipsolver->mipdata_ || &domain != &domain.mipsolver->mipdata_->domain) return;
    domain.mipsolver->mipdata_->implications.addVarUpperBound(col, binCol, coef, constant);
}

void HgCliqueTable::recordVarLowerBound(HgDomain& domain, int col, int binCol, double coef, double constant) {
    if (!domain.mipsolver || !domain.mipsolver->mipdata_ || &domain != &domain.mipsolver->mipdata_->domain) return;
    domain.mipsolver->mipdata_->implications.addVarLowerBound(col, binCol, coef, constant);
}

namespace {

HgSymmetryStopCheck deadlineOf(const HgMipSolver& m) {
    HgSymmetryStopCheck stop;
    if (m.options->time_limit < 1e300) {
        double left = std::max(0.0, m.options->time_limit - m.timer.read(0));
        stop.deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(left));
    }
    return stop;
}

void reportAndClassify(HgMipSolverData& d, HgSymmetryResult&& result, double seconds) {
    HgMipSolver& m = d.mipsolver;
    d.symmetries = std::move(result);
    const HgLogOptions& log = m.logOptions();
    char timeText[32] = "";
    if (!m.options->timeless_log) std::snprintf(timeText, sizeof timeText, " %.1fs", seconds);
    hgUserLog(log, HgLogType::kInfo, "Symmetry detection completed in%s\n", timeText);
    HgSymmetryResult& s = d.symmetries;
    if (s.numFoundGenerators == 0) {
        hgUserLog(log, HgLogType::kInfo, "No symmetry present\n");
        return;
    }
    const int norb = static_cast<int>(s.orbitopes.size());
    const int covered = static_cast<int>(s.orbitopeOfColumn.size());
    if (norb == 0)
        hgUserLog(log, HgLogType::kInfo, "Found %d generator(s)\n", s.numFoundGenerators);
    else if (s.numKeptGenerators != 0)
        hgUserLog(log, HgLogType::kInfo, "Found %d generator(s) and %d full orbitope(s) acting on %d columns\n",
                  s.numKeptGenerators, norb, covered);
    else
        hgUserLog(log, HgLogType::kInfo, "Found %d full orbitope(s) acting on %d columns\n", norb, covered);
    for (auto& o : s.orbitopes) o.classifyRows(d.cliqueTable);
}

bool wantsDetection(const HgMipSolverData& d) {
    return d.mipsolver.options->mip_detect_symmetry && d.binaryCount > 0;
}

}  // namespace

void hgMipDetectSymmetry(HgMipSolverData& d) {
    HgSymmetryRootTask detection(d);  // collected when it goes out of scope
}

struct HgSymmetryRootTask::Record {
    HgSymmetryDetection detection;
    HgSymmetryStopCheck stop;
    std::atomic<bool> cancelled{false};
    HgSymmetryResult result;
    double seconds = 0;
    // The search's body: the wall-clock seconds of the search alone go to
    // the record; a search stopped by the deadline leaves no symmetry.
    void search() {
        const auto t0 = std::chrono::steady_clock::now();
        try {
            detection.run(result, stop);
        } catch (const HgSymmetryDetection::Interrupted&) {
            result = HgSymmetryResult();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

// The graph, its first refinement and the removal of fixed vertices run on
// the MIP's thread; only when some column is left in a cell with others is
// the search started (as a task when there is a scheduler) and its result
// reported when collected. Without such a column nothing is reported.
HgSymmetryRootTask::HgSymmetryRootTask(HgMipSolverData& d) : data_(d) {
    d.symmetries.clear();
    if (!wantsDetection(d)) return;
    const HgLp& model = d.presolvedModel;
    if (model.num_col_ == 0 || model.integrality_.empty()) return;
    record_ = std::make_unique<Record>();
    record_->stop = deadlineOf(d.mipsolver);
    record_->stop.cancelled = &record_->cancelled;
    HgSymmetryDetection& det = record_->detection;
    det.buildModelGraph(model, d.mipsolver.options->small_matrix_value);
    det.seedVertexHashes();
    det.refinePartition();
    det.dropFixedVertices();
    if (det.numActiveColumns == 0) {
        record_.reset();
        return;
    }
    if (!HgTaskScheduler::hasScheduler()) return;  // searched when collected
    group_ = std::make_unique<tarvo::parallel::TaskGroup>();
    Record* rec = record_.get();
    group_->spawn([rec]() { rec->search(); });
}

HgSymmetryRootTask::~HgSymmetryRootTask() {
    if (!record_) return;
    try {
        if (group_)
            group_->taskWait();
        else
            record_->search();
        group_.reset();
        reportAndClassify(data_, std::move(record_->result), record_->seconds);
    } catch (...) {
        // a failed detection leaves no symmetry
        data_.symmetries.clear();
    }
}

int hgSymmetryFixingAtNode(HgSymmetryResult& s, HgDomain& domain) {
    if (domain.infeasible()) return 0;
    if (s.numKeptGenerators > 0) return s.stabilizerOrbitsAt(domain)->fixOrbits(domain);
    if (!s.orbitopes.empty()) return s.runOrbitopeFixing(domain);
    return 0;
}

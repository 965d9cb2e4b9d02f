#pragma once
// The places where the MIP run uses the clique table and symmetry handling:
// the table built at set-up from the model rows, the fixings implied by a
// fixed binary, symmetry detection at the root (bounded by the solve's time
// limit) and the orbital and orbitope fixing at search nodes.
#include <memory>

#include "tarvos/base/hg_scheduler.h"
#include "tarvos/mip/domain/hg_domain.h"

class HgMipSolverData;
struct HgSymmetryResult;

// Builds the table for the presolved model and extracts the rows' cliques.
void hgMipSetupCliques(HgMipSolverData& data);
// Called by a bound change that fixed `col`: fixes what the true literal excludes.
void hgCliqueFixingsAfterChange(HgDomain& domain, int col, double previous, HgBoundType type);
// Symmetry detection for the presolved model; ends by the solve's deadline
// (a search stopped so reports no symmetry).
void hgMipDetectSymmetry(HgMipSolverData& data);
// Symmetry detection as a task beside the root evaluation: started by the
// constructor, collected (run here when no worker took it, else waited for)
// by the destructor, which moves the result into the MIP data, reports it
// and classifies the orbitope rows.
class HgSymmetryRootTask {
public:
    explicit HgSymmetryRootTask(HgMipSolverData& data);
    ~HgSymmetryRootTask();
    HgSymmetryRootTask(const HgSymmetryRootTask&) = delete;
    HgSymmetryRootTask& operator=(const HgSymmetryRootTask&) = delete;
    struct Record;

private:
    HgMipSolverData& data_;
    std::unique_ptr<Record> record_;
    std::unique_ptr<tarvo::parallel::TaskGroup> group_;
};

// Orbital fixing with the stabilizer of the node's branchings, or orbitope
// fixing alone when no generator was kept.
int hgSymmetryFixingAtNode(HgSymmetryResult& symmetries, HgDomain& domain);

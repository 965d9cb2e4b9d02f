#pragma once
// A MIP solver whose working data has been through init, presolve (off: the
// model as given) and setup: the common start of the tests of the MIP's parts.
#include <memory>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tests/tarvos_mip/mip_test_support.h"

namespace mip_test {

// With presolve off the setup reads no cliques off the rows; a part under
// test that needs them gets them as presolve's probing would fill the table
// (on the model's rows, before the setup, which then keeps the table).
inline void extractRowCliquesAsProbingDoes(HgMipSolver& solver) {
    HgMipSolverData& d = *solver.mipdata_;
    d.prepareProbingDomain();
    d.cliqueTable.reset(solver.model->num_col_);
    d.cliqueTable.extractCliquesFromModel(solver);
    d.cliquesExtracted = true;
}

struct SetUpMip {
    HgOptions options;
    HgCallback callback;
    HgLp lp;
    HgSolution start;
    std::unique_ptr<HgMipSolver> solver;
    explicit SetUpMip(const DenseMip& d, bool rowCliques = false) : lp(toLp(d)) {
        options.output_flag = false;
        options.presolve = "false";
        solver = std::make_unique<HgMipSolver>(callback, options, lp, start, Tarvos::makeLpSolver);
        solver->timer.start(0);
        solver->mipdata_ = std::make_unique<HgMipSolverData>(*solver);
        solver->mipdata_->init();
        solver->mipdata_->runPresolve(-1);
        if (rowCliques) extractRowCliquesAsProbingDoes(*solver);
        solver->mipdata_->runSetup();
        // The parts under test see LP points without the incumbent that
        // rounding a trivially roundable point would bring.
        if (solver->mipdata_->lpRelaxation) solver->mipdata_->lpRelaxation->setOfferRoundedPoints(false);
    }
    HgMipSolverData& data() { return *solver->mipdata_; }
    const HgLp& model() { return *solver->model; }
};

}  // namespace mip_test

// The LP separators of a separation round, in run order: tableau, path
// aggregation, mod-k. Each separator's constructor defines its clock.
#include "tarvos/mip/cuts/hg_modk_separator.h"
#include "tarvos/mip/cuts/hg_path_separator.h"
#include "tarvos/mip/cuts/hg_separation.h"
#include "tarvos/mip/cuts/hg_tableau_separator.h"

void hgCreateLpSeparators(HgMipSolver& mipsolver, std::vector<std::unique_ptr<HgSeparator>>& separators) {
    separators.push_back(std::make_unique<HgTableauSeparator>(mipsolver));
    separators.push_back(std::make_unique<HgPathSeparator>(mipsolver));
    separators.push_back(std::make_unique<HgModkSeparator>(mipsolver));
}

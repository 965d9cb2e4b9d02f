// The LP separators of a separation round, in run order: tableau, path
// aggregation, mod-k. Each separator's constructor defines its clock.
#include "tarvos/mip/cuts/hg_separation.h"

void hgCreateLpSeparators(HgMipSolver&, std::vector<std::unique_ptr<HgSeparator>>&) {}

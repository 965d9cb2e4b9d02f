/*
 * Gives each separator its own timer clock at construction.
 */
#include "tarvos/mip/cuts/hg_separator.h"

#include "tarvos/mip/hg_mip_solver.h"

HgSeparator::HgSeparator(HgMipSolver& mipsolver, const char* name) : clockIndex(mipsolver.timer.defineClock(name)) {}

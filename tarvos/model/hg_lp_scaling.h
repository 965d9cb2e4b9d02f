#pragma once
// Simplex LP scaling by powers of two: scaled a(i,j) = a(i,j) * row[i] * col[j],
// scaled cost = c(j) * col[j], scaled column bounds / col[j], row bounds * row[i].
// Factors come from equilibration (strategies 2, 3; 1 means 3) or from the
// maximum values (4, 5), and are kept only when they improve the matrix.
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"

bool decideLpScaling(const HgOptions& options, HgLp& lp);
void computeLpScaling(const HgOptions& options, HgLp& lp);
bool equilibrateMatrix(const HgOptions& options, HgLp& lp, int use_scale_strategy);
bool scaleByMaxValues(const HgOptions& options, HgLp& lp);

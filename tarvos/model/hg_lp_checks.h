#pragma once
// Primal solution assessment, name checks and bound analysis.
#include <string>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"

// kOk when integral and feasible, kWarning otherwise, kError without valid values.
HgStatus assessPrimalSolution(const std::string& message, const HgOptions& options, const HgLp& lp,
                              const HgSolution& solution, bool& valid, bool& integral, bool& feasible);
bool namesContainSpaces(const HgLogOptions& log_options, int num_name, const std::vector<std::string>& names);
HgStatus sanitiseNames(const HgLogOptions& log_options, const std::string& name_type, int num_name,
                       std::vector<std::string>& names, int& max_name_length);
void analyseVectorBounds(const HgLogOptions& log_options, const char* kind, int num, const std::vector<double>& lower,
                         const std::vector<double>& upper);

#pragma once
// Solution files (raw, sparse raw, pretty, old raw, glpsol raw and pretty) and
// basis files, written and read back.
//
// Values in machine-readable files are written in their shortest exact form,
// so that a file read back gives the same doubles.
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"

inline constexpr const char* kHgVersionText = "1.1.102";

std::string basisStatusCode(HgBasisStatus status, double lower, double upper);
std::string varTypeText(HgVarType type);

// Writes to an open handle (null: nothing; standard output: the user log);
// kError when the handle reports a write error.
HgStatus writeSolutionFile(FILE* file, const HgOptions& options, const HgModel& model, const HgBasis& basis,
                           const HgSolution& solution, const HgInfo& info, HgModelStatus model_status, int style);
// Opens (replacing), writes and closes the named file; kError naming it on any failure.
HgStatus writeSolutionFile(const std::string& filename, const HgOptions& options, const HgModel& model,
                           const HgBasis& basis, const HgSolution& solution, const HgInfo& info,
                           HgModelStatus model_status, int style);

void writeObjectiveValue(FILE* file, const HgLogOptions& log_options, double objective_value);
void writePrimalSolutionValues(FILE* file, const HgLogOptions& log_options, const HgLp& lp,
                               const std::vector<double>& col_value, bool sparse);
void writeGlpsolStyleSolution(FILE* file, const HgOptions& options, const HgModel& model, const HgBasis& basis,
                              const HgSolution& solution, HgModelStatus model_status, const HgInfo& info, bool raw);

// Reads a raw (style 0), sparse raw (4) or MIPLIB file; on kOk the solution and
// basis are replaced, otherwise both are unchanged.
HgStatus readSolutionFile(const std::string& filename, const HgOptions& options, HgLp& lp, HgBasis& basis,
                          HgSolution& solution, int style);

// Basis files: the version line, then "None" or "Valid" with the status lists.
HgStatus writeBasisFile(const HgLogOptions& log_options, const HgBasis& basis, const std::string& filename);
void writeBasisFile(FILE* file, const HgBasis& basis);
HgStatus readBasisFile(const HgLogOptions& log_options, HgBasis& basis, const std::string& filename);
HgStatus readBasisFile(const HgLogOptions& log_options, HgBasis& basis, std::istream& in);

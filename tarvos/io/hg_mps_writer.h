#pragma once
// MPS writer: the column-positioned layout (names left-aligned in fields of at
// least 8 characters), numbers in their shortest round-trip form.
//
// A maximisation is written as the minimisation of the negated objective
// (costs, offset and Hessian negated) with the comment line below after the
// NAME line: readers without an OBJSENSE section (or that ignore it) then
// solve the same model, and readModel restores the sense and the signs when
// it finds the comment.
#include <string>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_status.h"

// Replaces every name by prefix and 0-based index when one is empty or longer
// than max_name_length (warning logged, kWarning); kError when kept names hold
// a blank and the longest is over 8 characters. max_length gets the longest name.
HgStatus normaliseNames(const HgLogOptions& log_options, const std::string& kind, int num_name,
                        std::vector<std::string>& names, int max_name_length, int& max_length);

// The comment line that marks a maximisation written with its objective negated.
inline constexpr const char* kMpsNegatedMaximisationComment =
    "* Maximisation: the objective row holds the negated objective; minimise it";

HgStatus writeModelAsMps(const HgOptions& options, const std::string& filename, const HgModel& model,
                         bool free_format);

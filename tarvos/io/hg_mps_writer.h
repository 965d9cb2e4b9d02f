#pragma once
// MPS writer. Numbers are written in their shortest form that reads back to
// the same double. When every name fits in 8 characters and every number in
// 12, the file has the fixed (column-positioned) layout; otherwise it has the
// free layout, with "FREE" after the model name on the NAME line. The first
// line of the file is a comment that names the layout.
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

// The first line of a file in the fixed and in the free layout.
inline constexpr const char* kMpsFixedLayoutComment = "* Fixed MPS: every name and number in its field";
inline constexpr const char* kMpsFreeLayoutComment = "* Free MPS: fields separated by blanks";

// The comment line that marks a maximisation written with its objective negated.
inline constexpr const char* kMpsNegatedMaximisationComment =
    "* Maximisation: the objective row holds the negated objective; minimise it";

HgStatus writeModelAsMps(const HgOptions& options, const std::string& filename, const HgModel& model,
                         bool free_format);

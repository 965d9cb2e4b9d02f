#pragma once
// Reader of pseudo-Boolean problems in the OPB style. Products of literals are
// replaced by fresh variables whose defining clauses follow the file's constraints.
#include <cstdint>
#include <string>
#include <vector>

#include "pb/pb_constraint.h"

class PBParser {
public:
    // The file's constraints; empty with is_ok() false on any error (logged with its line).
    std::vector<PBL::PBConstraint> parse_file(const std::string& file_name);
    // The same over a text already in memory.
    std::vector<PBL::PBConstraint> parse_text(const std::string& text);

    bool is_ok() const { return ok_; }
    bool has_objective_function() const { return has_objective_function_; }
    std::int64_t get_max_var_id() const { return max_var_id_; }
    PBL::PBConstraint get_obj_constraint() const { return objective_; }
    // Message and 1-based line of the last error (empty, 0 after a successful read).
    const std::string& get_error_message() const { return error_message_; }
    std::int64_t get_error_line() const { return error_line_; }
    // The errno of the last failure when the file itself could not be opened or read, else 0.
    int get_file_errno() const { return file_errno_; }

private:
    bool has_objective_function_ = false;  // the last successful read had an objective
    std::int64_t max_var_id_ = 0;          // largest variable of the last successful read, products included
    PBL::PBConstraint objective_;          // objective terms (LEQ, bound 0)
    bool ok_ = true;                       // the last read succeeded (true before any read)
    int file_errno_ = 0;                   // errno of a file that could not be opened or read, else 0
    std::string error_message_;            // reason of the last failure
    std::int64_t error_line_ = 0;          // line of the last failure
};

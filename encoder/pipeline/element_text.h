#pragma once
// Element texts of business-variable references, "x(3,i+1)": the array name
// and one index text per index expression. An index is written as its value
// when the counter values fix it, else as the counter name or an arithmetic
// text over counters and numbers ("i+1", "(3*b)+j"), which the constraint
// iteration evaluates. Bracket indexes (arithmetic arguments) and call indexes (variable
// statements and logic nodes) are written alike.
#include <string>

#include "encoder/ast/expression.h"
#include "encoder/pipeline/counter_values.h"

namespace zk::enc {

// False when the index cannot be written: an operation other than + - * /,
// an arithmetic fault (overflow, division by zero) or no value.
bool index_text(const base_expression* index, const counter_values& counters, std::string& out);

// name "(" index texts joined by "," ")"; false when an index cannot be
// written or there is no index.
bool element_text(const elem_array_expr& element, const counter_values& counters, std::string& out);

}  // namespace zk::enc

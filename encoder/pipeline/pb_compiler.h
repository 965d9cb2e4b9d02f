#pragma once
// The left-hand side of a comparison as weighted literals: operations over
// ranges are expanded by enumerating their counters, constants and counters
// are evaluated, linear arithmetic is kept, and every distinct array element
// gets a variable number from the compiler's AuxVarManager (its element text
// is kept in the element table). Also the conjunction of the elements of a
// sum over a ranged element (ranged constants).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bxpr/context.h"
#include "encoder/ast/expression.h"
#include "encoder/pipeline/counter_values.h"
#include "pb/aux_var_manager.h"
#include "pb/pb_constraint.h"

namespace zk::enc {

class pb_compiler {
public:
    pb_compiler(AuxVarManager* aux, std::int32_t base, bool fresh);

    // Fills result with the node's terms; false only for an empty node or a
    // part that could not be compiled (logged).
    bool compile(const base_expression* node);
    bool compile_pb_expr(std::vector<PBL::WeightedLit>& out, const base_expression* node);

    std::int32_t base_number;                 // last auxiliary number when made
    AuxVarManager* aux_vars;                  // numbers elements; not owned
    counter_values m_cur_index_arr;           // counters bound by the enumeration
    std::vector<PBL::WeightedLit> result;     // terms of the last compile (lit -1: constant)
    std::map<int, std::string> element_table; // variable number -> element text
    bool fresh_literals;                      // a new number per occurrence
    counter_values caller_counters;           // counter values of the comparison's surroundings
    bool failed = false;                      // some part could not be compiled

private:
    // The number of the element with this text: the smallest key of the
    // element table that holds it, or -1.
    int element_number(const std::string& text);

    // Element text -> smallest number holding it, for element_table as it
    // was when it had `indexed_size` entries. The table only grows (copies
    // in and out of nested compilers included), so a size change means the
    // index is stale.
    std::unordered_map<std::string, int> element_numbers_;
    std::size_t indexed_size_ = 0;

    bool collect_ranges(const operation_expr& op, std::vector<range_data>& out);
    bool enumerate(const std::vector<range_data>& ranges, std::size_t r, const base_expression* body,
                   std::vector<PBL::WeightedLit>& acc);
};

class ranged_const_compiler {
public:
    explicit ranged_const_compiler(bxpr::Context* c) : context(c) {}
    std::shared_ptr<const bxpr::BaseExpr> compile_ranged_consts(const operation_expr* operation);

    std::shared_ptr<const bxpr::BaseExpr> result;
    counter_values counters;
    bxpr::Context* context;  // not owned
};

}  // namespace zk::enc

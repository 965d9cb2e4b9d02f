#pragma once
// Building the syntax tree of a constraint from its parse tree: the
// statement analysis, the expression analyzer (classification by node kind
// and one builder per kind), and the range and inequality analysis.
//
// The analysis never fails as a whole: a construct it does not recognise
// yields an empty pointer in its place and is left out by its parent.
// Analyzers keep only a pointer to their mission, so nested and repeated
// calls are independent and different parses can run on different threads.
#include <cstdint>
#include <memory>
#include <vector>

#include "encoder/ast/expression.h"
#include "encoder/front/mission.h"

namespace antlr4::tree {
class ParseTree;
}

namespace zk::enc {

using antlr4::tree::ParseTree;

// Statement operations: what a statement of the text contributes to the mission.
class base_analyzer {
public:
    explicit base_analyzer(mission* m) : owner(m) {}
    // A Foralls line fills mission.foralls, a constraint statement
    // mission.formulas (the last of each kind counts); others are ignored.
    void analyze_statement(ParseTree* stmt);
    void analyze_constraint(ParseTree* stmt);

    mission* owner;  // mission being filled; not owned
};

class expression_analyzer {
public:
    explicit expression_analyzer(mission* m) : owner(m) {}
    expr_ptr parse_expression(ParseTree* node);
    bformula_type get_expression_type(ParseTree* node);
    expr_ptr parse_bx_expr(ParseTree* node);
    expr_ptr parse_for_expression(ParseTree* node);
    expr_ptr parse_for_args(ParseTree* node);
    expr_ptr parse_generator_argument(ParseTree* node);

    mission* owner;  // not owned

private:
    // Counts a part that analysed to nothing and is left out of its parent,
    // with a warning naming its position.
    void note_dropped(ParseTree* part);
    expr_ptr build_constant(ParseTree* expr);
    expr_ptr build_var(ParseTree* node);
    expr_ptr build_logic(ParseTree* node);
    expr_ptr build_call(ParseTree* node);
    expr_ptr build_element(ParseTree* node);
    expr_ptr build_list(ParseTree* node);
};

class inequality_formula_analyzer {
public:
    explicit inequality_formula_analyzer(mission* m) : owner(m) {}
    expr_ptr parse_inequality(ParseTree* comparison);
    expr_ptr parse_pb_inequality(ParseTree* node);
    // The second argument of FormulaPB: pb.BOTH 1 (equal), pb.LEQ 4, pb.GEQ 5; 0 otherwise.
    std::uint8_t get_pb_comparator(ParseTree* argument);

    mission* owner;  // not owned
};

// Ranges of the Foralls dictionary, appended to foralls; always true.
bool parse_foralls_dict(mission* m, ParseTree* dict, std::vector<range_ptr>& foralls);
// Range of a for clause's iterable (unnamed), or empty.
range_ptr parse_iterable_range(mission* m, ParseTree* expr);
// Named range of a keyword argument "name=range(...)", or empty.
range_ptr parse_range_argument(mission* m, ParseTree* argument);

}  // namespace zk::enc

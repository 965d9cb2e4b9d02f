#include "encoder/front/formula_listener.h"

#include "encoder/front/tree_nav.h"

namespace zk::enc {

using antlr_pp::TParser2;
using namespace nav;

name_registry::~name_registry() = default;

void main_formula_listener::enterStmt(TParser2::StmtContext* ctx) {
    base_analyzer copy(*this);
    copy.analyze_statement(ctx);
}

namespace {

// The atom that starts an expression statement (through one leading NOT_OP),
// or null.
TParser2::AtomContext* left_atom(TParser2::Expr_stmtContext* stmt) {
    auto* tse = stmt ? stmt->testlist_star_expr() : nullptr;
    if (!tse || tse->children.empty() || tse->children[0]->children.empty()) return nullptr;
    auto* test = dynamic_cast<TParser2::TestContext*>(tse->children[0]->children[0]);
    TParser2::ExprContext* e = test_expr(test);
    if (e && e->NOT_OP()) e = e->expr().empty() ? nullptr : e->expr(0);
    return e ? e->atom() : nullptr;
}

}  // namespace

void base_analyzer::analyze_statement(ParseTree* node) {
    auto* statement = dynamic_cast<TParser2::StmtContext*>(node);
    if (!statement || !owner) return;
    TParser2::Simple_stmtContext* simple = statement->simple_stmt();
    TParser2::Expr_stmtContext* expr_stmt = nullptr;
    if (simple && !simple->small_stmt().empty()) expr_stmt = dynamic_cast<TParser2::Expr_stmtContext*>(simple->small_stmt(0));
    TParser2::AtomContext* atom = left_atom(expr_stmt);
    if (!atom) return;
    auto* name = child_of<TParser2::NameContext>(atom);
    if (expr_stmt->assign_part() && name && name->getText() == "Foralls") {
        auto statement_node = std::make_shared<foralls_stmt>();
        auto* value = child_of<TParser2::TestContext>(expr_stmt->assign_part());
        TParser2::ExprContext* e = test_expr(value);
        TParser2::DictorsetmakerContext* dict =
            e && e->atom() ? child_of<TParser2::DictorsetmakerContext>(e->atom()) : nullptr;
        if (dict) parse_foralls_dict(owner, dict, statement_node->foralls);
        owner->foralls = std::move(statement_node);
        return;
    }
    if (atom->children.size() == 1 && dynamic_cast<TerminalNode*>(atom->children[0])) return;
    analyze_constraint(statement);
}

void base_analyzer::analyze_constraint(ParseTree* node) {
    auto formula = std::make_shared<foralls_stmt>();
    formula->expression = expression_analyzer(owner).parse_expression(node);
    owner->formulas = std::move(formula);
}

}  // namespace zk::enc

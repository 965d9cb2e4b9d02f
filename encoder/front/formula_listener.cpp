#include "encoder/front/formula_listener.h"

#include "encoder/front/tree_nav.h"
#include "framework/logs/log.h"

namespace zk::enc {

using antlr_pp::TParser2;
using logs::category_type;
using logs::level_type;
using namespace nav;

name_registry::~name_registry() = default;

void main_formula_listener::enterStmt(TParser2::StmtContext* ctx) {
    base_analyzer copy(*this);
    copy.analyze_statement(ctx);
}

namespace {

// The atom that starts an expression statement (through one leading NOT_OP),
// or null. Parentheses around the whole statement are looked through, so
// «(x[0])» starts as «x[0]» does and «(x[0] & x[1])» is ignored as
// «x[0] & x[1]» is.
TParser2::AtomContext* left_atom(TParser2::Expr_stmtContext* stmt) {
    auto* tse = stmt ? stmt->testlist_star_expr() : nullptr;
    if (!tse || tse->children.empty() || tse->children[0]->children.empty()) return nullptr;
    auto* test = dynamic_cast<TParser2::TestContext*>(tse->children[0]->children[0]);
    while (TParser2::TestContext* inner = group_inside(test)) test = inner;
    TParser2::ExprContext* e = test_expr(test);
    if (e && e->NOT_OP()) e = e->expr().empty() ? nullptr : e->expr(0);
    return e ? e->atom() : nullptr;
}

// The source text of a parse-tree node, as written (blanks kept), without
// the surrounding white space and line ends.
std::string source_text(antlr4::ParserRuleContext* ctx) {
    if (!ctx || !ctx->getStart()) return {};
    antlr4::Token* start = ctx->getStart();
    antlr4::Token* stop = ctx->getStop();
    antlr4::CharStream* input = start->getInputStream();
    if (!input || !stop || input->size() == 0) return ctx->getText();
    const std::size_t first = start->getStartIndex();
    std::size_t last = stop->getStopIndex();
    if (last == static_cast<std::size_t>(-1) || last >= input->size()) last = input->size() - 1;
    if (first > last) return {};
    std::string text = input->getText(antlr4::misc::Interval(first, last));
    const auto begin = text.find_first_not_of(" \t\r\n\f");
    if (begin == std::string::npos) return {};
    text = text.substr(begin, text.find_last_not_of(" \t\r\n\f") - begin + 1);
    if (text.size() > 200) text = text.substr(0, 197) + "...";
    return text;
}

// A later statement of a kind replaces the earlier one: say which one is lost.
void warn_replaced(const char* kind, const std::string& dropped, const std::string& kept) {
    ZK_LOG(level_type::warning, category_type::encd, "zk::enc::base_analyzer::analyze_statement",
           "%s statement <%s> is dropped: the later statement <%s> replaces it (only the last one of a "
           "constraint text counts)",
           kind, dropped, kept);
}

}  // namespace

void base_analyzer::analyze_statement(ParseTree* node) {
    auto* statement = dynamic_cast<TParser2::StmtContext*>(node);
    if (!statement || !owner) return;
    TParser2::Simple_stmtContext* simple = statement->simple_stmt();
    if (simple && simple->small_stmt().size() > 1) {
        // Only the first statement of a line would be read; the others would
        // vanish without a trace, so the text is refused.
        std::string parts;
        for (auto* small : simple->small_stmt()) parts += (parts.empty() ? "<" : ", <") + source_text(small) + ">";
        ZK_LOG(level_type::error, category_type::encd, "zk::enc::base_analyzer::analyze_statement",
               "line %zu: %zu statements separated by ';' (%s): a constraint text states one constraint; "
               "join its parts with bx.and_s",
               simple->getStart()->getLine(), simple->small_stmt().size(), parts);
        ++owner->refused_statements;
        return;
    }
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
        std::string text = source_text(statement);
        if (owner->foralls) warn_replaced("Foralls", owner->foralls_source, text);
        owner->foralls = std::move(statement_node);
        owner->foralls_source = std::move(text);
        return;
    }
    if (atom->children.size() == 1 && dynamic_cast<TerminalNode*>(atom->children[0])) return;
    analyze_constraint(statement);
}

void base_analyzer::analyze_constraint(ParseTree* node) {
    auto formula = std::make_shared<foralls_stmt>();
    formula->expression = expression_analyzer(owner).parse_expression(node);
    std::string text = source_text(dynamic_cast<antlr4::ParserRuleContext*>(node));
    if (owner->formulas) warn_replaced("Constraint", owner->formulas_source, text);
    owner->formulas = std::move(formula);
    owner->formulas_source = std::move(text);
}

}  // namespace zk::enc

/*
 * Takes a constraint text through a chain of checks and, when all pass, lets the listener fill a
 * mission with its syntax trees. parse_constraint_text checks size, blank text and UTF-8 on the
 * bytes, nesting on the tokens, then depth and word operators on the parse tree. The order
 * matters, because each nesting limit guards a later step that recurses. A refusal is logged under
 * the caller's function name and returns without setting ok. Lexer, parser and tree live only
 * during the call.
 */
#include "encoder/front/text_parser.h"

#include <vector>

#include "TLexer2.h"
#include "TParser2.h"
#include "encoder/front/formula_listener.h"
#include "framework/logs/log.h"

namespace zk::enc {

using antlr_pp::TLexer2;
using antlr_pp::TParser2;
using logs::category_type;
using logs::level_type;

namespace {

// Logs every lexical and syntax error with its position and counts them.
class logging_error_listener : public antlr4::BaseErrorListener {
public:
    // Keeps the pointer and not a copy, so the function name has to outlive the listener.
    explicit logging_error_listener(const char* function) : function_(function) {}
    void syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t line, size_t column, const std::string& message,
                     std::exception_ptr) override {
        ++count;
        ZK_LOG(level_type::error, category_type::encd, function_, "line %zu:%zu %s", line, column, message);
    }
    // Read after the run and added to syntax_errors; lexer and parser each have a listener, and so
    // a count, of their own.
    std::size_t count = 0;

private:
    const char* function_;
};

// Tells a sign from a binary operator by the type of the token before it. In x - -y the first
// minus follows a name and is binary, the second follows MINUS and is a prefix.
bool is_prefix_position(std::size_t previous) {
    // A + - ~ after these (or at the start) is a prefix operator.
    switch (previous) {
        // 0 is the starting value of previous in check_token_nesting, before any token has been
        // seen.
        case 0:
        case TParser2::LINE_BREAK: case TParser2::INDENT: case TParser2::DEDENT:
        case TParser2::OPEN_PAREN: case TParser2::OPEN_BRACKET: case TParser2::OPEN_BRACE:
        case TParser2::COMMA: case TParser2::COLON: case TParser2::SEMI_COLON: case TParser2::ASSIGN:
        case TParser2::ADD: case TParser2::MINUS: case TParser2::NOT_OP: case TParser2::STAR:
        case TParser2::DIV: case TParser2::MOD: case TParser2::IDIV: case TParser2::AT: case TParser2::POWER:
        case TParser2::LEFT_SHIFT: case TParser2::RIGHT_SHIFT: case TParser2::AND_OP: case TParser2::XOR:
        case TParser2::OR_OP: case TParser2::NOT: case TParser2::AND: case TParser2::OR: case TParser2::IN:
        case TParser2::IS: case TParser2::IF: case TParser2::ELSE: case TParser2::RETURN: case TParser2::AWAIT:
        case TParser2::LESS_THAN: case TParser2::GREATER_THAN: case TParser2::EQUALS: case TParser2::GT_EQ:
        case TParser2::LT_EQ: case TParser2::NOT_EQ_1: case TParser2::NOT_EQ_2: case TParser2::LAMBDA:
            return true;
        default:
            return false;
    }
}

// Tokens that make the parser recurse without a bracket: runs of prefix
// operators, and '**', 'lambda', conditional 'if'. False (logged) when the
// text would nest beyond the limits.
bool check_token_nesting(const std::vector<antlr4::Token*>& tokens, const char* function) {
    std::size_t run = 0;
    std::size_t nesting = 0;
    std::size_t previous = 0;
    for (antlr4::Token* t : tokens) {
        // Tokens on other channels leave run and previous untouched, so they cannot split a run of
        // prefix operators.
        if (t->getChannel() != antlr4::Token::DEFAULT_CHANNEL) continue;
        const std::size_t type = t->getType();
        const bool prefix = ((type == TParser2::ADD || type == TParser2::MINUS || type == TParser2::NOT_OP) &&
                             is_prefix_position(previous)) ||
                            type == TParser2::NOT || type == TParser2::AWAIT;
        // For ~~~x the run goes 1, 2, 3 and falls back to 0 at x.
        run = prefix ? run + 1 : 0;
        // Unlike run, nesting does not go down again: it counts these tokens over the whole text,
        // which is at least as many as can be nested in each other.
        if (type == TParser2::POWER || type == TParser2::LAMBDA || type == TParser2::IF) ++nesting;
        // Exactly the maximum still passes; one more is refused.
        if (run > max_prefix_run || nesting > max_nesting_tokens) {
            ZK_LOG(level_type::error, category_type::encd, function,
                   "line %zu:%zu constraint text nests too deeply (more than %zu prefix operators in a row or %zu "
                   "nested operators)",
                   t->getLine(), t->getCharPositionInLine(), max_prefix_run, max_nesting_tokens);
            return false;
        }
        previous = type;
    }
    return true;
}

// Depth of the parse tree, measured without recursion; the first token of
// the deepest node beyond the limit gives the position.
bool check_tree_depth(antlr4::tree::ParseTree* root, const char* function) {
    std::vector<std::pair<antlr4::tree::ParseTree*, std::size_t>> todo{{root, 1}};
    while (!todo.empty()) {
        // The pair is copied, because pop_back destroys the element it came from.
        auto [node, depth] = todo.back();
        todo.pop_back();
        if (depth > max_tree_depth) {
            std::size_t line = 0, column = 0;
            // Only rule nodes carry a start token; for a terminal node the position stays 0:0.
            if (auto* ctx = dynamic_cast<antlr4::ParserRuleContext*>(node); ctx && ctx->getStart()) {
                line = ctx->getStart()->getLine();
                column = ctx->getStart()->getCharPositionInLine();
            }
            ZK_LOG(level_type::error, category_type::encd, function,
                   "line %zu:%zu constraint text nests too deeply (parse tree deeper than %zu)", line, column,
                   max_tree_depth);
            return false;
        }
        for (auto* child : node->children) todo.emplace_back(child, depth + 1);
    }
    return true;
}

// The language has no Python word operators, conditional expressions or
// lambdas. The analysis reads an argument by its first expression, so
// bx.or_s(not x[0]) was bx.or_s(x[0]) and bx.or_s(x[0] and x[1]) was
// bx.or_s(x[0]): such a text is refused with the construct named.
bool check_word_operators(antlr4::tree::ParseTree* root, const char* function) {
    // Uses its own stack instead of recursion and takes the child pushed last first. Of several
    // forbidden constructs in sibling nodes, the one furthest right is thus the one reported.
    std::vector<antlr4::tree::ParseTree*> todo{root};
    while (!todo.empty()) {
        antlr4::tree::ParseTree* node = todo.back();
        todo.pop_back();
        const char* what = nullptr;
        if (auto* test = dynamic_cast<TParser2::TestContext*>(node)) {
            if (test->IF()) what = "a conditional expression (if ... else)";
            if (test->LAMBDA()) what = "a lambda";
        } else if (auto* logical = dynamic_cast<TParser2::Logical_testContext*>(node)) {
            if (logical->NOT()) what = "the operator 'not' (write ~)";
            if (logical->AND()) what = "the operator 'and' (write & or bx.and_s)";
            if (logical->OR()) what = "the operator 'or' (write | or bx.or_s)";
        }
        if (what) {
            auto* ctx = dynamic_cast<antlr4::ParserRuleContext*>(node);
            // getText joins the tokens without hidden blanks, so the logged text can look closer
            // together than it was written.
            std::string text = ctx->getText();
            if (text.size() > 80) text = text.substr(0, 77) + "...";
            ZK_LOG(level_type::error, category_type::encd, function,
                   "line %zu:%zu constraint text refused: %s is not part of the language: %s",
                   ctx->getStart() ? ctx->getStart()->getLine() : 0,
                   ctx->getStart() ? ctx->getStart()->getCharPositionInLine() : 0, what, text);
            return false;
        }
        for (auto* child : node->children) todo.push_back(child);
    }
    return true;
}

}  // namespace

// Returns true at the first invalid sequence, with line and column at its start. Lines count from
// 1 and columns from 0, in code points rather than bytes. When it returns false, they give the end
// of the text.
bool find_invalid_utf8(const std::string& text, std::size_t& line, std::size_t& column) {
    line = 1;
    column = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // The lead byte fixes the length. C0 and C1 could only start overlong forms, F5 and above
        // would pass 10FFFF, and 80 to BF are continuation bytes, so all of these fall through to
        // the refusal.
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return true;
        }
        // A sequence cut off by the end of the text is refused before the loop below could read
        // past it.
        if (i + len > n) return true;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return true;
            // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 82 and then 20AC
            // (all hexadecimal).
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses values that a shorter form could hold, surrogates and values above 10FFFF. E0 80
        // 80 decodes to 0 and ED A0 80 to D800, so both fail here although their bytes have the
        // right pattern.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return true;
        if (c == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
        i += len;
    }
    return false;
}

// Clears formulas and foralls first and again on a late failure, so a refused text leaves no tree
// in the mission. refused_statements is tested but not reset, so it has to be 0 on entry.
text_parse_result parse_constraint_text(const std::string& text, mission& m, const text_parse_options& options,
                                        const char* function) {
    text_parse_result result;
    m.formulas.reset();
    m.foralls.reset();
    if (text.size() > max_text_bytes) {
        ZK_LOG(level_type::error, category_type::encd, function,
               "line 1:0 constraint text too long (%zu bytes, at most %zu)", text.size(), max_text_bytes);
        return result;
    }
    if (text.find_first_not_of(" \t\r\n\f") == std::string::npos) {
        ZK_LOG(level_type::error, category_type::encd, function, "line 1:0 constraint text is empty");
        return result;
    }
    std::size_t line = 0, column = 0;
    if (find_invalid_utf8(text, line, column)) {
        ZK_LOG(level_type::error, category_type::encd, function, "line %zu:%zu constraint text is not valid UTF-8",
               line, column);
        return result;
    }
    try {
        antlr4::ANTLRInputStream input(text);
        TLexer2 lexer(&input);
        logging_error_listener lexer_errors(function);
        // Removes the default listener, which prints to the console, so that errors go to the log
        // only.
        lexer.removeErrorListeners();
        lexer.addErrorListener(&lexer_errors);
        antlr4::CommonTokenStream tokens(&lexer);
        // Runs the lexer over the whole text now; the bracket depth and the token list checked
        // next are complete only after this.
        tokens.fill();
        if (lexer.max_bracket_depth() > max_bracket_depth) {
            ZK_LOG(level_type::error, category_type::encd, function,
                   "line 1:0 constraint text nests too deeply (more than %d open brackets)", max_bracket_depth);
            return result;
        }
        // Has to stand before file_input, since the parser recurses on these tokens.
        if (!check_token_nesting(tokens.getTokens(), function)) return result;

        TParser2 parser(&tokens);
        logging_error_listener parser_errors(function);
        parser.removeErrorListeners();
        parser.addErrorListener(&parser_errors);
        TParser2::File_inputContext* tree = parser.file_input();
        result.syntax_errors = lexer_errors.count + parser_errors.count;
        // A layout error does not come through the listener, so it is logged and counted here.
        if (lexer.has_layout_error()) {
            ZK_LOG(level_type::error, category_type::encd, function,
                   "line %zu:%zu inconsistent use of tabs and spaces in indentation", lexer.layout_error_line(),
                   lexer.layout_error_column());
            ++result.syntax_errors;
        }
        if (result.syntax_errors != 0 || parser.policy_failures() != 0 || !tree) {
            ZK_LOG(level_type::error, category_type::encd, function,
                   "constraint text refused: %zu syntax errors, %zu failed rules", result.syntax_errors,
                   parser.policy_failures());
            return result;
        }
        // The tree walker recurses once per level, so the depth is limited before the walk.
        if (!check_tree_depth(tree, function)) return result;
        if (!check_word_operators(tree, function)) return result;
        // Filled only on request and after the checks above; it remains in the result even if the
        // analysis then refuses a statement.
        if (options.lexical_ast) result.lexical_ast = tree->toStringTree(&parser, true);

        // Points to a local object, so it has to be null again before this block is left, on the
        // normal path and in the handler.
        m.parser = &parser;
        main_formula_listener listener(&m);
        antlr4::tree::ParseTreeWalker walker;
        // Calls enterStmt for each statement; the analyzer copy made there works on the same
        // mission, so the results arrive in m.
        walker.walk(&listener, tree);
        m.parser = nullptr;
        if (m.refused_statements != 0) {  // the reason is logged by the analysis
            m.formulas.reset();
            m.foralls.reset();
            return result;
        }
        // Means that the text was accepted, not that a constraint exists: a text with only a
        // Foralls line leaves m.formulas null. dropped_parts is not looked at here.
        result.ok = true;
    } catch (const std::exception& e) {
        // The parser is already destroyed when the handler runs, and the walk may have stored some
        // trees before the exception, so both are cleared.
        m.parser = nullptr;
        m.formulas.reset();
        m.foralls.reset();
        ZK_LOG(level_type::error, category_type::encd, function, "constraint text refused: %s", e.what());
    }
    return result;
}

}  // namespace zk::enc

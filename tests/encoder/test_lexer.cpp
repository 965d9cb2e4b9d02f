// Token streams of the constraint-language lexer: layout tokens, tab widths,
// bracket depth, the queue, literals and keywords; the grammar's tables.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "encoder_test_util.h"

using zk_test::split_names;
using zk_test::token_names;

namespace {

struct token_case {
    const char* text;
    const char* tokens;  // symbolic names separated by blanks
};

class lexer_table : public ::testing::TestWithParam<token_case> {};

TEST_P(lexer_table, token_stream) {
    const token_case& c = GetParam();
    EXPECT_EQ(token_names(c.text), split_names(c.tokens)) << "text: [" << c.text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    layout, lexer_table,
    ::testing::Values(
        token_case{"", "EOF"},
        token_case{"x = 1", "NAME WS ASSIGN WS DECIMAL_INTEGER EOF"},
        token_case{"x = 1\n", "NAME WS ASSIGN WS DECIMAL_INTEGER NEWLINE LINE_BREAK EOF"},
        token_case{"if a:\n    b", "IF WS NAME COLON NEWLINE LINE_BREAK INDENT WS NAME LINE_BREAK DEDENT EOF"},
        token_case{"if a:\n    b\n", "IF WS NAME COLON NEWLINE LINE_BREAK INDENT WS NAME NEWLINE LINE_BREAK DEDENT EOF"},
        // A last line of blanks: its LINE_BREAK, then the end of input adds one more.
        token_case{"if a:\n    b\n    ",
                   "IF WS NAME COLON NEWLINE LINE_BREAK INDENT WS NAME NEWLINE LINE_BREAK WS LINE_BREAK DEDENT EOF"},
        // Leading blanks before the first token open a block.
        token_case{"  a", "LINE_BREAK INDENT WS NAME LINE_BREAK DEDENT EOF"},
        // Blank and comment lines give no LINE_BREAK.
        token_case{"a\n\n# c\nb", "NAME NEWLINE NEWLINE COMMENT NEWLINE LINE_BREAK NAME EOF"},
        // Line ends and blanks inside brackets are hidden; the depth returns to 0.
        token_case{"f(a,\n  b)\nc",
                   "NAME OPEN_PAREN NAME COMMA NEWLINE WS NAME CLOSE_PAREN NEWLINE LINE_BREAK NAME EOF"},
        token_case{"[a\n]\nb", "OPEN_BRACKET NAME NEWLINE CLOSE_BRACKET NEWLINE LINE_BREAK NAME EOF"},
        // An unbalanced closing bracket leaves the depth at 0.
        token_case{")\na", "CLOSE_PAREN NEWLINE LINE_BREAK NAME EOF"},
        // A backslash joins lines: no LINE_BREAK, the next blanks are plain WS.
        token_case{"a + \\\n    b", "NAME WS ADD WS LINE_JOIN WS NAME EOF"},
        // Stack [4, 8], a line at 6 closes one level; the next line at 6 opens one.
        token_case{"a:\n    b:\n        c\n      d\n      e",
                   "NAME COLON NEWLINE LINE_BREAK INDENT WS NAME COLON NEWLINE LINE_BREAK INDENT WS NAME NEWLINE "
                   "LINE_BREAK DEDENT WS NAME NEWLINE LINE_BREAK INDENT WS NAME LINE_BREAK DEDENT DEDENT EOF"},
        token_case{"a:\n    b\n# c", "NAME COLON NEWLINE LINE_BREAK INDENT WS NAME NEWLINE COMMENT LINE_BREAK DEDENT EOF"}));

INSTANTIATE_TEST_SUITE_P(
    literals, lexer_table,
    ::testing::Values(
        token_case{"print exec True False None", "PRINT WS EXEC WS TRUE WS FALSE WS NONE EOF"},
        token_case{"07", "DECIMAL_INTEGER DECIMAL_INTEGER EOF"},
        token_case{"00", "DECIMAL_INTEGER EOF"},
        token_case{"0o7 0x1F 0b10", "OCT_INTEGER WS HEX_INTEGER WS BIN_INTEGER EOF"},
        token_case{"1. .5 1e5", "FLOAT_NUMBER WS FLOAT_NUMBER WS FLOAT_NUMBER EOF"},
        token_case{"1j 1.5J", "IMAG_NUMBER WS IMAG_NUMBER EOF"},
        token_case{"<> != -> - >", "NOT_EQ_1 WS NOT_EQ_2 WS ARROW WS MINUS WS GREATER_THAN EOF"},
        token_case{"a //= b ** c", "NAME WS IDIV_ASSIGN WS NAME WS POWER WS NAME EOF"},
        token_case{"'a' rb'x' f\"y\" '''m\nn'''", "STRING WS STRING WS STRING WS STRING EOF"},
        // A form feed, and a carriage return without a line feed, match no rule.
        token_case{"a\fb", "NAME NAME EOF"},
        // The runtime's recovery after a lone carriage return also skips the character that failed.
        token_case{"a\rb", "NAME EOF"},
        token_case{"a\r\nb", "NAME NEWLINE LINE_BREAK NAME EOF"}));

// Unicode 4.1 identifier tables: letters of 4.1 start a name, later additions
// (U+0242, U+0370) do not; marks and digits continue a name.
INSTANTIATE_TEST_SUITE_P(
    identifiers, lexer_table,
    ::testing::Values(token_case{"\u00aa\u0241", "NAME EOF"},             // ª, ɁU+0241 (4.1)
                      token_case{"a\u0300\u0663_", "NAME EOF"},           // combining grave, Arabic-Indic 3
                      token_case{"\u0300a", "NAME EOF"},                  // a mark cannot start: skipped, then NAME
                      token_case{"\u0242", "EOF"},                        // added in 5.0
                      token_case{"\u0370", "EOF"},                        // added in 5.1
                      token_case{"\uffdc\u2118\u309b", "NAME EOF"}));     // last range, extra code points

TEST(lexer, tab_widths) {
    // Width 8 for a tab, a blank and a tab, 9 for a tab and a blank, 16 for two
    // tabs: a second line at width 8 written differently is the same level.
    struct widths {
        const char* first;
        const char* second;
        const char* tokens;
    };
    const widths cases[] = {
        {"\t", "        ", "INDENT WS NAME NEWLINE LINE_BREAK WS NAME"},
        {" \t", "        ", "INDENT WS NAME NEWLINE LINE_BREAK WS NAME"},
        {"\t ", "        ", "INDENT WS NAME NEWLINE LINE_BREAK DEDENT WS NAME"},
        {"\t\t", "                ", "INDENT WS NAME NEWLINE LINE_BREAK WS NAME"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("a:\n") + c.first + "b\n" + c.second + "c";
        auto names = token_names(text);
        // Drop "NAME COLON NEWLINE LINE_BREAK" and the end.
        std::vector<std::string> middle(names.begin() + 4, names.end());
        while (!middle.empty() && (middle.back() == "EOF" || middle.back() == "LINE_BREAK" || middle.back() == "DEDENT"))
            middle.pop_back();
        EXPECT_EQ(middle, split_names(c.tokens)) << "indent [" << c.first << "]";
    }
}

TEST(lexer, queue_grows_and_keeps_order) {
    // 40 levels closed at once: 40 DEDENTs wait in the queue behind each other.
    std::string text;
    for (int i = 0; i < 40; ++i) text += std::string(static_cast<std::size_t>(i), ' ') + "a:\n";
    text += "b";
    auto names = token_names(text);
    int indents = 0, dedents = 0;
    for (const auto& n : names) {
        indents += n == "INDENT";
        dedents += n == "DEDENT";
    }
    EXPECT_EQ(indents, 39);
    EXPECT_EQ(dedents, 39);
    // The line at column 0 gets its LINE_BREAK, then every DEDENT, then the name.
    ASSERT_GE(names.size(), 42u);
    const std::size_t b = names.size() - 2;
    EXPECT_EQ(names[b], "NAME");
    for (std::size_t i = b - 39; i < b; ++i) EXPECT_EQ(names[i], "DEDENT");
    EXPECT_EQ(names[b - 40], "LINE_BREAK");
}

TEST(lexer, tokens_carry_positions_and_channels) {
    antlr4::ANTLRInputStream input("if a:\n    b");
    antlr_pp::TLexer2 lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    tokens.fill();
    const auto& all = tokens.getTokens();
    ASSERT_GE(all.size(), 9u);
    EXPECT_EQ(all[4]->getType(), antlr_pp::TLexer2::NEWLINE);
    EXPECT_EQ(all[4]->getChannel(), 1u);
    EXPECT_EQ(all[5]->getType(), antlr_pp::TLexer2::LINE_BREAK);
    EXPECT_EQ(all[5]->getChannel(), 0u);
    EXPECT_EQ(all[5]->getText(), "");
    EXPECT_EQ(all[8]->getText(), "b");
    EXPECT_EQ(all[8]->getLine(), 2u);
    EXPECT_EQ(all[8]->getCharPositionInLine(), 4u);
}

// The vocabulary, rule names and generated automaton of the grammar files.
TEST(grammar_tables, lexer_counts) {
    antlr4::ANTLRInputStream input("");
    antlr_pp::TLexer2 lexer(&input);
    EXPECT_EQ(lexer.getGrammarFileName(), "TLexer2.g4");
    EXPECT_EQ(lexer.getRuleNames().size(), 112u);
    EXPECT_EQ(lexer.getRuleNames()[0], "DEF");
    EXPECT_EQ(lexer.getRuleNames()[96], "COMMENT");
    EXPECT_EQ(lexer.getRuleNames()[97], "SHORT_STRING");
    EXPECT_EQ(lexer.getRuleNames()[111], "ID_START");
    EXPECT_EQ(lexer.getChannelNames(), (std::vector<std::string>{"DEFAULT_TOKEN_CHANNEL", "HIDDEN"}));
    EXPECT_EQ(lexer.getModeNames(), (std::vector<std::string>{"DEFAULT_MODE"}));
    const auto& vocabulary = lexer.getVocabulary();
    EXPECT_EQ(vocabulary.getMaxTokenType(), 100u);
    EXPECT_EQ(vocabulary.getSymbolicName(1), "INDENT");
    EXPECT_EQ(vocabulary.getSymbolicName(100), "COMMENT");
    EXPECT_EQ(vocabulary.getLiteralName(4), "'def'");
    EXPECT_EQ(vocabulary.getLiteralName(90), "'('");
    EXPECT_EQ(vocabulary.getLiteralName(84), "");
    static_assert(antlr_pp::TLexer2::INDENT == antlr_pp::PythonLexerBase::kIndent);
    static_assert(antlr_pp::TLexer2::DEDENT == antlr_pp::PythonLexerBase::kDedent);
    static_assert(antlr_pp::TLexer2::LINE_BREAK == antlr_pp::PythonLexerBase::kLineBreak);
    static_assert(antlr_pp::TLexer2::NEWLINE == antlr_pp::PythonLexerBase::kNewline);
    static_assert(antlr_pp::TLexer2::WS == antlr_pp::PythonLexerBase::kWs);
    const auto& atn = lexer.getATN();
    EXPECT_EQ(atn.maxTokenType, 100u);
    EXPECT_EQ(atn.ruleToStartState.size(), 112u);
    EXPECT_EQ(atn.modeToStartState.size(), 1u);
    EXPECT_EQ(atn.lexerActions.size(), 9u);
    // The 4.7.2 tool builds 850 states and 53 decisions from this grammar.
    EXPECT_EQ(atn.states.size(), 850u);
    EXPECT_EQ(atn.getNumberOfDecisions(), 53u);
}

TEST(grammar_tables, parser_counts) {
    antlr4::ANTLRInputStream input("");
    antlr_pp::TLexer2 lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    antlr_pp::TParser2 parser(&tokens);
    EXPECT_EQ(parser.getGrammarFileName(), "TParser2.g4");
    const auto& rules = parser.getRuleNames();
    ASSERT_EQ(rules.size(), 59u);
    EXPECT_EQ(rules[0], "root");
    EXPECT_EQ(rules[30], "dotted_as_name");
    EXPECT_EQ(rules[31], "test");
    EXPECT_EQ(rules[58], "comp_iter");
    EXPECT_EQ(parser.getVocabulary().getMaxTokenType(), 100u);
    const auto& atn = parser.getATN();
    EXPECT_EQ(atn.states.size(), 970u);
    EXPECT_EQ(atn.ruleToStartState.size(), 59u);
    EXPECT_EQ(atn.getNumberOfDecisions(), 151u);
    EXPECT_EQ(atn.maxTokenType, 100u);
    // Start and stop states of the expression rules.
    EXPECT_EQ(atn.ruleToStartState[31]->stateNumber, 62u);
    EXPECT_EQ(atn.ruleToStartState[58]->stateNumber, 116u);
    EXPECT_EQ(atn.ruleToStopState[58]->stateNumber, 117u);
}

TEST(grammar_tables, recognizers_own_their_tables) {
    antlr4::ANTLRInputStream a(""), b("");
    antlr_pp::TLexer2 la(&a), lb(&b);
    EXPECT_NE(&la.getATN(), &lb.getATN());
    antlr4::CommonTokenStream ta(&la), tb(&lb);
    antlr_pp::TParser2 pa(&ta), pb(&tb);
    EXPECT_NE(&pa.getATN(), &pb.getATN());
    EXPECT_NE(&pa.getRuleNames(), &pb.getRuleNames());
}

TEST(grammar_tables, identifier_tables_match_the_unicode_data) {
    // The grammar's tables are the ones update_id_tables.py writes from the data.
    std::ifstream in(std::string(PALVEX_SOURCE_DIR) + "/encoder/grammar/TLexer2.g4");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string g = ss.str();
    EXPECT_NE(g.find("// ID_START: 295 ranges, 46675 code points."), std::string::npos);
    EXPECT_NE(g.find("// ID_CONTINUE: ID_START plus 148 ranges, 941 code points."), std::string::npos);
}

}  // namespace

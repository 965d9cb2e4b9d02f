#pragma once
// Base of the generated lexer TLexer2: turns line ends and leading blanks into
// the layout tokens LINE_BREAK, INDENT and DEDENT, tracks open brackets (line
// ends inside brackets carry no meaning) and delivers tokens through a
// first-in first-out queue, since one match may emit several tokens.
//
// Indentation is measured with tab stops of 8. Like Python, the lexer also
// measures it with tab stops of 1; when the two measures order two lines
// differently, tabs and spaces are mixed inconsistently and the first such
// line is recorded (layout_error). The lexer itself reports nothing.
#include <cstddef>
#include <memory>
#include <stack>
#include <string>
#include <vector>

#include "antlr4-runtime.h"

namespace antlr_pp {

class PythonLexerBase : public antlr4::Lexer {
public:
    // Token types the base creates or tests (equal to TLexer2's constants).
    static constexpr std::size_t kIndent = 1;
    static constexpr std::size_t kDedent = 2;
    static constexpr std::size_t kLineBreak = 3;
    static constexpr std::size_t kNewline = 98;
    static constexpr std::size_t kWs = 99;

    explicit PythonLexerBase(antlr4::CharStream* input);
    ~PythonLexerBase() override;

    void emit(std::unique_ptr<antlr4::Token> token) override;
    std::unique_ptr<antlr4::Token> nextToken() override;

    // First line whose indentation mixes tabs and spaces inconsistently.
    bool has_layout_error() const { return layoutErrorLine != 0; }
    std::size_t layout_error_line() const { return layoutErrorLine; }
    std::size_t layout_error_column() const { return layoutErrorColumn; }
    // Largest bracket depth reached so far.
    int max_bracket_depth() const { return maxBracketDepth; }

protected:
    void AddToken(std::size_t type, std::size_t channel, const std::string& text);
    void OnNewLine();
    void OnSpaces();
    void OpenBracket();
    void CloseBracket();
    void BreakLine(int width, int altWidth);

private:
    void EmitDedent();
    void NoteLayoutError();

    int tabSize = 8;                 // width of a tab stop when measuring indentation
    int bracketDepth = 0;            // open round, curly and square brackets, never below 0
    int maxBracketDepth = 0;         // largest bracketDepth seen
    bool noTokenYet = true;          // no token emitted yet
    std::size_t lastTokenType = 0;   // type of the most recently emitted token
    std::stack<int> indentStack;     // widths of the open blocks, innermost on top; empty = width 0
    std::stack<int> altIndentStack;  // the same widths measured with tab stops of 1
    std::vector<std::shared_ptr<antlr4::CommonToken>> pendingTokens;  // circular queue, size pendingCapacity
    int pendingHead = 0;             // slot of the oldest queued token
    int pendingTail = 0;             // slot of the newest queued token
    int pendingCapacity = 32;        // slots in the queue
    std::size_t layoutErrorLine = 0;    // 1-based line of the first inconsistent indentation, 0 = none
    std::size_t layoutErrorColumn = 0;  // its column (0-based), after the blanks
};

}  // namespace antlr_pp

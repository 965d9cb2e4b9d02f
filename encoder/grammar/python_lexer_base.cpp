/*
 * Queues a copy of each emitted token and hands out one per nextToken call, so one match may yield
 * several. Line ends and leading blanks reach BreakLine, which compares the new line's width with
 * the open blocks and emits layout tokens ahead of the line's own. Blocks still open at the end of
 * input are closed there. Both indent stacks are pushed and popped together, and an open bracket
 * suppresses layout.
 */
#include "encoder/grammar/python_lexer_base.h"

namespace antlr_pp {

PythonLexerBase::PythonLexerBase(antlr4::CharStream* input)
    : antlr4::Lexer(input) {
    pendingTokens.resize(static_cast<std::size_t>(pendingCapacity));
}

PythonLexerBase::~PythonLexerBase() = default;

void PythonLexerBase::emit(std::unique_ptr<antlr4::Token> token) {
    auto copy = std::make_shared<antlr4::CommonToken>(token.get());
    antlr4::Lexer::emit(std::move(token));
    // In an empty queue head and tail are the same free slot, which takes the token; an occupied
    // head means the tail must move on first.
    if (pendingTokens[static_cast<std::size_t>(pendingHead)]) {
        pendingTail = (pendingTail + 1) % pendingCapacity;
        if (pendingTail == pendingHead) {
            // Full: double the queue; the slots from the head on move to the end.
            const int added = pendingCapacity;
            // With 32 slots and head and tail meeting at 5, slots 5 to 31 move to 37 to 63 and the
            // head becomes 37; slots 0 to 4 stay, and the new token lands in slot 5 behind them.
            std::vector<std::shared_ptr<antlr4::CommonToken>> grown(static_cast<std::size_t>(2 * pendingCapacity));
            for (int i = 0; i < pendingHead; ++i) grown[static_cast<std::size_t>(i)] = std::move(pendingTokens[static_cast<std::size_t>(i)]);
            for (int i = pendingHead; i < pendingCapacity; ++i)
                grown[static_cast<std::size_t>(i + added)] = std::move(pendingTokens[static_cast<std::size_t>(i)]);
            pendingTokens.swap(grown);
            pendingHead += added;
            pendingCapacity += added;
        }
    }
    noTokenYet = false;
    lastTokenType = copy->getType();
    pendingTokens[static_cast<std::size_t>(pendingTail)] = std::move(copy);
}

std::unique_ptr<antlr4::Token> PythonLexerBase::nextToken() {
    if (_input->LA(1) == antlr4::Token::EOF && !indentStack.empty()) {
        const auto& newest = pendingTokens[static_cast<std::size_t>(pendingTail)];
        if (!newest || newest->getType() != kLineBreak) AddToken(kLineBreak, 0, "");
        while (!indentStack.empty()) EmitDedent();
    }
    // The returned token is already queued by emit, so the older head goes out in its place; EOF
    // therefore follows the DEDENTs queued above.
    std::unique_ptr<antlr4::Token> token = antlr4::Lexer::nextToken();
    auto& head = pendingTokens[static_cast<std::size_t>(pendingHead)];
    if (!head) return token;
    auto out = std::make_unique<antlr4::CommonToken>(head.get());
    head.reset();
    if (pendingHead != pendingTail) pendingHead = (pendingHead + 1) % pendingCapacity;
    return out;
}

void PythonLexerBase::AddToken(std::size_t type, std::size_t channel, const std::string& text) {
    const std::size_t index = _input->index();
    emit(_factory->create({this, _input}, type, text, channel, index - text.size(), index - 1, getLine(),
                          getCharPositionInLine()));
}

void PythonLexerBase::EmitDedent() {
    const std::size_t index = _input->index();
    emit(_factory->create({this, _input}, kDedent, "", 0, index, index - 1, getLine(), getCharPositionInLine()));
    indentStack.pop();
    altIndentStack.pop();
}

void PythonLexerBase::OnNewLine() {
    AddToken(kNewline, 1, getText());
    const std::size_t next = _input->LA(1);
    // Before a blank, a comment or an empty line the layout stays undecided; OnSpaces or a later
    // line end settles it.
    const bool blank = next == ' ' || next == '\t' || next == '\n' || next == '\f' || next == '\r' || next == '#';
    if (!blank && bracketDepth == 0) BreakLine(0, 0);
}

void PythonLexerBase::OnSpaces() {
    const std::size_t next = _input->LA(1);
    const bool lineEnd = next == '\n' || next == '\f' || next == '\r' || next == '#';
    const std::string text = getText();
    if ((noTokenYet || lastTokenType == kNewline) && bracketDepth == 0 && !lineEnd) {
        int width = 0;
        // A tab fills up to the next multiple of 8: a blank and a tab give 1 + 7 = 8, while the
        // second measure, the character count, gives 2.
        for (char c : text) width += c == '\t' ? tabSize - width % tabSize : 1;
        BreakLine(width, static_cast<int>(text.size()));
    }
    AddToken(kWs, 1, text);
}

void PythonLexerBase::OpenBracket() {
    ++bracketDepth;
    if (bracketDepth > maxBracketDepth) maxBracketDepth = bracketDepth;
}

void PythonLexerBase::CloseBracket() {
    // A stray closing bracket must not make the depth negative, or the tests for depth 0 would
    // fail and later lines would lose their layout tokens.
    if (bracketDepth > 0) --bracketDepth;
}

void PythonLexerBase::NoteLayoutError() {
    if (layoutErrorLine == 0) {
        layoutErrorLine = getLine();
        layoutErrorColumn = getCharPositionInLine();
    }
}

void PythonLexerBase::BreakLine(int width, int altWidth) {
    AddToken(kLineBreak, 0, "");
    const int previous = indentStack.empty() ? 0 : indentStack.top();
    const int altPrevious = altIndentStack.empty() ? 0 : altIndentStack.top();
    if (width > previous) {
        if (altWidth <= altPrevious) NoteLayoutError();
        indentStack.push(width);
        altIndentStack.push(altWidth);
        AddToken(kIndent, 0, "");
        return;
    }
    while (!indentStack.empty() && indentStack.top() > width) EmitDedent();
    const int level = indentStack.empty() ? 0 : indentStack.top();
    const int altLevel = altIndentStack.empty() ? 0 : altIndentStack.top();
    // Eight blanks (8, 8) followed by a line with one tab (8, 1) agree in width but not in the
    // second measure, so the tab line is recorded.
    if (level == width && altLevel != altWidth) NoteLayoutError();
}

}  // namespace antlr_pp

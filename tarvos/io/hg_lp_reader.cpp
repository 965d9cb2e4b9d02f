/*
 * Turns an LP-format text file into an LpFileModel, and tells whether a name could be read back
 * from such a file as a variable. Characters first become raw tokens in a three-slot window, the
 * window is folded into LpTokens, and the finished token list is cut into one index range per
 * section. The section readers then walk those ranges in a fixed order and share one
 * name-to-variable map, so a later section changes the variables that earlier ones created. Input
 * that cannot be accepted ends in std::invalid_argument, while oddities that can still be read
 * become warnings in the model.
 */
#include "tarvos/io/hg_lp_reader.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "tarvos/base/hg_log.h"
#include "tarvos/io/hg_filereader.h"
#include "tarvos/io/hg_number_text.h"

namespace {

// Stands for an open side of a bound; the binary section compares an upper bound with it by == to
// see whether it is still open.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Purely lexical kinds: signs, the two halves of "<=" and the colons of "S1::" are still separate
// here and are joined by classifyTokens.
enum class LpRawTokenKind {
    kWord, kNumber, kLess, kGreater, kEqual, kColon, kFileEnd, kBracketOpen, kBracketClose, kPlus, kMinus, kCaret,
    kSlash, kAsterisk,
};

// text is filled for kWord and value for kNumber; the other kinds say everything through kind
// alone.
struct LpRawToken {
    LpRawTokenKind kind = LpRawTokenKind::kFileEnd;
    std::string text;
    double value = 0;
};

// Has no plus or minus kind, because classifyTokens folds signs into the value of a kConstant.
enum class LpTokenKind {
    kSection, kVariable, kLabel, kConstant, kFree, kBracketOpen, kBracketClose, kComparison, kSlash, kAsterisk, kCaret,
    kSosType,
};

// The strict forms are recognised as tokens, but the constraint and bounds readers reject them.
enum class LpComparison { kLessEqual, kLess, kEqual, kGreater, kGreaterEqual };

// kNone has two uses: "not a keyword" as a lookup result, and "no section open" while ranges are
// being built.
enum class LpSection { kNone, kObjectiveMin, kObjectiveMax, kConstraints, kBounds, kGeneral, kBinary, kSemi, kSos, kEnd };

// kind decides which other field carries meaning: section for kSection, name for kVariable and
// kLabel, value for kConstant, comparison for kComparison, sos_type for kSosType. The rest keep
// their defaults.
struct LpToken {
    explicit LpToken(LpTokenKind k) : kind(k) {}
    LpTokenKind kind;
    LpSection section = LpSection::kNone;
    std::string name;
    double value = 0;
    LpComparison comparison = LpComparison::kEqual;
    int sos_type = 0;
};

// Being noreturn, it can close a switch case without a break. A missing file and a syntax error
// give the same message.
[[noreturn]] void lpReject() { throw std::invalid_argument("File not existent or illegal file format."); }
void lpCheck(bool condition) {
    if (!condition) lpReject();
}

std::string lowerCase(std::string s) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 have to pass
    // through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Expects lower-case input, with the parts of a two-part keyword joined by exactly one space or
// hyphen. classifyTokens rebuilds that form from separate raw tokens, so the spacing used in the
// file does not matter.
LpSection lookupSectionKeyword(const std::string& lower) {
    static const std::unordered_map<std::string, LpSection> kKeywords = {
        {"minimize", LpSection::kObjectiveMin},   {"min", LpSection::kObjectiveMin},
        {"minimum", LpSection::kObjectiveMin},    {"maximize", LpSection::kObjectiveMax},
        {"max", LpSection::kObjectiveMax},        {"maximum", LpSection::kObjectiveMax},
        {"subject to", LpSection::kConstraints},  {"such that", LpSection::kConstraints},
        {"st", LpSection::kConstraints},          {"s.t.", LpSection::kConstraints},
        {"bounds", LpSection::kBounds},           {"bound", LpSection::kBounds},
        {"general", LpSection::kGeneral},         {"generals", LpSection::kGeneral},
        {"gen", LpSection::kGeneral},             {"integer", LpSection::kGeneral},
        {"integers", LpSection::kGeneral},        {"binary", LpSection::kBinary},
        {"binaries", LpSection::kBinary},         {"bin", LpSection::kBinary},
        {"semi-continuous", LpSection::kSemi},    {"semi", LpSection::kSemi},
        {"semis", LpSection::kSemi},              {"sos", LpSection::kSos},
        {"end", LpSection::kEnd},
    };
    auto it = kKeywords.find(lower);
    return it == kKeywords.end() ? LpSection::kNone : it->second;
}

// Whitespace ends a word too: a vertical tab or form feed is no name character.
const char kWordDelimiters[] = "\t\n\\:+<>^= /-*[]\v\f";

// Good for one file and one call of read(), which moves the model out and drops the tokens.
class LpReader {
public:
    // Binary mode keeps the "\r" characters in the data, so that the line splitting in
    // readNextRawToken sees the same bytes on each platform.
    explicit LpReader(const std::string& filename) : file_(filename, std::ios::binary) { lpCheck(file_.is_open()); }

    LpFileModel read();

private:
    using Range = std::pair<std::size_t, std::size_t>;

    // Returns false when it only skipped something (a blank, a comment, an empty line) and has no
    // token yet; the caller then has to call again, as fillSlot does.
    bool readNextRawToken(LpRawToken& token);
    void fillSlot(LpRawToken& token) {
        while (!readNextRawToken(token)) {
        }
    }
    // Drops the n front tokens and refills from the file. Shifting past the end is harmless, since
    // the reader keeps delivering kFileEnd.
    void shiftRawTokens(int n) {
        for (int k = 0; k < n; ++k) {
            raw_[0] = std::move(raw_[1]);
            raw_[1] = std::move(raw_[2]);
            fillSlot(raw_[2]);
        }
    }
    void classifyTokens();
    void assignSectionRanges();
    // Advances pos past what it consumed and stops at the first token that cannot begin a term;
    // the caller must check that this is a token it expects.
    void parseLpExpression(std::size_t& pos, std::size_t end, LpExpression& expr, bool is_objective);
    void readObjectiveSection();
    void readConstraintSection();
    void readBoundsSection();
    void readTypeSection(LpSection section);
    void readSosSection();
    std::shared_ptr<LpVariable> findOrAddVariable(const std::string& name);

    // A look past the end of the section gives false rather than an out-of-range access, so
    // callers can test pos + 1 or pos + 2 without checking the length first.
    bool isKind(std::size_t pos, std::size_t end, LpTokenKind kind) const {
        return pos < end && tokens_[pos].kind == kind;
    }

    std::ifstream file_;
    std::string line_;
    // Index of the next unread character in line_; once it reaches the line's size, the next call
    // loads another line.
    std::size_t line_pos_ = 0;
    bool line_loaded_ = false;
    std::string cr_rest_;      // the text after a "\r" inside the last line read: the next line
    bool cr_pending_ = false;
    // Three tokens of lookahead are what "semi - continuous" and "S1 : :" need to be recognised
    // before anything is consumed.
    LpRawToken raw_[3];
    // Complete before any section is parsed and not changed during parsing, so indices and
    // references into it stay valid there.
    std::vector<LpToken> tokens_;
    // Half-open token index ranges that begin after the section keyword. A section with no content
    // has no entry.
    std::map<LpSection, Range> ranges_;
    // Keys are the names as spelled, so x and X are two variables. The pointers are shared with
    // model_ and its terms.
    std::unordered_map<std::string, std::shared_ptr<LpVariable>> var_map_;
    LpFileModel model_;
    // While the bounds and type sections are read: their name, and the variables
    // they name first (no objective or constraint holds them).
    const char* naming_section_ = nullptr;
    // The second member points to a string literal set in read(), so it needs no owner.
    std::vector<std::pair<std::string, const char*>> unheld_;
};

bool LpReader::readNextRawToken(LpRawToken& token) {
    if (!line_loaded_ || line_pos_ >= line_.size()) {
        // The text after a lone "\r" is used up before the file is asked for more; otherwise lines
        // would come out of order.
        if (cr_pending_) {
            line_.swap(cr_rest_);
            cr_pending_ = false;
        } else if (!std::getline(file_, line_)) {
            // Repeats on each further call, because getline keeps failing once the file has ended.
            // The lookahead window relies on this.
            token = LpRawToken{};
            token.kind = LpRawTokenKind::kFileEnd;
            return true;
        }
        // A line ends at "\n", "\r\n" or a lone "\r" (old Mac files, where the
        // whole file would otherwise be one line of words that hold the "\r").
        cr_pending_ = cutAtCarriageReturn(line_, cr_rest_);
        line_loaded_ = true;
        line_pos_ = 0;
        if (line_.empty()) return false;
    }
    const char c = line_[line_pos_];
    token = LpRawToken{};
    switch (c) {
        case '\0': lpReject();
        case ' ':
        case '\t':
        case '\v':
        case '\f': ++line_pos_; return false;
        // A backslash or semicolon where a token would begin hides the rest of the line. A
        // semicolon inside a word does not end it: "x;y" is one name, while "x ;y" gives just x.
        case '\\':
        case ';':
        case '\n': line_pos_ = line_.size(); return false;
        case '<': token.kind = LpRawTokenKind::kLess; break;
        case '>': token.kind = LpRawTokenKind::kGreater; break;
        case '=': token.kind = LpRawTokenKind::kEqual; break;
        case ':': token.kind = LpRawTokenKind::kColon; break;
        case '+': token.kind = LpRawTokenKind::kPlus; break;
        case '-': token.kind = LpRawTokenKind::kMinus; break;
        case '/': token.kind = LpRawTokenKind::kSlash; break;
        case '*': token.kind = LpRawTokenKind::kAsterisk; break;
        case '[': token.kind = LpRawTokenKind::kBracketOpen; break;
        case ']': token.kind = LpRawTokenKind::kBracketClose; break;
        case '^': token.kind = LpRawTokenKind::kCaret; break;
        default: {
            const char* start = line_.c_str() + line_pos_;
            char* stop = nullptr;
            // Numbers are tried before words, so "3x" splits into the number 3 and the word x,
            // which later become a coefficient and its variable. A leading sign does not get here,
            // since the cases above take it as a token of its own.
            double value = hgStrtod(start, &stop);
            if (stop > start) {
                token.kind = LpRawTokenKind::kNumber;
                token.value = value;
                line_pos_ += static_cast<std::size_t>(stop - start);
                return true;
            }
            // The length given explicitly leaves out the literal's terminator, and the appended
            // '\0' puts NUL into the set as a real delimiter.
            std::size_t end = line_.find_first_of(std::string(kWordDelimiters, sizeof(kWordDelimiters) - 1) + '\0',
                                                  line_pos_);
            if (end == std::string::npos) end = line_.size();
            if (end == line_pos_) lpReject();  // an embedded NUL
            token.kind = LpRawTokenKind::kWord;
            token.text = line_.substr(line_pos_, end - line_pos_);
            line_pos_ = end;
            return true;
        }
    }
    ++line_pos_;
    return true;
}

// Consumes raw tokens from the front of the window and emits at most one LpToken per call; a
// comment emits none. Because r0, r1 and r2 are references to the slots, anything needed from them
// must be read before shiftRawTokens replaces their contents.
void LpReader::classifyTokens() {
    LpRawToken& r0 = raw_[0];
    LpRawToken& r1 = raw_[1];
    LpRawToken& r2 = raw_[2];
    auto emit = [&](LpTokenKind kind) -> LpToken& {
        tokens_.emplace_back(kind);
        return tokens_.back();
    };
    // Block comments are matched on tokens, not characters, so they may span lines. One that is
    // not closed runs to the end of the file.
    if (r0.kind == LpRawTokenKind::kSlash && r1.kind == LpRawTokenKind::kAsterisk) {
        shiftRawTokens(2);
        while (!(raw_[0].kind == LpRawTokenKind::kAsterisk && raw_[1].kind == LpRawTokenKind::kSlash) &&
               raw_[0].kind != LpRawTokenKind::kFileEnd)
            shiftRawTokens(1);
        shiftRawTokens(2);
        return;
    }
    switch (r0.kind) {
        case LpRawTokenKind::kWord: {
            const std::string w = lowerCase(r0.text);
            LpSection s;
            // The longest keyword has to be tried first. If "semi" matched alone, "-continuous"
            // would be left over and become the constant -1 and a variable named continuous, which
            // the semi section rejects.
            if (r1.kind == LpRawTokenKind::kMinus && r2.kind == LpRawTokenKind::kWord &&
                (s = lookupSectionKeyword(w + "-" + lowerCase(r2.text))) != LpSection::kNone) {
                emit(LpTokenKind::kSection).section = s;
                shiftRawTokens(3);
            } else if (r1.kind == LpRawTokenKind::kWord &&
                       (s = lookupSectionKeyword(w + " " + lowerCase(r1.text))) != LpSection::kNone) {
                emit(LpTokenKind::kSection).section = s;
                shiftRawTokens(2);
            } else if ((s = lookupSectionKeyword(w)) != LpSection::kNone) {
                emit(LpTokenKind::kSection).section = s;
                shiftRawTokens(1);
            } else if (r1.kind == LpRawTokenKind::kColon && r2.kind == LpRawTokenKind::kColon) {
                // A double colon is accepted after S1 or S2 in either case and after nothing else;
                // the digit character gives the type, so "S2" yields 2.
                lpCheck(r0.text.size() == 2 && (r0.text[0] == 'S' || r0.text[0] == 's') &&
                        (r0.text[1] == '1' || r0.text[1] == '2'));
                emit(LpTokenKind::kSosType).sos_type = r0.text[1] - '0';
                shiftRawTokens(3);
            } else if (r1.kind == LpRawTokenKind::kColon) {
                // Keywords were tested earlier, so a label cannot be spelled like one: "bounds:"
                // opens the section, and the colon left behind is rejected.
                emit(LpTokenKind::kLabel).name = r0.text;
                shiftRawTokens(2);
            } else if (w == "free") {
                emit(LpTokenKind::kFree);
                shiftRawTokens(1);
            } else if (w == "infinity" || w == "inf") {
                emit(LpTokenKind::kConstant).value = kInf;
                shiftRawTokens(1);
            } else {
                emit(LpTokenKind::kVariable).name = r0.text;
                shiftRawTokens(1);
            }
            return;
        }
        case LpRawTokenKind::kNumber:
            // A factor in front of a bracket, as in "2 [ x^2 ]", is not supported. It is stopped
            // here, since the expression parser would take the 2 as an offset.
            lpCheck(r1.kind != LpRawTokenKind::kBracketOpen);
            emit(LpTokenKind::kConstant).value = r0.value;
            shiftRawTokens(1);
            return;
        case LpRawTokenKind::kLess:
        case LpRawTokenKind::kGreater: {
            const bool less = r0.kind == LpRawTokenKind::kLess;
            // Joins "<" and "=" in this order, with or without blanks between them. Written as
            // "=<", they stay two comparisons, which the section readers reject.
            const bool with_equal = r1.kind == LpRawTokenKind::kEqual;
            emit(LpTokenKind::kComparison).comparison =
                less ? (with_equal ? LpComparison::kLessEqual : LpComparison::kLess)
                     : (with_equal ? LpComparison::kGreaterEqual : LpComparison::kGreater);
            shiftRawTokens(with_equal ? 2 : 1);
            return;
        }
        case LpRawTokenKind::kEqual:
            emit(LpTokenKind::kComparison).comparison = LpComparison::kEqual;
            shiftRawTokens(1);
            return;
        case LpRawTokenKind::kBracketOpen: emit(LpTokenKind::kBracketOpen); shiftRawTokens(1); return;
        case LpRawTokenKind::kBracketClose: emit(LpTokenKind::kBracketClose); shiftRawTokens(1); return;
        case LpRawTokenKind::kCaret: emit(LpTokenKind::kCaret); shiftRawTokens(1); return;
        case LpRawTokenKind::kSlash: emit(LpTokenKind::kSlash); shiftRawTokens(1); return;
        case LpRawTokenKind::kAsterisk: emit(LpTokenKind::kAsterisk); shiftRawTokens(1); return;
        case LpRawTokenKind::kPlus:
        case LpRawTokenKind::kMinus: {
            // Up to two signs are folded into one factor, so "+ - 3" gives the constant -3; a
            // third sign reaches the default case and is rejected.
            double sign = r0.kind == LpRawTokenKind::kPlus ? 1 : -1;
            shiftRawTokens(1);
            if (raw_[0].kind == LpRawTokenKind::kPlus || raw_[0].kind == LpRawTokenKind::kMinus) {
                if (raw_[0].kind == LpRawTokenKind::kMinus) sign = -sign;
                shiftRawTokens(1);
            }
            switch (raw_[0].kind) {
                case LpRawTokenKind::kNumber:
                    emit(LpTokenKind::kConstant).value = sign * raw_[0].value;
                    shiftRawTokens(1);
                    return;
                case LpRawTokenKind::kBracketOpen:
                    // There is no place to keep a factor for a whole bracket, so a negated one is
                    // rejected instead of losing its sign.
                    lpCheck(sign == 1);
                    emit(LpTokenKind::kBracketOpen);
                    shiftRawTokens(1);
                    return;
                // The word is left in the window for the next call. "- x" therefore becomes the
                // constant -1 followed by the variable x, which parseLpExpression reads as one
                // term with coefficient -1.
                case LpRawTokenKind::kWord: emit(LpTokenKind::kConstant).value = sign; return;
                // A minus followed by ">" is the arrow "->" of an indicator constraint.
                case LpRawTokenKind::kGreater:
                    std::fputs("File appears to contain indicator constraints: cannot currently be handled by "
                               "Tarvos System\n",
                               stdout);
                    lpReject();
                default: lpReject();
            }
        }
        default: lpReject();
    }
}

// Records where the content of each section lies. With tokens min, x, st at 0, 1, 2, the keyword
// at 0 opens {1, n}, and the one at 2 closes it to {1, 2}.
void LpReader::assignSectionRanges() {
    LpSection current = LpSection::kNone;
    const std::size_t n = tokens_.size();
    std::size_t first_section = 0;
    while (first_section < n && tokens_[first_section].kind != LpTokenKind::kSection) ++first_section;
    if (first_section > 0)
        model_.warnings.push_back("LP file: the text before the first section keyword is ignored\n");
    for (std::size_t i = first_section; i < n; ++i) {
        if (tokens_[i].kind != LpTokenKind::kSection) continue;
        const LpSection k = tokens_[i].section;
        // Taken before current is cleared below. A keyword repeated inside its own section does
        // not start a new range, so its token stays within the range.
        const bool was_current = current == k;
        if (current != LpSection::kNone && current != k) {
            ranges_[current].second = i;
            current = LpSection::kNone;
        }
        // A keyword with nothing after it gets no range. That is how a final "end" normally leaves
        // no entry for kEnd.
        if (i + 1 == n || tokens_[i + 1].kind == LpTokenKind::kSection) {
            if (current != LpSection::kNone) {
                // Here the keyword repeats the open section and has no content of its own; a
                // further copy directly after it is rejected.
                lpCheck(i + 1 == n || tokens_[i + 1].section != current);
                ranges_[current].second = i;
                current = LpSection::kNone;
            }
            continue;
        }
        if (!was_current) {
            // A section may not be resumed after another one: "general x binary y general z" fails
            // at the second general.
            lpCheck(ranges_.count(k) == 0);
            ranges_[k] = {i + 1, n};
            current = k;
        }
    }
    // The last section with content must be closed by a later keyword, so a file that stops
    // without "end" is rejected, and so is one whose last text follows "end".
    lpCheck(current == LpSection::kNone);
}

// The first mention of a name creates the variable, so model_.variables is in order of first
// appearance as the sections are read. Later mentions return the same object, and changes made
// through it are seen by all holders.
std::shared_ptr<LpVariable> LpReader::findOrAddVariable(const std::string& name) {
    auto it = var_map_.find(name);
    if (it != var_map_.end()) return it->second;
    auto var = std::make_shared<LpVariable>();
    var->name = name;
    var_map_.emplace(name, var);
    model_.variables.push_back(var);
    if (naming_section_) unheld_.emplace_back(name, naming_section_);
    return var;
}

void LpReader::parseLpExpression(std::size_t& pos, std::size_t end, LpExpression& expr, bool is_objective) {
    if (isKind(pos, end, LpTokenKind::kLabel)) expr.name = tokens_[pos++].name;
    while (pos < end) {
        const LpToken& t = tokens_[pos];
        // A constant directly before a variable is its coefficient; any other constant is added to
        // the offset. "3 x + 2 y + 5" gives the terms 3 x and 2 y and the offset 5. Repeated
        // variables are not merged: "x + x" stays two terms.
        if (t.kind == LpTokenKind::kConstant && isKind(pos + 1, end, LpTokenKind::kVariable)) {
            expr.lin_terms.push_back(
                std::make_shared<LpLinTerm>(LpLinTerm{findOrAddVariable(tokens_[pos + 1].name), t.value}));
            pos += 2;
        } else if (t.kind == LpTokenKind::kConstant) {
            expr.offset += t.value;
            ++pos;
        } else if (t.kind == LpTokenKind::kVariable) {
            expr.lin_terms.push_back(std::make_shared<LpLinTerm>(LpLinTerm{findOrAddVariable(t.name), 1.0}));
            ++pos;
        } else if (t.kind == LpTokenKind::kBracketOpen && pos + 1 < end) {
            ++pos;
            // Each entry is an optional coefficient with either v ^ 2 or v * w. Anything else
            // leaves the loop with pos unmoved, and the check for the closing bracket then rejects
            // it.
            while (pos < end && tokens_[pos].kind != LpTokenKind::kBracketClose) {
                std::size_t p = pos;
                double coef = 1;
                if (isKind(p, end, LpTokenKind::kConstant)) coef = tokens_[p++].value;
                if (!isKind(p, end, LpTokenKind::kVariable)) break;
                const std::string& v = tokens_[p].name;
                if (isKind(p + 1, end, LpTokenKind::kCaret) && isKind(p + 2, end, LpTokenKind::kConstant)) {
                    // Exponents other than 2 are refused, as a quadratic term has room for just
                    // two variables and a coefficient.
                    lpCheck(tokens_[p + 2].value == 2);
                    auto var = findOrAddVariable(v);
                    expr.quad_terms.push_back(std::make_shared<LpQuadTerm>(LpQuadTerm{var, var, coef}));
                    pos = p + 3;
                } else if (isKind(p + 1, end, LpTokenKind::kAsterisk) && isKind(p + 2, end, LpTokenKind::kVariable)) {
                    auto var1 = findOrAddVariable(v);
                    auto var2 = findOrAddVariable(tokens_[p + 2].name);
                    expr.quad_terms.push_back(std::make_shared<LpQuadTerm>(LpQuadTerm{var1, var2, coef}));
                    pos = p + 3;
                } else {
                    break;
                }
            }
            lpCheck(isKind(pos, end, LpTokenKind::kBracketClose));
            ++pos;
            // An objective must write "/ 2" after the bracket, and a constraint must not. The
            // halving is not applied here: "[ 4 x^2 ] / 2" stores the coefficient 4 as written.
            if (is_objective) {
                lpCheck(isKind(pos, end, LpTokenKind::kSlash));
                ++pos;
                lpCheck(isKind(pos, end, LpTokenKind::kConstant) && tokens_[pos].value == 2);
                ++pos;
            }
        } else {
            return;
        }
    }
}

void LpReader::readObjectiveSection() {
    // Set before the sections are looked up, so objective is never null even when the file has
    // none.
    model_.objective = std::make_shared<LpExpression>();
    auto it = ranges_.find(LpSection::kObjectiveMin);
    if (it != ranges_.end()) {
        model_.sense = LpSense::kMinimize;
        if (ranges_.count(LpSection::kObjectiveMax))
            model_.warnings.push_back(
                "LP file has both a minimize and a maximize section: the maximize section is ignored\n");
    } else if ((it = ranges_.find(LpSection::kObjectiveMax)) != ranges_.end()) {
        model_.sense = LpSense::kMaximize;
    } else {
        return;
    }
    std::size_t pos = it->second.first;
    parseLpExpression(pos, it->second.second, *model_.objective, true);
    // The expression must fill the whole section; a stray comparison or a second label would
    // otherwise be dropped unnoticed.
    lpCheck(pos == it->second.second);
}

void LpReader::readConstraintSection() {
    auto it = ranges_.find(LpSection::kConstraints);
    if (it == ranges_.end()) return;
    std::size_t pos = it->second.first;
    const std::size_t end = it->second.second;
    while (pos < end) {
        auto con = std::make_shared<LpConstraint>();
        con->expr = std::make_shared<LpExpression>();
        parseLpExpression(pos, end, *con->expr, false);
        // The right side must begin with a constant, so "x >= y" is rejected. A constant on the
        // left stays in expr->offset and is not moved into the bound: "x + 2 >= 5" keeps offset 2
        // and lower 5.
        lpCheck(isKind(pos, end, LpTokenKind::kComparison) && isKind(pos + 1, end, LpTokenKind::kConstant));
        const double c = tokens_[pos + 1].value;
        switch (tokens_[pos].comparison) {
            case LpComparison::kLessEqual: con->upper = c; break;
            case LpComparison::kEqual: con->lower = con->upper = c; break;
            case LpComparison::kGreaterEqual: con->lower = c; break;
            // Strict "<" and ">" end here.
            default: lpReject();
        }
        pos += 2;
        // "a <= 1 x + y <= b": a left side without a term followed by a right
        // side that turns out to be a term's coefficient is a row bounded on
        // both sides, which this format does not hold; read as written it
        // would silently become two other rows.
        const bool left_has_terms = !con->expr->lin_terms.empty() || !con->expr->quad_terms.empty();
        lpCheck(left_has_terms || !isKind(pos, end, LpTokenKind::kVariable));
        // "x + y >= 1 <= 3" reads as the row x + y >= 1 and a row without terms <= 3: the second
        // bound of the first row would be lost without a word
        if (!left_has_terms)
            model_.warnings.push_back("LP file: constraint " +
                                      (con->expr->name.empty() ? std::to_string(model_.constraints.size())
                                                               : "\"" + con->expr->name + "\"") +
                                      " has no terms: it is read as a row without entries\n");
        // Added after the warning, so the size used there for an unnamed row is its own zero-based
        // index.
        model_.constraints.push_back(con);
    }
}

void LpReader::readBoundsSection() {
    auto it = ranges_.find(LpSection::kBounds);
    if (it == ranges_.end()) return;
    std::size_t pos = it->second.first;
    const std::size_t end = it->second.second;
    // Looks k tokens ahead of the current position; pos is captured by reference, so it follows
    // the loop.
    auto at = [&](std::size_t k, LpTokenKind kind) { return isKind(pos + k, end, kind); };
    // The sides each variable has been given here; a side given again takes
    // the later value, with a warning when that changes it.
    enum : unsigned { kLowerGiven = 1, kUpperGiven = 2 };
    // Keyed by address, which is stable because var_map_ keeps the variables alive.
    std::unordered_map<const LpVariable*, unsigned> given;
    // The first value given replaces the initial bound silently. After "x <= 4", a second "x <= 4"
    // is silent too, while "x <= 3" warns and leaves the upper bound at 3.
    auto setSide = [&](LpVariable& var, bool upper, double value) {
        double& side = upper ? var.upper : var.lower;
        unsigned& flags = given[&var];
        const unsigned flag = upper ? kUpperGiven : kLowerGiven;
        if ((flags & flag) && !(side == value))
            model_.warnings.push_back("LP file: the bounds section gives variable " + var.name + " a second " +
                                      (upper ? "upper" : "lower") + " bound: " + hgDoubleText(value) +
                                      " replaces " + hgDoubleText(side) + "\n");
        flags |= flag;
        side = value;
    };
    auto setLower = [&](LpVariable& var, double value) { setSide(var, false, value); };
    auto setUpper = [&](LpVariable& var, double value) { setSide(var, true, value); };
    while (pos < end) {
        if (at(0, LpTokenKind::kVariable) && at(1, LpTokenKind::kFree)) {
            auto var = findOrAddVariable(tokens_[pos].name);
            // Both sides count as given, so a later "x <= 4" warns that it replaces the infinite
            // upper bound.
            setLower(*var, -kInf);
            setUpper(*var, kInf);
            pos += 2;
            continue;
        }
        lpCheck(pos + 3 <= end);
        // The five-token form must be tested before the three-token one: for "0 <= x <= 4" the
        // shorter match would take "0 <= x" and leave "<= 4", which fits no form.
        if (at(0, LpTokenKind::kConstant) && at(1, LpTokenKind::kComparison) && at(2, LpTokenKind::kVariable) &&
            at(3, LpTokenKind::kComparison) && at(4, LpTokenKind::kConstant)) {
            // A two-sided bound is accepted only in ascending form, so "4 >= x >= 0" is rejected.
            lpCheck(tokens_[pos + 1].comparison == LpComparison::kLessEqual &&
                    tokens_[pos + 3].comparison == LpComparison::kLessEqual);
            auto var = findOrAddVariable(tokens_[pos + 2].name);
            setLower(*var, tokens_[pos].value);
            setUpper(*var, tokens_[pos + 4].value);
            pos += 5;
        } else if (at(0, LpTokenKind::kConstant) && at(1, LpTokenKind::kComparison) && at(2, LpTokenKind::kVariable)) {
            auto var = findOrAddVariable(tokens_[pos + 2].name);
            const double a = tokens_[pos].value;
            // With the constant on the left the sides are mirrored: "3 <= x" sets the lower bound
            // and "3 >= x" the upper.
            switch (tokens_[pos + 1].comparison) {
                case LpComparison::kLessEqual: setLower(*var, a); break;
                case LpComparison::kEqual: setLower(*var, a), setUpper(*var, a); break;
                case LpComparison::kGreaterEqual: setUpper(*var, a); break;
                default: lpReject();
            }
            pos += 3;
        } else if (at(0, LpTokenKind::kVariable) && at(1, LpTokenKind::kComparison) && at(2, LpTokenKind::kConstant)) {
            auto var = findOrAddVariable(tokens_[pos].name);
            const double a = tokens_[pos + 2].value;
            switch (tokens_[pos + 1].comparison) {
                case LpComparison::kLessEqual: setUpper(*var, a); break;
                case LpComparison::kEqual: setLower(*var, a), setUpper(*var, a); break;
                case LpComparison::kGreaterEqual: setLower(*var, a); break;
                default: lpReject();
            }
            pos += 3;
        } else {
            lpReject();
        }
    }
}

void LpReader::readTypeSection(LpSection section) {
    auto it = ranges_.find(section);
    if (it == ranges_.end()) return;
    for (std::size_t pos = it->second.first; pos < it->second.second; ++pos) {
        const LpToken& t = tokens_[pos];
        // Skips a keyword that was repeated inside its own section, which assignSectionRanges
        // leaves within the range.
        if (t.kind == LpTokenKind::kSection && t.section == section) continue;
        lpCheck(t.kind == LpTokenKind::kVariable);
        auto var = findOrAddVariable(t.name);
        switch (section) {
            case LpSection::kGeneral:
                var->type = var->type == LpVarType::kLpSemiContinuous ? LpVarType::kLpSemiInteger : LpVarType::kLpGeneral;
                break;
            case LpSection::kBinary:
                var->type = LpVarType::kLpBinary;
                // Bounds were read earlier and take priority: an upper bound still infinite
                // becomes 1, but one given as "0 <= x <= 5" is kept and causes the warning below.
                if (var->upper == kInf) var->upper = 1;
                if (!(var->lower >= 0 && var->upper <= 1))
                    model_.warnings.push_back("LP file: binary variable " + var->name + " keeps its bounds [" +
                                              hgDoubleText(var->lower) + ", " + hgDoubleText(var->upper) +
                                              "], so it is an integer variable that is not binary\n");
                break;
            default:
                if (var->type == LpVarType::kLpBinary)
                    model_.warnings.push_back("LP file: variable " + var->name +
                                              " is binary and semi-continuous: it is read as semi-continuous, "
                                              "not integer\n");
                // Relies on the general section having been read before: a variable listed there
                // and here becomes semi-integer instead of losing its integrality.
                var->type = var->type == LpVarType::kLpGeneral ? LpVarType::kLpSemiInteger : LpVarType::kLpSemiContinuous;
                break;
        }
    }
}

// Reads sets such as "set1: S1:: x:1 y:2". Since a name before a colon is a label, the entries
// arrive as label and constant pairs: x with 1, y with 2.
void LpReader::readSosSection() {
    auto it = ranges_.find(LpSection::kSos);
    if (it == ranges_.end()) return;
    std::size_t pos = it->second.first;
    const std::size_t end = it->second.second;
    while (pos < end) {
        lpCheck(isKind(pos, end, LpTokenKind::kLabel) && isKind(pos + 1, end, LpTokenKind::kSosType));
        auto sos = std::make_shared<LpSos>();
        sos->name = tokens_[pos].name;
        sos->type = tokens_[pos + 1].sos_type;
        pos += 2;
        // Ends at the next set by itself, because that set's label is followed by a kSosType and
        // not by a constant. A set without entries is accepted.
        while (isKind(pos, end, LpTokenKind::kLabel) && isKind(pos + 1, end, LpTokenKind::kConstant)) {
            sos->entries.emplace_back(findOrAddVariable(tokens_[pos].name), tokens_[pos + 1].value);
            pos += 2;
        }
        model_.sos.push_back(sos);
    }
}

LpFileModel LpReader::read() {
    tarvo::log_i("LP reader: reading input and tokenizing.");
    // classifyTokens looks at all three slots, so the window has to be full before its first call.
    for (LpRawToken& slot : raw_) fillSlot(slot);
    while (raw_[0].kind != LpRawTokenKind::kFileEnd) classifyTokens();
    std::string().swap(line_);
    assignSectionRanges();
    tarvo::log_i("LP reader: setting up model.");
    // Logged, but not fatal: the model then goes on with an empty objective. An objective keyword
    // directly followed by another keyword counts as missing too, since it has no range.
    if (!ranges_.count(LpSection::kObjectiveMin) && !ranges_.count(LpSection::kObjectiveMax))
        tarvo::log_e("LP reader: sections <min> or <max> in LP file not found!");
    readObjectiveSection();
    readConstraintSection();
    // Set after the objective and the constraints, so that findOrAddVariable records just the
    // names that neither of them mentioned.
    naming_section_ = "bounds";
    readBoundsSection();
    naming_section_ = "general";
    readTypeSection(LpSection::kGeneral);
    naming_section_ = "binary";
    readTypeSection(LpSection::kBinary);
    naming_section_ = "semi";
    readTypeSection(LpSection::kSemi);
    // Cleared before the SOS section, so variables first named there are added without a warning.
    naming_section_ = nullptr;
    // A name there that nothing else holds is most often a misspelt one: say so.
    constexpr std::size_t kNamed = 5;
    // Caps the noise: with 8 such names, 5 get a warning of their own and the summary below says 3
    // more.
    for (std::size_t k = 0; k < unheld_.size() && k < kNamed; ++k)
        model_.warnings.push_back(std::string("LP file: the ") + unheld_[k].second + " section names variable " +
                                  unheld_[k].first +
                                  ", which no objective or constraint holds: it is read as a column without entries\n");
    if (unheld_.size() > kNamed)
        model_.warnings.push_back("LP file: " + std::to_string(unheld_.size() - kNamed) +
                                  " more variables named only in the bounds, general, binary or semi sections are "
                                  "read as columns without entries\n");
    readSosSection();
    // Catches text after "end" that is itself followed by another keyword, as in "end x bounds";
    // there the range was closed, so the check in assignSectionRanges passes.
    lpCheck(ranges_.count(LpSection::kEnd) == 0);
    std::vector<LpToken>().swap(tokens_);
    tarvo::log_i("LP reader: all sections of LP file processing is finished.");
    // The explicit move is needed because model_ is a member, which a plain return would copy.
    return std::move(model_);
}

}  // namespace

// Throws std::invalid_argument if the file cannot be opened or parsed; the file is closed on
// either way out.
LpFileModel readLpModel(const std::string& filename) {
    LpReader reader(filename);
    return reader.read();
}

// Accepts a name when the tokenizer above would give it back as one variable, apart from the
// stricter limits on length and characters. A change to the delimiters, keywords or special words
// there has to be matched here.
bool lpNameIsUsable(const std::string& name) {
    // Letters, digits and the punctuation LP files commonly allow; not beginning
    // with a digit or a period, so that other LP readers take the name too.
    static const std::string kPunctuation = "!\"#$%&()_,.;?@`'{}|~";
    if (name.empty() || name.size() > 255) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && kPunctuation.find(c) == std::string::npos) return false;
    // A leading semicolon would start a comment in readNextRawToken, though it is allowed further
    // inside a name.
    if (std::isdigit(static_cast<unsigned char>(name[0])) || name[0] == '.' || name[0] == ';') return false;
    char* stop = nullptr;
    hgStrtod(name.c_str(), &stop);
    if (stop != name.c_str()) return false;  // a number prefix such as inf or nan
    const std::string lower = lowerCase(name);
    // Compared in lower case, as classifyTokens does, so "Bounds" and "ST" are refused as well.
    if (lookupSectionKeyword(lower) != LpSection::kNone) return false;
    // First halves of the two-word keywords and the special words.
    static const char* const kReserved[] = {"subject", "such", "free", "infinity", "inf", "semi"};
    for (const char* word : kReserved)
        if (lower == word) return false;
    // Followed by two colons, s1 and s2 mark the type of an SOS set.
    if (lower.size() == 2 && lower[0] == 's' && (lower[1] == '1' || lower[1] == '2')) return false;
    return true;
}

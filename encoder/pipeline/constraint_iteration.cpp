/*
 * Turns the clause templates of one iteration into vectors of signed 32-bit literals, with the
 * iteration's counters filling in the array indexes. generate walks the template items and hands
 * the name of each literal to parse_var, which resolves auxiliary names by arithmetic on the block
 * layout and array elements through index_evaluator and get_global_index. Owner, dictionary,
 * counts, items and counters have to be in place before generate runs. A bad name travels back as
 * -1 from get_global_index, 0 from parse_var and false from generate, which stops at the first
 * failure.
 */
#include "encoder/pipeline/constraint_iteration.h"

#include <limits>

#include "bxpr/context.h"
#include "cnf/var_mapping.h"
#include "encoder/front/mission.h"
#include "encoder/pipeline/encoder_params.h"
#include "encoder/pipeline/var_dictionary.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/util/text_utils.h"

namespace zk::enc {

using logs::category_type;
using logs::level_type;

namespace {
constexpr const char* kGenerate = "zk::enc::generate_constraint_iteration::generate";
constexpr const char* kParse = "zk::enc::generate_constraint_iteration::parse_var";

// An element written with another number of indexes than its array has
// dimensions is no element: logged with the element as the variable mapping
// names it (x[2,0]); -1.
std::int64_t wrong_index_count(const std::string& name, std::size_t dimensions, const std::vector<std::int64_t>& indexes) {
    std::string element = name + "[";
    for (std::size_t k = 0; k < indexes.size(); ++k) element += (k ? "," : "") + std::to_string(indexes[k]);
    element += "]";
    ZK_LOG(level_type::error, category_type::encd, "zk::enc::generate_constraint_iteration::get_global_index",
           "Variable <%s> has %zu dimension(s), the element <%s> has %zu index(es)", name, dimensions, element,
           indexes.size());
    return -1;
}

// A decimal number with an optional leading '-', nothing else; false otherwise.
bool read_number(const std::string& text, std::int64_t& out) {
    // Lone "-" and empty text are rejected before the loop, so at least one digit is needed.
    if (text.empty()) return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Testing after each digit keeps v far from 64-bit overflow however long the text is. The
        // bound applies before the sign, so the accepted range is -2147483647 to 2147483647.
        if (v > std::numeric_limits<std::int32_t>::max()) return false;
    }
    out = text[0] == '-' ? -v : v;
    return true;
}
// Index arithmetic of an element text: + - * / with the usual precedence,
// parentheses, a leading minus, decimal numbers and counter names.
struct index_evaluator {
    const std::string& text;
    // Cursor shared by the three parsing methods. They return true once they have read a valid
    // prefix, so the caller must also check that pos reached the end of the text.
    std::size_t pos;
    const counter_values& counters;

    // Applied after each binary operation. Two operands within 32 bits have a sum or product that
    // fits in 64 bits, so the result can be computed first and tested afterwards.
    static bool in_range(std::int64_t v) {
        return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    }
    // Folds terms from left to right, so 7-2-1 is (7-2)-1 = 4. It stops without error at a
    // character it does not know, which is how the closing parenthesis is left for factor to
    // consume.
    bool expression(std::int64_t& out) {
        if (!term(out)) return false;
        while (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            const char op = text[pos++];
            std::int64_t rhs = 0;
            if (!term(rhs)) return false;
            out = op == '+' ? out + rhs : out - rhs;
            if (!in_range(out)) return false;
        }
        return true;
    }
    // Also folds from the left, with integer division that truncates toward zero: 7/2*2 gives 6,
    // and -7/2 gives -3.
    bool term(std::int64_t& out) {
        if (!factor(out)) return false;
        while (pos < text.size() && (text[pos] == '*' || text[pos] == '/')) {
            const char op = text[pos++];
            std::int64_t rhs = 0;
            if (!factor(rhs)) return false;
            if (op == '/' && rhs == 0) return false;
            out = op == '*' ? out * rhs : out / rhs;
            if (!in_range(out)) return false;
        }
        return true;
    }
    // A minus applies to the factor right after it, so 2*-3 and -(1+2) are both accepted.
    bool factor(std::int64_t& out) {
        if (pos >= text.size()) return false;
        if (text[pos] == '-') {
            ++pos;
            if (!factor(out)) return false;
            out = -out;
            return true;
        }
        if (text[pos] == '(') {
            ++pos;
            // The length test must come before text[pos], because the inner expression may have
            // used up the text, as in "(1+2".
            if (!expression(out) || pos >= text.size() || text[pos] != ')') return false;
            ++pos;
            return true;
        }
        // A word runs up to the next operator or parenthesis. Spaces are not delimiters, so "1 "
        // stays one word and read_number refuses it.
        const std::size_t start = pos;
        while (pos < text.size() && text.find_first_of("+-*/()", pos) != pos) ++pos;
        // An empty word means an operand is missing, as in "2+" followed by ")" or in "*3".
        if (pos == start) return false;
        const std::string word = text.substr(start, pos - start);
        // Counters are looked up before numbers, so a word is read as a number only when no
        // counter has that name.
        auto it = counters.find(static_string_t<120>(word));
        if (it != counters.end()) {
            out = it->second;
            return true;
        }
        return read_number(word, out);
    }
};

}  // namespace

// Appends to out without clearing it. Runs of separators count as one and a trailing one adds no
// piece: "2,,0," gives "2" and "0". The search starts at position 1, so a separator in front stays
// part of the first piece. Empty text returns false and adds nothing.
bool util::split_text(std::vector<std::string>& out, const std::string& text, char separator) {
    if (text.empty()) return false;
    const std::size_t before = out.size();
    std::size_t start = 0;
    std::size_t pos = text.find(separator, 1);
    while (true) {
        if (pos == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, pos - start));
        while (pos < text.size() && text[pos] == separator) ++pos;
        if (pos >= text.size()) break;
        start = pos;
        pos = text.find(separator, start + 1);
    }
    if (out.size() == before) out.push_back(text);
    return true;
}

// A null counts pointer is accepted here; parse_var tests it and then refuses to resolve names.
generate_constraint_iteration::generate_constraint_iteration(const aux_counts* c)
    : metric(std::make_shared<constraint_iteration_metric>()), counts(c) {
    holder_ptr h = global_manager_holder();
    // Read once per object rather than per variable. With no manager holder the flag is left as it
    // was.
    if (h) create_aux_names = h->get_param_manager().get_bool(prm::create_aux_var_names);
}

// The tests run from owner inwards, so an iteration without an owner or without metrics simply
// records nothing.
bool generate_constraint_iteration::metrics_at(metrics_level l) const {
    return owner && owner->metrics && owner->metrics->at(l);
}

// The cast is unchecked, so the caller must pass a VAR or COMP node, as generate does after
// testing the kind. A literal without a context yields an empty name, which parse_var rejects.
std::string generate_constraint_iteration::var_text(const bxpr::BaseExpr& e) const {
    const auto& lit = static_cast<const bxpr::Literal&>(e);
    std::string name;
    if (lit.get_ctx()) lit.get_ctx()->get_name(name, static_cast<std::uint32_t>(lit.id));
    return name;
}

// Appends to clauses and does not roll back: after a false return, the clauses built before the
// failing item are still there.
bool generate_constraint_iteration::generate() {
    if (!owner || !dictionary) {
        ZK_LOG(level_type::error, category_type::encd, kGenerate, "Generate: mission is null!");
        return false;
    }
    if (metrics_at(metrics_level::deep_debug)) metric->known_indexes = counters;
    if (!items) return false;
    for (const auto& item : *items) {
        if (!item) continue;
        const auto kind = item->get_kind();
        std::vector<std::int32_t> clause;
        std::string text;
        // Zero has no negated form and so cannot be a literal, which lets it serve as the failure
        // value of parse_var. If a name resolves to 7, a VAR adds 7 and a COMP adds -7.
        auto add_literal = [&](const bxpr::BaseExpr& literal, bool positive, const char* where) {
            const std::string name = var_text(literal);
            const std::int64_t v = parse_var(name, positive);
            if (v == 0) {
                ZK_LOG(level_type::error, category_type::encd, kGenerate,
                       "Generating constraint iteration (%s): invalid index for var: %s", where, name);
                return false;
            }
            const auto lit = static_cast<std::int32_t>(positive ? v : -v);
            clause.push_back(lit);
            if (metrics_at(metrics_level::deep_debug)) {
                std::string printed;
                literal.op_lsh(printed);
                text += ring_format("%d(", lit).str() + printed + ") ";
            }
            return true;
        };
        // Arguments must be plain literals; a nested operator is refused, not flattened.
        if (kind == bxpr::BaseExpr::OR) {
            const auto& op = static_cast<const bxpr::Operator&>(*item);
            for (const auto& arg : op.args) {
                if (arg->get_kind() == bxpr::BaseExpr::COMP) {
                    if (!add_literal(*arg, false, "IS_COMP")) return false;
                } else if (arg->get_kind() == bxpr::BaseExpr::VAR) {
                    if (!add_literal(*arg, true, "IS_VAR")) return false;
                } else {
                    ZK_LOG(level_type::error, category_type::encd, kGenerate,
                           "Generating constraint iteration: a clause argument is not a literal (kind %d)",
                           static_cast<int>(arg->get_kind()));
                    return false;
                }
            }
            // A clause with no literals cannot be satisfied, so it is a failure rather than an
            // empty entry in clauses.
            if (clause.empty()) return false;
            if (metrics_at(metrics_level::generation_info)) metric->clause_sizes[static_cast<int>(op.args.size())] += 1;
        } else if (kind == bxpr::BaseExpr::VAR) {
            // A bare literal is a clause of size one and is counted as such in the metric.
            if (!add_literal(*item, true, "IS_VAR arg")) return false;
            if (metrics_at(metrics_level::generation_info)) metric->clause_sizes[1] += 1;
        } else if (kind == bxpr::BaseExpr::COMP) {
            if (!add_literal(*item, false, "IS_COMP arg")) return false;
            if (metrics_at(metrics_level::generation_info)) metric->clause_sizes[1] += 1;
        } else if (kind == bxpr::BaseExpr::ZERO) {
            // No clause of literals stands for a constant false, so the whole iteration fails.
            ZK_LOG(level_type::error, category_type::encd, kGenerate,
                   "Generating constraint iteration: the constraint is always false");
            return false;
        } else if (kind == bxpr::BaseExpr::ONE) {
            // A true item constrains nothing. Skipping it here adds neither a text nor a clause.
            continue;
        } else {
            ZK_LOG(level_type::error, category_type::encd, kGenerate,
                   "Generating constraint iteration: an item is not a clause (kind %d); the template is not in "
                   "conjunctive normal form",
                   static_cast<int>(kind));
            return false;
        }
        // The text is pushed together with its clause, so under deep debug both lists grow in the
        // same order.
        if (metrics_at(metrics_level::deep_debug)) metric->texts.push_back(text);
        clauses.push_back(std::move(clause));
    }
    return true;
}

// Takes "pb_3" or "bx_3" for auxiliaries and "x(i,j+1)" for elements, and returns the global
// number, negated if the text starts with '-'. The positive flag does not affect the result; it
// only selects the metric counter.
std::int64_t generate_constraint_iteration::parse_var(const std::string& input, bool positive) {
    if (input.empty()) {
        ZK_LOG(level_type::error, category_type::encd, kParse, "Unknown variable string: <%s>", input);
        return 0;
    }
    std::string text = input;
    std::int64_t sign = 1;
    if (text[0] == '-') {
        text.erase(0, 1);
        sign = -1;
    }
    // The parenthesis is looked for first so that an underscore inside an array name does not
    // split it: "my_x(1)" gives the name "my_x". Only text without a parenthesis is split at its
    // first underscore.
    std::size_t split = text.find('(');
    if (split == std::string::npos) split = text.find('_');
    if (split == std::string::npos) {
        ZK_LOG(level_type::error, category_type::encd, kParse, "Unknown format variable (%zd)", std::ptrdiff_t{-1});
        return 0;
    }
    if (!owner || !dictionary || !counts) {
        ZK_LOG(level_type::error, category_type::encd, kParse, "Parse variable: mission is null!");
        return 0;
    }
    const std::string name = text.substr(0, split);
    const std::string rest = text.substr(split + 1);
    const auto business_total = static_cast<std::int64_t>(dictionary->business_total());
    // Numbers reserved per iteration: the pb variables come first, then the bx ones.
    const std::int64_t block = static_cast<std::int64_t>(counts->pb_count) + counts->tseytin_count;
    if (name == "pb" || name == "bx") {
        std::int64_t number = 0;
        // read_number accepts a minus sign, so negative numbers have to be excluded separately.
        if (!read_number(rest, number) || number < 0) {
            ZK_LOG(level_type::error, category_type::encd, kParse, "Unknown variable string: <%s>", input);
            return 0;
        }
        const bool pb = name == "pb";
        const std::int64_t limit = pb ? counts->pb_count : counts->tseytin_count;
        // A number at or past its limit would land in the neighbouring range and silently share a
        // variable with it.
        if (number >= limit) {
            ZK_LOG(level_type::error, category_type::encd, kParse,
                   "Auxiliary variable %s beyond its block (%lld of %lld)", input, static_cast<long long>(number),
                   static_cast<long long>(limit));
            return 0;
        }
        // With business_total 100, aux_base 0, pb_count 2, tseytin_count 3 and serial 1, a block
        // is 5 long: pb_1 becomes 100+5+1 = 106 and bx_1 becomes 100+5+2+1 = 108.
        std::int64_t global = business_total + counts->aux_base + serial * block + (pb ? 0 : counts->pb_count) + number;
        // Checked in 64 bits because generate later narrows the number to a 32-bit literal.
        if (global > std::numeric_limits<std::int32_t>::max()) {
            ZK_LOG(level_type::error, category_type::encd, kParse, "Variable number beyond the literal range: %s", input);
            return 0;
        }
        if (create_aux_names) {
            static_string_t<120> aux(ring_format("%s[%d,%d,%d]", pb ? "_pbct_aux" : "_bxpr_aux", static_cast<int>(number),
                                                 serial, static_cast<int>(counts->compiler_index))
                                         .view());
            dictionary->get_var_mapping()->add_var(aux.str(), static_cast<std::uint64_t>(global));
        }
        // Slots 5 and 4 count positive and negated pb literals, 3 and 2 the bx ones; array
        // elements use 1 and 0 below.
        if (metrics_at(metrics_level::generation_info)) metric->counters[pb ? (positive ? 5 : 4) : (positive ? 3 : 2)]++;
        return sign * global;
    }
    if (rest.empty() || rest.back() != ')') {
        ZK_LOG(level_type::error, category_type::encd, kParse, "Unknown variable string: <%s>", input);
        return 0;
    }
    std::vector<std::string> pieces;
    // For "s()" the inner text is empty, nothing is split off and indexes stays empty, which is
    // the form get_global_index expects for a scalar.
    util::split_text(pieces, rest.substr(0, rest.size() - 1), ',');
    std::vector<std::int64_t> indexes;
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        std::int64_t value = 0;
        index_evaluator evaluator{piece, 0, counters};
        // The position test rejects leftovers: "1)2" evaluates to 1 but stops at the parenthesis.
        bool ok = evaluator.expression(value) && evaluator.pos == piece.size();
        if (!ok) {
            ZK_LOG(level_type::error, category_type::encd, kParse, "Cannot evaluate index <%s> of %s", piece, input);
            return 0;
        }
        indexes.push_back(value);
    }
    const std::int64_t global = get_global_index(name, indexes);
    if (global < 0) {
        ZK_LOG(level_type::error, category_type::encd, kParse, "Invalid var index (%zd)", std::ptrdiff_t{-1});
        ZK_LOG(level_type::error, category_type::encd, kParse, "the element %s is not an element of a declared array",
               input);
        return 0;
    }
    if (metrics_at(metrics_level::generation_info)) metric->counters[positive ? 1 : 0]++;
    return sign * global;
}

// Returns the element's number within the business variables, or -1. An undeclared name and an
// index outside its dimension return -1 without a log line here; parse_var reports them.
std::int64_t generate_constraint_iteration::get_global_index(const std::string& name,
                                                             const std::vector<std::int64_t>& indexes) const {
    if (!dictionary) {
        ZK_LOG(level_type::error, category_type::encd, "zk::enc::generate_constraint_iteration::get_global_index",
               "mission is empty!");
        return -1;
    }
    if (name.empty()) {
        ZK_LOG(level_type::error, category_type::encd, "zk::enc::generate_constraint_iteration::get_global_index",
               "var name is empty!");
        return -1;
    }
    const var_specification* record = dictionary->find(name);
    if (!record) return -1;
    if (record->scalar) {
        if (!indexes.empty()) return wrong_index_count(name, 0, indexes);
        return record->first_index < dictionary->business_total() ? static_cast<std::int64_t>(record->first_index) : -1;
    }
    if (indexes.empty()) {
        ZK_LOG(level_type::error, category_type::encd, "zk::enc::var_specification::get_inner_serial_index",
               "Indexes dims is empty.");
        return -1;
    }
    // One index per dimension of the array, no more and no fewer (an extra
    // index would be read against a size-1 dimension that the array does not
    // have); a negative index is not an element.
    if (indexes.size() != record->dimension())
        return wrong_index_count(name, static_cast<std::size_t>(record->dimension()), indexes);
    // Entries past the array's own dimensions stay zero.
    std::uint32_t slots[9] = {};
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        // Has to precede the cast, since -1 would turn into 4294967295 as an unsigned slot.
        if (indexes[k] < 0 || indexes[k] >= record->shape.get_dim(k)) return -1;
        slots[k] = static_cast<std::uint32_t>(indexes[k]);
    }
    std::uint64_t position = 0;
    if (!record->get_inner_serial_index(slots, position)) return -1;
    // The position is an offset from the array's first variable: first_index 10 and position 5
    // give 15.
    const std::uint64_t global = record->first_index + position;
    // Auxiliary numbers are laid out from business_total upwards, so an element at or above it
    // could coincide with one of them.
    if (global >= dictionary->business_total()) return -1;
    return static_cast<std::int64_t>(global);
}

}  // namespace zk::enc

/*
 * Turns an expression tree into a flat list of weighted literals, where literal -1 marks a
 * constant, or into one conjunction of array elements. For the weighted form, compile picks the
 * ranges and operands, enumerate binds one counter per recursion level, and compile_pb_expr
 * evaluates the tree under the counters bound at that moment. Nested sums run in a second compiler
 * object that shares the number source and gets copies of the counters and the element table; the
 * table must be copied back, or the same element would get two numbers. Failure travels both as a
 * false return and in the failed flag. The conjunction has its own, simpler walk over interval
 * ranges.
 */
#include "encoder/pipeline/pb_compiler.h"

#include <cmath>
#include <limits>

#include "bxpr/builders.h"
#include "encoder/ast/math_arg.h"
#include "encoder/pipeline/element_text.h"
#include "framework/logs/log.h"

namespace zk::enc {

using logs::category_type;
using logs::level_type;

namespace {
constexpr const char* kCompile = "zk::enc::pb_compiler::compile_pb_expr";

// Accepts half the int64 range on either side, about 4.6e18. The test is made on a long double
// before any cast or integer product, because an overflowing int64 operation would already be
// undefined. Infinity and NaN fail the comparisons and are refused as well.
bool weight_fits(long double w) {
    return w >= static_cast<long double>(std::numeric_limits<std::int64_t>::min()) / 2 &&
           w <= static_cast<long double>(std::numeric_limits<std::int64_t>::max()) / 2;
}

// Terms that are all numbers (lit -1) become the one number of their sum; false when it does not fit.
bool fold_constants(std::vector<PBL::WeightedLit>& terms) {
    if (terms.size() < 2) return true;
    long double total = 0;
    for (const auto& t : terms) {
        if (t.lit != -1) return true;
        total += static_cast<long double>(t.weight);
    }
    if (!weight_fits(total)) return false;
    std::int64_t sum = 0;
    for (const auto& t : terms) sum += t.weight;
    terms.assign(1, PBL::WeightedLit(-1, sum));
    return true;
}
}  // namespace

pb_compiler::pb_compiler(AuxVarManager* aux, std::int32_t base, bool fresh)
    : base_number(base), aux_vars(aux), fresh_literals(fresh) {}

// The failed flag is not reset here: once it is set, later calls on the same object return false
// too. The result is assigned even on failure and may then hold only part of the terms, so read it
// only after a true return.
bool pb_compiler::compile(const base_expression* node) {
    if (!node) return false;
    auto* e = const_cast<base_expression*>(node);
    // Only the first expression of an extract node is compiled at this level; compile_pb_expr, in
    // contrast, concatenates all of them.
    if (e->type == bformula_type::extract && !e->expressions.empty()) e = e->expressions[0].get();
    if (!e) return false;
    const base_expression* body = nullptr;
    std::vector<const base_expression*> more;  // further operands of a sum over ranges
    std::vector<range_data> ranges;
    if (operation_expr* op = e->as_operation_expr()) {
        if (!collect_ranges(*op, ranges)) return false;
        if (!op->expressions.empty()) body = op->expressions[0].get();
        // Every operand is summed over the ranges: Sum(x[i], x[3], i=range(2))
        // is x[0] + x[3] + x[1] + x[3]; the first operand alone lost x[3].
        for (std::size_t k = 1; k < op->expressions.size(); ++k) more.push_back(op->expressions[k].get());
        // A sum without ranges keeps all its operands.
        if (ranges.empty()) body = e;
    } else {
        // Each surrounding counter becomes a list range with one value, so the ordinary
        // enumeration binds it around the body and unbinds it afterwards. Only this branch reads
        // caller_counters; an operation node works with m_cur_index_arr as it stands.
        for (const auto& [name, value] : caller_counters) {
            range_data d;
            d.range_kind = range_list;
            d.name = name.view();
            d.values = {value};
            ranges.push_back(d);
        }
        body = e;
    }
    std::vector<PBL::WeightedLit> acc;
    if (ranges.empty()) {
        if (!compile_pb_expr(acc, body ? body : e)) failed = true;
    } else {
        // Terms come out operand by operand: the first operand runs through all range values
        // before the next one starts. Duplicates are not merged, so an element met twice appears
        // as two terms of weight 1.
        enumerate(ranges, 0, body, acc);
        for (const base_expression* b : more) {
            if (failed) break;
            enumerate(ranges, 0, b, acc);
        }
    }
    result = acc;
    return !failed;
}

// A range whose values cannot be evaluated (an operation the language does
// not compute, such as 2**2, or an empty list) fails the sum: left out, it
// would leave the body with its counter unbound and the constraint could
// vanish without a word.
bool pb_compiler::collect_ranges(const operation_expr& op, std::vector<range_data>& out) {
    for (const auto& r : op.ranges) {
        range_data d;
        if (!r) continue;
        if (r->fill_range_data(d)) {
            out.push_back(d);
            continue;
        }
        ZK_LOG(level_type::error, category_type::encd, "zk::enc::pb_compiler::compile",
               "the range of counter <%s> of a sum has no values", r->name.str().c_str());
        failed = true;
        return false;
    }
    return true;
}

// Level r binds the counter of ranges[r] and recurses; past the last range the body is compiled
// once for the current combination. Two ranges of 2 and 3 values therefore compile the body 6
// times, with the last range changing fastest. Terms are appended to acc, never cleared, which
// lets compile call this once per operand.
bool pb_compiler::enumerate(const std::vector<range_data>& ranges, std::size_t r, const base_expression* body,
                            std::vector<PBL::WeightedLit>& acc) {
    if (r == ranges.size()) {
        if (!body) return true;
        std::vector<PBL::WeightedLit> terms;
        if (!compile_pb_expr(terms, body)) {
            failed = true;
            return false;
        }
        acc.insert(acc.end(), terms.begin(), terms.end());
        return true;
    }
    const range_data& d = ranges[r];
    if (d.name.empty()) return true;
    // Saves and restores an outer binding of the same name, so an inner range may shadow a counter
    // without losing it. The restore goes through the name rather than the iterator found earlier,
    // since the map can change in between, and it runs before a failure is passed on.
    auto step = [&](int v) {
        auto saved = m_cur_index_arr.find(d.name);
        const bool had = saved != m_cur_index_arr.end();
        const int old = had ? saved->second : 0;
        m_cur_index_arr[d.name] = v;
        const bool ok = enumerate(ranges, r + 1, body, acc);
        if (had) {
            m_cur_index_arr[d.name] = old;
        } else {
            m_cur_index_arr.erase(d.name);
        }
        return ok;
    };
    // The upper bound is exclusive: the values {0, 2} bind 0 and 1. An interval whose bounds are
    // equal or reversed adds no terms and still returns true.
    if (d.range_kind == range_interval && d.values.size() == 2) {
        for (std::int64_t v = d.values[0]; v < d.values[1]; ++v) {
            if (!step(static_cast<int>(v))) return false;
        }
    } else if (d.range_kind == range_list) {
        for (int v : d.values) {
            if (!step(v)) return false;
        }
    }
    return true;
}

// Element texts are looked up through a reverse index that is rebuilt when the table's size no
// longer matches. Keys are visited in ascending order and emplace ignores a text already present,
// which is why the smallest number wins.
int pb_compiler::element_number(const std::string& text) {
    if (indexed_size_ != element_table.size()) {
        element_numbers_.clear();
        for (const auto& [k, t] : element_table) element_numbers_.emplace(t, k);  // keeps the smallest key
        indexed_size_ = element_table.size();
    }
    const auto it = element_numbers_.find(text);
    if (it == element_numbers_.end()) return -1;
    // still the table's entry (the index is only rebuilt on a size change)
    const auto at = element_table.find(it->second);
    if (at != element_table.end() && at->second == text) return it->second;
    // An entry can change its text without changing the table's size, and the size test misses
    // that. Setting the size to 0 makes the repeated call rebuild the index of a non-empty table,
    // after which a found number agrees with its entry.
    indexed_size_ = 0;
    return element_number(text);
}

// Clears out first, so callers collect operands in separate vectors and append them. An empty term
// list mostly counts as failure: an inner sum over an empty interval returns false here, although
// enumerate itself succeeded.
bool pb_compiler::compile_pb_expr(std::vector<PBL::WeightedLit>& out, const base_expression* node) {
    out.clear();
    if (!node) return false;
    auto* n = const_cast<base_expression*>(node);
    // A named variable is a counter and must be bound by now; it contributes its value as a
    // constant term, not as a literal. An unnamed one carries the number itself.
    if (var_stmt* v = n->as_var_stmt()) {
        if (!v->name.empty()) {
            auto it = m_cur_index_arr.find(v->name);
            if (it == m_cur_index_arr.end()) {
                ZK_LOG(level_type::error, category_type::encd, kCompile, "m_cur_index_arr.find  get_name(%s) is wrong",
                       v->name.c_str());
                return false;
            }
            out.emplace_back(-1, it->second);
            return true;
        }
        const auto* i = std::get_if<std::int32_t>(&v->value);
        if (!i || *i == no_value) return false;
        out.emplace_back(-1, *i);
        return true;
    }
    if (logic_expr* l = n->as_logic_expr()) {
        if (l->expressions.size() != 2) {
            // A sign before one operand.
            if (l->expressions.size() == 1 && (l->operation == logic_operation::minus || l->operation == logic_operation::plus)) {
                std::vector<PBL::WeightedLit> a;
                if (!compile_pb_expr(a, l->expressions[0].get())) return false;
                for (auto& t : a) out.emplace_back(t.lit, l->operation == logic_operation::minus ? -t.weight : t.weight);
                return !out.empty();
            }
            return false;
        }
        // Both sides are compiled before either outcome is checked, left one first. Elements on
        // the right can thus take numbers and table entries even when the left side has failed.
        std::vector<PBL::WeightedLit> a, b;
        const bool ca = compile_pb_expr(a, l->expressions[0].get());
        const bool cb = compile_pb_expr(b, l->expressions[1].get());
        switch (l->operation) {
            case logic_operation::minus:
            case logic_operation::plus:
                if (!ca || !cb) return false;
                out = a;
                for (const auto& t : b) out.emplace_back(t.lit, l->operation == logic_operation::minus ? -t.weight : t.weight);
                break;
            case logic_operation::multi:
                if (!ca || !cb) return false;
                // Multiplies out term by term: (x + 2) * 3 gives (x, 3) and (-1, 6). At most one
                // factor of each pair may be a variable, and its literal is kept; two constants
                // keep -1. The product is first formed as a long double so that the int64
                // multiplication cannot overflow.
                for (const auto& x : a) {
                    for (const auto& y : b) {
                        if (x.lit != -1 && y.lit != -1) {
                            ZK_LOG(level_type::error, category_type::encd, kCompile,
                                   "A product of two variables is not linear");
                            return false;
                        }
                        const long double w = static_cast<long double>(x.weight) * static_cast<long double>(y.weight);
                        if (!weight_fits(w)) return false;
                        out.emplace_back(x.lit != -1 ? x.lit : y.lit, x.weight * y.weight);
                    }
                }
                break;
            case logic_operation::power:
                if (!ca || !cb) return false;
                // A base or an exponent made of numbers only ((k + 1) ** 2, 2 ** (k - 1)) is one number:
                // raised term by term it would be k ** 2 + 1 ** 2.
                if (!fold_constants(a) || !fold_constants(b)) return false;
                if (a.size() > 1 && b.size() == 1 && b[0].lit == -1 && b[0].weight > 1) {
                    // (x + y) ** 2 is x + y + 2 x y, not x ** 2 + y ** 2.
                    ZK_LOG(level_type::error, category_type::encd, kCompile,
                           "A power %lld of a sum of terms is not linear", static_cast<long long>(b[0].weight));
                    return false;
                }
                // A constant base takes this branch whatever the exponent is, so 2 ** 3 becomes
                // (-1, 8). The case 0 ** -1 yields infinity, which equals its own floor and passes
                // the integer test, but is then refused by weight_fits.
                if (a.size() == 1 && a[0].lit == -1) {
                    for (const auto& y : b) {
                        if (y.lit != -1) return false;  // a variable exponent is not linear
                        const long double w = std::pow(static_cast<long double>(a[0].weight), static_cast<long double>(y.weight));
                        // A negative exponent gives a fraction (2 ** -1 is 0.5): cut to an integer it would
                        // change the constraint (0.5 x + 0.5 y >= 1 would read 0 >= 1).
                        if (w != std::floor(w)) {
                            ZK_LOG(level_type::error, category_type::encd, kCompile,
                                   "The power %lld ** %lld is no integer weight", static_cast<long long>(a[0].weight),
                                   static_cast<long long>(y.weight));
                            return false;
                        }
                        if (!weight_fits(w)) {
                            ZK_LOG(level_type::error, category_type::encd, kCompile,
                                   "The power %lld ** %lld is beyond the weights of a constraint",
                                   static_cast<long long>(a[0].weight), static_cast<long long>(y.weight));
                            return false;
                        }
                        out.emplace_back(-1, static_cast<std::int64_t>(w));
                    }
                } else if (b.size() == 1 && b[0].lit == -1) {
                    if (b[0].weight < 0) {
                        ZK_LOG(level_type::error, category_type::encd, kCompile,
                               "A term raised to the negative power %lld is no integer weight",
                               static_cast<long long>(b[0].weight));
                        return false;
                    }
                    if (b[0].weight == 0) {
                        out.emplace_back(-1, 1);  // anything ** 0 is 1, once
                        // Leaves the switch, not a loop, so the single constant 1 is returned
                        // whatever number of terms the base had.
                        break;
                    }
                    // A base of several terms arrives here only with exponent 1, which leaves each
                    // weight as it was. A single term 3 x with exponent 2 becomes 9 x.
                    for (const auto& x : a) {
                        // (w x)^e = w^e x for a Boolean x and e >= 1 (a holds one term when e > 1).
                        const long double w = std::pow(static_cast<long double>(x.weight), static_cast<long double>(b[0].weight));
                        if (!weight_fits(w)) return false;
                        out.emplace_back(x.lit, static_cast<std::int64_t>(w));
                    }
                } else {
                    return false;
                }
                break;
            default:
                return false;
        }
        return !out.empty();
    }
    if (operation_expr* op = n->as_operation_expr()) {
        if (op->op_type == operation_type::sum) {
            if (!op->ranges.empty()) {
                // An inner sum over its own ranges.
                pb_compiler nested(aux_vars, aux_vars->next_var - 1, fresh_literals);
                nested.element_table = element_table;
                nested.m_cur_index_arr = m_cur_index_arr;
                std::vector<range_data> ranges;
                if (!nested.collect_ranges(*op, ranges)) {
                    failed = true;
                    return false;
                }
                std::vector<PBL::WeightedLit> acc;
                for (const auto& body : op->expressions) {
                    nested.enumerate(ranges, 0, body.get(), acc);
                }
                // Copied back before the failure test, so numbers handed out by a failing inner
                // sum stay recorded with their texts.
                element_table = nested.element_table;
                if (nested.failed) return false;
                out = acc;
                return !out.empty();
            }
            for (const auto& e : op->expressions) {
                std::vector<PBL::WeightedLit> t;
                if (!compile_pb_expr(t, e.get())) return false;
                out.insert(out.end(), t.begin(), t.end());
            }
            return !out.empty();
        }
        if (op->op_type == operation_type::ranged) {
            pb_compiler nested(aux_vars, aux_vars->next_var - 1, fresh_literals);
            nested.element_table = element_table;
            nested.m_cur_index_arr = m_cur_index_arr;
            auto wrapper = std::make_shared<extract_array>();
            // The shared pointer is built with an empty owner, so it points at n without owning
            // it. Destroying the wrapper leaves the node to the tree it belongs to; an owning
            // pointer would delete it a second time.
            wrapper->add_expression(std::static_pointer_cast<base_expression>(
                std::shared_ptr<base_expression>(std::shared_ptr<base_expression>{}, n)));
            const bool ok = nested.compile(wrapper.get());
            element_table = nested.element_table;
            if (!ok) return false;
            out = nested.result;
            return !out.empty();
        }
        return false;
    }
    if (elem_array_expr* el = n->as_elem_array_expr()) {
        std::string text;
        if (!element_text(*el, m_cur_index_arr, text)) {
            ZK_LOG(level_type::error, category_type::encd, kCompile, "Unknown operation (%d) in arr element", -1);
            return false;
        }
        int number = fresh_literals ? -1 : element_number(text);
        if (number < 0) {
            number = aux_vars->get_variable();
            // Tests before the insertion whether the index matches the table. If it did, adding
            // this one text keeps it current and saves a full rebuild for each new element; if
            // not, the sizes are left different and the next lookup rebuilds.
            const bool current = indexed_size_ == element_table.size();
            const bool added = element_table.emplace(number, text).second;
            if (!added) {
                element_table[number] = text;
                indexed_size_ = 0;  // an entry changed: index again at the next search
            } else if (current) {
                element_numbers_.emplace(text, number);
                indexed_size_ = element_table.size();
            }
        }
        out.emplace_back(number, 1);
        return true;
    }
    if (n->type == bformula_type::extract) {
        for (const auto& e : n->expressions) {
            std::vector<PBL::WeightedLit> t;
            if (!compile_pb_expr(t, e.get())) return false;
            out.insert(out.end(), t.begin(), t.end());
        }
        return !out.empty();
    }
    return false;
}

// Returns an empty pointer on failure and assigns result only on success, so after a failed call
// the member still holds its earlier value.
std::shared_ptr<const bxpr::BaseExpr> ranged_const_compiler::compile_ranged_consts(const operation_expr* operation) {
    if (!operation || !context) return {};
    std::vector<range_data> ranges;
    for (const auto& r : operation->ranges) {
        range_data d;
        if (r && r->fill_range_data(d)) ranges.push_back(d);
    }
    // Every operand must be an element: Sum(x[0], x[1]) states both, and an
    // operand of another kind makes the whole statement unusable rather
    // than being left out.
    if (operation->expressions.empty()) return {};
    std::vector<elem_array_expr*> elements;
    for (const auto& e : operation->expressions) {
        elem_array_expr* element = e ? e->as_elem_array_expr() : nullptr;
        if (!element) return {};
        elements.push_back(element);
    }
    bxpr::exprs_t vars;
    bool ok = true;
    // Visits every combination of counter values and collects all operands for each one: x[i] and
    // y[i] over {0, 2} give x[0], y[0], x[1], y[1]. Without ranges the first call is already the
    // innermost, so the elements are taken once. A failed element text clears ok, which stops the
    // remaining calls at their first line.
    std::function<void(std::size_t)> walk = [&](std::size_t r) {
        if (!ok) return;
        if (r == ranges.size()) {
            for (elem_array_expr* element : elements) {
                std::string text;
                if (!element_text(*element, counters, text)) {
                    ok = false;
                    return;
                }
                vars.push_back(context->get_var(text));
            }
            return;
        }
        const range_data& d = ranges[r];
        if (d.range_kind != range_interval || d.name.empty() || d.values.size() != 2) return;
        for (std::int64_t v = d.values[0]; v < d.values[1]; ++v) {
            counters[d.name] = static_cast<int>(v);
            walk(r + 1);
            // Removes the counter instead of restoring an older value, so the names bound by the
            // ranges are absent from counters afterwards. Counters under other names stay visible
            // to element_text.
            counters.erase(d.name);
        }
    };
    walk(0);
    if (!ok) return {};
    result = bxpr::and_(vars);
    return result;
}

}  // namespace zk::enc

// Stages 2 to 4 and 6 of one constraint: the syntax-tree check, the Foralls
// ranges, the template (Boolean formulas, element references, comparisons as
// pseudo-Boolean constraints, ranged constants) and the clause generation per
// combination of the counters.
#include <algorithm>
#include <atomic>
#include <functional>

#include "bxpr/builders.h"
#include "encoder/ast/math_arg.h"
#include "encoder/pipeline/compiler.h"
#include "encoder/pipeline/constraint_iteration.h"
#include "encoder/pipeline/element_text.h"
#include "encoder/pipeline/pb_compiler.h"
#include "encoder/pipeline/var_dictionary.h"
#include "framework/logs/log.h"
#include "framework/threads/qthread_pool.h"
#include "framework/util/time_utils.h"
#include "pb/clause_database.h"
#include "pb/pb2cnf.h"
#include "pb/pb_config.h"

namespace zk::enc {

using logs::category_type;
using logs::level_type;
using bx_ptr = compiler::bx_ptr;

namespace {

// Lets a node that came in as const be used with the as_... conversions, which are called here on
// non-const nodes. The callers in this document read the node through the result and don't assign
// to its fields.
base_expression* mut(const base_expression* e) { return const_cast<base_expression*>(e); }

// An absent expression gives an empty string, so the result-file writes that add a newline produce
// a blank line instead of dereferencing null.
std::string bx_text(const bx_ptr& e) {
    std::string s;
    if (e) e->op_lsh(s);
    return s;
}

// Whether counter name is used below node (an absent node counts as used).
bool counter_used(const base_expression* node, const std::string& name) {
    // The search covers the children of node and not node itself, and it follows the expressions
    // lists only. A counter that merely appears as the name of a range is therefore not counted as
    // used.
    if (!node) return true;
    for (const auto& child : node->expressions) {
        if (!child) continue;
        if (var_stmt* v = child->as_var_stmt(); v && v->name.view() == name) return true;
        if (math_var* m = child->as_math_var(); m && m->name.view() == name) return true;
        if (counter_used(child.get(), name) && !child->expressions.empty()) return true;
    }
    return false;
}

// Meaningful only after stop() has been called on the watch. The result is in the stopwatch's own
// unit.
std::uint64_t lap(const stopwatch& w) { return static_cast<std::uint64_t>(w.stop_time - w.start_time); }

}  // namespace

// Records the failure and logs it with at most the first 200 characters of the constraint. It
// neither throws nor unwinds, so a caller still has to return its own empty or false result. The
// flag is not cleared again by the stages here, and later steps test it before they trust a
// partial result.
void compiler::fail(const char* function, const std::string& reason) {
    failed = true;
    ZK_LOG(level_type::error, category_type::encd, function, "Constraint [%zd] <%s>: %s", static_cast<std::ptrdiff_t>(index),
           expression_text.substr(0, 200), reason);
}

// --- stage 2 ----------------------------------------------------------------------

bool compiler::check_ast() {
    stopwatch watch;
    watch.start();
    // Cleared first, so that the early return and the error path both leave the stage marked as
    // not done.
    ast_checked = false;
    if (!current_mission || !current_mission->formulas) return false;
    std::map<std::string, std::string> scope;
    // Repeated and unused counters are only warned about inside the check and don't make it return
    // false. False comes from a null node, or from a node whose type tag doesn't match the class
    // it converts to.
    if (check_ast_formula_same_one_index(current_mission->formulas.get(), scope, true)) {
        watch.stop();
        if (metrics && metrics->at(metrics_level::generation_info)) {
            if (auto m = metrics->get_constraint_metric(static_cast<std::uint64_t>(metric_index))) m->check_ast = lap(watch);
        }
        ast_checked = true;
        return true;
    }
    ZK_LOG(level_type::error, category_type::encd, "zk::enc::compiler::check_ast",
           "Error in the formula for checking the same index: %s", current_mission->formulas->get_dump());
    ZK_LOG(level_type::error, category_type::encd, "zk::enc::compiler::check_ast", "Number of error (indexes) = %zd",
           static_cast<std::ptrdiff_t>(scope.size()));
    return false;
}

bool compiler::check_ast_formula_same_one_index(const base_expression* node, std::map<std::string, std::string>& scope,
                                                bool use_flag) {
    constexpr const char* fn = "zk::enc::compiler::check_ast_formula_same_one_index";
    // Walks the tree with scope, a map from counter name to the text of the expression that bound
    // it. Example: a counter i bound by a node and bound again somewhere below it gives a warning,
    // while two sibling nodes that each bind i give none.
    if (!node) return false;
    // A copy of the bindings from outside this node. Putting it back at the end removes this
    // node's own counters, which is what keeps siblings independent of each other.
    const auto saved = scope;
    // The first binding stays in the map when a name is repeated, so each later warning names the
    // outermost expression that uses the counter.
    auto bind = [&](const std::string& counter, const std::string& text) {
        auto it = scope.find(counter);
        if (it == scope.end()) {
            scope.emplace(counter, text);
        } else {
            ZK_LOG(level_type::warning, category_type::encd, fn, "In constraint:");
            ZK_LOG(level_type::warning, category_type::encd, fn,
                   "range with counter <%s> in expression <%s>, already used in the expression <%s>", counter, text,
                   it->second);
        }
    };
    // While the flag is on, each binding is tested for use; the first failed test turns it off.
    auto test_use = [&](const std::string& counter, bool with_prefix) {
        // use_flag is this call's own copy. Once a test turns it off, the remaining ranges of this
        // node and the subtree below it are no longer tested, but siblings of this node still are.
        if (!use_flag) return;
        use_flag = counter_used(node, counter);
        if (use_flag) return;
        if (with_prefix) ZK_LOG(level_type::warning, category_type::encd, fn, "In constraint:");
        ZK_LOG(level_type::warning, category_type::encd, fn, "range with counter <%s> not using", counter);
    };
    base_expression* n = mut(node);
    switch (node->type) {
        case bformula_type::function: {
            operation_expr* op = n->as_operation_expr();
            if (!op) return false;
            for (const auto& r : op->ranges) {
                if (!r) continue;
                const std::string counter = r->name.str();
                test_use(counter, false);
                std::string text = op->get_name();
                // For a ranged operation the warning shows the name of its first operand, or NULL
                // when there is none, instead of the name of the operation itself.
                if (op->op_type == operation_type::ranged)
                    text = op->expressions.empty() || !op->expressions[0] ? "NULL" : op->expressions[0]->get_name();
                bind(counter, text);
            }
            break;
        }
        case bformula_type::bx_expression: {
            bx_expr* bx = n->as_bx_expr();
            if (!bx) return false;
            for (const auto& entry : bx->ranges) {
                // The ranges list of a bx expression may hold entries of other kinds, so the type
                // is tested before the conversion.
                if (!entry || entry->type != bformula_type::range) continue;
                range* r = entry->as_range();
                if (!r) {
                    ZK_LOG(level_type::error, category_type::encd, fn, "Vector of range is empty");
                    continue;
                }
                const std::string counter = r->name.str();
                test_use(counter, true);
                bind(counter, bx->get_name());
            }
            break;
        }
        case bformula_type::foralls_stmt: {
            foralls_stmt* f = n->as_foralls_stmt();
            if (!f) return false;
            for (const auto& r : f->foralls) {
                if (!r) continue;
                const std::string counter = r->name.str();
                test_use(counter, false);
                bind(counter, f->expression ? f->expression->get_name() : "NULL");
            }
            // The statement body is visited while the counters of the Foralls are still in scope,
            // so a comprehension inside it that reuses one of these names is reported.
            if (f->expression) check_ast_formula_same_one_index(f->expression.get(), scope, use_flag);
            break;
        }
        default:
            break;
    }
    for (const auto& child : node->expressions) check_ast_formula_same_one_index(child.get(), scope, use_flag);
    // Must come after the children have been visited, since they need to see the counters bound
    // here.
    scope = saved;
    return true;
}

// --- stage 3 ------------------------------------------------------------------------

bool compiler::generate_foralls() {
    stopwatch watch;
    watch.start();
    // False means there are no Foralls ranges to read. A range without values is reported through
    // fail() instead, and the loop goes on, so several bad ranges are all logged. compile() later
    // stops on the failed flag.
    if (!current_mission || !current_mission->foralls || current_mission->foralls->foralls.empty()) return false;
    for (const auto& r : current_mission->foralls->foralls) {
        range_data d;
        if (r && r->fill_range_data(d)) {
            const std::string name = d.name.str();
            // A quoted name loses its quotes, so that it equals the name the indexes use: 'i' has
            // three characters, and substr(1, 1) leaves i. A name made of two quotes alone has
            // size 2 and is kept as it is.
            if (name.size() > 2 && name.front() == '\'' && name.back() == '\'') d.name = name.substr(1, name.size() - 2);
            // The order of this list is the nesting order of the iterations: the first range is
            // the outermost loop when the clauses are generated.
            range_store.push_back(d);
        } else {
            ZK_LOG(level_type::warning, category_type::encd, "zk::enc::compiler::generate_foralls",
                   "Compiler [%zd] cannot get data for foralls. %s", static_cast<std::ptrdiff_t>(index),
                   "(Foralls data is empty)");
            fail("zk::enc::compiler::generate_foralls",
                 "a Foralls range has no values: " + (r ? r->get_dump() : std::string("null")));
        }
    }
    watch.stop();
    if (metrics && metrics->at(metrics_level::generation_info)) {
        if (auto m = metrics->get_constraint_metric(static_cast<std::uint64_t>(metric_index))) m->generated_foralls = lap(watch);
    }
    return true;
}

// --- stage 4: template ------------------------------------------------------------------

bx_ptr compiler::get_bx_from_expr(const base_expression* node, counter_values& counters) {
    // Chooses the builder by node type and returns the Boolean expression, with counters holding
    // the values of the enclosing comprehensions. An empty result doesn't by itself mean an error:
    // a null node gives one without setting failed. Callers have to test the pointer and the flag
    // separately.
    if (!node) return {};
    switch (node->type) {
        case bformula_type::inequality: return compile_inequality(node, counters);
        case bformula_type::bx_expression: return compile_bx_under_foralls(node, counters);
        case bformula_type::logic: return get_bx_from_negation(node, counters);
        case bformula_type::function: return get_bx_from_operation(node, counters);
        // A plain element is requested without negation. A negated one is recognised earlier, in
        // get_bx_from_negation.
        case bformula_type::element_array: return get_bx_from_element(node, counters, false);
        default:
            ZK_LOG(level_type::error, category_type::encd, "zk::enc::compiler::get_bx_from_expr",
                   "No default parser for bx expressions with num: %d", static_cast<int>(node->type));
            failed = true;
            return {};
    }
}

bx_ptr compiler::get_bx_from_operation(const base_expression* node, counter_values& counters) {
    operation_expr* op = mut(node)->as_operation_expr();
    // A comprehension is expanded by compile_bx_under_foralls, which calls back here once for each
    // combination with the counters already set. What is left to do is to compile the single
    // operand with those values, so the ranges aren't walked again.
    if (op && op->op_type == operation_type::ranged && !op->ranges.empty() && op->expressions.size() == 1)
        return get_bx_from_expr(op->expressions[0].get(), counters);
    fail("zk::enc::compiler::get_bx_from_operation",
         std::string("operation <") + (op ? op->operation_name : std::string("?")) + "> cannot be used in a Boolean formula");
    return {};
}

bx_ptr compiler::get_bx_from_negation(const base_expression* node, counter_values& counters) {
    logic_expr* l = mut(node)->as_logic_expr();
    // & and | inside a Boolean formula are the conjunction and disjunction of their operands.
    if (l && (l->operation == logic_operation::and_ || l->operation == logic_operation::or_) && l->expressions.size() >= 2) {
        bxpr::exprs_t args;
        for (const auto& e : l->expressions) {
            bx_ptr r = get_bx_from_expr(e.get(), counters);
            // One operand without a result gives up the whole conjunction or disjunction. Leaving
            // it out would change what the formula says.
            if (!r) return {};
            args.push_back(r);
        }
        return l->operation == logic_operation::and_ ? bxpr::and_s(args) : bxpr::or_s(args);
    }
    if (!l || l->operation != logic_operation::neg || l->expressions.size() != 1 || !l->expressions[0]) {
        fail("zk::enc::compiler::get_bx_from_negation",
             std::string("operator <") + (l ? l->get_name() : "?") +
                 "> cannot be used in a Boolean formula (use bx.and_s, bx.or_s, ... and ~)");
        return {};
    }
    const base_expression* operand = l->expressions[0].get();
    // The negation of an element becomes a negative literal directly, with no operator node around
    // it.
    if (operand->type == bformula_type::element_array) {
        bx_ptr r = get_bx_from_element(operand, counters, true);
        template_expr = r;
        return r;
    }
    // Counter values of the surroundings still hold inside the negation.
    bx_ptr inner = get_bx_from_expr(operand, counters);
    if (!inner) return {};
    return ~inner;
}

bx_ptr compiler::get_bx_from_element(const base_expression* node, counter_values& counters, bool negate) {
    elem_array_expr* element = mut(node)->as_elem_array_expr();
    if (!element) return {};
    std::string text;
    // Writes the element's name with its indexes evaluated from counters. It fails when an index
    // cannot be evaluated, and then no variable is created.
    if (!element_text(*element, counters, text)) {
        fail("zk::enc::compiler::get_bx_from_element",
             "the indexes of element <" + element->name_arr + "> cannot be evaluated");
        return {};
    }
    // The id comes from the same source as the auxiliary variables of the comparisons, so the two
    // cannot collide. clauses_to_bx depends on this: an id found in the table is an array element,
    // and an id missing from it belongs to the encoder.
    element_table[aux_vars.get_variable()] = text;
    bx_ptr v = context.get_var(text);
    return negate ? ~v : v;
}

bool compiler::collect_range_data(const std::vector<range_ptr>& list, std::vector<range_data>& out) {
    // Ranges without values are left out of the output, so out can be shorter than list. The
    // return value says only whether list had entries. A caller that needs every range has to
    // compare the two sizes.
    for (const auto& r : list) {
        range_data d;
        if (r && r->fill_range_data(d)) out.push_back(d);
    }
    return !list.empty();
}

// Compiles a bx function with at most one operand, which may be a comprehension that expands to
// many arguments. Two or more written operands go to compile_bx_function. The arguments are
// collected first and the function is applied at the end, so its operand count is checked against
// the expanded arguments.
bx_ptr compiler::compile_bx_under_foralls(const base_expression* node, counter_values& counters) {
    bx_expr* bx = mut(node)->as_bx_expr();
    if (!bx) return {};
    // The constants take no operands, so they have to be handled before the test for an empty
    // operand list.
    if (bx->bx_fun == bx_function::one) return bxpr::one();
    if (bx->bx_fun == bx_function::zero) return bxpr::zero();
    if (bx->expressions.empty()) {
        fail("zk::enc::compiler::compile_bx_under_foralls", std::string("bx.") + bx->get_name() + " without operands");
        return {};
    }
    if (bx->expressions.size() >= 2) return compile_bx_function(bx, counters);
    bxpr::exprs_t args;
    const base_expression* operand = bx->expressions[0].get();
    // Empty results are left out of the list here. Real errors have set failed by then, and that
    // is tested once all operands have been collected.
    auto add = [&](const bx_ptr& e) {
        if (e) args.push_back(e);
    };
    operation_expr* op = operand ? mut(operand)->as_operation_expr() : nullptr;
    if (op && op->op_type == operation_type::ranged) {
        // A ranged operation without ranges is treated as a plain list, and each of its operands
        // becomes an argument.
        if (op->ranges.empty()) {
            for (const auto& e : op->expressions) add(get_bx_from_expr(e.get(), counters));
        } else {
            std::vector<range_data> data;
            collect_range_data(op->ranges, data);
            // A shorter list means that some range had no values and was dropped. Going on would
            // leave its counter unbound in the operand.
            if (data.size() != op->ranges.size()) {
                fail("zk::enc::compiler::compile_bx_under_foralls", "a range of a comprehension has no values");
                return {};
            }
            // One recursion level per range, with the last range varying fastest. With i over the
            // interval 0 to 2 and j over the list 5, 7, the operand is compiled for (0,5), (0,7),
            // (1,5) and (1,7). The lambda is a std::function because it calls itself by name.
            std::function<void(std::size_t)> walk = [&](std::size_t r) {
                // After the first error the remaining combinations are skipped, which avoids one
                // log entry for each of them.
                if (failed) return;
                if (r == data.size()) {
                    add(get_bx_from_expr(op, counters));
                    return;
                }
                const range_data& d = data[r];
                // Without a name there is no counter to set, so nothing is added below this level.
                if (d.name.empty()) return;
                auto step = [&](int v) {
                    counters[d.name] = v;
                    walk(r + 1);
                    // The counter is removed after its step, so an expression outside the
                    // comprehension cannot pick up its last value.
                    counters.erase(d.name);
                };
                if (d.range_kind == range_interval && d.values.size() == 2) {
                    // Intervals are half open: the values 2 and 5 give 2, 3 and 4.
                    for (std::int64_t v = d.values[0]; v < d.values[1]; ++v) step(static_cast<int>(v));
                } else if (d.range_kind == range_list) {
                    for (int v : d.values) step(v);
                }
            };
            walk(0);
        }
    } else if (operand && !operand->expressions.empty() && operand->type == bformula_type::extract) {
        for (const auto& e : operand->expressions) add(get_bx_from_expr(e.get(), counters));
    } else if (node->type != bformula_type::bx_expression) {
        ZK_LOG(level_type::warning, category_type::encd, "zk::enc::compiler::compile_bx_under_foralls",
               "Warning unknown check compile bx under_foralls() %s", "");
        return {};
    } else {
        add(get_bx_from_expr(operand, counters));
    }
    // Has to be tested before the arguments are used, because a failed operand is simply absent
    // from args.
    if (failed) return {};
    if (args.empty()) return bxpr::zero();
    // The counts below refer to the expanded arguments. For example, bx.impl_s over x[i] with i
    // from 0 to 2 has one written operand but two arguments, x[0] and x[1], and is accepted as
    // x[0] implies x[1].
    switch (bx->bx_fun) {
        case bx_function::impl_s:
            // a implies b: with more operands the ones between would be lost, and
            // one operand alone would imply itself (always true).
            if (args.size() == 2) return bxpr::impl_s(args.front(), args.back());
            fail("zk::enc::compiler::compile_bx_under_foralls", "bx.impl_s needs exactly two operands");
            return {};
        case bx_function::or_s: return bxpr::or_s(args);
        case bx_function::xor_s: return bxpr::xor_s(args);
        case bx_function::and_s: return bxpr::and_s(args);
        case bx_function::eq_s: return bxpr::eq_s(args);
        case bx_function::ite_s:
            // The order is condition, value when true, value when false.
            if (args.size() == 3) return bxpr::ite_s(args[0], args[1], args[2]);
            fail("zk::enc::compiler::compile_bx_under_foralls", "bx.ite_s needs exactly three operands");
            return {};
        case bx_function::none:
            fail("zk::enc::compiler::compile_bx_under_foralls", "unknown bx function");
            return {};
        default:
            ZK_LOG(level_type::error, category_type::encd, "zk::enc::compiler::compile_bx_under_foralls",
                   "unknown type operation (%d) range generate!", static_cast<int>(bx->bx_fun));
            failed = true;
            return {};
    }
}

// Handles the form with several written operands. A case that finds the wrong number of operands
// breaks out of the switch and ends in the common error below, so no implication or choice is
// built from a partial list.
bx_ptr compiler::compile_bx_function(const bx_expr* node, counter_values& counters) {
    bxpr::exprs_t args;
    for (const auto& e : node->expressions) {
        if (bx_ptr r = get_bx_from_expr(e.get(), counters)) args.push_back(r);
    }
    if (failed) return {};
    switch (node->bx_fun) {
        case bx_function::impl_s:
            // a implies b; bx.impl_s(a, b, c) would lose b
            if (args.size() != 2 || node->expressions.size() != 2) break;
            return bxpr::impl_s(args.front(), args.back());
        case bx_function::or_s: return bxpr::or_(args)->simplify();
        case bx_function::xor_s: return bxpr::xor_(args)->simplify();
        case bx_function::and_s: return bxpr::and_(args)->simplify();
        case bx_function::eq_s: return bxpr::eq(args)->simplify();
        case bx_function::ite_s:
            if (args.size() != 3) break;
            return bxpr::ite_s(args[0], args[1], args[2]);
        case bx_function::one: return bxpr::one();
        case bx_function::zero: return bxpr::zero();
        default: break;
    }
    fail("zk::enc::compiler::compile_bx_function", std::string("bx.") + node->get_name() + " with these operands");
    return {};
}

// Compiles the whole constraint into template_expr, except for a single element without Foralls,
// which goes straight into clauses. There is no return value: the caller looks at failed,
// template_expr and clauses.
void compiler::compile_statement(const base_expression* node) {
    if (!node) return;
    // Foralls counters have no values at this stage. They stay as names inside the template's
    // elements, and each iteration fills them in during stage 6.
    counter_values empty;
    switch (node->type) {
        // The returned expression is not needed here, since compile_inequality stores it in
        // template_expr itself.
        case bformula_type::inequality: compile_inequality(node, empty); break;
        case bformula_type::bx_expression: compile_bx_statement(node, empty); break;
        case bformula_type::foralls_stmt:
            // The Foralls node is only a wrapper at this point, as its ranges have been stored by
            // stage 3. The statement below it is compiled by the same switch.
            if (auto* f = mut(node)->as_foralls_stmt(); f && f->expression) compile_statement(f->expression.get());
            break;
        case bformula_type::logic: {
            bx_ptr r = get_bx_from_negation(node, empty);
            if (r) template_expr = r;
            break;
        }
        case bformula_type::function: compile_operation_statement(node); break;
        case bformula_type::element_array: compile_element_array(node); break;
        default:
            fail("zk::enc::compiler::compile_statement",
                 std::string("a constraint of kind <") + bformula_type_text(node->type) + "> cannot be compiled");
            break;
    }
}

void compiler::compile_bx_statement(const base_expression* node, counter_values& counters) {
    template_expr = get_bx_from_expr(node, counters);
    // Comparisons nested in the formula have raised pb_count by now, so the total is computed
    // again after the whole expression is built.
    update_aux_var_total();
}

namespace {
// Does an auxiliary variable of an encoded comparison ("pb_" names) sit below
// an operator other than AND and OR? Only there do its clauses keep their
// meaning: they hold for some values of the auxiliaries, not for all.
bool pb_aux_below_other_operator(const bxpr::BaseExpr& e, bool below) {
    // Once the walk has passed an operator other than AND and OR, below stays true for everything
    // underneath. An auxiliary pb_0 under an OR inside an AND gives false, while pb_0 under an AND
    // inside an XOR gives true.
    if (e.is_operator()) {
        const auto k = e.get_kind();
        const bool monotone = k == bxpr::BaseExpr::AND || k == bxpr::BaseExpr::OR;
        for (const auto& a : static_cast<const bxpr::Operator&>(e).args)
            if (a && pb_aux_below_other_operator(*a, below || !monotone)) return true;
        return false;
    }
    // Only variables and their complements carry a name. Constants, and literals reached through
    // AND and OR alone, cannot be a violation.
    if (!below || (e.get_kind() != bxpr::BaseExpr::VAR && e.get_kind() != bxpr::BaseExpr::COMP)) return false;
    const auto& lit = static_cast<const bxpr::Literal&>(e);
    std::string name;
    return lit.get_ctx() && lit.get_ctx()->get_name(name, static_cast<std::uint32_t>(lit.id)) &&
           name.rfind("pb_", 0) == 0;
}
}  // namespace

// True means that template_expr holds a template ready for generation. False covers errors and
// also the single element that already became a clause, so the caller has to look at clauses and
// failed to tell these apart.
bool compiler::compile_template() {
    if (!current_mission || !current_mission->formulas) return false;
    const foralls_stmt* root = current_mission->formulas.get();
    // Parts that were dropped while the text was read would leave a different constraint, so it is
    // refused before anything is compiled.
    if (current_mission->dropped_parts != 0) {
        fail("zk::enc::compiler::compile_template", "parts of the constraint were not understood (see the warnings)");
        return false;
    }
    if (!root->expression) {
        fail("zk::enc::compiler::compile_template",
             "the constraint text holds no usable expression (a constraint is an array element, its negation, "
             "a bx function, FormulaPB, Sum or AndIt)");
        return false;
    }
    compile_statement(root);
    // Some builders store into template_expr along the way, so after an error it may hold a piece
    // of the formula. That piece must not reach the generation.
    if (failed) template_expr.reset();
    if (!template_expr) return false;
    util::append_text_to_file(result_file, bx_text(template_expr) + "\n");
    // Done before the simplification and the Tseitin step, while the operators still stand as they
    // were written. Without any comparison there are no pb_ variables, and the walk is skipped.
    if (pb_count > 0 && pb_aux_below_other_operator(*template_expr, false)) {
        fail("zk::enc::compiler::compile_template",
             "a comparison may stand only under bx.and_s and bx.or_s (its clauses hold for some values of "
             "their auxiliary variables, which a negation, xor, eq, impl or ite would not keep)");
        template_expr.reset();
        return false;
    }
    if (settings.enable_simplification) template_expr = template_expr->simplify();
    // A comparison at the root is already a conjunction of clauses from the encoder, so it needs
    // neither Tseitin variables nor a conversion to CNF.
    if (settings.enable_tseytin && root->expression->type != bformula_type::inequality) {
        template_expr = template_expr->tseytin(context, "bx");
        // Counted from the result, because the transformation introduces its variables itself.
        // Later steps use this count as the number of the next free bx_ variable.
        tseytin_count = count_tseytin_vars(template_expr);
        util::append_text_to_file(result_file, bx_text(template_expr) + "\n");
    } else if (root->expression->type != bformula_type::inequality && !template_expr->is_cnf()) {
        // Without Tseitin variables the template itself becomes the clauses:
        // the generation takes the arguments of any operator but OR as clauses,
        // which holds only for a conjunction of clauses.
        template_expr = template_expr->to_cnf();
        if (template_expr) util::append_text_to_file(result_file, bx_text(template_expr) + "\n");
    }
    if (!template_expr) return false;
    update_aux_var_total();
    return true;
}

int compiler::count_tseytin_vars(const bx_ptr& e) const {
    if (!e) return 0;
    int n = 0;
    // Each variable is looked at once, however often it occurs. The name must have digits and
    // nothing else after the prefix: bx_12 is counted, while bx_ alone and bx_a are not.
    for (const auto& v : e->support()) {
        std::string name;
        v->op_lsh(name);
        // Tseitin auxiliaries are named "bx_<n>".
        if (name.size() > 3 && name.compare(0, 3, "bx_") == 0 &&
            name.find_first_not_of("0123456789", 3) == std::string::npos)
            ++n;
    }
    return n;
}

void compiler::update_aux_var_total() {
    // Each iteration needs its own copy of the template's auxiliary variables, so the total is
    // their number times the iterations. With 3 from comparisons, 2 from Tseitin, an interval of 4
    // values and a list of 5, it is (3 + 2) * 20 = 100. It has to be called again whenever one of
    // the counts changes.
    std::int64_t estimate = 1;
    bool any = false;
    for (const auto& d : range_store) {
        std::int64_t size = 0;
        // The subtraction is done in 64 bits, because the distance between two ints may not fit in
        // an int.
        if (d.range_kind == range_interval && !d.name.empty() && d.values.size() == 2)
            size = static_cast<std::int64_t>(d.values[1]) - d.values[0];
        if (d.range_kind == range_list && !d.name.empty()) size = static_cast<std::int64_t>(d.values.size());
        if (size > 0) {
            estimate *= size;
            any = true;
            // Keeps the product within 64 bits: before each multiplication it is at most 2^31, and
            // an interval between two ints has fewer than 2^32 values.
            if (estimate > (std::int64_t{1} << 31)) break;
        }
    }
    if (!any) estimate = 1;
    const std::int64_t total = (static_cast<std::int64_t>(pb_count) + tseytin_count) * estimate;
    // aux_total is a 32-bit number, so a larger product is reported as an error instead of being
    // cut off.
    if (total > std::numeric_limits<std::int32_t>::max()) {
        fail("zk::enc::compiler::update_aux_var_total", "too many auxiliary variables");
        aux_total = 0;
        return;
    }
    aux_total = static_cast<std::int32_t>(total);
}

bool compiler::compile_element_array(const base_expression* node) {
    counter_values empty;
    // Without Foralls all indexes are known now, so the element can be turned into its literal at
    // once and needs no template.
    bx_ptr v = get_bx_from_element(node, empty, false);
    if (!v) return false;
    if (!range_store.empty()) {
        // Under foralls the indexes may name counters: the element is the
        // template, and every iteration resolves it with its counter values.
        template_expr = v;
        return true;
    }
    // An iteration object is used only for its parser here. Its counts are set below, after the
    // local structure exists, and the pointer is valid until this function returns.
    generate_constraint_iteration it(nullptr);
    it.owner = current_mission.get();
    it.dictionary = dictionary.get();
    aux_counts counts{pb_count, tseytin_count, aux_base, index};
    it.counts = &counts;
    const std::string text = bx_text(v);
    const std::int64_t lit = it.parse_var(text, true);
    // Zero cannot be a literal, since it has no sign to negate, and serves as the parser's error
    // value.
    if (lit == 0) {
        ZK_LOG(level_type::error, category_type::encd, "zk::enc::compiler::compile_element_array",
               "Compiling element array: invalid index for var: %s", text);
        failed = true;
        return false;
    }
    // The metric records one clause of length one, the same unit clause that is stored below.
    it.metric->clause_sizes[1] = 1;
    if (metrics && metrics->at(metrics_level::generation_info)) {
        if (auto m = metrics->get_constraint_metric(static_cast<std::uint64_t>(metric_index))) m->add_iteration_metric(it.metric);
    }
    clauses.push_back({static_cast<std::int32_t>(lit)});
    // An empty template makes compile_template return false, and compile() then accepts the
    // constraint because clauses is not empty.
    template_expr.reset();
    return true;
}

bx_ptr compiler::compile_inequality(const base_expression* node, counter_values& counters) {
    constexpr const char* fn = "zk::enc::compiler::compile_inequality";
    inequality* q = node ? mut(node)->as_inequality() : nullptr;
    if (!q) return {};
    // The conversion to unsigned lets one test catch negative values as well as those above 5.
    const auto kind = static_cast<unsigned>(q->type_ineq);
    if (kind > 5) {
        ZK_LOG(level_type::error, category_type::encd, fn, "In compiler [%zd] unknown inequlity (%d).",
               static_cast<std::ptrdiff_t>(index), static_cast<int>(kind));
        failed = true;
        return {};
    }
    if (q->type_ineq == ineq_type::none) return {};
    // Only a literal number is accepted on the right, as the bound has to be known when the
    // clauses are encoded.
    math_number* number = q->value ? q->value->as_math_number() : nullptr;
    if (!number) {
        fail(fn, "the right-hand side of a comparison is not a number");
        return {};
    }
    if (q->expressions.empty() || !q->expressions[0]) return {};
    // Strict comparisons of integers: sum > b is sum >= b + 1, sum < b is sum <= b - 1.
    std::int64_t bound = number->value;
    PBL::Comparator comparator = PBL::LEQ;
    // An equality is encoded as both bounds at once. The two strict cases shift the bound by one,
    // so sum > 3 becomes sum >= 4 and sum < 3 becomes sum <= 2.
    switch (q->type_ineq) {
        case ineq_type::equal: comparator = PBL::BOTH; break;
        case ineq_type::great: comparator = PBL::GEQ; bound += 1; break;
        case ineq_type::less: comparator = PBL::LEQ; bound -= 1; break;
        case ineq_type::leq: comparator = PBL::LEQ; break;
        case ineq_type::geq: comparator = PBL::GEQ; break;
        default: return {};
    }
    pb_compiler pb(&aux_vars, aux_vars.next_var - 1, false);
    // The table is handed over before the compilation and taken back after it, so that
    // clauses_to_bx can name the elements the sum has added along with the earlier ones.
    pb.element_table = element_table;
    // A comparison inside a comprehension gets the current counter values. Its indexes could not
    // be evaluated without them.
    if (!counters.empty()) pb.caller_counters = counters;
    const bool ok = pb.compile(q->expressions[0].get());
    weighted_lits = pb.result;
    element_table = pb.element_table;
    if (!ok || weighted_lits.empty()) {
        fail(fn, "the left-hand side of a comparison cannot be compiled into a linear sum");
        return {};
    }
    // Constant terms move to the bound.
    std::vector<PBL::WeightedLit> lits;
    // The literal -1 marks a constant term, whose weight is subtracted from the bound. For 2*x[0]
    // + 3 <= 5 the encoder receives 2*x[0] with the bound 5 - 3 = 2.
    for (const auto& t : weighted_lits) {
        if (t.lit == -1) {
            bound -= t.weight;
        } else {
            lits.push_back(t);
        }
    }
    // relax_soft_template reads this flag. Clauses that come from a comparison belong together
    // even when each of them is a single literal.
    has_comparison = true;
    const std::int32_t last = aux_vars.next_var - 1;
    std::vector<std::vector<std::int32_t>> pb_clauses;
    std::string text;
    encode_pb_constraint(lits, comparator, bound, pb_clauses, text);
    if (metrics && metrics->at(metrics_level::generation_info)) {
        if (auto m = metrics->get_constraint_metric(static_cast<std::uint64_t>(metric_index))) {
            auto im = std::make_shared<inequality_metric>();
            json_box b;
            q->fill_json_short(b);
            b.get_dump(im->expr);
            im->pb_const = text;
            im->added_pb = last + 1 - aux_vars.next_var;
            m->ineqs.push_back(im);
        }
    }
    bx_ptr e = clauses_to_bx(pb_clauses);
    util::append_text_to_file(result_file, bx_text(e) + "\n");
    // Stored for the case where the comparison is the whole constraint. Inside a larger formula
    // the returned pointer is used, and compile_bx_statement replaces template_expr at the end.
    template_expr = e;
    update_aux_var_total();
    return template_expr;
}

void compiler::encode_pb_constraint(const std::vector<PBL::WeightedLit>& lits, PBL::Comparator comparator,
                                    std::int64_t bound, std::vector<std::vector<std::int32_t>>& out, std::string& text) {
    // Turns one weighted sum with its bound into clauses over integer ids. The encoder takes new
    // auxiliary ids from aux_vars, so later ids for elements come after them.
    auto config = std::make_shared<PBConfigClass>();
    config->pb_encoder = PB2CNF_PB_Encoder::ADDER;
    VectorClauseDatabase db(config);
    // The constructor takes the upper bound before the lower one. The side that the comparator
    // doesn't use is passed as 0, and an equality with 2 passes 2 for both.
    PBL::PBConstraint constraint(lits, comparator, comparator == PBL::GEQ ? 0 : bound,
                                 comparator == PBL::LEQ ? 0 : bound);
    PB2CNF pb2cnf(config);
    pb2cnf.encode2(constraint, db, aux_vars);
    constraint.to_string2(text);
    // A copy is needed because the database is local and ends with this function.
    out = *db.get_clauses();
}

// Translates integer clauses back into named expressions. The ids of array elements get their
// element text, and the remaining ids get pb_ names, which the template check and the auxiliary
// total depend on.
bx_ptr compiler::clauses_to_bx(const std::vector<std::vector<std::int32_t>>& list) {
    bxpr::exprs_t clause_exprs;
    std::string lines;
    for (const auto& clause : list) {
        bxpr::exprs_t lits;
        for (std::int32_t l : clause) {
            const int v = l < 0 ? -l : l;
            auto it = element_table.find(v);
            // An unknown id is an auxiliary variable of the encoder. Its name is stored at once,
            // so later clauses find the same variable: if id 7 is first seen when pb_count is 0 it
            // becomes pb_0, and a later -7 becomes ~pb_0. pb_count continues over several
            // comparisons, so their names don't overlap.
            if (it == element_table.end()) {
                const std::string name = "pb_" + std::to_string(pb_count);
                ++pb_count;
                it = element_table.emplace(v, name).first;
            }
            bx_ptr var = context.get_var(it->second);
            lits.push_back(l < 0 ? ~var : var);
        }
        bx_ptr c = bxpr::or_(lits);
        // The text is built only when it will be written, which saves the work for large
        // encodings.
        if (!result_file.empty()) lines += bx_text(c) + "\n";
        clause_exprs.push_back(c);
    }
    util::append_text_to_file(result_file, lines);
    return bxpr::and_(clause_exprs);
}

bool compiler::compile_operation_statement(const base_expression* node) {
    ranged_const_compiler rc(&context);
    operation_expr* op = mut(node)->as_operation_expr();
    // Of the operations only a sum can stand alone as a constraint, and it must have a first
    // operand. Everything else falls through to the error below.
    if (op && op->op_type == operation_type::sum && !op->expressions.empty() && op->expressions[0]) {
        // Null here means that the first operand is not an operation, for example a plain element.
        // In that case the sum with its own ranges is compiled, otherwise the ranged operand
        // inside it.
        operation_expr* first = op->expressions[0]->as_operation_expr();
        // A ranged first operand is compiled alone: further operands beside it would be lost.
        if (!first || (first->op_type == operation_type::ranged && op->expressions.size() == 1)) {
            // Sum(x[i], i=range(...)) states every element: the ranges are the sum's own.
            template_expr = first ? rc.compile_ranged_consts(first) : rc.compile_ranged_consts(op);
            if (template_expr) return true;
        }
    }
    fail("zk::enc::compiler::compile_operation_statement",
         std::string("operation <") + (op ? op->operation_name : std::string("?")) + "> cannot be a constraint by itself");
    template_expr.reset();
    return false;
}

// Builds the template and settles the cases that depend on the kind of constraint: constants,
// minimised soft terms and soft constraints with several clauses. It needs the ranges of stage 3
// in range_store. After a true result template_expr may still be empty, either because the clauses
// exist already or because template_is_true is set.
bool compiler::compile() {
    stopwatch watch;
    watch.start();
    for (const auto& d : range_store) {
        if (d.values.empty()) return false;
    }
    if (failed) return false;
    if (!compile_template()) {
        // Reached with clauses only for a single element. Under the min flag it costs its weight
        // when it is true, so the soft clause holds its negation. generate_all_constraints returns
        // early without a template, so the sign isn't changed a second time.
        if (kind == type_expr::soft && settings.min_flag) {
            for (auto& clause : clauses) {
                for (auto& l : clause) l = -l;
            }
        }
        // Reports the case where no step failed and yet nothing came out, such as a comparison
        // without an operator. Otherwise the constraint would vanish without a message.
        if (clauses.empty() && !failed) fail("zk::enc::compiler::compile", "the constraint compiles to nothing");
        return !clauses.empty() && !failed;
    }
    if (metrics && metrics->at(metrics_level::debug)) {
        if (auto m = metrics->get_constraint_metric(static_cast<std::uint64_t>(metric_index))) {
            m->template_non_simply = bx_text(template_expr);
            m->template_text = bx_text(template_expr->simplify());
        }
    }
    // Only the direct arguments are examined. This has to happen before the kind of the template
    // is read below, so that a false conjunction is handled as a constant.
    if (template_expr->get_kind() == bxpr::BaseExpr::AND) {
        // a conjunction with a false part (a comparison no assignment meets
        // encodes to one) is false as a whole
        const auto& op = static_cast<const bxpr::Operator&>(*template_expr);
        for (const auto& arg : op.args) {
            if (arg && arg->get_kind() == bxpr::BaseExpr::ZERO) {
                template_expr = bxpr::zero();
                break;
            }
        }
    }
    const auto constant = template_expr->get_kind();
    if (kind == type_expr::soft && (constant == bxpr::BaseExpr::ONE || constant == bxpr::BaseExpr::ZERO)) {
        // A soft constant costs its weight in every model when its soft clause
        // is false: the term false, or the term true under the min flag (whose
        // soft clause is the term's negation). Each iteration then gives one
        // soft clause without literals; otherwise the constraint adds nothing.
        if ((constant == bxpr::BaseExpr::ZERO) == settings.min_flag) {
            // Without the min flag this is the term true, with it the term false. Neither costs
            // anything, so the constraint is finished with no clauses.
            template_expr.reset();
            template_is_true = true;
            return true;
        }
        // Both costly cases are stored as the constant false, which the generation recognises and
        // turns into one empty clause per iteration. Under the min flag this replaces the term
        // true.
        template_expr = bxpr::zero();
    } else if (constant == bxpr::BaseExpr::ONE) {
        // A constraint that is not soft and always holds needs no clauses.
        template_expr.reset();
        template_is_true = true;
        return true;
    } else if (constant == bxpr::BaseExpr::ZERO) {
        if (kind != type_expr::hard) {  // a constant target adds no clause
            template_expr.reset();
            template_is_true = true;
            return true;
        }
        // A hard constraint that no assignment satisfies: the clauses g and -g over
        // one auxiliary variable of each iteration, which no storage drops.
        const bx_ptr g = context.get_var("bx_" + std::to_string(tseytin_count));
        ++tseytin_count;
        template_expr = bxpr::and_({g, ~g});
        update_aux_var_total();
        ZK_LOG(level_type::warning, category_type::encd, "zk::enc::compiler::compile",
               "Constraint [%zd] is always false: the formula is unsatisfiable", static_cast<std::ptrdiff_t>(index));
    }
    // Comes last because it works on the final template. It may add one more variable and updates
    // the total itself.
    relax_soft_template();
    watch.stop();
    if (metrics && metrics->at(metrics_level::generation_info)) {
        if (auto m = metrics->get_constraint_metric(static_cast<std::uint64_t>(metric_index))) m->generated_templates = lap(watch);
    }
    return true;
}

// A soft constraint is violated once or not at all, whatever number of
// clauses encodes it: FormulaPB(x[0] + x[1] + x[2], pb.LEQ, 1) with weight 5
// is three clauses, and with each of them soft the model with all three true
// would cost 15. A conjunction of literals (a Sum, or bx.and_s of elements)
// stays one soft unit clause per term: each term costs its weight; a
// comparison encoded by unit clauses (x[0] + x[1] <= 0) is still one.
void compiler::relax_soft_template() {
    // Minimised constraints are excluded because generate_all_constraints requires unit clauses
    // for them, and r would make the clauses longer.
    if (kind != type_expr::soft || settings.min_flag || !template_expr) return;
    // Without an AND at the top the template is a single clause or literal, which can be violated
    // only once anyway.
    if (template_expr->get_kind() != bxpr::BaseExpr::AND) return;
    const auto& op = static_cast<const bxpr::Operator&>(*template_expr);
    bool literals_only = true;
    for (const auto& arg : op.args) {
        const auto k = arg ? arg->get_kind() : bxpr::BaseExpr::ZERO;
        if (k != bxpr::BaseExpr::VAR && k != bxpr::BaseExpr::COMP) literals_only = false;
    }
    if (literals_only && !has_comparison) return;
    // With r true every clause that contains it is satisfied. A model that breaks the original
    // constraint can set r and then violates only ~r, however many of the clauses it would have
    // broken.
    const bx_ptr r = context.get_var("bx_" + std::to_string(tseytin_count));
    ++tseytin_count;
    bxpr::exprs_t relaxed_clauses;
    for (const auto& arg : op.args) {
        if (!arg) continue;
        bxpr::exprs_t lits;
        // The literals of an OR are copied out, so that r joins them in one flat clause. Example:
        // (a | b) & c becomes (a | b | r) & (c | r) & ~r.
        if (arg->get_kind() == bxpr::BaseExpr::OR) {
            const auto& clause = static_cast<const bxpr::Operator&>(*arg);
            lits.assign(clause.args.begin(), clause.args.end());
        } else {
            lits.push_back(arg);
        }
        lits.push_back(r);
        relaxed_clauses.push_back(bxpr::or_(lits));
    }
    // Added after the relaxed clauses, so ~r is the last argument of the conjunction. The relaxed
    // flag records that the template has this form.
    relaxed_clauses.push_back(~r);
    template_expr = bxpr::and_(relaxed_clauses);
    relaxed = true;
    update_aux_var_total();
}

// --- stage 6 ----------------------------------------------------------------------

bool compiler::generate_all_constraints() {
    stopwatch watch;
    watch.start();
    // Without a template the constraint is either a single element, whose clause exists already,
    // or a constant that adds nothing.
    if (!template_expr) return !clauses.empty();
    for (const auto& d : range_store) {
        // A range without values means no iterations. That is a valid outcome with no clauses, so
        // the result is true.
        if (d.values.empty()) return true;
    }
    // The result is read from clauses: after an error the list is empty, and this function then
    // returns false.
    generate_constraints_by_foralls(range_store);
    if (kind == type_expr::soft && settings.min_flag && !clauses.empty()) {
        // A minimised sum costs its weight for every true term: each unit soft
        // clause holds the term's negation.
        for (auto& clause : clauses) {
            if (clause.empty()) continue;  // a constant term that costs its weight in every model
            // The negation of a clause with several literals is a conjunction and not a clause, so
            // flipping signs works for single literals only.
            if (clause.size() != 1) {
                fail("zk::enc::compiler::generate_all_constraints",
                     "a minimised soft constraint must be a sum of variables");
                clauses.clear();
                return false;
            }
            clause[0] = -clause[0];
        }
    }
    if (!var_indexes_file.empty()) {
        // One line per constraint, with the ranges in nesting order separated by semicolons.
        std::string text;
        for (const auto& d : range_store) {
            d.append_text(text);
            text += "; ";
        }
        text += "\n";
        util::append_text_to_file(var_indexes_file, text);
    }
    watch.stop();
    if (metrics && metrics->at(metrics_level::generation_info)) {
        if (auto m = metrics->get_constraint_metric(static_cast<std::uint64_t>(metric_index)))
            m->generated_constraints = lap(watch);
    }
    return !clauses.empty();
}

namespace {
// Most iterations one constraint may have (their serial numbers are ints).
constexpr std::uint64_t kMaxIterations = 2147483647;
}  // namespace

bool compiler::generate_constraints_by_foralls(const std::vector<range_data>& ranges) {
    // Clauses from an earlier call or from a single element are kept, which prevents a second
    // generation from adding them twice.
    if (!clauses.empty()) {
        generated = true;
        return false;
    }
    items.clear();
    // Each argument of the top operator becomes one clause of an iteration. An OR is itself one
    // clause and must stay whole, as must a single literal.
    if (template_expr->is_operator() && template_expr->get_kind() != bxpr::BaseExpr::OR) {
        const auto& op = static_cast<const bxpr::Operator&>(*template_expr);
        items.assign(op.args.begin(), op.args.end());
    } else {
        items.push_back(template_expr);
    }
    if (items.empty()) return false;
    // The iterations keep a pointer to this local structure, so it has to outlive them all. The
    // wait on the pool below ensures that for the worker threads.
    const aux_counts counts{pb_count, tseytin_count, aux_base, index};
    const auto shared_items = std::make_shared<const std::vector<std::shared_ptr<const bxpr::BaseExpr>>>(
        items.begin(), items.end());
    // The iterations are the combinations of the ranges in nested-loop order
    // (the last range varies fastest). They are not built beforehand: each is
    // made from its serial number when it is generated, so a constraint costs
    // the memory of its clauses only.
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 1;
    for (const range_data& d : ranges) {
        std::uint64_t size = 0;
        if (d.range_kind == range_none) {
            ZK_LOG(level_type::error, category_type::encd,
                   "zk::enc::compiler::generate_constraints_by_foralls::<lambda_1>::operator ()",
                   "Foralls not init. (type == none)");
        } else if (d.name.empty()) {
        } else if (d.range_kind == range_interval && d.values.size() == 2) {
            if (d.values[1] > d.values[0])
                size = static_cast<std::uint64_t>(static_cast<std::int64_t>(d.values[1]) - d.values[0]);
        } else if (d.range_kind == range_list) {
            size = d.values.size();
        }
        // The sizes stay aligned with the ranges. The list may end early at an empty range, but
        // total is then 0 and no iteration looks up a position.
        sizes.push_back(size);
        if (size == 0) {
            total = 0;
            break;
        }
        // Dividing avoids the overflow that a test of the product could run into. With two ranges
        // of 50000 values the second test compares 50000 with 2147483647 / 50000 = 42949 and
        // refuses the constraint.
        if (total > kMaxIterations / size) {
            fail("zk::enc::compiler::generate_constraints_by_foralls",
                 "its Foralls ranges make more than " + std::to_string(kMaxIterations) +
                     " iterations; split the constraint or narrow its ranges");
            clauses.clear();
            return false;
        }
        total *= size;
    }
    if (template_expr->get_kind() == bxpr::BaseExpr::ZERO) {
        // A soft constraint that no model satisfies (compile leaves no other
        // constant here): one clause without literals per iteration.
        clauses.assign(static_cast<std::size_t>(total), {});
        generated = true;
        return true;
    }
    const auto make_iteration = [&](std::uint64_t serial) {
        auto it = std::make_shared<generate_constraint_iteration>(&counts);
        std::vector<std::uint64_t> position(ranges.size());
        // Reads the serial number as digits, with the sizes of the ranges as bases, starting from
        // the last range. For sizes 2 and 3, serial 4 gives 4 % 3 = 1 for the last range, leaves 4
        // / 3 = 1, and gives 1 % 2 = 1 for the first.
        for (std::size_t r = ranges.size(); r-- > 0;) {
            position[r] = serial % sizes[r];
            serial /= sizes[r];
        }
        // In range order, as nested loops would: a repeated name takes the inner value.
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            const range_data& d = ranges[r];
            it->counters[d.name] = d.range_kind == range_interval
                                       ? static_cast<int>(d.values[0] + static_cast<std::int64_t>(position[r]))
                                       : d.values[position[r]];
        }
        // The items are constant and shared by all iterations, so the threads can read them
        // without a lock and no iteration copies the list.
        it->items = shared_items;
        it->owner = current_mission.get();
        it->dictionary = dictionary.get();
        return it;
    };
    const bool keep_metrics = metrics && metrics->at(metrics_level::generation_info);
    // One block of consecutive iterations: its clauses and metrics in order,
    // and the first serial that could not be generated (total when none).
    struct block {
        // The range of serials is half open: begin belongs to the block, end to the next one.
        std::uint64_t begin = 0, end = 0;
        std::vector<std::vector<std::int32_t>> clauses;
        std::vector<std::shared_ptr<constraint_iteration_metric>> metrics;
        std::uint64_t failed_at = 0;
    };
    // One iteration that cannot be generated fails the constraint: the
    // iterations after it are not generated.
    std::atomic<bool> failed{false};
    const auto run_block = [&](block& b) {
        // The value total lies outside the valid serials and means that the block was completed.
        b.failed_at = total;
        for (std::uint64_t k = b.begin; k < b.end; ++k) {
            // A stop request from outside ends the block in the same way as a failure. Relaxed
            // order is enough because the two flags only say when to stop and don't guard any
            // data.
            const bool stop = (settings.stop && settings.stop->load(std::memory_order_relaxed)) ||
                              failed.load(std::memory_order_relaxed);
            bool ok = false;
            if (!stop) {
                const auto it = make_iteration(k);
                it->serial = static_cast<int>(k);
                try {
                    ok = it->generate();
                } catch (...) {
                    ok = false;
                }
                if (ok) {
                    for (auto& c : it->clauses) b.clauses.push_back(std::move(c));
                    // Metrics are kept in the block first, since workers must not add to the
                    // shared constraint metric at the same time.
                    if (keep_metrics) b.metrics.push_back(it->metric);
                }
            }
            if (!ok) {
                b.failed_at = k;
                failed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    };
    // A setting of zero or less is treated as one thread.
    const int n = settings.constraint_threads < 1 ? 1 : settings.constraint_threads;
    // A pool of its own pays off only for many iterations: starting its n
    // threads costs more than a few dozen iterations take, and the stage runs
    // the compilers on its own pool already. Fewer iterations run here.
    constexpr std::uint64_t kIterationsPerWorker = 16;
    std::vector<block> blocks;
    // With 4 threads the pool is used from 64 iterations on. This bound also means that there are
    // at least as many blocks as workers.
    if (n == 1 || total < kIterationsPerWorker * static_cast<std::uint64_t>(n)) {
        blocks.resize(1);
        blocks[0].end = total;
        run_block(blocks[0]);
    } else {
        // A few blocks per worker keep the workers busy to the end.
        const std::uint64_t count = std::min<std::uint64_t>(total / kIterationsPerWorker, 8u * static_cast<unsigned>(n));
        blocks.resize(count);
        for (std::uint64_t b = 0; b < count; ++b) {
            // Neighbouring blocks compute the same boundary, so no serial is lost or done twice
            // when the division leaves a remainder. For 1000 iterations and 4 threads there are
            // min(62, 32) = 32 blocks, the first from 0 to 31 and the second from 31 to 62.
            blocks[b].begin = total * b / count;
            blocks[b].end = total * (b + 1) / count;
        }
        threads::qthread_pool pool;
        pool.init(static_cast<std::uint32_t>(n), "generate_constraint_worker_");
        for (std::uint64_t b = 0; b < count; ++b) {
            // The pointer stays valid because blocks isn't resized after this point. Each task
            // writes to its own block, so the results need no lock.
            block* slot = &blocks[b];
            pool.add_task("generate_constraint_task_" + std::to_string(slot->begin), [slot, &run_block]() {
                run_block(*slot);
            });
        }
        pool.start();
        // The tasks refer to run_block and other locals of this function, and the blocks are read
        // right after this line. Both need all tasks to have ended.
        pool.wait_all();
    }
    std::uint64_t first_failed = total;
    // One incomplete block is enough to reject the constraint, because a part of its clauses would
    // state something weaker than the whole.
    for (const block& b : blocks) first_failed = std::min(first_failed, b.failed_at);
    if (first_failed < total) {
        fail("zk::enc::compiler::generate_constraints_by_foralls",
             "iteration " + std::to_string(first_failed) + " could not be generated (see the errors above)");
        clauses.clear();
        return false;
    }
    // Joining the blocks in index order puts the clauses in the order of the serials, so the
    // output doesn't depend on the number of threads or on which worker finished first.
    for (block& b : blocks) {
        for (auto& c : b.clauses) clauses.push_back(std::move(c));
        if (keep_metrics) {
            if (auto m = metrics->get_constraint_metric(static_cast<std::uint64_t>(metric_index)))
                for (const auto& it_metric : b.metrics) m->add_iteration_metric(it_metric);
        }
    }
    generated = true;
    return true;
}

}  // namespace zk::enc

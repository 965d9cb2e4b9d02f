/*
 * Renders syntax-tree nodes as JSON in a full and a short form, and reduces ranges to plain
 * numbers. get_dump starts the full form through the virtual fill_json; container nodes then pass
 * their children to full_form or short_form, which call the same virtuals again, so the recursion
 * follows ownership down the tree. Range texts take another path: ranges_text_object gets numbers
 * from fill_range_data and prints them with append_text. The enum text tables also supply member
 * names in several short forms, so changing a text there changes JSON keys.
 */
#include "encoder/ast/expression.h"

#include "encoder/ast/math_arg.h"
#include "framework/text/ring_format.h"

namespace zk::enc {

namespace {

// Indexed by the numeric value of bformula_type, so the order must follow the enum: inequality is
// 5 and its text stands at position 5.
const char* const kKindTexts[] = {
    "none",        "test_empty_atom", "const_in_arg", "var_in_arg",    "next_child",
    "inequality",  "pb_inequality",   "bx_expression", "foralls_stmt", "var_stmt",
    "logic",       "function",        "range",         "element_array", "element_array_with_parent",
    "if_op",       "for_formula",     "for_args",      "next_expr",     "mathem_var",
    "mathem_number", "mathem_expr",   "constant",      "extract",       "parent_expr",
    "bformula_type_count",
};
// 26 is the 25 kinds, 0 to 24, plus the closing count entry. This catches a missing or surplus
// text, but not two texts that were swapped.
static_assert(sizeof kKindTexts / sizeof kKindTexts[0] == 26, "one text per kind");

// Full form of a node as a fresh box (null root for an empty pointer).
json_box full_form(const expr_ptr& e) {
    json_box b;
    if (e) e->fill_json(b);
    return b;
}

json_box short_form(const expr_ptr& e) {
    json_box b;
    if (e) e->fill_json_short(b);
    return b;
}

// Empty pointers are passed on as null boxes, not skipped, so an operand keeps its position in the
// list.
template <typename List>
json_box full_array(const List& list) {
    json_box arr;
    for (const auto& e : list) arr.push_back(full_form(e));
    return arr;
}

template <typename List>
json_box short_array(const List& list) {
    json_box arr;
    for (const auto& e : list) arr.push_back(short_form(e));
    return arr;
}

// Object of range texts, member name = range name; null when none qualifies.
template <typename List>
json_box ranges_text_object(const List& list) {
    json_box obj;
    // One buffer serves the whole loop; fill_range_data clears it on entry, so no values carry
    // over from the previous range.
    range_data data;
    for (const auto& entry : list) {
        if (!entry) continue;
        const range* r = entry->as_range();
        // Entries that are not ranges, or whose bounds do not reduce to numbers, are dropped here;
        // the full form still shows them.
        if (!r || !r->fill_range_data(data)) continue;
        std::string text;
        data.append_text(text);
        obj.set_string(r->name.str(), text);
    }
    return obj;
}

}  // namespace

const char* bformula_type_text(bformula_type t) {
    const auto v = static_cast<std::int32_t>(t);
    // The cast is signed, so negative values need their own test. The count entry, 25, is refused
    // too, although the table has a text for it.
    if (v < 0 || v >= static_cast<std::int32_t>(bformula_type::bformula_type_count)) return "none";
    return kKindTexts[v];
}

const char* logic_operation_text(logic_operation op) {
    static const char* const texts[] = {"none", "neg", "and", "or", "minus", "plus", "multi", "div", "power"};
    // The enum's underlying type is unsigned, so the upper bound is the only test needed. The
    // limit 8 is the last table index and must grow with the enum.
    const auto v = static_cast<unsigned>(op);
    return v <= 8 ? texts[v] : "";
}

const char* operation_type_text(operation_type op) {
    static const char* const texts[] = {"", "ranged", "sum", "and", "or", "and_it", "op_no_set"};
    const auto v = static_cast<unsigned>(op);
    return v <= 6 ? texts[v] : "";
}

const char* bx_function_text(bx_function f) {
    static const char* const texts[] = {"none", "impl_s", "or_s", "xor_s", "and_s", "eq_s", "ite_s", "ONE", "ZERO"};
    const auto v = static_cast<unsigned>(f);
    return v <= 8 ? texts[v] : "unknown";
}

const char* ineq_type_text(ineq_type t) {
    static const char* const texts[] = {"none", "equal", "great", "less", "leq", "geq"};
    const auto v = static_cast<unsigned>(t);
    if (v <= 5) return texts[v];
    // A value outside the enum stays visible in the output: 7 gives "unknown[7]".
    return ring_format("unknown[%d]", static_cast<int>(v)).c_str();
}

// --- range_data -------------------------------------------------------------

void range_data::append_text(std::string& out) const {
    // With the name i, an interval holding 0 and 5 gives "i=range(0, 5)", and a list holding 1 and
    // 3 gives "i=range[1, 3]".
    out += name.c_str();
    out += "=range";
    if (range_kind == range_interval && !name.empty() && values.size() == 2) {
        out += ring_format("(%d, %d)", values[0], values[1]).c_str();
    } else if (range_kind == range_list && !name.empty() && !values.empty()) {
        out += "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) out += ", ";
            out += ring_format("%d", values[i]).c_str();
        }
        out += "]";
    }
}

// --- base_expression ----------------------------------------------------------

base_expression::~base_expression() = default;

void base_expression::fill_base_json(json_box& box) const {
    if (another_call) box.add_child("another_call", full_form(another_call));
    if (!expressions.empty()) box.add_child("expressions", full_array(expressions));
}

// The short form leaves out another_call, and its member name differs from the one in the full
// form.
void base_expression::fill_base_json_short(json_box& box) const {
    if (!expressions.empty()) box.add_child("base_expression", short_array(expressions));
}

// Derived classes call this first and then add their own members beside "base" and "type".
void base_expression::fill_base_and_type(json_box& box) const {
    json_box base;
    fill_base_json(base);
    box.add_child("base", base);
    box.set_string("type", bformula_type_text(type));
}

void base_expression::fill_json(json_box& box) const { fill_base_json(box); }

void base_expression::fill_json_short(json_box& box) const { fill_base_json_short(box); }

// fill_json is virtual, so the dump has the members of the concrete class even when called through
// a base pointer.
std::string base_expression::get_dump() const {
    json_box box;
    fill_json(box);
    std::string text;
    box.get_dump(text);
    return text;
}

const char* base_expression::get_name() const { return "base_expression"; }

// --- statements ---------------------------------------------------------------

void foralls_stmt::fill_json(json_box& box) const {
    if (expression) box.add_child("expression", full_form(expression));
    if (!foralls.empty()) box.add_child("foralls", full_array(foralls));
}

void foralls_stmt::fill_json_short(json_box& box) const {
    if (expression) box.add_child("expression", short_form(expression));
    if (!foralls.empty()) box.add_child("ranges_str", ranges_text_object(foralls));
}

void var_stmt::fill_value(json_box& box) const {
    // Must come before the std::get below, which throws std::bad_variant_access on a valueless
    // variant. Such a statement simply gets no "value" member.
    if (value.valueless_by_exception()) return;
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        box.set_int("value", *i);
        return;
    }
    // Lists become nested arrays: {{1, 2}, {3}} gives one array of two and one array of one.
    json_box outer;
    for (const auto& inner : std::get<1>(value)) {
        json_box list;
        for (std::int32_t v : inner) {
            json_box item;
            item.set_int("", v);
            list.push_back(item);
        }
        outer.push_back(list);
    }
    box.add_child("value", outer);
}

void var_stmt::fill_json(json_box& box) const {
    box.set_string("name", name.str());
    fill_value(box);
}

void var_stmt::fill_json_short(json_box& box) const { fill_value(box); }

// --- range --------------------------------------------------------------------

void range::fill_json(json_box& box) const {
    box.set_string("type", "for");
    box.set_string("name", name.str());
    if (range_kind == range_interval) {
        if (elements.size() == 2) {
            // An interval whose second element is empty holds an array in the first, so the member
            // name depends on elements[1]. With other than two elements, just type and name are
            // written.
            if (elements[0]) box.add_child(elements[1] ? "begin" : "array_values", full_form(elements[0]));
            if (elements[1]) box.add_child("end", full_form(elements[1]));
        }
    } else if (range_kind == range_list) {
        box.add_child("arr_range_el", full_array(elements));
    }
}

void range::fill_json_short(json_box& box) const {
    json_box full;
    fill_json(full);
    box.push_back(full);
}

bool range::fill_range_data(range_data& out) const {
    // The output is reset before anything can fail, so callers may reuse it. After a false return
    // it can hold a name and some of the values and must not be used.
    out.range_kind = range_none;
    out.name.clear();
    out.values.clear();
    out.name = name.view();
    out.range_kind = range_kind;
    // Every value must be a number (a literal, a signed literal or arithmetic over
    // them): a bound or a listed value that is none, such as a name, fails the
    // range instead of being left out, which would leave the range short.
    for (const auto& e : elements) {
        if (!e) continue;
        if (math_expr* m = e->as_math_expr()) {
            // The result is kept in a local because n points into it; without that owner the
            // number could be gone before it is read. For bounds 0 and 2+3 the values become 0 and
            // 5.
            const auto value = m->calculate();
            math_number* n = value ? value->as_math_number() : nullptr;
            if (!n) return false;
            out.values.push_back(n->value);
        } else if (math_number* n = e->as_math_number()) {
            out.values.push_back(n->value);
        } else {
            return false;
        }
    }
    // Empty elements were skipped above, so an interval may end up with fewer than two values; a
    // list needs just one.
    if (range_kind == range_interval && out.values.size() != 2) return false;
    return out.range_kind != range_none && !out.name.empty() && !out.values.empty();
}

range_ptr get_range(const expr_ptr& e) {
    if (!e || !e->as_range()) return {};
    // Casting the shared pointer keeps the existing ownership count. Building a new shared_ptr
    // from the raw as_range() result would create a second owner and delete the node twice.
    return std::static_pointer_cast<range>(e);
}

// --- containers and operations ---------------------------------------------------

void extract_array::fill_json(json_box& box) const {
    fill_base_and_type(box);
}

void extract_array::fill_json_short(json_box& box) const {
    if (!expressions.empty()) box.add_child("extract", short_array(expressions));
}

std::string elem_array_expr::element_text() const {
    std::string text = name_arr;
    text += "[";
    for (std::size_t i = 0; i < expressions.size(); ++i) {
        // The comma is written before the index is examined, so an index that is empty, not a
        // var_stmt, or no_value leaves a gap: x with 1 and no_value gives "x[1,]".
        if (i) text += ",";
        const auto& e = expressions[i];
        if (!e) continue;
        const var_stmt* v = e->as_var_stmt();
        if (!v) continue;
        const auto* number = std::get_if<std::int32_t>(&v->value);
        if (number && *number != no_value) text += ring_format("%d", *number).c_str();
    }
    text += "]";
    return text;
}

void elem_array_expr::fill_json(json_box& box) const {
    json_box indexes;
    for (const auto& e : expressions) {
        // Empty indexes are left out here, so positions can differ from those in element_text.
        if (e) indexes.push_back(full_form(e));
    }
    box.add_child("indexes", indexes);
    box.set_string("type", bformula_type_text(type));
    box.set_string("name_arr", name_arr);
}

void elem_array_expr::fill_json_short(json_box& box) const {
    if (!expressions.empty()) box.set_string("elem_array", element_text());
}

const char* logic_expr::get_name() const {
    const auto v = static_cast<unsigned>(operation);
    // Here an unknown operation keeps its number, 9 giving "unknow[9]", while logic_operation_text
    // returns an empty text for it. The short form uses this name as its member name.
    if (v > 8) return ring_format("unknow[%d]", static_cast<int>(v)).c_str();
    return logic_operation_text(operation);
}

void logic_expr::fill_json(json_box& box) const {
    fill_base_and_type(box);
    box.set_string("operand", get_name());
}

void logic_expr::fill_json_short(json_box& box) const {
    if (!expressions.empty()) box.add_child(get_name(), short_array(expressions));
}

const char* operation_expr::get_name() const { return operation_type_text(op_type); }

// The comparison is exact, so "sum" gives op_no_set. The values ranged, and_ and or_ do not come
// from here; they have to be assigned to op_type directly, and a later call overwrites them.
void operation_expr::set_operation_name(const std::string& n) {
    operation_name = n;
    if (n == "Sum") {
        op_type = operation_type::sum;
    } else if (n == "AndIt") {
        op_type = operation_type::and_it;
    } else {
        op_type = operation_type::op_no_set;
    }
}

void operation_expr::fill_json(json_box& box) const {
    fill_base_and_type(box);
    box.set_string("operation_name", operation_name);
    if (!ranges.empty()) box.add_child("ranges", full_array(ranges));
}

void operation_expr::fill_json_short(json_box& box) const {
    // Ranges appear in the short form just for the ranged type with operands, whereas the full
    // form lists them whenever there are some. The operand member below is added even when the
    // list is empty.
    if (!expressions.empty() && op_type == operation_type::ranged && !ranges.empty())
        box.add_child("ranges_str", ranges_text_object(ranges));
    box.add_child(operation_type_text(op_type), short_array(expressions));
}

const char* bx_expr::get_name() const { return bx_function_text(bx_fun); }

void bx_expr::fill_json(json_box& box) const {
    fill_base_and_type(box);
    box.set_string("bx_fun_name", bx_function_text(bx_fun));
}

void bx_expr::fill_json_short(json_box& box) const {
    // These ranges are general expression pointers, so the as_range test in ranges_text_object
    // does real filtering here. They are written even when there are no operands.
    if (!ranges.empty()) box.add_child("ranges_str", ranges_text_object(ranges));
    if (!expressions.empty()) box.add_child(bx_function_text(bx_fun), short_array(expressions));
}

// The type less gives "enquality_less", which is also the member name in the short form.
const char* inequality::get_name() const { return ring_format("enquality_%s", ineq_type_text(type_ineq)).c_str(); }

void inequality::fill_json(json_box& box) const {
    fill_base_and_type(box);
    box.set_string("type_ineq", ineq_type_text(type_ineq));
    // Added without a test, so a missing right-hand side shows as a null box. The short form
    // leaves the right-hand side out altogether.
    box.add_child("value", full_form(value));
}

void inequality::fill_json_short(json_box& box) const {
    if (!expressions.empty()) box.add_child(get_name(), short_array(expressions));
}

}  // namespace zk::enc

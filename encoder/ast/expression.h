#pragma once
// Syntax-tree nodes of the constraint language.
//
// Every node is made with std::make_shared of its concrete class and held only
// by std::shared_ptr; parents own their children (expressions, another_call and
// the class fields), no node points to its parent. Nodes are told apart by
// their kind and cast with the as_* operations. After building, a tree is only
// read, so several threads may read one tree at the same time.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "framework/json/json_box.h"
#include "framework/text/static_string.h"

namespace zk::enc {

// Kind of a node; texts in bformula_type_text.
enum class bformula_type : std::int32_t {
    none = 0,
    test_empty_atom = 1,
    const_in_arg = 2,
    var_in_arg = 3,
    next_child = 4,
    inequality = 5,
    pb_inequality = 6,
    bx_expression = 7,
    foralls_stmt = 8,
    var_stmt = 9,
    logic = 10,
    function = 11,
    range = 12,
    element_array = 13,
    element_array_with_parent = 14,
    if_op = 15,
    for_formula = 16,
    for_args = 17,
    next_expr = 18,
    mathem_var = 19,
    mathem_number = 20,
    mathem_expr = 21,
    constant = 22,
    extract = 23,
    parent_expr = 24,
    bformula_type_count = 25,
};

// Text of a kind; "none" for 25 and above (and for negative values).
const char* bformula_type_text(bformula_type t);

enum class logic_operation : std::uint8_t { none = 0, neg = 1, and_ = 2, or_ = 3, minus = 4, plus = 5, multi = 6, div = 7, power = 8 };
enum class operation_type : std::uint8_t { none = 0, ranged = 1, sum = 2, and_ = 3, or_ = 4, and_it = 5, op_no_set = 6 };
enum class bx_function : std::uint8_t { none = 0, impl_s = 1, or_s = 2, xor_s = 3, and_s = 4, eq_s = 5, ite_s = 6, one = 7, zero = 8 };
enum class ineq_type : std::uint8_t { none = 0, equal = 1, great = 2, less = 3, leq = 4, geq = 5 };
// range_kind values of range and range_data.
enum range_kind_t : std::uint8_t { range_none = 0, range_interval = 1, range_list = 2 };

class base_expression;
class range;
class elem_array_expr;
class logic_expr;
class operation_expr;
class bx_expr;
class inequality;
class var_stmt;
class foralls_stmt;
class base_math_arg;
class math_var;
class math_number;
class math_expr;

using expr_ptr = std::shared_ptr<base_expression>;
using expr_list = std::vector<expr_ptr>;
using range_ptr = std::shared_ptr<range>;

// Printable and iterable form of a range.
struct range_data {
    std::uint8_t range_kind = range_none;  // 0 none, 1 interval, 2 list
    static_string_t<120> name;             // counter name
    std::vector<std::int32_t> values;      // interval: begin, end; list: the values

    // Appends "name=range(b, e)" or "name=range[v1, v2, ...]" (just
    // "name=range" for anything else).
    void append_text(std::string& out) const;
};

class base_expression {
public:
    explicit base_expression(bformula_type t = bformula_type::none) : type(t) {}
    base_expression(const base_expression&) = delete;
    base_expression& operator=(const base_expression&) = delete;

    virtual void fill_json(json_box& box) const;
    virtual void fill_json_short(json_box& box) const;
    std::string get_dump() const;
    virtual const char* get_name() const;
    virtual std::shared_ptr<base_math_arg> calculate() const { return {}; }
    virtual range* as_range() { return nullptr; }
    virtual elem_array_expr* as_elem_array_expr() { return nullptr; }
    virtual logic_expr* as_logic_expr() { return nullptr; }
    virtual operation_expr* as_operation_expr() { return nullptr; }
    virtual bx_expr* as_bx_expr() { return nullptr; }
    virtual inequality* as_inequality() { return nullptr; }
    virtual var_stmt* as_var_stmt() { return nullptr; }
    virtual foralls_stmt* as_foralls_stmt() { return nullptr; }
    virtual math_var* as_math_var() { return nullptr; }
    virtual math_number* as_math_number() { return nullptr; }
    virtual math_expr* as_math_expr() { return nullptr; }

    void add_expression(expr_ptr e) { expressions.push_back(std::move(e)); }
    void set_another_call(expr_ptr e) { another_call = std::move(e); }
    expr_ptr get_index(std::size_t i) const { return expressions[i]; }

    // Members are released another_call first, then expressions.
    bformula_type type;      // node kind
    expr_list expressions;   // operands, arguments, index expressions or elements, in order
    expr_ptr another_call;   // a further node chained after this one; usually empty

protected:
    // The type-independent parts of the two JSON forms.
    void fill_base_json(json_box& box) const;
    void fill_base_json_short(json_box& box) const;
    // "base": the base full form, then "type": the kind text.
    void fill_base_and_type(json_box& box) const;

public:
    virtual ~base_expression();
};

class stmt : public base_expression {
public:
    explicit stmt(bformula_type t) : base_expression(t) {}
    static_string_t<120> name;  // statement name, empty by default
};

class foralls_stmt : public stmt {
public:
    foralls_stmt() : stmt(bformula_type::foralls_stmt) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override { return "formula"; }
    foralls_stmt* as_foralls_stmt() override { return this; }

    expr_ptr expression;              // the constraint expression
    std::vector<range_ptr> foralls;   // ranges the constraint runs over
};

// The int 2147483647 counts as no value.
constexpr std::int32_t no_value = 2147483647;

class var_stmt : public stmt {
public:
    using value_t = std::variant<std::int32_t, std::vector<std::vector<std::int32_t>>>;
    var_stmt() : stmt(bformula_type::var_stmt) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override { return "var_stmt"; }
    var_stmt* as_var_stmt() override { return this; }

    value_t value{std::int32_t{0}};  // int (default 0) or lists of ints; may be valueless
private:
    void fill_value(json_box& box) const;
};

class range : public base_expression {
public:
    explicit range(std::uint8_t kind) : base_expression(bformula_type::range), range_kind(kind) {}
    void fill_json(json_box& box) const override;
    // Appends the full form as one element to box (which becomes an array).
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override { return "range"; }
    range* as_range() override { return this; }
    // True when the kind is set, the name is not empty and a value was taken.
    bool fill_range_data(range_data& out) const;

    static_string_t<120> name;  // counter name
    expr_list elements;         // interval: begin, end (or array, empty); list: one per value
    std::uint8_t range_kind;    // 0 none, 1 interval, 2 list
};

// The node as a range sharing ownership, or empty.
range_ptr get_range(const expr_ptr& e);

class extract_array : public base_expression {
public:
    extract_array() : base_expression(bformula_type::extract) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override { return "extract"; }
};

class elem_array_expr : public base_expression {
public:
    elem_array_expr() : base_expression(bformula_type::element_array) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override { return "elem_array_expr"; }
    elem_array_expr* as_elem_array_expr() override { return this; }
    // name_arr "[" index texts joined by "," "]".
    std::string element_text() const;

    std::string name_arr;  // array name; the index expressions are the expressions
};

class logic_expr : public base_expression {
public:
    logic_expr() : base_expression(bformula_type::logic) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override;
    logic_expr* as_logic_expr() override { return this; }

    logic_operation operation = logic_operation::none;
};

class operation_expr : public base_expression {
public:
    operation_expr() : base_expression(bformula_type::function) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override;
    operation_expr* as_operation_expr() override { return this; }
    // Stores the name; "Sum" gives sum, "AndIt" and_it, any other op_no_set.
    void set_operation_name(const std::string& n);

    operation_type op_type = operation_type::none;
    std::string operation_name;     // called function's name as written
    std::vector<range_ptr> ranges;  // ranges of the operation
};

class bx_expr : public base_expression {
public:
    bx_expr() : base_expression(bformula_type::bx_expression) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override;
    bx_expr* as_bx_expr() override { return this; }

    bx_function bx_fun = bx_function::none;
    expr_list ranges;  // each normally a range
};

class inequality : public base_expression {
public:
    inequality() : base_expression(bformula_type::inequality) {}
    void fill_json(json_box& box) const override;
    void fill_json_short(json_box& box) const override;
    const char* get_name() const override;
    inequality* as_inequality() override { return this; }

    ineq_type type_ineq = ineq_type::none;
    expr_ptr value;  // right-hand side; the left-hand side is expressions[0]
};

// Texts of the enumerations; "" (or the fallbacks of get_name) outside them.
const char* logic_operation_text(logic_operation op);
const char* operation_type_text(operation_type op);
const char* bx_function_text(bx_function f);
const char* ineq_type_text(ineq_type t);

}  // namespace zk::enc

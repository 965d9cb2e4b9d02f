/*
 * Defines the node hierarchy: BaseExpr fixes the operations, Atom answers them for leaves and
 * Operator for nodes with arguments. Operations travel down through virtual calls on the
 * arguments, and rewriting ones hand back another node or the same one. Intermediate classes hold
 * what a family of operators shares, while the concrete classes supply _make and their own
 * rewriting steps. Literals find their opposites through their context. An empty expr_t means that
 * an operation has no result, so callers must test before dereferencing.
 */
#pragma once
// Immutable Boolean expression nodes shared through std::shared_ptr.
//
// A node never changes after construction; parents own their arguments, so a
// set of expressions forms a DAG. Equality of expressions is node identity.
// The order of the virtual operations below is a contract with the Python
// binding, whose derived class forwards them to Python methods.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bxpr {

class BaseExpr;
class Constant;
class Literal;
class Variable;
class Context;
class sat_iter;
// Incomplete in this header, which is enough to declare functions returning
// std::unique_ptr<Array>; code that destroys such a result needs the full definition.
class Array;

using expr_t = std::shared_ptr<const BaseExpr>;
using const_t = std::shared_ptr<const Constant>;
using lit_t = std::shared_ptr<const Literal>;
using var_t = std::shared_ptr<const Variable>;
using exprs_t = std::vector<expr_t>;
using vars_t = std::vector<var_t>;
// An assignment of constants to variables, ordered by variable node address.
using point_t = std::map<var_t, const_t>;
// Substitution of expressions for variables.
using var2expr_t = std::map<var_t, expr_t>;
using var_set_t = std::set<var_t>;
using sat_result_t = std::pair<bool, std::optional<point_t>>;
// Tseitin definition: (auxiliary variable, rebuilt operator over atoms).
using var2op_p = std::pair<expr_t, expr_t>;
using defs_t = std::vector<var2op_p>;

// Nodes must be owned by a std::shared_ptr, since many operations return shared_from_this(), which
// throws std::bad_weak_ptr for a node on the stack.
class BaseExpr : public std::enable_shared_from_this<BaseExpr> {
public:
    // The numbers matter: the range tests below split them at 8 and 16. Among literals and
    // operators an even value is the negation of the odd value after it, as with NOR 16 and OR 17.
    enum Kind : std::int32_t {
        ZERO = 0,
        ONE = 1,
        LOG = 4,
        ILL = 6,
        COMP = 8,
        VAR = 9,
        NOR = 16,
        OR = 17,
        NAND = 18,
        AND = 19,
        XNOR = 20,
        XOR = 21,
        NEQ = 22,
        EQ = 23,
        NIMPL = 24,
        IMPL = 25,
        NITE = 26,
        ITE = 27,
    };

    const Kind kind;  // node kind; 0..7 constants, 8..15 literals, 16..31 operators

    explicit BaseExpr(Kind k) : kind(k) {}
    // A copy would be a second node with another address, and so a different expression under
    // identity equality.
    BaseExpr(const BaseExpr&) = delete;
    BaseExpr& operator=(const BaseExpr&) = delete;

    virtual ~BaseExpr() = default;
    // Found by walking the expression, unlike nesting(), which reads a stored number.
    virtual std::uint32_t depth() const = 0;
    virtual std::uint32_t size() const = 0;
    virtual bool is_cnf() const = 0;
    virtual bool is_dnf() const = 0;
    // This and the conversions below leave the node untouched; they may return the node itself,
    // another node, or an empty pointer.
    virtual expr_t simplify() const = 0;
    virtual expr_t to_binop() const = 0;
    virtual expr_t to_cnf() const = 0;
    virtual expr_t to_dnf() const = 0;
    virtual expr_t to_latop() const = 0;
    virtual expr_t to_posop() const = 0;
    virtual expr_t invert() const = 0;
    virtual expr_t tseytin(Context& ctx, const std::string& auxvarname) const = 0;
    virtual expr_t compose(const var2expr_t& var2expr) const = 0;
    virtual expr_t restrict_(const point_t& point) const = 0;
    virtual void op_lsh(std::string& out) const = 0;
    virtual void dot_node(std::string& out) const = 0;
    virtual void dot_edge(std::string& out) const = 0;
    // The flag gives the answer, and the point is a separate optional: the default in Atom returns
    // false with no point.
    virtual sat_result_t _sat() const = 0;
    // Adds a node's own variable and does not descend: the version in Operator adds nothing, so
    // collecting a whole support takes a walk over the nodes.
    virtual void insert_support_var(var_set_t& s) const = 0;
    // found, index and defs are passed by reference, so they can carry state across the nodes of
    // one walk.
    virtual expr_t find_subop(bool& found, Context& ctx, const std::string& auxvarname, std::uint32_t& index,
                              defs_t& defs) const = 0;
    virtual void sat_iter_init(sat_iter& it) const = 0;

    Kind get_kind() const { return kind; }
    // Levels of operators from this node down to its deepest atom (0 for an
    // atom), fixed at construction; a recursive walk over the node goes this
    // deep, so a caller can tell beforehand whether its stack holds the walk.
    std::uint32_t nesting() const { return nesting_; }
    bool is_atom() const { return kind < 16; }
    bool is_constant() const { return kind < 8; }
    // One unsigned comparison covers 8..15: kind 9 gives 1 and passes, 16 gives 8 and fails, and 4
    // wraps round to a huge value and fails.
    bool is_literal() const { return static_cast<std::uint32_t>(kind) - 8u < 8u; }
    bool is_operator() const { return kind >= 16; }

    // Support and cofactors.
    var_set_t support() const;
    std::uint32_t degree() const;
    expr_t expand(const vars_t& xs) const;
    expr_t smoothing(const vars_t& xs) const;
    expr_t consensus(const vars_t& xs) const;
    expr_t derivative(const vars_t& xs) const;
    expr_t restrict2(const vars_t& xs, const std::vector<const_t>& cs) const;

    // Satisfiability: `_sat` of the simplified expression.
    sat_result_t sat() const;

    // Text and graph output; both append and return whether `out` is non-empty.
    bool to_string(std::string& out) const;
    std::string to_repr() const;
    bool to_dot(std::string& out) const;

    // Conveniences.
    bool equiv(const expr_t& other) const;
    expr_t to_nnf() const;
    expr_t not_() const;
    std::unique_ptr<Array> plus(const expr_t& other) const;  // the array (this, other)
    std::unique_ptr<Array> mul(std::uint64_t n) const;       // n copies of this
    // Two-argument Or, And, Xor of (this, other), not simplified.
    expr_t operator|(const expr_t& other) const;
    expr_t operator&(const expr_t& other) const;
    expr_t operator^(const expr_t& other) const;
    // This and operator* build arrays, unlike the three operators above, which build expressions.
    std::unique_ptr<Array> operator+(const expr_t& other) const;
    std::unique_ptr<Array> operator*(std::uint64_t n) const;

protected:
    // The initial 0 is already right for atoms. It has to be settled during construction, because
    // nodes are handed out as pointers to const.
    std::uint32_t nesting_ = 0;  // set by the operator constructor
};

// Defaults for leaves: conversions return the node itself, while invert, compose and restrict_
// answer empty until a subclass overrides them.
class Atom : public BaseExpr {
public:
    using BaseExpr::BaseExpr;
    std::uint32_t depth() const override { return 0; }
    std::uint32_t size() const override { return 1; }
    // Neither normal form is claimed by default; the known constants and the literals override
    // what applies to them.
    bool is_cnf() const override { return false; }
    bool is_dnf() const override { return false; }
    expr_t simplify() const override { return shared_from_this(); }
    expr_t to_binop() const override { return shared_from_this(); }
    expr_t to_cnf() const override { return shared_from_this(); }
    expr_t to_dnf() const override { return shared_from_this(); }
    expr_t to_latop() const override { return shared_from_this(); }
    expr_t to_posop() const override { return shared_from_this(); }
    expr_t invert() const override { return {}; }
    expr_t tseytin(Context&, const std::string&) const override { return shared_from_this(); }
    expr_t compose(const var2expr_t&) const override { return {}; }
    expr_t restrict_(const point_t&) const override { return {}; }
    void op_lsh(std::string&) const override {}
    void dot_node(std::string&) const override {}
    void dot_edge(std::string&) const override {}
    // Zero and the unknown constants keep this negative answer; One and the literals override it.
    sat_result_t _sat() const override { return {false, std::nullopt}; }
    void insert_support_var(var_set_t&) const override {}
    // Leaves found, index and defs alone: an atom needs no auxiliary variable.
    expr_t find_subop(bool&, Context&, const std::string&, std::uint32_t&, defs_t&) const override {
        return shared_from_this();
    }
    void sat_iter_init(sat_iter&) const override {}
};

// A constant contains no variable, so substitution and restriction give back the node itself.
class Constant : public Atom {
public:
    using Atom::Atom;
    expr_t compose(const var2expr_t&) const override { return shared_from_this(); }
    expr_t restrict_(const point_t&) const override { return shared_from_this(); }
};

// Base of Zero and One, whose truth value can be read directly without comparing kinds.
class Known : public Constant {
public:
    const bool value;  // the constant's truth value
    Known(Kind k, bool v) : Constant(k), value(v) {}
};

// Base of the constants without a truth value. They inherit false from is_cnf, is_dnf and _sat.
class Unknown : public Constant {
public:
    using Constant::Constant;
    void sat_iter_init(sat_iter& it) const override;
};

class Zero : public Known {
public:
    Zero() : Known(ZERO, false) {}
    // Zero is the Or of no terms, hence a disjunctive form with nothing in it.
    bool is_dnf() const override { return true; }
    expr_t invert() const override;
    void op_lsh(std::string& out) const override;
    void dot_node(std::string& out) const override;
    void sat_iter_init(sat_iter& it) const override;
};

class One : public Known {
public:
    One() : Known(ONE, true) {}
    // One is the And of no clauses, hence a conjunctive form with nothing in it.
    bool is_cnf() const override { return true; }
    expr_t invert() const override;
    void op_lsh(std::string& out) const override;
    void dot_node(std::string& out) const override;
    sat_result_t _sat() const override;
    void sat_iter_init(sat_iter& it) const override;
};

class Logical : public Unknown {
public:
    Logical() : Unknown(LOG) {}
    // Negating an unknown value leaves it unknown, so the same node comes back and double negation
    // still holds.
    expr_t invert() const override { return shared_from_this(); }
    void op_lsh(std::string& out) const override;
    void dot_node(std::string& out) const override;
};

// Behaves like Logical under negation but is a separate node with its own kind, so the two never
// compare equal.
class Illogical : public Unknown {
public:
    Illogical() : Unknown(ILL) {}
    expr_t invert() const override { return shared_from_this(); }
    void op_lsh(std::string& out) const override;
    void dot_node(std::string& out) const override;
};

class Literal : public Atom {
public:
    // Used for lookups whether or not owner is set; owner only prolongs the context's life.
    Context* const ctx;                  // context the literal belongs to
    const std::shared_ptr<Context> owner;  // share of ctx when ctx is shared-owned, else empty
    // Parity decides the class: index 3 has complement 6 and variable 7. Inversion relies on this
    // by moving one id down or up.
    const std::int32_t id;               // 2k for the complement and 2k+1 for the variable of index k

    // A literal of a context owned by a std::shared_ptr keeps that context
    // alive; a context owned otherwise must outlive the literal's use.
    Literal(Kind k, Context* c, std::int32_t i);
    // A lone literal is both a clause of one literal and a term of one literal, so it is in both
    // normal forms.
    bool is_cnf() const override { return true; }
    bool is_dnf() const override { return true; }
    // The variable beneath the literal: a variable returns itself, and a complement looks its
    // variable up in the context.
    virtual lit_t abs() const { return {}; }

    Context* get_ctx() const { return ctx; }
    std::int32_t get_id() const { return id; }
};

// Overrides shared by the two literal classes.
#define BXPR_LITERAL_OVERRIDES                                     \
    expr_t invert() const override;                                \
    expr_t compose(const var2expr_t& var2expr) const override;     \
    expr_t restrict_(const point_t& point) const override;         \
    void op_lsh(std::string& out) const override;                  \
    void dot_node(std::string& out) const override;                \
    sat_result_t _sat() const override;                            \
    void insert_support_var(var_set_t& s) const override;          \
    void sat_iter_init(sat_iter& it) const override;               \
    lit_t abs() const override;

// Obtain one through Context::get_lit. A node constructed directly is not in the context's cache,
// so it would differ by identity from the literal found there.
class Complement : public Literal {
public:
    Complement(Context* c, std::int32_t i) : Literal(COMP, c, i) {}
    BXPR_LITERAL_OVERRIDES
};

// Serves as the key of point_t and var2expr_t, where it is matched by address; take it from the
// context for the same reason as a complement.
class Variable : public Literal {
public:
    Variable(Context* c, std::int32_t i) : Literal(VAR, c, i) {}
    BXPR_LITERAL_OVERRIDES
};

#undef BXPR_LITERAL_OVERRIDES

// Base of nodes with arguments. It implements the structural walks, while the conversions and
// _make answer empty until a concrete class overrides them.
class Operator : public BaseExpr {
public:
    // simplify() returns the node unchanged when this is set, so pass true only for arguments that
    // are already reduced. invert() copies the flag, while _make in the concrete classes resets
    // it.
    const bool simple;   // node is known to be in simplified form
    // Position carries meaning in the fixed-arity classes: Implies reads p, q and IfThenElse reads
    // selector, d1, d0.
    const exprs_t args;  // arguments in the order given

    // Computes nesting from the arguments' stored values without recursion: for a | (b & c) the
    // And gets 1 and the Or gets 2. Empty arguments are skipped, and an operator without arguments
    // gets 1.
    Operator(Kind k, bool s, const exprs_t& a) : BaseExpr(k), simple(s), args(a) {
        std::uint32_t below = 0;
        for (const auto& x : args)
            if (x && x->nesting() > below) below = x->nesting();
        nesting_ = below + 1;
    }
    // Frees the arguments without recursion: a chain of a million nested
    // operators is released from a work list, not from a million nested
    // destructor calls.
    ~Operator() override;

    std::uint32_t depth() const override;
    std::uint32_t size() const override;
    bool is_cnf() const override { return false; }
    bool is_dnf() const override { return false; }
    expr_t simplify() const override;
    expr_t to_binop() const override { return {}; }
    expr_t to_cnf() const override { return {}; }
    expr_t to_dnf() const override { return {}; }
    expr_t to_latop() const override { return {}; }
    expr_t to_posop() const override { return {}; }
    expr_t invert() const override { return {}; }
    expr_t tseytin(Context& ctx, const std::string& auxvarname) const override;
    expr_t compose(const var2expr_t& var2expr) const override;
    expr_t restrict_(const point_t& point) const override;
    void op_lsh(std::string& out) const override;
    void dot_node(std::string& out) const override;
    void dot_edge(std::string& out) const override;
    sat_result_t _sat() const override;
    // An operator is not a variable, so it has nothing of its own to add.
    void insert_support_var(var_set_t&) const override {}
    expr_t find_subop(bool& found, Context& ctx, const std::string& auxvarname, std::uint32_t& index,
                      defs_t& defs) const override;
    void sat_iter_init(sat_iter& it) const override;

    virtual std::string class_name() const { return {}; }
    virtual std::string op_name() const { return {}; }
    // Does the reduction for simplify(), which calls it only when simple is false.
    virtual expr_t _simplify() const { return {}; }
    virtual expr_t _tseytin(const expr_t& x) const { (void)x; return {}; }
    // Builds a node of the same class over new arguments. transform depends on it, so a class that
    // keeps this default yields an empty result whenever an argument changes.
    virtual expr_t _make(const exprs_t& args) const { (void)args; return {}; }

    bool get_simple() const { return simple; }
    const exprs_t& get_args() const { return args; }
    // True when all arguments are literals. Or uses it as its CNF test, And as its DNF test.
    bool is_clause() const;
    // Rebuilds the node with every argument mapped through f; the node itself when nothing changed.
    expr_t transform(std::function<expr_t(const expr_t&)> f) const;
    expr_t define_aux(Context& ctx, const std::string& auxvarname, std::uint32_t& index, defs_t& defs) const;
    expr_t replace_subops(Context& ctx, const std::string& auxvarname, std::uint32_t& index, defs_t& defs) const;
};

// Common base of Or and And, which share a single to_latop.
class LatticeOperator : public Operator {
public:
    using Operator::Operator;
    expr_t to_latop() const override;
};

// Common base of the negated operators. It supplies to_binop, to_latop and _simplify once, so the
// concrete classes do not declare them.
class NegativeOperator : public Operator {
public:
    using Operator::Operator;
    expr_t to_binop() const override;
    expr_t to_latop() const override;
    expr_t _simplify() const override;
};

// Overrides shared by the concrete operator classes. Declaration order inside
// a class does not affect the virtual-operation order, which BaseExpr and
// Operator fix.
#define BXPR_OPERATOR_NAMES(cls, op)                               \
    std::string class_name() const override { return cls; }       \
    std::string op_name() const override { return op; }
// The two hooks that every concrete operator needs: _tseytin, which receives the expression x, and
// _make, which rebuilds the class.
#define BXPR_OPERATOR_BUILD_OVERRIDES                              \
    expr_t _tseytin(const expr_t& x) const override;               \
    expr_t _make(const exprs_t& a) const override;
// Leaves out to_binop, to_latop and _simplify, which come from NegativeOperator.
#define BXPR_NEGATIVE_OPERATOR_OVERRIDES(cls, op)                  \
    expr_t to_cnf() const override;                                \
    expr_t to_dnf() const override;                                \
    expr_t to_posop() const override;                              \
    expr_t invert() const override;                                \
    BXPR_OPERATOR_NAMES(cls, op)                                   \
    BXPR_OPERATOR_BUILD_OVERRIDES
// Leaves out only to_latop, which comes from LatticeOperator.
#define BXPR_LATTICE_OPERATOR_OVERRIDES(cls, op)                   \
    expr_t to_binop() const override;                              \
    expr_t to_cnf() const override;                                \
    expr_t to_dnf() const override;                                \
    expr_t to_posop() const override;                              \
    expr_t invert() const override;                                \
    BXPR_OPERATOR_NAMES(cls, op)                                   \
    expr_t _simplify() const override;                             \
    BXPR_OPERATOR_BUILD_OVERRIDES
// Declares the full set, because these classes derive directly from Operator and would otherwise
// inherit its empty answers.
#define BXPR_POSITIVE_OPERATOR_OVERRIDES(cls, op)                  \
    expr_t to_binop() const override;                              \
    expr_t to_cnf() const override;                                \
    expr_t to_dnf() const override;                                \
    expr_t to_latop() const override;                              \
    expr_t to_posop() const override;                              \
    expr_t invert() const override;                                \
    BXPR_OPERATOR_NAMES(cls, op)                                   \
    expr_t _simplify() const override;                             \
    BXPR_OPERATOR_BUILD_OVERRIDES

// True when at least one argument is true.
class Or : public LatticeOperator {
public:
    Or(bool s, const exprs_t& a) : LatticeOperator(OR, s, a) {}
    static expr_t identity();
    static expr_t dominator();
    // An Or of literals is a single clause: a | b is in CNF, while a | (b & c) is not, although it
    // is in DNF.
    bool is_cnf() const override { return is_clause(); }
    bool is_dnf() const override;
    BXPR_LATTICE_OPERATOR_OVERRIDES("Or", "or")
};

// True when no argument is false.
class And : public LatticeOperator {
public:
    And(bool s, const exprs_t& a) : LatticeOperator(AND, s, a) {}
    static expr_t identity();
    static expr_t dominator();
    bool is_cnf() const override;
    // An And of literals is a single term: a & b is in DNF, while a & (b | c) is only in CNF.
    bool is_dnf() const override { return is_clause(); }
    BXPR_LATTICE_OPERATOR_OVERRIDES("And", "and")
};

// True when an odd number of arguments is true.
class Xor : public Operator {
public:
    Xor(bool s, const exprs_t& a) : Operator(XOR, s, a) {}
    // There is no dominator here: no single value fixes the parity, since every further true
    // argument flips it.
    static expr_t identity();
    BXPR_POSITIVE_OPERATOR_OVERRIDES("Xor", "xor")
};

// True when all arguments have the same value, which is not the same as Xnor beyond two: for 1, 1,
// 0 Equal is 0 but Xnor is 1. With fewer than two arguments it holds trivially.
class Equal : public Operator {
public:
    Equal(bool s, const exprs_t& a) : Operator(EQ, s, a) {}
    BXPR_POSITIVE_OPERATOR_OVERRIDES("Equal", "eq")
};

// False only for p = 1 and q = 0, so swapping the arguments changes the meaning.
class Implies : public Operator {
public:
    Implies(bool s, const expr_t& p, const expr_t& q) : Operator(IMPL, s, exprs_t{p, q}) {}
    BXPR_POSITIVE_OPERATOR_OVERRIDES("Implies", "impl")
};

// Takes the value of d1 when c is true and of d0 otherwise. The true branch comes first, at
// args[1].
class IfThenElse : public Operator {
public:
    IfThenElse(bool s, const expr_t& c, const expr_t& d1, const expr_t& d0)
        : Operator(ITE, s, exprs_t{c, d1, d0}) {}
    BXPR_POSITIVE_OPERATOR_OVERRIDES("IfThenElse", "ite")
};

// Holds the same arguments as the Or it negates, and is true only when all of them are false.
class Nor : public NegativeOperator {
public:
    Nor(bool s, const exprs_t& a) : NegativeOperator(NOR, s, a) {}
    BXPR_NEGATIVE_OPERATOR_OVERRIDES("Nor", "~or")
};

// False only when all arguments are true.
class Nand : public NegativeOperator {
public:
    Nand(bool s, const exprs_t& a) : NegativeOperator(NAND, s, a) {}
    BXPR_NEGATIVE_OPERATOR_OVERRIDES("Nand", "~and")
};

// True when an even number of arguments is true, including none at all.
class Xnor : public NegativeOperator {
public:
    Xnor(bool s, const exprs_t& a) : NegativeOperator(XNOR, s, a) {}
    BXPR_NEGATIVE_OPERATOR_OVERRIDES("Xnor", "~xor")
};

// True when the arguments are not all the same, which does not mean pairwise different: 1, 1, 0
// gives 1.
class Unequal : public NegativeOperator {
public:
    Unequal(bool s, const exprs_t& a) : NegativeOperator(NEQ, s, a) {}
    BXPR_NEGATIVE_OPERATOR_OVERRIDES("Unequal", "~eq")
};

// True only for p = 1 and q = 0.
class NotImplies : public NegativeOperator {
public:
    NotImplies(bool s, const expr_t& p, const expr_t& q) : NegativeOperator(NIMPL, s, exprs_t{p, q}) {}
    BXPR_NEGATIVE_OPERATOR_OVERRIDES("NotImplies", "~impl")
};

// Gives the negation of the selected branch: c = 1 and d1 = 1 give 0, whatever d0 is.
class NotIfThenElse : public NegativeOperator {
public:
    NotIfThenElse(bool s, const expr_t& c, const expr_t& d1, const expr_t& d0)
        : NegativeOperator(NITE, s, exprs_t{c, d1, d0}) {}
    BXPR_NEGATIVE_OPERATOR_OVERRIDES("NotIfThenElse", "~ite")
};

#undef BXPR_POSITIVE_OPERATOR_OVERRIDES
#undef BXPR_LATTICE_OPERATOR_OVERRIDES
#undef BXPR_NEGATIVE_OPERATOR_OVERRIDES
#undef BXPR_OPERATOR_BUILD_OVERRIDES
#undef BXPR_OPERATOR_NAMES

// Process-wide constant nodes, made once on first request.
const_t zero();
const_t one();
const_t logical();
const_t illogical();

}  // namespace bxpr

// Expression model: constants, structural queries, rebuilding, negation,
// positive form, substitution and the small conveniences.
#include "bxpr/expr.h"

#include "bxpr/builders.h"
#include "bxpr/checked.h"
#include "bxpr/context.h"

namespace bxpr {

using detail::any_null;
using detail::as_operator;
using detail::inv;

namespace {
// The variable of a complement as its context knows it, or null.
var_t variable_of(const Complement& c) { return std::dynamic_pointer_cast<const Variable>(c.invert()); }
}  // namespace

// The function-local static is built once, even when several threads ask first together. Since
// equality is node identity, everybody must receive this one node.
const_t zero() {
    static const const_t node = std::make_shared<const Zero>();
    return node;
}
const_t one() {
    static const const_t node = std::make_shared<const One>();
    return node;
}
const_t logical() {
    static const const_t node = std::make_shared<const Logical>();
    return node;
}
const_t illogical() {
    static const const_t node = std::make_shared<const Illogical>();
    return node;
}

// An identity leaves the result to the other arguments (a | 0 = a); a dominator settles it alone
// (a | 1 = 1).
expr_t Or::identity() { return zero(); }
expr_t Or::dominator() { return one(); }
expr_t And::identity() { return one(); }
expr_t Xor::identity() { return zero(); }
expr_t And::dominator() { return zero(); }

expr_t Zero::invert() const { return one(); }
expr_t One::invert() const { return zero(); }

// ---- literals -------------------------------------------------------------

Literal::Literal(Kind k, Context* c, std::int32_t i)
    : Atom(k), ctx(c), owner(c ? c->weak_from_this().lock() : std::shared_ptr<Context>{}), id(i) {}

// The opposite literal has the neighbouring id: variable 5 asks for 4, complement 4 asks for 5.
// The lookup goes through the context, so the result is empty when there is no context or the
// variable has been removed from it.
expr_t Variable::invert() const { return ctx ? expr_t(ctx->get_lit(id - 1)) : expr_t{}; }
expr_t Complement::invert() const { return ctx ? expr_t(ctx->get_lit(id + 1)) : expr_t{}; }
lit_t Variable::abs() const { return std::static_pointer_cast<const Literal>(shared_from_this()); }
lit_t Complement::abs() const { return ctx ? ctx->get_lit(id + 1) : lit_t{}; }

void Variable::insert_support_var(var_set_t& s) const {
    s.insert(std::static_pointer_cast<const Variable>(shared_from_this()));
}
// A complement contributes its variable, not itself, so a and ~a add the same set element. Nothing
// is added when the context no longer knows the variable.
void Complement::insert_support_var(var_set_t& s) const {
    if (var_t v = variable_of(*this)) s.insert(v);
}

namespace {
// The image of a variable under a map from variables (a point or a substitution), or the variable itself.
template <class Map>
expr_t substitute_variable(const var_t& v, const Map& m) {
    // The map is keyed by node address, so this finds an entry only for the very same variable
    // node. The context keeps that reliable by returning the held node for an id.
    auto it = m.find(v);
    return it != m.end() ? expr_t(it->second) : expr_t(v);
}
// The complement of the image of a complement's variable, or the complement itself.
template <class Map>
expr_t substitute_complement(const Complement& c, const Map& m) {
    // The map holds variables only, so the complement looks up its variable and negates the image:
    // with x mapped to a & b, ~x becomes Nand(a, b).
    if (var_t v = variable_of(c)) {
        auto it = m.find(v);
        // An empty image stays empty here, and Operator::transform then gives up on the whole
        // rebuild.
        if (it != m.end()) return inv(it->second);
    }
    return c.shared_from_this();
}
}  // namespace

expr_t Variable::restrict_(const point_t& point) const {
    return substitute_variable(std::static_pointer_cast<const Variable>(shared_from_this()), point);
}
expr_t Complement::restrict_(const point_t& point) const { return substitute_complement(*this, point); }
expr_t Variable::compose(const var2expr_t& var2expr) const {
    return substitute_variable(std::static_pointer_cast<const Variable>(shared_from_this()), var2expr);
}
expr_t Complement::compose(const var2expr_t& var2expr) const { return substitute_complement(*this, var2expr); }

// ---- operators: structure ---------------------------------------------------

namespace {
// The work list of the outermost operator destructor running on this thread;
// nested ones hand their arguments to it instead of releasing them.
thread_local exprs_t* pending_release = nullptr;
}  // namespace

// The outermost destructor on a thread owns the work list and drains it. A nested one only hands
// over its arguments and returns, so the call stack stays shallow however deep the expression is.
Operator::~Operator() {
    // The arguments may be taken: const no longer applies to an object under destruction.
    auto& mine = const_cast<exprs_t&>(args);
    if (pending_release) {
        for (auto& a : mine)
            if (a) pending_release->push_back(std::move(a));
        return;
    }
    exprs_t work;
    work.reserve(mine.size());
    for (auto& a : mine)
        if (a) work.push_back(std::move(a));
    pending_release = &work;
    while (!work.empty()) {
        // Taken out of the vector before it is released: the release can append to work, which may
        // move the vector's storage.
        expr_t last = std::move(work.back());
        work.pop_back();
        last.reset();  // an operator freed here appends its arguments to work
    }
    // The list is about to go out of scope. Left set, the pointer would make the next operator
    // destroyed on this thread append to a dead vector.
    pending_release = nullptr;
}

// Recomputed by a recursive walk through the virtual calls, so a derived class may answer
// differently from the stored nesting(). An operator without arguments has depth 1.
std::uint32_t Operator::depth() const {
    std::uint32_t d = 0;
    for (const auto& a : args) d = std::max(d, a->depth());
    return d + 1;
}

// A shared argument counts once per occurrence: with n = a & b of size 3, n | n has size 1 + 3 + 3
// = 7.
std::uint32_t Operator::size() const {
    std::uint32_t s = 1;
    for (const auto& a : args) s += a->size();
    return s;
}

// Holds for an operator without arguments; a constant argument makes it false, because constants
// are not literals.
bool Operator::is_clause() const {
    for (const auto& a : args)
        if (!a->is_literal()) return false;
    return true;
}

// Each argument must be a literal or an Or of literals: a & (b | c) passes, a & (b & c) does not,
// since nested Ands are not flattened here. The class is checked as well as the kind, because
// is_clause needs a real Operator.
bool And::is_cnf() const {
    for (const auto& a : args) {
        if (a->is_literal()) continue;
        const Operator* o = a->kind == OR ? as_operator(*a) : nullptr;
        if (o && o->is_clause()) continue;
        return false;
    }
    return true;
}

// Mirror image of And::is_cnf: a | (b & c) passes, a | (b | c) does not.
bool Or::is_dnf() const {
    for (const auto& a : args) {
        if (a->is_literal()) continue;
        const Operator* o = a->kind == AND ? as_operator(*a) : nullptr;
        if (o && o->is_clause()) continue;
        return false;
    }
    return true;
}

// Common engine of to_posop, compose and restrict_. Calls f once per argument in order, and
// returns this very node when every result is the same pointer, which preserves sharing and the
// simple flag.
expr_t Operator::transform(std::function<expr_t(const expr_t&)> f) const {
    exprs_t out(args.size());
    bool changed = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        out[i] = f(args[i]);
        // Compares addresses, not structure: an equal-looking but newly built argument counts as a
        // change.
        if (out[i] != args[i]) changed = true;
    }
    // Must come before _make, so that no node is built over a missing argument.
    if (any_null(out)) return {};
    if (changed) return _make(out);
    return shared_from_this();
}

// Relies on the flag given at construction: a node marked simple is returned as it is, without
// looking at its arguments.
expr_t Operator::simplify() const {
    if (simple) return shared_from_this();
    return _simplify();
}

// Rebuilt nodes start with simple false, because new arguments may allow reductions the old ones
// did not.
expr_t Or::_make(const exprs_t& a) const { return std::make_shared<const Or>(false, a); }
expr_t Nor::_make(const exprs_t& a) const { return std::make_shared<const Nor>(false, a); }
expr_t And::_make(const exprs_t& a) const { return std::make_shared<const And>(false, a); }
expr_t Nand::_make(const exprs_t& a) const { return std::make_shared<const Nand>(false, a); }
expr_t Xor::_make(const exprs_t& a) const { return std::make_shared<const Xor>(false, a); }
expr_t Xnor::_make(const exprs_t& a) const { return std::make_shared<const Xnor>(false, a); }
expr_t Equal::_make(const exprs_t& a) const { return std::make_shared<const Equal>(false, a); }
expr_t Unequal::_make(const exprs_t& a) const { return std::make_shared<const Unequal>(false, a); }
// The fixed-arity classes index the vector directly, so it must hold two elements here and three
// for the if-then-else pair. transform meets this by keeping the argument count.
expr_t Implies::_make(const exprs_t& a) const { return std::make_shared<const Implies>(false, a[0], a[1]); }
expr_t NotImplies::_make(const exprs_t& a) const {
    return std::make_shared<const NotImplies>(false, a[0], a[1]);
}
expr_t IfThenElse::_make(const exprs_t& a) const {
    return std::make_shared<const IfThenElse>(false, a[0], a[1], a[2]);
}
expr_t NotIfThenElse::_make(const exprs_t& a) const {
    return std::make_shared<const NotIfThenElse>(false, a[0], a[1], a[2]);
}

// ---- negation ---------------------------------------------------------------

expr_t Or::invert() const { return std::make_shared<const Nor>(simple, args); }
// Negation swaps the class and keeps the arguments, without descending into them. The simple flag
// is carried over too, so the negated node is not simplified again.
expr_t Nor::invert() const { return std::make_shared<const Or>(simple, args); }
expr_t And::invert() const { return std::make_shared<const Nand>(simple, args); }
expr_t Nand::invert() const { return std::make_shared<const And>(simple, args); }
expr_t Xor::invert() const { return std::make_shared<const Xnor>(simple, args); }
expr_t Xnor::invert() const { return std::make_shared<const Xor>(simple, args); }
expr_t Equal::invert() const { return std::make_shared<const Unequal>(simple, args); }
expr_t Unequal::invert() const { return std::make_shared<const Equal>(simple, args); }
expr_t Implies::invert() const { return std::make_shared<const NotImplies>(simple, args[0], args[1]); }
expr_t NotImplies::invert() const { return std::make_shared<const Implies>(simple, args[0], args[1]); }
expr_t IfThenElse::invert() const {
    return std::make_shared<const NotIfThenElse>(simple, args[0], args[1], args[2]);
}
expr_t NotIfThenElse::invert() const {
    return std::make_shared<const IfThenElse>(simple, args[0], args[1], args[2]);
}

// ---- positive form ----------------------------------------------------------

namespace {
expr_t posop(const expr_t& e) { return e->to_posop(); }
// Negates before converting, so the negation is pushed down: for an argument ~(a | b) it yields
// the positive form of a | b.
expr_t posop_not(const expr_t& e) {
    expr_t n = e->invert();
    return n ? n->to_posop() : n;
}
// Keeps failed elements as empty entries, so positions still match the arguments; callers test
// with any_null before building.
exprs_t all_posop_not(const exprs_t& xs) {
    exprs_t out;
    out.reserve(xs.size());
    for (const auto& x : xs) out.push_back(posop_not(x));
    return out;
}
exprs_t all_posop(const exprs_t& xs) {
    exprs_t out;
    out.reserve(xs.size());
    for (const auto& x : xs) out.push_back(posop(x));
    return out;
}
}  // namespace

// The class is already positive, so only the arguments are converted, and the node itself comes
// back when none of them changes.
expr_t Or::to_posop() const { return transform(posop); }
expr_t And::to_posop() const { return transform(posop); }
expr_t Xor::to_posop() const { return transform(posop); }
expr_t Equal::to_posop() const { return transform(posop); }
expr_t IfThenElse::to_posop() const { return transform(posop); }
// De Morgan: ~(a | b) becomes ~a & ~b. The result is not simplified.
expr_t Nor::to_posop() const {
    exprs_t xs = all_posop_not(args);
    return any_null(xs) ? expr_t{} : and_(xs);
}
// De Morgan: ~(a & b) becomes ~a | ~b.
expr_t Nand::to_posop() const {
    exprs_t xs = all_posop_not(args);
    return any_null(xs) ? expr_t{} : or_(xs);
}

expr_t Xnor::to_posop() const {
    // With no argument the node is the constant One.
    if (args.empty()) return one();
    exprs_t xs;
    xs.reserve(args.size());
    // Negating exactly one argument flips the parity, so ~(a ^ b ^ c) becomes ~a ^ b ^ c.
    xs.push_back(posop_not(args[0]));
    for (std::size_t i = 1; i < args.size(); ++i) xs.push_back(posop(args[i]));
    return any_null(xs) ? expr_t{} : xor_(xs);
}

expr_t Unequal::to_posop() const {
    // Fewer than two arguments: all arguments are trivially equal, so the node is Zero.
    if (args.size() < 2) return zero();
    // For two arguments, differing means that one equals the negation of the other: ~(a == b)
    // becomes ~a == b.
    if (args.size() == 2) {
        expr_t a0 = posop_not(args[0]);
        expr_t a1 = posop(args[1]);
        if (!a0 || !a1) return {};
        return eq(exprs_t{a0, a1});
    }
    // For three or more, not all equal means that at least one is false and at least one is true:
    // (~a | ~b | ~c) & (a | b | c). Negating one argument would be wrong here: for a = b = 1 and c
    // = 0, Equal(~a, b, c) is 0 although the arguments differ.
    exprs_t ns = all_posop_not(args);
    exprs_t ps = all_posop(args);
    if (any_null(ns) || any_null(ps)) return {};
    return or_(ns) & or_(ps);
}

// An implication fails only when p holds and q does not: ~(p => q) becomes p & ~q.
expr_t NotImplies::to_posop() const {
    expr_t p = posop(args[0]);
    expr_t q = posop_not(args[1]);
    if (!p || !q) return {};
    return p & q;
}
// Rewrites p => q as ~p | q.
expr_t Implies::to_posop() const {
    expr_t p = posop_not(args[0]);
    expr_t q = posop(args[1]);
    if (!p || !q) return {};
    return p | q;
}
// The selector stays as it is and both branches are negated: ~(s ? d1 : d0) becomes s ? ~d1 : ~d0.
expr_t NotIfThenElse::to_posop() const {
    expr_t s = posop(args[0]);
    expr_t d1 = posop_not(args[1]);
    expr_t d0 = posop_not(args[2]);
    if (!s || !d1 || !d0) return {};
    return std::make_shared<const IfThenElse>(false, s, d1, d0);
}

// ---- restriction and composition -------------------------------------------

expr_t Operator::restrict_(const point_t& point) const {
    // The arguments are restricted first, each nested operator simplifying its own result, and
    // then this level is simplified. An empty transform result is passed on.
    expr_t t = transform([&](const expr_t& a) { return a->restrict_(point); });
    return t ? t->simplify() : t;
}
// Unlike restrict_, the result is left unsimplified. Replacements are not searched again, so
// mapping a to b and b to a swaps the two.
expr_t Operator::compose(const var2expr_t& var2expr) const {
    return transform([&](const expr_t& a) { return a->compose(var2expr); });
}

// ---- conveniences -----------------------------------------------------------

bool BaseExpr::equiv(const expr_t& other) const {
    if (!other) return false;
    expr_t self = shared_from_this();
    // An exclusive or without a simplified form proves nothing.
    expr_t s = (self ^ other)->simplify();
    // The two agree under every assignment exactly when no assignment makes their exclusive or
    // true.
    return s && !s->_sat().first;
}
expr_t BaseExpr::to_nnf() const {
    // The order matters: to_posop works on the result of to_latop, and simplification comes last
    // because to_posop builds unsimplified nodes. An empty step ends the chain with an empty
    // result.
    expr_t l = to_latop();
    expr_t p = l ? l->to_posop() : l;
    return p ? p->simplify() : p;
}
expr_t BaseExpr::not_() const { return invert(); }
expr_t BaseExpr::operator|(const expr_t& other) const { return or_(exprs_t{shared_from_this(), other}); }
expr_t BaseExpr::operator&(const expr_t& other) const { return and_(exprs_t{shared_from_this(), other}); }
expr_t BaseExpr::operator^(const expr_t& other) const { return xor_(exprs_t{shared_from_this(), other}); }

}  // namespace bxpr

// Tseitin transformation: an equisatisfiable CNF over auxiliary variables.
#include "bxpr/builders.h"
#include "bxpr/checked.h"
#include "bxpr/context.h"
#include "framework/platform/system_info.h"

#include <new>

namespace bxpr {

namespace detail {

void check_expansion_fits(std::uint64_t clauses, std::size_t width) {
    // A clause of w literals costs about 100 bytes a literal on its way to the
    // solver (partial clauses, the clause node, its simplified copy, the solver's
    // own copy; 104 measured on a parity expansion of 20 arguments), counted
    // here with some room.
    constexpr std::uint64_t kBytesPerLiteral = 128;
    static const std::uint64_t memory = zk::user_and_system_info::get_physical_memory_size();
    if (memory == 0 || width == 0) return;
    const std::uint64_t per_clause = static_cast<std::uint64_t>(width) * kBytesPerLiteral;
    if (clauses > memory / per_clause) throw std::bad_alloc();
}

}  // namespace detail

// Pre:  this is an operator; ctx receives the auxiliary variables.
// Post: the result is this node when it already is CNF; otherwise the
//       simplified And of the root's auxiliary literal and the clauses of every
//       definition, in definition (post-) order. Auxiliary names that the
//       context already holds (an earlier call, a user variable) are skipped,
//       so results of several calls on one context can be conjoined. Empty
//       when a definition has no clauses (an operator without a rebuild).
expr_t Operator::tseytin(Context& ctx, const std::string& auxvarname) const {
    if (is_cnf()) return shared_from_this();
    std::uint32_t index = 0;
    defs_t defs;
    expr_t x0 = define_aux(ctx, auxvarname, index, defs);
    exprs_t list;
    list.reserve(defs.size() + 1);
    list.push_back(x0);
    for (const auto& [x, op] : defs) {
        const Operator* o = op ? detail::as_operator(*op) : nullptr;
        expr_t clauses = o ? o->_tseytin(x) : expr_t{};
        if (!clauses) return {};
        list.push_back(clauses);
    }
    return and_(list)->simplify();
}

expr_t Operator::find_subop(bool& found, Context& ctx, const std::string& auxvarname, std::uint32_t& index,
                            defs_t& defs) const {
    found = true;
    return define_aux(ctx, auxvarname, index, defs);
}

expr_t Operator::define_aux(Context& ctx, const std::string& auxvarname, std::uint32_t& index,
                            defs_t& defs) const {
    std::string name;
    do {
        const std::uint32_t i = index;
        index = i + 1;
        name = auxvarname + "_" + std::to_string(i);
    } while (ctx.has_var(name));
    expr_t x = ctx.get_var(name);
    expr_t op = replace_subops(ctx, auxvarname, index, defs);
    defs.emplace_back(x, op);
    return x;
}

expr_t Operator::replace_subops(Context& ctx, const std::string& auxvarname, std::uint32_t& index,
                                defs_t& defs) const {
    exprs_t new_args(args.size());
    bool found = false;
    for (std::size_t k = 0; k < args.size(); ++k)
        new_args[k] = args[k]->find_subop(found, ctx, auxvarname, index, defs);
    if (found) return _make(new_args);
    return shared_from_this();
}

namespace {

expr_t clause3(const expr_t& l1, const expr_t& l2, const expr_t& l3) { return (l1 | l2) | l3; }

expr_t done(const exprs_t& clauses) { return and_(clauses)->simplify(); }

expr_t lattice_def(const expr_t& first_lit, bool negate_each, const expr_t& last_lit, bool negate_last,
                   const exprs_t& args) {
    exprs_t clauses;
    clauses.reserve(args.size() + 1);
    for (const auto& a : args) clauses.push_back(first_lit | (negate_each ? a->invert() : a));
    exprs_t big;
    big.reserve(args.size() + 1);
    big.push_back(last_lit);
    for (const auto& a : args) big.push_back(negate_last ? a->invert() : a);
    clauses.push_back(or_(big));
    return done(clauses);
}

expr_t equal_def(const expr_t& outer, const expr_t& pair_lit, const exprs_t& args) {
    exprs_t clauses;
    exprs_t pos{outer}, neg{outer};
    for (const auto& a : args) {
        pos.push_back(a);
        neg.push_back(a->invert());
    }
    clauses.push_back(or_(pos));
    clauses.push_back(or_(neg));
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        for (std::size_t j = i + 1; j < args.size(); ++j) {
            clauses.push_back(clause3(pair_lit, args[i]->invert(), args[j]));
            clauses.push_back(clause3(pair_lit, args[i], args[j]->invert()));
        }
    return done(clauses);
}

expr_t parity_def(const expr_t& start, const exprs_t& args) {
    // 2^n clauses of n + 1 literals each.
    if (args.size() >= 64) throw std::bad_alloc();
    detail::check_expansion_fits(std::uint64_t{1} << args.size(), args.size() + 1);
    std::vector<exprs_t> partial{exprs_t{start}};
    for (const auto& a : args) {
        std::vector<exprs_t> next;
        next.reserve(partial.size() * 2);
        for (auto it = partial.rbegin(); it != partial.rend(); ++it) {
            exprs_t c1 = *it;
            c1.push_back(a);
            exprs_t c2 = *it;
            c2[0] = c2[0]->invert();
            c2.push_back(a->invert());
            next.push_back(std::move(c1));
            next.push_back(std::move(c2));
        }
        partial.swap(next);
    }
    exprs_t clauses;
    clauses.reserve(partial.size());
    for (auto it = partial.rbegin(); it != partial.rend(); ++it) clauses.push_back(or_(*it));
    return done(clauses);
}

}  // namespace

expr_t Or::_tseytin(const expr_t& x) const { return lattice_def(x, true, x->invert(), false, args); }
expr_t Nor::_tseytin(const expr_t& x) const { return lattice_def(x->invert(), true, x, false, args); }
expr_t And::_tseytin(const expr_t& x) const { return lattice_def(x->invert(), false, x, true, args); }
expr_t Nand::_tseytin(const expr_t& x) const { return lattice_def(x, false, x->invert(), true, args); }
expr_t Equal::_tseytin(const expr_t& x) const { return equal_def(x, x->invert(), args); }
expr_t Unequal::_tseytin(const expr_t& x) const { return equal_def(x->invert(), x, args); }
expr_t Xor::_tseytin(const expr_t& x) const { return parity_def(x->invert(), args); }
expr_t Xnor::_tseytin(const expr_t& x) const { return parity_def(x, args); }

expr_t Implies::_tseytin(const expr_t& x) const {
    const expr_t &p = args[0], &q = args[1];
    expr_t nx = x->invert();
    return done(exprs_t{x | p, x | q->invert(), clause3(nx, p->invert(), q)});
}
expr_t NotImplies::_tseytin(const expr_t& x) const {
    const expr_t &p = args[0], &q = args[1];
    expr_t nx = x->invert();
    return done(exprs_t{nx | p, nx | q->invert(), clause3(x, p->invert(), q)});
}
expr_t IfThenElse::_tseytin(const expr_t& x) const {
    const expr_t &s = args[0], &d1 = args[1], &d0 = args[2];
    expr_t nx = x->invert();
    return done(exprs_t{clause3(x, s->invert(), d1->invert()), clause3(x, s, d0->invert()),
                        clause3(nx, s->invert(), d1), clause3(nx, s, d0), clause3(nx, d1, d0)});
}
expr_t NotIfThenElse::_tseytin(const expr_t& x) const {
    const expr_t &s = args[0], &d1 = args[1], &d0 = args[2];
    expr_t nx = x->invert();
    return done(exprs_t{clause3(nx, s->invert(), d1->invert()), clause3(nx, s, d0->invert()),
                        clause3(x, s->invert(), d1), clause3(x, s, d0), clause3(x, d1, d0)});
}

}  // namespace bxpr

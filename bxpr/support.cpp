// Shannon expansion and the combinations of all cofactors.
#include "bxpr/builders.h"
#include "bxpr/checked.h"
#include "bxpr/iterators.h"
#include "bxpr/normal_form.h"

namespace bxpr {

namespace {
exprs_t cofactors(const expr_t& f, const vars_t& xs) {
    exprs_t out;
    // Each cofactor is charged |xs| + 1 steps, so a poll installed by the caller can end the loop
    // by an exception.
    for (cf_iter it(f, xs), end; it != end; it.next()) {
        conversion_step(xs.size() + 1);  // 2^|xs| cofactors: the caller may give up
        out.push_back(it.get_value());
    }
    return out;
}
// The simplified combination of the cofactors, or empty when one has no result.
expr_t combine(expr_t (*build)(const exprs_t&), const exprs_t& cfs) {
    if (detail::any_null(cfs)) return {};
    return build(cfs)->simplify();
}
}  // namespace

// Builds the Or of one term per assignment of xs. For xs = {a} this is (~a & f with a = 0) | (a &
// f with a = 1).
expr_t BaseExpr::expand(const vars_t& xs) const {
    expr_t f = shared_from_this();
    exprs_t terms;
    points_iter pit(xs);
    terms_iter tit(xs);
    expr_t cf = f->restrict_(pit.get_value());
    for (points_iter end; pit != end;) {
        conversion_step(xs.size() + 1);
        exprs_t t = tit.get_value();
        t.push_back(cf);
        // One missing literal or cofactor makes the entire expansion empty.
        if (detail::any_null(t)) return {};
        terms.push_back(and_(t));
        // Both iterators must advance together, since the literals in `tit` have to describe the
        // point that `pit` applies to f.
        pit.next();
        tit.next();
        cf = f->restrict_(pit.get_value());
    }
    return or_(terms);
}

// For f = a & b and xs = {a} the cofactors are 0 and b: smoothing gives b, consensus 0 and
// derivative b.
expr_t BaseExpr::smoothing(const vars_t& xs) const { return combine(or_, cofactors(shared_from_this(), xs)); }
expr_t BaseExpr::consensus(const vars_t& xs) const { return combine(and_, cofactors(shared_from_this(), xs)); }
expr_t BaseExpr::derivative(const vars_t& xs) const { return combine(xor_, cofactors(shared_from_this(), xs)); }

expr_t BaseExpr::restrict2(const vars_t& xs, const std::vector<const_t>& cs) const {
    // Surplus entries of the longer list are ignored. If a variable occurs twice, emplace keeps
    // its first value.
    const std::size_t m = std::min(xs.size(), cs.size());
    point_t p;
    for (std::size_t i = 0; i < m; ++i) p.emplace(xs[i], cs[i]);
    return restrict_(p);
}

}  // namespace bxpr

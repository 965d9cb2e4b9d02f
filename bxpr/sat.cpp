/*
 * Decides satisfiability by turning an operator into CNF with tseytin, loading the clauses into a
 * glu::Solver through load_cnf and translating the model back into a point over the expression's
 * variables. Constants and literals skip the solver, because their answer is known at once. A
 * one-off query uses a local solver and context, while sat_iter keeps both alive and adds a
 * blocking clause after each solution so that the next run must find a different one. Auxiliary
 * variables are told apart by the address of the context that owns them, and they stay out of the
 * reported points.
 */
#include "bxpr/sat.h"

#include "bxpr/builders.h"
#include "bxpr/checked.h"

#include <stdexcept>

namespace bxpr {

namespace {

// Solver literal code of an expression literal, through the variable numbering.
glu::lit_t lit_code(const std::map<const BaseExpr*, glu::lit_t>& codes, const expr_t& l) {
    // The search goes by node address, not by name: a literal is found only if the clause holds
    // the very node that support() or invert() returned in load_cnf.
    auto it = codes.find(l.get());
    if (it == codes.end()) throw std::invalid_argument("bxpr::load_cnf: literal without a registered variable");
    return it->second;
}

[[noreturn]] void not_cnf() { throw std::invalid_argument("bxpr::load_cnf: expression is not in conjunctive normal form"); }

void add_clause_of(glu::Solver& solver, const std::map<const BaseExpr*, glu::lit_t>& codes, const expr_t& c) {
    // The solver's own buffer is reused for each clause, so it still holds the previous clause's
    // literals until it is cleared.
    auto& buf = solver.lit_buffer;
    buf.clear();
    if (c->is_literal()) {
        buf.push_back(lit_code(codes, c));
    } else if (c->kind == BaseExpr::OR) {
        const Operator* o = detail::as_operator(*c);
        if (!o) not_cnf();
        for (const auto& a : o->args) {
            if (a->is_literal()) {
                buf.push_back(lit_code(codes, a));
            } else if (a->kind == BaseExpr::ONE) {
                return;  // satisfied clause
            } else if (!a->is_constant()) {
                not_cnf();
            }
            // Zero and the unknown constants add no literal.
        }
    } else if (c->kind == BaseExpr::ONE) {
        return;
    } else if (!c->is_constant()) {
        not_cnf();
    }
    // Zero, Logical and Illogical leave the clause empty: unsatisfiable.
    solver.add_clause(buf);
}

}  // namespace

// Variable number i takes code 2i for the plain literal and 2i + 1 for its complement: with
// support a, b the codes are a = 0, ~a = 1, b = 2, ~b = 3. Numbering starts at 0, so the solver
// must have no variables yet, and `map` should be empty because emplace keeps an existing entry.
void load_cnf(index_map_t& map, glu::Solver& solver, const expr_t& cnf) {
    if (!cnf) throw std::invalid_argument("bxpr::load_cnf: empty expression");
    const var_set_t s = cnf->support();
    std::map<const BaseExpr*, glu::lit_t> codes;
    int i = 0;
    for (const auto& x : s) {
        codes[x.get()] = 2 * i;
        expr_t nx = x->invert();
        if (nx) codes[nx.get()] = 2 * i + 1;
        map.emplace(i, x);
        ++i;
    }
    // Variables are created before any clause is added, since the literal codes in the clauses
    // refer to them by index.
    for (std::size_t k = 0; k < s.size(); ++k) solver.add_variable(true, true);
    // Only an And is split into clauses. Anything else is a single clause: One adds nothing, and
    // Zero adds the empty clause.
    if (cnf->kind == BaseExpr::AND) {
        const Operator* o = detail::as_operator(*cnf);
        if (!o) not_cnf();
        for (const auto& a : o->args) add_clause_of(solver, codes, a);
    } else {
        add_clause_of(solver, codes, cnf);
    }
}

// ---- _sat -------------------------------------------------------------------

sat_result_t One::_sat() const { return {true, point_t{}}; }

sat_result_t Variable::_sat() const {
    return {true, point_t{{std::static_pointer_cast<const Variable>(shared_from_this()), one()}}};
}

sat_result_t Complement::_sat() const {
    var_t v = std::dynamic_pointer_cast<const Variable>(invert());
    // Without a variable to assign, the answer is still satisfiable, with an empty point.
    if (!v) return {true, point_t{}};
    return {true, point_t{{v, zero()}}};
}

sat_result_t Operator::_sat() const {
    glu::Solver solver;
    Context ctx;
    // The context is local to this call, which is what lets the loop below recognise auxiliary
    // variables by comparing `v->ctx` with its address.
    expr_t cnf = tseytin(ctx, "a");
    if (!cnf) return {false, std::nullopt};
    index_map_t map;
    load_cnf(map, solver, cnf);
    solver.conflict_budget = -1;
    solver.propagation_budget = -1;
    glu::lbool_t out = glu::l_undef;
    solver.solve(out);
    if (out != glu::l_true) return {false, std::nullopt};
    point_t sol;
    // load_cnf entered each solver variable in `map`, so at() finds an entry for every index. A
    // variable the model leaves undefined is omitted from the point.
    for (int i = 0; i < solver.num_vars(); ++i) {
        const var_t& v = map.at(i);
        if (v->ctx == &ctx) continue;
        const glu::lbool_t m = solver.model[static_cast<std::size_t>(i)];
        if (m == glu::l_true)
            sol[v] = one();
        else if (m == glu::l_false)
            sol[v] = zero();
    }
    return {true, std::move(sol)};
}

sat_result_t BaseExpr::sat() const {
    // Simplifying first lets expressions that fold to a constant or a literal reach the overrides
    // that need no solver.
    expr_t s = simplify();
    if (!s) return {false, std::nullopt};
    return s->_sat();
}

// ---- sat_iter -----------------------------------------------------------------

sat_iter::sat_iter() : solver(std::make_shared<glu::Solver>()) {}

// Delegates to the default constructor first, because the operator version of sat_iter_init loads
// clauses into the solver created there. `e` must not be empty.
sat_iter::sat_iter(const expr_t& e) : sat_iter() { e->sat_iter_init(*this); }

void Unknown::sat_iter_init(sat_iter& it) const {
    it.single_shot = false;
    it.has_solution = false;
}
void Zero::sat_iter_init(sat_iter& it) const {
    it.single_shot = false;
    it.has_solution = false;
}
void One::sat_iter_init(sat_iter& it) const {
    it.single_shot = true;
    // The solution of One is the empty point, so only has_solution distinguishes it from Zero.
    it.has_solution = true;
    it.solution.clear();
}
void Variable::sat_iter_init(sat_iter& it) const {
    it.single_shot = true;
    it.has_solution = true;
    it.solution = point_t{{std::static_pointer_cast<const Variable>(shared_from_this()), one()}};
}
void Complement::sat_iter_init(sat_iter& it) const {
    it.single_shot = true;
    it.has_solution = true;
    it.solution.clear();
    if (var_t v = std::dynamic_pointer_cast<const Variable>(invert())) it.solution[v] = zero();
}
void Operator::sat_iter_init(sat_iter& it) const {
    it.single_shot = false;
    expr_t cnf = tseytin(it.context, "a");
    if (!cnf) {
        it.has_solution = false;
        return;
    }
    load_cnf(it.index_map, *it.solver, cnf);
    // The first solution is searched for during construction, so a new iterator already stands on
    // a solution or at its end.
    it.solver_step();
}

void sat_iter::solver_step() {
    solver->conflict_budget = -1;
    solver->propagation_budget = -1;
    glu::lbool_t out = glu::l_undef;
    solver->solve(out);
    // Without budgets only an interruption leaves the answer open: the
    // iterator then stays where it was, and the next step searches again.
    if (out == glu::l_undef) return;
    solution.clear();
    has_solution = out == glu::l_true;
    if (!has_solution) return;
    std::vector<glu::lit_t>& block = solver->lit_buffer;
    block.clear();
    // The block collects the opposite of each assigned literal. For variable 0 true and variable 1
    // false it becomes the codes 1 and 2, a clause that fails only for this same assignment.
    for (int i = 0; i < solver->num_vars(); ++i) {
        auto found = index_map.find(i);
        if (found == index_map.end()) continue;
        const var_t& v = found->second;
        // Auxiliary variables stay out of the blocking clause too; otherwise the same point could
        // come back with only an auxiliary value changed.
        if (v->ctx == &context) continue;
        const glu::lbool_t m = solver->model[static_cast<std::size_t>(i)];
        if (m == glu::l_false) {
            solution[v] = zero();
            block.push_back(2 * i);
        } else if (m == glu::l_true) {
            solution[v] = one();
            block.push_back(2 * i + 1);
        }
    }
    // If no variable of the expression was assigned, the block is empty and therefore
    // unsatisfiable, which ends the enumeration at the next step.
    solver->add_clause(block);
}

// A finished iterator stays finished: an iterator with nothing loaded (the
// end marker, a constant without solutions) must not report the empty point.
void sat_iter::next() {
    if (!has_solution) return;
    if (single_shot) {
        has_solution = false;
        solution.clear();
        return;
    }
    solver_step();
}

}  // namespace bxpr

/*
 * Translates plain literal codes into solver literals and hands clauses, assumptions and budgets
 * to one gs_solver, next to a factory function that builds a configured solver. Codes pass through
 * ensure_var first, so clauses and assumptions may name variables that do not exist yet. A limited
 * solve turns relative budgets into absolute ones from the solver's running counters; the
 * time-based solve derives the relative budgets from those counters and the timer, then takes the
 * same path.
 */
#include "sat/glcs/solver_wrapper.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sat/glcs/solver_factory.h"

namespace glcs {

std::shared_ptr<i_solver> create_solver(const std::string& name) {
    auto s = std::make_shared<gs_solver>(name.empty() ? std::string("glu_solver") : name);
    s->configure();
    return s;
}

namespace {
// The negated test also sends NaN to 0. The limit 9.2e18 lies just under 2^63 (about 9.223e18), so
// the cast stays in range.
std::int64_t to_budget(double v) {
    if (!(v > 0)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v);
}
// The solver's count plus the relative budget, a negative one included (a
// result below the count is a budget spent already; below 0, no budget).
std::int64_t add_budget(std::uint64_t count, std::int64_t rel) {
    // Clamping the count keeps base at 0 or above, so a negative rel cannot underflow and the
    // overflow test needs to cover positive values alone. Count 500 with rel -1 gives 499.
    std::uint64_t c = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    std::int64_t base = static_cast<std::int64_t>(c);
    if (rel > 0 && rel > std::numeric_limits<std::int64_t>::max() - base) return std::numeric_limits<std::int64_t>::max();
    return base + rel;
}
}  // namespace

solver_wrapper::solver_wrapper(const std::string& name) : solver(std::make_shared<gs_solver>(name)) {}

void solver_wrapper::ensure_var(int code) {
    // Variables are numbered without gaps, so those in between are created too: code 7 is variable
    // 3, which takes four calls when max_var_ is -1.
    while (max_var_ < (code >> 1)) {
        solver->create_var(true, true);
        ++max_var_;
    }
}

void solver_wrapper::import_literals(const std::vector<int>& codes, std::vector<Lit>& out) {
    if (out.capacity() < codes.size()) out.reserve(codes.size());
    for (int c : codes) {
        ensure_var(c);
        out.push_back(toLit(c));
    }
}

void solver_wrapper::add_clause(const std::vector<int>& codes) {
    for (int c : codes) ensure_var(c);
    switch (codes.size()) {
        case 1: solver->add_clause(toLit(codes[0])); break;
        case 2: solver->add_clause(toLit(codes[0]), toLit(codes[1])); break;
        case 3: solver->add_clause(toLit(codes[0]), toLit(codes[1]), toLit(codes[2])); break;
        default: {
            std::vector<Lit> lits;
            import_literals(codes, lits);
            solver->add_input_clause(lits);
        }
    }
}

bool solver_wrapper::add_unit(int code) {
    ensure_var(code);
    return solver->add_clause(toLit(code));
}

bool solver_wrapper::add_binary(int a, int b) {
    ensure_var(std::max(a, b));
    return solver->add_clause(toLit(a), toLit(b));
}

zk::result_status solver_wrapper::solve_limited(const std::vector<int>& assumptions, std::int64_t propagation_budget,
                                                std::int64_t conflict_budget) {
    std::vector<Lit> as;
    import_literals(assumptions, as);
    solver->set_conflict_budget_abs(add_budget(solver->conflicts(), conflict_budget));
    solver->set_propagation_budget_abs(add_budget(solver->propagations(), propagation_budget));
    timer_.start();
    zk::result_status r = solver->solve_limited(as, true, false);
    timer_.stop();
    if (r == zk::result_status::sat) ++sat_count_;
    else if (r == zk::result_status::unsat) ++unsat_count_;
    else if (r == zk::result_status::timeout) ++timeout_count_;
    return r;
}

zk::result_status solver_wrapper::solve_with_time_budget(const std::vector<int>& assumptions, double seconds) {
    double e = timer_.elapsed_seconds();
    // Up to 20 seconds the whole time is aimed for, above that half of it plus 10: 60 gives 40.
    // The 0.01 keeps the divisor above zero when no time has been measured.
    double factor = std::min(0.5 * seconds + 10.0, seconds) / (e + 0.01);
    // The added 10000 gives a fresh solver something to scale: with 0 propagations, 0 elapsed and
    // 10 seconds, the factor is 1000 and the budget 10000000.
    std::int64_t props = to_budget(static_cast<double>(solver->propagations() + 10000) * factor);
    std::int64_t confl = to_budget(static_cast<double>(solver->conflicts() + 100) * factor - 1.0);
    return solve_limited(assumptions, props, confl);
}

bool solver_wrapper::propagate_implied(const std::vector<int>& assumptions, std::vector<int>& implied,
                                       int phase_saving) {
    std::vector<Lit> as;
    import_literals(assumptions, as);
    std::vector<Lit> out;
    bool r = solver->propagate_implied(as, out, phase_saving);
    implied.resize(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) implied[i] = toInt(out[i]);
    return r;
}

bool solver_wrapper::propagate_check(const std::vector<int>& assumptions, int phase_saving) {
    std::vector<Lit> as;
    import_literals(assumptions, as);
    return solver->propagate_check(as, phase_saving);
}

}  // namespace glcs

// Upper bounds: an assumption search over the soft literals with the SAT
// oracle, an improving local-search run and random-start runs (findModel),
// and label hardening (letter H), which fixes soft literals heavier than the
// bound found.
#include <cmath>

#include "maxsat/mxpr/local_search.h"
#include "maxsat/mxpr/pass_frame.h"
#include "sat/glcs/solver_wrapper.h"

namespace mxpr {

namespace {
// Stands for no model found; as the largest value it loses to a real cost in the comparisons
// below.
constexpr std::uint64_t no_cost = ~std::uint64_t{0};
bool answered(zk::result_status r) { return r == zk::result_status::sat || r == zk::result_status::unsat; }
// Budgets from a time allowance, as the wrapper's time-budget solve derives them.
zk::result_status solve_for(glcs::solver_wrapper& w, const std::vector<int>& assumptions, double seconds) {
    return w.solve_with_time_budget(assumptions, seconds);
}
}  // namespace

std::shared_ptr<glcs::solver_wrapper> Preprocessor::makeRedSolver() const {
    auto w = std::make_shared<glcs::solver_wrapper>("RedundancyChk");
    w->solver->configure();
    return w;
}

// The low 16 bits of a label mask belong to the positive literal and the high 16 to the negative
// one, one bit per objective. A mask of 0x10000 makes the negative literal soft for objective 0.
bool Preprocessor::isSoftLiteral(int lit) const {
    const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(lit_var(lit))];
    return is_negative(lit) ? (m >> 16) != 0 : (m & 0xFFFFu) != 0;
}

bool Preprocessor::isHardLabelLiteral(int lit) const { return isSoftLiteral(lit_neg(lit)); }

std::vector<bool> Preprocessor::solverModel() const {
    std::vector<bool> m;
    const auto& values = satSolver->solver->model_values();
    m.resize(values.size());
    for (std::size_t v = 0; v < values.size(); ++v) m[v] = values[v] == glcs::l_True;
    return m;
}

// Prices m by the first objective's weights. Hard clauses are not checked, so m has to satisfy
// them already, or a wrong bestModel would be kept. The first result leaves out the weight no
// model can avoid, namely that removed earlier and that of empty soft clauses, which lets callers
// compare it with sums over labels.
std::pair<std::uint64_t, std::uint64_t> Preprocessor::evaluateModel(const std::vector<bool>& m) {
    std::uint64_t base = trace.removedWeight.empty() ? 0 : trace.removedWeight.front(), soft = 0;
    for (std::size_t c = 0; c < instance.clauses.size(); ++c) {
        const Clause& cl = instance.clauses[c];
        if (instance.removed[c] || !cl.isSoft()) continue;
        bool sat = false;
        for (int l : cl.lits) {
            const auto v = static_cast<std::size_t>(lit_var(l));
            const bool value = v < m.size() && m[v];
            if (value != is_negative(l)) {
                sat = true;
                break;
            }
        }
        if (sat) continue;
        const std::uint64_t w = cl.weights.empty() ? 0 : cl.weights.front();
        if (cl.lits.empty()) base += w;
        else soft += w;
    }
    const std::uint64_t total = base + soft;
    if (total < bestModelCost) {
        bestModelCost = total;
        bestModel = m;
    }
    return {soft, total};
}

// labels are sorted by rising weight, G holds the start index of each group and count is the end
// of the last. The method looks for how many of the heaviest groups can hold together, then drops
// the assumptions named in each conflict until a model appears, and recurses on the lighter groups
// with what is left in A. M and best keep the cheapest model seen.
void Preprocessor::asearch(const weighted_lits& labels, int count, std::vector<int>& G, std::vector<int>& A,
                           std::uint64_t& best, std::vector<bool>& M, int level, double reserve, bool bisect) {
    if (count == 0 || G.empty()) return;
    auto time_budget = [&] { return timeLeft() + reserve; };
    // A spent budget alone does not stop the probing until some model is known.
    auto stop_now = [&](double t) { return !log.requestTime(log.current) || (t < 0 && best < no_cost); };
    auto take_model = [&] {
        const std::vector<bool> m = solverModel();
        const std::uint64_t soft = evaluateModel(m).first;
        if (soft < best) {
            best = soft;
            M = m;
        }
    };
    int f = 0;
    if (bisect) {
        int lo = 0, hi = static_cast<int>(G.size()) - 1;
        const std::size_t kept = A.size();
        // The labels from group lo on are known to fail together, or untested if lo is 0; those
        // after group hi, if there are any, are known to hold. mid rounds up so that lo = mid
        // makes progress: lo 3 and hi 4 test 4.
        while (hi > 0 && lo < hi) {
            const double t = time_budget();
            if (stop_now(t)) return;
            const int mid = (lo + 1 + hi) / 2;
            for (int i = G[static_cast<std::size_t>(mid)]; i < count; ++i) A.push_back(labels[static_cast<std::size_t>(i)].second);
            const zk::result_status r = solve_for(*satSolver, A, t);
            A.resize(kept);
            if (!answered(r)) continue;
            if (r == zk::result_status::sat) {
                take_model();
                hi = mid - 1;
                if (hi == 0) return;
            } else {
                lo = mid;
            }
        }
        for (int i = G[static_cast<std::size_t>(lo)]; i < count; ++i) {
            const int lit = labels[static_cast<std::size_t>(i)].second;
            // Groups above lo held together in a probe. With asearchHardenGroups they become units
            // of the shared solver, which remain after this call and which the conflict loop below
            // cannot drop.
            if (params.asearchHardenGroups && lo + 1 < static_cast<int>(G.size()) && i >= G[static_cast<std::size_t>(lo + 1)])
                satSolver->add_unit(lit);
            else
                A.push_back(lit);
        }
        f = lo;
    } else {
        bool all = true;
        for (int g = static_cast<int>(G.size()) - 1; g >= 0; --g) {
            const double t = time_budget();
            if (stop_now(t)) return;
            for (int i = G[static_cast<std::size_t>(g)]; i < count; ++i) A.push_back(labels[static_cast<std::size_t>(i)].second);
            const zk::result_status r = solve_for(*satSolver, A, t);
            if (!answered(r)) {
                f = g;
                all = false;
                break;
            }
            if (r == zk::result_status::sat) {
                take_model();
                if (params.asearchHardenGroups)
                    for (int i = G[static_cast<std::size_t>(g)]; i < count; ++i)
                        satSolver->add_unit(labels[static_cast<std::size_t>(i)].second);
                count = G[static_cast<std::size_t>(g)];
            } else {
                count = G[static_cast<std::size_t>(g)];
                f = g;
                all = false;
                break;
            }
        }
        if (all) return;
    }
    const int d = static_cast<int>(G.size()) - f;
    // A linear scan needs about d probes and bisection about log2 of the group count, so the next
    // level bisects when 2^d exceeds G.size(): with 16 groups, d = 6 does and d = 4 does not.
    if (params.asearchMode == -1) bisect = d > 20 || std::ldexp(1.0, d) > static_cast<double>(G.size());
    double t = timeLeft() - reserve;
    if (!log.requestTime(log.current) || (t < 0 && best < no_cost)) return;
    zk::result_status r = solve_for(*satSolver, A, t);
    while (r == zk::result_status::unsat) {
        std::vector<int> conflict;
        for (glcs::Lit p : satSolver->solver->final_conflict()) conflict.push_back(glcs::toInt(p));
        std::sort(conflict.begin(), conflict.end());
        const std::size_t before = A.size();
        for (std::size_t i = 0; i < A.size();) {
            // The conflict holds the assumptions negated: A = {a, b, c} with a conflict made of
            // the complements of a and c leaves {b}. Each round drops at least one, so the loop
            // ends.
            if (std::binary_search(conflict.begin(), conflict.end(), lit_neg(A[i]))) {
                A[i] = A.back();
                A.pop_back();
            } else {
                ++i;
            }
        }
        // No assumption took part: the hard clauses alone are unsatisfiable.
        if (A.size() == before) return;
        t = timeLeft() - reserve;
        if (!log.requestTime(log.current) || (t < 0 && best < no_cost)) return;
        r = solve_for(*satSolver, A, t);
    }
    if (r == zk::result_status::sat) {
        take_model();
        // Level 1 is the last. A negative level does not reach 1 by counting down, so it goes on
        // until the groups are used up.
        if (level != 1 && f < static_cast<int>(G.size())) {
            const int next_count = G[static_cast<std::size_t>(f)];
            G.resize(static_cast<std::size_t>(f));
            asearch(labels, next_count, G, A, best, M, level - 1, reserve, bisect);
        }
    }
}

// Cuts the sorted labels into groups. A new one starts where a weight exceeds the running sum s
// or, after about 3*sqrt(n) labels, where the weight changes, so that this second rule does not
// split equal weights. Weights 1, 1, 1, 10 give the starts 0 and 3, since 10 > 3.
std::uint64_t Preprocessor::startAsearch(const weighted_lits& labels, std::vector<bool>& M, int level, double reserve) {
    const int n = static_cast<int>(labels.size());
    int step = static_cast<int>(3 * std::sqrt(static_cast<double>(n)));
    if (step == 0) step = 1;
    std::vector<int> G{0};
    std::uint64_t s = 0;
    int c = 0;
    for (int e = 0; e < n;) {
        ++c;
        const bool starts = (e > 1 && labels[static_cast<std::size_t>(e)].first > s) ||
                            (c >= step && labels[static_cast<std::size_t>(e - 1)].first != labels[static_cast<std::size_t>(e)].first);
        if (starts) {
            G.push_back(e);
            // Jumps ahead so that the next group cannot begin within step labels of this one.
            e += step;
            c = 0;
        }
        if (e < n) s += labels[static_cast<std::size_t>(e)].first;
        ++e;
    }
    std::uint64_t best = no_cost;
    if (level != 0) {
        std::vector<int> A;
        asearch(labels, n, G, A, best, M, level, reserve, params.asearchMode != 0);
    }
    return best;
}

std::uint64_t Preprocessor::findModel(std::vector<bool>& M, int asearchLevel, double asearchTime, int localSearchRuns,
                                      double localSearchTime) {
    prepareSatSolver();
    weighted_lits labels;
    for (int l = 0; l < 2 * instance.variables; ++l) {
        const int v = lit_var(l);
        if (instance.isVariableUnused(v)) continue;
        const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(v)];
        // Bits 0 and 16 are those of objective 0, so labels of other objectives are passed over.
        if (!(is_negative(l) ? (m & (1u << 16)) : (m & 1u))) continue;
        labels.push_back({instance.labelWeight(v, 0), l});
    }
    std::sort(labels.begin(), labels.end());
    std::uint64_t best = no_cost;
    if (asearchLevel != 0) {
        const double reserve = std::min(asearchTime, 0.5 * timeLeft());
        best = startAsearch(labels, M, asearchLevel, reserve);
        if (!M.empty() && log.requestTime(log.current) && asearchTime > 0) {
            std::vector<bool> improved;
            if (runLocalSearch(instance, M, improved, std::min(asearchTime, timeLeft()))) {
                const std::uint64_t c = evaluateModel(improved).first;
                if (c < best) {
                    best = c;
                    M.swap(improved);
                }
            }
        }
    }
    for (int j = 0; j < localSearchRuns; ++j) {
        if (!log.requestTime(log.current)) break;
        std::vector<bool> found;
        if (!runLocalSearch(instance, {}, found, std::min(localSearchTime, timeLeft()))) continue;
        std::uint64_t c = 0;
        for (const auto& [w, l] : labels) {
            const auto v = static_cast<std::size_t>(lit_var(l));
            const bool value = v < found.size() && found[v];
            if (value == is_negative(l)) c += w;
        }
        if (c < best) {
            best = c;
            M = found;
        }
    }
    return best;
}

// A soft literal whose weight exceeds the cost of a known model holds in each optimal solution,
// since falsifying it alone would cost more. Without a model the bound is no_cost and nothing is
// fixed.
int Preprocessor::hardenLabels() {
    weighted_lits cands;
    for (int l = 0; l < 2 * instance.variables; ++l) {
        const int v = lit_var(l);
        if (instance.isVariableUnused(v) || !isSoftLiteral(l)) continue;
        const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(v)];
        std::uint64_t w = 0;
        const int source = (m & 1u) ? pos_lit(v) : (m & (1u << 16)) ? neg_lit(v) : -1;
        if (source >= 0 && !instance.occurrences[static_cast<std::size_t>(source)].empty()) {
            // Relies on the label's own soft clause being first in the occurrence list;
            // findAtMostOnes swaps a new one to the front for the same reason.
            const auto& ws = instance.clauses[static_cast<std::size_t>(instance.occurrences[static_cast<std::size_t>(source)].front())].weights;
            if (!ws.empty()) w = ws.front();
        }
        cands.push_back({w, l});
    }
    std::sort(cands.begin(), cands.end());
    std::vector<bool> model;
    const std::uint64_t ub =
        findModel(model, params.hardAsearchLevel, params.hardAsearchTime, params.hardLocalSearchRuns, params.hardLocalSearchTime);
    int removed = 0;
    // Heaviest first, stopping at the first weight not above the bound: with a bound of 7 and
    // weights 3, 7 and 9, just the 9 is fixed. Equality stays open, as another optimum may pay it.
    for (std::size_t i = cands.size(); i-- > 0 && cands[i].first > ub;) {
        const int l = cands[i].second;
        // Fixing one label may already have settled a later one.
        if (instance.isVariableUnused(lit_var(l))) continue;
        removed += setVariable(lit_var(l), !is_negative(l));
    }
    return removed;
}

int Preprocessor::doHARD() {
    // Once this has returned true, log.end(22) has to follow, so a refused time request does not
    // return early.
    if (!beginPass(22)) return 0;
    const int done = log.requestTime(22) ? hardenLabels() : 0;
    log.end(22);
    return done;
}

}  // namespace mxpr

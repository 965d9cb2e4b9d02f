/*
 * Holds the pieces the techniques share: run setup, loading hard clauses into a fresh SAT solver,
 * fixing variables, label queries, random draws and the final export. All of them work on the one
 * instance, whose removed clauses keep their slots and must be skipped. initRun comes before
 * prepareSatSolver, which sizes the solver from the variable count recorded there. Assignments
 * made by setVariable and getInstance go to the trace, from which a full model is rebuilt.
 */
#include "maxsat/mxpr/preprocessor.h"

#include "sat/glcs/solver_wrapper.h"

namespace mxpr {

Preprocessor::Preprocessor() : subsumptionIndex(&instance), random(5489u) {}

Preprocessor::~Preprocessor() = default;

void Preprocessor::initRun() {
    fleStopVariable = 0;
    fleMode = 0;
    originalVariables = instance.variables;
    originalClauses = static_cast<int>(instance.clauses.size());
    markStamp = 1;
    bestModelCost = hard_weight;
    // The fixed seed makes every run repeat the same sampling draws.
    random.seed(123u);
}

void Preprocessor::prepareSatSolver() {
    // Drops this reference first, so an otherwise unshared old solver is freed before the new one
    // is built.
    satSolver.reset();
    satSolver = std::make_shared<glcs::solver_wrapper>("Preprocessor");
    satSolver->solver->configure();
    if (originalVariables > 0) satSolver->solver->reserve_vars(originalVariables);
    // Variables are created up to the original count, then on demand.
    if (originalVariables > 0) {
        std::vector<glcs::Lit> created;
        satSolver->import_literals({2 * (originalVariables - 1)}, created);
    }
    for (std::size_t c = 0; c < instance.clauses.size(); ++c) {
        if (instance.removed[c] || !instance.clauses[c].isHard()) continue;
        satSolver->add_clause(instance.clauses[c].lits);
    }
}

int Preprocessor::setVariable(int var, bool value) {
    trace.pushAssignment(var, value ? 1 : 0);
    const int t = value ? pos_lit(var) : neg_lit(var);
    // Both lists are copied so that removals which edit the occurrence lists cannot disturb the
    // loops.
    const std::vector<int> sat = instance.occurrences[static_cast<std::size_t>(t)];
    const std::vector<int> unsat = instance.occurrences[static_cast<std::size_t>(lit_neg(t))];
    int removed = 0;
    for (int c : sat) {
        if (instance.removed[static_cast<std::size_t>(c)]) continue;
        instance.removeClause(c);
        ++removed;
    }
    for (int c : unsat)
        if (!instance.removed[static_cast<std::size_t>(c)]) instance.removeLiteral(lit_neg(t), c);
    // Counts satisfied clauses only; clauses that merely lost the false literal are not included.
    return removed;
}

// Not a pure read: each call appends the assignments of one-sided variables to the trace.
bool Preprocessor::getInstance(PreprocessedInstance& out) {
    out = PreprocessedInstance{};
    const bool multi = instance.objectives >= 2;
    for (std::size_t c = 0; c < instance.clauses.size(); ++c) {
        if (instance.removed[c] || !instance.clauses[c].isHard()) continue;
        out.clauses.push_back(instance.clauses[c].lits);
        if (multi) out.weightVectors.emplace_back();
        else out.weights.push_back(hard_weight);
    }
    for (int v = 0; v < instance.variables; ++v) {
        const auto& p = instance.occurrences[static_cast<std::size_t>(pos_lit(v))];
        const auto& n = instance.occurrences[static_cast<std::size_t>(neg_lit(v))];
        if (p.empty() && n.empty()) continue;
        // A variable seen in one polarity takes its satisfying value at no cost, so even a label
        // is dropped here; hard clauses holding it were already copied.
        if (n.empty()) {
            trace.pushAssignment(v, 1);
            continue;
        }
        if (p.empty()) {
            trace.pushAssignment(v, 0);
            continue;
        }
        const std::uint32_t mask = instance.labelMask[static_cast<std::size_t>(v)];
        // The weights come from the literal's first listed clause, so the label's unit clause must
        // stand there. A mask of 0x00010001 yields two labels, one per polarity.
        if (mask & 0xFFFFu) out.labels.push_back({pos_lit(v), instance.clauses[static_cast<std::size_t>(p.front())].weights});
        if (mask > 0xFFFFu) out.labels.push_back({neg_lit(v), instance.clauses[static_cast<std::size_t>(n.front())].weights});
    }
    for (const LabelEntry& e : out.labels) {
        out.clauses.push_back({e.lit});
        if (multi) out.weightVectors.push_back(e.weights);
        else out.weights.push_back(e.weights.empty() ? 0 : e.weights.front());
    }
    return true;
}

std::uint32_t Preprocessor::drawBelow(std::uint32_t n) {
    // The high word of n times a 32-bit draw is the result; low words below 2^32 mod n are redrawn
    // to remove bias. For n = 6 that threshold is 4. The cheap test against n usually avoids the
    // division, and n = 0 returns 0.
    std::uint64_t m = static_cast<std::uint64_t>(n) * static_cast<std::uint32_t>(random());
    if (static_cast<std::uint32_t>(m) < n) {
        const std::uint32_t t = static_cast<std::uint32_t>(-n) % n;
        while (static_cast<std::uint32_t>(m) < t) m = static_cast<std::uint64_t>(n) * static_cast<std::uint32_t>(random());
    }
    return static_cast<std::uint32_t>(m >> 32);
}

bool Preprocessor::isHardUnit(int c) const {
    const Clause& cl = instance.clauses[static_cast<std::size_t>(c)];
    return cl.lits.size() == 1 && cl.isHard();
}

bool Preprocessor::isOneSidedLabel(int var) const {
    const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(var)];
    // Mask 0x00000003 qualifies; 0 and 0x00010001 do not.
    return ((m & 0xFFFFu) != 0) != ((m >> 16) != 0);
}

int Preprocessor::softLiteral(int var) const {
    return (instance.labelMask[static_cast<std::size_t>(var)] & 0xFFFFu) ? pos_lit(var) : neg_lit(var);
}

std::uint32_t Preprocessor::objectiveSet(int var) const {
    const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(var)];
    // With both halves set, only the positive literal's objectives are returned.
    return (m & 0xFFFFu) ? (m & 0xFFFFu) : (m >> 16);
}

bool Preprocessor::isOwnLabelUnit(int c) const {
    const Clause& cl = instance.clauses[static_cast<std::size_t>(c)];
    if (cl.lits.size() != 1 || !cl.isSoft()) return false;
    const int l = cl.lits[0];
    const std::uint32_t m = instance.labelMask[static_cast<std::size_t>(lit_var(l))];
    return is_negative(l) ? (m >> 16) != 0 : (m & 0xFFFFu) != 0;
}

}  // namespace mxpr

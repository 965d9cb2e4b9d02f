// PartMSU3: refusals, the search solver, the soft clause literals and the
// sequential strategies (partition order, or the order of sortPartitions).
#include "maxsat/omsat/search/part_msu3.h"

#include "framework/logs/log.h"
#include "maxsat/omsat/params.h"

namespace omsat {

namespace {
using zk::result_status;
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;

// Reports the reason and then the result line, so that a refused setting still leaves an answer in
// the log.
void refuse(const char* text) {
    ZK_LOG(level_type::error, kCat, "omsat::PartMSU3::search", "%s", text);
    ZK_LOG(level_type::error, kCat, "omsat::PartMSU3::search", "%s", "s UNKNOWN");
}
}  // namespace

bool PartMSU3::init() {
    MaxSAT_Partition::init();
    partition_strategy = param_int(pid::partition_strategy);
    graph_type = param_int(pid::graph_type);
    return true;
}

zk::result_status PartMSU3::search() {
    constexpr const char* fn = "omsat::PartMSU3::search";
    // Each core raises the lower bound by exactly 1, which holds only when all soft clauses weigh
    // the same.
    if (formula->problem_type == WEIGHTED) {
        refuse("Error: Currently algorithm MSU3 does not support weighted Max SAT instances.");
        return result_status::error;
    }
    if (incrementalStrategy != INCREMENTAL_ITERATIVE) {
        refuse("Error: No incremental strategy.");
        return result_status::error;
    }
    if (cardinalityEncoding != CARD_TOTALIZER) {
        ZK_LOG(level_type::error, kCat, fn,
               "Error: Currently iterative encoding in PartMSU3 only supports the Totalizer encoding (%d)", cardinalityEncoding);
        ZK_LOG(level_type::error, kCat, fn, "%s", "s UNKNOWN");
        return result_status::error;
    }
    result_status r;
    // Strategies 0 and 1 share one loop, which reads partition_strategy again to decide whether
    // the parts are sorted. An unknown value ends as an error before the formula is changed.
    switch (partition_strategy) {
        case 0:
        case 1: r = sequentialSearch(); break;
        case 2: r = mergeTreeSearch(); break;
        default:
            ZK_LOG(level_type::error, kCat, fn, "Error: No partition merging strategy (%d).", partition_strategy);
            ZK_LOG(level_type::error, kCat, fn, "%s", "s UNKNOWN");
            return result_status::error;
    }
    if (r != result_status::error) printAnswer(r);
    return r;
}

// Each clause gets one new variable that serves as relaxation literal and as assumption literal.
// It must run before rebuildSolver, which loads the relaxed clauses, and before coreMapping is
// filled from the assumptions.
void PartMSU3::relaxSoftClauses() {
    objectiveLits.clear();
    for (Soft& s : formula->soft_clauses) {
        const glcs::Lit r = formula->newLiteral();
        s.relaxation_vars.push_back(r);
        s.assumption = glcs::toInt(r);
        objectiveLits.push_back(r);
    }
}

// The search runs on the glcs solver of the search's unit; the partition
// solver only serves the graphs.
void PartMSU3::takeModel() {
    ++modelCount;
    std::vector<glcs::lbool>& model = unitModel();
    const std::uint64_t cost = boundOf(computeCostModel(model));
    // Models found while few parts have joined can be worse than an earlier one, so only the first
    // model or a cheaper one is stored and printed.
    if (modelCount == 1 || cost < upperBound) {
        storeModel(model);
        printBound(cost);
        upperBound = cost;
    }
}

bool PartMSU3::rebuildSolver() { return rebuildWithRelaxedSofts("omsat::PartMSU3::rebuildSolver", 0); }

zk::result_status PartMSU3::emptyCoreAnswer(const char* fn) {
    // The solver refutes its clauses without any assumption although they
    // had a model: no proof of optimality, the best model stands.
    ZK_LOG(level_type::error, kCat, fn, "%s", "Error: empty core after a model; the best model is not proved optimal.");
    return stoppedStatus(result_status::unknown);
}

// Greedy order: start at the densest part, keep moving to the unplaced part most strongly linked
// to those already placed, and restart by density when no link is left. Parts without soft clauses
// may be passed through but are not returned. Parts with one soft clause come last, a rule
// sequentialSearch depends on.
std::vector<std::int32_t> PartMSU3::sortPartitions() {
    const std::size_t n = partitions.size();
    const std::shared_ptr<Graph> g = communityGraph();
    // The links are used only if the graph has one node per partition, since node numbers index
    // partitions directly. Otherwise density alone gives the order.
    const bool linked = g && static_cast<std::size_t>(g->num_nodes) == n;
    std::vector<double> score(n, 0.0);  // -1 once placed
    std::vector<std::int32_t> order, held;
    std::int64_t prev = -1;
    // Strength of the best link leading on from the last part; 0 asks for a new start by density.
    double b = 0.0;
    for (std::size_t step = 0; step <= n; ++step) {
        std::int64_t c = prev;
        if (b != 0.0) {
            const std::size_t p = static_cast<std::size_t>(prev);
            if (linked) {
                for (std::size_t k = 0; k < g->neighbours[p].size(); ++k) {
                    const std::size_t j = static_cast<std::size_t>(g->neighbours[p][k]);
                    // Links add up over the placed parts: with 0.3 from the first and 0.4 from the
                    // second, a part scores 0.7. Placed parts stay at -1 and cannot be chosen
                    // again.
                    if (score[j] >= 0.0) score[j] += g->weights[p][k];
                }
            }
            // The search starts from the previous part, whose score is -1, so any unplaced part
            // beats it. If none is left, c stays at prev and the loop ends below; if the best
            // score is 0, the density restart takes over.
            for (std::size_t i = 0; i < n; ++i)
                if (score[i] > score[static_cast<std::size_t>(c)]) c = static_cast<std::int64_t>(i);
            b = score[static_cast<std::size_t>(c)];
        }
        if (b == 0.0) {
            c = -1;
            double density = -1.0;
            for (std::size_t i = 0; i < n; ++i) {
                const Partition& pt = partitions[i];
                if (score[i] < 0.0 || pt.softs.empty()) continue;
                // Clauses per variable: 2 soft and 10 hard clauses over 4 variables give 3.0. The
                // floor of 1 avoids a division by zero for a part without variables.
                const double d = static_cast<double>(pt.softs.size() + pt.hards.size()) /
                                 static_cast<double>(std::max<std::size_t>(pt.vars.size(), 1));
                if (d > density) {
                    density = d;
                    c = static_cast<std::int64_t>(i);
                }
            }
            if (c < 0) break;
            b = 0.0;
            if (linked) {
                const std::size_t ci = static_cast<std::size_t>(c);
                for (std::size_t k = 0; k < g->neighbours[ci].size(); ++k)
                    if (score[static_cast<std::size_t>(g->neighbours[ci][k])] >= 0.0) b = std::max(b, g->weights[ci][k]);
            }
        }
        const Partition& pc = partitions[static_cast<std::size_t>(c)];
        // The comparison with prev keeps the last part from being listed twice when the walk has
        // run out of parts.
        if (!pc.softs.empty() && c != prev) (pc.softs.size() == 1 ? held : order).push_back(static_cast<std::int32_t>(c));
        score[static_cast<std::size_t>(c)] = -1.0;
        if (c == prev) break;
        prev = c;
    }
    order.insert(order.end(), held.begin(), held.end());
    return order;
}

zk::result_status PartMSU3::sequentialSearch() {
    constexpr const char* fn = "omsat::PartMSU3::sequentialSearch";
    // Partitions that already exist are kept.
    if (num_partitions == 0) buildPartitions(graph_type);
    printConfiguration();
    if (timeUp()) return stoppedStatus(result_status::timeout);  // the partitioning took all the time
    const bool sorted = partition_strategy == 1;
    const std::vector<std::int32_t> order = sorted ? sortPartitions() : std::vector<std::int32_t>();
    relaxSoftClauses();
    if (!rebuildSolver()) return failedStatus();
    // One encoder serves the whole loop, so that later cores extend the same totalizer instead of
    // building a new one.
    Encoder enc(incrementalStrategy, CARD_TOTALIZER, AMO_LADDER, PB_SWC);
    enc.setSolvers(glcsSolver, cdstSolver);
    enc.setSolverUnit(unit);
    const std::size_t n = formula->soft_clauses.size();
    activeSoft.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) coreMapping[formula->soft_clauses[i].assumption] = i;
    lits_t assumptions, joinLits, activeLits, encodingAssumptions;
    std::vector<std::int32_t> pending;
    std::size_t cursor = 0;
    bool singles_added = false;
    const std::size_t parts = partitions.size();
    // Every soft clause that has joined the assumptions, in joining order.
    auto for_each_joined = [&](auto f) {
        // Here cursor counts positions in order, not partition numbers.
        if (sorted) {
            for (std::size_t k = 0; k < cursor; ++k)
                for (std::int32_t s : partitions[static_cast<std::size_t>(order[k])].softs) f(s);
            return;
        }
        // In plain partition order, parts with a single soft clause are passed over by cursor but
        // join only later, all at once, so they are reported separately through pending.
        for (std::size_t p = 0; p < cursor && p < parts; ++p)
            if (partitions[p].softs.size() >= 2)
                for (std::int32_t s : partitions[p].softs) f(s);
        if (singles_added)
            for (std::int32_t p : pending) f(partitions[static_cast<std::size_t>(p)].softs[0]);
    };
    for (;;) {
        const result_status r = solve(assumptions);
        if (r == result_status::sat) {
            takeModel();
            bool joined = false;
            if (!sorted) {
                // Moves to the next part with two or more soft clauses, noting the single ones on
                // the way and dropping those without any.
                while (cursor < parts && partitions[cursor].softs.size() < 2) {
                    if (partitions[cursor].softs.size() == 1) pending.push_back(static_cast<std::int32_t>(cursor));
                    ++cursor;
                }
                if (cursor < parts) {
                    for (std::int32_t s : partitions[cursor].softs) assumptions.push_back(~assumptionOf(s));
                    ++cursor;
                    joined = true;
                } else if (!singles_added) {
                    // Happens once, even with an empty pending list; that costs one more solver
                    // call, after which nothing is left to join.
                    for (std::int32_t p : pending) assumptions.push_back(~assumptionOf(partitions[static_cast<std::size_t>(p)].softs[0]));
                    singles_added = true;
                    joined = true;
                }
            } else if (cursor < order.size()) {
                const Partition& p = partitions[static_cast<std::size_t>(order[cursor])];
                // The first single part means that all the following ones are single too, so the
                // rest of the order joins in one step.
                if (p.softs.size() == 1) {
                    for (; cursor < order.size(); ++cursor)
                        assumptions.push_back(~assumptionOf(partitions[static_cast<std::size_t>(order[cursor])].softs[0]));
                } else {
                    for (std::int32_t s : p.softs) assumptions.push_back(~assumptionOf(s));
                    ++cursor;
                }
                joined = true;
            }
            // All parts have joined, so every soft clause was either assumed or counted under the
            // bound, and this model meets the lower bound.
            if (!joined) {
                lowerBound = upperBound;
                return result_status::optimum;
            }
            continue;
        }
        if (r != result_status::unsat) return stoppedStatus(r);  // a limit is never a core
        ++lowerBound;
        ++coreCount;
        // No model yet means no assumptions were made, so the hard clauses conflict.
        if (modelCount == 0) return result_status::unsat;
        if (lowerBound >= upperBound) {
            lowerBound = upperBound;
            return result_status::optimum;
        }
        const lits_t& core = unitConflict(assumptions);
        coreSizeSum += core.size();
        if (core.empty()) return emptyCoreAnswer(fn);
        activateCoreSofts(core, activeSoft, joinLits);
        activeLits.clear();
        assumptions.clear();
        // Splits the joined clauses: those seen in a core are counted by the totalizer, the others
        // are still demanded one by one. Clauses of parts that have not joined appear in neither
        // list and stay free.
        for_each_joined([&](std::int32_t s) {
            if (activeSoft[static_cast<std::size_t>(s)]) activeLits.push_back(relaxationOf(s));
            else assumptions.push_back(~assumptionOf(s));
        });
        // The bound counts cores of the working formula.
        const std::int64_t k = static_cast<std::int64_t>(lowerBound - boundOf(0));
        bool ok = true;
        if (enc.hasCardEncoding()) {
            // New literals are joined before the bound is updated, because activeLits already
            // contains them. The update runs even after a failed join, and either failure ends the
            // search below.
            if (!joinLits.empty()) ok = enc.joinEncoding(joinLits, k);
            ok = enc.incUpdateCardinality(lits_t(), activeLits, k, encodingAssumptions) && ok;
        } else if (k != static_cast<std::int64_t>(activeLits.size())) {
            const bool built = enc.buildCardinality(activeLits, k);
            ok = enc.incUpdateCardinality(lits_t(), activeLits, k, encodingAssumptions) && built;
        } else {
            encodingAssumptions.clear();
        }
        if (!ok) return failedStatus();
        // The bound is imposed through assumptions, so the next round can raise it without
        // withdrawing clauses from the solver.
        assumptions.insert(assumptions.end(), encodingAssumptions.begin(), encodingAssumptions.end());
    }
}

}  // namespace omsat

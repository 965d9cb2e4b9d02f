/*
 * Splits the variables and clauses of the working formula into partitions by finding communities
 * in a weighted graph. buildPartitions drives the work: it loads the hard clauses into a temporary
 * solver to learn which variables are still unassigned, builds the graph of the requested kind,
 * runs the community detection and turns nodes into partition members. The three arrays
 * var_partition, soft_partition and hard_partition are used twice, first for graph node numbers
 * and then for partition numbers, with -1 for an entry that has neither. When the graph is too
 * large, the kind is unknown or the time is up, everything active goes into one partition.
 */
#include "maxsat/omsat/search/maxsat_partition.h"

#include <algorithm>

#include "framework/logs/log.h"
#include "framework/platform/crt_random.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;

thread_local bool generator_seeded = false;  // the node-order generator is seeded once per thread

void log_too_large(std::int32_t edges) {
    ZK_LOG(level_type::error, kCat, "omsat::MaxSAT_Partition::buildGraph", "Graph is too large: edge (%d) > limit(%d)", edges,
           MaxSAT_Partition::edge_limit);
}
}  // namespace

// The seed set here is the one resetPartitions hands to the random generator, provided this thread
// has not seeded it before.
bool MaxSAT_Partition::init() {
    MaxSAT::init();
    seed = 0;
    num_partitions = 0;
    return true;
}

// Usable only while partition_solver exists, that is from resetPartitions to the end of
// buildPartitions. A variable is not free once the hard clauses alone have fixed its value.
bool MaxSAT_Partition::isFree(glcs::Lit l) const { return partition_solver->value(l) == glcs::l_Undef; }

// A result of 0 marks a clause as inactive: it gets no graph node and joins no partition. The
// callers also rely on this test to avoid dividing by zero.
int MaxSAT_Partition::freeSize(const lits_t& c) const { return partition_solver->count_unassigned(c); }

// The limit counts as reached at equality. Builders answer true by returning a null graph, which
// leads buildPartitions to the single partition.
bool MaxSAT_Partition::edgeLimitReached(std::int32_t edges) const {
    if (edges < edge_limit) return false;
    log_too_large(edges);
    return true;
}

void MaxSAT_Partition::resetPartitions() {
    // Later builds on the same thread continue the random sequence instead of restarting it, so a
    // seed changed after the first build has no effect there.
    if (!generator_seeded) {
        zk::crt_srand(seed);
        generator_seeded = true;
    }
    graph.reset();
    fromCommunities = false;
    // Variables are created before the clauses that use them. The results of add_clause are not
    // looked at; a contradiction among the hard clauses shows up in the is_ok test of
    // buildPartitions. Soft clauses stay out because they may be violated and must not fix any
    // variable.
    partition_solver = newGlcsSolver();
    partition_solver->reserve_vars(static_cast<int>(formula->n_vars));
    for (std::uint64_t v = 0; v < formula->n_vars; ++v) partition_solver->create_var(true, true);
    for (const lits_t& c : formula->hard_clauses) partition_solver->add_clause(c);
    // The arrays are sized to the formula here, and the builders and assigners index them by
    // variable or clause without checking, so the formula must not change before buildPartitions
    // ends.
    var_partition.assign(static_cast<std::size_t>(formula->n_vars), 0);
    hard_partition.assign(formula->hard_clauses.size(), 0);
    soft_partition.assign(formula->soft_clauses.size(), 0);
    partitions.clear();
    num_partitions = 0;
}

void MaxSAT_Partition::buildPartitions(int kind) {
    resetPartitions();
    // If the hard clauses contradict each other, nothing is built: partitions stays empty and
    // num_partitions stays 0.
    if (partition_solver->is_ok()) {
        // Out of time: the single partition costs no graph.
        graph = timeUp() ? nullptr : buildGraph(kind);
        std::uint64_t detected = 0;
        if (graph) {
            // Detection stops once the time is up, and its partial communities
            // are dropped: the single partition costs no merge work either.
            community.stop = [this]() { return timeUp(); };
            detected = static_cast<std::uint64_t>(community.detect(graph));
            if (timeUp()) graph.reset();
        }
        if (graph) {
            num_partitions = detected;
            // The community numbers index partitions directly, so the entries must exist before
            // either assign method runs.
            partitions.resize(static_cast<std::size_t>(num_partitions));
            fromCommunities = true;
            if (kind == GRAPH_VIG) assignVIG();
            else assignClauseNodes(kind == GRAPH_CVIG);
        } else {
            singlePartition();
        }
    }
    // Released last, since the graph builders, assignVIG and singlePartition all query it through
    // isFree and freeSize.
    partition_solver.reset();
}

std::shared_ptr<Graph> MaxSAT_Partition::buildGraph(int kind) {
    switch (kind) {
        case GRAPH_VIG: return buildVIGGraph();
        case GRAPH_CVIG: return buildCVIGGraph();
        case GRAPH_RES: return buildRESGraph();
        default: return nullptr;
    }
}

// Numbers the free variables densely from 0 in var_partition and returns how many there are, so a
// builder can continue with clause nodes. Each free variable starts at weight 1 and gets an equal
// share of every soft clause it occurs in: a soft clause of weight 6 with 3 free literals adds 2
// to each. Assigned variables get -1 and weight 0.
int MaxSAT_Partition::numberFreeVariables(std::vector<double>& weight) {
    int nodes = 0;
    weight.assign(var_partition.size(), 0.0);
    for (std::size_t v = 0; v < var_partition.size(); ++v) {
        if (isFree(glcs::mkLit(static_cast<glcs::Var>(v)))) {
            var_partition[v] = nodes++;
            weight[v] = 1.0;
        } else {
            var_partition[v] = -1;
        }
    }
    for (const Soft& s : formula->soft_clauses) {
        const int c = freeSize(s.clause);
        if (c == 0) continue;
        const double share = static_cast<double>(s.weight) / c;
        for (glcs::Lit l : s.clause)
            if (isFree(l)) weight[static_cast<std::size_t>(glcs::var(l))] += share;
    }
    return nodes;
}

// Nodes are the free variables, and two of them are joined when they share a clause. Clauses have
// no nodes here, so their entries are set to -1 until assignVIG places them.
std::shared_ptr<Graph> MaxSAT_Partition::buildVIGGraph() {
    std::vector<double> w;
    const int nodes = numberFreeVariables(w);
    std::fill(soft_partition.begin(), soft_partition.end(), -1);
    std::fill(hard_partition.begin(), hard_partition.end(), -1);
    auto g = std::make_shared<Graph>(nodes);
    std::int32_t edges = 0;
    std::vector<glcs::Var> free_vars;
    auto add_clause = [&](const lits_t& c) {
        const int d = freeSize(c);
        if (d == 0) return true;
        free_vars.clear();
        for (glcs::Lit l : c)
            if (isFree(l)) free_vars.push_back(glcs::var(l));
        if (free_vars.size() >= 2) {
            // This is one over the number of pairs, so a long clause does not outweigh a short one
            // by its pairs alone. With d = 4 there are 6 pairs and f is 1/6. Fewer than two free
            // variables form no pair, and the enclosing test also keeps the divisor from being
            // zero.
            const double f = 2.0 / (static_cast<double>(d) * (d - 1));
            // A long clause stops at the limit instead of after it: the graph is dropped either way.
            for (std::size_t p = 0; p < free_vars.size() && edges < edge_limit; ++p) {
                for (std::size_t q = p + 1; q < free_vars.size() && edges < edge_limit; ++q) {
                    const std::size_t a = static_cast<std::size_t>(free_vars[p]), b = static_cast<std::size_t>(free_vars[q]);
                    const double ew = w[a] * w[b] * f;
                    // Each edge is stored in both directions but counted once against the limit.
                    g->addEdge(var_partition[a], var_partition[b], ew);
                    g->addEdge(var_partition[b], var_partition[a], ew);
                    ++edges;
                }
            }
        }
        return !edgeLimitReached(edges);
    };
    for (const lits_t& c : formula->hard_clauses)
        if (!add_clause(c)) return nullptr;
    for (const Soft& s : formula->soft_clauses)
        if (!add_clause(s.clause)) return nullptr;
    // Clauses that share a pair of variables each added their own edge. They are merged only now,
    // so the limit applies to the edges added and not to the smaller number left afterwards.
    g->mergeParallelEdges();
    return g;
}

// Both variables and clauses are nodes, and an edge joins a clause to each of its free variables.
// Numbers run over free variables, then active soft clauses, then active hard clauses: with 5, 2
// and 3 of them the nodes are 0 to 4, 5 to 6 and 7 to 9.
std::shared_ptr<Graph> MaxSAT_Partition::buildCVIGGraph() {
    std::vector<double> w;
    int nodes = numberFreeVariables(w);
    for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i)
        soft_partition[i] = freeSize(formula->soft_clauses[i].clause) != 0 ? nodes++ : -1;
    for (std::size_t i = 0; i < formula->hard_clauses.size(); ++i)
        hard_partition[i] = freeSize(formula->hard_clauses[i]) != 0 ? nodes++ : -1;
    auto g = std::make_shared<Graph>(nodes);
    std::int32_t edges = 0;
    auto add_clause = [&](const lits_t& c, std::int32_t node) {
        if (node < 0) return true;
        const double d = static_cast<double>(freeSize(c));
        for (glcs::Lit l : c) {
            if (!isFree(l)) continue;
            const std::size_t v = static_cast<std::size_t>(glcs::var(l));
            // The variable's weight is divided by the free size of the clause, so weight 3 in a
            // clause with 4 free literals gives 0.75. The size cannot be zero, because a clause
            // without free literals has node -1 and was passed over above.
            g->addEdge(var_partition[v], node, w[v] / d);
            g->addEdge(node, var_partition[v], w[v] / d);
            ++edges;
        }
        return !edgeLimitReached(edges);
    };
    for (std::size_t i = 0; i < formula->hard_clauses.size(); ++i)
        if (!add_clause(formula->hard_clauses[i], hard_partition[i])) return nullptr;
    for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i)
        if (!add_clause(formula->soft_clauses[i].clause, soft_partition[i])) return nullptr;
    g->mergeParallelEdges();
    return g;
}

// Nodes are the active clauses, soft ones first, and an edge means that two clauses can be
// resolved on exactly one variable. Variables have no nodes; their -1 stays, so partitions of this
// kind list no variables.
std::shared_ptr<Graph> MaxSAT_Partition::buildRESGraph() {
    constexpr const char* fn = "omsat::MaxSAT_Partition::buildRESGraph";
    std::fill(var_partition.begin(), var_partition.end(), -1);
    int nodes = 0;
    for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i)
        soft_partition[i] = freeSize(formula->soft_clauses[i].clause) != 0 ? nodes++ : -1;
    for (std::size_t i = 0; i < formula->hard_clauses.size(); ++i)
        hard_partition[i] = freeSize(formula->hard_clauses[i]) != 0 ? nodes++ : -1;
    const std::size_t nlits = 2 * static_cast<std::size_t>(formula->n_vars);
    // Occurrence lists of the free literals of the active hard clauses.
    std::vector<std::vector<std::int32_t>> occurs(nlits);
    // Only hard clauses are listed, so two soft clauses are never joined directly. The lists are
    // indexed by literal code, which is why nlits is twice the number of variables.
    for (std::size_t i = 0; i < formula->hard_clauses.size(); ++i) {
        if (hard_partition[i] < 0) continue;
        for (glcs::Lit l : formula->hard_clauses[i])
            if (isFree(l)) occurs[static_cast<std::size_t>(glcs::toInt(l))].push_back(static_cast<std::int32_t>(i));
    }
    auto g = std::make_shared<Graph>(nodes);
    std::vector<char> mark(nlits, 0);
    std::int32_t edges = 0;
    // Edges from a clause F (node nf, free size r) to the hard clauses that
    // resolve with it on exactly one literal; only hard clauses above
    // `above` when it is not negative.
    auto walk = [&](const lits_t& f, std::int32_t nf, std::int64_t above) {
        const int r = freeSize(f);
        for (glcs::Lit l : f)
            if (isFree(l)) mark[static_cast<std::size_t>(glcs::toInt(l))] = 1;
        bool ok = true;
        for (glcs::Lit l : f) {
            if (!isFree(l)) continue;
            for (std::int32_t h : occurs[static_cast<std::size_t>(glcs::toInt(~l))]) {
                // An edge between two hard clauses would otherwise be found from both ends. Hard
                // clause 3 looks only at clauses 4 and up, while a soft clause passes -1 and sees
                // all of them.
                if (above >= 0 && h <= above) continue;
                int clashes = 0, outside = 0;
                for (glcs::Lit x : formula->hard_clauses[static_cast<std::size_t>(h)]) {
                    if (!isFree(x)) continue;
                    // A clash is a literal whose negation is in f; outside counts literals of the
                    // hard clause that f has in neither sign. A literal shared by both clauses
                    // counts in neither, since the resolvent holds it once.
                    if (mark[static_cast<std::size_t>(glcs::toInt(~x))]) ++clashes;
                    else if (!mark[static_cast<std::size_t>(glcs::toInt(x))]) ++outside;
                }
                // With two or more clashes the resolvent would contain a literal and its negation,
                // so {a, b} and {-a, -b} get no edge.
                if (clashes == 1) {
                    // A unit resolvent partner is impossible at the top level; keep the weight finite anyway.
                    const double ew = 1.0 / std::max(1, r - 1 + outside);
                    const std::int32_t nh = hard_partition[static_cast<std::size_t>(h)];
                    g->addEdge(nf, nh, ew);
                    g->addEdge(nh, nf, ew);
                    ++edges;
                } else if (clashes == 0) {
                    ZK_LOG(level_type::warning, kCat, fn, "%s", "No way!! There must be at least one!!");
                }
            }
            if (edgeLimitReached(edges)) {
                ok = false;
                break;
            }
        }
        // Runs on the limit path too, so mark is all zero again whenever walk returns. Clearing
        // just the literals of f avoids a pass over the whole array for each clause.
        for (glcs::Lit l : f) mark[static_cast<std::size_t>(glcs::toInt(l))] = 0;
        return ok;
    };
    for (std::size_t i = 0; i < formula->hard_clauses.size(); ++i) {
        if (hard_partition[i] < 0) continue;
        if (!walk(formula->hard_clauses[i], hard_partition[i], static_cast<std::int64_t>(i))) return nullptr;
    }
    for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i) {
        if (soft_partition[i] < 0) continue;
        if (!walk(formula->soft_clauses[i].clause, soft_partition[i], -1)) return nullptr;
    }
    g->mergeParallelEdges();
    return g;
}

// Replaces each variable's node number by its community in place, which must happen before the
// clauses are placed because place reads communities from var_partition.
void MaxSAT_Partition::assignVIG() {
    const std::vector<std::int32_t>& nc = community.node_community;
    for (std::size_t v = 0; v < var_partition.size(); ++v) {
        if (var_partition[v] < 0) continue;
        var_partition[v] = nc[static_cast<std::size_t>(var_partition[v])];
        partitions[static_cast<std::size_t>(var_partition[v])].vars.push_back(static_cast<std::int32_t>(v));
    }
    // A clause joins the community holding most of its free literals; of
    // equal counts, the one that reached the count first.
    std::vector<std::int32_t> count(partitions.size(), 0);
    std::vector<std::int32_t> touched;
    auto place = [&](const lits_t& c) -> std::int32_t {
        if (freeSize(c) == 0) return -1;
        std::int32_t best = -1, most = 0;
        touched.clear();
        for (glcs::Lit l : c) {
            if (!isFree(l)) continue;
            const std::int32_t p = var_partition[static_cast<std::size_t>(glcs::var(l))];
            if (count[static_cast<std::size_t>(p)]++ == 0) touched.push_back(p);
            // The strict comparison decides ties. Free literals in communities 2, 0, 0, 2 make 2
            // the best at first, then 0 with count 2; the last literal only equals that count, so
            // 0 stays.
            if (count[static_cast<std::size_t>(p)] > most) {
                most = count[static_cast<std::size_t>(p)];
                best = p;
            }
        }
        // Only the counters this clause used are reset, which keeps the cost tied to the clause
        // and not to the number of communities.
        for (std::int32_t p : touched) count[static_cast<std::size_t>(p)] = 0;
        return best;
    };
    for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i) {
        soft_partition[i] = place(formula->soft_clauses[i].clause);
        if (soft_partition[i] >= 0) partitions[static_cast<std::size_t>(soft_partition[i])].softs.push_back(static_cast<std::int32_t>(i));
    }
    for (std::size_t i = 0; i < formula->hard_clauses.size(); ++i) {
        hard_partition[i] = place(formula->hard_clauses[i]);
        if (hard_partition[i] >= 0) partitions[static_cast<std::size_t>(hard_partition[i])].hards.push_back(static_cast<std::int32_t>(i));
    }
}

// Here clauses were graph nodes themselves, so each takes the community of its own node and no
// vote among its literals is needed. with_vars is set for GRAPH_CVIG alone, where variables have
// nodes as well.
void MaxSAT_Partition::assignClauseNodes(bool with_vars) {
    const std::vector<std::int32_t>& nc = community.node_community;
    if (with_vars) {
        for (std::size_t v = 0; v < var_partition.size(); ++v) {
            if (var_partition[v] < 0) continue;
            var_partition[v] = nc[static_cast<std::size_t>(var_partition[v])];
            partitions[static_cast<std::size_t>(var_partition[v])].vars.push_back(static_cast<std::int32_t>(v));
        }
    }
    for (std::size_t i = 0; i < soft_partition.size(); ++i) {
        if (soft_partition[i] < 0) continue;
        soft_partition[i] = nc[static_cast<std::size_t>(soft_partition[i])];
        partitions[static_cast<std::size_t>(soft_partition[i])].softs.push_back(static_cast<std::int32_t>(i));
    }
    for (std::size_t i = 0; i < hard_partition.size(); ++i) {
        if (hard_partition[i] < 0) continue;
        hard_partition[i] = nc[static_cast<std::size_t>(hard_partition[i])];
        partitions[static_cast<std::size_t>(hard_partition[i])].hards.push_back(static_cast<std::int32_t>(i));
    }
}

// Recomputes all three arrays from the solver instead of reusing their contents, because a builder
// that gave up leaves node numbers or -1 in them. fromCommunities keeps the false that
// resetPartitions gave it, which tells this result from a detected one.
void MaxSAT_Partition::singlePartition() {
    num_partitions = 1;
    partitions.assign(1, Partition{});
    Partition& p = partitions[0];
    for (std::size_t v = 0; v < var_partition.size(); ++v) {
        const bool free = isFree(glcs::mkLit(static_cast<glcs::Var>(v)));
        var_partition[v] = free ? 0 : -1;
        if (free) p.vars.push_back(static_cast<std::int32_t>(v));
    }
    for (std::size_t i = 0; i < soft_partition.size(); ++i) {
        const bool active = freeSize(formula->soft_clauses[i].clause) != 0;
        soft_partition[i] = active ? 0 : -1;
        if (active) p.softs.push_back(static_cast<std::int32_t>(i));
    }
    for (std::size_t i = 0; i < hard_partition.size(); ++i) {
        const bool active = freeSize(formula->hard_clauses[i]) != 0;
        hard_partition[i] = active ? 0 : -1;
        if (active) p.hards.push_back(static_cast<std::int32_t>(i));
    }
}

}  // namespace omsat

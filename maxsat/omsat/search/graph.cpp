/*
 * Groups the nodes of a weighted graph by repeated local moves and folding. The driver prepares
 * per-level state, lets nodes move until a pass gains too little, builds a smaller graph from the
 * result and repeats on that. The phases communicate through member vectors, so order matters:
 * level setup must precede the moves, and folding reads the final assignment and fills the
 * renumbering that carries results back to the original nodes. The input graph is only read; each
 * fold allocates a new one.
 */
#include "maxsat/omsat/search/graph.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "framework/platform/crt_random.h"

namespace omsat {

// A negative n gives an empty graph. num_nodes is declared first in the class, so its clamped
// value is ready when the vectors are sized from it.
Graph::Graph(int n)
    : num_nodes(n < 0 ? 0 : n),
      neighbours(static_cast<std::size_t>(num_nodes)),
      weights(static_cast<std::size_t>(num_nodes)),
      weighted_degree(static_cast<std::size_t>(num_nodes), 0.0),
      self_loops(static_cast<std::size_t>(num_nodes), 0.0) {}

// Only a's side is updated, so the caller enters an ordinary edge a second time with the ends
// swapped. Both ends must lie in 0 .. num_nodes - 1; nothing is checked here.
void Graph::addEdge(int a, int b, double w) {
    const std::size_t i = static_cast<std::size_t>(a);
    neighbours[i].push_back(b);
    weights[i].push_back(w);
    weighted_degree[i] += w;
    total_weight += w;
    if (a == b) self_loops[i] += w;
}

// Degrees, self-loops and the total stay valid because only the split of the sums changes. Entries
// (3, 1.0), (5, 2.0), (3, 0.5) become (3, 1.5), (5, 2.0).
void Graph::mergeParallelEdges() {
    std::vector<double> acc(static_cast<std::size_t>(num_nodes), 0.0);
    std::vector<std::int32_t> order;
    for (std::size_t v = 0; v < neighbours.size(); ++v) {
        std::vector<std::int32_t>& nb = neighbours[v];
        std::vector<double>& wt = weights[v];
        order.clear();
        for (std::size_t k = 0; k < nb.size(); ++k) {
            const std::size_t u = static_cast<std::size_t>(nb[k]);
            // A zero sum doubles as the "not seen yet" mark, which relies on positive weights.
            if (acc[u] == 0.0) order.push_back(nb[k]);
            acc[u] += wt[k];
        }
        nb.assign(order.begin(), order.end());
        wt.resize(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t u = static_cast<std::size_t>(order[k]);
            wt[k] = acc[u];
            // Zeroed per used entry, so the next node starts clean without a sweep over the whole
            // array.
            acc[u] = 0.0;
        }
    }
}

// A null or empty graph yields 0 and an empty node_community.
int Community::detect(const std::shared_ptr<Graph>& g) {
    graph = g;
    const int n = g ? g->num_nodes : 0;
    node_community.resize(static_cast<std::size_t>(n));
    std::iota(node_community.begin(), node_community.end(), 0);
    num_communities = n;
    if (n == 0) return 0;
    initLevel();
    // Every improving level after the first folds at least two nodes into
    // one, so the number of levels is bounded by the node count.
    for (int level = 0; level <= n; ++level) {
        const bool improved = oneLevel();
        std::shared_ptr<Graph> folded = partitionToGraph();
        // Composes the maps: original node to current node, to its community, to the folded node.
        // This must run after the fold has filled renumber and before initLevel resets both maps.
        for (std::int32_t& c : node_community)
            c = renumber[static_cast<std::size_t>(n2c[static_cast<std::size_t>(c)])];
        graph = folded;
        initLevel();
        // A first level without moves still gets a second try, with a newly drawn node order.
        if (level > 0 && !improved) break;
        if (stop && stop()) break;
    }
    return num_communities;
}

// Puts each node in a community of its own. The -1 in renumber is the starting value from which
// partitionToGraph counts members.
void Community::initLevel() {
    const std::size_t n = static_cast<std::size_t>(graph->num_nodes);
    n2c.resize(n);
    in.resize(n);
    tot.resize(n);
    renumber.resize(n);
    neigh_weight.resize(n);
    neigh_mark.resize(n);
    neigh_pos.clear();
    for (std::size_t i = 0; i < n; ++i) {
        n2c[i] = static_cast<std::int32_t>(i);
        in[i] = graph->self_loops[i];
        tot[i] = graph->weighted_degree[i];
        renumber[i] = -1;
        neigh_weight[i] = 0.0;
        neigh_mark[i] = 0;
    }
}

// Clears only the entries listed for the previous node, so the cost follows the node degrees
// rather than the graph size.
void Community::neighbourCommunities(int v) {
    for (std::int32_t d : neigh_pos) {
        neigh_weight[static_cast<std::size_t>(d)] = 0.0;
        neigh_mark[static_cast<std::size_t>(d)] = 0;
    }
    neigh_pos.clear();
    const std::int32_t own = n2c[static_cast<std::size_t>(v)];
    // The node's own community goes first, even without a link to it, so staying is evaluated too
    // and wins ties under the strict comparison in oneLevel.
    neigh_pos.push_back(own);
    neigh_mark[static_cast<std::size_t>(own)] = 1;
    const std::vector<std::int32_t>& nb = graph->neighbours[static_cast<std::size_t>(v)];
    const std::vector<double>& wt = graph->weights[static_cast<std::size_t>(v)];
    for (std::size_t k = 0; k < nb.size(); ++k) {
        // A self-loop moves along with its node and favours no community; oneLevel accounts for it
        // separately.
        if (nb[k] == v) continue;
        const std::int32_t d = n2c[static_cast<std::size_t>(nb[k])];
        if (!neigh_mark[static_cast<std::size_t>(d)]) {
            neigh_mark[static_cast<std::size_t>(d)] = 1;
            neigh_pos.push_back(d);
        }
        neigh_weight[static_cast<std::size_t>(d)] += wt[k];
    }
}

double Community::modularity() const {
    const double m = graph->total_weight;
    double q = 0.0;
    for (std::size_t d = 0; d < tot.size(); ++d) {
        // Skipping empty communities also avoids dividing by zero, since without edges every tot
        // is 0.
        if (tot[d] > 0.0) q += in[d] / m - (tot[d] / m) * (tot[d] / m);
    }
    return q;
}

// Returns whether any node changed community in any pass.
bool Community::oneLevel() {
    const int n = graph->num_nodes;
    const double m = graph->total_weight;
    bool improved = false;
    double q0 = modularity();
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    for (int i = 0; i + 1 < n; ++i) {
        // Picks from the positions i .. n - 1 not yet settled, a Fisher-Yates shuffle.
        const int j = i + zk::crt_rand() % (n - i);
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    }
    // Without edges every gain is undefined: no node moves.
    if (m <= 0.0) return false;
    for (;;) {
        for (int v : order) {
            const std::size_t vi = static_cast<std::size_t>(v);
            const std::int32_t c = n2c[vi];
            neighbourCommunities(v);
            const double degree = graph->weighted_degree[vi];
            const double loops = graph->self_loops[vi];
            // The node is taken out before gains are compared, so its own community is judged on
            // the same terms as the others. Inner links count twice because both ends are entries.
            tot[static_cast<std::size_t>(c)] -= degree;
            in[static_cast<std::size_t>(c)] -= 2.0 * neigh_weight[static_cast<std::size_t>(c)] + loops;
            n2c[vi] = -1;
            std::int32_t best = c;
            double best_gain = 0.0;
            for (std::int32_t d : neigh_pos) {
                // For two nodes joined by one edge of weight 1, m = 2: the gain of joining is 1 -
                // (1 / 2) * 1 = 0.5, and Q rises from -0.5 to 0.
                const double gain = neigh_weight[static_cast<std::size_t>(d)] - (degree / m) * tot[static_cast<std::size_t>(d)];
                if (gain > best_gain) {
                    best = d;
                    best_gain = gain;
                }
            }
            tot[static_cast<std::size_t>(best)] += degree;
            in[static_cast<std::size_t>(best)] += 2.0 * neigh_weight[static_cast<std::size_t>(best)] + loops;
            n2c[vi] = best;
            if (best != c) improved = true;
        }
        // Checked between passes, when every node has a community again, so the partition can be
        // folded.
        if (stop && stop()) break;
        const double q = modularity();
        if (q - q0 > 0.000001) {
            q0 = q;
            continue;
        }
        break;
    }
    return improved;
}

std::shared_ptr<Graph> Community::partitionToGraph() {
    const std::size_t n = static_cast<std::size_t>(graph->num_nodes);
    // Starting from -1, a community with k members ends at k - 1 and an empty one stays at -1.
    // With n2c = {3, 3, 1, 3} the counts are {-1, 0, -1, 2}, then renumbered to {-1, 0, -1, 1}.
    for (std::size_t i = 0; i < n; ++i) ++renumber[static_cast<std::size_t>(n2c[i])];
    std::int32_t next = 0;
    for (std::size_t c = 0; c < n; ++c)
        if (renumber[c] != -1) renumber[c] = next++;
    num_communities = next;
    community_nodes.assign(static_cast<std::size_t>(next), {});
    for (std::size_t i = 0; i < n; ++i)
        community_nodes[static_cast<std::size_t>(renumber[static_cast<std::size_t>(n2c[i])])].push_back(static_cast<std::int32_t>(i));
    auto g = std::make_shared<Graph>(next);
    acc_.assign(static_cast<std::size_t>(next), 0.0);
    std::vector<char> seen(static_cast<std::size_t>(next), 0);
    std::vector<std::int32_t> keys;
    for (std::int32_t c = 0; c < next; ++c) {
        keys.clear();
        for (std::int32_t node : community_nodes[static_cast<std::size_t>(c)]) {
            const std::vector<std::int32_t>& nb = graph->neighbours[static_cast<std::size_t>(node)];
            const std::vector<double>& wt = graph->weights[static_cast<std::size_t>(node)];
            for (std::size_t k = 0; k < nb.size(); ++k) {
                const std::int32_t key = renumber[static_cast<std::size_t>(n2c[static_cast<std::size_t>(nb[k])])];
                if (!seen[static_cast<std::size_t>(key)]) {
                    seen[static_cast<std::size_t>(key)] = 1;
                    keys.push_back(key);
                }
                // An edge inside the community is met from both ends, so its doubled weight
                // becomes the folded node's self-loop. Total weight and Q thus carry over to the
                // next level.
                acc_[static_cast<std::size_t>(key)] += wt[k];
            }
        }
        // Edges in increasing order of the neighbouring community.
        std::sort(keys.begin(), keys.end());
        for (std::int32_t key : keys) {
            g->addEdge(c, key, acc_[static_cast<std::size_t>(key)]);
            acc_[static_cast<std::size_t>(key)] = 0.0;
            seen[static_cast<std::size_t>(key)] = 0;
        }
    }
    g->mergeParallelEdges();
    return g;
}

}  // namespace omsat

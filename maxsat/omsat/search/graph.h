#pragma once
// Weighted undirected graphs over a formula and their communities.
//
// Graph: adjacency lists with one entry per edge end (an undirected edge is
// entered at both ends, a self-loop twice at its node); total_weight is the
// sum of all entries, i.e. twice the edge weight sum.
//
// Community: multi-level modularity optimisation. With m = total_weight,
// in[c] the weight inside community c and tot[c] the weighted degree of its
// members, the modularity is  Q = sum_c ( in[c] / m - (tot[c] / m)^2 ).
// Nodes move, in a random order, to the neighbouring community of largest
// gain  k_v,d - k_v * tot[d] / m  (k_v,d: weight from v into d, k_v: degree
// of v) while Q grows by more than 1e-6 per pass; then every community is
// folded into one node and the moves start again on the folded graph.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace omsat {

class Graph {
public:
    explicit Graph(int n);

    // Appends the entry a -> b of weight w (one end of an edge).
    void addEdge(int a, int b, double w);
    // Folds repeated neighbours of every node into one entry with the summed
    // weight, in the order of their first occurrence.
    void mergeParallelEdges();

    std::int32_t num_nodes;                        // fixed at construction
    std::vector<std::vector<std::int32_t>> neighbours;  // size num_nodes: other end of each entry
    std::vector<std::vector<double>> weights;      // parallel to neighbours
    std::vector<double> weighted_degree;           // size num_nodes: sum of the node's entry weights
    double total_weight = 0.0;                     // sum of all entry weights
    std::vector<double> self_loops;                // size num_nodes: weight of entries back to the node
};

class Community {
public:
    // Communities of g: returns their number; node_community then holds the
    // community (0 .. count - 1) of every node of g.
    int detect(const std::shared_ptr<Graph>& g);

    std::int32_t num_communities = 0;              // after the last level
    std::vector<std::int32_t> node_community;      // per node of the graph handed to detect
    std::shared_ptr<Graph> graph;                  // graph of the current level
    std::vector<std::int32_t> n2c;                 // per current node: community, -1 while it moves
    std::vector<std::vector<std::int32_t>> community_nodes;  // members of each folded community
    std::vector<double> in;                        // per community: weight inside
    std::vector<double> tot;                       // per community: weighted degree of the members
    std::vector<double> neigh_weight;              // per community: weight from the moving node
    std::vector<std::int32_t> neigh_pos;           // communities next to the moving node, discovery order
    std::vector<char> neigh_mark;                  // per community: listed in neigh_pos
    std::vector<std::int32_t> renumber;            // per community: dense new number, -1 for an empty one
    // Asked after every pass over the nodes: true ends the detection with the
    // communities found so far (a search whose time is up). Empty: never.
    std::function<bool()> stop;

private:
    void initLevel();
    bool oneLevel();
    void neighbourCommunities(int v);
    double modularity() const;
    std::shared_ptr<Graph> partitionToGraph();

    std::vector<double> acc_;  // scratch of partitionToGraph, per folded community
};

}  // namespace omsat

#pragma once
// A search that divides its formula into partitions: groups of variables,
// soft clauses and hard clauses that are closely connected. One of three
// weighted graphs is built over the clauses still open at the top level
// (the variable incidence graph, the clause-variable incidence graph or the
// resolution graph), its communities are found by modularity optimisation,
// and each community becomes one partition.
#include <cstdint>
#include <memory>
#include <vector>

#include "maxsat/omsat/search/graph.h"
#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

struct Partition {
    std::vector<std::int32_t> vars;   // variable indices, increasing
    std::vector<std::int32_t> softs;  // soft clause indices, increasing
    std::vector<std::int32_t> hards;  // hard clause indices, increasing
};

enum graph_kind : int { GRAPH_VIG = 0, GRAPH_CVIG = 1, GRAPH_RES = 2 };

class MaxSAT_Partition : public MaxSAT {
public:
    MaxSAT_Partition() = default;

    bool init() override;

    // Partitions of the formula over the graph of the given kind; a kind
    // outside 0..2, or a graph over the edge limit, gives one partition.
    void buildPartitions(int kind);
    std::shared_ptr<Graph> buildGraph(int kind);
    std::shared_ptr<Graph> buildVIGGraph();
    std::shared_ptr<Graph> buildCVIGGraph();
    std::shared_ptr<Graph> buildRESGraph();

    std::uint64_t partitionCount() const { return num_partitions; }
    const std::vector<Partition>& partitionList() const { return partitions; }
    const std::vector<std::int32_t>& varPartition() const { return var_partition; }
    const std::vector<std::int32_t>& softPartition() const { return soft_partition; }
    const std::vector<std::int32_t>& hardPartition() const { return hard_partition; }
    // The graph of the communities (node i = partition i); empty for the single partition.
    std::shared_ptr<Graph> communityGraph() const { return fromCommunities ? community.graph : nullptr; }

    static constexpr std::int32_t edge_limit = 50000000;

protected:
    void resetPartitions();
    void singlePartition();
    void assignVIG();
    void assignClauseNodes(bool with_vars);
    bool isFree(glcs::Lit l) const;
    int freeSize(const lits_t& c) const;
    // Variable weights of the variable graphs: 1 per free variable plus each
    // active soft clause's weight shared among its free literals.
    int numberFreeVariables(std::vector<double>& weight);
    bool edgeLimitReached(std::int32_t edges) const;

    std::shared_ptr<glcs::i_solver> partition_solver;  // holds the hard clauses while partitions are built
    std::vector<std::int32_t> var_partition;   // per variable: partition (graph node while building), -1 none
    std::vector<std::int32_t> hard_partition;  // per hard clause: partition (graph node while building), -1 none
    std::vector<std::int32_t> soft_partition;  // per soft clause: partition (graph node while building), -1 none
    unsigned seed = 0;                         // seed of the random node order
    std::uint64_t num_partitions = 0;
    std::vector<Partition> partitions;         // size num_partitions
    std::shared_ptr<Graph> graph;              // graph of the last buildPartitions
    Community community;
    bool fromCommunities = false;              // partitions are the communities of `graph`
};

}  // namespace omsat

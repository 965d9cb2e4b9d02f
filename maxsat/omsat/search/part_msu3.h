#pragma once
// Partition-based MSU3 for unweighted formulas. Every soft clause gets one
// fresh literal, its relaxation and assumption literal at once. The soft
// clauses join the assumptions partition by partition: in partition order
// (strategy 0), in an order grown along the strongest community links
// (strategy 1), or along a binary merge tree whose nodes each bound their
// own active soft clauses with a totalizer (strategy 2). Each core raises
// the lower bound by one; when every soft clause has joined and the SAT
// call is satisfiable, the last model is optimal.
#include <deque>
#include <memory>
#include <vector>

#include "maxsat/omsat/search/maxsat_partition.h"

namespace omsat {

class PartMSU3 : public MaxSAT_Partition {
public:
    // A node of the merge tree: the partitions it covers, its lower bound
    // (its own cores plus its children's) and its totalizer.
    struct TreeNode {
        std::uint64_t lower_bound = 0;
        std::vector<std::int32_t> partition_ids;  // first child's, then second child's
        std::shared_ptr<TreeNode> parent;         // empty for the root and unmerged nodes
        std::shared_ptr<Encoder> encoder;         // empty until given
        std::shared_ptr<lits_t> encoding_assumptions;
    };
    using node_ptr = std::shared_ptr<TreeNode>;

    bool init() override;
    void printConfiguration() override { print_Card_configuration(cardinalityEncoding); }
    zk::result_status search() override;

    // Partition indices in the order of strategy 1.
    std::vector<std::int32_t> sortPartitions();
    // The leaves of the merge tree, in partition index order.
    void buildMergeTree(std::deque<node_ptr>& queue);

    int graphType() const { return graph_type; }
    int partitionStrategy() const { return partition_strategy; }

protected:
    bool rebuildSolver();
    void relaxSoftClauses();
    zk::result_status sequentialSearch();
    zk::result_status mergeTreeSearch();
    // The answer of a core without failed soft clauses after a model was found.
    zk::result_status emptyCoreAnswer(const char* fn);
    // Counts the unit's model and keeps it, its bound printed, when it is the
    // first or cheaper than the upper bound.
    void takeModel();
    glcs::Lit assumptionOf(std::int32_t soft) const {
        return glcs::toLit(formula->soft_clauses[static_cast<std::size_t>(soft)].assumption);
    }
    glcs::Lit relaxationOf(std::int32_t soft) const {
        return formula->soft_clauses[static_cast<std::size_t>(soft)].relaxation_vars[0];
    }

    std::int32_t graph_type = 2;          // graph kind for buildPartitions
    std::int32_t partition_strategy = 2;  // 0 sequential, 1 sequential-sorted, 2 binary merge tree
    lits_t objectiveLits;                 // literal of each soft clause, in soft clause order
    std::vector<bool> activeSoft;         // per soft clause: has been in a core
};

}  // namespace omsat

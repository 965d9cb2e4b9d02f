// Conflict scores of the pseudocosts against hand-computed values: the
// growing weight, per-direction participation, the rescale past 1000, their
// part in the branching scores and their passage through a seed; the node
// queue's per-column counts that weigh conflict explanations; and a solve
// whose conflict analysis raises the scores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"

#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/hg_pseudocost.h"
#include "tarvos/mip/search/hg_node_queue.h"
#include "tests/tarvos_mip/mip_test_support.h"

namespace {

// Three columns: conflict {x0 >= ., x1 <= .} at weight 1.02, then
// {x0 <= ., x0 >= .} at weight 1.0404.
HgPseudocost twoConflicts() {
    HgPseudocost p(3, 8);
    p.growConflictWeight();
    p.addConflictParticipation(0, HgBoundType::kLower);
    p.addConflictParticipation(HgBoundChange{0.0, 1, HgBoundType::kUpper});
    p.growConflictWeight();
    p.addConflictParticipation(0, HgBoundType::kUpper);
    p.addConflictParticipation(HgBoundChange{1.0, 0, HgBoundType::kLower});
    return p;
}

}  // namespace

TEST(PseudocostConflicts, WeightGrowsAndParticipationsGoByDirection) {
    HgPseudocost fresh(3, 8);
    EXPECT_EQ(fresh.conflictWeight(), 1.0);
    EXPECT_EQ(fresh.conflictScoreSum(), 0.0);
    const HgPseudocost p = twoConflicts();
    EXPECT_NEAR(p.conflictWeight(), 1.0404, 1e-15);
    EXPECT_NEAR(p.upConflictScore(0), 1.02 + 1.0404, 1e-14);   // lower-bound changes
    EXPECT_NEAR(p.downConflictScore(0), 1.0404, 1e-14);        // upper-bound changes
    EXPECT_EQ(p.upConflictScore(1), 0.0);
    EXPECT_NEAR(p.downConflictScore(1), 1.02, 1e-15);
    EXPECT_EQ(p.upConflictScore(2) + p.downConflictScore(2), 0.0);
    EXPECT_NEAR(p.conflictScoreSum(), 4.1208, 1e-13);
    EXPECT_NEAR(p.averageConflictScore(), 1.3202614379084967, 1e-13);
}

TEST(PseudocostConflicts, RescaleOncePastAThousand) {
    HgPseudocost p(2, 8);
    p.addConflictParticipation(0, HgBoundType::kLower);  // at weight 1
    for (int k = 0; k < 348; ++k) p.growConflictWeight();
    EXPECT_NEAR(p.conflictWeight(), 983.6934353509434, 1e-8);  // 1.02^348, not yet rescaled
    EXPECT_EQ(p.upConflictScore(0), 1.0);
    const double ratio = p.upConflictScore(0) / p.conflictWeight();
    p.growConflictWeight();  // 1.02^349 > 1000: everything is divided by it
    EXPECT_EQ(p.conflictWeight(), 1.0);
    EXPECT_NEAR(p.upConflictScore(0), 1.0 / 1003.3673040579624, 1e-15);
    EXPECT_NEAR(p.conflictScoreSum(), 1.0 / 1003.3673040579624, 1e-15);
    EXPECT_NEAR(p.upConflictScore(0) / p.conflictWeight(), ratio / 1.02, 1e-15);
    // a participation after the rescale adds the reset weight
    p.addConflictParticipation(1, HgBoundType::kUpper);
    EXPECT_EQ(p.downConflictScore(1), 1.0);
}

TEST(PseudocostConflicts, ScoresCarryTheConflictPart) {
    const HgPseudocost p = twoConflicts();
    // no cost observations: the cost pair of (2, 3) is map(6 / 1e-6); the
    // conflict pair of column 0 is map((1 * 1.98039...) / 1.32026...^2)
    EXPECT_NEAR(p.branchingScore(0, 2.0, 3.0), 1.005318489385041, 1e-12);
    // a column with conflicts on one side only gets a conflict pair near 0
    EXPECT_NEAR(p.branchingScore(1, 2.0, 3.0) - p.branchingScore(2, 2.0, 3.0), 0.01 * 5.624445419405433e-07, 1e-13);
    // equal costs: the conflicts decide
    EXPECT_GT(p.branchingScore(0, 2.0, 3.0), p.branchingScore(2, 2.0, 3.0));
    // one-sided scores: 0.01 * map((up / weight) / average) = 0.01 * map(1.5)
    EXPECT_NEAR(p.upBranchScore(0, 2.5), 0.006, 1e-12);
    EXPECT_NEAR(p.downBranchScore(0, 2.5), 0.01 * (1 - 1 / (1 + 1 / 1.3202614379084967)), 1e-12);
    EXPECT_EQ(p.upBranchScore(2, 2.5), 0.0);
    // the degeneracy weight moves weight from the costs to the other parts
    HgPseudocost q = twoConflicts();
    q.setDegeneracyWeight(2.0);
    const double cost = 1 - 1 / (6.0 / 1e-6 + 1);
    EXPECT_NEAR(q.branchingScore(0, 2.0, 3.0) - cost / 2.0, 2.0 * (p.branchingScore(0, 2.0, 3.0) - cost), 1e-12);
}

TEST(PseudocostConflicts, SeedKeepsScoresInUnitsOfTheWeight) {
    const HgPseudocost p = twoConflicts();
    const HgPseudocostSeed s = p.seed();
    ASSERT_EQ(s.upConflictScore.size(), 3u);
    EXPECT_NEAR(s.upConflictScore[0], (1.02 + 1.0404) / 1.0404, 1e-14);
    EXPECT_NEAR(s.downConflictScore[1], 1.02 / 1.0404, 1e-14);
    EXPECT_NEAR(s.conflictScoreSum, 1.3202614379084967, 1e-13);
    const HgPseudocost q(3, 8, &s);
    EXPECT_EQ(q.conflictWeight(), 1.0);
    EXPECT_NEAR(q.conflictScoreSum(), 3 * 1.3202614379084967, 1e-12);
    // the seeded record scores columns as the source did
    EXPECT_NEAR(q.branchingScore(0, 2.0, 3.0), p.branchingScore(0, 2.0, 3.0), 1e-12);
    // a seed of another size brings no scores
    const HgPseudocost r(4, 8, &s);
    EXPECT_EQ(r.conflictScoreSum(), 0.0);
    EXPECT_EQ(r.upConflictScore(0), 0.0);
}

TEST(PseudocostConflicts, InferencesAndCutoffsScore) {
    HgPseudocost p(2, 8);
    p.recordInferences(0, 4, true);
    p.recordInferences(0, 2, true);
    p.recordInferences(1, 6, false);
    EXPECT_DOUBLE_EQ(p.upInferences(0), 3.0);
    EXPECT_DOUBLE_EQ(p.downInferences(1), 6.0);
    p.recordCutoff(0, false);
    EXPECT_EQ(p.downCutoffs(0), 1);
    EXPECT_EQ(p.upCutoffs(0), 0);
    // overall inferences 4: up part of column 0 = map(3 / 4); cutoff part 0
    EXPECT_NEAR(p.upBranchScore(0, 1.0), 1e-4 * (1 - 1 / (0.75 + 1)), 1e-15);
    // overall cutoff rate 1 / 1, column 0 down rate 1: map(1) = 0.5
    EXPECT_NEAR(p.downBranchScore(0, 1.0), 1e-4 * 0.5, 1e-15);
}

TEST(NodeQueueCounts, PerColumnChangesOfQueuedNodes) {
    HgNodeQueue q;
    q.setColumnCount(3);
    q.emplaceNode({{1.0, 0, HgBoundType::kLower}, {0.0, 2, HgBoundType::kUpper}}, {0}, 1.0, 1.0, 2);
    q.emplaceNode({{0.0, 0, HgBoundType::kUpper}, {1.0, 2, HgBoundType::kLower}}, {0}, 2.0, 2.0, 2);
    q.emplaceNode({{1.0, 0, HgBoundType::kLower}}, {0}, 3.0, 3.0, 2);
    EXPECT_EQ(q.numNodesWithLowerChange(0), 2);
    EXPECT_EQ(q.numNodesWithUpperChange(0), 1);
    EXPECT_EQ(q.numNodesWithLowerChange(1), 0);
    EXPECT_EQ(q.numNodesWithUpperChange(2), 1);
    EXPECT_EQ(q.numNodesWithLowerChange(7), 0);  // outside the model
    q.takeBestBoundNode();
    EXPECT_EQ(q.numNodesWithLowerChange(0), 1);
    EXPECT_EQ(q.numNodesWithUpperChange(2), 0);
    EXPECT_DOUBLE_EQ(q.pruneAboveLimit(2.5), 0.5);
    EXPECT_EQ(q.numNodesWithLowerChange(0), 0);
    EXPECT_EQ(q.numNodesWithUpperChange(0), 1);
    q.clear();
    EXPECT_EQ(q.numNodesWithUpperChange(0), 0);
    EXPECT_EQ(q.numNodesWithLowerChange(2), 0);
}

namespace {
std::string dataDir() {
    const char* env = std::getenv("PALVEX_DATA_DIR");
    return env ? env : PALVEX_DATA_DIR;
}
}  // namespace

// A search that learns conflicts raises the conflict weight once per conflict
// and scores in both directions; the optimum stays the known one.
TEST(PseudocostConflicts, SolveRaisesConflictScores) {
    Tarvos reader;
    reader.setOptionValue("output_flag", false);
    ASSERT_NE(reader.readModel(dataDir() + "/mip/miplib3/p0201.mps"), HgStatus::kError);
    const HgLp lp = reader.getLp();
    HgOptions options;
    options.output_flag = false;
    options.time_limit = 60;
    HgCallback callback;
    HgSolution start;
    HgMipSolver solver(callback, options, lp, start);
    solver.run();
    ASSERT_EQ(solver.modelStatus, HgModelStatus::kOptimal);
    double obj = lp.offset_;
    for (int j = 0; j < lp.num_col_; ++j) obj += lp.col_cost_[j] * solver.solution[j];
    EXPECT_NEAR(obj, 7615, 1e-6);
    ASSERT_TRUE(solver.mipdata_ != nullptr);
    const HgPseudocost& pc = solver.mipdata_->pseudocost;
    EXPECT_GT(pc.conflictWeight(), 1.0);
    EXPECT_GT(pc.conflictScoreSum(), 0.0);
    double up = 0, down = 0;
    for (int j = 0; j < pc.numCol(); ++j) {
        up += pc.upConflictScore(j);
        down += pc.downConflictScore(j);
    }
    EXPECT_GT(up, 0.0);
    EXPECT_GT(down, 0.0);
    // A restart seeds the sum as the mean score times the new column count,
    // so the per-column scores add up to the sum only without restarts.
    if (solver.mipdata_->restartCount == 0)
        EXPECT_NEAR(up + down, pc.conflictScoreSum(), 1e-9 * pc.conflictScoreSum());
}

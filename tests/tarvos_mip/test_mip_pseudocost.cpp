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
#include "tarvos/presolve/hg_postsolve_stack.h"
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

// A postsolve stack whose reduced column i is original column keep[i] of a
// model with origCols columns.
presolve::HgPostsolveStack stackKeeping(int origCols, const std::vector<int>& keep) {
    presolve::HgPostsolveStack stack;
    stack.initIndexMaps(0, origCols);
    std::vector<int> newCol(origCols, -1);
    for (std::size_t i = 0; i < keep.size(); ++i) newCol[keep[i]] = static_cast<int>(i);
    stack.compressIndexMaps({}, newCol);
    return stack;
}

TEST(PseudocostConflicts, SeedKeepsScoresInUnitsOfTheWeight) {
    const HgPseudocost p = twoConflicts();
    const HgPseudocostSeed s(p);
    ASSERT_EQ(s.upConflictScore.size(), 3u);
    EXPECT_NEAR(s.upConflictScore[0], (1.02 + 1.0404) / 1.0404, 1e-14);
    EXPECT_NEAR(s.downConflictScore[1], 1.02 / 1.0404, 1e-14);
    EXPECT_NEAR(s.conflictScoreSum, 1.3202614379084967, 1e-13);
    const HgPseudocost q(3, 8, &s, stackKeeping(3, {0, 1, 2}));
    EXPECT_EQ(q.conflictWeight(), 1.0);
    EXPECT_NEAR(q.conflictScoreSum(), 3 * 1.3202614379084967, 1e-12);
    // the seeded record scores columns as the source did
    EXPECT_NEAR(q.branchingScore(0, 2.0, 3.0), p.branchingScore(0, 2.0, 3.0), 1e-12);
    // a seed of another size brings no scores
    const HgPseudocost r(4, 8, &s, stackKeeping(4, {0, 1, 2, 3}));
    EXPECT_EQ(r.conflictScoreSum(), 0.0);
    EXPECT_EQ(r.upConflictScore(0), 0.0);
}

// A source record over three columns: column 0 has 20 up samples of unit
// gain 2 and 3 down samples of 5, column 2 has one up sample of 8, plus
// inference observations (4 and 6 up on column 0, 2 down on column 2).
HgPseudocost observedRecord() {
    HgPseudocost p(3, 8);
    for (int k = 0; k < 20; ++k) p.recordUnitGain(0, 0.5, 1.0);
    for (int k = 0; k < 3; ++k) p.recordUnitGain(0, -0.25, 1.25);
    p.recordUnitGain(2, 0.5, 4.0);
    p.recordInferences(0, 4, true);
    p.recordInferences(0, 6, true);
    p.recordInferences(2, 2, false);
    return p;
}

struct SeedCase {
    const char* name;
    bool restart;           // restart seed (capped by minReliable) or sub-MIP seed (capped at 1)
    std::vector<int> keep;  // original column of each column of the new record
    // expected per new column: up samples, down samples, up cost, down cost,
    // up inference mean, up inference count, down inference count
    std::vector<std::vector<double>> expected;
};

class PseudocostSeedTable : public ::testing::TestWithParam<SeedCase> {};

TEST_P(PseudocostSeedTable, CountsCapsAndMeansByHand) {
    const SeedCase& c = GetParam();
    const HgPseudocost p = observedRecord();
    // overall means: 24 unit-gain samples (20 x 2, 3 x 5, 1 x 8) and three
    // inference observations (4, 6, 2)
    ASSERT_NEAR(p.overallCost(), (40.0 + 15.0 + 8.0) / 24.0, 1e-12);
    ASSERT_NEAR(p.avgInferences(), 4.0, 1e-12);
    const presolve::HgPostsolveStack identity = stackKeeping(3, {0, 1, 2});
    const HgPseudocostSeed seed = c.restart ? HgPseudocostSeed(p, 8, identity) : HgPseudocostSeed(p);
    EXPECT_EQ(seed.overallSamples, 1);
    EXPECT_EQ(seed.overallInferenceCount, 1);
    EXPECT_NEAR(seed.overallCost, 63.0 / 24.0, 1e-12);
    EXPECT_NEAR(seed.overallInferences, 4.0, 1e-12);
    const presolve::HgPostsolveStack stack = stackKeeping(3, c.keep);
    const HgPseudocost q(static_cast<int>(c.keep.size()), 8, &seed, stack);
    ASSERT_EQ(q.numCol(), static_cast<int>(c.keep.size()));
    EXPECT_EQ(q.overallSamples(), 1);
    EXPECT_EQ(q.numInferenceObservations(), 1);
    EXPECT_NEAR(q.overallCost(), 63.0 / 24.0, 1e-12);
    for (std::size_t i = 0; i < c.keep.size(); ++i) {
        const auto& e = c.expected[i];
        const int col = static_cast<int>(i);
        EXPECT_EQ(q.upSamples(col), e[0]) << c.name << " column " << i;
        EXPECT_EQ(q.downSamples(col), e[1]) << c.name << " column " << i;
        EXPECT_NEAR(q.upCost(col), e[2], 1e-12) << c.name << " column " << i;
        EXPECT_NEAR(q.downCost(col), e[3], 1e-12) << c.name << " column " << i;
        EXPECT_NEAR(q.avgInferencesUp(col), e[4], 1e-12) << c.name << " column " << i;
        EXPECT_EQ(q.numInferencesUp(col), e[5]) << c.name << " column " << i;
        EXPECT_EQ(q.numInferencesDown(col), e[6]) << c.name << " column " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, PseudocostSeedTable,
    ::testing::Values(
        // a sub-MIP whose presolve kept every column: counts capped at 1
        SeedCase{"submip_all", false, {0, 1, 2},
                 {{1, 1, 2, 5, 5, 1, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 0, 8, 0, 0, 0, 1}}},
        // a sub-MIP whose presolve removed column 1: column 1 of the new
        // record is column 2 of the parent
        SeedCase{"submip_removed", false, {0, 2}, {{1, 1, 2, 5, 5, 1, 0}, {1, 0, 8, 0, 0, 0, 1}}},
        // a restart: sample counts capped at minReliable 8, one inference
        // observation per direction for every surviving column
        SeedCase{"restart_all", true, {0, 1, 2},
                 {{8, 3, 2, 5, 5, 1, 1}, {0, 0, 0, 0, 0, 1, 1}, {1, 0, 8, 0, 0, 1, 1}}},
        // a restart whose presolve removed column 1
        SeedCase{"restart_removed", true, {0, 2}, {{8, 3, 2, 5, 5, 1, 1}, {1, 0, 8, 0, 0, 1, 1}}}),
    [](const ::testing::TestParamInfo<SeedCase>& info) { return std::string(info.param.name); });

TEST(PseudocostBlend, LeansTowardsTheOverallMeanUntilReliable) {
    // minReliable 8, up cost 10 on column 0, overall mean 2, at x = 2.5
    struct Row {
        int samples;
        double expected;
    };
    for (const Row& r : {Row{0, 1.0}, Row{4, 4.8}, Row{8, 5.0}, Row{12, 5.0}}) {
        HgPseudocost p(2, 8);
        // column 1's down samples of gain 0 bring the overall mean to 2
        for (int k = 0; k < r.samples; ++k) p.recordUnitGain(0, 1.0, 10.0);
        if (r.samples == 0) {
            p.recordUnitGain(1, -1.0, 2.0);
        } else {
            // r.samples x 10 + m x 0 = 2 (r.samples + m)  =>  m = 4 r.samples
            for (int k = 0; k < 4 * r.samples; ++k) p.recordUnitGain(1, -1.0, 0.0);
        }
        ASSERT_NEAR(p.overallCost(), 2.0, 1e-12);
        EXPECT_NEAR(p.blendedUpBranchCost(0, 2.5, 0.0), r.expected, 1e-12) << r.samples << " samples";
        EXPECT_NEAR(p.blendedUpBranchCost(0, 2.5, 1.0), r.expected + 0.5, 1e-12) << r.samples << " samples";
    }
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
    q.addNode({{1.0, 0, HgBoundType::kLower}, {0.0, 2, HgBoundType::kUpper}}, {0}, 1.0, 1.0, 2);
    q.addNode({{0.0, 0, HgBoundType::kUpper}, {1.0, 2, HgBoundType::kLower}}, {0}, 2.0, 2.0, 2);
    q.addNode({{1.0, 0, HgBoundType::kLower}}, {0}, 3.0, 3.0, 2);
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
    HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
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
    if (solver.mipdata_->restartCount == 0) {
        EXPECT_NEAR(up + down, pc.conflictScoreSum(), 1e-9 * pc.conflictScoreSum());
    }
}

// Unit gains are running means per side of objective change over the size of
// the move: 2 then 4 up give 3; a move of -0.5 with change 3 is a down gain
// of 6; a child whose LP objective fell below its parent's records the
// negative gain as it is, and the overall mean follows every observation.
TEST(PseudocostUnitGains, RunningMeansPerSideWithNegativeGains) {
    HgPseudocost p(2, 8);
    p.recordUnitGain(0, 0.5, 1.0);
    p.recordUnitGain(0, 0.25, 1.0);
    EXPECT_DOUBLE_EQ(p.upCost(0), 3.0);
    EXPECT_EQ(p.upSamples(0), 2);
    p.recordUnitGain(0, -0.5, 3.0);
    EXPECT_DOUBLE_EQ(p.downCost(0), 6.0);
    EXPECT_EQ(p.downSamples(0), 1);
    p.recordUnitGain(1, 0.5, -1.0);
    EXPECT_DOUBLE_EQ(p.upCost(1), -2.0);
    EXPECT_EQ(p.upSamples(1), 1);
    EXPECT_EQ(p.overallSamples(), 4);
    EXPECT_DOUBLE_EQ(p.overallCost(), (2.0 + 4.0 + 6.0 - 2.0) / 4);
    // a move of zero is no observation
    p.recordUnitGain(1, 0.0, 5.0);
    EXPECT_EQ(p.overallSamples(), 4);
}

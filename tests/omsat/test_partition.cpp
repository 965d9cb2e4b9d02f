// Graphs, communities, partitions, the partition orders and the merge tree
// of PartMSU3, and PartMSU3 against the known optima of the unweighted
// shared instances for every strategy and graph kind. Communities depend on
// a random node order: the tests check only what holds for every order.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <set>

#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "framework/platform/crt_random.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "maxsat/omsat/search/part_msu3.h"
#include "tests/common/algorithm_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/omsat/data_files.h"

namespace {

using omsat::Graph;
using omsat::lits_t;
using omsat_test::data_dir;

// Takes a signed integer as in DIMACS and gives a literal on a zero-based variable: D(3) is the
// plain literal of variable 2, D(-11) the negated one of variable 10. The value must not be 0,
// which would give variable -1.
glcs::Lit D(int d) { return glcs::mkLit(std::abs(d) - 1, d < 0); }
lits_t C(std::initializer_list<int> ds) {
    lits_t c;
    for (int d : ds) c.push_back(D(d));
    return c;
}

// Enters the edge once from each end, so both nodes list it. With a == b the same node gets both
// entries, which is why a loop of weight 0.5 counts as 1.0 after folding.
void edge(Graph& g, int a, int b, double w) {
    g.addEdge(a, b, w);
    g.addEdge(b, a, w);
}

TEST(omsat_graph, parallel_edges_and_self_loops_fold) {
    Graph g(3);
    edge(g, 0, 1, 1.0);
    edge(g, 1, 0, 2.0);
    edge(g, 2, 2, 0.5);  // a self-loop enters its node twice
    g.mergeParallelEdges();
    // The edge was entered as (0, 1) and as (1, 0). Both must fold into one neighbour entry whose
    // weight is the sum, 1.0 + 2.0 = 3.0.
    EXPECT_EQ(g.neighbours[0], std::vector<std::int32_t>{1});
    EXPECT_EQ(g.weights[0], std::vector<double>{3.0});
    EXPECT_EQ(g.neighbours[1], std::vector<std::int32_t>{0});
    EXPECT_EQ(g.neighbours[2], std::vector<std::int32_t>{2});
    EXPECT_EQ(g.weights[2], std::vector<double>{1.0});
    EXPECT_DOUBLE_EQ(g.self_loops[2], 1.0);
    // The total runs over both directions of each edge: 3.0 at node 0, 3.0 at node 1 and 1.0 for
    // the loop at node 2 make 7.0.
    EXPECT_DOUBLE_EQ(g.total_weight, 7.0);
    EXPECT_DOUBLE_EQ(g.weighted_degree[0], 3.0);
}

// Communities of a graph under many random orders: numbered densely, never
// joining nodes of different components, a clique never split.
TEST(omsat_community, results_that_hold_for_every_order) {
    // One object serves all the graphs below, so detect() must replace the result of the previous
    // call. Labels left from an earlier graph would show up in the size checks.
    omsat::Community community;
    EXPECT_EQ(community.detect(std::make_shared<Graph>(0)), 0);
    EXPECT_TRUE(community.node_community.empty());
    auto lonely = std::make_shared<Graph>(5);
    EXPECT_EQ(community.detect(lonely), 5);  // no edge: every node alone
    EXPECT_EQ(std::set<int>(community.node_community.begin(), community.node_community.end()).size(), 5u);

    // Two 5-cliques joined by one light edge, a separate triangle, an isolated node.
    auto g = std::make_shared<Graph>(14);
    // Base 0 gives the clique on nodes 0 to 4 and base 5 the one on nodes 5 to 9. Starting b at a
    // + 1 enters each pair once, so no weight is doubled.
    for (int base : {0, 5})
        for (int a = 0; a < 5; ++a)
            for (int b = a + 1; b < 5; ++b) edge(*g, base + a, base + b, 1.0);
    // The only link between the cliques weighs a tenth of an inner edge. Nothing below asserts
    // whether the two cliques end up together or apart, only that neither is split.
    edge(*g, 4, 5, 0.1);
    edge(*g, 10, 11, 1.0);
    edge(*g, 11, 12, 1.0);
    edge(*g, 10, 12, 1.0);
    g->mergeParallelEdges();
    // Nodes 0 to 9 form component 0 through the light edge, 10 to 12 the triangle, 13 the isolated
    // node.
    auto component = [](int v) { return v < 10 ? 0 : v < 13 ? 1 : 2; };
    for (unsigned seed = 0; seed < 25; ++seed) {
        // A new seed before each call makes the 25 runs differ while each stays repeatable, and
        // the seed printed on failure is enough to run the case again.
        zk::crt_srand(seed);
        const int n = community.detect(g);
        const auto& nc = community.node_community;
        ASSERT_EQ(nc.size(), 14u);
        // Three components that may not be joined need at least three communities. More are
        // possible, for instance when the two cliques stay apart.
        ASSERT_GE(n, 3);
        std::set<int> used(nc.begin(), nc.end());
        // As many distinct labels as communities, with n - 1 as the largest, leaves no gap in the
        // numbering as long as no label is negative. With n = 4 the labels are 0, 1, 2 and 3.
        EXPECT_EQ(static_cast<int>(used.size()), n);
        EXPECT_EQ(*used.rbegin(), n - 1);
        for (int a = 0; a < 14; ++a)
            for (int b = 0; b < 14; ++b)
                if (component(a) != component(b)) {
                    EXPECT_NE(nc[a], nc[b]) << a << " " << b << " seed " << seed;
                }
        for (int v : {1, 2, 3, 4}) EXPECT_EQ(nc[v], nc[0]) << seed;
        for (int v : {6, 7, 8, 9}) EXPECT_EQ(nc[v], nc[5]) << seed;
        EXPECT_EQ(nc[11], nc[10]);
        EXPECT_EQ(nc[12], nc[10]);
    }
}

class partition_fixture : public ::testing::Test {
protected:
    zk::manager_holder_scope scope;

    // Two blocks of clauses over variables 1..5 and 6..10, with a fixed
    // variable 11: soft (11) is satisfied and soft (-11) falsified at the top level.
    static std::shared_ptr<omsat::MaxSATFormula> blocks() {
        auto f = std::make_shared<omsat::MaxSATFormula>();
        f->updateVarCount(11);
        for (int b : {0, 5}) {
            f->addHardClause(C({b + 1, b + 2}));
            f->addHardClause(C({-(b + 2), b + 3}));
            f->addHardClause(C({-(b + 3), b + 4, -(b + 1)}));
            f->addHardClause(C({b + 4, b + 5}));
            for (int v = 1; v <= 5; ++v) f->addSoftClause(1, C({-(b + v)}));
            f->addSoftClause(1, C({-(b + 1), -(b + 5)}));
        }
        f->addHardClause(C({11}));
        f->addSoftClause(1, C({11}));
        f->addSoftClause(1, C({-11}));
        f->problem_type = omsat::UNWEIGHTED;
        return f;
    }
    // Gives 0 or 1 for the two blocks and 2 for variable 11, whose zero-based index is 10. The
    // highest block among the literals wins, and an empty clause gives -1. The result describes a
    // clause fully only because blocks() never mixes blocks within one clause.
    static int block(const lits_t& c) {
        int b = -1;
        for (glcs::Lit l : c) b = std::max(b, glcs::var(l) >= 10 ? 2 : glcs::var(l) >= 5 ? 1 : 0);
        return b;
    }
};

TEST_F(partition_fixture, partitions_hold_the_active_clauses_once) {
    // Kinds 0 to 2 each have to separate the two blocks. Kind 7 is none of these and must put
    // everything into a single partition.
    for (int kind : {0, 1, 2, 7}) {
        SCOPED_TRACE(kind);
        omsat::MaxSAT_Partition p;
        p.init();
        // Every kind starts from a newly built formula and a new partition object, so nothing done
        // for one kind can influence the next.
        p.loadFormula(blocks());
        p.buildPartitions(kind);
        const auto& f = *p.getFormula();
        const auto& parts = p.partitionList();
        ASSERT_EQ(parts.size(), p.partitionCount());
        ASSERT_GE(parts.size(), kind == 7 ? 1u : 2u);
        if (kind == 7) {
            EXPECT_EQ(parts.size(), 1u);
        }
        // Both maps go from clause index to partition index. emplace() refuses a key that is
        // already there, so a clause listed in two partitions, or twice in one, fails at its
        // second appearance.
        std::map<int, int> soft_home, hard_home;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            for (const auto* list : {&parts[i].softs, &parts[i].hards, &parts[i].vars})
                EXPECT_TRUE(std::is_sorted(list->begin(), list->end()));
            std::set<int> blocks_seen;
            for (int s : parts[i].softs) {
                EXPECT_TRUE(soft_home.emplace(s, static_cast<int>(i)).second) << "soft " << s << " twice";
                // The lists per partition and the reverse arrays hold the same assignment twice
                // and have to agree. The same is checked for the variables below.
                EXPECT_EQ(p.softPartition()[s], static_cast<int>(i));
                blocks_seen.insert(block(f.soft_clauses[s].clause));
            }
            for (int h : parts[i].hards) {
                EXPECT_TRUE(hard_home.emplace(h, static_cast<int>(i)).second) << "hard " << h << " twice";
                blocks_seen.insert(block(f.hard_clauses[h]));
            }
            for (int v : parts[i].vars) EXPECT_EQ(p.varPartition()[v], static_cast<int>(i));
            // Unconnected blocks never share a community.
            if (kind != 7) {
                // The limit is "at most one" since a partition may hold no clause at all. Kind 7
                // is left out because its single partition contains both blocks.
                EXPECT_LE(blocks_seen.size(), 1u);
            }
        }
        // Every open clause has a partition; the two on the fixed variable and its unit have none.
        EXPECT_EQ(soft_home.size(), f.soft_clauses.size() - 2);
        // With the formula of blocks() the expected sizes are 14 - 2 = 12 soft and 9 - 1 = 8 hard
        // clauses. Together with the refused duplicates this means each open clause is placed
        // exactly once.
        EXPECT_EQ(hard_home.size(), f.hard_clauses.size() - 1);
        EXPECT_EQ(p.softPartition()[f.soft_clauses.size() - 1], -1);
        EXPECT_EQ(p.softPartition()[f.soft_clauses.size() - 2], -1);
        // Index 10 is variable 11. It is fixed by its hard unit clause, so it belongs to no
        // partition under any kind.
        EXPECT_EQ(p.varPartition()[10], -1);
        if (kind == 2) {
            EXPECT_EQ(p.varPartition()[0], -1);  // the resolution graph has no variable nodes
        }
    }
}

// Two ways to end with nothing to partition. In the first formula the hard units (11) and (-11)
// contradict each other. In the second the units fix both variables, so no open clause remains and
// the soft clause (-1) is already falsified.
TEST_F(partition_fixture, inconsistent_or_fixed_hard_parts_give_no_partition) {
    auto conflicting = blocks();
    conflicting->addHardClause(C({-11}));
    auto fixed = std::make_shared<omsat::MaxSATFormula>();
    fixed->updateVarCount(2);
    fixed->addHardClause(C({1}));
    fixed->addHardClause(C({-2}));
    fixed->addSoftClause(1, C({-1}));
    for (const auto& [f, kind] : {std::pair{conflicting, 2}, std::pair{fixed, 0}}) {
        omsat::MaxSAT_Partition p;
        p.init();
        p.loadFormula(f);
        p.buildPartitions(kind);
        // The count and the list are both checked, since a caller may rely on either one to see
        // that there is no partition.
        EXPECT_EQ(p.partitionCount(), 0u);
        EXPECT_TRUE(p.partitionList().empty());
    }
}

// The sorted order and the merge tree over the partitions of a real instance.
TEST_F(partition_fixture, orders_and_merge_trees_cover_every_partition) {
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        // The algorithm owns the search that the references below point into, so it has to outlive
        // every check in this pass of the loop.
        omsat::msat_algorithm algo;
        auto& impl = static_cast<omsat::msat_algorithm_impl&>(*algo.get_impl());
        scope.params().set_int(omsat::pid::msat_algorithm_type, 4);
        scope.params().set_int(omsat::pid::graph_type, kind);
        ASSERT_TRUE(impl.init_memory());
        ASSERT_TRUE(impl.init());
        impl.set_input_cnf_file(data_dir() + "/maxsat/partial/c1355_F1229gat@1.wcnf");
        ASSERT_EQ(impl.app_main(), 30);
        // A cast to a reference throws std::bad_cast if algorithm type 4 built some other search,
        // so a wrong selection cannot pass unnoticed.
        auto& search = dynamic_cast<omsat::PartMSU3&>(*impl.search_algorithm());
        const auto& parts = search.partitionList();
        ASSERT_GE(parts.size(), 2u);
        std::set<int> with_softs, singles;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i].softs.empty()) with_softs.insert(static_cast<int>(i));
            if (parts[i].softs.size() == 1) singles.insert(static_cast<int>(i));
        }
        const std::vector<std::int32_t> order = search.sortPartitions();
        // Equal sets show that the same partitions are present, and the equal size after that
        // rules out repeats. Partitions without soft clauses must not appear in the order.
        EXPECT_EQ(std::set<int>(order.begin(), order.end()), with_softs);
        EXPECT_EQ(order.size(), with_softs.size());
        // Partitions with one soft clause come last.
        const auto first_single = std::find_if(order.begin(), order.end(), [&](int p) { return singles.count(p) != 0; });
        EXPECT_TRUE(std::all_of(first_single, order.end(), [&](int p) { return singles.count(p) != 0; }));

        // Nodes link only upwards here through their parent pointers, so the leaves are the entry
        // to the tree and the inner nodes are found by climbing from them.
        std::deque<omsat::PartMSU3::node_ptr> leaves;
        search.buildMergeTree(leaves);
        ASSERT_FALSE(leaves.empty());
        // A multiset keeps repeats, so a partition placed in two leaves counts 2 and fails the
        // check for exactly one. A plain set would hide it.
        std::multiset<int> covered;
        std::map<const omsat::PartMSU3::TreeNode*, std::vector<const omsat::PartMSU3::TreeNode*>> children;
        std::set<const omsat::PartMSU3::TreeNode*> roots;
        std::vector<const omsat::PartMSU3::TreeNode*> todo;
        for (const auto& leaf : leaves) {
            covered.insert(leaf->partition_ids.begin(), leaf->partition_ids.end());
            todo.push_back(leaf.get());
        }
        std::set<const omsat::PartMSU3::TreeNode*> seen;
        while (!todo.empty()) {
            const auto* t = todo.back();
            todo.pop_back();
            // Two siblings both push their parent, so an inner node is reached twice. Without this
            // test it would be entered twice among the children of its own parent, and the check
            // for two children would fail on a correct tree.
            if (!seen.insert(t).second) continue;
            if (!t->parent) {
                roots.insert(t);
                continue;
            }
            children[t->parent.get()].push_back(t);
            todo.push_back(t->parent.get());
        }
        // More than one root would mean that some partitions are never merged with the rest.
        EXPECT_EQ(roots.size(), 1u);
        for (int p : with_softs) EXPECT_EQ(covered.count(p), 1u) << "partition " << p;
        // Each inner node must hold exactly what its two children hold, in any order. Applied
        // level by level from the leaves, this makes the root contain every partition of the
        // leaves.
        for (const auto& [parent, kids] : children) {
            ASSERT_EQ(kids.size(), 2u);
            std::multiset<int> both(kids[0]->partition_ids.begin(), kids[0]->partition_ids.end());
            both.insert(kids[1]->partition_ids.begin(), kids[1]->partition_ids.end());
            EXPECT_EQ(both, std::multiset<int>(parent->partition_ids.begin(), parent->partition_ids.end()));
        }
    }
}

class part_msu3 : public zk_test::algorithm_fixture<omsat::msat_algorithm, omsat::msat_algorithm_impl> {
protected:
    // Type 4 selects PartMSU3. All four parameters are written on every call, so a loop can switch
    // between combinations without resetting anything; other parameters keep the value they had.
    void configure(int strategy, int kind, bool cdst) {
        scope.params().set_int(omsat::pid::msat_algorithm_type, 4);
        scope.params().set_int(omsat::pid::partition_strategy, strategy);
        scope.params().set_int(omsat::pid::graph_type, kind);
        scope.params().set_bool(omsat::pid::use_c_solver, cdst);
    }
    std::vector<int> witness() { return impl().get_witness_data()->get_witness(); }
};

TEST_F(part_msu3, every_strategy_and_graph_reaches_the_optima) {
    for (int strategy : {0, 1, 2}) {
        for (int kind : {0, 1, 2}) {
            // Alternates the SAT back end instead of doubling the runs. Strategy 1 with kind 0
            // gives true and with kind 1 false, so every strategy and every kind meets both back
            // ends within the nine combinations.
            const bool cdst = (strategy + kind) % 2 == 1;
            for (const auto& [file, optimum] : omsat_test::maxsat_optima()) {
                if (file.find("s15850") != std::string::npos || file.find("mot_comb3") != std::string::npos) continue;
                // The instances of a second or two run on the default graph only.
                const bool heavy = file.find("c6288") != std::string::npos || file.find("mot_comb2") != std::string::npos;
                if (heavy && kind != 2) continue;
                const std::string path = omsat_test::maxsat_path(file);
                omsat_test::wcnf_file reference(path);
                // This search answers weighted input with an error, so only files with unit
                // weights can be compared with an optimum.
                if (reference.weighted()) continue;
                configure(strategy, kind, cdst);
                ASSERT_EQ(run_file(path), 30) << file << " strategy " << strategy << " graph " << kind;
                // Three independent views must agree: the cost of the witness recomputed from the
                // file, the value reported, and the lower bound, which has to have closed the gap.
                EXPECT_EQ(reference.cost(witness()), static_cast<std::int64_t>(optimum)) << file;
                EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), static_cast<std::int64_t>(optimum)) << file;
                EXPECT_EQ(impl().search_algorithm()->getLowerBound(), optimum) << file;
            }
        }
    }
}

// Complementary unit soft clauses cancel in preparation and raise the lower
// bound; the cardinality bounds count only the cores found after that.
TEST_F(part_msu3, cancelled_units_do_not_loosen_the_bound) {
    zk::test::temp_dir dir("omsat_part");
    const std::string path = (dir / "cancel.wcnf").string();
    // Five complementary pairs on x1..x5; at most one of x6..x9 may hold.
    std::string text = "p wcnf 9 20 10\n";
    // Exactly one clause of each pair is falsified whatever the model, so the pairs always cost 5.
    // They are ten of the twenty clauses announced in the header; four units and six hard pairs
    // make up the rest.
    for (int v = 1; v <= 5; ++v) text += "1 " + std::to_string(v) + " 0\n1 -" + std::to_string(v) + " 0\n";
    for (int v = 6; v <= 9; ++v) text += "1 " + std::to_string(v) + " 0\n";
    for (int a = 6; a <= 9; ++a)
        for (int b = a + 1; b <= 9; ++b) text += "10 -" + std::to_string(a) + " -" + std::to_string(b) + " 0\n";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back on the next line.
    std::ofstream(path) << text;
    omsat_test::wcnf_file reference(path);
    for (int strategy : {0, 1, 2}) {
        configure(strategy, 2, strategy == 1);
        ASSERT_EQ(run_file(path), 30) << strategy;
        // A bound that also counted the 5 from the pairs would allow 8 falsified clauses among the
        // four of x6..x9 and so restrict nothing. A model with all four false, cost 9, could then
        // pass as the optimum.
        EXPECT_EQ(reference.cost(witness()), 8) << strategy;  // one of each pair, three of x6..x9
        EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), 8) << strategy;
    }
}

TEST_F(part_msu3, refusals_answer_error) {
    const std::string weighted = data_dir() + "/maxsat/weighted/8.wcsp.log.wcnf";
    const std::string plain = omsat_test::maxsat_path("small/maxsat.cnf");  // unit weights
    configure(2, 2, false);
    EXPECT_EQ(run_file(weighted), 101);
    for (int code : {0, 2}) {
        configure(1, 0, false);
        // configure() does not touch the encoding, so it is set for each run. The weights of this
        // file are all 1, so the error cannot come from the refusal of weighted input.
        scope.params().set_int(omsat::pid::cardinality_encoding, code);
        EXPECT_EQ(run_file(plain), 101) << code;
    }
}

TEST_F(part_msu3, a_strategy_outside_the_three_is_refused) {
    // The derived struct writes the strategy member directly, so the value reaches search()
    // without passing through the parameters.
    struct probe : omsat::PartMSU3 {
        void strategy(int s) { partition_strategy = s; }
    };
    auto f = std::make_shared<omsat::MaxSATFormula>();
    f->updateVarCount(2);
    f->addSoftClause(1, C({1}));
    f->problem_type = omsat::UNWEIGHTED;
    probe p;
    p.init();
    p.loadFormula(f);
    ASSERT_TRUE(p.prepareFormula());
    // Set after init() and prepareFormula(), so that neither step can overwrite the value before
    // search() looks at it.
    p.strategy(3);
    EXPECT_EQ(p.search(), zk::result_status::error);
}

TEST_F(part_msu3, a_time_limit_is_never_an_optimum) {
    const std::string file = "unweighted/s15850-bug-onevec-gate-0.dimacs.seq.filtered.cnf";
    const std::string path = omsat_test::maxsat_path(file);
    omsat_test::wcnf_file reference(path);
    for (int strategy : {0, 2}) {
        configure(strategy, 2, strategy == 2);
        scope.params().set_double(omsat::pid::global_time_limit, 1.0);
        const int status = run_file(path);
        // A fast machine may finish within the second. The answer then has to be the true optimum,
        // which is 1 for this file.
        if (status == 30) {
            EXPECT_EQ(reference.cost(witness()), 1);
            continue;
        }
        // Without a proof there are two acceptable answers: 10 with a model, or 102, for which no
        // model is examined.
        ASSERT_TRUE(status == 10 || status == 102) << status;
        if (status == 10) {
            const std::int64_t cost = reference.cost(witness());
            // A model found in time can cost no less than the optimum, and the value reported must
            // be the cost of that very model, not a bound the search was working with.
            EXPECT_GE(cost, 1);
            EXPECT_EQ(cost, impl().get_witness_data()->get_optimum_value());
        }
    }
}

}  // namespace

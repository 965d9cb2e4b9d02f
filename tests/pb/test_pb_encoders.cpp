// Every encoder against the constraint's truth: for small n, an assignment of the
// original variables extends to a model of the clauses exactly when the constraint holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pb/encoders/sorting.h"
#include "pb/pb2cnf.h"
#include "pb/pre_encoder.h"
#include "pb_test_util.h"

namespace {

using pbtest::Clauses;

// Picks the constraint generator for a case and the statistics counter that must show its class
// was reached.
enum class Shape { general, cardinality, at_most_one };

// The name is printed on failure, seeds the generator and becomes the test's suffix, so it must be
// unique and hold only letters, digits and underscores. The setup changes a default configuration,
// and max_n bounds the size of the exhaustive check.
struct EncoderCase {
    const char* name;
    std::function<void(PBConfigClass&)> setup;
    Shape shape;
    int max_n;
};

// Unit-weight constraints that normalise to at most one (or exactly one) true literal.
PBL::PBConstraint make_amo(pbtest::Generator& g, int n, int max_conds) {
    std::vector<PBL::WeightedLit> terms;
    // The draw starts at two literals, so n must be 2 or more.
    const int count = g.uniform(2, n);
    for (int v = 1; v <= count; ++v) terms.emplace_back(g.uniform(0, 3) == 0 ? -v : v, 1);
    PBL::PBConstraint c;
    switch (g.uniform(0, 3)) {
        case 0: c = PBL::PBConstraint(terms, PBL::LEQ, 1); break;
        case 1: c = PBL::PBConstraint(terms, PBL::BOTH, 1, 1); break;
        // A lower bound of 0 is met by any sum of unit weights, which leaves plain at most one.
        case 2: c = PBL::PBConstraint(terms, PBL::BOTH, 1, 0); break;
        default: {
            // Negated weights turn the relation round: -(x1 + x2) >= -1 is the same as x1 + x2 <=
            // 1.
            for (auto& t : terms) t.weight = -1;
            c = PBL::PBConstraint(terms, PBL::GEQ, -1);
        }
    }
    const int conds = g.uniform(0, max_conds);
    for (int i = 0; i < conds; ++i) c.add_conditional(g.uniform(0, 1) ? n + 1 + i : -(n + 1 + i));
    return c;
}

class EncoderSemantics : public ::testing::TestWithParam<EncoderCase> {};

// Runs the driver with one configuration over random constraints of the case's shape and compares
// each clause set with the constraint by enumeration. With n up to 8 and two conditional variables
// that is at most 1024 assignments a round.
TEST_P(EncoderSemantics, ModelsMatchConstraintTruth) {
    const EncoderCase& ec = GetParam();
    // Seeding from the name keeps a case's constraints the same when the table is reordered or
    // extended.
    pbtest::Generator gen(std::hash<std::string>{}(ec.name) & 0xffffu);
    statistic stats;
    auto cfg = std::make_shared<PBConfigClass>();
    ec.setup(*cfg);
    PB2CNF driver(cfg, &stats);
    const int max_conds = 2;
    const int rounds = ec.shape == Shape::general ? 400 : 200;
    for (int r = 0; r < rounds; ++r) {
        const int n = gen.uniform(ec.shape == Shape::at_most_one ? 2 : 1, ec.max_n);
        const PBL::PBConstraint c = ec.shape == Shape::at_most_one ? make_amo(gen, n, max_conds)
                                                                    : gen.make(n, ec.shape == Shape::cardinality, true, max_conds);
        VectorClauseDatabase db(cfg);
        // Both conditional variables are counted even if the constraint uses fewer. Auxiliaries
        // start above them, otherwise the enumeration would fix encoder variables and report false
        // mismatches.
        const std::int32_t nvars = n + max_conds;
        AuxVarManager aux(nvars + 1);
        ASSERT_TRUE(driver.encode2(c, db, aux));
        std::string text = c.print_text();
        ASSERT_EQ(pbtest::mismatches(*db.get_clauses(), nvars, c), 0) << ec.name << ": " << text;
    }
    // The configured class was reached often enough for the encoder to be exercised.
    const int reached = ec.shape == Shape::general ? stats.pb : ec.shape == Shape::cardinality ? stats.amk : stats.amo;
    EXPECT_GE(reached, rounds / 20) << ec.name;
}

// Each entry starts from the defaults and names only what it changes; an empty setup leaves the
// choice of encoder to the driver. Low clause limits rule out estimates above them and so steer
// that choice.
const EncoderCase kEncoderCases[] = {
    {"adder", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::ADDER; }, Shape::general, 8},
    {"bdd", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::BDD; }, Shape::general, 8},
    {"bdd_recursive", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::BDD; c.use_recursive_bdd_test = true; }, Shape::general, 8},
    {"bdd_without_node_table", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::BDD; c.use_real_robdds = false; }, Shape::general, 8},
    {"swc", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::SWC; }, Shape::general, 8},
    {"sorting_networks", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::SORTINGNETWORKS; }, Shape::general, 8},
    {"sorting_networks_cached", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::SORTINGNETWORKS; c.use_formula_cache = true; }, Shape::general, 8},
    {"binary_merge", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::BINARY_MERGE; }, Shape::general, 8},
    {"binary_merge_gac", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::BINARY_MERGE; c.use_gac_binary_merge = true; }, Shape::general, 8},
    {"binary_merge_gac_every_bit", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::BINARY_MERGE; c.use_gac_binary_merge = true; c.binary_merge_no_support_for_single_bits = false; }, Shape::general, 8},
    {"binary_merge_watchdog", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::BINARY_MERGE; c.use_watch_dog_encoding_in_binary_merger = true; }, Shape::general, 8},
    {"pb_best", [](PBConfigClass&) {}, Shape::general, 8},
    {"pb_best_logged", [](PBConfigClass& c) { c.print_used_encodings = true; }, Shape::general, 8},
    {"pb_best_tight_limit", [](PBConfigClass& c) { c.max_clauses_per_constraint = 40; }, Shape::general, 8},
    {"check_dup_literals", [](PBConfigClass& c) { c.check_for_dup_literals = true; }, Shape::general, 8},
    {"card", [](PBConfigClass& c) { c.amk_encoder = PB2CNF_AMK_Encoder::CARD; }, Shape::cardinality, 8},
    {"amk_bdd", [](PBConfigClass& c) { c.amk_encoder = PB2CNF_AMK_Encoder::BDD; }, Shape::cardinality, 8},
    {"amk_best", [](PBConfigClass&) {}, Shape::cardinality, 8},
    {"pairwise", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::PAIRWISE; }, Shape::at_most_one, 8},
    {"nested", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::NESTED; }, Shape::at_most_one, 8},
    {"commander_3", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::COMMANDER; }, Shape::at_most_one, 8},
    {"commander_2", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::COMMANDER; c.commander_encoding_k = 2; }, Shape::at_most_one, 8},
    {"binary_amo", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::BINARY; }, Shape::at_most_one, 8},
    {"k_product_2", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::KPRODUCT; c.k_product_minimum_lit_count_for_splitting = 3; }, Shape::at_most_one, 8},
    {"k_product_3", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::KPRODUCT; c.k_product_k = 3; c.k_product_minimum_lit_count_for_splitting = 2; }, Shape::at_most_one, 8},
    {"sequential_amo", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::BDD; }, Shape::at_most_one, 8},
    {"bimander_half", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::BIMANDER; }, Shape::at_most_one, 8},
    {"bimander_sqrt", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::BIMANDER; c.bimander_m_is = BIMANDER_M_IS::N_SQRT; }, Shape::at_most_one, 8},
    {"bimander_fixed", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::BIMANDER; c.bimander_m_is = BIMANDER_M_IS::FIXED; c.bimander_m = 2; }, Shape::at_most_one, 8},
    {"amo_best_logged", [](PBConfigClass& c) { c.print_used_encodings = true; }, Shape::at_most_one, 8},
    {"amo_adder", [](PBConfigClass& c) { c.max_clauses_per_constraint = 3; }, Shape::at_most_one, 8},
};

INSTANTIATE_TEST_SUITE_P(AllEncoders, EncoderSemantics, ::testing::ValuesIn(kEncoderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs one encoder directly on a hand-made normal-form constraint.
template <class E>
Clauses run_encoder(const SimplePBConstraint& c, std::int32_t first_aux, std::shared_ptr<PBConfigClass> cfg = nullptr) {
    // No driver or pre-encoder runs here, so first_aux has to lie above the constraint's highest
    // variable, or auxiliaries would collide with its literals.
    if (!cfg) cfg = std::make_shared<PBConfigClass>();
    E enc(cfg);
    VectorClauseDatabase db(cfg);
    AuxVarManager aux(first_aux);
    enc.encode(c, db, aux);
    return *db.get_clauses();
}

// Literals 1 to n with unit weights. The two leading numbers are the sum of the weights and the
// largest weight, here n and 1.
SimplePBConstraint amo_of(int n, bool exactly_one = false) {
    std::vector<PBL::WeightedLit> t;
    for (int i = 1; i <= n; ++i) t.emplace_back(i, 1);
    return exactly_one ? SimplePBConstraint(n, 1, AMO, t, PBL::BOTH, 1, 1) : SimplePBConstraint(n, 1, AMO, t, PBL::LEQ, 1);
}

TEST(AtMostOne, BinaryCodesForTwoAndThreeLiterals) {
    // Two literals need one code bit, variable 10: x1 demands it false and x2 demands it true, so
    // both cannot hold.
    EXPECT_EQ(run_encoder<Binary_AMO_Encoder>(amo_of(2), 10), (Clauses{{-1, -10}, {-2, 10}}));
    // x1 takes the codes 00 and 01: only the second bit is fixed.
    const Clauses three = run_encoder<Binary_AMO_Encoder>(amo_of(3), 10);
    ASSERT_FALSE(three.empty());
    EXPECT_EQ(three[0], (pbtest::Clause{-1, -11}));
    // One clause for x1 and two each for x2 and x3, which have full two-bit codes: 1 + 2 + 2 = 5.
    EXPECT_EQ(three.size(), 5u);
}

TEST(AtMostOne, NestedSplitsFiveLiteralsOnce) {
    const Clauses c = run_encoder<AMO_Encoder>(amo_of(5), 10);
    // Variable 10 links the groups {x1, x2, 10} and {x3, x4, x5, not 10}. Pairwise clauses inside
    // them number 3 + 6 = 9, against 10 for all five literals taken pairwise.
    EXPECT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0], (pbtest::Clause{-1, -2}));
    EXPECT_EQ(c[1], (pbtest::Clause{-1, -10}));
    EXPECT_EQ(c[3], (pbtest::Clause{-3, -4}));
}

TEST(AtMostOne, ExactlyOneClauseComesFirstAndSingleLiteralNeedsNothing) {
    for (auto clauses : {run_encoder<Naive_amo_encoder>(amo_of(4, true), 10), run_encoder<BDD_Seq_Amo>(amo_of(4, true), 10),
                         run_encoder<Bimander_amo_encoding>(amo_of(4, true), 10)})
        EXPECT_EQ(clauses.at(0), (pbtest::Clause{1, 2, 3, 4}));
    // At most one of a single literal is always true, so no clause may appear.
    EXPECT_TRUE(run_encoder<Naive_amo_encoder>(amo_of(1), 10).empty());
    EXPECT_TRUE(run_encoder<BDD_Seq_Amo>(amo_of(1), 10).empty());
    EXPECT_TRUE(run_encoder<Binary_AMO_Encoder>(amo_of(1), 10).empty());
}

TEST(AtMostOne, OutOfRangeParametersAreRefusedAndStillEncodeSoundly) {
    PBConfigClass cfg;
    EXPECT_FALSE(cfg.set_commander_encoding_k(1));
    EXPECT_FALSE(cfg.set_k_product_k(1));
    EXPECT_FALSE(cfg.set_bimander_m(0));
    // A refused value leaves the field as it was, here at its default.
    EXPECT_EQ(cfg.commander_encoding_k, 3);
    EXPECT_EQ(cfg.k_product_k, 2);
    EXPECT_EQ(cfg.bimander_m, 3);
    EXPECT_TRUE(cfg.set_commander_encoding_k(4));
    EXPECT_TRUE(cfg.is_valid());
    // Fields written directly bypass the setters: the encoders still terminate with a sound encoding
    // and report themselves unusable to the best choice.
    auto bad = std::make_shared<PBConfigClass>();
    bad->commander_encoding_k = 1;
    bad->k_product_k = 1;
    bad->bimander_m_is = BIMANDER_M_IS::FIXED;
    bad->bimander_m = 0;
    EXPECT_FALSE(bad->is_valid());
    const auto c = amo_of(6);
    // The enumeration covers the six literals only; auxiliaries start at 7 and stay open for the
    // solver.
    PBL::PBConstraint truth(c.weighted_literals, PBL::LEQ, 1);
    EXPECT_EQ(pbtest::mismatches(run_encoder<commander_encoding>(c, 7, bad), 6, truth), 0);
    EXPECT_EQ(pbtest::mismatches(run_encoder<k_Product>(c, 7, bad), 6, truth), 0);
    EXPECT_EQ(pbtest::mismatches(run_encoder<Bimander_amo_encoding>(c, 7, bad), 6, truth), 0);
    EXPECT_LT(commander_encoding(bad).estimate_clauses(c), 0);
    EXPECT_LT(k_Product(bad).estimate_clauses(c), 0);
    EXPECT_LT(Bimander_amo_encoding(bad).estimate_clauses(c), 0);
}

TEST(Estimates, ExactWhereTheCountIsExact) {
    auto cfg = std::make_shared<PBConfigClass>();
    for (int n = 2; n <= 9; ++n) {
        const auto c = amo_of(n);
        // This is an equality, not an upper bound: a change in the clauses an encoder emits must
        // be matched in its estimate.
        EXPECT_EQ(static_cast<std::int64_t>(run_encoder<BDD_Seq_Amo>(c, 20).size()), BDD_Seq_Amo(cfg).estimate_clauses(c));
        auto k3 = std::make_shared<PBConfigClass>();
        k3->k_product_k = 3;
        k3->k_product_minimum_lit_count_for_splitting = 3;
        EXPECT_EQ(static_cast<std::int64_t>(run_encoder<k_Product>(c, 20, k3).size()), k_Product(k3).estimate_clauses(c));
    }
    // Cardinality and BDD estimates come from trial runs and equal the real clause count.
    std::vector<PBL::WeightedLit> units;
    for (int i = 1; i <= 9; ++i) units.emplace_back(i, 1);
    // Bounds 2 and 4 lie below half of the nine literals and 7 lies above it, so the estimate is
    // compared on both sides.
    for (std::int64_t k : {2, 4, 7}) {
        SimplePBConstraint amk(9, 1, AMK, units, PBL::LEQ, k);
        EXPECT_EQ(static_cast<std::int64_t>(run_encoder<CardEncoding>(amk, 20).size()), CardEncoding(cfg).estimate_clauses(amk));
        EXPECT_EQ(static_cast<std::int64_t>(run_encoder<BDD_Encoder>(amk, 20).size()), BDD_Encoder(cfg).estimate_clauses(amk));
    }
    // The leading 14 and 5 must agree with the terms: 5 + 4 + 3 + 2 = 14, and 5 is the largest
    // weight.
    SimplePBConstraint pb(14, 5, PB, {{1, 5}, {2, 4}, {3, 3}, {4, 2}}, PBL::BOTH, 9, 3);
    EXPECT_EQ(static_cast<std::int64_t>(run_encoder<BDD_Encoder>(pb, 20).size()), BDD_Encoder(cfg).estimate_clauses(pb));
    auto small = std::make_shared<PBConfigClass>();
    small->max_clauses_per_constraint = 3;
    // The clauses pass the limit of 3, which the estimate reports as -1 rather than as a count.
    EXPECT_EQ(BDD_Encoder(small).estimate_clauses(pb), -1);
    // Closed forms.
    SimplePBConstraint ten(10, 1, PB, std::vector<PBL::WeightedLit>(10, PBL::WeightedLit(1, 1)), PBL::LEQ, 7);
    // Ten literals with bound 7 give 2 * 10 * 7 = 140. The incremental form and the two-sided
    // constraint below each double that to 280.
    EXPECT_EQ(SWC_Encoder(cfg).estimate_clauses(ten), 140);
    EXPECT_EQ(SWC_Encoder(cfg).estimate_clauses_inc(ten), 280);
    EXPECT_EQ(SortingNetworks(cfg).estimate_clauses(ten), 999999);
    EXPECT_EQ(AdderEncoding(cfg).estimate_clauses(ten), 999999);
    SimplePBConstraint both(10, 1, PB, ten.weighted_literals, PBL::BOTH, 7, 2);
    EXPECT_EQ(SWC_Encoder(cfg).estimate_clauses(both), 280);
    // A negative estimate keeps binary merge out of the choice for two-sided constraints.
    EXPECT_EQ(BinaryMerge(cfg).estimate_clauses(both), -1);
}

TEST(Estimates, BestTakesTheSmallestAndKeepsTheEarlierOnTies) {
    auto cfg = std::make_shared<PBConfigClass>();
    // Literals in the order the pre-encoder leaves them (descending variable).
    auto desc = [](int n) {
        std::vector<PBL::WeightedLit> t;
        for (int i = n; i >= 1; --i) t.emplace_back(i, 1);
        return SimplePBConstraint(n, 1, AMO, t, PBL::LEQ, 1);
    };
    // Six literals: sequential 14, nested 12, bimander 15, commander 14, k-product 24, binary 18, pairwise 21.
    // Four literals: nested and bimander both 6, nested comes first.
    EXPECT_EQ(AMO_Encoder(cfg).estimate_clauses(desc(6)), 12);
    EXPECT_EQ(Bimander_amo_encoding(cfg).estimate_clauses(desc(6)), 15);
    EXPECT_EQ(commander_encoding(cfg).estimate_clauses(desc(6)), 14);
    EXPECT_EQ(AMO_Encoder(cfg).estimate_clauses(desc(4)), Bimander_amo_encoding(cfg).estimate_clauses(desc(4)));
    for (int n : {4, 6}) {
        statistic stats;
        PB2CNF driver(cfg, &stats);
        VectorClauseDatabase best_db(cfg);
        AuxVarManager aux(n + 1);
        // The driver gets ascending literals and the pre-encoder reverses them. The direct runs
        // use the same descending order and the same first auxiliary, because the clause lists are
        // compared with order and numbering included.
        driver.encode2(PBL::PBConstraint(amo_of(n).weighted_literals, PBL::LEQ, 1), best_db, aux);
        EXPECT_EQ(*best_db.get_clauses(), run_encoder<AMO_Encoder>(desc(n), n + 1)) << n;
        // For n = 4 the estimates tie at 6, so only a difference from the bimander clauses shows
        // that the earlier candidate won.
        EXPECT_NE(*best_db.get_clauses(), run_encoder<Bimander_amo_encoding>(desc(n), n + 1)) << n;
    }
    // With no estimate inside the limit the constraint is still encoded (by the adder).
    auto none = std::make_shared<PBConfigClass>();
    none->max_clauses_per_constraint = 0;
    statistic s2;
    PB2CNF d2(none, &s2);
    PBL::PBConstraint both({{1, 3}, {2, 2}, {3, 2}, {4, 1}}, PBL::BOTH, 5, 2);
    VectorClauseDatabase db(none);
    AuxVarManager aux2(5);
    ASSERT_TRUE(d2.encode2(both, db, aux2));
    // The counter rises once, although the constraint has two bounds.
    EXPECT_EQ(s2.adder_encodings, 1);
    EXPECT_EQ(pbtest::mismatches(*db.get_clauses(), 4, both), 0);
}

TEST(Adder, SmallNetworksAsDescribed) {
    // Weights {3, 3}, leq 4: half adder on bit 0, full adder on bit 1, outputs (s0, s1, c1).
    SimplePBConstraint c(6, 3, PB, {{1, 3}, {2, 3}}, PBL::LEQ, 4);
    // The half adder yields sum 10 and carry 11, the full adder sum 12 and carry 13, so variables
    // 10, 12 and 13 stand for the values 1, 2 and 4 of the total.
    const Clauses cl = run_encoder<AdderEncoding>(c, 10);
    ASSERT_GE(cl.size(), 2u);
    // The bound 4 is 100 in binary, so with 13 set neither lower bit may be. Total 5 (101) breaks
    // this clause, total 6 (110) breaks the last one, and total 4 passes both.
    EXPECT_EQ(cl[cl.size() - 2], (pbtest::Clause{12, -13, -10}));
    EXPECT_EQ(cl.back(), (pbtest::Clause{-13, -12}));
    // Equality outside incremental mode: unit clauses only after the network.
    SimplePBConstraint eq(6, 3, PB, {{1, 3}, {2, 3}}, PBL::BOTH, 3, 3);
    const Clauses e = run_encoder<AdderEncoding>(eq, 10);
    // The value 3 is 011 in binary, and each of the three outputs is fixed to its bit by a unit
    // clause of its own.
    for (std::size_t i = e.size() - 3; i < e.size(); ++i) EXPECT_EQ(e[i].size(), 1u);
    EXPECT_EQ(pbtest::mismatches(e, 2, PBL::PBConstraint(eq.weighted_literals, PBL::BOTH, 3, 3)), 0);
}

TEST(Sorting, NetworksSortAndCountTheirCosts) {
    using namespace PBL::Sorting;
    auto cfg = std::make_shared<PBConfigClass>();
    // INPUT_TO_OUTPUT lets true inputs force outputs, OUTPUT_TO_INPUT lets a true output demand
    // inputs, and BOTH does the two. Each direction is checked only for what it promises.
    for (Impl_Dir dir : {INPUT_TO_OUTPUT, OUTPUT_TO_INPUT, Impl_Dir::BOTH})
        for (std::int64_t n = 1; n <= 8; ++n)
            for (std::int64_t k = 1; k <= n; ++k) {
                VectorClauseDatabase db(cfg);
                AuxVarManager aux(static_cast<std::int32_t>(n + 1));
                std::vector<std::int32_t> in, out;
                for (std::int32_t i = 1; i <= n; ++i) in.push_back(i);
                sort(k, in, db, aux, out, dir);
                ASSERT_EQ(static_cast<std::int64_t>(out.size()), k);
                // Output j must be forced true (upward) / may only be true (downward) with >= j+1 true inputs.
                pbtest::Dpll solver(*db.get_clauses());
                for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
                    const int ones = __builtin_popcount(mask);
                    for (std::int64_t j = 0; j < k; ++j) {
                        // The array reaches the last variable handed out, next_var - 1.
                        // Auxiliaries stay at -1 for the solver to fill, and the array is rebuilt
                        // for each j so that no earlier output value lingers.
                        std::vector<std::int8_t> a(static_cast<std::size_t>(aux.next_var), -1);
                        for (std::int32_t v = 1; v <= n; ++v) a[v] = (mask >> (v - 1)) & 1u;
                        const std::int32_t y = out[static_cast<std::size_t>(j)];
                        if (y <= n) continue;  // an input passed through
                        // Fixing the output both ways shows what the clauses force. With two of
                        // three inputs true, outputs 0 and 1 cannot be false in the upward
                        // direction, and output 2 cannot be true in the downward one.
                        a[y] = 0;
                        const bool can_be_false = solver.extends(a);
                        a[y] = 1;
                        const bool can_be_true = solver.extends(a);
                        if (dir != OUTPUT_TO_INPUT) {
                            ASSERT_EQ(can_be_false, ones <= j) << n << " " << k << " " << j;
                        }
                        if (dir != INPUT_TO_OUTPUT) {
                            ASSERT_EQ(can_be_true, ones > j) << n << " " << k << " " << j;
                        }
                    }
                }
            }
    VectorClauseDatabase db(cfg);
    AuxVarManager aux(3);
    std::vector<std::int32_t> out;
    sort(1, {1, 2}, db, aux, out, INPUT_TO_OUTPUT);
    // The single output is the disjunction of the inputs. In this direction two implications are
    // enough, and the reverse clause {1, 2, -3} must be absent.
    EXPECT_EQ(*db.get_clauses(), (Clauses{{-1, 3}, {-2, 3}}));
    merge(2, {1, 2, 3}, {}, db, aux, out, INPUT_TO_OUTPUT);
    // With one side empty there is nothing to compare: the other list comes back whole, although
    // the count passed is 2, and it replaces what out held before.
    EXPECT_EQ(out, (std::vector<std::int32_t>{1, 2, 3}));
    // Read before both cost queries, so neither of them may start a trial run. The cost must also
    // be the same in both directions.
    const std::int64_t trials = trial_run_count();
    const std::int64_t cost = sort_cost(3, 7, INPUT_TO_OUTPUT);
    EXPECT_EQ(sort_cost(3, 7, OUTPUT_TO_INPUT), cost);
    EXPECT_EQ(trial_run_count(), trials);
}

TEST(SortingNetworksEncoder, ChoosesTheCheapestBase) {
    SortingNetworks sn(std::make_shared<PBConfigClass>());
    // Base (2, 2) writes the weights with digits worth 1, 2 and 4: 2 is one 2, 3 is 1 + 2, and 4
    // is one 4. That makes four digits in all, against nine units without a base.
    EXPECT_EQ(sn.choose_base({2, 3, 4}), (std::vector<std::int32_t>{2, 2}));
    // Unit weights leave nothing to divide, so the base stays empty.
    EXPECT_TRUE(sn.choose_base({1, 1, 1}).empty());
}

TEST(FixedForms, HandTheClausesBack) {
    PB2CNF driver;
    // The clause present beforehand shows that encoding appends to the caller's formula.
    Clauses formula{{7}};
    const std::int32_t last = driver.encode_leq({3, 2, 2}, {1, 2, 3}, 4, formula, 4);
    ASSERT_GE(formula.size(), 2u);
    EXPECT_EQ(formula[0], (pbtest::Clause{7}));
    // The return value is the last variable in use, which is 3 when no auxiliary was needed.
    EXPECT_GE(last, 3);
    // Variable 7 may be one of the auxiliaries numbered from 4, so the planted unit clause has to
    // go before the check.
    formula.erase(formula.begin());
    EXPECT_EQ(pbtest::mismatches(formula, 3, PBL::PBConstraint({{1, 3}, {2, 2}, {3, 2}}, PBL::LEQ, 4)), 0);
    Clauses f2;
    // With no literals no variable is spent, and the result is the first free variable minus one.
    EXPECT_EQ(driver.encode_at_most_k({}, 1, f2, 5), 4);
    Clauses f3;
    // Three weights for two literals: the call reports 0 and leaves the formula alone.
    EXPECT_EQ(driver.encode_leq({1, 2, 3}, {1, 2}, 3, f3, 5), 0);
    EXPECT_TRUE(f3.empty());
    Clauses f4;
    driver.encode_at_least_K({1, 2, 3, 4}, 2, f4, 5);
    EXPECT_EQ(pbtest::mismatches(f4, 4, PBL::PBConstraint({{1, 1}, {2, 1}, {3, 1}, {4, 1}}, PBL::GEQ, 2)), 0);
    Clauses f5;
    // The upper bound comes before the lower one, so this is 3 <= sum <= 5.
    driver.encode_both({2, 3, 4}, {1, -2, 3}, 5, 3, f5, 4);
    EXPECT_EQ(pbtest::mismatches(f5, 3, PBL::PBConstraint({{1, 2}, {-2, 3}, {3, 4}}, PBL::BOTH, 5, 3)), 0);
}

TEST(Driver, OverflowingWeightsAndInvalidLiteralsAreRefused) {
    PB2CNF driver;
    // Two such weights already pass the 64-bit limit: 2 * (INT64_MAX / 2 + 10) is INT64_MAX + 19.
    // The list tries this in the total, then in merging a repeated literal, then a weight whose
    // negation does not fit, and last the literals 0, which has no sign, and INT32_MIN, whose
    // absolute value does not fit.
    const std::int64_t big = INT64_MAX / 2 + 10;
    for (const auto& c : {PBL::PBConstraint({{1, big}, {2, big}, {3, big}}, PBL::LEQ, INT64_MAX - 1),
                          PBL::PBConstraint({{1, big}, {1, big}}, PBL::LEQ, 5),
                          PBL::PBConstraint({{1, INT64_MIN}, {2, 1}}, PBL::GEQ, 0),
                          PBL::PBConstraint({{0, 1}, {2, 1}}, PBL::LEQ, 1),
                          PBL::PBConstraint({{INT32_MIN, 1}, {2, 1}}, PBL::LEQ, 1)}) {
        VectorClauseDatabase db;
        AuxVarManager aux(4);
        EXPECT_FALSE(driver.encode2(c, db, aux));
        // A refused constraint must leave no partial encoding behind.
        EXPECT_TRUE(db.get_clauses()->empty());
    }
}

// Solver that stores what reaches it, so tests can tell clauses from native calls. For weighted
// constraints only the bound is kept.
class RecordingSolver : public PBSATSolver {
public:
    Clauses clauses;
    std::vector<std::pair<std::vector<std::int32_t>, std::int32_t>> at_most_k;
    std::vector<std::int64_t> pb_bounds;
    void add_clause(const std::vector<std::int32_t>& c) override { clauses.push_back(c); }
    void add_at_most_k(const std::vector<std::int32_t>& l, std::int32_t k) override { at_most_k.emplace_back(l, k); }
    void add_pb_constraint(const std::vector<std::int32_t>&, const std::vector<std::int64_t>&, std::int64_t b,
                           std::int32_t) override {
        pb_bounds.push_back(b);
    }
};

TEST(NativePath, CheapInClausesRestNativeConditionalsAlwaysInClauses) {
    PB2CNF driver;
    std::vector<PBL::WeightedLit> five;
    for (int i = 1; i <= 5; ++i) five.emplace_back(i, 1);
    {
        RecordingSolver s;
        AuxVarManager aux(10);
        // Clauses are used only while their count is below the limit, and 15 is not below 15.
        // Raising the limit to 16 in the next block moves the same constraint into clauses.
        driver.encode(PBL::PBConstraint(five, PBL::LEQ, 1), s, aux, 15);  // 3n = 15: native
        ASSERT_EQ(s.at_most_k.size(), 1u);
        EXPECT_EQ(s.at_most_k[0].second, 1);
        EXPECT_TRUE(s.clauses.empty());
    }
    {
        RecordingSolver s;
        AuxVarManager aux(10);
        driver.encode(PBL::PBConstraint(five, PBL::LEQ, 1), s, aux, 16);
        EXPECT_TRUE(s.at_most_k.empty());
        EXPECT_EQ(pbtest::mismatches(s.clauses, 5, PBL::PBConstraint(five, PBL::LEQ, 1)), 0);
    }
    {
        RecordingSolver s;
        AuxVarManager aux(10);
        PBL::PBConstraint pb({{1, 5}, {2, 4}, {3, 3}, {4, 2}}, PBL::BOTH, 8, 3);
        driver.encode(pb, s, aux, 0);
        // A two-sided constraint takes two native calls, one for each bound.
        EXPECT_EQ(s.pb_bounds.size(), 2u);
    }
    {
        RecordingSolver s;
        AuxVarManager aux(10);
        PBL::PBConstraint pb({{1, 5}, {2, 4}, {3, 3}, {4, 2}}, PBL::BOTH, 8, 3);
        pb.add_conditional(5);
        pb.add_conditional(-6);
        // The limit of 0 sent the same constraint to the native path in the block above; the
        // conditionals alone keep it in clauses here.
        driver.encode(pb, s, aux, 0);
        EXPECT_TRUE(s.pb_bounds.empty());
        EXPECT_TRUE(s.at_most_k.empty());
        // Variables 5 and 6 are the conditionals, so they are enumerated along with the four
        // literals.
        EXPECT_EQ(pbtest::mismatches(s.clauses, 6, pb), 0);
    }
    {
        RecordingSolver s;
        AuxVarManager aux(10);
        PBL::PBConstraint pb({{1, 5}, {2, 4}, {3, 3}, {4, 2}}, PBL::LEQ, 8);
        driver.encode(pb, s, aux, 1000);
        EXPECT_TRUE(s.pb_bounds.empty());
        EXPECT_EQ(pbtest::mismatches(s.clauses, 4, pb), 0);
    }
}

}  // namespace

namespace {

TEST(Driver, TrivialConstraintsLeaveOnlyThePreEncodingClauses) {
    statistic stats;
    auto cfg = std::make_shared<PBConfigClass>();
    PB2CNF driver(cfg, &stats);
    VectorClauseDatabase db(cfg);
    AuxVarManager aux(4);
    driver.encode2(PBL::PBConstraint({{1, 1}, {2, 1}, {3, 1}}, PBL::LEQ, 2), db, aux);
    // At most two of three means not all three, a single clause that pre-encoding writes itself,
    // so no encoder runs and no auxiliary is spent.
    EXPECT_EQ(*db.get_clauses(), (Clauses{{-3, -2, -1}}));
    EXPECT_EQ(stats.clause, 1);
    EXPECT_EQ(stats.amo_encodings + stats.card_encodings + stats.adder_encodings + stats.bdd_gates_encodings, 0);
    EXPECT_EQ(aux.next_var, 4);
}

TEST(Card, UpperAndNegatedForms) {
    auto units = [](int n, std::int64_t k) {
        std::vector<PBL::WeightedLit> t;
        for (int i = 1; i <= n; ++i) t.emplace_back(i, 1);
        return SimplePBConstraint(n, 1, AMK, t, PBL::LEQ, k);
    };
    struct Case {
        int n;
        std::int64_t k;
        std::size_t units;  // trailing unit clauses
        bool positive;
    };
    // For 4 of 10 the fifth output is set false, which is one negative unit. Above half the
    // network counts false literals instead: 7 of 10 needs 10 - 7 = 3 of them, hence three
    // positive units, and 3 of 5 needs two.
    for (const Case& c : {Case{10, 4, 1, false}, Case{10, 7, 3, true}, Case{5, 3, 2, true}}) {
        const Clauses cl = run_encoder<CardEncoding>(units(c.n, c.k), c.n + 1);
        ASSERT_GE(cl.size(), c.units);
        for (std::size_t i = cl.size() - c.units; i < cl.size(); ++i) {
            ASSERT_EQ(cl[i].size(), 1u) << c.n << " " << c.k;
            EXPECT_EQ(cl[i][0] > 0, c.positive) << c.n << " " << c.k;
            // The units must fix network outputs, not the inputs 1 to n.
            EXPECT_GT(std::abs(cl[i][0]), c.n);
        }
        EXPECT_EQ(pbtest::mismatches(cl, c.n, PBL::PBConstraint(units(c.n, c.k).weighted_literals, PBL::LEQ, c.k)), 0);
    }
}

TEST(IncrementalDriver, CardinalityEstimateAtTheLimitFallsBackToTheAdder) {
    std::vector<PBL::WeightedLit> t;
    for (int i = 1; i <= 9; ++i) t.emplace_back(i, 1);
    // ceil(log2 9)^2 * 9 = 144 clauses estimated for the incremental cardinality network.
    for (std::int64_t limit : {144, 145}) {
        auto cfg = std::make_shared<PBConfigClass>();
        cfg->max_clauses_per_constraint = limit;
        statistic stats;
        PB2CNF driver(cfg, &stats);
        IncPBConstraint c(t, PBL::LEQ, 4);
        VectorClauseDatabase db(cfg);
        AuxVarManager aux(10);
        driver.encode_inc_inital(c, db, aux);
        // The estimate has to be strictly below the limit: 144 against a limit of 144 goes to the
        // adder, against 145 to the cardinality network.
        EXPECT_EQ(stats.adder_encodings, limit == 144 ? 1 : 0);
        EXPECT_EQ(stats.card_encodings, limit == 144 ? 0 : 1);
        // The tighter bound adds to the same clauses and draws on the same variable counter. The
        // earlier bound of 4 may stay, since at most 2 implies it.
        c.encode_new_leq(2, db, aux);
        EXPECT_EQ(pbtest::mismatches(*db.get_clauses(), 9, PBL::PBConstraint(t, PBL::LEQ, 2)), 0);
    }
}

}  // namespace

namespace {

TEST(Driver, ApproximationEncodesTheScaledConstraint) {
    auto cfg = std::make_shared<PBConfigClass>();
    cfg->just_approximate = true;
    cfg->approximate_max_value = 10;
    PB2CNF driver(cfg);
    VectorClauseDatabase db(cfg);
    AuxVarManager aux(6);
    // 2000 a + 1000 b + 1 c + 999 d <= 2500 scales to 10 a + 5 b + 0 c + 4 d <= 13.
    PBL::PBConstraint c({{1, 2000}, {2, 1000}, {3, 1}, {4, 999}}, PBL::LEQ, 2500);
    c.add_conditional(-5);
    ASSERT_TRUE(driver.encode2(c, db, aux));
    // The factor is 10 / 2000. Weights round down, 999 giving 4.995 and so 4, while the bound goes
    // up from 12.5 to 13, so no solution of the unscaled constraint is lost here. Variable 3 falls
    // to weight 0 and is left out, which makes it free.
    PBL::PBConstraint scaled({{1, 10}, {2, 5}, {4, 4}}, PBL::LEQ, 13);
    scaled.add_conditional(-5);
    EXPECT_EQ(pbtest::mismatches(*db.get_clauses(), 5, scaled), 0);
}

}  // namespace

namespace {

TEST(Bdd, RecursiveAndIterativeBuildsAgree) {
    pbtest::Generator gen(5);
    auto iterative = std::make_shared<PBConfigClass>();
    auto recursive = std::make_shared<PBConfigClass>();
    recursive->use_recursive_bdd_test = true;
    int compared = 0;
    for (int r = 0; r < 200; ++r) {
        const PBL::PBConstraint c = gen.make(7, false, false, 1);
        PreEncoder pre(iterative, nullptr);
        // Takes the clauses written by pre-encoding, which are not part of the comparison.
        VectorClauseDatabase scratch;
        const SimplePBConstraint s = pre.pre_encode(c, scratch);
        if (s.type != PB || s.comparator != PBL::LEQ) continue;
        // The lists must match in clause order and auxiliary numbering, not just in meaning, so
        // both builds have to number their nodes in the same sequence.
        EXPECT_EQ(run_encoder<BDD_Encoder>(s, 20, iterative), run_encoder<BDD_Encoder>(s, 20, recursive));
        ++compared;
    }
    // Skipped rounds could otherwise leave the test passing with little or nothing compared.
    EXPECT_GT(compared, 20);
}

}  // namespace

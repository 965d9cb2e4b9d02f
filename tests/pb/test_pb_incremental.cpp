// Incremental constraints: after the first encoding and any sequence of tightenings the
// clauses mean exactly the constraint with the tightest bounds given.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "pb/pb2cnf.h"
#include "pb_test_util.h"

namespace {

// Tightens bounds on incrementally encoded constraints and checks that the accumulated clauses
// mean the same as a constraint stated afresh with the final bounds. The driver's
// encode_inc_inital runs first. After it, encode_new_leq and encode_new_geq on the constraint
// append to the same clause database and draw from the same auxiliary variable manager, so clauses
// for looser bounds stay beside the later ones. The first test draws random constraints and
// tightening sequences, and the last walks a fixed grid of bounds. The tests between them pin
// exact clauses for infeasible, trivial and at-most-one situations.
struct IncCase {
    const char* name;
    PB2CNF_PB_Encoder pb_encoder;
    bool unit_weights;
};

class IncrementalSemantics : public ::testing::TestWithParam<IncCase> {};

TEST_P(IncrementalSemantics, TighteningMatchesAFreshConstraint) {
    const IncCase& ic = GetParam();
    pbtest::Generator gen(std::hash<std::string>{}(ic.name) & 0xffffu);
    auto cfg = std::make_shared<PBConfigClass>();
    cfg->pb_encoder = ic.pb_encoder;
    PB2CNF driver(cfg);
    int tightened = 0;
    for (int round = 0; round < 150; ++round) {
        const int n = gen.uniform(1, 6);
        const int max_conds = 1;
        const PBL::PBConstraint base = gen.make(n, ic.unit_weights, !ic.unit_weights, max_conds);
        IncPBConstraint inc = base.comparator == PBL::LEQ   ? IncPBConstraint(base.weighted_literals, PBL::LEQ, base.leq)
                              : base.comparator == PBL::GEQ ? IncPBConstraint(base.weighted_literals, PBL::GEQ, base.geq)
                                                            : IncPBConstraint(base.weighted_literals, PBL::BOTH, base.leq, base.geq);
        inc.add_conditionals(base.conditionals);
        // Term variables take 1..n and one more number is reserved for a conditional. Auxiliary
        // variables start above both; an overlap would tie an encoder variable to an input and
        // change the meaning of the clauses.
        const std::int32_t nvars = n + max_conds;
        VectorClauseDatabase db(cfg);
        AuxVarManager aux(nvars + 1);
        driver.encode_inc_inital(inc, db, aux);
        // Expected bounds; an absent side is +-infinity, and either side may be tightened.
        std::int64_t up = base.comparator == PBL::GEQ ? std::numeric_limits<std::int64_t>::max() : base.leq;
        // The extreme value makes the first drawn lower bound count as a tightening. For a
        // constraint created as at most 5, up starts at 5 and down at the minimum, so even v = -1
        // is passed on.
        std::int64_t down = base.comparator == PBL::LEQ ? std::numeric_limits<std::int64_t>::min() : base.geq;
        for (int step = 0; step < 3; ++step) {
            const PBL::PBConstraint probe(base.weighted_literals, PBL::LEQ, 0);
            // The range reaches one past each end of the possible sums, so trivially true and
            // unsatisfiable bounds are drawn too. With sums from 0 to 5, v runs from -1 to 6.
            const auto v = static_cast<std::int64_t>(gen.uniform(static_cast<int>(probe.get_min_sum()) - 1,
                                                                 static_cast<int>(probe.get_max_sum()) + 1));
            if (gen.uniform(0, 1) == 1) {
                // A bound no tighter than the current one is skipped, and down moves together with
                // the call. Nothing stops down from passing up; the expected constraint is then
                // unsatisfiable unless a conditional is false, and the clauses have to agree.
                if (v > down) {
                    ASSERT_TRUE(inc.encode_new_geq(v, db, aux));
                    down = v;
                }
            } else if (v < up) {
                ASSERT_TRUE(inc.encode_new_leq(v, db, aux));
                up = v;
            }
            ++tightened;
        }
        PBL::PBConstraint expected(base.weighted_literals, PBL::BOTH, up, down);
        expected.add_conditionals(base.conditionals);
        // The comparison comes after the three steps, so it also shows that clauses left from the
        // earlier, looser bounds do not conflict with the final ones.
        ASSERT_EQ(pbtest::mismatches(*db.get_clauses(), nvars, expected), 0)
            << ic.name << ": " << base.print_text() << " tightened to " << expected.print_text();
    }
    EXPECT_GT(tightened, 0);
}

const IncCase kIncCases[] = {
    {"adder", PB2CNF_PB_Encoder::ADDER, false},
    {"swc", PB2CNF_PB_Encoder::SWC, false},
    {"best", PB2CNF_PB_Encoder::BEST, false},
    {"cardinality", PB2CNF_PB_Encoder::BEST, true},
};

INSTANTIATE_TEST_SUITE_P(Incremental, IncrementalSemantics, ::testing::ValuesIn(kIncCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Incremental, InfeasibleBoundsRaiseTheUnsatFlag) {
    PB2CNF driver;
    {
        VectorClauseDatabase db;
        AuxVarManager aux(4);
        IncPBConstraint c({{1, 2}, {2, 3}, {3, 4}}, PBL::LEQ, 6);
        driver.encode_inc_inital(c, db, aux);
        EXPECT_FALSE(db.is_set_to_unsat());
        // The weights are positive, so the smallest sum is 0 and a bound of -1 cannot be met.
        // Without conditionals the contradiction is the empty clause.
        c.encode_new_leq(-1, db, aux);
        EXPECT_TRUE(db.is_set_to_unsat());
        EXPECT_TRUE(db.get_clauses()->back().empty());
    }
    {
        VectorClauseDatabase db;
        AuxVarManager aux(4);
        IncPBConstraint c({{1, 2}, {2, 3}, {3, 4}}, PBL::BOTH, 7, 2);
        c.add_conditional(3);
        driver.encode_inc_inital(c, db, aux);
        // The sum can reach 2 + 3 + 4 = 9, so 8 is infeasible because of the upper bound 7, not
        // because of the weights. The conditional enters the clause negated, which leaves the unit
        // clause -3.
        c.encode_new_geq(8, db, aux);
        EXPECT_TRUE(db.is_set_to_unsat());
        EXPECT_EQ(db.get_clauses()->back(), (std::vector<std::int32_t>{-3}));
    }
    {
        VectorClauseDatabase db;
        AuxVarManager aux(3);
        // Two unit weights reach at most 2, so the first encoding already has to raise the flag
        // without any tightening.
        IncPBConstraint c({{1, 1}, {2, 1}}, PBL::GEQ, 3);
        driver.encode_inc_inital(c, db, aux);
        EXPECT_TRUE(db.is_set_to_unsat());
    }
}

TEST(Incremental, PartsCopyAndForwarding) {
    IncSimplePBConstraint part(10, 3, 0, PB, {{1, 3}}, PBL::BOTH, 8, 2);
    part.geq = 5;
    const IncSimplePBConstraint copy(part);
    // The copy takes the current bound 5 as its initial one, not the 2 given at construction.
    EXPECT_EQ(copy.init_geq, 5);
    // A bound of 0 after the offset: one unit clause per term, no incremental data needed.
    IncSimplePBConstraint zero(6, 3, 0, PB, {{1, 3}, {2, 2}, {3, 1}}, PBL::LEQ, 5);
    zero.add_conditional(7);
    VectorClauseDatabase db;
    AuxVarManager aux(8);
    zero.encode_new_leq(0, db, aux);
    // The weights 3, 2 and 1 each exceed a bound of 0, so no term may be true while 7 holds. Each
    // clause says that 7 implies the negated term.
    EXPECT_EQ(*db.get_clauses(), (pbtest::Clauses{{-1, -7}, {-2, -7}, {-3, -7}}));
    IncPBConstraint c({{1, 1}}, PBL::BOTH, 4, 1);
    c.add_conditional(2);
    EXPECT_TRUE(c.get_leq_constraint().get_conditionals().empty());
    // Tightening before the first encoding is reported, not followed.
    VectorClauseDatabase db2;
    EXPECT_FALSE(c.encode_new_leq(2, db2, aux));
    EXPECT_TRUE(db2.get_clauses()->empty());
    std::string s;
    c.to_full_string(s);
    // The printed upper bound is still 4, so the refused tightening to 2 left the stored bound
    // unchanged.
    EXPECT_EQ(s, "[2,] => 1 x1, >= 1  =< 4,");
}

TEST(Incremental, TrivialAndAtMostOneData) {
    VectorClauseDatabase db;
    AuxVarManager aux(5);
    IncrementalDontCare dc;
    dc.encode_new_geq(0, db, aux, {3});
    EXPECT_TRUE(db.get_clauses()->empty());
    // A lower bound of 0 above added nothing, but 1 is out of reach here, so the conditional
    // itself must be false.
    dc.encode_new_geq(1, db, aux, {3});
    EXPECT_EQ(*db.get_clauses(), (pbtest::Clauses{{-3}}));
    EXPECT_TRUE(db.get_conditionals().empty());
    // The next check compares the whole clause list, so the clause written above has to go first.
    db.clear_database();
    AMOIncrementalData amo({1, -2, 4});
    amo.encode_new_geq(1, db, aux, {6});
    // At least one true literal among three is a single clause, with the conditional 6 appended in
    // negated form.
    EXPECT_EQ(*db.get_clauses(), (pbtest::Clauses{{1, -2, 4, -6}}));
}

// One tightening of every comparator on either side, with bounds below, inside and above the
// creation bounds, checked by enumeration against the constraint with the narrowed bounds. The
// side a one-sided constraint was created without is unbounded: a call on it is enforced, not
// dropped against a bound of 0 and not sent to the part as a bound on the other side.
TEST(Incremental, EveryComparatorAndSideEnforcesTheNewBound) {
    // The value lies far outside the sums of both term lists, so as a bound it excludes no
    // assignment, and min or max against any tested b still picks b.
    constexpr std::int64_t kNone = 1000;  // a side the constraint does not bound
    struct Case {
        const char* name;
        PB2CNF_PB_Encoder encoder;
        std::vector<PBL::WeightedLit> terms;  // over variables 1..4
        std::int64_t leq, geq;                // creation bounds; kNone / -kNone for an absent side
    };
    const std::vector<PBL::WeightedLit> pb_terms = {{1, 2}, {2, 3}, {-3, 1}, {4, -2}};  // sums -2..6
    const std::vector<PBL::WeightedLit> card_terms = {{1, 1}, {2, 1}, {-3, 1}, {4, 1}};  // sums 0..4
    const Case cases[] = {
        {"adder leq", PB2CNF_PB_Encoder::ADDER, pb_terms, 4, -kNone},
        {"adder geq", PB2CNF_PB_Encoder::ADDER, pb_terms, kNone, 1},
        {"adder both", PB2CNF_PB_Encoder::ADDER, pb_terms, 4, 1},
        {"swc leq", PB2CNF_PB_Encoder::SWC, pb_terms, 4, -kNone},
        {"swc geq", PB2CNF_PB_Encoder::SWC, pb_terms, kNone, 1},
        {"swc both", PB2CNF_PB_Encoder::SWC, pb_terms, 4, 1},
        {"card leq", PB2CNF_PB_Encoder::BEST, card_terms, 3, -kNone},
        {"card geq", PB2CNF_PB_Encoder::BEST, card_terms, kNone, 1},
        {"card both", PB2CNF_PB_Encoder::BEST, card_terms, 3, 1},
    };
    for (const Case& c : cases) {
        for (const bool upper : {true, false}) {
            for (std::int64_t b = -3; b <= 7; ++b) {
                // Tightenings accumulate, so each b gets its own constraint, database and manager;
                // a reused one would keep the narrower bound of an earlier pass.
                auto cfg = std::make_shared<PBConfigClass>();
                cfg->pb_encoder = c.encoder;
                PB2CNF driver(cfg);
                IncPBConstraint inc = c.geq == -kNone ? IncPBConstraint(c.terms, PBL::LEQ, c.leq)
                                      : c.leq == kNone ? IncPBConstraint(c.terms, PBL::GEQ, c.geq)
                                                       : IncPBConstraint(c.terms, PBL::BOTH, c.leq, c.geq);
                VectorClauseDatabase db(cfg);
                AuxVarManager aux(5);
                ASSERT_TRUE(driver.encode_inc_inital(inc, db, aux)) << c.name;
                // Infeasible bounds must succeed as well: an upper bound of -3 lies below the
                // smallest sum -2, yet the call returns true and expresses the contradiction in
                // clauses.
                ASSERT_TRUE(upper ? inc.encode_new_leq(b, db, aux) : inc.encode_new_geq(b, db, aux)) << c.name;
                // A looser bound must not widen the constraint. With a creation bound of 4, b = 7
                // leaves 4 while b = 2 gives 2; with no upper side, min(1000, 2) gives 2.
                const std::int64_t up = upper ? std::min(c.leq, b) : c.leq;
                const std::int64_t down = upper ? c.geq : std::max(c.geq, b);
                const PBL::PBConstraint expected(c.terms, PBL::BOTH, up, down);
                EXPECT_EQ(pbtest::mismatches(*db.get_clauses(), 4, expected), 0)
                    << c.name << (upper ? " encode_new_leq " : " encode_new_geq ") << b;
            }
        }
    }
}

}  // namespace

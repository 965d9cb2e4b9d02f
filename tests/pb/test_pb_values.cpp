// Configuration, constraint texts, clause databases, the variable allocator and formula nodes.
#include <gtest/gtest.h>

#include <algorithm>

#include "pb/clause_database.h"
#include "pb/formula.h"
#include "pb/pb_config.h"
#include "pb/pb_constraint.h"
#include "pb/pre_encoder.h"
#include "pb_test_util.h"

namespace {

using pbtest::Clauses;
using PBL::PBConstraint;
using PBL::WeightedLit;

// A default config is compared field by field, so changing a default in the code means changing it
// here as well.
TEST(Config, DefaultsAndStatisticLines) {
    PBConfigClass c;
    EXPECT_EQ(c.pb_encoder, PB2CNF_PB_Encoder::BEST);
    EXPECT_EQ(c.amo_encoder, PB2CNF_AMO_Encoder::BEST);
    EXPECT_EQ(c.bimander_m, 3);
    EXPECT_EQ(c.k_product_minimum_lit_count_for_splitting, 10);
    EXPECT_EQ(c.commander_encoding_k, 3);
    EXPECT_EQ(c.approximate_max_value, 1000);
    EXPECT_EQ(c.max_clauses_per_constraint, 1000000);
    EXPECT_TRUE(c.binary_merge_no_support_for_single_bits);
    EXPECT_TRUE(c.use_real_robdds);
    EXPECT_FALSE(c.use_formula_cache);
    statistic s;
    s.amo = 2;
    EXPECT_EQ(s.statistic_line(), "c amo: 2 amk: 0 pb: 0 clause: 0 trivial: 0");
    // Overwrites the earlier 2, so the total is 1 + 3 = 4 and the relative line shows 1/4 as 25
    // percent and 3/4 as 75 percent.
    s.amo = 1;
    s.pb = 3;
    EXPECT_EQ(s.statistic_relative_line(), "c amo: 25.000000 amk: 0.000000 pb: 75.000000 clause: 0.000000 trivial: 0.000000");
}

TEST(Constraint, TextForms) {
    struct Case {
        PBConstraint c;
        std::string print, nonl, geq, str, str2;
    };
    // With BOTH, the upper bound comes first and the lower bound second: 6, 1 reads as >= 1 and =<
    // 6.
    PBConstraint cond({{1, 2}, {-4, 5}}, PBL::BOTH, 6, 1);
    cond.add_conditionals({3, -7});
    // Expected texts per constraint. The conditionals prefix "[3,-7,] =>" appears in print_text
    // but not in the nonl, str or str2 forms. In str2 a weight of 1 is dropped ("+x1") while -1 is
    // written out ("-1x3"), and a weight of 0 gets no plus sign ("0x5").
    const Case cases[] = {
        {PBConstraint(), "TRUE", "TRUE ", "TRUE", "", " <= 0"},
        {cond, "[3,-7,] => 2 x1 +5 -x4 >= 1 =< 6", "2 x1 +5 -x4 >= 1 =< 6 ", "[3,-7,] => 2 x1 +5 -x4 >= 1 =< 6",
         "[1, 2]  [-4, 5]  ", "1 <= +2x1+5x-4 <= 6"},
        {PBConstraint({{1, 3}, {-4, 2}}, PBL::LEQ, 6), "3 x1 +2 -x4 =< 6", "3 x1 +2 -x4 =< 6 ", "-3 x1 -2 ~x4 >= -6 ;",
         "[1, 3]  [-4, 2]  ", "+3x1+2x-4 <= 6"},
        {PBConstraint({{1, 1}, {-2, 2}, {3, -1}}, PBL::BOTH, 3, 1), "1 x1 +2 -x2 +-1 x3 >= 1 =< 3",
         "1 x1 +2 -x2 +-1 x3 >= 1 =< 3 ", "1 x1 +2 -x2 +-1 x3 >= 1 =< 3", "[1, 1]  [-2, 2]  [3, -1]  ",
         "1 <= +x1+2x-2-1x3 <= 3"},
        {PBConstraint({{5, 0}, {6, -2}}, PBL::GEQ, -1), "0 x5 +-2 x6 >= -1", "0 x5 +-2 x6 >= -1 ", "0 x5 +-2 x6 >= -1",
         "[5, 0]  [6, -2]  ", "0x5-2x6 >= -1"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.c.print_text(), k.print);
        EXPECT_EQ(k.c.print_nonl_text(), k.nonl);
        // print_geq_text is called for LEQ constraints alone. It negates both sides, so 3 x1 +2
        // -x4 =< 6 becomes -3 x1 -2 ~x4 >= -6. For the other comparators geq simply repeats the
        // print_text form.
        EXPECT_EQ(k.c.comparator == PBL::LEQ ? k.c.print_geq_text() : k.c.print_text(), k.geq);
        // s2 starts as "x" to show that to_string2 appends to its argument instead of replacing
        // it.
        std::string s, s2 = "x";
        k.c.to_string(s);
        k.c.to_string2(s2);
        EXPECT_EQ(s, k.str);
        EXPECT_EQ(s2, "x" + k.str2);
    }
    std::string w;
    WeightedLit(5, -3).to_string(w);
    WeightedLit(-5, 3).to_string(w);
    // Both calls append to the same string without a separator: "-3 ~5" followed by "3 -5".
    EXPECT_EQ(w, "-3 ~53 -5");
    SimplePBConstraint dc;
    std::string d;
    dc.to_string(d);
    EXPECT_EQ(d, "DONTCARE\n");
}

TEST(Constraint, SumsBoundsAndConditionals) {
    // The maximum takes just the positive weights (3) and the minimum just the negative ones (-2);
    // the zero weight counts in neither. The single bound of a GEQ constraint goes to geq, so leq
    // stays 0.
    PBConstraint c({{1, 3}, {2, -2}, {3, 0}}, PBL::GEQ, 4);
    EXPECT_EQ(c.get_max_sum(), 3);
    EXPECT_EQ(c.get_min_sum(), -2);
    EXPECT_EQ(c.leq, 0);
    // Added before the split so that the test can see the conditional carried over into the LEQ
    // half.
    c.add_conditional(9);
    const PBConstraint l = c.get_leq_constraint();
    EXPECT_EQ(l.comparator, PBL::LEQ);
    EXPECT_EQ(l.leq, 0);
    EXPECT_EQ(l.conditionals, std::vector<std::int32_t>{9});
    EXPECT_EQ(c.get_geq_constraint().geq, 4);
    // Equality ignores the weight: the same literal with weights 1 and 7 compares equal. Code that
    // needs equal weights has to compare them itself.
    EXPECT_TRUE(WeightedLit(4, 1) == WeightedLit(4, 7));
    EXPECT_FALSE(c.sums_overflow());
    // INT64_MAX + 1 does not fit in 64 bits, so the sum of the weights overflows although each
    // weight fits on its own.
    EXPECT_TRUE(PBConstraint({{1, INT64_MAX}, {2, 1}}, PBL::LEQ, 1).sums_overflow());
    // One bound with BOTH means equality: 5 is stored as the upper and as the lower bound.
    const PBConstraint both({{1, 1}}, PBL::BOTH, 5);
    EXPECT_EQ(both.leq, 5);
    EXPECT_EQ(both.geq, 5);
}

// Stores a copy of each clause that reaches addClauseIntern, which is after the base class has
// added the conditionals, so the tests can compare the final literals and their order.
class RecordingDatabase : public ClauseDatabase {
public:
    using ClauseDatabase::ClauseDatabase;
    Clauses got;
    void addClauseIntern(std::vector<std::int32_t>& c) override { got.push_back(c); }
};

TEST(ClauseDatabaseTest, ConditionalsDuplicatesAndUnsat) {
    auto cfg = std::make_shared<PBConfigClass>();
    RecordingDatabase db(cfg);
    // Constructing a database with a config also makes that config the current one, a side effect
    // the formula builders depend on further down.
    EXPECT_EQ(get_current_config(), cfg);
    // Conditionals are added to clauses negated: under 5 and -6 the clause {1, 2} becomes {1, 2,
    // -5, 6}. The unsat marker becomes {-5, 6} in the same way, yet it still sets the unsat flag.
    db.add_conditional(5);
    db.add_conditional(-6);
    db.add_clause({1, 2});
    db.add_unsat();
    EXPECT_TRUE(db.is_set_to_unsat());
    // get_conditionals hands out the live list, so clearing it here changes the database, and the
    // next add_unsat gives a truly empty clause.
    db.get_conditionals().clear();
    db.add_unsat();
    // The literal list ends at the first 0, which is not stored itself.
    db.add_clause_lits(7, 0);
    db.add_clause_lits(7, 8, 0);
    EXPECT_EQ(db.got, (Clauses{{1, 2, -5, 6}, {-5, 6}, {}, {7}, {7, 8}}));
    std::string t;
    db.to_string(t);
    EXPECT_EQ(t, "0");
    db.delete_is_set_to_unsat_flag();
    EXPECT_FALSE(db.is_set_to_unsat());
    // The flag is read through the shared config when clauses are added, so setting it after
    // construction still takes effect.
    cfg->check_for_dup_literals = true;
    db.got.clear();
    db.add_conditional(-1);
    db.add_clause({1, 1, 2, 1});
    EXPECT_EQ(db.got, (Clauses{{1, 2, 1}}));
    // The duplicate check is still on in cfg, but a database built without a config does not pick
    // it up, so {1, 1} passes unchanged.
    RecordingDatabase plain;
    plain.add_clause({1, 1});
    EXPECT_EQ(plain.got, (Clauses{{1, 1}}));
}

TEST(ClauseDatabaseTest, VectorDatabaseTextsAndSharedList) {
    VectorClauseDatabase db;
    EXPECT_EQ(db.print_formula(), "");
    db.add_clause({1, -2});
    // Taken before clear_database so that the later check proves the shared list is emptied in
    // place and not swapped for a new one.
    auto list = db.get_clauses();
    EXPECT_EQ(db.print_formula(), " 1 -2 0\n");
    std::string s;
    db.to_string(s);
    EXPECT_EQ(s, "1 -2 0\n");
    db.add_unsat();
    db.clear_database();
    EXPECT_TRUE(list->empty());
    EXPECT_FALSE(db.is_set_to_unsat());
    CountingClauseDatabase counter(std::make_shared<PBConfigClass>());
    counter.add_clause({1});
    // An empty clause counts like any other.
    counter.add_clause({});
    EXPECT_EQ(counter.clause_count, 2);
}

TEST(AuxVars, ReuseRewindAndRecord) {
    AuxVarManager a(1);
    EXPECT_EQ(a.get_biggest_returned_aux_var(), 0);
    for (int i = 1; i <= 14; ++i) EXPECT_EQ(a.get_variable(), i);
    a.free_variable(5);
    a.free_variable(9);
    // This range ends before it starts and frees nothing. If it had freed 4, the third request
    // below would not return 15.
    a.free_variables(4, 2);
    std::vector<std::int32_t> rec;
    a.start_remember_returned_variables(&rec);
    const std::int32_t x = a.get_variable(), y = a.get_variable();
    // Freed variables are reused before new ones are created, but their order is left open, hence
    // min and max.
    EXPECT_EQ(std::min(x, y), 5);
    EXPECT_EQ(std::max(x, y), 9);
    EXPECT_EQ(a.get_variable(), 15);
    a.stop_rememer_returned_variables();
    a.get_variable();
    // Reused variables are recorded as well as new ones: 5, 9 and 15. The variable fetched after
    // the stop is not.
    EXPECT_EQ(rec.size(), 3u);
    a.free_variables2({3, 12});
    // Rewinding to 10 must also drop the freed 12. Otherwise 12 could be handed out twice, once
    // from the free list and once by counting up. The freed 3 lies below 10 and stays reusable.
    a.reset_aux_vars_to(10);
    EXPECT_EQ(a.get_variable(), 3);
    EXPECT_EQ(a.get_variable(), 10);
}

TEST(Formula, BuildersFoldAndOrder) {
    const Formula x = formula_literal(3), y = formula_literal(-4);
    // A literal's id is 4 * variable + 2, plus 1 when negated: 3 gives 14 and -4 gives 16 + 2 + 1
    // = 19. An AND node has 0 in its two low bits, and negation sets the lowest.
    EXPECT_EQ(x->id, 14u);
    EXPECT_EQ(y->id, 19u);
    EXPECT_EQ(formula_and(x, formula_not(x)), formula_false());
    EXPECT_EQ(formula_or(x, formula_not(x))->id, 0u);
    EXPECT_EQ(formula_and(x, x), x);
    EXPECT_EQ(formula_and(formula_true(), x), x);
    EXPECT_EQ(formula_and(formula_false(), x), formula_false());
    EXPECT_EQ(formula_not(formula_undef()), formula_undef());
    EXPECT_EQ(formula_or(x, formula_false())->id, x->id);
    const Formula ab = formula_and(x, y), ba = formula_and(y, x);
    EXPECT_EQ(ab->children[0]->id, ba->children[0]->id);
    // Children are ordered by descending id whatever the argument order, here 19 before 14. This
    // is what lets a cache match and(x, y) with and(y, x).
    EXPECT_GT(ab->children[0]->id, ab->children[1]->id);
    EXPECT_EQ(ab->id % 4, 0u);
    EXPECT_EQ(formula_not(ab)->id, ab->id | 1u);
    EXPECT_NE(ab, ba);  // no cache: two nodes, two ids
    EXPECT_NE(ab->id, ba->id);
    auto cfg = std::make_shared<PBConfigClass>();
    cfg->use_formula_cache = true;
    // Constructed for its side effect: it makes cfg current, and the builders read the cache
    // switch from there.
    VectorClauseDatabase make_current(cfg);
    EXPECT_EQ(formula_and(x, y), formula_and(y, x));
    EXPECT_EQ(formula_not(ab), formula_not(ab));
    cfg->use_formula_cache = false;
    const std::string dump = formula_dump_text(formula_literal(1));
    // Bits are printed lowest first, so 0110... is 6, the id of literal 1 (4 * 1 + 2), and 0100...
    // is 2.
    EXPECT_EQ(dump, "c flags\nc 01000000000000000000000000000000\nc data\nc 01100000000000000000000000000000\n");
}

TEST(Formula, ClauseEncoding) {
    VectorClauseDatabase db;
    AuxVarManager aux(10);
    // A literal stands for itself: no variable is taken and no clause is added.
    EXPECT_EQ(db.encodeFormula(formula_literal(-7), aux), -7);
    EXPECT_TRUE(db.get_clauses()->empty());
    EXPECT_TRUE(db.add_formula(formula_true(), aux));
    // Variable 10 is fixed to true by one unit clause, and the formula is then asserted by a
    // second. For false the asserted literal is -10, which contradicts the first unit.
    EXPECT_EQ(*db.get_clauses(), (Clauses{{10}, {10}}));
    db.clear_database();
    AuxVarManager aux2(10);
    db.add_formula(formula_false(), aux2);
    EXPECT_EQ(*db.get_clauses(), (Clauses{{10}, {-10}}));
    db.clear_database();
    const Formula conj = formula_and(formula_literal(1), formula_literal(2));
    AuxVarManager aux3(10);
    db.add_formula(conj, aux3);
    // Only the direction needed is encoded: 10 implies each child, children in descending id
    // order, and then 10 is asserted. The negated conjunction below needs just the opposite
    // direction, {11, -2, -1}.
    EXPECT_EQ(*db.get_clauses(), (Clauses{{-10, 2}, {-10, 1}, {10}}));
    db.clear_database();
    AuxVarManager aux4(11);
    db.add_formula(formula_not(conj), aux4);
    EXPECT_EQ(*db.get_clauses(), (Clauses{{11, -2, -1}, {-11}}));
    // A shared node is encoded once per call.
    db.clear_database();
    AuxVarManager aux5(20);
    const Formula twice = formula_and(formula_or(conj, formula_literal(3)), formula_or(conj, formula_literal(4)));
    db.add_formula(twice, aux5);
    // Counts clauses of the form {-v, 2}, which come only from encoding conj. Encoding it once per
    // parent would give two.
    EXPECT_EQ(std::count_if(db.get_clauses()->begin(), db.get_clauses()->end(),
                            [](const auto& c) { return c.size() == 2 && c[0] < 0 && c[1] == 2; }),
              1);
}

TEST(Formula, UnencodableNodeIsReportedAndAddsNothing) {
    VectorClauseDatabase db;
    AuxVarManager aux(10);
    const Formula bad = formula_and(formula_literal(1), formula_undef());
    EXPECT_FALSE(db.add_formula(bad, aux));
    EXPECT_TRUE(db.formula_error);
    EXPECT_TRUE(db.get_clauses()->empty());
    // A failed encoding takes no variable either, so the caller can go on with the same manager.
    EXPECT_EQ(aux.next_var, 10);
    // 0 is never a valid literal, so it serves as the failure result.
    EXPECT_EQ(db.encodeFormula(formula_undef(), aux), 0);
}

TEST(PreEncoding, NormalFormsAndShortcuts) {
    struct Case {
        const char* name;
        PBConstraint c;
        PBTYPE type;
        Clauses clauses;
    };
    // Repeated literals are merged first: x+x<=1 becomes 2x<=1, which forces -1. x+~x is always 1,
    // so <=0 gives the empty clause. 3x-2y>=1 turns into 3~x+2y<=2; since 3 > 2, ~x must be false,
    // giving {1}. In "sum=geq" the weights add up to exactly 3, so both literals are forced, the
    // heavier one first. In "geq1" the lower bound becomes the clause {3, 2, 1} and the upper
    // bound is left for an encoder.
    const Case cases[] = {
        {"x+x<=1", PBConstraint({{1, 1}, {1, 1}}, PBL::LEQ, 1), DONTCARE, {{-1}}},
        {"x+~x<=0", PBConstraint({{1, 1}, {-1, 1}}, PBL::LEQ, 0), DONTCARE, {{}}},
        {"3x-2y>=1", PBConstraint({{1, 3}, {2, -2}}, PBL::GEQ, 1), DONTCARE, {{1}}},
        {"x1+x2+x3<=2", PBConstraint({{1, 1}, {2, 1}, {3, 1}}, PBL::LEQ, 2), DONTCARE, {{-3, -2, -1}}},
        {"3a+4b<=5", PBConstraint({{1, 3}, {2, 4}}, PBL::LEQ, 5), DONTCARE, {{-2, -1}}},
        {"sum=geq", PBConstraint({{1, 1}, {2, 2}}, PBL::BOTH, 3, 3), DONTCARE, {{2}, {1}}},
        {"implied", PBConstraint({{1, 1}, {2, 2}}, PBL::LEQ, 3), DONTCARE, {}},
        {"amo", PBConstraint({{1, 1}, {2, 1}, {3, 1}}, PBL::LEQ, 1), AMO, {}},
        {"amk", PBConstraint({{1, 1}, {2, 1}, {3, 1}, {4, 1}}, PBL::LEQ, 2), AMK, {}},
        {"pb", PBConstraint({{1, 1}, {2, 2}, {3, 3}}, PBL::LEQ, 4), PB, {}},
        {"geq1", PBConstraint({{1, 1}, {2, 2}, {3, 3}}, PBL::BOTH, 4, 1), PB, {{3, 2, 1}}},
        // A lower bound above the sum of all weights: only the unit clauses the upper bound
        // forces come before the unsatisfiable marker.
        {"x1+x2=5", PBConstraint({{1, 1}, {2, 1}}, PBL::BOTH, 5, 5), DONTCARE, {{}}},
        {"3a+b=5", PBConstraint({{1, 3}, {2, 1}}, PBL::BOTH, 5, 5), DONTCARE, {{}}},
        {"8<=6a+b<=5", PBConstraint({{1, 6}, {2, 1}}, PBL::BOTH, 5, 8), DONTCARE, {{-1}, {}}},
        {"x1+x2>=3", PBConstraint({{1, 1}, {2, 1}}, PBL::GEQ, 3), DONTCARE, {{2}, {1}, {}}},
    };
    for (const auto& k : cases) {
        statistic s;
        PreEncoder pre(std::make_shared<PBConfigClass>(), &s);
        VectorClauseDatabase db;
        const SimplePBConstraint r = pre.pre_encode(k.c, db);
        EXPECT_EQ(r.type, k.type) << k.name;
        EXPECT_EQ(*db.get_clauses(), k.clauses) << k.name;
        // DONTCARE means that nothing is left to encode, so the weight order is not checked.
        if (r.type == DONTCARE) continue;
        // The remaining literals must come sorted by non-increasing weight.
        for (std::size_t i = 1; i < r.weighted_literals.size(); ++i)
            EXPECT_GE(r.weighted_literals[i - 1].weight, r.weighted_literals[i].weight) << k.name;
    }
    // The incremental pre-encoding has no single-clause shortcut.
    statistic s;
    PreEncoder pre(std::make_shared<PBConfigClass>(), &s);
    VectorClauseDatabase db;
    IncPBConstraint inc({{1, 1}, {2, 1}, {3, 1}}, PBL::LEQ, 2);
    // The same constraint passed to pre_encode in the table gives one clause and DONTCARE; here it
    // stays an AMK and is counted in the statistic passed by pointer.
    EXPECT_EQ(pre.pre_encode_inc(inc, db)->type, AMK);
    EXPECT_TRUE(db.get_clauses()->empty());
    EXPECT_EQ(s.amk, 1);
}

}  // namespace

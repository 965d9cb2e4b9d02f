// Clause storages: streams, counters, soft clauses, prefatory values, texts.
#include <gtest/gtest.h>

#include <cmath>

#include "cnf/cnf_storage.h"
#include "cnf_test_support.h"

using zk::cnf_storage;
using zk::wcnf_storage;

// Pins down how the plain and the weighted clause storage keep their data, by filling them through
// public calls and comparing streams, counters, weights and summary texts. Hard clauses live in
// one flat integer stream where 0 closes a clause, while soft clauses sit in a separate list of
// literals and weights. Header counts, received counts and prefatory values are tracked apart from
// both, so many cases check what a call leaves alone as well as what it changes. The weight cases
// fill a storage, call normalize_weights and then read back weights, limit and whole numbers. The
// growth cases run one body over several ways of appending to the stream.
TEST(CnfStorage, AddIntAndAddClauseBuildTheStream) {
    cnf_storage s;
    s.add_clause({});
    EXPECT_EQ(s.get_input_lits_count(), 0u);
    s.add_clause({1, 0, 2});
    // The embedded 0 stays in the stream and closes a clause, so {1, 0, 2} reads back as the two
    // clauses (1) and (2). The received count of 2 matches the two zeros.
    EXPECT_EQ(s.get_input_lits(), (std::vector<std::int32_t>{1, 0, 2, 0}));
    EXPECT_EQ(s.get_received_clauses_count(), 2u);
    EXPECT_EQ(s.get_max_variable(), 2u);

    cnf_storage t;
    t.add_int(-7);
    // The maximum follows each literal as it arrives, while the clause count waits for the closing
    // 0.
    EXPECT_EQ(t.get_max_variable(), 7u);
    EXPECT_EQ(t.get_received_clauses_count(), 0u);
    t.add_int(0);
    EXPECT_EQ(t.get_received_clauses_count(), 1u);
    EXPECT_EQ(t.get_max_variable(), 7u);
    // The magnitude of INT32_MIN is 2^31, one more than a 32-bit signed integer can hold, so the
    // maximum has to be computed and stored in a wider or unsigned type.
    t.add_int(INT32_MIN);
    EXPECT_EQ(t.get_max_variable(), 2147483648u);
    EXPECT_EQ(t.get_input_lit(0), -7);
    // An index past the end yields 0, the same value as a clause terminator, so a caller can't
    // tell the two apart without the literal count.
    EXPECT_EQ(t.get_input_lit(99), 0);
}

TEST(CnfStorage, MergeTakesOnlyTheStream) {
    auto a = std::make_shared<cnf_storage>();
    auto b = std::make_shared<wcnf_storage>();
    b->add_clause({3, -4});
    b->add_soft_clause({5}, 2.0);
    b->set_variable_count(9);
    b->insert_prefatory_value(3);
    EXPECT_FALSE(a->merge(std::shared_ptr<cnf_storage>()));
    // The cast to the base pointer selects the plain merge although the object behind it is
    // weighted.
    EXPECT_TRUE(a->merge(std::shared_ptr<cnf_storage>(b)));
    EXPECT_EQ(a->get_input_lits(), (std::vector<std::int32_t>{3, -4, 0}));
    EXPECT_EQ(a->get_received_clauses_count(), 1u);
    // The source also holds variable 5 in its soft clause, yet the result is 4, from the literal
    // -4. The maximum therefore has to reflect the merged stream and not the source's own maximum.
    EXPECT_EQ(a->get_max_variable(), 4u);
    EXPECT_EQ(a->get_variable_count(), 0u);
    EXPECT_EQ(a->get_prefatory_size(), 0u);
    // Merging a storage with itself doubles its stream.
    EXPECT_TRUE(a->merge(a));
    // Source and target are the same vector here. An append that walks it by iterator while it
    // grows would be left with invalid iterators, so the original length has to be fixed and the
    // room made first.
    EXPECT_EQ(a->get_input_lits(), (std::vector<std::int32_t>{3, -4, 0, 3, -4, 0}));

    auto w = std::make_shared<wcnf_storage>();
    w->set_weight_limit(77);
    EXPECT_TRUE(w->merge(b));
    EXPECT_EQ(w->get_soft_clauses_count(), 1u);
    EXPECT_EQ(w->get_hard_clauses_count(), 1u);
    // The total is hard plus soft, here 1 + 1.
    EXPECT_EQ(w->get_all_clauses_count(), 2u);
    // The target keeps its own limit; merging brings clauses, not the source's limit.
    EXPECT_EQ(w->get_weight_limit(), 77.0);
    EXPECT_FALSE(w->merge(std::shared_ptr<wcnf_storage>()));
}

TEST(CnfStorage, PrefatoryValuesAreUniqueByVariable) {
    cnf_storage s;
    EXPECT_TRUE(s.insert_prefatory_value(5));
    // Only the variable is the key: -5 meets the stored 5 and is refused, and the first sign
    // stays.
    EXPECT_FALSE(s.insert_prefatory_value(-5));
    EXPECT_EQ(s.get_prefatory_values(), (std::vector<std::int32_t>{5}));
    EXPECT_FALSE(s.add_prefatory_values({}));
    EXPECT_FALSE(s.add_prefatory_values({-3, 5, 1}));  // 5 refused, the others stay
    // The order is by variable, ignoring the sign. Sorting by signed value would give -3, 1, 5
    // instead.
    EXPECT_EQ(s.get_prefatory_values(), (std::vector<std::int32_t>{1, -3, 5}));
    // The result is true only because both values were new; an empty list or a single refusal
    // gives false.
    EXPECT_TRUE(s.add_prefatory_values({7, -8}));
    s.clear_prefatory_values();
    EXPECT_EQ(s.get_prefatory_size(), 0u);
}

TEST(CnfStorage, SoftClausesAndTheirRefusals) {
    cnf_test::log_capture log;
    wcnf_storage w;
    struct refused_case {
        std::vector<std::int32_t> lits;
        double weight;
    };
    // One row per reason: zero weight, a literal 0 inside the clause, negative weight, NaN and
    // infinity. NaN compares false with everything, so a plain "weight <= 0" test would let it
    // through.
    const refused_case refused[] = {
        {{1, 2}, 0.0}, {{1, 0, 2}, 3.0}, {{1}, -2.0}, {{1}, std::nan("")}, {{1}, INFINITY},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(w.add_soft_clause(c.lits, c.weight)) << c.weight;
    }
    EXPECT_EQ(w.get_soft_clauses_count(), 0u);
    // A refused clause must leave no trace, so its literals may not raise the maximum variable
    // before the checks have passed.
    EXPECT_EQ(w.get_max_variable(), 0u);
    EXPECT_TRUE(log.has("literal 0 among"));
    EXPECT_TRUE(log.has("must be a finite positive number"));

    // A soft clause without literals is falsified by every model: it stays,
    // and costs its weight (it was dropped, which lost that cost).
    wcnf_storage e;
    EXPECT_TRUE(e.add_soft_clause({}, 3.0));
    EXPECT_EQ(e.get_soft_clauses_count(), 1u);
    EXPECT_EQ(e.get_max_weight(), 3.0);
    EXPECT_EQ(e.get_max_variable(), 0u);

    EXPECT_TRUE(w.add_soft_clause({3, -9}, 2.5));
    EXPECT_EQ(w.get_max_variable(), 9u);
    // The first accepted weight becomes both minimum and maximum; the earlier refusals left
    // neither behind.
    EXPECT_EQ(w.get_min_weight(), 2.5);
    EXPECT_EQ(w.get_max_weight(), 2.5);
    EXPECT_TRUE(w.has_non_integral_weights());
    // Soft literals stay out of the hard stream, although they do raise the maximum variable.
    EXPECT_EQ(w.get_input_lits_count(), 0u);
    EXPECT_EQ(w.get_hard_clauses_count(), 0u);
    EXPECT_FALSE(w.is_empty());
    w.clear_clauses();
    EXPECT_TRUE(w.is_empty());
    EXPECT_EQ(w.get_soft_clauses_count(), 0u);
    // clear_clauses drops the clauses but keeps the weight statistics; it takes reset_data to
    // restore them.
    EXPECT_EQ(w.get_max_weight(), 2.5);
    w.reset_data();
    EXPECT_EQ(w.get_max_weight(), 0.0);
    // The largest weight is the neutral start for a minimum: any smaller weight added later
    // replaces it.
    EXPECT_EQ(w.get_min_weight(), zk::max_weight);
    EXPECT_EQ(w.get_weight_digits(), 6);
    EXPECT_EQ(w.get_format(), zk::input_data_format::wcnf);
}

TEST(CnfStorage, IsEmptyNeedsAllFiveCounts) {
    cnf_storage s;
    EXPECT_TRUE(s.is_empty());
    s.add_clause({1, 2});
    EXPECT_TRUE(s.is_empty());  // header counts never set
    s.set_variable_count(2);
    s.set_clause_count(1);
    EXPECT_FALSE(s.is_empty());
    // check_cleaning_clauses acts only when the flag is set, so the first call must change nothing
    // and the second must empty the storage.
    s.set_cleaning_clauses(false);
    s.check_cleaning_clauses();
    EXPECT_FALSE(s.is_empty());
    s.set_cleaning_clauses(true);
    s.check_cleaning_clauses();
    EXPECT_TRUE(s.is_empty());
    EXPECT_EQ(s.get_received_clauses_count(), 1u);  // counters survive cleaning
    s.reset_data();
    EXPECT_EQ(s.get_variable_count(), 0u);
    EXPECT_EQ(s.get_received_clauses_count(), 0u);
    EXPECT_EQ(s.get_model_name(), "cnf");
}

TEST(CnfStorage, CheckCounters) {
    struct counters_case {
        std::uint64_t vars, clauses;
        bool ok;
        const char* message;  // expected text, "" when untouched
        bool warns;           // more header variables than used
    };
    const counters_case cases[] = {
        {3, 2, true, "", false},
        {4, 2, true, "", true},
        {2, 2, false, "wrong number of variables: vars from header(2) != received variable count(3).", false},
        {3, 5, false, "wrong number of clauses: clauses from header(5) != received clause count(2).", false},
    };
    for (const auto& c : cases) {
        cnf_test::log_capture log;
        cnf_storage s;
        // Builds the clauses (1, -3) and (2): two received clauses and a maximum variable of 3,
        // which the header values in the table are compared with.
        for (int v : {1, -3, 0, 2, 0}) s.add_int(v);
        s.set_variable_count(c.vars);
        s.set_clause_count(c.clauses);
        // The marker shows whether check_counters wrote to the message. It must do so only on
        // failure, so even the row that logs a warning leaves the text as it was.
        std::string message = "untouched";
        EXPECT_EQ(s.check_counters(message), c.ok) << c.vars << " " << c.clauses;
        EXPECT_EQ(message, *c.message ? std::string(c.message) : std::string("untouched"));
        EXPECT_EQ(log.has("unused variables are accepted"), c.warns);
    }
    // A weighted storage counts its soft clauses.
    wcnf_storage w;
    w.add_clause({1});
    w.add_soft_clause({-1}, 1.0);
    w.set_variable_count(1);
    // One hard and one soft clause make 2, the number the header has to give.
    w.set_clause_count(2);
    std::string message;
    EXPECT_TRUE(w.check_counters(message));
}

TEST(CnfStorage, NormalizeWeights) {
    struct norm_case {
        std::vector<double> weights;
        bool ok;
        std::vector<double> expected;  // weights afterwards
    };
    // Every weight in a row is multiplied by the same power of ten, which keeps their ratios. For
    // {0.0015, 1000.5} four decimal places are needed, so the factor is 10^4 and the results are
    // 15 and 10005000.
    const norm_case cases[] = {
        {{3, 7}, true, {3, 7}},                     // integral: nothing to do
        // Equal weights: the smallest power of ten that makes them integers
        // (left alone, they were rounded: 0.001 to 0).
        {{3.5, 3.5}, true, {35, 35}},
        {{0.001, 0.001, 0.001}, true, {1, 1, 1}},   // unweighted once scaled
        {{0.4, 0.4}, true, {4, 4}},
        // no short decimal form: its shortest decimal text, 16 places, in
        // whole numbers beyond 2^50 (it was rounded at 10^15)
        {{1.0 / 3, 1.0 / 3}, true, {3333333333333333.0, 3333333333333333.0}},
        {{0.5, 2.25}, true, {50000, 225000}},       // lmax = 1, d = 5
        {{0.01, 0.05}, true, {100000, 500000}},     // lmax = -1, d = 7
        // The factor of the weight range would not make every weight an
        // integer: the smallest power of ten that does.
        {{0.5, 123456789.5}, true, {5, 1234567895}},          // lmax = 9 >= f: 10 is exact
        {{1000000.5, 200000.5}, true, {10000005, 2000005}},   // d = -6 would make both 1
        {{0.0015, 1000.5}, true, {15, 10005000}},             // d = 2 would make 0.15 a 1
    };
    for (const auto& c : cases) {
        wcnf_storage w;
        // The clauses share the same literal because only the weights matter; equal clauses are
        // not joined, so the count still matches the row.
        for (double x : c.weights) w.add_soft_clause({1}, x);
        EXPECT_EQ(w.normalize_weights(), c.ok);
        ASSERT_EQ(w.get_soft_clauses().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(w.get_soft_clauses()[i].weight, c.expected[i], 1e-6 * c.expected[i]);
    }
    // Weight limit is scaled only below 2^63; tiny scaled weights keep their value.
    wcnf_storage w;
    // The smallest weight, 0.000001, needs a factor of 10^6. The limit must move with the weights,
    // so 10 becomes 10^7 while 2.25 becomes 2250000.
    w.set_weight_limit(10.0);
    w.add_soft_clause({1}, 0.5);
    w.add_soft_clause({2}, 2.25);
    w.add_soft_clause({3}, 0.000001);
    EXPECT_TRUE(w.normalize_weights());
    EXPECT_NEAR(w.get_weight_limit(), 1e7, 1e-3);
    EXPECT_NEAR(w.get_soft_clauses()[2].weight, 1.0, 1e-9);
    EXPECT_NEAR(w.get_soft_clauses()[1].weight, 2.25e6, 1e-3);
    // No power of ten makes 1/3 beside 10^6 integral within 2^62: the finest
    // one that keeps the largest within 2^50, with a warning.
    wcnf_storage third;
    third.add_soft_clause({1}, 1.0 / 3);
    third.add_soft_clause({2}, 2.5);
    third.add_soft_clause({3}, 1e6);
    const wcnf_storage::scaling s = third.choose_weight_scale(6);
    EXPECT_FALSE(s.exact);
    // 10^6 times 10^9 is 10^15, still under 2^50 (about 1.126 * 10^15), and one more power of ten
    // would pass it. At this factor 1/3 becomes 333333333.33..., which isn't whole, hence the
    // scaling isn't exact.
    EXPECT_EQ(s.factor, 1e9);
    EXPECT_LT(s.worst_change, 1e-9);
    EXPECT_TRUE(third.normalize_weights());
    // Whole numbers are kept only for an exact scaling, so a rounded one leaves this list empty.
    EXPECT_TRUE(third.get_exact_weights().empty());
}

// A limit one double above a soft weight stays above it once both are
// scaled (0.123456789 and the next double, times 10^10, are one double), and
// a limit one double below stays at or below it.
TEST(CnfStorage, ScaledLimitKeepsItsSideOfEveryWeight) {
    struct row {
        double weight;
        // A smaller weight beside the first, which takes part in choosing the factor. In the first
        // row its ten decimal places call for 10^10.
        double other;
    };
    for (const row& r : {row{0.123456789, 0.0740740734}, row{0.987654321, 0.25}, row{0.3, 0.05}, row{3.3, 2.2}}) {
        for (const bool above : {true, false}) {
            SCOPED_TRACE(r.weight);
            SCOPED_TRACE(above);
            // nextafter gives the neighbouring double, the smallest possible gap. Multiplying both
            // values by the factor can round them to the same double, which is the case to be
            // caught.
            const double limit = std::nextafter(r.weight, above ? 1e300 : -1e300);
            wcnf_storage w;
            w.set_weight_limit(limit);
            w.add_soft_clause({1}, r.weight);
            w.add_soft_clause({2}, r.other);
            ASSERT_TRUE(w.normalize_weights());
            const double scaled = w.get_soft_clauses()[0].weight;
            // Above, the order must stay strict, since equality would move the weight to the other
            // side of the limit. Below, equality is fine, because a weight equal to the limit
            // already counts as not under it.
            if (above) EXPECT_LT(scaled, w.get_weight_limit());
            else EXPECT_GE(scaled, w.get_weight_limit());
            // The other weight is well under the limit in both directions and must remain so.
            EXPECT_LT(w.get_soft_clauses()[1].weight, w.get_weight_limit());
        }
    }
}

// Scaled weights beyond 2^50 that whole numbers of 64 bits hold exactly: the
// scaling is exact, and the whole numbers are kept beside the doubles, which
// round those beyond 2^53 (10^15 + 0.5 beside 0.25 was rounded at 10^-1 and
// the optimum of that rounding answered).
TEST(CnfStorage, WideExactScalingKeepsTheWholeNumbers) {
    struct wide_case {
        std::vector<double> weights;
        int exponent;
        // The expected whole numbers; an empty list marks a row that can't be scaled exactly.
        std::vector<std::uint64_t> whole;
    };
    // In the first row 0.25 needs 10^2, which turns 10^15 + 0.5 into 100000000000000050. In the
    // second, 45035996273704970 lies where doubles are 8 apart and would be stored as
    // 45035996273704968, so only the integer list holds it exactly.
    const wide_case cases[] = {
        {{1e15 + 0.5, 0.25}, 2, {100000000000000050ull, 25}},
        {{4503599627370496.0, 4503599627370497.0, 0.5}, 1, {45035996273704960ull, 45035996273704970ull, 5}},
        {{1.0 / 3, 2.5}, 16, {3333333333333333ull, 25000000000000000ull}},
        {{0.1 + 0.2, 1125899906842624.0}, 17, {}},   // 2^50 * 10^17 is beyond 64 bits: rounded
    };
    for (const auto& c : cases) {
        wcnf_storage w;
        for (double x : c.weights) w.add_soft_clause({1}, x);
        const wcnf_storage::scaling s = w.choose_weight_scale(6);
        EXPECT_EQ(s.exact, !c.whole.empty());
        EXPECT_TRUE(w.normalize_weights());
        EXPECT_EQ(w.get_exact_weights(), c.whole);
        // The remaining checks describe an exact scaling, so the exponent of a rounded row isn't
        // compared.
        if (c.whole.empty()) continue;
        EXPECT_TRUE(s.wide);
        EXPECT_EQ(s.exponent, c.exponent);
        for (std::size_t i = 0; i < c.whole.size(); ++i)
            EXPECT_EQ(w.get_soft_clauses()[i].weight, static_cast<double>(c.whole[i]));
    }
    // whole weights by their value, fractional ones by their shortest text
    EXPECT_EQ(wcnf_storage::exact_scaled_weight(1152921504606846976.0, 0), 1152921504606846976ull);
    // The double nearest 0.1 isn't exactly one tenth, so the result has to come from the decimal
    // text "0.1" and not from the binary value.
    EXPECT_EQ(wcnf_storage::exact_scaled_weight(0.1, 1), 1u);
    // 0 means that no exact whole number exists. It can't be mistaken for a result, because
    // accepted weights are positive.
    EXPECT_EQ(wcnf_storage::exact_scaled_weight(0.15, 1), 0u);       // not whole at 10^1
    // A negative exponent divides: 1200 / 100 is 12, while 1201 / 100 leaves a remainder and gives
    // 0.
    EXPECT_EQ(wcnf_storage::exact_scaled_weight(1200.0, -2), 12u);
    EXPECT_EQ(wcnf_storage::exact_scaled_weight(1201.0, -2), 0u);
    EXPECT_EQ(wcnf_storage::exact_scaled_weight(2.5, 19), 0u);       // beyond 64 bits
    // 1.5 * 10^19 exceeds the signed 64-bit range but fits the unsigned one, which ends near 1.84
    // * 10^19; 2.5 * 10^19 fits neither.
    EXPECT_EQ(wcnf_storage::exact_scaled_weight(1.5, 19), 15000000000000000000ull);
}

TEST(CnfStorage, SummaryTexts) {
    cnf_storage s;
    EXPECT_STREQ(s.to_string(), "<cnf>{vars=0; cls=0; max_var=0; receiv_cls=0; input_lits=0; prefatory=0}");
    wcnf_storage w;
    EXPECT_STREQ(w.to_string(),
                 "<wcnf>{vars=0; cls=0; max_var=0; receiv_cls=0; input_lits=0; prefatory=0},{soft_cls=0; "
                 "min_w=weight_max; max_w=0; w_limit=weight_max}");
    w.add_soft_clause({1, -2}, 2.5);
    // The hard weight is accepted here and the clause still counts as soft. The summary prints the
    // weight by name instead of as a number.
    w.add_soft_clause({4}, zk::hard_weight);
    w.set_weight_limit(100);
    // Five billion doesn't fit in 32 bits, so both the counter and its formatting must be 64 bits
    // wide.
    w.set_variable_count(5000000000ull);
    EXPECT_STREQ(w.to_string(),
                 "<wcnf>{vars=5000000000; cls=0; max_var=4; receiv_cls=2; input_lits=0; prefatory=0},{soft_cls=2; "
                 "min_w=2.500000; max_w=hard_weight; w_limit=100}");
}

TEST(CnfStorage, WeightedFromPlainKeepsThePlainPart) {
    cnf_storage s;
    s.set_model_name("demo");
    s.add_clause({1, 2});
    s.add_clause({-1});
    s.set_variable_count(2);
    s.set_clause_count(2);
    s.insert_prefatory_value(-2);
    wcnf_storage w(s);
    EXPECT_EQ(w.get_model_name(), "demo");
    // The format is the one field that must not be copied from the source: the new storage is
    // weighted even though it was built from a plain one.
    EXPECT_EQ(w.get_format(), zk::input_data_format::wcnf);
    EXPECT_EQ(w.get_input_lits(), s.get_input_lits());
    EXPECT_EQ(w.get_variable_count(), 2u);
    EXPECT_EQ(w.get_received_clauses_count(), 2u);
    EXPECT_EQ(w.get_prefatory_values(), (std::vector<std::int32_t>{-2}));
    EXPECT_EQ(w.get_soft_clauses_count(), 0u);
    EXPECT_EQ(w.get_weight_limit(), zk::max_weight);
    EXPECT_EQ(s.get_format(), zk::input_data_format::cnf);
}

// Every route that appends to the hard stream grows it geometrically: a
// storage filled one call at a time reallocates O(log n) times, not once per
// call, and all routes leave the same stream and counts.
struct growth_route {
    const char* name;
    // A plain function pointer is enough because the lambdas passed below capture nothing.
    void (*add)(const std::shared_ptr<cnf_storage>& s, const std::vector<std::int32_t>& clause);
};

class StorageGrowth : public ::testing::TestWithParam<growth_route> {};

TEST_P(StorageGrowth, FewReallocationsAndTheSameStream) {
    constexpr int kClauses = 40000;
    auto s = std::make_shared<cnf_storage>();
    auto reference = std::make_shared<cnf_storage>();
    std::size_t changes = 0;
    std::size_t capacity = s->get_input_lits().capacity();
    for (int i = 0; i < kClauses; ++i) {
        // The three remainders vary the literals and keep them nonzero, so each clause adds
        // exactly one terminator. The largest variable is 97, first reached at i = 96.
        const std::vector<std::int32_t> clause{i % 97 + 1, -(i % 89 + 1), i % 83 + 1};
        GetParam().add(s, clause);
        for (std::int32_t v : clause) reference->add_int(v);
        reference->add_int(0);
        // A changed capacity stands for one reallocation, so this counts them without touching the
        // allocator.
        if (s->get_input_lits().capacity() != capacity) {
            ++changes;
            capacity = s->get_input_lits().capacity();
        }
    }
    // The stream ends at 40000 * 4 = 160000 integers. Doubling gets there in about 18 steps and
    // growth by half in about 30, so 40 allows either, while growth by a fixed amount would far
    // exceed it.
    EXPECT_LE(changes, 40u) << GetParam().name;
    EXPECT_EQ(s->get_input_lits(), reference->get_input_lits());
    EXPECT_EQ(s->get_received_clauses_count(), static_cast<std::uint64_t>(kClauses));
    EXPECT_EQ(s->get_max_variable(), 97u);
}

INSTANTIATE_TEST_SUITE_P(
    routes, StorageGrowth,
    ::testing::Values(
        growth_route{"add_clause", [](const std::shared_ptr<cnf_storage>& s, const std::vector<std::int32_t>& c) {
                         s->add_clause(c);
                     }},
        growth_route{"add_clauses", [](const std::shared_ptr<cnf_storage>& s, const std::vector<std::int32_t>& c) {
                         s->add_clauses({c});
                     }},
        growth_route{"merge", [](const std::shared_ptr<cnf_storage>& s, const std::vector<std::int32_t>& c) {
                         auto part = std::make_shared<cnf_storage>();
                         part->add_clause(c);
                         s->merge(part);
                     }},
        growth_route{"weighted merge", [](const std::shared_ptr<cnf_storage>& s, const std::vector<std::int32_t>& c) {
                         // A weighted part passed through the base pointer must append to the
                         // stream as cheaply as a plain one.
                         auto part = std::make_shared<wcnf_storage>();
                         part->add_hard_clause(c);
                         s->merge(std::shared_ptr<cnf_storage>(part));
                     }},
        growth_route{"reserve then add_int",
                     [](const std::shared_ptr<cnf_storage>& s, const std::vector<std::int32_t>& c) {
                         // Asks for room for one clause and its terminator on every call. If the
                         // reserve grew the vector to exactly that size, each of the 40000 calls
                         // would reallocate.
                         s->reserve_input_lits(c.size() + 1);
                         for (std::int32_t v : c) s->add_int(v);
                         s->add_int(0);
                     }}),
    [](const ::testing::TestParamInfo<growth_route>& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so the
        // spaces in a route name have to be replaced.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(CnfStorage, BulkAddsMatchOneByOneAdds) {
    wcnf_storage one, bulk;
    // The empty clause and the embedded 0 are the inputs where a bulk path could differ from
    // single adds: the first leaves nothing in the stream, the second splits into (3) and (4).
    const std::vector<std::vector<std::int32_t>> hard{{1, -2}, {}, {3, 0, 4}, {-5}};
    const std::vector<std::vector<std::int32_t>> soft{{2}, {}, {-3, 6}, {7}};
    const std::vector<double> weights{1.5, 4.0, 0.0, 3.0};
    for (const auto& c : hard) one.add_hard_clause(c);
    for (std::size_t i = 0; i < soft.size(); ++i) one.add_soft_clause(soft[i], weights[i]);
    bulk.add_hard_clauses(hard);
    // The result counts accepted clauses: {2}, {} and {7}. Weights pair with clauses by position,
    // so the skipped third entry must not shift 3.0 away from {7}.
    EXPECT_EQ(bulk.add_soft_clauses(soft, weights), 3u);  // weight 0 is skipped, no literals kept
    EXPECT_EQ(bulk.get_input_lits(), one.get_input_lits());
    EXPECT_EQ(bulk.get_input_lits(), (std::vector<std::int32_t>{1, -2, 0, 3, 0, 4, 0, -5, 0}));
    EXPECT_EQ(bulk.get_hard_clauses_count(), 4u);
    ASSERT_EQ(bulk.get_soft_clauses_count(), one.get_soft_clauses_count());
    for (std::size_t i = 0; i < bulk.get_soft_clauses_count(); ++i) {
        EXPECT_EQ(bulk.get_soft_clauses()[i].lits, one.get_soft_clauses()[i].lits);
        EXPECT_EQ(bulk.get_soft_clauses()[i].weight, one.get_soft_clauses()[i].weight);
    }
    EXPECT_EQ(bulk.get_max_variable(), 7u);
    // Wrapping both in strings compares the characters; comparing the returned pointers would
    // compare addresses.
    EXPECT_EQ(std::string(bulk.to_string()), std::string(one.to_string()));
}

TEST(CnfStorage, WeightedMergeWithItselfDoublesBothParts) {
    auto w = std::make_shared<wcnf_storage>();
    w->add_hard_clause({1, 2});
    w->add_soft_clause({-1}, 2.0);
    w->add_soft_clause({3}, 5.0);
    // Both the stream and the soft list are read and extended at once. A loop that runs to the
    // current end of the list would never finish, so the old size must bound the copy.
    EXPECT_TRUE(w->merge(w));
    EXPECT_EQ(w->get_input_lits(), (std::vector<std::int32_t>{1, 2, 0, 1, 2, 0}));
    // Stops the test on a wrong count, since the next lines index entries 2 and 3, the copies of
    // entries 0 and 1 in their original order.
    ASSERT_EQ(w->get_soft_clauses_count(), 4u);
    EXPECT_EQ(w->get_soft_clauses()[2].lits, (std::vector<std::int32_t>{-1}));
    EXPECT_EQ(w->get_soft_clauses()[3].weight, 5.0);
}

// Limits of the encoders: refused constraints are reported by every entry point, explicitly
// chosen encodings too large to build are refused, and the searches behind a choice by
// estimate (decision-diagram trial, sorting-network base) stay bounded.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <utility>
#include <random>
#include <tuple>

#include "pb/pb2cnf.h"
#include "pb/pre_encoder.h"
#include "pb_test_util.h"

namespace {

using pbtest::Clauses;

std::vector<PBL::WeightedLit> unit_terms(int n) {
    std::vector<PBL::WeightedLit> t;
    for (int v = 1; v <= n; ++v) t.emplace_back(v, 1);
    return t;
}

std::vector<PBL::WeightedLit> random_terms(std::mt19937& rng, int n, std::int64_t max_weight) {
    std::uniform_int_distribution<std::int64_t> w(1, max_weight);
    std::vector<PBL::WeightedLit> t;
    for (int v = 1; v <= n; ++v) t.emplace_back(v, w(rng));
    return t;
}

// ---- Incremental at-most-k with a raised lower bound, under every encoder setting.

struct Setting {
    const char* name;
    PB2CNF_PB_Encoder pb;
    std::int64_t max_clauses;  // small: the at-most-k part goes to the adder
};

class RaisedLowerBound : public ::testing::TestWithParam<Setting> {};

TEST_P(RaisedLowerBound, AllowsExactlyTheAssignmentsBetweenTheBounds) {
    auto cfg = std::make_shared<PBConfigClass>();
    cfg->pb_encoder = GetParam().pb;
    cfg->max_clauses_per_constraint = GetParam().max_clauses;
    PB2CNF driver(cfg);
    const auto terms = unit_terms(6);
    {
        // At most 4, then at least 2, then at least 3 and at most 3.
        IncPBConstraint c(terms, PBL::LEQ, 4);
        VectorClauseDatabase db(cfg);
        AuxVarManager aux(7);
        ASSERT_TRUE(driver.encode_inc_inital(c, db, aux));
        ASSERT_TRUE(c.encode_new_geq(2, db, aux));
        EXPECT_EQ(pbtest::mismatches(*db.get_clauses(), 6, PBL::PBConstraint(terms, PBL::BOTH, 4, 2)), 0);
        ASSERT_TRUE(c.encode_new_geq(3, db, aux));
        ASSERT_TRUE(c.encode_new_leq(3, db, aux));
        EXPECT_EQ(pbtest::mismatches(*db.get_clauses(), 6, PBL::PBConstraint(terms, PBL::BOTH, 3, 3)), 0);
        EXPECT_FALSE(db.is_set_to_unsat());
    }
    {
        // At least 2 (held as an upper bound over the negated literals), then at most 4.
        IncPBConstraint c(terms, PBL::GEQ, 2);
        c.add_conditional(7);
        VectorClauseDatabase db(cfg);
        AuxVarManager aux(8);
        ASSERT_TRUE(driver.encode_inc_inital(c, db, aux));
        ASSERT_TRUE(c.encode_new_leq(4, db, aux));
        PBL::PBConstraint expected(terms, PBL::BOTH, 4, 2);
        expected.add_conditional(7);
        EXPECT_EQ(pbtest::mismatches(*db.get_clauses(), 7, expected), 0);
    }
    {
        // A lower bound below 0 binds when weights are negative: -3 a + b <= 0, then >= -2.
        const std::vector<PBL::WeightedLit> t{{1, -3}, {2, 1}, {3, -1}};
        IncPBConstraint c(t, PBL::LEQ, 0);
        VectorClauseDatabase db(cfg);
        AuxVarManager aux(4);
        ASSERT_TRUE(driver.encode_inc_inital(c, db, aux));
        ASSERT_TRUE(c.encode_new_geq(-2, db, aux));
        EXPECT_EQ(pbtest::mismatches(*db.get_clauses(), 3, PBL::PBConstraint(t, PBL::BOTH, 0, -2)), 0);
    }
}

const Setting kSettings[] = {
    {"best", PB2CNF_PB_Encoder::BEST, 1000000},          {"bdd", PB2CNF_PB_Encoder::BDD, 1000000},
    {"swc", PB2CNF_PB_Encoder::SWC, 1000000},            {"sorting", PB2CNF_PB_Encoder::SORTINGNETWORKS, 1000000},
    {"adder", PB2CNF_PB_Encoder::ADDER, 1000000},        {"binary_merge", PB2CNF_PB_Encoder::BINARY_MERGE, 1000000},
    {"amk_by_adder", PB2CNF_PB_Encoder::BEST, 10},
};
INSTANTIATE_TEST_SUITE_P(EveryEncoder, RaisedLowerBound, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Refused constraints are reported by every entry point and write nothing.

class RecordingSolver : public PBSATSolver {
public:
    int calls = 0;
    void add_clause(const std::vector<std::int32_t>&) override { ++calls; }
    void add_at_most_k(const std::vector<std::int32_t>&, std::int32_t) override { ++calls; }
    void add_pb_constraint(const std::vector<std::int32_t>&, const std::vector<std::int64_t>&, std::int64_t,
                           std::int32_t) override {
        ++calls;
    }
};

TEST(Refusal, EveryEntryPointReportsItAndWritesNothing) {
    PB2CNF driver;
    const std::int64_t big = INT64_MAX / 3;
    // Weights whose sum leaves 64 bits: one unit clause (weight above the bound) would be
    // written before the sum is known, so the refusal has to come first.
    const std::vector<PBL::WeightedLit> overflow{{1, 10}, {2, big}, {3, big}, {4, big}};
    const std::vector<PBL::WeightedLit> zero_lit{{1, 1}, {0, 1}, {2, 1}};
    for (const auto& terms : {overflow, zero_lit}) {
        SCOPED_TRACE(terms.size());
        VectorClauseDatabase db;
        AuxVarManager aux(10);
        EXPECT_FALSE(driver.encode2(PBL::PBConstraint(terms, PBL::LEQ, 5), db, aux));
        EXPECT_TRUE(db.get_clauses()->empty());
        EXPECT_FALSE(db.is_set_to_unsat());

        std::vector<std::int64_t> weights;
        std::vector<std::int32_t> lits;
        for (const auto& t : terms) {
            weights.push_back(t.weight);
            lits.push_back(t.lit);
        }
        const Clauses before{{9}};
        for (int form = 0; form < 3; ++form) {
            Clauses formula = before;
            const std::int32_t r = form == 0   ? driver.encode_leq(weights, lits, 5, formula, 10)
                                   : form == 1 ? driver.encode_geq(weights, lits, 2, formula, 10)
                                               : driver.encode_both(weights, lits, 5, 2, formula, 10);
            EXPECT_EQ(r, -1) << form;
            EXPECT_EQ(formula, before) << form;
        }

        IncPBConstraint inc(terms, PBL::LEQ, 5);
        EXPECT_FALSE(driver.encode_inc_inital(inc, db, aux));
        EXPECT_FALSE(inc.encode_new_leq(2, db, aux));
        EXPECT_FALSE(inc.encode_new_geq(1, db, aux));
        EXPECT_TRUE(db.get_clauses()->empty());

        RecordingSolver solver;
        EXPECT_FALSE(driver.encode(PBL::PBConstraint(terms, PBL::LEQ, 5), solver, aux, 100));
        EXPECT_EQ(solver.calls, 0);
    }
    Clauses formula;
    EXPECT_EQ(driver.encode_at_most_k({1, 0, 2}, 1, formula, 5), -1);
    EXPECT_EQ(driver.encode_at_least_K({1, INT32_MIN}, 1, formula, 5), -1);
    EXPECT_TRUE(formula.empty());
}

TEST(Refusal, BoundsBeyondTheWeightsAreDecidedNotRefused) {
    PB2CNF driver;
    const std::vector<PBL::WeightedLit> t{{1, 3}, {-2, 2}, {3, -4}};
    const std::int64_t top = std::numeric_limits<std::int64_t>::max(), bottom = std::numeric_limits<std::int64_t>::min();
    const PBL::PBConstraint cases[] = {
        PBL::PBConstraint(t, PBL::LEQ, top),       PBL::PBConstraint(t, PBL::LEQ, bottom),
        PBL::PBConstraint(t, PBL::GEQ, bottom),    PBL::PBConstraint(t, PBL::GEQ, top),
        PBL::PBConstraint(t, PBL::BOTH, top, 1),   PBL::PBConstraint(t, PBL::BOTH, 2, bottom),
        PBL::PBConstraint(t, PBL::BOTH, top, bottom)};
    for (const auto& c : cases) {
        VectorClauseDatabase db;
        AuxVarManager aux(4);
        ASSERT_TRUE(driver.encode2(c, db, aux)) << c.print_text();
        EXPECT_EQ(pbtest::mismatches(*db.get_clauses(), 3, c), 0) << c.print_text();
    }
}

// ---- Explicitly chosen encodings too large to build are refused.

TEST(SizeLimit, OversizedExplicitEncodingsAreRefused) {
    struct Case {
        const char* name;
        std::function<void(PBConfigClass&)> setup;
        PBL::PBConstraint c;
    };
    std::mt19937 rng(3);
    std::vector<PBL::WeightedLit> swc_terms = random_terms(rng, 7, 1000000);
    std::vector<PBL::WeightedLit> sn_terms = random_terms(rng, 5000, 1000000000);
    const Case cases[] = {
        // n * k counter variables: 7 terms, bound about 2.3 * 10^6.
        {"swc", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::SWC; },
         PBL::PBConstraint(swc_terms, PBL::LEQ, 2300000)},
        {"sorting", [](PBConfigClass& c) { c.pb_encoder = PB2CNF_PB_Encoder::SORTINGNETWORKS; },
         PBL::PBConstraint(sn_terms, PBL::LEQ, 1000000000LL * 1000)},
        {"pairwise", [](PBConfigClass& c) { c.amo_encoder = PB2CNF_AMO_Encoder::PAIRWISE; },
         PBL::PBConstraint(unit_terms(5000), PBL::LEQ, 1)},
    };
    for (const auto& k : cases) {
        auto cfg = std::make_shared<PBConfigClass>();
        k.setup(*cfg);
        PB2CNF driver(cfg);
        VectorClauseDatabase db(cfg);
        AuxVarManager aux(6000);
        EXPECT_FALSE(driver.encode2(k.c, db, aux)) << k.name;
        EXPECT_TRUE(db.get_clauses()->empty()) << k.name;
        EXPECT_EQ(aux.next_var, 6000) << k.name;
    }
    // The incremental counter too; the adder (by estimate) takes the same constraint.
    auto cfg = std::make_shared<PBConfigClass>();
    cfg->pb_encoder = PB2CNF_PB_Encoder::SWC;
    PB2CNF driver(cfg);
    VectorClauseDatabase db(cfg);
    AuxVarManager aux(8);
    IncPBConstraint inc(swc_terms, PBL::LEQ, 2300000);
    EXPECT_FALSE(driver.encode_inc_inital(inc, db, aux));
    EXPECT_TRUE(db.get_clauses()->empty());
    cfg->pb_encoder = PB2CNF_PB_Encoder::BEST;
    EXPECT_TRUE(driver.encode_inc_inital(inc, db, aux));
    EXPECT_FALSE(db.get_clauses()->empty());
}

// ---- The decision-diagram trial is bounded by the nodes it visits.

// The decision diagram built by recursion without caching the nodes that create nothing:
// the reference for the clause lists of BDD_Encoder.
class ReferenceBdd {
public:
    ReferenceBdd(const SimplePBConstraint& c, bool robdd, std::int32_t first_aux) : c_(c), robdd_(robdd), next_(first_aux) {}
    Clauses run() {
        terms_ = c_.weighted_literals;
        std::stable_sort(terms_.begin(), terms_.end(), PBL::WeightedLit::comp_variable_des);
        T_ = next_++;
        out_.push_back({T_});
        std::int64_t total = 0;
        for (const auto& t : terms_) total += t.weight;
        const std::int32_t root = node(0, 0, total);
        Clauses::value_type unit{root};
        for (auto cond : c_.conditionals) unit.push_back(-cond);
        out_.push_back(unit);
        return out_;
    }

private:
    std::int32_t node(std::size_t i, std::int64_t s, std::int64_t r) {
        const std::int64_t bound = c_.leq + 1, g = c_.comparator == PBL::BOTH ? c_.geq : 0;
        const std::int32_t T = T_, F = -T_;
        if (s >= g && s + r < bound) return T;
        if (s + r < g || s >= bound) return F;
        const std::int32_t x = terms_[i].lit;
        if (auto it = cache_.find({x, s}); it != cache_.end()) return it->second;
        const std::int64_t w = terms_[i].weight;
        const std::int32_t hi = node(i + 1, s + w, r - w), lo = node(i + 1, s, r - w);
        if (hi == lo) return hi;
        if (robdd_)
            if (auto it = table_.find({x, hi, lo}); it != table_.end()) return it->second;
        std::int32_t n;
        if (hi == F && lo == T) {
            n = -x;
        } else {
            const std::int32_t h = next_++;
            n = h;
            if (c_.comparator != PBL::BOTH) {
                if (lo != T) out_.push_back({lo, -h});
                out_.push_back(hi == F ? Clauses::value_type{-x, -h} : Clauses::value_type{hi, -x, -h});
            } else {
                if (hi != T) out_.push_back(hi == F ? Clauses::value_type{-h, -x} : Clauses::value_type{-h, -x, hi});
                if (lo != T) out_.push_back(lo == F ? Clauses::value_type{-h, x} : Clauses::value_type{-h, x, lo});
                if (hi != T && lo != T)
                    out_.push_back(hi == F   ? Clauses::value_type{-h, lo}
                                   : lo == F ? Clauses::value_type{-h, hi}
                                             : Clauses::value_type{-h, hi, lo});
            }
        }
        cache_[{x, s}] = n;
        if (robdd_) table_[{x, hi, lo}] = n;
        return n;
    }

    const SimplePBConstraint& c_;
    bool robdd_;
    std::int32_t next_;
    std::int32_t T_ = 0;
    std::vector<PBL::WeightedLit> terms_;
    std::map<std::pair<std::int32_t, std::int64_t>, std::int32_t> cache_;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::int32_t> table_;
    Clauses out_;
};

TEST(BddTrial, SameDiagramAsTheReference) {
    pbtest::Generator gen(11);
    int compared = 0;
    for (bool robdd : {true, false})
        for (int r = 0; r < 300; ++r) {
            auto cfg = std::make_shared<PBConfigClass>();
            cfg->use_real_robdds = robdd;
            const PBL::PBConstraint c = gen.make(9, false, true, 2);
            PreEncoder pre(cfg, nullptr);
            VectorClauseDatabase scratch;
            const SimplePBConstraint s = pre.pre_encode(c, scratch);
            if (s.type != PB && s.type != AMK) continue;
            BDD_Encoder enc(cfg);
            VectorClauseDatabase db(cfg);
            AuxVarManager aux(20);
            enc.encode(s, db, aux);
            ASSERT_EQ(*db.get_clauses(), ReferenceBdd(s, robdd, 20).run()) << c.print_text();
            ++compared;
        }
    EXPECT_GT(compared, 200);
}

TEST(BddTrial, LargeWeightsAreGivenUpWithinTheWorkLimit) {
    std::mt19937 rng(17);
    for (auto [n, w] : {std::pair{30, 1000000LL}, std::pair{40, 1000000000LL}}) {
        const auto terms = random_terms(rng, n, w);
        std::int64_t sum = 0;
        for (const auto& t : terms) sum += t.weight;
        auto cfg = std::make_shared<PBConfigClass>();
        BDD_Encoder enc(cfg);
        const SimplePBConstraint c(sum, w, PB, terms, PBL::LEQ, sum / 2);
        EXPECT_EQ(enc.estimate_clauses(c), -1) << n;
        EXPECT_LE(enc.visited(), BDD_Encoder::work_limit(cfg->max_clauses_per_constraint) + 1) << n;
        // BEST gives the constraint to another candidate, which encodes it.
        PB2CNF driver(cfg);
        CountingClauseDatabase db(cfg);
        AuxVarManager aux(n + 1);
        EXPECT_TRUE(driver.encode2(PBL::PBConstraint(terms, PBL::LEQ, sum / 2), db, aux));
        EXPECT_GT(db.clause_count, 0);
        EXPECT_FALSE(db.is_set_to_unsat());
    }
}

// ---- The sorting-network base search is cut for large weights only.

TEST(SortingBase, SmallWeightsSearchToTheEndLargeOnesAreCut) {
    std::mt19937 rng(5);
    SortingNetworks sn(std::make_shared<PBConfigClass>());
    for (int n : {5, 20, 100, 200}) {
        std::vector<std::int64_t> w;
        for (const auto& t : random_terms(rng, n, 1000)) w.push_back(t.weight);
        sn.choose_base(w);
        EXPECT_FALSE(sn.base_search_cut()) << n;
    }
    std::vector<std::int64_t> large;
    for (const auto& t : random_terms(rng, 10, 1000000000)) large.push_back(t.weight);
    const auto base = sn.choose_base(large);
    EXPECT_TRUE(sn.base_search_cut());
    // The cut search still divides the weights down to a small unary remainder:
    std::int64_t rest = 0;
    for (auto w : large) {
        for (auto p : base) w /= p;
        rest += w;
    }
    // rest is at most the cost of the base, which is at most that of dividing by 2 all the
    // way down: each of the 31 levels takes at most the 10 remainders and a carry below 10.
    EXPECT_LE(rest, 2 * 10 * 31);
}

TEST(SortingBase, LargeWeightsEncodeExactly) {
    std::mt19937 rng(9);
    auto cfg = std::make_shared<PBConfigClass>();
    cfg->pb_encoder = PB2CNF_PB_Encoder::SORTINGNETWORKS;
    PB2CNF driver(cfg);
    for (int r = 0; r < 3; ++r) {
        const auto terms = random_terms(rng, 6, 1000000000);
        std::int64_t sum = 0;
        for (const auto& t : terms) sum += t.weight;
        const PBL::PBConstraint c(terms, PBL::BOTH, sum * 2 / 3, sum / 3);
        VectorClauseDatabase db(cfg);
        AuxVarManager aux(7);
        ASSERT_TRUE(driver.encode2(c, db, aux));
        EXPECT_EQ(pbtest::mismatches(*db.get_clauses(), 6, c), 0) << c.print_text();
    }
}

}  // namespace

// ---- The list forms number their auxiliary variables from the caller's first one:
// 0 and below are no variables, and numbering past 2^31 - 1 would wrap.
TEST(Refusal, ListFormsRefuseAFirstAuxiliaryVariableThatIsNoVariable) {
    PB2CNF driver;
    const std::vector<std::int64_t> weights{3, 2, 2, 1};
    const std::vector<std::int32_t> lits{1, -2, 3, 4};
    const Clauses before{{9}};
    // 0 and below are refused up front; near the top of the range an encoding
    // that needs more variables than are left is refused after the trial.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "first auxiliary variable"},        {-1, "first auxiliary variable"},
        {-5, "first auxiliary variable"},       {INT32_MIN, "first auxiliary variable"},
        {INT32_MAX - 1, "auxiliary variables"}, {INT32_MAX, "auxiliary variables"}};
    for (const auto& [first, reason] : cases) {
        SCOPED_TRACE(first);
        for (int form = 0; form < 5; ++form) {
            Clauses formula = before;
            const std::int32_t r = form == 0   ? driver.encode_leq(weights, lits, 4, formula, first)
                                   : form == 1 ? driver.encode_geq(weights, lits, 3, formula, first)
                                   : form == 2 ? driver.encode_both(weights, lits, 5, 2, formula, first)
                                   : form == 3 ? driver.encode_at_most_k(lits, 2, formula, first)
                                               : driver.encode_at_least_K(lits, 2, formula, first);
            EXPECT_EQ(r, -1) << form;
            EXPECT_EQ(formula, before) << form;
            EXPECT_NE(driver.get_last_error().find(reason), std::string::npos) << driver.get_last_error();
        }
    }
    // One that needs no variable still answers first - 1.
    Clauses formula = before;
    EXPECT_EQ(driver.encode_at_most_k({}, 1, formula, INT32_MAX), INT32_MAX - 1);
    EXPECT_EQ(formula, before);
    // A valid first variable still encodes.
    EXPECT_GE(driver.encode_at_most_k(lits, 2, formula, 5), 5);
    formula.erase(formula.begin());
    EXPECT_EQ(pbtest::mismatches(formula, 4, PBL::PBConstraint({{1, 1}, {-2, 1}, {3, 1}, {4, 1}}, PBL::LEQ, 2)), 0);
}

// The general paths take the caller's manager: one that starts at 0 or below is refused
// before anything is written, one that runs out below 2^31 fails the encoding.
TEST(Refusal, GeneralPathsRefuseAManagerWithNoVariableToGive) {
    PB2CNF driver;
    const std::vector<PBL::WeightedLit> terms{{1, 3}, {-2, 2}, {3, 2}, {4, 1}};
    for (const std::int32_t first : {0, -3}) {
        SCOPED_TRACE(first);
        VectorClauseDatabase db;
        AuxVarManager aux(first);
        EXPECT_FALSE(driver.encode2(PBL::PBConstraint(terms, PBL::LEQ, 4), db, aux));
        IncPBConstraint inc(terms, PBL::LEQ, 4);
        EXPECT_FALSE(driver.encode_inc_inital(inc, db, aux));
        EXPECT_FALSE(inc.encode_new_leq(2, db, aux));
        RecordingSolver solver;
        EXPECT_FALSE(driver.encode(PBL::PBConstraint(terms, PBL::LEQ, 4), solver, aux, 100));
        EXPECT_EQ(solver.calls, 0);
        EXPECT_TRUE(db.get_clauses()->empty());
        EXPECT_EQ(aux.next_var, first);
        EXPECT_NE(driver.get_last_error().find("first auxiliary variable"), std::string::npos);
    }
    // A manager that runs out of variables below 2^31 makes each path fail.
    {
        VectorClauseDatabase db;
        AuxVarManager aux(INT32_MAX - 1);
        EXPECT_FALSE(driver.encode2(PBL::PBConstraint(terms, PBL::LEQ, 4), db, aux));
        EXPECT_TRUE(aux.exhausted);
    }
    {
        VectorClauseDatabase db;
        AuxVarManager aux(INT32_MAX - 1);
        IncPBConstraint inc(terms, PBL::LEQ, 4);
        EXPECT_FALSE(driver.encode_inc_inital(inc, db, aux));
        EXPECT_FALSE(inc.encode_new_leq(2, db, aux));
    }
    {
        AuxVarManager aux(INT32_MAX - 1);
        RecordingSolver solver;
        EXPECT_FALSE(driver.encode(PBL::PBConstraint(terms, PBL::LEQ, 4), solver, aux, 100000));
    }
    EXPECT_NE(driver.get_last_error().find("auxiliary variables"), std::string::npos);
}

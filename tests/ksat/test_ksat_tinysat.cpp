// The sub-solver of sweeping and definition extraction on its own: answers
// under assumptions against brute force, models against the clauses, cores
// (and the clause refuting the failed assumptions) unsatisfiable by brute
// force, learned core clauses implied by the core, limits and termination,
// clearing, flipping and core reduction.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "sat/ksat/ksat_solver.h"
#include "sat/ksat/tinysat.h"
#include "tests/ksat/ksat_fixture.h"

using namespace ksat_test;
using kis::stat_id;

namespace {

// Owner literal of a signed variable (variable v >= 1 is owner variable v - 1).
std::uint32_t lit(int l) { return l > 0 ? 2u * static_cast<std::uint32_t>(l - 1) : 2u * static_cast<std::uint32_t>(-l - 1) + 1; }
int ext(std::uint32_t l) { return (l & 1u) ? -static_cast<int>(l / 2 + 1) : static_cast<int>(l / 2 + 1); }

// A solver that owns the sub-solver: its statistics and its stop request.
struct owner {
    ksat_env env;
    kis::ksat_solver s;
    std::shared_ptr<kis::tinysat> t;
    owner() {
        s.ksat_init();
        t = kis::tinysat::tinysat_create(s);
    }
    std::uint64_t stat(stat_id id) const { return s.stats.get(id); }
};

void load(kis::tinysat& t, const cnf& f) {
    for (std::uint32_t i = 0; i < f.clauses.size(); ++i) {
        std::vector<std::uint32_t> ls;
        for (int l : f.clauses[i]) ls.push_back(lit(l));
        t.add_original_clause(i, ls.size(), ls.data());
    }
}

bool satisfied_by_model(const kis::tinysat& t, const std::vector<int>& c) {
    for (int l : c)
        if (t.model_value(lit(l)) > 0) return true;
    return false;
}

// The clauses of the last extracted core, in core order.
struct core_collector : kis::i_lemma_extractor {
    std::vector<std::vector<int>> originals, learned, all;
    std::vector<bool> is_learned;
    void on_lemma(bool l, std::uint64_t n, const std::uint32_t* lits) override {
        std::vector<int> c;
        for (std::uint64_t i = 0; i < n; ++i) c.push_back(ext(lits[i]));
        std::sort(c.begin(), c.end());  // watching reorders literals
        (l ? learned : originals).push_back(c);
        all.push_back(c);
        is_learned.push_back(l);
    }
};

std::vector<int> internal_clause(const kis::tinysat& t, std::uint32_t ref) {
    std::vector<int> c;
    for (std::uint32_t k = 0; k < t.clause_size(ref); ++k) c.push_back(ext(2 * t.export_map[t.clause_literals(ref)[k] >> 1] + (t.clause_literals(ref)[k] & 1u)));
    return c;
}

bool unsat(int n, std::vector<std::vector<int>> clauses, const std::vector<int>& units = {}) {
    cnf g;
    g.nvars = n;
    g.clauses = std::move(clauses);
    for (int u : units) g.clauses.push_back({u});
    return !glcs_test::brute_force_sat(g);
}

}  // namespace

// Several calls on one instance with fresh random assumptions each time (the
// learned clauses of earlier calls stay): every answer equals brute force on
// the clauses plus the assumptions; models satisfy both; every core (its
// original clauses plus the failed assumptions) is unsatisfiable, each
// learned core clause is implied by the core's originals, the core ends with
// its root, and `failing` consists of negated failed assumptions and is
// implied by the core.
TEST(KsatTinysat, AnswersUnderAssumptionsAndCoresAgainstBruteForce) {
    int sat_seen = 0, unsat_seen = 0, failing_seen = 0, root_unsat = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        owner o;
        kis::tinysat& t = *o.t;
        std::mt19937 rng(seed);
        const int n = 8 + static_cast<int>(seed % 7);
        const cnf f = glcs_test::random_ksat(n, static_cast<int>(n * (3.0 + (seed % 4) * 0.6)), 3, 1000 + seed);
        t.enable_antecedent_tracking();
        load(t, f);
        for (int call = 0; call < 6; ++call) {
            std::vector<int> assumed;
            const int k = static_cast<int>(rng() % 4);
            for (int i = 0; i < k; ++i) {
                const int v = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
                const int a = rng() & 1 ? v : -v;
                if (std::find(assumed.begin(), assumed.end(), -a) != assumed.end()) continue;
                assumed.push_back(a);
            }
            for (int a : assumed) t.add_assumption(lit(a));
            const zk::result_status r = t.solve();
            ASSERT_TRUE(r == zk::result_status::sat || r == zk::result_status::unsat);
            const bool expect_sat = !unsat(n, f.clauses, assumed);
            ASSERT_EQ(r == zk::result_status::sat, expect_sat) << "seed " << seed << " call " << call;
            if (r == zk::result_status::sat) {
                ++sat_seen;
                for (const auto& c : f.clauses) EXPECT_TRUE(satisfied_by_model(t, c)) << seed;
                for (int a : assumed) EXPECT_GT(t.model_value(lit(a)), 0) << seed;
                continue;
            }
            ++unsat_seen;
            std::vector<int> failed;
            for (std::size_t i = 0; i < assumed.size(); ++i)
                if (t.failed[t.assumptions[i]]) failed.push_back(assumed[i]);
            if (t.inconsistent == kis::tinysat::invalid) {
                EXPECT_FALSE(failed.empty()) << seed;
            }
            if (t.failing != kis::tinysat::invalid && t.inconsistent == kis::tinysat::invalid) {
                ++failing_seen;
                const std::vector<int> fc = internal_clause(t, t.failing);
                for (int l : fc) EXPECT_NE(std::find(failed.begin(), failed.end(), -l), failed.end()) << seed;
            }
            if (t.inconsistent != kis::tinysat::invalid) ++root_unsat;
            std::uint64_t learned = 0;
            const std::uint32_t originals = t.extract_core(&learned);
            EXPECT_EQ(t.status, 21);
            core_collector cc;
            t.visit_core_clauses(cc);
            EXPECT_EQ(cc.originals.size(), originals);
            EXPECT_EQ(cc.learned.size(), learned);
            ASSERT_FALSE(cc.all.empty()) << seed;
            const std::uint32_t root = t.inconsistent != kis::tinysat::invalid ? t.inconsistent : t.failing;
            EXPECT_EQ(t.core.back(), root);
            EXPECT_TRUE(unsat(n, cc.originals, failed)) << "core of seed " << seed << " call " << call;
            for (const auto& l : cc.learned) {
                std::vector<int> neg;
                for (int x : l) neg.push_back(-x);
                EXPECT_TRUE(unsat(n, cc.originals, neg)) << "learned clause not implied, seed " << seed;
            }
            // The root refutes the failed assumptions.
            std::vector<int> neg_root;
            for (int x : cc.all.back()) neg_root.push_back(-x);
            EXPECT_TRUE(unsat(n, cc.originals, neg_root)) << seed;
        }
        EXPECT_EQ(o.stat(stat_id::tinysat_solved), 6u);
        EXPECT_EQ(o.stat(stat_id::tinysat_sat) + o.stat(stat_id::tinysat_unsat), 6u);
        EXPECT_GT(o.stat(stat_id::tinysat_ticks), 0u);
    }
    EXPECT_GT(sat_seen, 40);
    EXPECT_GT(unsat_seen, 40);
    EXPECT_GT(failing_seen, 10);
    EXPECT_GT(root_unsat, 5);
}

// Assuming a literal and its negation: both fail, nothing refutes them but
// the assumption pair itself, and the core is empty.
TEST(KsatTinysat, ContradictoryAssumptionsGiveTheEmptyCore) {
    owner o;
    kis::tinysat& t = *o.t;
    t.enable_antecedent_tracking();
    load(t, cnf{3, {{1, 2}, {-1, 3}, {-2, -3}}});
    t.add_assumption(lit(2));
    t.add_assumption(lit(-2));
    ASSERT_EQ(t.solve(), zk::result_status::unsat);
    EXPECT_TRUE(t.failed[t.assumptions[0]]);
    EXPECT_TRUE(t.failed[t.assumptions[1]]);
    EXPECT_EQ(t.failing, kis::tinysat::invalid);
    std::uint64_t learned = 7;
    EXPECT_EQ(t.extract_core(&learned), 0u);
    EXPECT_EQ(learned, 0u);
    EXPECT_TRUE(t.core.empty());
    // The next call without assumptions is satisfiable again.
    EXPECT_EQ(t.solve(), zk::result_status::sat);
}

// Empty and unit clauses: an empty clause answers 20 at once (a second one
// is ignored); a contradicting unit makes the clauses inconsistent, and with
// tracking the core ends with a learned empty clause.
TEST(KsatTinysat, EmptyAndContradictingUnitClauses) {
    {
        owner o;
        kis::tinysat& t = *o.t;
        const std::uint32_t a = lit(1);
        t.add_original_clause(0, 1, &a, a);  // all literals excepted: empty
        const std::uint32_t first = t.inconsistent;
        t.add_original_clause(1, 0, nullptr);
        EXPECT_EQ(t.inconsistent, first);
        EXPECT_EQ(t.solve(), zk::result_status::unsat);
    }
    owner o;
    kis::tinysat& t = *o.t;
    t.enable_antecedent_tracking();
    load(t, cnf{3, {{1}, {-1, 2}, {-2, 3}, {-3, -1}, {2, 3}}});
    ASSERT_EQ(t.solve(), zk::result_status::unsat);
    ASSERT_NE(t.inconsistent, kis::tinysat::invalid);
    t.extract_core();
    core_collector cc;
    t.visit_core_clauses(cc);
    ASSERT_FALSE(cc.all.empty());
    EXPECT_TRUE(cc.all.back().empty());
    EXPECT_TRUE(cc.is_learned.back());
    EXPECT_EQ(cc.originals.size(), 4u);  // {2, 3} is not needed
}

// The tick limit is checked against the owner's statistic before every
// decision, and a stop request of the owner ends the call: both give 101;
// the next call starts over.
TEST(KsatTinysat, TickLimitAndTerminationGiveError) {
    owner o;
    kis::tinysat& t = *o.t;
    load(t, glcs_test::pigeonhole(6));
    t.ticks_limit = o.stat(stat_id::tinysat_ticks);
    EXPECT_EQ(t.solve(), zk::result_status::error);
    EXPECT_EQ(t.status, 101);
    EXPECT_EQ(o.stat(stat_id::tinysat_unknown), 1u);
    t.ticks_limit = o.stat(stat_id::tinysat_ticks) + 500;
    EXPECT_EQ(t.solve(), zk::result_status::error);
    EXPECT_GE(o.stat(stat_id::tinysat_ticks), t.ticks_limit);
    t.ticks_limit = ~0ull;
    o.s.terminate = 1;
    EXPECT_EQ(t.solve(), zk::result_status::error);
    o.s.terminate = 0;
    EXPECT_EQ(t.solve(), zk::result_status::unsat);
    EXPECT_EQ(o.stat(stat_id::tinysat_unknown), 3u);
    EXPECT_EQ(o.stat(stat_id::tinysat_unsat), 1u);
}

// Once a clause did not fit the arena the problem is incomplete: a solve
// answers 101 even when every variable gets a value (here a single variable
// whose unit clause was dropped would otherwise be reported satisfiable).
TEST(KsatTinysat, ExhaustedArenaNeverAnswersSatisfiable) {
    owner o;
    kis::tinysat& t = *o.t;
    load(t, cnf{1, {{1}}});
    t.exhausted = true;  // as if a later clause had been dropped
    EXPECT_EQ(t.solve(), zk::result_status::error);
    EXPECT_EQ(t.status, 101);
    t.clear();
    load(t, cnf{1, {{1}}});
    EXPECT_EQ(t.solve(), zk::result_status::sat);
}

// Clearing empties the instance, re-seeds the generator from the seed count
// and keeps the allocated arrays; a new problem then solves from scratch.
TEST(KsatTinysat, ClearReseedsAndKeepsCapacity) {
    owner o;
    kis::tinysat& t = *o.t;
    EXPECT_EQ(t.generator, 1u);
    EXPECT_EQ(t.seed_count, 2u);
    t.enable_antecedent_tracking();
    load(t, glcs_test::pigeonhole(3));
    ASSERT_EQ(t.solve(), zk::result_status::unsat);
    const std::uint64_t capacity = t.capacity;
    t.clear();
    EXPECT_EQ(t.generator, 2u);
    EXPECT_EQ(t.seed_count, 3u);
    EXPECT_EQ(t.status, 0);
    EXPECT_FALSE(t.antecedents);
    EXPECT_EQ(t.lits, 0u);
    EXPECT_TRUE(t.arena.empty());
    EXPECT_EQ(t.inconsistent, kis::tinysat::invalid);
    EXPECT_EQ(t.capacity, capacity);
    t.clear();
    EXPECT_EQ(t.generator, 3u);
    const cnf f{3, {{1, 2}, {-1, -2}, {2, 3}}};
    load(t, f);
    ASSERT_EQ(t.solve(), zk::result_status::sat);
    for (const auto& c : f.clauses) EXPECT_TRUE(satisfied_by_model(t, c));
    EXPECT_EQ(t.model_value(lit(9)), 0);  // never seen
}

// Flipping keeps every clause satisfied, refuses a literal some clause needs
// (and a root-implied one), and the next call still answers right.
TEST(KsatTinysat, FlipsKeepModels) {
    int flipped = 0, refused = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        owner o;
        kis::tinysat& t = *o.t;
        cnf f = glcs_test::random_ksat(12, 36, 3, 300 + seed);
        f.clauses.push_back({1 + static_cast<int>(seed % 12)});
        load(t, f);
        if (t.solve() != zk::result_status::sat) continue;
        EXPECT_FALSE(t.try_flip(lit(1 + static_cast<int>(seed % 12))));
        for (int v = 1; v <= 12; ++v) {
            if (t.try_flip(lit(v)))
                ++flipped;
            else
                ++refused;
            for (const auto& c : f.clauses) ASSERT_TRUE(satisfied_by_model(t, c)) << seed << " v " << v;
        }
        EXPECT_FALSE(t.try_flip(lit(40)));
        EXPECT_EQ(t.solve(), zk::result_status::sat);
        for (const auto& c : f.clauses) EXPECT_TRUE(satisfied_by_model(t, c));
        EXPECT_EQ(o.stat(stat_id::tinysat_flipped) <= o.stat(stat_id::tinysat_flip), true);
    }
    EXPECT_GT(flipped, 20);
    EXPECT_GT(refused, 20);
}

// A clause added after a call that fixed root literals is taken into account
// (the root assignment is derived again): here both its watched literals are
// false at the root and the search prefers the third one false.
TEST(KsatTinysat, ClauseAddedAfterRootAssignmentsCounts) {
    owner o;
    kis::tinysat& t = *o.t;
    load(t, cnf{2, {{1}, {-1, 2}}});
    ASSERT_EQ(t.solve(), zk::result_status::sat);
    const std::uint32_t c[3] = {lit(-2), lit(-1), lit(3)};
    t.add_original_clause(2, 3, c);
    t.phases[t.import_map[2] - 1] = 1;
    ASSERT_EQ(t.solve(), zk::result_status::sat);
    EXPECT_GT(t.model_value(lit(3)), 0);
    const std::uint32_t d[2] = {lit(-3), lit(-1)};
    t.add_original_clause(3, 2, d);
    EXPECT_EQ(t.solve(), zk::result_status::unsat);
}

// Reducing to the core and shuffling finds a core within the first one.
TEST(KsatTinysat, ReducedCoreStaysWithinTheFirst) {
    int rounds = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        owner o;
        kis::tinysat& t = *o.t;
        const cnf f = glcs_test::random_ksat(12, 70, 3, 500 + seed);
        t.enable_antecedent_tracking();
        load(t, f);
        if (t.solve() != zk::result_status::unsat) continue;
        t.extract_core();
        core_collector first;
        t.visit_core_clauses(first);
        const std::set<std::vector<int>> firsts(first.originals.begin(), first.originals.end());
        t.reduce_to_core();
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.inconsistent, kis::tinysat::invalid);
        t.shuffle();
        ASSERT_EQ(t.solve(), zk::result_status::unsat) << seed;
        t.extract_core();
        core_collector second;
        t.visit_core_clauses(second);
        for (const auto& c : second.originals) EXPECT_TRUE(firsts.count(c)) << seed;
        EXPECT_TRUE(unsat(12, second.originals)) << seed;
        ++rounds;
    }
    EXPECT_GT(rounds, 10);
}

// One instance through a random sequence of calls: clauses (some with an
// excepted literal, some empty or unit) added between solves, assumptions,
// shuffles, calls cut short by the tick limit, flips, cores and reductions
// to the core (whose assumptions stay for the next call). Every answer
// equals brute force on the clauses held, models and flipped models satisfy
// them, and every core is unsatisfiable with its failed assumptions.
TEST(KsatTinysat, InterleavedCallsAgainstBruteForce) {
    int sat_seen = 0, cores = 0, reductions = 0, flips = 0, cut_short = 0;
    for (std::uint32_t seed = 1; seed <= 2500; ++seed) {
        owner o;
        kis::tinysat& t = *o.t;
        std::mt19937 rng(seed * 7919u);
        const int n = 3 + static_cast<int>(rng() % 11);
        const bool track = rng() % 4 != 0;
        if (track) t.enable_antecedent_tracking();
        std::vector<std::vector<int>> clauses;  // as tinysat holds them
        std::vector<int> assumed;
        bool assumptions_stay = false;
        std::uint32_t id = 0;
        for (int round = 0; round < 8; ++round) {
            const int add = static_cast<int>(rng() % (round == 0 ? 4 * n : 4));
            for (int i = 0; i < add; ++i) {
                const int k = std::min(n, 1 + static_cast<int>(rng() % 4));
                std::vector<int> c;
                while (static_cast<int>(c.size()) < k) {
                    const int v = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
                    bool dup = false;
                    for (int d : c) dup |= std::abs(d) == v;
                    if (!dup) c.push_back(rng() & 1 ? v : -v);
                }
                std::vector<std::uint32_t> ls;
                for (int l : c) ls.push_back(lit(l));
                std::uint32_t except = kis::tinysat::invalid;
                if (rng() % 5 == 0) {
                    const int x = c[rng() % c.size()];
                    except = lit(x);
                    c.erase(std::find(c.begin(), c.end(), x));
                }
                t.add_original_clause(id++, ls.size(), ls.data(), except);
                clauses.push_back(c);
            }
            if (!assumptions_stay) assumed.clear();
            assumptions_stay = false;
            const std::size_t before = assumed.size();
            const int k = static_cast<int>(rng() % 4);
            for (int i = 0; i < k; ++i) {
                const int v = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
                assumed.push_back(rng() & 1 ? v : -v);
            }
            for (std::size_t i = before; i < assumed.size(); ++i) t.add_assumption(lit(assumed[i]));
            if (rng() % 3 == 0 && t.status == 0) t.shuffle();
            if (rng() % 6 == 0) {
                t.ticks_limit = o.stat(stat_id::tinysat_ticks) + rng() % 50;
                if (t.solve() == zk::result_status::error) ++cut_short;
                t.ticks_limit = ~0ull;
                for (int a : assumed) t.add_assumption(lit(a));  // the call consumed them
            }
            const zk::result_status r = t.solve();
            ASSERT_TRUE(r == zk::result_status::sat || r == zk::result_status::unsat);
            ASSERT_EQ(r == zk::result_status::sat, !unsat(n, clauses, assumed)) << "seed " << seed << " round " << round;
            if (r == zk::result_status::sat) {
                ++sat_seen;
                for (int a : assumed) ASSERT_GT(t.model_value(lit(a)), 0) << seed;
                for (int i = 0; i <= 4; ++i) {
                    for (const auto& c : clauses) ASSERT_TRUE(satisfied_by_model(t, c)) << seed << " round " << round;
                    const int v = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
                    if (i < 4 && t.try_flip(lit(rng() & 1 ? v : -v))) ++flips;
                }
                continue;
            }
            if (!track) continue;
            std::vector<int> failed;
            for (std::size_t i = 0; i < assumed.size(); ++i)
                if (t.failed[t.assumptions[i]]) failed.push_back(assumed[i]);
            std::uint64_t learned = 0;
            const std::uint32_t originals = t.extract_core(&learned);
            core_collector cc;
            t.visit_core_clauses(cc);
            ASSERT_EQ(cc.originals.size(), originals);
            ASSERT_EQ(cc.learned.size(), learned);
            ASSERT_TRUE(unsat(n, cc.originals, failed)) << "core of seed " << seed << " round " << round;
            for (const auto& l : cc.learned) {
                std::vector<int> neg;
                for (int x : l) neg.push_back(-x);
                ASSERT_TRUE(unsat(n, cc.originals, neg)) << "learned clause not implied, seed " << seed;
            }
            ++cores;
            if (rng() % 3 == 0) {
                t.reduce_to_core();
                ++reductions;
                clauses = cc.originals;
                assumptions_stay = true;
            }
        }
    }
    EXPECT_GT(sat_seen, 2000);
    EXPECT_GT(cores, 3000);
    EXPECT_GT(reductions, 800);
    EXPECT_GT(flips, 1000);
    EXPECT_GT(cut_short, 50);
}

// Clearing zeroes every saved phase, also those a caller wrote beyond the
// variables in use (sweeping writes random phases for all the room tinysat
// has): the next problem decides positive literals first.
TEST(KsatTinysat, ClearZeroesAllPhases) {
    owner o;
    kis::tinysat& t = *o.t;
    load(t, cnf{3, {{1, 2, 3}}});
    ASSERT_GT(t.phases.size(), 3u);  // room for more variables than in use
    std::fill(t.phases.begin(), t.phases.end(), 1);
    t.clear();
    for (std::uint8_t p : t.phases) EXPECT_EQ(p, 0);
    load(t, cnf{4, {{1, 2, 3, 4}}});
    ASSERT_EQ(t.solve(), zk::result_status::sat);
    for (int v = 1; v <= 4; ++v) EXPECT_GT(t.model_value(lit(v)), 0) << v;
}

// Answers of the glcs solver against independent checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "framework/app/manager_holder.h"
#include "framework/platform/crt_random.h"
#include "sat/glcs/gs_solver.h"
#include "sat/glcs/params.h"
#include "tests/glcs/cnf_fixture.h"

using namespace glcs_test;
using glcs::gs_solver;
using zk::result_status;

namespace {

// Solves f and checks the answer: a model against every clause, an UNSAT
// answer against the oracle's.
void expect_correct(gs_solver& s, const cnf& f, bool expected_sat, const std::string& what) {
    result_status r = s.solve_(true, false);
    ASSERT_TRUE(r == result_status::sat || r == result_status::unsat) << what << " answered " << int(r);
    EXPECT_EQ(r == result_status::sat, expected_sat) << what;
    if (r == result_status::sat) {
        EXPECT_EQ(static_cast<int>(s.model_values().size()), s.var_count());
        EXPECT_TRUE(satisfies(f, s.model_values())) << what << ": model violates a clause";
    }
    EXPECT_EQ(s.decision_level(), 0);
}

struct corpus_case {
    std::string name;
    cnf f;
};

std::vector<corpus_case> generated_corpus() {
    std::vector<corpus_case> out;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        int n = 40 + 10 * static_cast<int>(seed % 8);
        out.push_back({"3sat-" + std::to_string(n) + "-s" + std::to_string(seed),
                       random_ksat(n, static_cast<int>(n * 4.26), 3, seed)});
    }
    for (int n = 3; n <= 7; ++n) out.push_back({"hole" + std::to_string(n), pigeonhole(n)});
    for (std::uint32_t seed = 1; seed <= 8; ++seed)
        out.push_back({"parity-s" + std::to_string(seed), parity(40, 30 + static_cast<int>(seed) * 2, 4, seed)});
    out.push_back({"4sat-60", random_ksat(60, 600, 4, 77)});
    out.push_back({"2sat-200", random_ksat(200, 210, 2, 5)});
    return out;
}

// Option sets that steer the search through its different paths.
struct option_case {
    const char* name;
    void (*apply)(gs_solver&);
};

const option_case kOptionCases[] = {
    {"constructor", [](gs_solver&) {}},
    {"configured", [](gs_solver& s) { s.configure(); }},
    {"lcm_updates_lbd", [](gs_solver& s) { s.configure(); s.lcm_update_lbd = true; }},
    {"permanent_tier", [](gs_solver& s) {
         s.configure();
         s.permanent_tier = true;
         s.glu_reduction = false;
         s.first_reduce_db = 50;
         s.inc_reduce_db = s.spec_inc_reduce_db = 0;
     }},
    {"luby_ccmin1", [](gs_solver& s) { s.luby_restart = true; s.ccmin_mode = 1; s.phase_saving = 1; }},
    {"ccmin0_random", [](gs_solver& s) {
         s.ccmin_mode = 0;
         s.phase_saving = 0;
         s.random_var_freq = 0.1;
         s.rand_phase_restart = true;
     }},
    {"eager_reduce_and_gc", [](gs_solver& s) {
         s.configure();
         s.garbage_frac = 0.0;
         s.first_reduce_db = 1;
         s.inc_reduce_db = 1;
     }},
    {"adapt_early", [](gs_solver& s) { s.configure(); s.set_adapt_threshold(300); }},
    {"fixed_random_phase", [](gs_solver& s) { s.fix_rand_phase_restart = true; s.force_unsat = false; }},
};

class corpus : public ::testing::TestWithParam<option_case> {};

// The corpus with the oracle's answers, computed once for all option sets.
const std::vector<std::pair<corpus_case, bool>>& checked_corpus() {
    static const std::vector<std::pair<corpus_case, bool>> all = [] {
        std::vector<std::pair<corpus_case, bool>> v;
        for (corpus_case& c : generated_corpus()) {
            bool sat = oracle_sat(c.f);
            v.emplace_back(std::move(c), sat);
        }
        return v;
    }();
    return all;
}

TEST_P(corpus, answers_match_oracle_and_models_hold) {
    for (const auto& [c, expected] : checked_corpus()) {
        gs_solver s("t");
        GetParam().apply(s);
        load(s, c.f);
        expect_correct(s, c.f, expected, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(options, corpus, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The search is a function of the formula and the options: decisions,
// conflicts, propagations, the statistics table and the model must come out
// the same from every build. The digests were taken from the solver before its
// propagation and analysis loops were tuned; a change that alters one changed
// the search itself. Formulas come from a generator of its own (raw mt19937
// words), so the digests do not depend on the standard library's distributions.
cnf trace_3sat(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    cnf f;
    f.nvars = n;
    for (int i = 0; i < static_cast<int>(n * 4.26); ++i) {
        std::vector<int> c;
        while (c.size() < 3) {
            int v = static_cast<int>(rng() % static_cast<std::uint32_t>(n)) + 1;
            if (std::none_of(c.begin(), c.end(), [v](int d) { return std::abs(d) == v; }))
                c.push_back((rng() & 1) ? v : -v);
        }
        f.clauses.push_back(c);
    }
    return f;
}

struct trace_digest {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a 64
    std::string text;                           // the values, for the failure message
    void add(std::uint64_t x) {
        for (int b = 0; b < 8; ++b) {
            h ^= (x >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
};

trace_digest search_trace(const option_case& oc) {
    trace_digest d;
    std::vector<cnf> set;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) set.push_back(trace_3sat(170, seed));
    set.push_back(pigeonhole(6));
    for (const cnf& f : set) {
        gs_solver s("trace");
        oc.apply(s);
        load(s, f);
        result_status r = s.solve_(true, false);
        const std::uint64_t head[] = {static_cast<std::uint64_t>(r), s.conflicts(), s.decisions(), s.propagations(),
                                      s.learnt_count(), s.permanent_count(), s.search_calls()};
        for (std::uint64_t x : head) d.add(x);
        d.text += " [" + std::to_string(static_cast<int>(r)) + " c" + std::to_string(s.conflicts()) + " d" +
                  std::to_string(s.decisions()) + " p" + std::to_string(s.propagations()) + "]";
        for (int i = 0; i < glcs::st::count; ++i) d.add(s.get_stat(i));
        for (glcs::lbool v : s.model_values()) d.add(v.value);
    }
    return d;
}

const std::pair<const char*, std::uint64_t> kSearchDigests[] = {
    {"constructor", 2262119330890306455ull},
    {"configured", 18056748146710984539ull},
    {"lcm_updates_lbd", 16355544297585415534ull},
    {"permanent_tier", 2334374648565328853ull},
    {"luby_ccmin1", 12576372574874891148ull},
    {"ccmin0_random", 16576682041609388874ull},
    {"eager_reduce_and_gc", 11336847168393516978ull},
    {"adapt_early", 16864455063001074484ull},
    {"fixed_random_phase", 551983553266733408ull},
};

TEST_P(corpus, search_is_unchanged) {
    trace_digest d = search_trace(GetParam());
    auto it = std::find_if(std::begin(kSearchDigests), std::end(kSearchDigests),
                           [](const auto& e) { return std::string(e.first) == GetParam().name; });
    ASSERT_NE(it, std::end(kSearchDigests)) << "no digest for " << GetParam().name;
    EXPECT_EQ(d.h, it->second) << GetParam().name << ":" << d.text;
}

// A learnt clause that analysis moves to the permanent list keeps the LBD it
// was stored with; only clauses that stay reducible take the refreshed value.
// Clauses made permanent at learning or by adaptation carry an LBD within the
// bound, so a stored LBD above bound + 1 can only come from such a move.
TEST(glcs_search, clause_moved_to_permanent_by_analysis_keeps_stored_lbd) {
    gs_solver s("perm");
    kOptionCases[3].apply(s);  // permanent_tier
    s.adapt_strategies = false;
    load(s, trace_3sat(170, 1));
    ASSERT_EQ(s.solve_(true, false), result_status::unsat);
    std::vector<unsigned> lbds = s.permanent_lbds();
    ASSERT_FALSE(lbds.empty());
    const unsigned bound = static_cast<unsigned>(s.permanent_lbd_bound);
    EXPECT_TRUE(std::any_of(lbds.begin(), lbds.end(), [bound](unsigned l) { return l > bound + 1; }))
        << "every permanent clause has an LBD within the bound: analysis overwrote the stored LBD";
}

// Every decision takes one draw from the shared generator, also when random
// decisions are off: the generator's state after a search is the seed's
// sequence advanced by the number of decisions.
TEST(glcs_search, every_decision_takes_one_draw) {
    gs_solver s("draws");  // seeds the generator
    ASSERT_EQ(s.random_var_freq, 0.0);
    load(s, trace_3sat(120, 3));
    const result_status r = s.solve_(true, false);
    ASSERT_TRUE(r == result_status::sat || r == result_status::unsat);
    const std::uint64_t decisions = s.decisions();
    ASSERT_GT(decisions, 0u);
    const int next = zk::crt_rand();
    zk::crt_srand(91648253u);
    for (std::uint64_t i = 0; i < decisions; ++i) zk::crt_rand();
    EXPECT_EQ(next, zk::crt_rand()) << "decisions " << decisions;
}

// Benchmark files below a size bound, statuses against minisat on the same formula.
TEST(glcs_files, small_benchmarks_match_minisat) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(PALVEX_DATA_DIR) / "sat";
    ASSERT_TRUE(fs::exists(root)) << root;
    int solved = 0;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".cnf" && e.file_size() < 60000) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        const std::string fam = p.parent_path().filename().string();
        if (fam == "f" || fam == "pigeon-hole") continue;  // hard families: bench, not tests
        if (p.filename().string().rfind("par32", 0) == 0) continue;
        cnf f = load_dimacs(p.string());
        int ms = minisat_status(f);
        ASSERT_TRUE(ms == 10 || ms == 20) << p;
        gs_solver s("files");
        s.configure();
        load(s, f);
        expect_correct(s, f, ms == 10, p.string());
        ++solved;
    }
    EXPECT_GT(solved, 0);
}

// Incremental use: clauses added between solves, answers re-checked each time.
TEST(glcs_incremental, clauses_added_between_solves) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        cnf all = random_ksat(60, 300, 3, seed * 31);
        gs_solver s("inc");
        s.configure();
        cnf part;
        part.nvars = all.nvars;
        while (s.var_count() < all.nvars) s.create_var();
        for (std::size_t i = 0; i < all.clauses.size(); ++i) {
            part.clauses.push_back(all.clauses[i]);
            s.add_clause(to_lits(all.clauses[i]));
            if (i % 25 == 24 || i + 1 == all.clauses.size()) {
                bool expected = oracle_sat(part);
                expect_correct(s, part, expected, "seed " + std::to_string(seed) + " step " + std::to_string(i));
                if (!expected) break;
            }
        }
    }
}

// Assumptions: a SAT answer respects them; an UNSAT answer's final conflict is
// made of negated assumptions and is itself inconsistent with the formula.
TEST(glcs_assumptions, final_conflict_is_subset_and_unsat) {
    std::mt19937 rng(9);
    int unsat_seen = 0, sat_seen = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        cnf f = random_ksat(50, 180, 3, seed + 100);
        gs_solver s("as");
        s.configure();
        load(s, f);
        for (int round = 0; round < 4; ++round) {
            std::vector<glcs::Lit> as;
            std::set<int> used;
            for (int k = 0; k < 12; ++k) {
                int v = static_cast<int>(rng() % 50);
                if (!used.insert(v).second) continue;
                as.push_back(glcs::mkLit(v, rng() & 1));
            }
            result_status r = s.solve_limited(as, true, false);
            cnf with = f;
            for (glcs::Lit a : as) with.clauses.push_back({glcs::sign(a) ? -(glcs::var(a) + 1) : glcs::var(a) + 1});
            bool expected = oracle_sat(with);
            ASSERT_EQ(r == result_status::sat, expected) << "seed " << seed;
            if (r == result_status::sat) {
                ++sat_seen;
                EXPECT_TRUE(satisfies(with, s.model_values()));
            } else {
                ASSERT_EQ(r, result_status::unsat);
                ++unsat_seen;
                EXPECT_TRUE(s.is_ok()) << "a failed assumption must not make the solver unusable";
                cnf core = f;
                for (glcs::Lit q : s.final_conflict()) {
                    EXPECT_NE(std::find(as.begin(), as.end(), ~q), as.end()) << "final conflict outside assumptions";
                    core.clauses.push_back({glcs::sign(q) ? glcs::var(q) + 1 : -(glcs::var(q) + 1)});
                }
                EXPECT_FALSE(s.final_conflict().empty());
                EXPECT_FALSE(oracle_sat(core)) << "final conflict does not refute the formula";
            }
        }
    }
    EXPECT_GT(unsat_seen, 0);
    EXPECT_GT(sat_seen, 0);
}

TEST(glcs_assumptions, false_at_level0_and_true_assumption_levels) {
    gs_solver s("a0");
    for (int i = 0; i < 4; ++i) s.create_var();
    ASSERT_TRUE(s.add_clause(glcs::mkLit(0, true)));                     // x0 false
    ASSERT_TRUE(s.add_clause(glcs::mkLit(1), glcs::mkLit(2)));
    EXPECT_EQ(s.solve_limited({glcs::mkLit(0)}, true, false), result_status::unsat);
    ASSERT_EQ(s.final_conflict().size(), 1u);
    EXPECT_EQ(s.final_conflict()[0], glcs::mkLit(0, true));
    EXPECT_TRUE(s.is_ok());
    // x0 negated is already true at level 0: it takes an empty level.
    EXPECT_EQ(s.solve_limited({glcs::mkLit(3), glcs::mkLit(0, true), glcs::mkLit(1, true)}, true, false),
              result_status::sat);
    EXPECT_EQ(s.model_values()[2], glcs::l_True);
    EXPECT_EQ(s.model_values()[3], glcs::l_True);
    // Contradictory assumptions.
    EXPECT_EQ(s.solve_limited({glcs::mkLit(3), glcs::mkLit(3, true)}, true, false), result_status::unsat);
    for (glcs::Lit q : s.final_conflict()) EXPECT_EQ(glcs::var(q), 3);
    EXPECT_EQ(s.solve_limited({}, true, false), result_status::sat);
}

// Budgets stop a hard search with 0 and leave the solver usable.
TEST(glcs_limits, conflict_and_propagation_budgets) {
    cnf f = pigeonhole(8);
    gs_solver s("b");
    s.configure();
    load(s, f);
    s.set_conflict_budget_abs(static_cast<std::int64_t>(s.conflicts()) + 200);
    EXPECT_EQ(s.solve_(true, false), result_status::unknown);
    EXPECT_TRUE(s.is_ok());
    EXPECT_FALSE(s.timed_out());
    EXPECT_GE(s.conflicts(), 200u);
    s.clear_budgets();
    s.set_propagation_budget_abs(static_cast<std::int64_t>(s.propagations()) + 1000);
    EXPECT_EQ(s.solve_(true, false), result_status::unknown);
    s.clear_budgets();
    // A budget equal to the current count runs one search call only.
    std::uint64_t calls = s.search_calls();
    s.set_conflict_budget_abs(static_cast<std::int64_t>(s.conflicts()));
    EXPECT_EQ(s.solve_(true, false), result_status::unknown);
    EXPECT_EQ(s.search_calls(), calls + 1);
    s.clear_budgets();
    cnf small = pigeonhole(7);
    gs_solver t("b2");
    load(t, small);
    t.set_conflict_budget_abs(5);
    EXPECT_EQ(t.solve_(true, false), result_status::unknown);
    t.clear_budgets();
    EXPECT_EQ(t.solve_(true, false), result_status::unsat);
    EXPECT_FALSE(t.is_ok());
    EXPECT_EQ(t.solve_(true, false), result_status::unsat);
}

// A time-out is reported as such and never turns into UNSAT later.
TEST(glcs_limits, timeout_never_becomes_unsat) {
    cnf f = load_dimacs(std::string(PALVEX_DATA_DIR) + "/sat/sat/hanoi/hanoi5.cnf");
    ASSERT_GT(f.nvars, 0);
    gs_solver s("to");
    s.configure();
    load(s, f);
    s.set_search_time_limit(0.0005);
    result_status r = s.solve_(true, false);
    ASSERT_EQ(r, result_status::timeout);
    EXPECT_TRUE(s.timed_out());
    EXPECT_TRUE(s.is_ok());
    EXPECT_EQ(s.decision_level(), 0);
    // Same limit again: timeout or an answer, never 20.
    r = s.solve_(true, false);
    EXPECT_NE(r, result_status::unsat);
    // A copy of a timed-out solver has no time-out of its own.
    EXPECT_FALSE(s.clone()->timed_out());
    s.set_search_time_limit(0);
    r = s.solve_(true, false);
    ASSERT_EQ(r, result_status::sat);
    EXPECT_FALSE(s.timed_out());
    EXPECT_TRUE(satisfies(f, s.model_values()));
}

TEST(glcs_limits, global_timer) {
    zk::manager_holder_scope scope;
    auto timer = scope.holder().get_dispatcher().create_timer("global_timer");
    ASSERT_TRUE(timer);
    // A timer that is not running is ignored.
    timer->limit_mks = 1;
    gs_solver e("g");
    load(e, pigeonhole(4));
    EXPECT_EQ(e.solve_(true, false), result_status::unsat);
    // A running timer past its limit stops the search and the adds.
    timer->running = true;
    timer->start_mks = zk::get_run_time_mks() - 1000;
    gs_solver s("g2");
    load(s, pigeonhole(8));
    EXPECT_EQ(s.solve_(true, false), result_status::timeout);
    EXPECT_TRUE(s.timed_out());
    EXPECT_TRUE(s.is_ok());
    EXPECT_FALSE(s.add_clause(glcs::mkLit(0), glcs::mkLit(1)));
    EXPECT_EQ(s.solve_(true, false), result_status::timeout);
    // Limit lifted: the same solver finishes with the right answer.
    timer->limit_mks = 0;
    EXPECT_EQ(s.solve_(true, false), result_status::unsat);
    EXPECT_FALSE(s.timed_out());
}

// The time limits are looked at after every propagation (the clocks
// themselves once the coarse clock has moved on): a global timer that ran out
// between two solves of a solver stops the second at its first check, even
// when that comes within the same millisecond as the first solve's last one
// and the formula would be answered at once.
TEST(glcs_limits, global_timer_seen_by_the_next_solve_at_once) {
    zk::manager_holder_scope scope;
    auto timer = scope.holder().get_dispatcher().create_timer("global_timer");
    ASSERT_TRUE(timer);
    timer->running = true;
    timer->start_mks = zk::get_run_time_mks();
    cnf f = random_ksat(40, 120, 3, 77);
    ASSERT_TRUE(oracle_sat(f));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        gs_solver s("t");
        load(s, f);
        timer->limit_mks = 0;  // no limit: answered
        ASSERT_EQ(s.solve_(true, false), result_status::sat);
        timer->limit_mks = 1;  // ran out long ago
        EXPECT_EQ(s.solve_(true, false), result_status::timeout);
        EXPECT_TRUE(s.timed_out());
    }
}

// The solve's time limit is looked at after every search call, however often
// the search itself has just looked at its own (it restarts its watch with
// every call): a hard formula stops soon after the limit, not when one search
// call alone has run that long.
TEST(glcs_limits, solve_time_limit_stops_between_search_calls) {
    cnf f = pigeonhole(11);
    gs_solver s("tl");
    s.configure();
    load(s, f);
    s.set_search_time_limit(1.0);
    const std::int64_t start = zk::get_run_time_mks();
    EXPECT_EQ(s.solve_(true, false), result_status::timeout);
    const double secs = static_cast<double>(zk::get_run_time_mks() - start) / 1e6;
    EXPECT_TRUE(s.timed_out());
    // One search call past the limit at most (its own watch stops it at the
    // limit), plus room for a loaded machine.
    EXPECT_LT(secs, 2.5);
}

TEST(glcs_clone, keeps_state_and_is_independent) {
    cnf u = pigeonhole(5);
    gs_solver s("c");
    s.configure();
    load(s, u);
    ASSERT_EQ(s.solve_(true, false), result_status::unsat);
    auto c = s.clone();
    EXPECT_FALSE(c->is_ok());
    EXPECT_EQ(c->solve_count(), 0u);
    EXPECT_EQ(c->solve_(true, false), result_status::unsat);

    cnf f = random_ksat(60, 240, 3, 4242);
    bool expected = oracle_sat(f);
    gs_solver a("a");
    load(a, f);
    ASSERT_EQ(a.solve_(true, false) == result_status::sat, expected);
    auto b = a.clone();
    EXPECT_TRUE(b->is_ok());
    EXPECT_EQ(b->var_count(), a.var_count());
    // Changing the copy leaves the source alone.
    b->add_clause(glcs::mkLit(0));
    b->add_clause(glcs::mkLit(0, true));
    EXPECT_EQ(b->solve_(true, false), result_status::unsat);
    EXPECT_EQ(a.solve_(true, false) == result_status::sat, expected);
    if (expected) {
        EXPECT_TRUE(satisfies(f, a.model_values()));
    }
}

TEST(glcs_interface, input_clause_bookkeeping) {
    gs_solver s("i");
    for (int i = 0; i < 3; ++i) s.create_var();
    using glcs::mkLit;
    EXPECT_TRUE(s.add_clause(mkLit(0)));
    EXPECT_TRUE(s.add_clause(std::vector<glcs::Lit>{mkLit(1), mkLit(1, true), mkLit(2)}));  // tautology
    EXPECT_TRUE(s.add_clause(std::vector<glcs::Lit>{mkLit(1), mkLit(2), mkLit(2)}));        // repeat
    EXPECT_EQ(s.input_clause_count(), 3u);
    EXPECT_EQ(s.unit_clause_count(), 1u);
    EXPECT_EQ(s.dropped_clause_count(), 1u);
    EXPECT_EQ(s.original_count(), 1u);
    EXPECT_TRUE(s.add_clause(mkLit(0), mkLit(2)));  // satisfied at level 0: dropped
    EXPECT_EQ(s.dropped_clause_count(), 2u);
    EXPECT_EQ(s.count_unassigned({mkLit(0), mkLit(1), mkLit(2)}), 0);
    EXPECT_EQ(s.count_unassigned({mkLit(0, true), mkLit(1), mkLit(2)}), 2);
    EXPECT_TRUE(s.all_false({}));
    EXPECT_TRUE(s.all_false({mkLit(0, true)}));
    EXPECT_FALSE(s.all_false({mkLit(0, true), mkLit(1)}));
    EXPECT_EQ(s.get_model_item(0), glcs::l_Undef);  // no model yet
    s.clear_activity(99);                            // beyond the last variable: no effect
    // A clause of literals all false at level 0 makes the formula UNSAT.
    EXPECT_FALSE(s.add_clause(mkLit(0, true)));
    EXPECT_FALSE(s.is_ok());
    EXPECT_EQ(s.solve_(true, false), result_status::unsat);

    gs_solver e("e");
    EXPECT_FALSE(e.add_empty_clause());
    EXPECT_FALSE(e.is_ok());
    EXPECT_EQ(e.solve_(true, false), result_status::unsat);

    gs_solver n("n");
    EXPECT_EQ(n.solve_(true, false), result_status::sat);  // empty formula
    EXPECT_TRUE(n.model_values().empty());
    // Literals of variables that do not exist yet are created on demand.
    EXPECT_TRUE(n.add_clause(mkLit(4), mkLit(2, true)));
    EXPECT_EQ(n.var_count(), 5);
    EXPECT_EQ(n.solve_limited({mkLit(4, true)}, true, false), result_status::sat);
    EXPECT_EQ(n.model_values()[2], glcs::l_False);
    EXPECT_EQ(n.solve_limited({glcs::lit_Undef}, true, false), result_status::error);
}

TEST(glcs_interface, preferred_phases_and_user_polarity) {
    gs_solver s("p");
    for (int i = 0; i < 6; ++i) s.create_var();
    s.add_clause(glcs::mkLit(0), glcs::mkLit(1));
    s.preferred_phases().assign(6, glcs::l_False);
    s.preferred_phases()[0] = glcs::l_True;
    s.use_preferred_phases(true);
    ASSERT_EQ(s.solve_(true, false), result_status::sat);
    EXPECT_EQ(s.model_values()[0], glcs::l_True);
    for (int v = 2; v < 6; ++v) EXPECT_EQ(s.model_values()[v], glcs::l_False);
    s.use_preferred_phases(false);
    for (int v = 0; v < 6; ++v) s.set_var_phase(v, v % 2 == 0);  // even variables negative
    ASSERT_EQ(s.solve_(true, false), result_status::sat);
    for (int v = 2; v < 6; ++v) EXPECT_EQ(s.model_values()[v], v % 2 == 0 ? glcs::l_False : glcs::l_True);
}

TEST(glcs_interface, propagate_implied_and_check) {
    gs_solver s("pi");
    using glcs::mkLit;
    for (int i = 0; i < 5; ++i) s.create_var();
    s.add_clause(mkLit(0, true), mkLit(2));                 // a -> c
    s.add_clause(mkLit(2, true), mkLit(3, true), mkLit(4)); // c & d -> e
    std::vector<glcs::Lit> out;
    EXPECT_TRUE(s.propagate_implied({mkLit(0), mkLit(1)}, out, 0));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], mkLit(0));
    EXPECT_EQ(out[1], mkLit(2));
    EXPECT_EQ(out[2], mkLit(1));
    EXPECT_EQ(s.decision_level(), 0);
    EXPECT_EQ(s.value(mkLit(0)), glcs::l_Undef);
    EXPECT_TRUE(s.propagate_implied({mkLit(0), mkLit(3)}, out, 2));
    EXPECT_NE(std::find(out.begin(), out.end(), mkLit(4)), out.end());
    EXPECT_FALSE(s.propagate_implied({mkLit(0), mkLit(2, true)}, out, 0));  // c is already implied true
    EXPECT_FALSE(s.propagate_check({mkLit(0), mkLit(3), mkLit(4, true)}, 0));
    EXPECT_TRUE(s.propagate_check({}, 0));
    EXPECT_TRUE(s.propagate_check({mkLit(1)}, 0));
    EXPECT_EQ(s.decision_level(), 0);
    s.add_clause(mkLit(4, true));
    EXPECT_FALSE(s.propagate_check({mkLit(0), mkLit(3)}, 0));
}

// Adaptation after the conflict threshold, on a scaled-down threshold.
TEST(glcs_search, strategies_survive_garbage_collection_and_reduction) {
    cnf f = pigeonhole(7);
    gs_solver s("gc");
    s.configure();
    s.garbage_frac = 0.0;  // collect at every chance
    s.first_reduce_db = 20;
    load(s, f);
    EXPECT_EQ(s.solve_(true, false), result_status::unsat);
    EXPECT_GT(s.get_stat(glcs::st::reductions), 0u);
    EXPECT_GT(s.get_stat(glcs::st::reduced_clauses), 0u);
}

// Garbage collection copies only what the lists hold: an original or
// permanent clause takes size + 3 words, a learnt one size + 4 (its activity
// word). A clause that analysis moves from the learnt to the permanent list
// was allocated with an activity word; the copy drops it. The literal
// statistics count permanent clauses with the originals.
TEST(glcs_region, collection_copies_permanent_clauses_without_activity_word) {
    gs_solver s("gcperm");
    kOptionCases[3].apply(s);  // permanent_tier
    s.adapt_strategies = false;
    load(s, trace_3sat(170, 1));
    ASSERT_EQ(s.solve_(true, false), result_status::unsat);
    ASSERT_GT(s.permanent_count(), 0u);
    s.collect_garbage();
    EXPECT_EQ(s.region_wasted(), 0u);
    const std::uint64_t expect = s.get_stat(glcs::st::orig_literals) + s.get_stat(glcs::st::learnt_literals) +
                                 3 * (s.original_count() + s.permanent_count()) + 4 * s.learnt_count();
    EXPECT_EQ(s.region_words(), expect);
    // Collecting again changes nothing.
    s.collect_garbage();
    EXPECT_EQ(s.region_words(), expect);
}

// Learnt-clause minimisation removes the original clauses satisfied at level
// 0; in plain mode it then collects garbage, in permanent-tier mode it stops
// after the removal and the region keeps the wasted words until the next
// collection point. An interrupt stops the search at its first check, right
// after the minimisation, before any other collection point.
TEST(glcs_region, minimisation_collects_garbage_only_in_plain_mode) {
    for (bool permanent : {false, true}) {
        SCOPED_TRACE(permanent);
        gs_solver s("lcmgc");
        s.use_lcm = true;
        s.permanent_tier = permanent;
        s.garbage_frac = 0.0;
        for (int v = 0; v < 4; ++v) s.create_var(true, true);
        s.add_clause(to_lits({1, 2, 3}));
        s.add_clause(to_lits({-2, 3, 4}));
        s.add_clause(to_lit(1));  // satisfies the first clause at level 0
        ASSERT_EQ(s.region_wasted(), 0u);
        s.interrupt();  // honoured at the search's first check
        ASSERT_EQ(s.solve_(true, false), result_status::timeout);
        EXPECT_EQ(s.original_count(), 1u);
        EXPECT_EQ(s.region_wasted(), permanent ? 6u : 0u);  // 3 literals + 3 words
    }
}

// A first reduction of 0 read by configuration stays 0: in permanent-tier
// mode without the glu schedule the learnt list is reduced as soon as it
// holds a clause, the same search as with the option field set to 0.
TEST(glcs_search, zero_first_reduction_from_the_parameters) {
    zk::manager_holder_scope scope;
    auto& pm = scope.params();
    ASSERT_TRUE(pm.merge_map(glcs::param_table()));
    ASSERT_TRUE(pm.set_int(glcs::pid::first_reduce_db, 0));
    ASSERT_TRUE(pm.set_bool(glcs::pid::permanent_tier_use, true));
    ASSERT_TRUE(pm.set_bool(glcs::pid::glu_reduction, false));
    ASSERT_TRUE(pm.set_bool(glcs::pid::adapt, false));
    const cnf f = trace_3sat(170, 2);
    gs_solver a("param");
    ASSERT_TRUE(a.configure());
    EXPECT_EQ(a.first_reduce_db, 0);
    gs_solver b("field");
    ASSERT_TRUE(pm.set_int(glcs::pid::first_reduce_db, 2000));
    ASSERT_TRUE(b.configure());
    b.first_reduce_db = 0;
    for (gs_solver* s : {&a, &b}) load(*s, f);
    const result_status ra = a.solve_(true, false), rb = b.solve_(true, false);
    ASSERT_EQ(ra, rb);
    EXPECT_EQ(ra == result_status::sat, oracle_sat(f));
    if (ra == result_status::sat) {
        EXPECT_TRUE(satisfies(f, a.model_values()));
    }
    EXPECT_EQ(a.conflicts(), b.conflicts());
    EXPECT_EQ(a.decisions(), b.decisions());
    EXPECT_EQ(a.get_stat(glcs::st::reductions), b.get_stat(glcs::st::reductions));
}

}  // namespace

// Parameters and modes, statistics, profiles, byte texts and the watch store.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "framework/params/param_store.h"
#include "sat/ksat/ksat_solver.h"
#include "tests/framework/log_capture.h"
#include "tests/ksat/ksat_fixture.h"

namespace {

using kis::configuration_mode;
using kis::pid::first;

TEST(KsatParams, TableAndModeTexts) {
    EXPECT_EQ(kis::param_table().size(), 115u);
    EXPECT_EQ(kis::param_table().begin()->first, 2001u);
    EXPECT_EQ(kis::param_table().at(2019).default_val, "none");
    EXPECT_EQ(kis::param_table().at(2077).type, zk::store::value_type::real);
    EXPECT_EQ(kis::parse_configuration_mode("SAT"), configuration_mode::sat);
    EXPECT_EQ(kis::parse_configuration_mode("unsat"), configuration_mode::unsat);
    EXPECT_EQ(kis::parse_configuration_mode("fast"), configuration_mode::none);
    EXPECT_EQ(kis::parse_configuration_mode(""), configuration_mode::none);
    EXPECT_STREQ(kis::configuration_mode_name(static_cast<configuration_mode>(9)), "wrong_mode");
}

TEST(KsatParams, ModesWriteTheInstanceCopy) {
    ksat_test::ksat_env env;
    struct mode_case {
        configuration_mode mode;
        int stable, target, restart_interval;
        bool restart, simplify;
    } cases[] = {
        {configuration_mode::def, 1, 1, 1, true, true},   {configuration_mode::basic, 0, 1, 1, false, false},
        {configuration_mode::plain, 0, 1, 1, true, false}, {configuration_mode::sat, 1, 2, 50, true, true},
        {configuration_mode::unsat, 0, 1, 1, true, true},
    };
    for (const auto& c : cases) {
        kis::ksat_solver s;
        s.mode = c.mode;
        ASSERT_TRUE(s.apply_params());
        EXPECT_EQ(s.p_int(kis::pid::stable_mode), c.stable) << configuration_mode_name(c.mode);
        EXPECT_EQ(s.p_int(kis::pid::target_mode), c.target);
        EXPECT_EQ(s.p_int(kis::pid::restart_interval), c.restart_interval);
        EXPECT_EQ(s.p_bool(kis::pid::restart_use), c.restart);
        EXPECT_EQ(s.p_bool(kis::pid::simplify_use), c.simplify);
    }
    // "none" resolves ksat.configuration once.
    env.set("ksat.configuration", "Sat");
    kis::ksat_solver s;
    s.apply_params();
    EXPECT_EQ(s.mode, configuration_mode::sat);
    EXPECT_EQ(s.p_int(kis::pid::restart_interval), 50);
}

TEST(KsatParams, DrawnValuesAreClampedTypedAndChecked) {
    ksat_test::ksat_env env;
    kis::ksat_solver s;
    s.mode = configuration_mode::user;
    s.parameter_set = {{kis::pid::tier1, 500}, {kis::pid::tumble_use, 0}, {kis::pid::bump_use, 7},
                       {kis::pid::reduce_fraction, 1}, {2999, 4}};
    ASSERT_TRUE(s.apply_params());
    EXPECT_EQ(s.p_int(kis::pid::tier1), 100);
    EXPECT_FALSE(s.p_bool(kis::pid::tumble_use));
    EXPECT_TRUE(s.p_bool(kis::pid::bump_use));
    EXPECT_EQ(s.p_int(kis::pid::reduce_fraction), 10);
    EXPECT_FALSE(s.params->contains(2999, zk::store::value_type::integer));
}

TEST(KsatParams, DerivedFlags) {
    ksat_test::ksat_env env;
    env.set("ksat.statistics_show_type", "counters,metrics");
    env.set("ksat.check_level", "1");
    env.set("ksat.quiet_mode_use", "true");
    kis::ksat_solver s;
    s.stats.init_statistics();
    s.apply_params();
    EXPECT_TRUE(s.stats.get_show_type_flag(kis::stat_type::counter));
    EXPECT_FALSE(s.stats.get_show_type_flag(kis::stat_type::statistic));
    EXPECT_TRUE(s.stats.get_show_type_flag(kis::stat_type::metric));
    EXPECT_TRUE(s.checker_on);
    EXPECT_TRUE(s.quiet);
}

// The messages of applying the parameters: the mode line, the mode-text
// warnings and the two quiet-mode conflicts, each present or absent by case.
TEST(KsatParams, ApplyMessages) {
    const std::string stats_clash = "Cannot use <quiet_mode_use = true> and <statistics_use = true> at the same time!";
    const std::string verbose_clash = "Cannot use `quiet_mode_use = true` and `verbose_level > 0` at the same time!";
    const std::string unknown = "Unknown configuration mode <fast>. Valid values: { <default>, <basic>, <plain>, <sat>, <unsat> }";
    const std::string empty = "Empty configuration mode! Valid values: { <default>, <basic>, <plain>, <sat>, <unsat> }";
    const struct {
        std::vector<std::pair<std::string, std::string>> set;
        std::string mode_line;
        std::vector<std::string> present, absent;
    } cases[] = {
        {{{"ksat.quiet_mode_use", "true"}}, "mode(0) = <none>", {verbose_clash}, {stats_clash, unknown, empty}},
        {{{"ksat.quiet_mode_use", "true"}, {"ksat.log_level", "0"}, {"ksat.statistics_use", "true"}},
         "mode(0) = <none>", {stats_clash}, {verbose_clash}},
        {{{"ksat.statistics_use", "true"}, {"ksat.configuration", "fast"}}, "mode(0) = <none>", {unknown},
         {stats_clash, verbose_clash}},
        {{{"ksat.configuration", ""}}, "mode(0) = <none>", {empty}, {unknown}},
        {{{"ksat.configuration", "PLAIN"}}, "mode(3) = <plain>", {}, {unknown, empty}},
    };
    for (const auto& c : cases) {
        zk::test::log_capture cap("ksat_apply");
        kis::register_parameters(cap.params());
        for (const auto& [k, v] : c.set) cap.params().set_value_from_string(cap.params().get_inverse_param(k), v);
        kis::ksat_solver s;
        s.id = 7;
        cap.take();
        EXPECT_TRUE(s.apply_params());
        const std::string log = cap.take();
        const std::string what = c.set.front().first + "=" + c.set.front().second;
        EXPECT_NE(log.find("Setting parameters from configuration " + c.mode_line + "\t [id = 7]"), std::string::npos)
            << what << "\n" << log;
        for (const std::string& m : c.present) EXPECT_NE(log.find(m), std::string::npos) << what << ": " << m;
        for (const std::string& m : c.absent) EXPECT_EQ(log.find(m), std::string::npos) << what << ": " << m;
    }
}

TEST(KsatStatistics, CountingAndGuard) {
    kis::statistic_store guarded(nullptr, true), plain(nullptr, false);
    guarded.init_statistics();
    plain.init_statistics();
    EXPECT_THROW(guarded.get(static_cast<kis::stat_id>(66)), std::out_of_range);
    EXPECT_THROW(guarded.inc(static_cast<kis::stat_id>(153)), std::out_of_range);
    const auto& d = guarded.desc(kis::stat_id::if_else_eliminated);
    EXPECT_STREQ(d.name, "if_else_eliminated");
    EXPECT_EQ(d.level, 1);
    EXPECT_STREQ(d.unit, "%");
    EXPECT_EQ(d.rel, kis::stat_id::eliminated);
    // The statistic each relation reads is the record's rel, also for the
    // intervals (conflicts per event) and the sweeps per completed sweep.
    const std::pair<kis::stat_id, kis::stat_id> rels[] = {
        {kis::stat_id::arena_resized, kis::stat_id::conflicts}, {kis::stat_id::walks, kis::stat_id::conflicts},
        {kis::stat_id::restarts, kis::stat_id::conflicts},      {kis::stat_id::sweep_completed, kis::stat_id::sweep},
        {kis::stat_id::decisions, kis::stat_id::conflicts},     {kis::stat_id::common, kis::stat_id::common},
        {kis::stat_id::conflicts, kis::stat_id::common},
    };
    for (const auto& [id, rel] : rels) EXPECT_EQ(guarded.desc(id).rel, rel) << guarded.desc(id).name;
    guarded.set_value(kis::stat_id::conflicts, 18446744073709551605ull);
    guarded.inc(kis::stat_id::conflicts);
    EXPECT_EQ(guarded.get(kis::stat_id::conflicts), 18446744073709551606ull);
    guarded.inc(kis::stat_id::conflicts);
    EXPECT_EQ(guarded.get(kis::stat_id::conflicts), 18446744073709551606ull);
    guarded.dec(kis::stat_id::decisions);
    EXPECT_EQ(guarded.get(kis::stat_id::decisions), 0u);
    plain.dec(kis::stat_id::decisions);
    EXPECT_EQ(plain.get(kis::stat_id::decisions), ~0ull);
    EXPECT_FALSE(guarded.set_show_type_flag(static_cast<kis::stat_type>(3), true));
    // Relations: a percentage of another statistic, 0 for a zero divisor.
    plain.set_value(kis::stat_id::clauses_learned, 5000);
    EXPECT_EQ(plain.relation_value(plain.desc(kis::stat_id::clauses_learned)), 0.0);
    plain.set_value(kis::stat_id::conflicts, 12345);
    plain.set_value(kis::stat_id::clauses_learned, 5000);
    EXPECT_NEAR(plain.relation_value(plain.desc(kis::stat_id::clauses_learned)), 40.5, 0.01);
}

TEST(KsatStatistics, ByteTexts) {
    EXPECT_STREQ(kis::format_bytes(1023), "1023 bytes");
    EXPECT_STREQ(kis::format_bytes(1024), "1024 bytes (1 KB)");
    EXPECT_STREQ(kis::format_bytes(1048575), "1048575 bytes (1024 KB)");
    EXPECT_STREQ(kis::format_bytes(1048576), "1048576 bytes (1 MB)");
}

TEST(KsatProfile, LevelsAndStates) {
    kis::profile_system p;
    EXPECT_FALSE(p.start_profiling_data(kis::kis_profile_module::search));
    p.configure(1);
    EXPECT_FALSE(p.start_profiling_data(kis::kis_profile_module::propagate));
    EXPECT_TRUE(p.start_profiling_data(kis::kis_profile_module::search));
    EXPECT_FALSE(p.start_profiling_data(kis::kis_profile_module::search));
    p.configure(2);
    EXPECT_FALSE(p.stop_profiling_data(kis::kis_profile_module::probe));
    p.update_profiling_data();
    EXPECT_TRUE(p.record(kis::kis_profile_module::search).active);
    EXPECT_TRUE(p.stop_profiling_data(kis::kis_profile_module::search));
    EXPECT_GE(p.record(kis::kis_profile_module::search).total, 0.0);
}

// A solver of four variables whose watch store checks itself after every
// change (the checks run in the debug mode).
struct checked_store {
    checked_store() {
        env.set("ksat.debug_mode_use", "true");
        env.set("ksat.check_vectors_use", "true");
        solver = std::make_unique<kis::ksat_solver>();
        solver->ksat_init();
        grown = solver->ksat_increase_size(4);
        solver->vars = 4;
    }
    ksat_test::ksat_env env;
    std::unique_ptr<kis::ksat_solver> solver;
    bool grown = false;
};

// The free units of the stack always number `usable`, blocks never hold a
// free unit, and every unit pushed is found again after moves and a defrag.
TEST(KsatWatchStore, PushRemoveDefragKeepInvariants) {
    checked_store store;
    ASSERT_TRUE(store.grown);
    kis::ksat_solver& s = *store.solver;
    auto& b0 = s.watches[0];
    ASSERT_TRUE(s.ksat_push_vectors(b0, kis::make_unit(3, true)));
    EXPECT_EQ(b0.capacity, 4u);
    EXPECT_EQ(s.watch_store_.usable, 3u);
    for (std::uint32_t v = 0; v < 3; ++v) ASSERT_TRUE(s.ksat_push_vectors(s.watches[1], kis::make_unit(10 + v)));
    for (std::uint32_t v = 0; v < 7; ++v) ASSERT_TRUE(s.ksat_push_vectors(b0, kis::make_unit(20 + v, true)));
    EXPECT_EQ(b0.size, 8u);
    EXPECT_TRUE(s.ksat_check_vectors());
    EXPECT_FALSE(s.ksat_push_vectors(b0, kis::free_unit()));
    EXPECT_TRUE(s.ksat_remove_from_vector(b0, kis::make_unit(22, true)));
    EXPECT_FALSE(s.ksat_remove_from_vector(b0, kis::make_unit(22, true)));
    EXPECT_FALSE(s.ksat_resize_vector(b0, 100));
    EXPECT_TRUE(s.ksat_resize_vector(b0, 5));
    EXPECT_TRUE(s.ksat_check_vectors());
    s.ksat_defrag_vectors(8);
    EXPECT_EQ(s.watch_store_.usable, 0u);
    EXPECT_TRUE(s.ksat_check_vectors());
    // The stack's spare room is given back: the placeholder and the eight
    // units of the two blocks, nothing reserved beyond them.
    EXPECT_EQ(s.watch_store_.stack_data.size(), 1u + 3u + 5u);
    EXPECT_EQ(s.watch_store_.stack_data.capacity(), s.watch_store_.stack_data.size());
    // Blocks keep their stack order: block 1 stayed in place, block 0 moved
    // behind it when it outgrew its room.
    EXPECT_EQ(s.watches[1].begin, 1u);
    EXPECT_EQ(b0.begin, 1u + s.watches[1].size);
    const std::uint32_t want[] = {3, 20, 21, 23, 24};
    for (std::uint64_t i = 0; i < b0.size; ++i) EXPECT_EQ(s.watch_store_.get(b0.begin + i).value, want[i]);
    // An index beyond the stack answers the placeholder unit.
    EXPECT_EQ(s.watch_store_.get(1u << 20).value, 0u);
    EXPECT_STREQ(kis::make_unit(5, true, true).to_string(), "5 (br-)");
    EXPECT_STREQ(kis::free_unit().to_string(), "-1 (---)");
}

// Long blocks move in runs of many units: two blocks growing in turn push
// each other to the end of the stack several times; every unit survives the
// moves and every slot left behind counts as free.
TEST(KsatWatchStore, LongBlocksMoveIntact) {
    checked_store store;
    ASSERT_TRUE(store.grown);
    kis::ksat_solver& s = *store.solver;
    auto& b0 = s.watches[0];
    auto& b1 = s.watches[1];
    int moves = 0;
    for (std::uint32_t v = 0; v < 300; ++v) {
        const std::uint64_t before = b0.begin;
        ASSERT_TRUE(s.ksat_push_vectors(b0, kis::make_unit(v, true, v % 3 == 0)));
        ASSERT_TRUE(s.ksat_push_vectors(b1, kis::make_unit(1000 + v)));
        if (v > 0 && b0.begin != before) ++moves;
    }
    EXPECT_GE(moves, 5);
    ASSERT_EQ(b0.size, 300u);
    ASSERT_EQ(b1.size, 300u);
    for (std::uint32_t v = 0; v < 300; ++v) {
        EXPECT_EQ(s.watch_store_.get(b0.begin + v), kis::make_unit(v, true, v % 3 == 0));
        EXPECT_EQ(s.watch_store_.get(b1.begin + v), kis::make_unit(1000 + v));
    }
    EXPECT_TRUE(s.ksat_check_vectors());
    s.ksat_defrag_vectors(8);
    EXPECT_EQ(s.watch_store_.stack_data.size(), 601u);
    EXPECT_TRUE(s.ksat_check_vectors());
}

// A block that ran empty takes its own first slot again instead of new room
// at the end of the stack; when a neighbour has claimed that slot meanwhile it
// is placed at the end as a fresh block, and no unit of the neighbour is lost.
TEST(KsatWatchStore, EmptiedBlockReusesItsRoom) {
    checked_store store;
    ASSERT_TRUE(store.grown);
    kis::ksat_solver& s = *store.solver;
    auto& b0 = s.watches[0];
    auto& b1 = s.watches[1];
    for (std::uint32_t v = 0; v < 4; ++v) ASSERT_TRUE(s.ksat_push_vectors(b0, kis::make_unit(10 + v, true)));
    ASSERT_TRUE(s.ksat_push_vectors(b1, kis::make_unit(20, true)));
    const std::uint64_t placed = b0.begin, stack = s.watch_store_.stack_data.size();
    ASSERT_TRUE(s.ksat_resize_vector(b0, 0));
    ASSERT_TRUE(s.ksat_push_vectors(b0, kis::make_unit(30, true)));
    EXPECT_EQ(b0.begin, placed);
    EXPECT_EQ(b0.size, 1u);
    EXPECT_EQ(s.watch_store_.stack_data.size(), stack);
    EXPECT_TRUE(s.ksat_check_vectors());

    // The block of literal 2 sits right before that of literal 3; literal 3
    // runs empty, literal 2 grows over its free slots, literal 3 must move.
    auto& b2 = s.watches[2];
    auto& b3 = s.watches[3];
    for (std::uint32_t v = 0; v < 4; ++v) ASSERT_TRUE(s.ksat_push_vectors(b2, kis::make_unit(40 + v, true)));
    ASSERT_TRUE(s.ksat_push_vectors(b3, kis::make_unit(50, true)));
    ASSERT_EQ(b3.begin, b2.begin + b2.capacity);
    ASSERT_TRUE(s.ksat_resize_vector(b3, 0));
    const std::uint64_t old3 = b3.begin;
    ASSERT_TRUE(s.ksat_push_vectors(b2, kis::make_unit(44, true)));
    EXPECT_EQ(b2.begin + b2.size - 1, old3);
    ASSERT_TRUE(s.ksat_push_vectors(b3, kis::make_unit(51, true)));
    EXPECT_NE(b3.begin, old3);
    EXPECT_EQ(s.watch_store_.get(b3.begin).value, 51u);
    for (std::uint64_t i = 0; i < b2.size; ++i) EXPECT_EQ(s.watch_store_.get(b2.begin + i).value, 40u + i);
    EXPECT_TRUE(s.ksat_check_vectors());
}

// A large watch pushed in place takes exactly the two free units behind its
// block, with the whole blocking literal and reference and no flags; when the
// second unit behind the block is taken the push is refused and nothing moves.
TEST(KsatWatchStore, LargeWatchInPlaceTakesTwoFreeUnits) {
    checked_store store;
    ASSERT_TRUE(store.grown);
    kis::ksat_solver& s = *store.solver;
    auto& b0 = s.watches[0];
    auto& b1 = s.watches[1];
    ASSERT_TRUE(s.ksat_push_vectors(b0, kis::make_unit(7, true, true)));
    ASSERT_EQ(b0.capacity, 4u);
    const std::uint64_t usable = s.watch_store_.usable;
    ASSERT_TRUE(s.push_large_in_place(b0, 0x12345678u, 0xABCD9876u));
    ASSERT_EQ(b0.size, 3u);
    EXPECT_EQ(s.watch_store_.usable, usable - 2);
    EXPECT_EQ(s.watch_store_.get(b0.begin), kis::make_unit(7, true, true));
    EXPECT_EQ(s.watch_store_.get(b0.begin + 1).value, 0x12345678u);
    EXPECT_EQ(s.watch_store_.get(b0.begin + 1).flags, 0u);
    EXPECT_EQ(s.watch_store_.get(b0.begin + 2).value, 0xABCD9876u);
    EXPECT_EQ(s.watch_store_.get(b0.begin + 2).flags, 0u);
    EXPECT_TRUE(s.watch_store_.get(b0.begin + 3).is_free());
    EXPECT_EQ(s.watch_store_.get(b0.begin + 3).flags, 0u);
    EXPECT_TRUE(s.ksat_check_vectors());
    // One free unit is left behind block 0 and block 1 follows it: refused.
    ASSERT_TRUE(s.ksat_push_vectors(b1, kis::make_unit(9, true)));
    ASSERT_EQ(b1.begin, b0.begin + 4);
    EXPECT_FALSE(s.push_large_in_place(b0, 1u, 2u));
    EXPECT_EQ(b0.size, 3u);
    EXPECT_TRUE(s.watch_store_.get(b0.begin + 3).is_free());
    EXPECT_EQ(s.watch_store_.get(b1.begin), kis::make_unit(9, true));
    EXPECT_TRUE(s.ksat_check_vectors());
}

TEST(KsatWatchStore, FreeUnitsMarksExactlyTheRun) {
    // Runs of the unit-by-unit tail alone (up to eight units) and with the
    // 48-byte pattern before it, one unit short of, at and one past a whole
    // number of patterns, and long runs; the units around the run stay as
    // they were.
    for (std::uint64_t n : {0ull, 1ull, 2ull, 7ull, 8ull, 9ull, 15ull, 16ull, 17ull, 24ull, 25ull, 63ull, 64ull, 65ull,
                            130ull}) {
        std::vector<kis::watch_unit> units(n + 2);
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = kis::make_unit(static_cast<std::uint32_t>(i), (i & 1) != 0, true);
        kis::free_units(units.data() + 1, n);
        EXPECT_EQ(units.front(), kis::make_unit(0, false, true)) << n;
        EXPECT_EQ(units.back(), kis::make_unit(static_cast<std::uint32_t>(n + 1), ((n + 1) & 1) != 0, true)) << n;
        for (std::uint64_t i = 1; i <= n; ++i) {
            EXPECT_TRUE(units[i].is_free()) << n << " " << i;
            EXPECT_EQ(units[i].flags, 0u) << n << " " << i;
        }
    }
}

TEST(KsatSort, LevelsAndRanksComeOutSorted) {
    // Both sides of the radix threshold, short runs and runs above ten
    // elements, distinct and repeated keys, sorted and reversed input.
    kis::ksat_solver s;
    std::uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
    for (std::size_t n : {0u, 1u, 2u, 3u, 10u, 11u, 12u, 17u, 25u, 31u, 32u, 100u}) {
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<std::uint32_t> keys(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t r = next() >> 8;
                keys[i] = kind == 0 ? r : kind == 1 ? r % 4 : kind == 2 ? static_cast<std::uint32_t>(i)
                                                                        : static_cast<std::uint32_t>(n - i);
            }
            std::vector<std::uint32_t> want = keys;
            std::sort(want.begin(), want.end());
            s.levels = keys;
            s.sort_levels();
            EXPECT_EQ(s.levels, want) << n << " " << kind;
            s.ranks.clear();
            for (std::size_t i = 0; i < n; ++i) s.ranks.push_back(kis::data_rank{static_cast<std::uint32_t>(i), keys[i]});
            s.sort_ranks();
            ASSERT_EQ(s.ranks.size(), n);
            std::vector<std::uint32_t> got, vars;
            for (const kis::data_rank& r : s.ranks) {
                got.push_back(r.rank);
                vars.push_back(r.variable);
                EXPECT_EQ(keys[r.variable], r.rank);
            }
            EXPECT_EQ(got, want) << n << " " << kind;
            std::sort(vars.begin(), vars.end());
            for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(vars[i], i);
        }
    }
}

TEST(KsatHeap, UpdateWithTheSameScoreChangesNothing) {
    // A zero score for a variable beyond the table is the score it already
    // has: the table does not grow and no score counts as kept.
    kis::heap_t h;
    h.resize_scores(8);
    h.update(5, 0.0);
    EXPECT_EQ(h.size, 0u);
    EXPECT_FALSE(h.has_scores);
    EXPECT_FALSE(h.contains(5));
    // A new score grows the table and is kept; repeating it leaves the
    // heap order as it is.
    h.update(5, 0.5);
    EXPECT_EQ(h.size, 6u);
    EXPECT_TRUE(h.has_scores);
    EXPECT_EQ(h.score(5), 0.5);
    h.push(5);
    h.push(2);
    h.update(2, 0.5);
    ASSERT_EQ(h.heap.size(), 2u);
    EXPECT_EQ(h.top(), 5u);
    h.update(2, 0.5);
    EXPECT_EQ(h.top(), 5u);
    h.update(2, 0.75);
    EXPECT_EQ(h.top(), 2u);
}

TEST(KsatLimits, SearchStartResetsTheEliminationBound) {
    // The bound grows over the eliminations of one search; the limits of a
    // new search start it again from 0 whenever elimination is enabled.
    for (bool eliminate : {true, false}) {
        ksat_test::ksat_env env;
        env.set("ksat.eliminate_use", eliminate ? "true" : "false");
        kis::ksat_solver s;
        s.ksat_init();
        s.elimination_bound = 8;
        s.max_bound_completions = 3;
        s.init_limits();
        EXPECT_EQ(s.eliminate_enabled, eliminate);
        EXPECT_EQ(s.elimination_bound, eliminate ? 0u : 8u) << eliminate;
        EXPECT_EQ(s.max_bound_completions, eliminate ? 0u : 3u) << eliminate;
    }
}

TEST(KsatSolver, ImportAndValues) {
    ksat_test::ksat_env env;
    kis::ksat_solver s;
    s.ksat_init();
    EXPECT_FALSE(kis::ksat_solver::ksat_require_valid_external_internal(0));
    EXPECT_FALSE(kis::ksat_solver::ksat_require_valid_external_internal(INT32_MIN));
    EXPECT_EQ(s.ksat_import_literal(5), 0u);
    EXPECT_EQ(s.ksat_import_literal(-5), 1u);
    EXPECT_EQ(s.internals.size(), 6u);
    EXPECT_EQ(s.exports[0], 5u);
    EXPECT_EQ(s.size, 1u);
    s.ksat_import_literal(7);
    s.ksat_import_literal(2);
    EXPECT_EQ(s.size, 4u);
    EXPECT_EQ(s.ksat_value(3), 0);
    EXPECT_EQ(s.ksat_value(99), 0);
    EXPECT_EQ(s.ksat_dereference_clause(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(s.ksat_unchecked_dereference_clause(0), nullptr);
}

}  // namespace

// The state dump writes one binary-clause line for every literal code, also
// an empty one for a code without binary clauses whose other literal is at
// least the code: four variables give eight lines after the values.
TEST(KsatDump, one_binary_line_per_literal_code) {
    zk::test::log_capture cap("ksat_dump");
    kis::register_parameters(cap.params());
    cap.log().set_debug_depth(zk::logs::category_type::ksat, 0);
    ksat_test::cnf f;
    f.nvars = 4;
    f.clauses = {{1, 2}, {-3, 4}, {1, 2, 3}};
    ksat_test::root_solver r(f, false);
    r.s->debug = true;
    cap.take();
    r.s->dump_solver();
    std::vector<std::string> lines;
    std::istringstream in(cap.take());
    for (std::string l; std::getline(in, l);)
        if (l.find("[ksat]") != std::string::npos) lines.push_back(l);
    std::size_t last_value = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("     val[") != std::string::npos) last_value = i;
    ASSERT_NE(last_value, 0u);
    ASSERT_GE(lines.size(), last_value + 9);
    int with_clauses = 0;
    for (std::size_t i = last_value + 1; i <= last_value + 8; ++i)
        with_clauses += lines[i].find("binary clause {") != std::string::npos ? 1 : 0;
    EXPECT_EQ(with_clauses, 2);  // (1 2) and (-3 4), each once, at the smaller code
    // The extension stack is empty: nothing follows the eight lines.
    EXPECT_EQ(lines.size(), last_value + 9);
}

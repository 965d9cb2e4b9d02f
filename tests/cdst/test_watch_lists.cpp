// Watch lists: watches that propagation moves to a replacement literal
// reach its list in the order of the walk; the shared pool that holds the
// lists hands out distinct, aligned blocks of every size, reuses given-back
// ones and stays sound under several threads; big tables sit on 2 MB
// boundaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cnf_oracle.h"
#include "sat/cdst/internal.h"

using namespace cdst_test;

// Forty ternary clauses (d, e_k, y) watched by d and e_k: deciding -d moves
// every watch of d to y, whose list must then hold them in d's former order.
TEST(CdstPropagate, MovedWatchesKeepTheWalkOrder) {
    constexpr int n = 40;
    formula f{n + 2, {}};
    for (int k = 0; k < n; k++) f.clauses.push_back({1, 3 + k, 2});  // d = 1, y = 2
    cdst::options o = cdst::options::defaults();
    cdst::cd_solver s(o);
    s.init();
    load(s, f);
    cdst::InternalState& in = *s.internal;
    // the internal literals of d and y
    const cdst::Clause* first = in.cl(in.clauses.front());
    const int id = first->lits()[0], iy = first->lits()[2];
    const cdst::watch_list before = in.watches[cdst::vlit(id)];
    ASSERT_EQ(before.size(), std::size_t(n));
    ASSERT_TRUE(in.watches[cdst::vlit(iy)].empty());
    in.assign_decision(-id);
    ASSERT_TRUE(in.propagate());
    EXPECT_TRUE(in.watches[cdst::vlit(id)].empty());
    const cdst::watch_list& moved = in.watches[cdst::vlit(iy)];
    ASSERT_EQ(moved.size(), std::size_t(n));
    for (int k = 0; k < n; k++) {
        EXPECT_EQ(moved[k].clause(), before[k].clause()) << "entry " << k;
        EXPECT_EQ(moved[k].blit, id);
        const int* l = in.cl(moved[k].clause())->lits();
        EXPECT_EQ(l[1], iy);
        EXPECT_EQ(l[2], id);
    }
}

// Many watches moving from one list to several at once: deciding -d moves
// the watch on d of every clause (d, e_k, y_{k mod m}) to the list of its y,
// after the watches that list held already. Each y list must hold its
// former entries, then the moved clauses in d's former order, for a few
// and for hundreds of moves in one walk, and under the fetching ahead of
// large clause memory, in the search and in the lucky tries (clause memory
// padded past 4 MB by clauses over other variables).
TEST(CdstPropagate, ManyMovedWatchesReachTheirListsInWalkOrder) {
    struct row {
        int moved, targets;
        bool padded, lucky;
    };
    const row rows[] = {{40, 1, false, false}, {200, 3, false, true}, {200, 3, true, false},
                        {200, 3, true, true},  {63, 2, true, true},   {64, 1, true, true},
                        {65, 1, true, false},  {65, 1, true, true},   {300, 7, true, true}};
    for (const row& r : rows) {
        SCOPED_TRACE("moved " + std::to_string(r.moved) + " targets " + std::to_string(r.targets) +
                     (r.padded ? " padded" : "") + (r.lucky ? " lucky" : ""));
        // variables: d = 1, y_j = 2 + j, e_k after them, then the padding
        const int y0 = 2, e0 = y0 + r.targets, pad0 = e0 + r.moved;
        const int pad_vars = r.padded ? 3000 : 0;
        formula f{pad0 + pad_vars - 1, {}};
        // two clauses already watched by each y (y first, so y is watched)
        for (int j = 0; j < r.targets; j++) {
            f.clauses.push_back({y0 + j, -(e0 + j % r.moved), e0 + (j + 1) % r.moved});
            f.clauses.push_back({y0 + j, e0 + (j + 2) % r.moved, -(e0 + (j + 3) % r.moved)});
        }
        for (int k = 0; k < r.moved; k++) f.clauses.push_back({1, e0 + k, y0 + k % r.targets});
        if (r.padded) {
            std::mt19937 g(7);
            for (int k = 0; k < 200000; k++) {
                int a = pad0 + int(g() % pad_vars), b = pad0 + int(g() % pad_vars), c = pad0 + int(g() % pad_vars);
                if (a == b || b == c || a == c) continue;
                f.clauses.push_back({g() & 1 ? a : -a, g() & 1 ? b : -b, g() & 1 ? c : -c});
            }
        }
        cdst::options o = cdst::options::defaults();
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        if (r.padded) {
            ASSERT_GT(in.arena.size(), std::size_t(1) << 20);
        }
        // internal literals: the moving clauses follow the two of each y
        const cdst::Clause* first = in.cl(in.clauses[std::size_t(2 * r.targets)]);
        const int id = first->lits()[0];
        ASSERT_EQ(id, in.cl(in.clauses[std::size_t(2 * r.targets + r.moved - 1)])->lits()[0]);
        const cdst::watch_list before = in.watches[cdst::vlit(id)];
        ASSERT_EQ(before.size(), std::size_t(r.moved));
        std::vector<int> iy(std::size_t(r.targets));
        std::vector<cdst::watch_list> expected(std::size_t(r.targets));
        for (int j = 0; j < r.targets; j++) {
            iy[std::size_t(j)] = in.cl(in.clauses[std::size_t(2 * j)])->lits()[0];
            expected[std::size_t(j)] = in.watches[cdst::vlit(iy[std::size_t(j)])];
            ASSERT_EQ(expected[std::size_t(j)].size(), std::size_t(2));
        }
        for (const cdst::Watch& w : before) {
            const int* l = in.cl(w.clause())->lits();
            for (int j = 0; j < r.targets; j++)
                if (l[2] == iy[std::size_t(j)]) expected[std::size_t(j)].push_back(cdst::Watch{id, w.ref});
        }
        in.walk_prefetch = true;
        in.lucky_running = r.lucky;
        in.assign_decision(-id);
        ASSERT_TRUE(in.propagate());
        in.lucky_running = false;
        EXPECT_TRUE(in.watches[cdst::vlit(id)].empty());
        for (int j = 0; j < r.targets; j++) {
            const cdst::watch_list& got = in.watches[cdst::vlit(iy[std::size_t(j)])];
            const cdst::watch_list& want = expected[std::size_t(j)];
            ASSERT_EQ(got.size(), want.size()) << "list of y" << j;
            for (std::size_t k = 0; k < want.size(); k++) {
                EXPECT_EQ(got[k].ref, want[k].ref) << "list of y" << j << " entry " << k;
                EXPECT_EQ(got[k].blit, want[k].blit) << "list of y" << j << " entry " << k;
            }
            for (std::size_t k = 2; k < got.size(); k++) {
                const int* l = in.cl(got[k].clause())->lits();
                EXPECT_EQ(l[1], iy[std::size_t(j)]);
                EXPECT_EQ(l[2], id);
            }
        }
    }
}

namespace {

// Takes blocks of random sizes (pooled and not), fills each with its own
// byte, checks alignment and that no block overwrote another, gives them back.
bool pool_round(std::uint32_t seed, int blocks) {
    std::mt19937 g(seed);
    std::vector<std::pair<unsigned char*, std::size_t>> got;
    bool ok = true;
    for (int k = 0; k < blocks; k++) {
        const std::size_t bytes = g() % 4 == 0 ? 1 + g() % 200000 : 1 + g() % 600;
        auto* p = static_cast<unsigned char*>(cdst::watch_pool::take(bytes));
        ok &= reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
        std::memset(p, k & 0xFF, bytes);
        got.emplace_back(p, bytes);
    }
    for (std::size_t k = 0; k < got.size(); k++)
        for (std::size_t b = 0; b < got[k].second; b++) ok &= got[k].first[b] == (k & 0xFF);
    for (auto& [p, bytes] : got) cdst::watch_pool::give(p, bytes);
    return ok;
}

}  // namespace

TEST(CdstWatchPool, BlocksAreDistinctAlignedAndReused) {
    EXPECT_TRUE(pool_round(1, 3000));
    for (std::size_t bytes : {std::size_t(8), std::size_t(24), std::size_t(4096), std::size_t(65536)}) {
        void* p = cdst::watch_pool::take(bytes);
        cdst::watch_pool::give(p, bytes);
        EXPECT_EQ(cdst::watch_pool::take(bytes), p) << "a given-back block of " << bytes << " bytes is used again";
        cdst::watch_pool::give(p, bytes);
    }
    cdst::watch_list ws;
    for (int k = 0; k < 100000; k++) ws.push_back(cdst::Watch{k, std::uint32_t(k)});
    for (int k = 0; k < 100000; k++) ASSERT_EQ(ws[std::size_t(k)].blit, k);
}

TEST(CdstWatchPool, SeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<char> ok(4, 0);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&ok, t] {
            bool all = true;
            for (int round = 0; round < 20; round++) all &= pool_round(std::uint32_t(100 * t + round), 300);
            ok[std::size_t(t)] = all;
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; t++) EXPECT_TRUE(ok[std::size_t(t)]) << "thread " << t;
}

TEST(CdstWatchPool, BigTablesStartOn2MBBoundaries) {
    cdst::clause_arena a(std::size_t(1) << 20);  // 4 MB
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % (std::size_t(2) << 20), 0u);
    a.assign(a.size(), 7u);
    a.resize(a.size() * 3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % (std::size_t(2) << 20), 0u);
    EXPECT_EQ(a[12345], 7u);
    cdst::clause_arena small(100);
    EXPECT_EQ(small.size(), 100u);
}

// An arena that outgrows its reserved range (64 MB from a 4 MB start) moves
// to a larger one: the words, their order and the 2 MB alignment survive.
TEST(CdstWatchPool, ArenaKeepsItsWordsWhenItOutgrowsItsRange) {
    const auto word = [](std::size_t k) { return static_cast<std::uint32_t>(k * 2654435761u + 17u); };
    cdst::clause_arena a(std::size_t(1) << 20);
    for (std::size_t k = 0; k < a.size(); k++) a[k] = word(k);
    const std::size_t target = (std::size_t(20) << 20);  // 80 MB of words
    for (std::size_t k = a.size(); k < target; k++) a.push_back(word(k));
    ASSERT_EQ(a.size(), target);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % (std::size_t(2) << 20), 0u);
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < target; k++) wrong += a[k] != word(k);
    EXPECT_EQ(wrong, 0u);
    cdst::clause_arena b(std::move(a));
    EXPECT_EQ(b.size(), target);
    EXPECT_EQ(b[target - 1], word(target - 1));
}

// A watch list behaves as a vector of its entries under every operation the
// solver applies, driven side by side with std::vector from one random
// script; its head is 16 bytes, so that a cache line holds four of them.
TEST(CdstWatchList, SameEntriesAsAVectorUnderEveryOperation) {
    static_assert(sizeof(cdst::watch_list) == 16, "watch list heads are 16 bytes");
    EXPECT_EQ(64 % sizeof(cdst::watch_list), 0u) << "no head straddles a cache line";
    std::mt19937 g(7);
    cdst::watch_list ws;
    std::vector<cdst::Watch> want;
    const auto same = [&](const cdst::watch_list& a, int step) {
        ASSERT_EQ(a.size(), want.size()) << "step " << step;
        ASSERT_GE(a.capacity(), a.size());
        for (std::size_t k = 0; k < want.size(); k++) {
            ASSERT_EQ(a[k].blit, want[k].blit) << "step " << step << " entry " << k;
            ASSERT_EQ(a[k].ref, want[k].ref) << "step " << step << " entry " << k;
        }
    };
    for (int step = 0; step < 20000; step++) {
        const cdst::Watch w{int(g() % 1000) - 500, std::uint32_t(g())};
        switch (g() % 10) {
            case 0:
            case 1:
            case 2:
                ws.push_back(w);
                want.push_back(w);
                break;
            case 3:  // an entry of the list itself pushed again (as when a list grows)
                if (!want.empty()) {
                    const std::size_t k = g() % want.size();
                    ws.push_back(ws[k]);
                    want.push_back(want[k]);
                }
                break;
            case 4: {  // cut at the end, as propagation does
                const std::size_t k = want.empty() ? 0 : g() % (want.size() + 1);
                ws.erase(ws.begin() + std::ptrdiff_t(k), ws.end());
                want.erase(want.begin() + std::ptrdiff_t(k), want.end());
                break;
            }
            case 5:
                if (!want.empty()) {
                    const std::size_t k = g() % want.size();
                    ws.erase(ws.begin() + std::ptrdiff_t(k));
                    want.erase(want.begin() + std::ptrdiff_t(k));
                }
                break;
            case 6: {
                const std::size_t n = g() % 40;
                ws.resize(n);
                want.resize(n);
                break;
            }
            case 7: {  // append a run, at the end or inside
                std::vector<cdst::Watch> run(g() % 9, w);
                const std::size_t k = g() % 2 ? want.size() : (want.empty() ? 0 : g() % want.size());
                ws.insert(ws.begin() + std::ptrdiff_t(k), run.begin(), run.end());
                want.insert(want.begin() + std::ptrdiff_t(k), run.begin(), run.end());
                break;
            }
            case 8: {
                cdst::watch_list copy = ws;
                same(copy, step);
                cdst::watch_list moved = std::move(copy);
                EXPECT_TRUE(copy.empty());
                same(moved, step);
                ws = std::move(moved);
                if (g() % 4 == 0) ws.shrink_to_fit();
                break;
            }
            default:
                if (g() % 8 == 0) {
                    cdst::watch_list().swap(ws);
                    want.clear();
                    EXPECT_EQ(ws.capacity(), 0u);
                } else if (!want.empty()) {
                    ws.pop_back();
                    want.pop_back();
                }
        }
        same(ws, step);
    }
}

// Conflict analysis: first-UIP learning with chronological backtracking,
// recursive minimisation, variable bumping and eager subsumption.
#include <algorithm>
#include <climits>

#include "framework/core/debug_check.h"
#include "framework/logs/log.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/search/radix_sort.h"

namespace cdst {

namespace {
// The analysis scratch of every level frame is at rest: seen_count 0 and
// seen_trail INT_MAX (a debug check after each analysis).
bool level_scratch_at_rest(const std::vector<Level>& control) {
    for (const Level& f : control)
        if (f.seen_count != 0 || f.seen_trail != INT_MAX) return false;
    return true;
}
}  // namespace

// Moves the two highest-level literals of the conflict to the front (keeping
// the watches consistent) and returns the highest level L.
// Post: forced is the only literal on L, or 0 when L holds several.
int InternalState::conflict_level(int& forced) {
    Clause* c = cl(conflict);
    int* lits = c->lits();
    const std::uint32_t size = c->size;
    int L = 0, count = 0;
    forced = 0;
    for (std::uint32_t k = 0; k < size; k++) {
        const int lvl = vtab[std::abs(lits[k])].level;
        if (lvl > L) {
            L = lvl;
            count = 1;
            forced = lits[k];
        } else if (lvl == L) {
            count++;
            if (lvl == level() && count > 1) break;
        }
    }
    if (count != 1) forced = 0;
    for (std::uint32_t i = 0; i < 2; i++) {
        std::uint32_t best = i;
        int best_level = vtab[std::abs(lits[i])].level;
        for (std::uint32_t k = i + 1; k < size && best_level < L; k++) {
            const int lvl = vtab[std::abs(lits[k])].level;
            if (lvl > best_level) {
                best = k;
                best_level = lvl;
            }
        }
        if (best == i) continue;
        if (best > 1) {
            watch_list& ws = watches[vlit(lits[i])];
            for (std::size_t w = 0; w < ws.size(); w++)
                if (ws[w].clause() == conflict) {
                    ws[w] = ws.back();
                    ws.pop_back();
                    break;
                }
            std::swap(lits[i], lits[best]);
            watches[vlit(lits[i])].push_back(Watch{lits[1 - i], conflict | (size == 2 ? 0x80000000u : 0)});
        } else {
            std::swap(lits[i], lits[best]);
        }
    }
    return L;
}

int InternalState::choose_backjump_level(int jump) {
    const int L = level();
    if (!opts.chrono_use) return jump;
    if (opts.chrono_always) {
        stats.chrono_backtracks++;
        return L - 1;
    }
    if (jump >= L - 1 || jump < int(assumptions.size())) return jump;
    if (L - jump > opts.chrono_level_limit) {
        stats.chrono_backtracks++;
        return L - 1;
    }
    if (!opts.chrono_reuse_trail) return jump;
    const bool use_scores = opts.score && stable;
    int best = 0;
    std::size_t best_pos = 0;
    for (std::size_t p = std::size_t(control[std::size_t(jump) + 1].trail); p < trail.size(); p++) {
        const int v = std::abs(trail[p]);
        if (!best) {
            best = v;
            best_pos = p;
            continue;
        }
        bool better = use_scores ? (scores[v] > scores[best] || (scores[v] == scores[best] && v < best))
                                 : stamps[v] > stamps[best];
        if (better) {
            best = v;
            best_pos = p;
        }
    }
    if (!best) return jump;
    // keep every level that began at or before the best variable's place,
    // so that it stays assigned
    int res = jump;
    while (res < L - 1 && std::size_t(control[std::size_t(res) + 1].trail) <= best_pos) res++;
    if (res == jump) return jump;
    stats.chrono_backtracks++;
    return res;
}

// A clause literal is redundant when its reason's other literals are all in
// the clause, redundant themselves, or at the root.
bool InternalState::minimize_literal(int lit, int depth) {
    const int v = std::abs(lit);
    const Var& x = vtab[v];
    if (x.level == 0) return true;
    const std::uint8_t f = flags[v];
    if (f & var_flag::removable) return true;
    if (depth > 0 && (f & var_flag::seen)) return true;
    if (f & var_flag::poison) return false;
    if (x.reason == k_decision || x.reason == k_no_reason) return false;
    if (depth > opts.minimize_depth) return false;
    Level& frame = control[std::size_t(x.level)];
    if ((depth == 0 && frame.seen_count < 2) || frame.seen_count == 0 || x.trail <= frame.seen_trail) {
        flags[v] |= var_flag::poison;
        minimize_stack.push_back(v);
        return false;
    }
    Clause* c = cl(x.reason);
    const int* lits = c->lits();
    bool ok = true;
    for (std::uint32_t k = 0; k < c->size && ok; k++) {
        const int u = lits[k];
        const int uv = std::abs(u);
        if (uv == v) continue;
        // root, known removable or met by the analysis: implied, no call
        if (vtab[uv].level == 0 || (flags[uv] & (var_flag::removable | var_flag::seen))) continue;
        ok = minimize_literal(u, depth + 1);
    }
    flags[v] |= ok ? var_flag::removable : var_flag::poison;
    minimize_stack.push_back(v);
    return ok;
}

void InternalState::minimize_clause() {
    profile_scope timing(pm_minimize, profiles);
    std::size_t j = 1;
    for (std::size_t i = 1; i < clause_buf.size(); i++) {
        const int lit = clause_buf[i];
        if (minimize_literal(lit, 0)) stats.minimized++;
        else clause_buf[j++] = lit;
    }
    clause_buf.resize(j);
    for (int v : minimize_stack) flags[v] &= std::uint8_t(~(var_flag::poison | var_flag::removable));
    minimize_stack.clear();
}

// Marks a false literal met while shrinking a block of level block_level.
// Returns 1 when newly marked on that level, 0 when nothing is to do and -1
// when the block cannot be shrunk.
int InternalState::shrink_literal(int lit, int block_level, std::uint32_t max_trail) {
    const int v = std::abs(lit);
    const Var& x = vtab[v];
    if (x.level == 0 || (flags[v] & var_flag::shrinkable)) return 0;
    if (x.level < block_level) {
        if (flags[v] & var_flag::removable) return 0;
        if (opts.shrink_count >= 3 && ((flags[v] & var_flag::seen) || minimize_literal(lit, 1))) return 0;
        return -1;
    }
    flags[v] = std::uint8_t((flags[v] | var_flag::shrinkable) & ~var_flag::poison);
    shrinkable.push_back(v);
    if (opts.shrink_reap) shrink_reap.push(max_trail - std::uint32_t(x.trail));
    return 1;
}

// A literal above the root without a reason cannot be resolved: its block
// is minimised instead.
void InternalState::log_missing_shrink_reason(int uip) const {
    const Var& x = vtab[std::abs(uip)];
    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::cdst, "cdst::InternalState::shrink_along_reason",
           "Shrinking along reason: Clause in <v.reason> is NULL!   uip = <%d>; dlevel = <%d>; trail = <%d>", uip,
           int(x.level), int(x.trail));
}

// Replaces the literals [begin, end) of one level by the negation of their
// block UIP when one exists, else minimises them one by one. Removed
// positions are overwritten with clause_buf[0].
void InternalState::shrink_block(std::size_t begin, std::size_t end, int block_level) {
    const int uip0 = clause_buf[0];
    std::int32_t max_trail = 0;
    for (std::size_t k = begin; k < end; k++) max_trail = std::max(max_trail, vtab[std::abs(clause_buf[k])].trail);
    int open = 0;
    for (std::size_t k = end; k-- > begin;) open += shrink_literal(clause_buf[k], block_level, std::uint32_t(max_trail));
    bool ok = true;
    std::int32_t cursor = max_trail;
    int uip = 0;
    const bool reap = opts.shrink_reap;
    for (;;) {
        // the next shrinkable literal down the trail
        if (reap) {
            uip = trail[std::size_t(std::uint32_t(max_trail) - shrink_reap.pop())];
        } else {
            while (!(flags[std::abs(trail[std::size_t(cursor)])] & var_flag::shrinkable)) cursor--;
            uip = trail[std::size_t(cursor--)];
        }
        if (--open == 0) break;
        const cref reason = vtab[std::abs(uip)].reason;
        if (reason == k_decision || reason == k_no_reason) {
            if (reason == k_no_reason) log_missing_shrink_reason(uip);
            ok = false;
            break;
        }
        Clause* c = cl(reason);
        if (opts.shrink_count < 3 && c->size != 2) {
            ok = false;
            break;
        }
        const int* lits = c->lits();
        for (std::uint32_t k = 0; k < c->size && ok; k++) {
            const int o = lits[k];
            if (o == uip) continue;
            // root literals and those marked already need no call
            const int ov = std::abs(o);
            if (vtab[ov].level == 0 || (flags[ov] & var_flag::shrinkable)) continue;
            const int r = shrink_literal(o, block_level, std::uint32_t(max_trail));
            if (r < 0) ok = false;
            else open += r;
        }
        if (!ok) break;
    }
    if (reap) shrink_reap.clear();
    if (!ok) {
        for (int v : shrinkable) flags[v] &= std::uint8_t(~var_flag::shrinkable);
        // the fallback is timed as minimization
        profiles.stop_profiling_module(pm_shrink);
        profiles.start_profiling_module(pm_minimize);
        for (std::size_t k = end; k-- > begin;) {
            if (opts.minimize && minimize_literal(clause_buf[k], 0)) {
                clause_buf[k] = uip0;
                stats.minimized++;
            }
        }
        profiles.stop_profiling_module(pm_minimize);
        profiles.start_profiling_module(pm_shrink);
    } else {
        const int uv = std::abs(uip);
        clause_buf[end - 1] = -uip;
        Level& f = control[std::size_t(block_level)];
        f.seen_trail = vtab[uv].trail;
        f.seen_count = 1;
        if (!(flags[uv] & var_flag::seen)) {
            flags[uv] |= var_flag::seen;
            analyzed.push_back(-uip);
        }
        for (std::size_t k = begin; k + 1 < end; k++) clause_buf[k] = uip0;
        stats.shrunken += std::int64_t(end - begin - 1);
        for (int v : shrinkable) {
            flags[v] = std::uint8_t((flags[v] & ~var_flag::shrinkable) | var_flag::removable);
            minimize_stack.push_back(v);
        }
    }
    shrinkable.clear();
}

// Sorts the learned clause behind the asserting literal by decreasing
// (level, trail position). Descending order is the ascending complemented
// key; only the keys are sorted, and a literal is found again through its
// trail position. The keys stay in sort_keys for the caller.
void InternalState::sort_learned_literals() {
    const std::size_t n = clause_buf.size() - 1;
    sort_keys.resize(n);
    for (std::size_t k = 0; k < n; k++) {
        const Var& x = vtab[std::abs(clause_buf[k + 1])];
        sort_keys[k] = ~((std::uint64_t(std::uint32_t(x.level)) << 32) | std::uint32_t(x.trail));
    }
    sort_distinct_keys(sort_keys, sort_keys_scratch, std::int64_t(clause_buf.size()) > opts.radix_sort_limit);
    for (std::size_t k = 0; k < n; k++) clause_buf[k + 1] = -trail[std::size_t(std::uint32_t(~sort_keys[k]))];
}

void InternalState::shrink_and_minimize_clause() {
    profiles.start_profiling_module(pm_shrink);
    const int uip0 = clause_buf[0];
    // Descending (level, trail): ascending complemented key. Only the keys
    // are sorted; a literal is found again through its trail position.
    sort_learned_literals();
    // blocks from the end; the level of position p sits in key p - 1, and a
    // block only rewrites its own positions
    auto level_at = [&](std::size_t p) { return int(std::uint32_t(~sort_keys[p - 1] >> 32)); };
    std::size_t end = clause_buf.size();
    while (end > 1) {
        const int lvl = level_at(end - 1);
        std::size_t begin = end - 1;
        while (begin > 1 && level_at(begin - 1) == lvl) begin--;
        if (end - begin > 1) shrink_block(begin, end, lvl);
        end = begin;
    }
    std::size_t j = 1;
    for (std::size_t i = 1; i < clause_buf.size(); i++)
        if (clause_buf[i] != uip0) clause_buf[j++] = clause_buf[i];
    clause_buf.resize(j);
    profiles.stop_profiling_module(pm_shrink);
    profiles.start_profiling_module(pm_minimize);
    for (int v : minimize_stack) flags[v] &= std::uint8_t(~(var_flag::poison | var_flag::removable | var_flag::shrinkable));
    minimize_stack.clear();
    profiles.stop_profiling_module(pm_minimize);
}

// ------------------------------------------------------------ LRAT chains

void InternalState::mark_chain_kept(const int* lits, std::size_t n) {
    for (std::size_t k = 0; k < n; k++) {
        const std::size_t v = std::size_t(std::abs(lits[k]));
        if (!(flags[v] & (var_flag::kept | var_flag::chained))) chained_vars.push_back(int(v));
        flags[v] |= var_flag::kept;
    }
}

void InternalState::clear_chain_marks() {
    for (int v : chained_vars) flags[std::size_t(v)] &= std::uint8_t(~(var_flag::kept | var_flag::chained));
    chained_vars.clear();
}

bool InternalState::chain_root_false_literals(const Clause* c, bool append) {
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int l = c->lits()[k];
        const std::size_t v = std::size_t(std::abs(l));
        if (fixed_value(l) >= 0 || (flags[v] & var_flag::chained)) continue;
        flags[v] |= var_flag::chained;
        chained_vars.push_back(int(v));
        if (!append) continue;
        const std::int32_t id = unit_ids[vlit(-l)];
        if (!id) return false;
        lrat_chain.push_back(unsigned(id));
    }
    return true;
}

// Depth first over the implication graph: a frame's clause id is appended
// once the literals it needs are justified, so the chain lists each clause
// after its antecedents and is a resolution chain ending in `from`.
bool InternalState::chain_implied_by(cref from) {
    chain_stack.clear();
    chain_stack.push_back(chain_frame{from, 0, 0});
    while (!chain_stack.empty()) {
        const std::size_t top = chain_stack.size() - 1;
        const Clause* c = cl(chain_stack[top].clause);
        if (!c->in_proof()) break;
        const int* lits = c->lits();
        const int implied = chain_stack[top].implied;
        bool descended = false, fault = false;
        while (chain_stack[top].next < c->size) {
            const int l = lits[chain_stack[top].next++];
            if (l == implied) continue;
            const std::size_t v = std::size_t(std::abs(l));
            if (flags[v] & (var_flag::kept | var_flag::chained)) continue;
            if (vals[l] >= 0) {
                fault = true;
                break;
            }
            flags[v] |= var_flag::chained;
            chained_vars.push_back(int(v));
            const Var& x = vtab[v];
            if (x.level == 0) {
                const std::int32_t id = unit_ids[vlit(-l)];
                if (!id) {
                    fault = true;
                    break;
                }
                lrat_chain.push_back(unsigned(id));
                continue;
            }
            if (x.reason == k_decision || x.reason == k_no_reason) {
                fault = true;
                break;
            }
            chain_stack.push_back(chain_frame{x.reason, -l, 0});
            descended = true;
            break;
        }
        if (fault) break;
        if (descended) continue;
        lrat_chain.push_back(unsigned(c->id));
        chain_stack.pop_back();
    }
    if (chain_stack.empty()) return true;
    chain_stack.clear();
    lrat_chain.clear();
    return false;
}

void InternalState::rescale_scores() {
    stats.rescored++;
    double m = score_inc;
    for (int v = 1; v <= max_var; v++) m = std::max(m, scores[v]);
    const double f = 1.0 / m;
    for (int v = 1; v <= max_var; v++) scores[v] *= f;
    score_inc *= f;
    // rounding may make scores equal whose variables the index then orders
    // the other way
    heap.recheck_order();
}

void InternalState::bump_score(int v) {
    double s = scores[v] + score_inc;
    if (s > 1e150) {
        rescale_scores();
        s = scores[v] + score_inc;
    }
    scores[v] = s;
    heap.increased(v);
}

void InternalState::bump_queue(int v) {
    if (v == queue_last) return;
    queue_unlink(v);
    queue_append(v);
    stamps[v] = ++bumped;
    if (!vals[v]) {
        queue_unassigned = v;
        queue_stamp = stamps[v];
    }
}

void InternalState::bump_variables() {
    profile_scope timing(pm_bump, profiles);
    const bool use_scores = opts.score && stable;
    if (opts.bump_reason) {
        int depth = int(opts.bump_reason_depth) + (stable ? 1 : 0);
        std::size_t from = 0, to = clause_buf.size();
        std::vector<int>& frontier = minimize_stack;  // empty outside minimisation
        frontier.assign(clause_buf.begin(), clause_buf.end());
        while (depth-- > 0 && from < to) {
            const std::size_t start = frontier.size();
            for (std::size_t i = from; i < to; i++) {
                const int lit = frontier[i];
                const Var& x = vtab[std::abs(lit)];
                if (x.level == 0 || x.reason == k_decision || x.reason == k_no_reason) continue;
                Clause* c = cl(x.reason);
                for (std::uint32_t k = 0; k < c->size; k++) {
                    const int u = c->lits()[k];
                    const int uv = std::abs(u);
                    if (uv == std::abs(lit) || (flags[uv] & var_flag::seen) || vtab[uv].level == 0) continue;
                    flags[uv] |= var_flag::seen;
                    analyzed.push_back(u);
                    frontier.push_back(u);
                }
            }
            from = start;
            to = frontier.size();
        }
        frontier.clear();
    }
    if (use_scores) {
        for (int lit : analyzed) bump_score(std::abs(lit));
        double inc = score_inc * 1000.0 / double(opts.score_factor);
        if (inc > 1e150) {
            rescale_scores();
            inc = score_inc * 1000.0 / double(opts.score_factor);
        }
        score_inc = inc;
    } else {
        // Ascending stamp, as an unsigned offset from the smallest one:
        // stamps below zero (variables put in front of the queue) come first.
        // While the offsets fit in 32 bits the literal rides in the low half
        // of its key.
        const std::size_t n = analyzed.size();
        if (n > 1) {
            std::int64_t lowest = INT64_MAX, highest = INT64_MIN;
            for (int lit : analyzed) {
                const std::int64_t st = stamps[std::abs(lit)];
                lowest = std::min(lowest, st);
                highest = std::max(highest, st);
            }
            const bool radix = std::int64_t(n) > opts.radix_sort_limit;
            if (std::uint64_t(highest) - std::uint64_t(lowest) <= 0xFFFFFFFFu) {
                sort_keys.resize(n);
                for (std::size_t k = 0; k < n; k++) {
                    const int lit = analyzed[k];
                    const std::uint64_t offset = std::uint64_t(stamps[std::abs(lit)]) - std::uint64_t(lowest);
                    sort_keys[k] = offset << 32 | std::uint32_t(lit);
                }
                // the offsets alone decide the order: the radix sort skips the literal bytes
                if (radix) radix_sort_by_key(sort_keys, sort_keys_scratch, [](std::uint64_t x) { return x >> 32; });
                else std::sort(sort_keys.begin(), sort_keys.end());
                for (std::size_t k = 0; k < n; k++) analyzed[k] = int(std::uint32_t(sort_keys[k]));
            } else {
                auto offset = [&](int l) { return std::uint64_t(stamps[std::abs(l)]) - std::uint64_t(lowest); };
                if (radix) radix_sort_by_key(analyzed, minimize_stack, offset);  // minimize_stack is empty here
                else std::sort(analyzed.begin(), analyzed.end(), [&](int a, int b) { return offset(a) < offset(b); });
                minimize_stack.clear();
            }
        }
        for (int lit : analyzed) bump_queue(std::abs(lit));
    }
}

void InternalState::tick_reluctant() {
    if (reluctant_period == 0 || reluctant_trigger) return;
    if (--reluctant_countdown > 0) return;
    if ((luby_u & -luby_u) == luby_v) {
        luby_u++;
        luby_v = 1;
    } else {
        luby_v *= 2;
    }
    if (reluctant_limited && luby_v >= reluctant_limit) luby_u = luby_v = 1;
    reluctant_countdown = reluctant_period * luby_v;
    reluctant_trigger = true;
}

void InternalState::eager_subsume(cref c) {
    Clause* cc = cl(c);
    for (std::uint32_t k = 0; k < cc->size; k++) {
        const int l = cc->lits()[k];
        marks[std::abs(l)] = l < 0 ? -1 : 1;
    }
    std::int64_t tried = 0;
    for (std::size_t idx = clauses.size(); idx-- > 0 && tried <= opts.eager_subsume_limit;) {
        tried++;
        const cref d = clauses[idx];
        if (d == c) continue;
        Clause* dc = cl(d);
        if (dc->garbage() || !dc->redundant() || dc->size < cc->size) continue;
        // d may miss at most size(d) - size(c) of its literals in c
        const int* dl = dc->lits();
        std::uint32_t misses = dc->size - cc->size;
        bool subsumed = true;
        for (std::uint32_t k = 0; k < dc->size; k++) {
            const int l = dl[k];
            if (marks[std::abs(l)] == (l < 0 ? -1 : 1)) continue;
            if (misses-- == 0) {
                subsumed = false;
                break;
            }
        }
        if (!subsumed) continue;
        // A reason must stay alive until it is no longer on the trail.
        const int a = dc->lits()[0], b = dc->lits()[1];
        if ((vals[a] > 0 && vtab[std::abs(a)].reason == d) || (vals[b] > 0 && vtab[std::abs(b)].reason == d)) continue;
        mark_garbage(d);
        stats.eager_subsumed++;
        stats.subsumed++;
    }
    stats.eager_tried += tried;
    for (std::uint32_t k = 0; k < cc->size; k++) marks[std::abs(cc->lits()[k])] = 0;
}

namespace {
// Removes the entry of clause r from the watch list ws, keeping the order.
void unwatch(watch_list& ws, cref r) {
    for (std::size_t k = 0; k < ws.size(); k++)
        if (ws[k].clause() == r) {
            ws.erase(ws.begin() + std::ptrdiff_t(k));
            return;
        }
}
}  // namespace

// On-the-fly strengthening: the resolvent of the analysis equals `reason`
// without uip (and its root literals), so the reason is cut to that. uip is
// one of the two watched literals; position 0 keeps the other one, position 1
// takes the highest-level remaining literal, and the watches follow.
cref InternalState::strengthen_reason(cref r, int uip) {
    Clause* c = cl(r);
    int* lits = c->lits();
    if (lits[0] != uip && lits[1] != uip) return r;
    stats.otfs_strengthened++;
    const std::uint32_t old_size = c->size;
    if (proof) otfs_old.assign(lits, lits + old_size);
    if (lrat_proof) {
        // the shortened reason follows from the clauses resolved so far
        for (std::uint32_t k = 0; k < old_size; k++) {
            const int l = lits[k];
            if (l != uip && vtab[std::abs(l)].level != 0) mark_chain_kept(&l, 1);
        }
        lrat_chain.clear();
        chain_implied_by(chain_start);
        clear_chain_marks();
    }
    const int other_before = lits[0] ^ lits[1] ^ uip;
    std::uint32_t kept = 0;
    for (std::uint32_t k = 0; k < old_size; k++)
        if (vtab[std::abs(lits[k])].level != 0) lits[kept++] = lits[k];
    const int other = lits[0] ^ lits[1] ^ uip;
    lits[0] = other;
    lits[1] = lits[kept - 1];
    const std::uint32_t new_size = kept - 1;
    unwatch(watches[vlit(uip)], r);
    if (other != other_before) unwatch(watches[vlit(other_before)], r);
    if (new_size > 2) {
        std::uint32_t best = 1;
        int best_level = vtab[std::abs(lits[1])].level;
        for (std::uint32_t k = 2; k < new_size; k++) {
            const int lvl = vtab[std::abs(lits[k])].level;
            if (lvl > best_level) {
                best = k;
                best_level = lvl;
            }
        }
        std::swap(lits[1], lits[best]);
    }
    stats.strengthened++;
    if (!c->redundant()) stats.irredundant_literals -= std::int64_t(c->size) - std::int64_t(new_size);
    c->size = new_size;
    if (c->pos >= new_size) c->pos = 2;
    if (c->redundant()) improve_glue(c, std::min<unsigned>(c->glue, new_size - 1));
    if (proof) {
        if (Proof* p = proof_of(*this)) {
            p->otfs_strengthen_clause(*c, c->id, otfs_old.data(), otfs_old.size());
        } else {
            const std::int32_t old_id = c->id;
            c->id = ++clause_id;
            emit(1, c->id, lits, new_size);
            emit(2, old_id, otfs_old.data(), otfs_old.size());
        }
        otfs_old.clear();
    }
    chain_start = r;  // the resolvent is now this clause
    if (!c->redundant()) note_removed_literal(uip);
    if (likely_to_stay(c)) mark_subsume_candidates(c);
    c->used = 1;
    check_shrunken_against_solution(r);
    const std::uint32_t ref = r | (new_size == 2 ? 0x80000000u : 0);
    bool found = false;
    if (other == other_before)
        for (Watch& w : watches[vlit(other)])
            if (w.clause() == r) {
                w = Watch{lits[1], ref};
                found = true;
                break;
            }
    if (!found) watches[vlit(other)].push_back(Watch{lits[1], ref});
    watches[vlit(lits[1])].push_back(Watch{other, ref});
    return r;
}

// Learns from the clause in `conflict`.
// Pre: conflict set. Post: conflict cleared; either the empty clause was
// learned, or the solver backjumped and the asserting literal is assigned.
void InternalState::analyze() {
    ZK_DCHECK_MSG(conflict != k_no_reason, "analyze needs a conflict");
    profile_scope timing(pm_analyze, profiles);
    mode_averages& a = averages.current;
    a.trail_fast.update(double(trail.size()));
    a.trail_slow.update(double(trail.size()));
    if (opts.chrono_use) {
        int forced = 0;
        const int L = conflict_level(forced);
        if (forced) {
            backtrack(L - 1);
            Clause* c = cl(conflict);
            int lvl = 0;
            for (std::uint32_t k = 0; k < c->size; k++) {
                const int u = c->lits()[k];
                if (u != forced) lvl = std::max(lvl, vtab[std::abs(u)].level);
            }
            const cref reason = conflict;
            conflict = k_no_reason;
            unit_reason = reason;
            search_assign(forced, lvl, reason);
            unit_reason = k_no_reason;
            ZK_DCHECK_MSG(vals[forced] > 0, "the forced literal is assigned");
            return;
        }
        backtrack(L);
    }
    if (level() == 0) {
        learn_empty_clause();
        ZK_DCHECK_MSG(unsat && conflict == k_no_reason, "the empty clause is learned");
        return;
    }
    const int cur = level();
    cref reason = conflict;
    chain_start = conflict;
    int uip = 0;
    int open = 0;
    std::size_t i = trail.size();
    clause_buf.clear();
    clause_buf.push_back(0);
    const unsigned tier2 = unsigned(opts.reduce_tier2_glue);
    // sizes over the literals above the root: the current resolvent, the
    // clause resolved in, and the conflict clause
    std::size_t resolvent_size = 0, conflict_size = 0;
    std::int64_t resolved = 0;
    for (;;) {
        Clause* c = cl(reason);
        if (c->redundant()) {
            const std::uint8_t was_used = c->used;
            c->used = 1;
            if (!c->keep() && !c->hyper()) {
                ++glue_stamp;
                unsigned count = 0;
                for (std::uint32_t k = 0; k < c->size; k++) {
                    const int lvl = vtab[std::abs(c->lits()[k])].level;
                    if (level_stamps[std::size_t(lvl)] != glue_stamp) {
                        level_stamps[std::size_t(lvl)] = glue_stamp;
                        count++;
                    }
                }
                if (count < c->glue) {
                    improve_glue(c, count);
                } else if (was_used && c->glue <= tier2) {
                    c->used = 2;
                }
            }
        }
        const int* lits = c->lits();
        std::size_t antecedent_size = 1;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = lits[k];
            if (l == uip) continue;
            const int v = std::abs(l);
            const Var& x = vtab[v];
            if (x.level == 0) continue;
            antecedent_size++;
            if (flags[v] & var_flag::seen) continue;
            flags[v] |= var_flag::seen;
            analyzed.push_back(l);
            resolvent_size++;
            if (x.level < cur) {
                clause_buf.push_back(l);
                Level& f = control[std::size_t(x.level)];
                if (f.seen_count++ == 0) levels_seen.push_back(x.level);
                if (x.trail < f.seen_trail) f.seen_trail = x.trail;
            } else {
                open++;
            }
        }
        if (resolved == 0) conflict_size = antecedent_size - 1;
        if (opts.otfs_use && resolved > 0 && antecedent_size > 2 && resolvent_size < antecedent_size) {
            reason = strengthen_reason(reason, uip);
            if (resolved == 1 && resolvent_size < conflict_size) {
                // the strengthened reason subsumes the conflict clause
                const bool irredundant = !cl(conflict)->redundant();
                mark_garbage(conflict);
                stats.subsumed++;
                if (irredundant) simp.stats.subsumed_irredundant++;
                else simp.stats.subsumed_redundant++;
                if (irredundant && cl(reason)->redundant()) make_irredundant(reason);
                conflict = reason;
                conflict_size--;
                stats.otfs_subsumed++;
                resolved = 0;
                if (open == 1) {
                    // it is already asserting: no clause is learned
                    int forced = 0;
                    const int L = conflict_level(forced);
                    const int target = choose_backjump_level(L - 1);
                    a.level.update(double(target));
                    Clause* d = cl(conflict);
                    int lvl = 0;
                    for (std::uint32_t k = 0; k < d->size; k++) {
                        const int u = d->lits()[k];
                        if (u != forced) lvl = std::max(lvl, vtab[std::abs(u)].level);
                    }
                    for (int l : analyzed) flags[std::abs(l)] &= std::uint8_t(~var_flag::seen);
                    analyzed.clear();
                    for (int lv : levels_seen) {
                        control[std::size_t(lv)].seen_count = 0;
                        control[std::size_t(lv)].seen_trail = INT_MAX;
                    }
                    levels_seen.clear();
                    clause_buf.clear();
                    const cref driving = conflict;
                    conflict = k_no_reason;
                    backtrack(target);
                    unit_reason = driving;
                    search_assign(forced, opts.chrono_use ? lvl : level(), driving);
                    unit_reason = k_no_reason;
                    ZK_DCHECK_MSG(vals[forced] > 0, "the asserting literal is assigned");
                    ZK_DCHECK(level_scratch_at_rest(control));
                    return;
                }
            }
        }
        resolved++;
        do {
            uip = trail[--i];
        } while (!((flags[std::abs(uip)] & var_flag::seen) && vtab[std::abs(uip)].level == cur));
        if (--open == 0) break;
        reason = vtab[std::abs(uip)].reason;
        resolvent_size--;
    }
    clause_buf[0] = -uip;
    stats.learned_clauses++;
    // glue: the levels met below the conflict level, i.e. the distinct levels
    // of the clause once it asserts -uip after the jump (counted before
    // minimisation, which never empties a level)
    const unsigned glue = unsigned(levels_seen.size());
    // the first-UIP clause as derived, before minimisation and shrinking
    stats.learned_literals += std::int64_t(clause_buf.size());
    if (clause_buf.size() > 1) {
        // each reduction starts with the clause checked against a loaded
        // solution; a unit is checked when it is learned
        if (opts.shrink_count > 0 || opts.minimize) check_learned_against_solution(clause_buf.data(), clause_buf.size());
        // shrinking leaves the clause sorted; otherwise it is sorted here
        if (opts.shrink_count > 0) {
            shrink_and_minimize_clause();
        } else {
            if (opts.minimize) minimize_clause();
            if (clause_buf.size() > 2) sort_learned_literals();
        }
    }
    if (lrat_proof) {
        // the chain of the final clause, minimised and shrunken
        lrat_chain.clear();
        mark_chain_kept(clause_buf.data(), clause_buf.size());
        chain_implied_by(chain_start);
        clear_chain_marks();
    }
    if (opts.bump_use && clause_buf.size() > 1) bump_variables();
    int jump = 0;
    std::size_t second = 0;
    for (std::size_t k = 1; k < clause_buf.size(); k++) {
        const int lvl = vtab[std::abs(clause_buf[k])].level;
        if (lvl > jump) {
            jump = lvl;
            second = k;
        }
    }
    a.glue_fast.update(double(glue));
    a.glue_slow.update(double(glue));
    a.size.update(double(clause_buf.size()));
    cref learned = k_no_reason;
    if (clause_buf.size() == 1) {
        stats.learned_units++;
        iterating = true;
        jump = 0;
    } else {
        if (clause_buf.size() == 2) stats.learned_binaries++;
        std::swap(clause_buf[1], clause_buf[second]);
        check_learned_against_solution(clause_buf.data(), clause_buf.size());
        learned = new_clause(clause_buf, true, glue);
        Clause* c = cl(learned);
        if (proof) emit(1, c->id, c->lits(), c->size);
        c->used = c->glue > tier2 ? 1 : 2;
        watch_clause(learned);
    }
    a.jump.update(double(jump));
    const int target = choose_backjump_level(jump);
    a.level.update(double(target));
    for (int l : analyzed) flags[std::abs(l)] &= std::uint8_t(~var_flag::seen);
    analyzed.clear();
    for (int lvl : levels_seen) {
        control[std::size_t(lvl)].seen_count = 0;
        control[std::size_t(lvl)].seen_trail = INT_MAX;
    }
    levels_seen.clear();
    conflict = k_no_reason;
    backtrack(target);
    search_assign(clause_buf[0], jump, learned);
    ZK_DCHECK_MSG(vals[clause_buf[0]] > 0, "the asserting literal is assigned");
    ZK_DCHECK(level_scratch_at_rest(control));
    lrat_chain.clear();
    if (stable) tick_reluctant();
    if (learned != k_no_reason && opts.eager_subsume) eager_subsume(learned);
    clause_buf.clear();
}

}  // namespace cdst

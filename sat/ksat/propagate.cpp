// Assignment, trail, unit propagation over the watch blocks, backtracking.
#include <cstring>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;


bool ksat_solver::invalid_index(std::uint32_t lit) const {
    ZK_LOG(level_type::error, kCat, "kis::ksat_solver::is_valid_index", "Invalid literal <%d>. Literal count = <%d>",
           static_cast<int>(lit), static_cast<int>(variables_literals()));
    return false;
}

// Pre: lit unassigned. Post: lit true, its negation false, lit on the trail
// with its assignment record; at level 0 the variable is fixed.
void ksat_solver::assign_literal(bool probing_flag, std::uint32_t lvl, bool binary, bool redundant,
                                 std::uint32_t lit, std::uint32_t reason) {
    const std::uint32_t v = lit >> 1;
    values[lit] = 1;
    values[lit ^ 1u] = -1;
    --unassigned;
    if (lvl == 0) {
        flags[v] |= vflag::fixed;
        if (flags[v] & vflag::active) deactivate_variable(v);
        stats.inc(stat_id::units);
        units.push_back(v < exports.size() ? export_literal(lit) : 0);
        ++new_units;
        if (reason != unit_reason) {
            if (checking_active()) checker_add_unit(lit);
            if (proof_active()) proof_add_unit(lit);
        }
    }
    assigned_t& a = assigned[v];
    a.level = lvl;
    a.trail = static_cast<std::uint32_t>(trail.size());
    a.reason = reason;
    a.bits = static_cast<std::uint16_t>((binary ? assigned_t::binary_bit : 0) |
                                        (redundant ? assigned_t::redundant_bit : 0));
    trail.push_back(lit);
    if (!probing_flag) saved[v] = (lit & 1u) ? -1 : 1;
}

void ksat_solver::assign_unit_with_proof(std::uint32_t lit) {
    assign_literal(probing, 0, false, false, lit, unit_reason);
    if (checking_active()) checker_add_unit(lit);
    if (proof_active()) proof_add_unit(lit);
}

std::uint32_t ksat_solver::ksat_assignment_level(std::uint32_t lit, const clause* c) {
    std::uint32_t res = 0;
    const unaligned_u32* lits = c->lits();
    const std::uint64_t nlits = variables_literals();
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t other = lits[i];
        if (other == lit) continue;
        if (other >= nlits) {
            ZK_LOG(level_type::error, kCat, "kis::ksat_solver::ksat_assignment_level",
                   "Error: other (%d) > lit count (%d)", static_cast<int>(other), static_cast<int>(nlits));
            return res;
        }
        if (values[other] >= 0) {
            ZK_LOG(level_type::error, kCat, "kis::ksat_solver::ksat_assignment_level",
                   "Error: values[other] >= 0. (other = %d, value = %d)", static_cast<int>(other),
                   static_cast<int>(values[other]));
            return res;
        }
        const std::uint32_t l = assigned[other >> 1].level;
        if (l > res) res = l;
    }
    return res;
}

namespace {
// The messages of the walk, out of line: a message captures its arguments by
// reference, which would keep the walk's positions out of registers.
[[gnu::cold, gnu::noinline]] void warn_block_size(std::uint64_t size, std::uint32_t lit, std::uint64_t capacity) {
    ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::propagate_literal_full",
           "Invalid size [%zd] in watch_block <%d>. (capacity = %zd)", size, static_cast<int>(lit), capacity);
}
[[gnu::cold, gnu::noinline]] void warn_invalid_tail(std::uint64_t p, std::uint64_t q) {
    ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::propagate_literal_full",
           "tail has invalid value: p = %zd, q = %zd", p, q);
}
}  // namespace

// Pre: lit has just become true. Walks the block of its negation once,
// compacting it in place; replacement watches are pushed after the walk.
// Post: the conflict met (type 1: the last one), or null.
//
// The walk keeps its state in locals and assigns above the root inline; the
// rare paths (root assignments, self-check messages, checked dereferences)
// leave the loop through calls.
clause* ksat_solver::propagate_literal_full(const clause* ignore, std::uint32_t lit, int type) {
    switch (type) {
        case 0: return propagate_block<0>(ignore, lit);
        case 1: return propagate_block<1>(ignore, lit);
        default: return propagate_block<2>(ignore, lit);
    }
}

// The walk of propagate_literal_full for one propagation type, so that the
// search's walk carries no test of the type or of the clause to ignore.
template <int type>
clause* ksat_solver::propagate_block(const clause* ignore, std::uint32_t lit) {
    const std::uint32_t not_lit = lit ^ 1u;
    if (__builtin_expect(static_cast<std::uint64_t>(not_lit) >= variables_literals(), 0)) {
        is_valid_index(not_lit);
        return nullptr;
    }
    watch_block& block = watches[not_lit];
    if (__builtin_expect(block.size > block.capacity, 0)) {
        warn_block_size(block.size, lit, block.capacity);
        block.size = block.capacity;
    }
    std::uint64_t ticks = 1 + (block.size + 31) / 32;
    const std::uint32_t lit_level = assigned[lit >> 1].level;
    // Every other literal of a clause is false at a level not above the
    // current one, and not_lit is false at lit_level: when that is the current
    // level it is also the largest level among them.
    const bool level_known = lit_level == level && !debug;
    clause* conflict_found = nullptr;
    watch_unit* const data = watch_store_.stack_data.data();
    std::int8_t* const vals = values.data();
    const std::uint64_t begin = block.begin, end = begin + block.size;
    std::uint64_t i = begin, j = begin;
    const std::uint32_t nlits = static_cast<std::uint32_t>(variables_literals());
    arena_word* const arena_base = arena.data();
    const std::size_t arena_words = arena.size();
    bool delaying = !watching || (debug && opt.check_vectors) || !delayed.empty();
    // The tables the walk writes through, held in locals: nothing in the
    // walk resizes them, and the compiler need not reload them after every
    // store into a clause.
    assigned_t* const assign_base = assigned.data();
    std::int8_t* const saved_base = saved.data();
    watch_block* const blocks = watches.data();
    const std::uint64_t store_units = watch_store_.stack_data.size();
    const bool save_phases = !probing;

    // Assigns above the root without leaving the loop; the root goes through
    // assign_literal (fixing, units, checker and proof).
    auto assign = [&](std::uint32_t lvl, std::uint16_t bits, std::uint32_t l, std::uint32_t reason) {
        if (__builtin_expect(lvl == 0, 0)) {
            assign_literal(probing, 0, (bits & assigned_t::binary_bit) != 0, (bits & assigned_t::redundant_bit) != 0,
                           l, reason);
            return;
        }
        const std::uint32_t v = l >> 1;
        vals[l] = 1;
        vals[l ^ 1u] = -1;
        assigned_t& a = assign_base[v];
        a.level = lvl;
        a.trail = static_cast<std::uint32_t>(trail.size());
        a.reason = reason;
        a.bits = bits;
        trail.push_back(l);
        if (save_phases) saved_base[v] = (l & 1u) ? -1 : 1;
        --unassigned;
    };

    // The walk reads at p and writes at q (both pointers into the store).
    watch_unit* p = data + i;
    watch_unit* q = p;
    watch_unit* const stop = data + end;
    const bool checked = debug;
    while (p < stop) {
        const std::uint32_t blit = p->value;
        const std::uint16_t fl = p->flags;
        const std::int8_t v = vals[blit];
        if (fl & watch_unit::binary_bit) {
            if (p != q) *q = *p;
            ++p;
            ++q;
            if (v > 0) continue;
            if (v < 0) {
                clause* cc = conflict_clause();
                cc->set_flag(clause::redundant_bit, (fl & watch_unit::redundant_bit) != 0);
                cc->size = 2;
                cc->lits()[0] = not_lit;
                cc->lits()[1] = blit;
                conflict_found = cc;
                if (type != 1) break;
                continue;
            }
            assign(lit_level,
                   static_cast<std::uint16_t>(assigned_t::binary_bit |
                                              ((fl & watch_unit::redundant_bit) ? assigned_t::redundant_bit : 0)),
                   blit, not_lit);
            ++ticks;
            continue;
        }
        if (__builtin_expect(p + 1 >= stop, 0)) {
            *q++ = *p++;
            break;
        }
        const std::uint32_t ref = p[1].value;
        if (p != q) std::memcpy(static_cast<void*>(q), p, 2 * sizeof(watch_unit));
        p += 2;
        q += 2;
        if (v > 0) continue;
        // The next large watch whose blocking literal is not true will read
        // its clause: start fetching it now.
        // Its header and first two literals take 22 bytes, which cross into
        // the next cache line for one clause in four: fetch both lines.
        if (p + 1 < stop && !(p->flags & watch_unit::binary_bit) && vals[p->value] <= 0 && p[1].value < arena_words) {
            const char* next_clause = reinterpret_cast<const char*>(arena_base + p[1].value);
            __builtin_prefetch(next_clause);
            __builtin_prefetch(next_clause + 21);
        }
        clause* c;
        if (__builtin_expect(ref < arena_words && !checked, 1)) {
            c = reinterpret_cast<clause*>(arena_base + ref);
        } else {
            if (ref == invalid_ref) {
                warn_invalid_tail(static_cast<std::uint64_t>(p - data), static_cast<std::uint64_t>(q - data));
                continue;
            }
            c = checked ? ksat_dereference_clause(ref) : ksat_unchecked_dereference_clause(ref);
            if (c == nullptr) continue;
        }
        if (type == 0 && c == ignore) continue;
        ++ticks;
        if (__builtin_expect(c->garbage(), 0)) {
            q -= 2;
            continue;
        }
        unaligned_u32* lits = c->lits();
        const std::uint32_t other = lits[0] ^ lits[1] ^ not_lit;
        const std::int8_t ov = vals[other];
        if (ov > 0) {
            q[-2].value = other;
            continue;
        }
        const std::uint32_t sz = c->size;
        std::uint32_t searched = c->searched;
        if (searched < 2 || searched >= sz) searched = 2;
        std::uint32_t pos = 0, repl = invalid_lit;
        for (std::uint32_t k = searched; k < sz; ++k) {
            const std::uint32_t r = lits[k];
            if (__builtin_expect(r >= nlits, 0)) break;
            if (vals[r] >= 0) {
                pos = k;
                repl = r;
                break;
            }
        }
        if (repl == invalid_lit) {
            for (std::uint32_t k = 2; k < searched; ++k) {
                const std::uint32_t r = lits[k];
                if (vals[r] >= 0) {
                    pos = k;
                    repl = r;
                    break;
                }
            }
        }
        if (repl != invalid_lit) {
            c->searched = pos;
            q -= 2;
            lits[0] = other;
            lits[1] = repl;
            lits[pos] = not_lit;
            ++ticks;
            // Pushed at once while it fits behind the target block (nothing
            // moves then); from the first one that does not fit on, the rest
            // wait for the end of the walk, so every block receives its
            // watches in the order of the walk either way.
            // In place behind the target block when its next two units are
            // free (the store does not move during the walk).
            if (!delaying && push_large_in_place(data, store_units, blocks[repl], other, ref)) continue;
            delaying = true;
            delayed.push_back(make_unit(repl));
            delayed.push_back(make_unit(other));
            delayed.push_back(make_unit(ref));
            continue;
        }
        if (ov < 0) {
            conflict_found = c;
            if (type != 1) break;
            continue;
        }
        const std::uint32_t other_level = level_known ? lit_level : ksat_assignment_level(other, c);
        assign(other_level, 0, other, ref);
        ++ticks;
    }
    if (p != q) std::memmove(static_cast<void*>(q), p, static_cast<std::size_t>(stop - p) * sizeof(watch_unit));
    q += stop - p;
    j = static_cast<std::uint64_t>(q - data);
    propagation_ticks += ticks;
    if (j != end) {
        if (debug && opt.check_vectors) {
            ksat_resize_vector(block, j - begin);
        } else {
            free_units(data + j, end - j);
            watch_store_.usable += end - j;
            block.size = j - begin;
        }
    }
    if (!delayed.empty()) ksat_watch_large_delayed();
    return conflict_found;
}

template clause* ksat_solver::propagate_block<0>(const clause*, std::uint32_t);
template clause* ksat_solver::propagate_block<1>(const clause*, std::uint32_t);
template clause* ksat_solver::propagate_block<2>(const clause*, std::uint32_t);

clause* ksat_solver::propagate_trail(const clause* ignore, int type, std::uint64_t& n) {
    propagation_ticks = 0;
    clause* conflict_found = nullptr;
    const std::uint64_t start = propagated;
    while (!conflict_found && propagated < trail.size())
        conflict_found = propagate_literal_full(ignore, trail[propagated++], type);
    n = propagated - start;
    stats.add(stat_id::propagations, n);
    stats.add(stat_id::ticks, propagation_ticks);
    return conflict_found;
}

clause* ksat_solver::search_propagate() {
    profile_scope scope(profile, kis_profile_module::propagate);
    std::uint64_t n = 0;
    clause* conflict_found = propagate_trail(nullptr, 2, n);
    const std::uint64_t t = propagation_ticks;
    stats.add(stat_id::search_propagations, n);
    stats.add(stat_id::search_ticks, t);
    if (stable) {
        stats.add(stat_id::stable_propagations, n);
        stats.add(stat_id::stable_ticks, t);
    } else {
        stats.add(stat_id::focused_propagations, n);
        stats.add(stat_id::focused_ticks, t);
    }
    if (conflict_found) {
        stats.inc(stat_id::conflicts);
        if (level == 0) derive_empty_clause();
    } else if (level == 0 && new_units > 0) {
        trail.clear();
        propagated = 0;
        new_units = 0;
    }
    return conflict_found;
}

clause* ksat_solver::probing_propagate(const clause* ignore, bool flush_units) {
    std::uint64_t n = 0;
    clause* conflict_found = propagate_trail(ignore, 0, n);
    const std::uint64_t t = propagation_ticks;
    stats.add(stat_id::probing_propagations, n);
    stats.add(stat_id::probing_ticks, t);
    if (opt.metrics) {
        if (backbone_running) {
            stats.add(stat_id::backbone_propagations, n);
            stats.add(stat_id::backbone_ticks, t);
        }
        if (vivifying) {
            stats.add(stat_id::vivify_propagations, n);
            stats.add(stat_id::vivify_ticks, t);
        }
    }
    if (conflict_found) {
        if (level == 0) derive_empty_clause();
    } else if (flush_units && level == 0 && new_units > 0) {
        trail.clear();
        propagated = 0;
        new_units = 0;
    }
    return conflict_found;
}

void ksat_solver::derive_empty_clause() {
    if (inconsistent) return;
    inconsistent = true;
    if (checking_active()) checker_add_empty_clause();
    if (proof_active()) proof_add_empty();
}

bool ksat_solver::backtrack_unassign(std::uint32_t lit) {
    if (!is_valid_index(lit) || !is_valid_index(lit ^ 1u)) return false;
    values[lit] = 0;
    values[lit ^ 1u] = 0;
    if (unassigned < vars) {
        ++unassigned;
        return true;
    }
    ZK_LOG(level_type::error, kCat, "kis::ksat_solver::backtrack_unassign",
           "Unassigned literal count (%d) >= Var count (%d). Literal <%d>", static_cast<int>(unassigned),
           static_cast<int>(vars), static_cast<int>(lit));
    return false;
}

// Post: every literal above new_level is unassigned and returned to the
// decision structures; lower literals assigned out of order stay, moved down.
void ksat_solver::backtrack(std::uint32_t new_level) {
    if (new_level == level) return;
    const std::uint32_t from = frames.at(new_level + 1).trail;
    frames.resize(new_level + 1);
    std::size_t j = from;
    const std::size_t n = trail.size();
    std::uint32_t* tr = trail.data();
    for (std::size_t i = from; i < n; ++i) {
        const std::uint32_t lit = tr[i];
        const std::uint32_t v = lit >> 1;
        assigned_t& a = assigned[v];
        if (a.level > new_level) {
            values[lit] = 0;
            values[lit ^ 1u] = 0;
            ++unassigned;
            if (stable) {
                if (!heap->contains(v)) heap->push(v);
            } else if (links[v].stamp > queue.search_stamp) {
                queue.search = static_cast<std::int32_t>(v);
                queue.search_stamp = links[v].stamp;
            }
        } else {
            tr[j] = lit;
            a.trail = static_cast<std::uint32_t>(j);
            ++j;
        }
    }
    trail.resize(j);
    level = new_level;
    propagated = from;
}

void ksat_solver::update_target_and_best() {
    if (!stable || probing) return;
    const std::uint32_t a = vars - unassigned;
    const bool t = a > target_assigned, b = a > best_assigned;
    if (!t && !b) return;
    if (t) {
        target_assigned = a;
        stats.inc(stat_id::target_saved);
    }
    if (b) {
        best_assigned = a;
        stats.inc(stat_id::best_saved);
    }
    for (std::uint32_t v = 0; v < vars; ++v) {
        const std::int8_t x = values[2 * v];
        if (x == 0) continue;
        if (t) target[v] = x;
        if (b) best[v] = x;
    }
}

const char* ksat_solver::literal_to_text(std::uint32_t lit) const {
    if (opt.log_level < 2 || compacting) return zk::ring_format("%d", static_cast<int>(lit)).c_str();
    const std::int32_t e = (lit >> 1) < exports.size() ? export_literal(lit) : 0;
    if (lit < values.size() && values[lit] != 0 && (lit >> 1) < assigned.size())
        return zk::ring_format("%d(%d)=%d@%u", static_cast<int>(lit), e, static_cast<int>(values[lit]),
                               assigned[lit >> 1].level)
            .c_str();
    return zk::ring_format("%d(%d)", static_cast<int>(lit), e).c_str();
}

void ksat_solver::propagate_from_start() {
    propagated = 0;
    if (probing)
        probing_propagate(nullptr, true);
    else
        search_propagate();
}

}  // namespace kis

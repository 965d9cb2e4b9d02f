// The clause arena (16-byte words, 32-bit references), clause texts, and the
// garbage collections that compact it.
#include <algorithm>
#include <cstring>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

// Hands out room for a clause of sz literals and returns its reference, the index of its first
// 16-byte word. None of the clause's fields are written here; that is left to the caller. On
// failure it sets the abort flag and returns invalid_ref, so the result must be checked before it
// is used.
std::uint32_t ksat_solver::ksat_allocate_clause(std::uint64_t sz) {
    // Computes 4 * sz + 14 bytes and rounds up to whole words. Size 3 gives 26, rounded to 32
    // bytes or 2 words; size 5 gives 34, rounded to 48 bytes or 3 words. The sum is never a
    // multiple of 16, so the rounding never adds a spare word.
    const std::size_t needed = (((4 * (sz - 3) + 26) | 15) + 1) / 16;
    const std::size_t old_capacity = arena.capacity();
    const void* old_start = arena.data();
    std::size_t cap = old_capacity;
    bool grown = false;
    // Only the local cap doubles here; the arena itself is untouched until the final value is
    // known, so one reservation is enough. An empty arena that needs 3 words goes 0, 2, 4.
    while (cap - arena.size() < needed) {
        // The limit is 2^31 words of 16 bytes, or 2^35 bytes, which keeps word indices within 32
        // bits.
        if (cap >= (1ull << 31)) {
            ZK_LOG(level_type::critical, kCat, "kis::ksat_solver::ksat_allocate_clause",
                   "maximum arena capacity sof 2^%u %zu-byte-words %s exhausted  (consider a configuration without "
                   "'--compact')",
                   31u, static_cast<std::size_t>(16), format_bytes(1ull << 35));
            abort.exchange(1);
            return invalid_ref;
        }
        cap = cap == 0 ? 2 : 2 * cap;
        grown = true;
    }
    if (grown) {
        try {
            // This may move the whole arena. Any clause pointer held across an allocation is then
            // dangling, while 32-bit references stay valid because they are offsets.
            arena.reserve(cap);
        } catch (const std::bad_alloc&) {
            ZK_LOG(level_type::critical, kCat, "kis::ksat_solver::ksat_allocate_clause",
                   "out-of-memory allocating %zu bytes", cap * sizeof(arena_word));
            abort.exchange(1);
            return invalid_ref;
        }
        stats.inc(stat_id::arena_resized);
        stats.inc(stat_id::arena_enlarged);
        log_arena_change("enlarged arena", old_start, old_capacity);
    }
    // The old size is the new reference. The resize that follows stays within the reserved
    // capacity, so it doesn't move the storage again.
    const std::uint32_t ref = static_cast<std::uint32_t>(arena.size());
    arena.resize(arena.size() + needed);
    return ref;
}

// Must run after the change, since the new capacity and start are read from the arena. old_start
// is only compared, never dereferenced, because its block may already be freed.
void ksat_solver::log_arena_change(const char* message, const void* old_start, std::size_t old_capacity) {
    if (quiet || !params || (opt.log_level <= 0 && opt.verbose_level < 1)) return;
    const char* bytes = format_bytes(arena.capacity() * sizeof(arena_word));
    ksat_phase("arena", stat_id::arena_resized,
               zk::ring_format("%s from <%zu> to <%zu> %d-byte-words = %s {%s}", message, old_capacity,
                               arena.capacity(), 16, bytes, old_start == arena.data() ? "in place" : "moved")
                   .c_str());
}

// Cuts the arena down to new_size words and can't extend it. The argument is signed so that a
// negative size is caught too; a value out of range leaves the arena as it was and yields false.
bool ksat_solver::set_arena_end(std::int64_t new_size, const char* fn) {
    const auto end = static_cast<std::int64_t>(arena.size());
    if (new_size < 0 || new_size > end) {
        ZK_LOG(level_type::error, kCat, fn, "Error in m_arena.set_end(): new size = %zd, end pos = %zd",
               static_cast<std::ptrdiff_t>(new_size), static_cast<std::ptrdiff_t>(end));
        return false;
    }
    arena.resize(static_cast<std::size_t>(new_size));
    return true;
}

void ksat_solver::shrink_clause_arena() {
    const std::size_t cap = arena.capacity(), occ = arena.size();
    const bool verbose = !quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1);
    if (verbose) {
        ksat_phase("arena", stat_id::arena_resized,
                   zk::ring_format("capacity of <%zu> %d-byte-words = %s", cap, 16, format_bytes(cap * 16)).c_str());
        ksat_phase("arena", stat_id::arena_resized,
                   zk::ring_format("filled %.0f%% with <%zu> %d-byte-words = %zu (bytes)",
                                   cap ? 100.0 * static_cast<double>(occ) / static_cast<double>(cap) : 0.0, occ, 16,
                                   occ * 16)
                       .c_str());
    }
    // With a capacity of 1024 words, 257 used words keep the block, while 256 or fewer go on to
    // shrink it.
    if (occ > cap / 4) {
        ksat_phase("arena", stat_id::arena_resized, "not shrinking since more than 25% filled");
        return;
    }
    stats.inc(stat_id::arena_resized);
    stats.inc(stat_id::arena_shrunken);
    const void* old_start = arena.data();
    // Picks the smallest power of two that holds the used words: 200 words give 256, and an empty
    // arena gives 1.
    std::size_t target_cap = 1;
    while (target_cap < occ) target_cap *= 2;
    std::vector<arena_word> fresh;
    fresh.reserve(target_cap);
    fresh.assign(arena.begin(), arena.end());
    // After the swap, fresh owns the old block until the function returns. Both blocks are
    // therefore alive at the log call, their addresses differ, and the change is reported as
    // "moved". All clause pointers taken earlier are invalid from here on.
    arena.swap(fresh);
    log_arena_change("shrunken arena", old_start, cap);
}

// Bytes the clause takes up in the arena, which can exceed what its size field suggests. A
// shrunken clause keeps its old extent, closed by an invalid_lit in the last slot. If 6 literals
// were cut to 4, the scan starts at index 4, finds the mark at 5 and answers for 6 literals.
// Without that mark the scan would run into the next clause.
std::size_t ksat_solver::clause_footprint(const clause* c) const {
    if (!c->shrunken()) return clause_bytes(c->size);
    const unaligned_u32* lits = c->lits();
    std::size_t i = c->size;
    while (lits[i] != invalid_lit) ++i;
    return clause_bytes(i + 1);
}

// Does only the bookkeeping for a dropped clause and returns its rounded size; the memory is
// reclaimed when a sweep writes later clauses over it. The amount is capped at the current counter
// value so that the garbage count can't drop below zero.
std::size_t ksat_solver::reclaim_garbage_clause(clause* c) {
    const std::size_t bytes = clause_rounded(c);
    stats.sub(stat_id::arena_garbage, std::min<std::uint64_t>(bytes, stats.get(stat_id::arena_garbage)));
    stats.inc(stat_id::clauses_deleted);
    return bytes;
}

// Sets the reason bit on large clauses at or above start that are the reason of an assigned
// literal. Code that moves clauses relies on this bit to know which assignment records to rewrite,
// and update_large_reason clears it again.
void ksat_solver::mark_reason_clauses(std::uint32_t start) {
    for (std::uint32_t lit : trail) {
        const assigned_t& a = assigned[lit >> 1];
        // A binary reason stores the other literal in the same field, so it must not be read as an
        // arena reference.
        if (a.binary() || a.reason == decision_reason || a.reason == unit_reason) continue;
        if (a.reason < start) continue;
        clause* c = ksat_dereference_clause(a.reason);
        if (c == nullptr) return;
        c->set_flag(clause::reason_bit, true);
    }
}

const char* ksat_solver::clause_to_text(const clause* c) {
    if (c == conflict_clause())
        return zk::ring_format("static %s binary conflict clause", c->redundant() ? "redundant" : "irredundant").c_str();
    char head[128];
    if (c->redundant())
        std::snprintf(head, sizeof head, "redundant glue <%u>", c->glue);
    else
        std::snprintf(head, sizeof head, "irr");
    const auto addr = reinterpret_cast<std::uintptr_t>(c);
    const auto start = reinterpret_cast<std::uintptr_t>(arena.data());
    const auto end = reinterpret_cast<std::uintptr_t>(arena.data() + arena.size());
    // Checks that the clause is aligned and lies wholly within the used part of the arena. With
    // debug on, the word index is printed only if this holds.
    const bool inside = addr % 8 == 0 && addr >= start && addr + clause_words(c->size) * 16 <= end;
    if (!debug || inside)
        return zk::ring_format("%s <size=%u>%s%s clause[index=%d]", head, c->size, c->reason() ? " reason" : "",
                               c->garbage() ? " garbage" : "", static_cast<int>((addr - start) / 16))
            .c_str();
    return zk::ring_format("%s <size=%u>%s%s clause", head, c->size, c->reason() ? " reason" : "",
                           c->garbage() ? " garbage" : "")
        .c_str();
}

// ---- garbage collection -----------------------------------------------------------

void ksat_solver::flush_literal_watches(std::uint32_t a, bool compact, std::uint32_t start) {
    watch_block& b = watches[a];
    const std::int8_t ra = root_value(a);
    const std::uint32_t na = compact ? compacted_literal(a) : a;
    // A literal without a new number takes all its watches with it.
    const bool gone = na == invalid_lit;
    watch_unit* data = watch_store_.stack_data.data();
    std::uint64_t w = b.begin;
    const std::uint64_t end = b.begin + b.size;
    for (std::uint64_t r = b.begin; r < end;) {
        watch_unit u = data[r];
        if (u.binary()) {
            ++r;
            const std::uint32_t o = u.value;
            const std::int8_t ro = root_value(o);
            const std::uint32_t no = compact ? compacted_literal(o) : o;
            if (ra > 0 || gone || ro > 0 || no == invalid_lit) {
                // Each binary clause is watched from both of its literals, so this loop meets it
                // twice. Deleting only from the smaller literal counts it once; both literals are
                // still in the old numbering here.
                if (a < o) delete_binary(u.redundant(), a, o);
                continue;
            }
            u.value = no;
            data[w++] = u;
            continue;
        }
        if (r + 1 >= end) break;
        const watch_unit ref = data[r + 1];
        r += 2;
        // Watches of clauses at or above start are dropped because those clauses may move;
        // rewatch_clauses pushes them again with their final references. Clauses below start stay
        // in place, so their watches can remain.
        if (ra != 0 || gone || ref.value >= start) continue;
        data[w++] = u;
        data[w++] = ref;
    }
    ksat_resize_vector(b, w - b.begin);
    if (compact && !gone && ra == 0 && na < a) {
        // The block now belongs to the new literal; the one left there is
        // empty (its variable moved down or kept no watches).
        watch_block& target = watches[na];
        if (target.size) ksat_resize_vector(target, 0);
        target = b;
        b = watch_block{};
    }
}

// Points the assignment of lit at the clause's current place and clears the reason bit, so each
// marking serves one move. With invalid_lit neither happens.
void ksat_solver::update_large_reason(std::uint32_t lit, clause* c) {
    if (lit == invalid_lit) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::update_large_reason", "update_large_reason: forced == INVALID_LIT(%d) ",
               -1);
        return;
    }
    assigned[lit >> 1].reason = ref_of(c);
    c->set_flag(clause::reason_bit, false);
}

// Slides the surviving clauses from start onwards down over the dropped ones, removing root-false
// literals and turning clauses left with two literals into binary watches. Reasons are rewritten
// only for clauses whose reason bit is already set. Returns the first redundant clause if it lies
// before the last irredundant one, and invalid_ref if nothing has to be moved.
std::uint32_t ksat_solver::sparse_sweep_garbage_clauses(bool compact, std::uint32_t start) {
    constexpr const char* fn = "kis::ksat_solver::sparse_sweep_garbage_clauses";
    // Changed clauses reach the checker and the proof whenever those are
    // active, so that later deletions always name clauses they hold. The
    // checker and the proof see the literals in the numbering before the
    // compaction (the external names are the same in both).
    const bool mirror = checking_active() || proof_active();
    clause* dst = start ? reinterpret_cast<clause*>(arena.data() + start) : arena_begin();
    clause* const end = arena_end();
    std::uint32_t new_first_reducible = invalid_ref, first_redundant = invalid_ref;
    // The last irredundant clause: the one named so far, until the sweep
    // keeps one of its own; when the named one is dropped before that, the
    // clause at the start offset stands in.
    std::uint32_t new_last_irredundant = start ? last_irredundant : invalid_ref;
    bool kept_irredundant = false, stopped = false;
    std::uint64_t falsified = 0, satisfied_count = 0, garbage_count = 0, freed = 0;
    const std::uint64_t nlits = variables_literals();
    std::vector<std::uint32_t>& buf = sorted_scratch;  // kept literals, old numbering
    // A clause that lost root-false literals: the checker and the proof
    // receive the kept literals (buf) and then lose the old clause.
    const auto mirror_shrunken = [&](std::uint32_t old_size, const unaligned_u32* old_lits) {
        const unaligned_u32* kept = reinterpret_cast<const unaligned_u32*>(buf.data());
        // The shorter clause is added while the old one is still present, because it is derived
        // from the old clause and the root units. With the order reversed, the checker could no
        // longer justify it.
        if (checking_active()) {
            import_internal_literals(buf.size(), kept);
            checker_add_imported();
            import_internal_literals(old_size, old_lits);
            checker_remove_imported();
        }
        if (proof_active()) {
            proof_add_clause(buf.size(), kept);
            proof_delete_clause(old_size, old_lits);
        }
    };
    std::size_t counter = 0;                            // clauses walked so far
    for (clause* src = dst; src < end; ++counter) {
        // Found before anything is written: dst may equal src, and a new size or a cleared
        // shrunken bit would change where the next clause seems to start.
        clause* next = next_clause(src);
        const std::uint32_t src_ref = ref_of(src);
        const bool names_last = !kept_irredundant && new_last_irredundant == src_ref;
        if (src->garbage()) {
            freed += reclaim_garbage_clause(src);
            ++garbage_count;
            if (names_last) new_last_irredundant = start ? start : invalid_ref;
            src = next;
            continue;
        }
        // The header fields are copied out first, since writing to dst can overwrite them.
        const std::uint32_t glue = src->glue;
        const std::uint8_t cflags = src->flags;
        const std::uint8_t used = src->used;
        const std::uint32_t old_size = src->size;
        const unaligned_u32* sl = src->lits();
        std::uint32_t forced = invalid_lit, last_false = invalid_lit;
        bool satisfied = false;
        buf.clear();
        for (std::uint32_t i = 0; i < old_size; ++i) {
            const std::uint32_t lit = sl[i];
            if (lit >= nlits) {
                ZK_LOG(level_type::error, kCat, fn,
                       "Error in sparse_sweep_garbage_clauses: src lit[idx=%d] = `%d`  >  count of lits = `%d` _ "
                       "{src_index = %zd}",
                       static_cast<int>(i), static_cast<int>(lit), static_cast<int>(nlits), counter);
                break;
            }
            // Root values decide what is removed for good, while values[lit] further down gives
            // the current assignment at any level. In a reason clause the latter singles out the
            // forced literal as the true one.
            const std::int8_t rv = root_value(lit);
            if (rv < 0) {
                ++falsified;
                continue;
            }
            if (rv > 0) {
                satisfied = true;
                break;
            }
            buf.push_back(lit);
            const std::int8_t v = values[lit];
            if (v > 0)
                forced = lit;
            else if (v < 0)
                last_false = lit;
        }
        const std::uint32_t k = static_cast<std::uint32_t>(buf.size());
        const bool redundant = (cflags & clause::redundant_bit) != 0;
        const bool was_reason = (cflags & clause::reason_bit) != 0;
        if (satisfied || k < 2) {
            // Satisfied at the root (k < 2 cannot happen for a consistent solver).
            stats.dec(redundant ? stat_id::clauses_redundant : stat_id::clauses_irredundant);
            ++satisfied_count;
            freed += clause_rounded(src);
            if (mirror) {
                if (checking_active()) {
                    import_internal_literals(old_size, sl);
                    checker_remove_imported();
                }
                if (proof_active()) proof_delete_clause(old_size, sl);
            }
            if (names_last) new_last_irredundant = start ? start : invalid_ref;
            src = next;
            continue;
        }
        // The clause leaves the arena. If 9 is false at the root, the clause 5 9 12 becomes a unit
        // for 12 in the watches of 5 and one for 5 in those of 12. In a compaction the new numbers
        // are used, so the watch blocks must have been moved before the sweep starts.
        if (k == 2) {
            const std::uint32_t f = buf[0], g = buf[1];
            const std::uint32_t nf = compact ? compacted_literal(f) : f, ng = compact ? compacted_literal(g) : g;
            ksat_push_vectors(watches[nf], make_unit(ng, true, redundant));
            ksat_push_vectors(watches[ng], make_unit(nf, true, redundant));
            freed += clause_rounded(src);
            if (mirror) mirror_shrunken(old_size, sl);
            if (names_last) new_last_irredundant = start ? start : invalid_ref;
            // after a warning the sweep answers -1, but later reasons are still
            // rewritten so that no assignment names a clause that left the arena
            if (was_reason) {
                if (forced == invalid_lit) {
                    ZK_LOG(level_type::warning, kCat, fn, "sparse_sweep_garbage_clauses: forced == INVALID_LIT(%d)", -1);
                    stopped = true;
                } else if (last_false == invalid_lit) {
                    ZK_LOG(level_type::warning, kCat, fn, "sparse_sweep_garbage_clauses: other == INVALID_LIT(%d)", -1);
                    stopped = true;
                } else {
                    // Old numbering: the renumbering of the tables renames it.
                    assigned_t& a = assigned[forced >> 1];
                    // The reason field now holds the other, false literal instead of a reference,
                    // and the binary bit tells readers so. The redundant bit is written either
                    // way, as an old value could linger.
                    a.reason = last_false;
                    a.bits |= assigned_t::binary_bit;
                    if (redundant)
                        a.bits |= assigned_t::redundant_bit;
                    else
                        a.bits &= static_cast<std::uint16_t>(~assigned_t::redundant_bit);
                }
            }
            src = next;
            continue;
        }
        // Kept as a large clause at dst (the literals are read before they
        // are overwritten: dst never passes src).
        dst->glue = glue;
        // The k literals are stored without an end mark, so the shrunken bit must go; otherwise
        // clause_footprint would scan past the clause.
        dst->flags = static_cast<std::uint8_t>(cflags & ~clause::shrunken_bit);
        dst->used = used;
        dst->size = k;
        dst->searched = 2;
        unaligned_u32* dl = dst->lits();
        // Has to come before the literals are written: when dst equals src, sl points at the very
        // slots about to be overwritten.
        if (k != old_size && mirror) mirror_shrunken(old_size, sl);
        if (compact)
            for (std::uint32_t i = 0; i < k; ++i) dl[i] = compacted_literal(buf[i]);
        else
            std::memmove(dl, buf.data(), k * sizeof(std::uint32_t));
        const std::uint32_t dref = ref_of(dst);
        if (was_reason) {
            // The forced literal in the numbering of the assignment records.
            std::uint32_t fl = forced;
            if (fl == invalid_lit)
                for (std::uint32_t x : buf)
                    if (values[x] > 0) {
                        fl = x;
                        break;
                    }
            update_large_reason(fl, dst);
        }
        if (redundant) {
            if (first_redundant == invalid_ref) first_redundant = dref;
            // first_reducible names the first redundant clause without the keep flag, not simply
            // the first redundant one.
            if (!dst->keep() && new_first_reducible == invalid_ref) new_first_reducible = dref;
        } else {
            new_last_irredundant = dref;
            kept_irredundant = true;
        }
        dst = next_clause(dst);
        src = next;
    }
    const std::uint32_t new_end = ref_of(dst);
    first_reducible = new_first_reducible != invalid_ref && new_first_reducible < new_end ? new_first_reducible : invalid_ref;
    last_irredundant = new_last_irredundant != invalid_ref && new_last_irredundant < new_end ? new_last_irredundant : invalid_ref;
    if (!quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1)) {
        const std::uint64_t all = satisfied_count + garbage_count;
        if (falsified)
            ksat_phase("collect", stat_id::garbage_collections,
                       zk::ring_format("flushed %zu falsified literals in large clauses", falsified).c_str());
        if (satisfied_count)
            ksat_phase("collect", stat_id::garbage_collections,
                       zk::ring_format("flushed %zu satisfied large clauses %.0f%%", satisfied_count,
                                       all ? 100.0 * static_cast<double>(satisfied_count) / all : 0.0)
                           .c_str());
        if (garbage_count)
            ksat_phase("collect", stat_id::garbage_collections,
                       zk::ring_format("flushed %zu large garbage clauses %.0f%%", garbage_count,
                                       all ? 100.0 * static_cast<double>(garbage_count) / all : 0.0)
                           .c_str());
        ksat_phase("collect", stat_id::garbage_collections,
                   zk::ring_format("collected %s in total", format_bytes(freed)).c_str());
    }
    if (metrics) stats.add(stat_id::allocated_collected, freed);
    stats.add(stat_id::flushed, falsified);
    // The cut comes before the shrinking, which judges by the used size. Shrinking can move the
    // arena, so dst, src and end must not be used afterwards.
    set_arena_end(static_cast<std::int64_t>(new_end), fn);
    shrink_clause_arena();
    if (stopped) return invalid_ref;
    // With the first redundant clause at 10 and the last irredundant one at 30 the two kinds are
    // mixed and 10 is returned; with 30 and 10 they are already separated.
    if (first_redundant != invalid_ref && last_irredundant != invalid_ref && first_redundant < last_irredundant)
        return first_redundant;
    return invalid_ref;
}

// Separates the clauses from d onwards, irredundant first, keeping the order within both groups.
// Irredundant clauses slide down in place while redundant ones wait in a buffer. For redundant 2
// words, irredundant 3, redundant 2, the irredundant clause lands at d and the buffered 4 words at
// d + 3.
void ksat_solver::move_redundant_clauses(std::uint32_t d) {
    stats.inc(stat_id::moved);
    if (d >= arena.size()) return;
    if (!quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1))
        ksat_phase("move", stat_id::moved,
                   zk::ring_format("moving redundant clauses of %s to the end",
                                   format_bytes((arena.size() - d) * sizeof(arena_word)))
                       .c_str());
    // The sweep cleared the bits of the reasons it rewrote, so they are set again. This must
    // happen before any clause moves, while the assignment records still match the arena.
    mark_reason_clauses(d);
    std::vector<arena_word> buffer;
    buffer.reserve(arena.size() - d);
    clause* w = reinterpret_cast<clause*>(arena.data() + d);
    clause* const end = arena_end();
    std::uint32_t new_last_irr = last_irredundant;
    // Recovers the literal forced by a marked clause, the one that is true under the current
    // assignment, and updates its reason. It must be called on the clause at its new place, as the
    // reference is taken from that address.
    auto fix_reason = [this](clause* c) {
        if (!c->reason()) return;
        std::uint32_t fl = invalid_lit;
        for (std::uint32_t i = 0; i < c->size; ++i)
            if (values[c->lits()[i]] > 0) {
                fl = c->lits()[i];
                break;
            }
        update_large_reason(fl, c);
    };
    for (clause* c = w; c < end;) {
        clause* next = next_clause(c);
        const std::size_t words = clause_rounded(c) / 16;
        if (c->redundant()) {
            const arena_word* p = arena.data() + ref_of(c);
            // Copied before any later irredundant clause can be moved over it.
            buffer.insert(buffer.end(), p, p + words);
        } else {
            if (w != c) std::memmove(w, c, words * 16);
            fix_reason(w);
            new_last_irr = ref_of(w);
            w = reinterpret_cast<clause*>(reinterpret_cast<char*>(w) + words * 16);
        }
        c = next;
    }
    const std::uint32_t red_start = ref_of(w);
    // The buffer exactly fills the gap between w and end, because the clauses were only reordered.
    // The arena size and end therefore stay valid.
    std::memcpy(w, buffer.data(), buffer.size() * sizeof(arena_word));
    first_reducible = invalid_ref;
    for (clause* c = w; c < end; c = next_clause(c)) {
        fix_reason(c);
        if (!c->keep() && first_reducible == invalid_ref) first_reducible = ref_of(c);
    }
    (void)red_start;
    last_irredundant = new_last_irr;
}

// Pushes watches for the clauses from start to the arena end. Their old watches must already be
// gone, or they would be watched twice, and the clauses must have reached their final places.
void ksat_solver::rewatch_clauses(std::uint32_t start) {
    for (clause* c = reinterpret_cast<clause*>(arena.data() + start); c < arena_end(); c = next_clause(c)) {
        if (c->size == 0) {
            ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::rewatch_clauses", "rewatch_clauses: clause size = 0; (%d)",
                   static_cast<int>(ref_of(c)));
            break;
        }
        watch_large_clause(c);
    }
}

// Runs a full collection in a fixed order: filter watches, sweep the arena, rename the tables,
// separate redundant clauses, watch again. Reason clauses at or above start must carry their
// reason bit on entry, since the sweep relies on it.
void ksat_solver::collect_garbage(bool compact, std::uint32_t start) {
    profile_scope scope(profile, kis_profile_module::collect);
    stats.inc(stat_id::garbage_collections);
    stats.inc(stat_id::sparse_garbage_colls);
    if (!quiet && report_level() > 1) report();
    std::uint32_t n = vars, fixed_lit = invalid_lit;
    if (compact) n = compute_compaction_map(compaction_map, fixed_lit);
    // Literals are visited in ascending order because compaction only moves blocks downwards. If
    // literal 6 becomes 4, the block of 4 has already been handled by the time 6 claims its place.
    for (std::uint32_t v = 0; v < vars; ++v) {
        flush_literal_watches(2 * v, compact, start);
        flush_literal_watches(2 * v + 1, compact, start);
    }
    const std::uint32_t d = sparse_sweep_garbage_clauses(compact, start);
    if (compact) {
        // The sweep reads values and assignments in the old numbering, so the tables are renamed
        // only after it. It must also precede move_redundant_clauses, which looks up values by the
        // literals already renumbered in the arena.
        compact_variables(n, compaction_map);
        // Swapping with an empty vector releases the map's memory, which clear() would keep.
        std::vector<std::uint32_t>().swap(compaction_map);
    }
    if (d != invalid_ref) move_redundant_clauses(d);
    rewatch_clauses(start);
    // From the arena start every large watch was dropped and pushed again
    // behind the binary ones.
    if (start == 0) binaries_first = true;
    if (!quiet && report_level() > 1) report();
    if (debug) stats.check_statistics();
}

// Closes the gaps left by garbage clauses without looking at any literal's value. Neither reasons
// nor watches are rewritten, so none may refer to a clause that this moves.
void ksat_solver::dense_sweep_garbage_clauses() {
    clause* dst = arena_begin();
    std::uint64_t garbage_count = 0, freed = 0;
    first_reducible = last_irredundant = invalid_ref;
    for (clause* src = arena_begin(); src < arena_end();) {
        clause* next = next_clause(src);
        if (src->garbage()) {
            freed += reclaim_garbage_clause(src);
            ++garbage_count;
            src = next;
            continue;
        }
        const std::uint32_t n = src->size;
        // Only the n current literals are copied, so the unused tail of a shrunken clause is left
        // behind. The ranges can overlap, hence memmove.
        if (dst != src) std::memmove(dst, src, clause_bytes(n));
        // Cleared before next_clause(dst), so that the clause is measured by its size alone. One
        // cut from 6 literals to 3 then takes 2 words instead of 3, even if it didn't move.
        dst->set_flag(clause::shrunken_bit, false);
        const std::uint32_t ref = ref_of(dst);
        if (dst->redundant()) {
            if (!dst->keep() && first_reducible == invalid_ref) first_reducible = ref;
        } else {
            last_irredundant = ref;
        }
        dst = next_clause(dst);
        src = next;
    }
    if (!quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1)) {
        ksat_phase("collect", stat_id::garbage_collections,
                   zk::ring_format("flushed <%zu> large garbage clauses", garbage_count).c_str());
        ksat_phase("collect", stat_id::garbage_collections,
                   zk::ring_format("collected %s in total", format_bytes(freed)).c_str());
    }
    if (metrics) stats.add(stat_id::allocated_collected, freed);
    set_arena_end(static_cast<std::int64_t>(ref_of(dst)), "kis::ksat_solver::dense_sweep_garbage_clauses");
    shrink_clause_arena();
}

// Unlike collect_garbage, this handles only the arena: no watches are filtered or pushed, no
// variables are renumbered, and redundant clauses stay in their order among the others.
void ksat_solver::collect_garbage_dense() {
    profile_scope scope(profile, kis_profile_module::collect);
    stats.inc(stat_id::garbage_collections);
    stats.inc(stat_id::dense_garbage_colls);
    if (!quiet && report_level() > 1) report();
    dense_sweep_garbage_clauses();
    if (!quiet && report_level() > 1) report();
}

}  // namespace kis

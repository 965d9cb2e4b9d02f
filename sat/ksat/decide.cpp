// Variable activation, the focused-mode queue, stable-mode scores, decisions
// and bumping after conflicts.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
// Chooses the next decision variable and its sign, and keeps the two orders that choice rests on.
// Focused mode walks a linked queue backwards from a cached search position; stable mode takes the
// top of a score heap. Bumping feeds both from the analyzed variables: bump_reasons may first
// extend that list, then bump_analyzed raises scores or moves variables to the queue's end. The
// queue code relies on two rules: stamps grow from first to last, and no unassigned variable
// stands behind queue.search. The sort helpers at the end serve the bumping order, the level list
// and the reducible list.
constexpr category_type kCat = category_type::ksat;

// Renumbers the linked variables 1, 2, 3 and so on in queue order, so relative order survives
// while the counter drops back to the queue length. The cached search stamp is a copy and has to
// be refreshed along with them.
void ksat_solver::restamp_queue() {
    std::uint32_t s = 0;
    for (std::int32_t v = queue.first; v >= 0; v = links[static_cast<std::uint32_t>(v)].next)
        links[static_cast<std::uint32_t>(v)].stamp = ++s;
    queue.stamp = s;
    if (queue.search >= 0) queue.search_stamp = links[static_cast<std::uint32_t>(queue.search)].stamp;
}

// Appends v at the last end with a new stamp.
void ksat_solver::enqueue_variable(std::uint32_t v) {
    links_t& l = links[v];
    l.prev = queue.last;
    l.next = -1;
    if (queue.last < 0)
        queue.first = static_cast<std::int32_t>(v);
    else
        links[static_cast<std::uint32_t>(queue.last)].next = static_cast<std::int32_t>(v);
    queue.last = static_cast<std::int32_t>(v);
    // A further increment would wrap to 0 and rank the newest variable below the older ones. As v
    // is already linked at this point, the restamping reaches it too and gives it the highest
    // stamp.
    if (queue.stamp == 0xFFFFFFFFu) {
        restamp_queue();
    } else {
        l.stamp = ++queue.stamp;
    }
}

// Unlinks v but leaves its stamp and queue.search alone, so a caller whose v is the search
// position must move that position before or after the call. With no neighbour on one side, the
// matching queue end is updated instead.
void ksat_solver::dequeue_variable(std::uint32_t v) {
    links_t& l = links[v];
    if (l.prev >= 0)
        links[static_cast<std::uint32_t>(l.prev)].next = l.next;
    else
        queue.first = l.next;
    if (l.next >= 0)
        links[static_cast<std::uint32_t>(l.next)].prev = l.prev;
    else
        queue.last = l.prev;
    l.prev = l.next = -1;
}

bool ksat_solver::activate_literal(std::uint32_t lit) {
    constexpr const char* fn = "kis::ksat_solver::activate_literal";
    const std::uint32_t v = lit >> 1;
    std::uint8_t& f = flags[v];
    // An already active variable returns early, so it is not enqueued or counted twice.
    if (f & vflag::active) return true;
    f |= vflag::active;
    const int clean = static_cast<int>(lit & ~1u);
    if (f & (vflag::fixed | vflag::eliminated)) {
        ZK_LOG(level_type::warning, kCat, fn,
               "Activating literal <%d> failed: fixed flag = <%d>, eliminated flag = <%d>", clean,
               (f & vflag::fixed) ? 1 : 0, (f & vflag::eliminated) ? 1 : 0);
        return false;
    }
    ++active;
    stats.inc(stat_id::variables_activated);
    enqueue_variable(v);
    // v now stands last, so if it is unassigned the search has to start there; otherwise an
    // unassigned variable would lie behind the search position and the backward walk would miss
    // it.
    if (values[2 * v] == 0) {
        queue.search = static_cast<std::int32_t>(v);
        queue.search_stamp = links[v].stamp;
    }
    // Later activations start with a higher score, staying below 1: the first gets 0, the second
    // 0.5, the fourth 0.75. The counter was raised above, so n is at least 1.
    const double n = static_cast<double>(stats.get(stat_id::variables_activated));
    heap->update(v, 1.0 - 1.0 / n);
    ++unassigned;
    mark_eliminate(v);
    mark_subsume(v);
    // A newly activated variable is expected to carry no value and no saved, target or best phase;
    // the checks from here on report the first one that is nonzero.
    if (values[2 * v] != 0) {
        ZK_LOG(level_type::warning, kCat, fn, "Activating literal <%d> failed: value of literal is invalid (%d)",
               clean, static_cast<int>(values[2 * v]));
        return false;
    }
    if (values[2 * v + 1] != 0) {
        ZK_LOG(level_type::warning, kCat, fn, "Activating literal <%d> failed: not_value of literal is invalid (%d)",
               clean, static_cast<int>(values[2 * v + 1]));
        return false;
    }
    if (saved[v] != 0) {
        ZK_LOG(level_type::warning, kCat, fn, "Activating literal <%d> failed: saved index <%d> of literal is invalid (%d)",
               clean, static_cast<int>(v), static_cast<int>(saved[v]));
        return false;
    }
    if (target[v] != 0) {
        ZK_LOG(level_type::warning, kCat, fn,
               "Activating literal <%d> failed: target index <%d> of literal is invalid (%d)", clean,
               static_cast<int>(v), static_cast<int>(target[v]));
        return false;
    }
    if (best[v] != 0) {
        ZK_LOG(level_type::warning, kCat, fn, "Activating literal <%d> failed: best index <%d> of literal is invalid (%d)",
               clean, static_cast<int>(v), static_cast<int>(best[v]));
        return false;
    }
    return true;
}

// Takes v out of both decision orders. Expects the active flag to be set, since the counter is
// lowered unconditionally.
void ksat_solver::deactivate_variable(std::uint32_t v) {
    flags[v] &= static_cast<std::uint8_t>(~vflag::active);
    --active;
    if (queue.search == static_cast<std::int32_t>(v)) {
        const links_t& l = links[v];
        // The later neighbour is preferred: everything behind the search position is assigned, so
        // moving towards the end skips nothing. The links must be read here, before
        // dequeue_variable resets them to -1.
        const std::int32_t w = l.next >= 0 ? l.next : l.prev;
        queue.search = w;
        queue.search_stamp = w >= 0 ? links[static_cast<std::uint32_t>(w)].stamp : 0;
    }
    dequeue_variable(v);
    if (heap && heap->contains(v)) heap->remove(v);
}

void ksat_solver::mark_variable_eliminated(std::uint32_t v) {
    flags[v] |= vflag::eliminated;
    if (flags[v] & vflag::active) deactivate_variable(v);
    const std::uint32_t e = exports[v];
    // The external entry now holds an index into eliminated_values instead of an internal literal,
    // with the top bit marking the difference; the third eliminated variable gives 0xC0000002. The
    // size is read before the push, so it names the slot added next. compute_compaction_map skips
    // entries with the top bit set.
    internals[e] = 0x80000000u | 0x40000000u | static_cast<std::uint32_t>(eliminated_values.size());
    eliminated_values.push_back(0);
    // Counts v as no longer open for decisions, which presumes that it was unassigned when it was
    // eliminated.
    --unassigned;
}

// Walks from the search position towards the front until a variable has no value, then stores that
// position so the next call need not pass the same assigned variables again. Needs at least one
// unassigned variable in the queue.
std::uint32_t ksat_solver::last_enqueued_unassigned_variable() {
    constexpr const char* fn = "kis::ksat_solver::last_enqueued_unassigned_variable";
    if (unassigned == 0) {
        ZK_LOG(level_type::error, kCat, fn, "Unassigned literal count = 0. (last_enqueued_unassigned_variable)");
        return 0;
    }
    std::int32_t s = queue.search;
    // No search position (-1) is reported by the index check like any
    // other invalid index.
    if (s < 0) {
        is_valid_index(static_cast<std::uint32_t>(s));
        return 0;
    }
    if (!is_valid_index(2u * static_cast<std::uint32_t>(s))) return 0;
    if (values[2u * static_cast<std::uint32_t>(s)] == 0) return static_cast<std::uint32_t>(s);
    while (s >= 0 && values[2u * static_cast<std::uint32_t>(s)] != 0) s = links[static_cast<std::uint32_t>(s)].prev;
    if (s < 0) {
        ZK_LOG(level_type::error, kCat, fn, "Invalid index <%d>. (last_enqueued_unassigned_variable)", -1);
        return 0;
    }
    queue.search = s;
    queue.search_stamp = links[static_cast<std::uint32_t>(s)].stamp;
    return static_cast<std::uint32_t>(s);
}

// Opens a new decision level, picks a variable by mode and a sign by phase, and assigns the
// resulting literal with decision_reason.
void ksat_solver::decide() {
    profile_scope scope(profile, kis_profile_module::decide);
    stats.inc(stat_id::decisions);
    stats.inc(stable ? stat_id::stable_decisions : stat_id::focused_decisions);
    ++level;
    std::uint32_t v;
    if (stable) {
        heap_t& h = *heap;
        // Assigned variables stay in the heap until they surface here and are popped. They return
        // through bump_analyzed or fill_score_heap, among others, so an empty heap means no
        // candidate is left and throws.
        for (;;) {
            if (h.empty()) throw std::out_of_range("invalid vector subscript");
            v = h.top();
            if (values[2 * v] == 0) break;
            h.pop_max();
        }
    } else {
        v = last_enqueued_unassigned_variable();
    }
    std::int8_t p;
    // Order of preference: forced initial phase, target phase, saved phase, initial phase. Target
    // mode 1 applies in stable mode, larger values in focused mode as well. A stored phase of 0
    // means none is known and falls through to the next choice.
    if (opt.force_phase) {
        p = opt.phase ? 1 : -1;
        stats.inc(stat_id::initial_decisions);
    } else if (opt.target_mode != 0 && (stable || opt.target_mode > 1) && target[v] != 0) {
        p = target[v];
        stats.inc(stat_id::target_decisions);
    } else if (opt.phase_saving && saved[v] != 0) {
        p = saved[v];
        stats.inc(stat_id::saved_decisions);
    } else {
        p = opt.phase ? 1 : -1;
        stats.inc(stat_id::initial_decisions);
    }
    // The low bit carries the sign: variable 5 with phase -1 becomes literal 11, with phase 1
    // literal 10.
    const std::uint32_t lit = 2 * v + (p < 0 ? 1u : 0u);
    // The frame records the trail height before the decision literal is assigned, so it must be
    // pushed ahead of assign_literal.
    frames.push_back(frame_t{0, static_cast<std::int32_t>(lit), static_cast<std::uint32_t>(trail.size()), 0, 0});
    assign_literal(probing, level, false, false, lit, decision_reason);
}

// ---- bumping -------------------------------------------------------------------

void ksat_solver::bump_analyzed() {
    profile_scope scope(profile, kis_profile_module::bump);
    if (stable) {
        heap_t* h = heap.get();
        if (h != nullptr) {
            for (std::uint32_t v : analyzed) {
                if (!(flags[v] & vflag::active)) continue;
                // score_increment is read anew for each variable, because a rescale inside this
                // loop shrinks it together with the scores.
                const double s = h->score(v) + score_increment;
                h->update(v, s);
                if (!h->contains(v)) h->push(v);
                if (s > 1e150) rescale_scores();
            }
        }
        // Growing the increment stands in for decaying every score: with decay 50 it is divided by
        // 0.95, so a bump of 1 is followed by one of about 1.053. The growth is exponential, hence
        // the limit of 1e150, far below the overflow of a double.
        score_increment /= 1.0 - static_cast<double>(opt.decay) / 1000.0;
        if (score_increment > 1e150) rescale_scores();
    } else {
        bump_focused();
    }
    stats.add(stat_id::literals_bumped, analyzed.size());
}

// Moves the analyzed variables to the queue's end in order of their old stamps, which keeps their
// order among themselves. With queue a, b, c and analyzed c and a, a moves first and c follows,
// giving b, a, c.
void ksat_solver::bump_focused() {
    ranks.clear();
    // The stamps are copied before anything moves, since each enqueue below changes them.
    for (std::uint32_t v : analyzed) ranks.push_back(data_rank{v, links[v].stamp});
    sort_ranks();
    for (const data_rank& r : ranks) {
        const std::uint32_t v = r.variable;
        if (!(flags[v] & vflag::active) || queue.last == static_cast<std::int32_t>(v)) continue;
        const bool u = values[2 * v] == 0;
        // An assigned search variable is about to move to the end, so the search steps to its
        // predecessor first. Left on v, it would sit behind variables that may still be
        // unassigned.
        if (!u && queue.search == static_cast<std::int32_t>(v)) {
            const links_t& l = links[v];
            const std::int32_t w = l.prev >= 0 ? l.prev : l.next;
            queue.search = w;
            queue.search_stamp = w >= 0 ? links[static_cast<std::uint32_t>(w)].stamp : 0;
        }
        dequeue_variable(v);
        enqueue_variable(v);
        if (u) {
            queue.search = static_cast<std::int32_t>(v);
            queue.search_stamp = links[v].stamp;
        }
    }
    ranks.clear();
}

void ksat_solver::rescale_scores() {
    heap_t* h = heap.get();
    if (h == nullptr) return;
    stats.inc(stat_id::rescaled);
    double m = 0;
    if (h->has_scores)
        for (double s : h->scores) m = std::max(m, s);
    if (!quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1))
        ksat_phase("rescale", stat_id::rescaled,
                   zk::ring_format("maximum score %g increment %g", m, score_increment).c_str());
    // One factor for scores and increment keeps all their ratios and thus the heap order. A
    // maximum of 4e150 with an increment of 2e150 becomes 1 and 0.5.
    const double f = 1.0 / std::max(score_increment, m);
    for (double& s : h->scores) s *= f;
    h->check_heap();
    score_increment *= f;
    if (!quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1))
        ksat_phase("rescale", stat_id::rescaled, zk::ring_format("rescaled by factor %g", f).c_str());
}

// Pushes the active variables that the heap lacks; repeating the call changes nothing. Assigned
// ones go in as well and are dropped by decide when they reach the top.
void ksat_solver::fill_score_heap() {
    heap_t& h = *heap;
    for (std::uint32_t v = 0; v < vars; ++v)
        if ((flags[v] & vflag::active) && !h.contains(v)) h.push(v);
}

// Appends the variables in the reason of lit's variable to analyzed. Root-level variables and
// those already marked are passed over, so no variable enters twice. The scan stops once the list
// exceeds limit, and the caller recognises the overflow by that size.
void ksat_solver::bump_reason_side_literals(std::uint64_t limit, std::uint32_t lit) {
    const std::uint32_t v = lit >> 1;
    const assigned_t& a = assigned[v];
    // Both markers stand for an assignment without antecedents and must be ruled out before the
    // field is read as a literal or a clause reference.
    if (a.reason == decision_reason || a.reason == unit_reason) return;
    auto add = [this](std::uint32_t other) {
        const std::uint32_t w = other >> 1;
        assigned_t& b = assigned[w];
        if (b.level == 0 || b.analyzed()) return;
        b.bits |= assigned_t::analyzed_bit;
        analyzed.push_back(w);
    };
    if (a.binary()) {
        add(a.reason);
        return;
    }
    stats.inc(stat_id::search_ticks);
    const clause* c = ksat_unchecked_dereference_clause(a.reason);
    if (c == nullptr) return;
    const unaligned_u32* lits = c->lits();
    const std::uint32_t not_lit = lit ^ 1u;
    for (std::uint32_t i = 0; i < c->size; ++i) {
        if (lits[i] == not_lit) continue;
        add(lits[i]);
        if (analyzed.size() > limit) return;
    }
}

void ksat_solver::bump_reasons() {
    if (!opt.bump || !opt.bump_reasons || probing) return;
    if (bump_reasons_delay > 0) {
        --bump_reasons_delay;
        return;
    }
    if (current_mode().decision_rate.value >= static_cast<double>(opt.bump_reasons_rate)) return;
    const std::size_t n = analyzed.size();
    // The budget covers the whole list, old entries included: 20 analyzed variables with a limit
    // option of 10 allow 200, and the 201st triggers the rollback.
    const std::uint64_t limit = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(opt.bump_reasons_limit);
    for (std::uint32_t lit : clause_lits) {
        bump_reason_side_literals(limit, lit);
        if (analyzed.size() > limit) break;
    }
    if (analyzed.size() > limit) {
        // An overflow discards every addition, not just the excess. The mark has to go with the
        // entry, or the variable would still count as analyzed.
        while (analyzed.size() > n) {
            assigned[analyzed.back()].bits &= static_cast<std::uint16_t>(~assigned_t::analyzed_bit);
            analyzed.pop_back();
        }
        if (bump_reasons_interval == 0xFFFFFFFFu) {
            bump_reasons_delay = bump_reasons_interval;
        } else {
            // Overflows lengthen the pause by one and successes halve it: from interval 5 an
            // overflow gives 6, so the next six calls reaching the delay test are skipped, while a
            // success gives 2.
            ++bump_reasons_interval;
            bump_reasons_delay = bump_reasons_interval;
        }
    } else if (bump_reasons_interval == 0) {
        bump_reasons_delay = 0;
    } else {
        bump_reasons_interval /= 2;
        bump_reasons_delay = bump_reasons_interval;
    }
}

namespace {
// Stable LSD radix sort on the key of each element (8-bit digits) through the
// scratch buffer, which is kept by the caller between sorts.
template <typename T, typename Key>
void radix_sort(std::vector<T>& data, std::vector<T>& scratch, Key key, int key_bytes) {
    const std::size_t n = data.size();
    if (n < 2) return;
    if (scratch.size() < n) scratch.resize(n);
    std::uint64_t all_and = ~0ull, all_or = 0;
    for (const T& e : data) {
        all_and &= key(e);
        all_or |= key(e);
    }
    T* src = data.data();
    T* dst = scratch.data();
    for (int b = 0; b < key_bytes; ++b) {
        const int shift = 8 * b;
        // Every digit of this pass lies between the digits of the AND and
        // of the OR of all keys; only that range is counted.
        const unsigned lo = static_cast<unsigned>((all_and >> shift) & 0xFF);
        const unsigned hi = static_cast<unsigned>((all_or >> shift) & 0xFF);
        // Equal bounds mean that all keys share this digit, so the pass would move nothing. For
        // keys 0x0103 and 0x0105 the bounds are 1 and 7 in the low byte, but 1 and 1 in the next.
        if (lo == hi) continue;
        std::size_t count[256];
        std::fill(count + lo, count + hi + 1, std::size_t{0});
        bool sorted = true;
        unsigned prev = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned d = static_cast<unsigned>((key(src[i]) >> shift) & 0xFF);
            ++count[d];
            if (d < prev) sorted = false;
            prev = d;
        }
        // Digits already in ascending order need no move either, as a stable pass would reproduce
        // the same sequence.
        if (sorted) continue;
        std::size_t pos[256];
        std::size_t s = 0;
        // Turns counts into start positions: counts 2, 0, 3 give starts 0, 2, 2.
        for (unsigned d = lo; d <= hi; ++d) {
            pos[d] = s;
            s += count[d];
        }
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned d = static_cast<unsigned>((key(src[i]) >> shift) & 0xFF);
            dst[pos[d]++] = src[i];
        }
        std::swap(src, dst);
    }
    // After an odd number of moving passes the result lies in scratch. The raw copy requires T to
    // be trivially copyable.
    if (src != data.data()) std::memcpy(data.data(), src, n * sizeof(T));
}
}  // namespace

namespace {
// In-place comparison sort of the short inputs: ranges of more than ten
// elements are split around the median of their first, middle and last
// element, the smaller part next and the larger one onto the range stack;
// then one pass from the back brings the smallest element to the front and
// an insertion sort (the front element its sentinel) finishes.
template <typename T, typename Less>
void comparison_sort(T* a, std::size_t n, Less less, std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
    // Also protects n - 1 below from wrapping for an empty input.
    if (n < 2) return;
    constexpr std::size_t small = 10;
    ranges.clear();
    std::size_t l = 0, r = n - 1;
    for (;;) {
        while (r - l + 1 > small) {
            const std::size_t m = l + (r - l) / 2;
            if (less(a[m], a[l])) std::swap(a[m], a[l]);
            if (less(a[r], a[l])) std::swap(a[r], a[l]);
            if (less(a[r], a[m])) std::swap(a[r], a[m]);
            // a[l] <= a[m] <= a[r]: the pivot goes next to the end; a[l]
            // and a[r] stop the scans.
            std::swap(a[m], a[r - 1]);
            const T pivot = a[r - 1];
            std::size_t i = l, j = r - 1;
            for (;;) {
                // Both scans stop on elements equal to the pivot, so long runs of duplicates are
                // split near the middle rather than all falling on one side.
                while (less(a[++i], pivot)) {
                }
                while (less(pivot, a[--j])) {
                }
                if (i >= j) break;
                std::swap(a[i], a[j]);
            }
            std::swap(a[i], a[r - 1]);
            // Parts [l, i - 1] and [i + 1, r].
            const std::size_t left = i - l, right = r - i;
            if (left <= small && right <= small) break;
            // Continuing with the smaller part at least halves the range each time, which bounds
            // the stack depth by about log2 of n.
            if (left < right) {
                if (right > small) ranges.emplace_back(i + 1, r);
                r = i - 1;
                if (left <= small) break;
            } else {
                if (left > small) ranges.emplace_back(l, i - 1);
                l = i + 1;
                if (right <= small) break;
            }
        }
        if (ranges.empty()) break;
        l = static_cast<std::size_t>(ranges.back().first);
        r = static_cast<std::size_t>(ranges.back().second);
        ranges.pop_back();
    }
    for (std::size_t i = n - 1; i > 0; --i)
        if (less(a[i], a[i - 1])) std::swap(a[i], a[i - 1]);
    // Starts at 2 because the smallest element is already in front, so the first two are in order.
    // The inner loop has no index check and relies on that.
    for (std::size_t i = 2; i < n; ++i) {
        const T v = a[i];
        std::size_t j = i;
        while (less(v, a[j - 1])) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = v;
    }
}
}  // namespace

void ksat_solver::sort_ranks() {
    if (ranks.size() < 2) return;
    // bump_focused fills ranks with one entry per analyzed variable, so the two sizes agree. Ranks
    // are 32-bit stamps, hence four key bytes.
    if (analyzed.size() >= 32) {
        radix_sort(ranks, rank_scratch, [](const data_rank& r) { return static_cast<std::uint64_t>(r.rank); }, 4);
    } else {
        profile_scope scope(profile, kis_profile_module::sort);
        comparison_sort(ranks.data(), ranks.size(), [](const data_rank& a, const data_rank& b) { return a.rank < b.rank; },
                        sort_ranges);
    }
}

void ksat_solver::sort_levels() {
    if (levels.size() < 2) return;
    if (levels.size() >= 32) {
        radix_sort(levels, level_scratch, [](std::uint32_t l) { return static_cast<std::uint64_t>(l); }, 4);
    } else {
        profile_scope scope(profile, kis_profile_module::sort);
        comparison_sort(levels.data(), levels.size(), [](std::uint32_t a, std::uint32_t b) { return a < b; }, sort_ranges);
    }
}

// Sorts by ascending 64-bit rank; the radix sort is stable, so entries of equal rank keep their
// incoming order.
void sort_reducibles(std::vector<reducible>& v) {
    std::vector<reducible> scratch;
    radix_sort(v, scratch, [](const reducible& r) { return r.rank; }, 8);
}

}  // namespace kis

// Minimization (recursive, bounded by depth) and level-wise shrinking of the
// deduced clause.
#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

// The bit keeps duplicates out of poisoned_vars, and the list lets callers clear the marks without
// visiting every variable.
void ksat_solver::mark_poisoned(std::uint32_t v) {
    assigned_t& a = assigned[v];
    if (a.poisoned()) return;
    a.bits |= assigned_t::poisoned_bit;
    poisoned_vars.push_back(v);
}

// These marks outlive ksat_minimize_clause on purpose: shrink_clause relies on them, so neither
// method clears removable_vars.
void ksat_solver::mark_removable(std::uint32_t v) {
    assigned_t& a = assigned[v];
    if (a.removable()) return;
    a.bits |= assigned_t::removable_bit;
    removable_vars.push_back(v);
}

// Returns 1 when lit counts as implied, -1 when it cannot be, and 0 when its reason still has to
// be explored.
int ksat_solver::check_minimizable(bool strict, std::uint32_t lit, std::uint32_t depth) {
    const assigned_t& a = assigned[lit >> 1];
    if (a.level == 0) return 1;
    // Depth 0 is excluded because every clause literal already carries this mark and would
    // otherwise justify its own removal.
    if (a.removable() && depth > 0) return 1;
    if (a.reason == decision_reason || a.poisoned()) return -1;
    if (!strict && depth > 0) return 0;
    // Reached at any depth in strict mode, but only at depth 0 otherwise, so a non-strict search
    // may pass through levels that a strict one rejects.
    if (frames[a.level].used < 2) return -1;
    return 0;
}

bool ksat_solver::minimize_literal(bool strict, std::uint32_t lit, std::uint32_t depth) {
    // Bounds the recursion: with a limit of 2, literals at depths 0 and 1 are explored and one at
    // depth 2 counts as not implied.
    if (depth >= static_cast<std::uint32_t>(opt.minimize_depth)) return false;
    const int c = check_minimizable(strict, lit, depth);
    if (c > 0) return true;
    if (c < 0) return false;
    const assigned_t& a = assigned[lit >> 1];
    if (a.reason == unit_reason) return true;
    const bool res = a.binary() ? minimize_along_binaries(strict, a.reason, depth)
                                : minimize_along_large(strict, a.reason, lit, depth);
    // Caches the verdict for later visits. At depth 0 the variable belongs to the clause itself
    // and keeps the mark it has.
    if (depth > 0) {
        if (res)
            mark_removable(lit >> 1);
        else
            mark_poisoned(lit >> 1);
    }
    return res;
}

// The reason clause holds the negation of lit as its true literal; lit is implied only if every
// other literal in that clause is implied too.
bool ksat_solver::minimize_along_large(bool strict, std::uint32_t ref, std::uint32_t lit, std::uint32_t depth) {
    if (opt.minimize_ticks > 0) stats.inc(stat_id::search_ticks);
    const clause* c = ksat_unchecked_dereference_clause(ref);
    if (c == nullptr) return false;
    const std::uint32_t not_lit = lit ^ 1u;
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t other = lits[i];
        if (other == not_lit) continue;
        if (!minimize_literal(strict, other, depth + 1)) return false;
    }
    return true;
}

// Follows a chain of binary reasons in a loop, so a long chain uses no recursion depth. Each
// variable on it depends only on the next, so one verdict holds for the whole chain.
bool ksat_solver::minimize_along_binaries(bool strict, std::uint32_t lit, std::uint32_t depth) {
    // minimize_stack is shared with nested calls, so each call handles only the entries above its
    // own mark and cuts the stack back to it.
    const std::size_t mark = minimize_stack.size();
    std::uint32_t chain = lit;
    bool res = false;
    for (;;) {
        const std::uint32_t v = chain >> 1;
        const assigned_t& a = assigned[v];
        if (a.level == 0 || a.removable()) {
            res = true;
            break;
        }
        if (a.reason == decision_reason || a.poisoned()) break;
        if (strict && frames[a.level].used <= 1) break;
        minimize_stack.push_back(v);
        if (a.reason == unit_reason) {
            res = true;
            break;
        }
        if (a.binary()) {
            chain = a.reason;
            continue;
        }
        // A large reason ends the chain. Entered at depth 0, the clause is visited at depth 1 and
        // its literals at depth 2.
        res = minimize_along_large(strict, a.reason, chain, depth + 1);
        break;
    }
    for (std::size_t i = mark; i < minimize_stack.size(); ++i) {
        if (res)
            mark_removable(minimize_stack[i]);
        else
            mark_poisoned(minimize_stack[i]);
    }
    minimize_stack.resize(mark);
    return res;
}

// Drops each literal that the others imply, using the strict search. Index 0 is never dropped.
void ksat_solver::ksat_minimize_clause() {
    profile_scope scope(profile, kis_profile_module::minimize);
    if (clause_lits.empty() || !is_valid_index(clause_lits[0])) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::ksat_minimize_clause", "Error in minimizing clause. Lit=<%d>",
               clause_lits.empty() ? -1 : static_cast<int>(clause_lits[0]));
        return;
    }
    // Must come before any search, which succeeds by reaching these marked variables.
    // shrink_clause needs the marks as well, hence they are set even when mode 3 returns early.
    for (std::uint32_t lit : clause_lits) mark_removable(lit >> 1);
    if (shrink_mode == 3) return;
    std::uint32_t removed = 0;
    for (std::size_t i = clause_lits.size(); i-- > 1;) {
        const std::uint32_t x = clause_lits[i];
        const assigned_t& a = assigned[x >> 1];
        if (a.reason == decision_reason || a.poisoned() || frames[a.level].used <= 1) continue;
        bool implied;
        if (a.reason == unit_reason)
            implied = true;
        else if (a.binary())
            implied = minimize_along_binaries(true, a.reason, 0);
        else
            implied = minimize_along_large(true, a.reason, x, 0);
        if (implied) {
            // Only a placeholder, so indices stay stable during the loop. The variable stays
            // marked removable, and later searches may still end at it.
            clause_lits[i] = invalid_lit;
            ++removed;
        }
    }
    if (removed) {
        std::size_t j = 0;
        for (std::uint32_t lit : clause_lits)
            if (lit != invalid_lit) clause_lits[j++] = lit;
        clause_lits.resize(j);
    }
    stats.add(stat_id::literals_minimized, removed);
    // The strict search can poison variables that the non-strict search in shrink_clause would
    // accept, so its verdicts must not carry over.
    for (std::uint32_t v : poisoned_vars) assigned[v].bits &= static_cast<std::uint16_t>(~assigned_t::poisoned_bit);
    poisoned_vars.clear();
}

// Walks back from end and returns the start of the last block; returning end itself means no block
// was found. With levels 5 5 3 3 the block is the last two literals and lvl is 3.
std::size_t ksat_solver::next_block(std::size_t begin, std::size_t end, std::uint32_t& lvl, std::uint32_t& max_trail) {
    std::size_t p = end;
    lvl = invalid_lit;
    max_trail = 0;
    while (p > begin) {
        const std::uint32_t lit = clause_lits[p - 1];
        if (!is_valid_index(lit)) {
            ZK_LOG(level_type::error, kCat, "kis::ksat_solver::next_block", "Invalid literal <%d> in next_block().",
                   static_cast<int>(lit));
            break;
        }
        const assigned_t& a = assigned[lit >> 1];
        if (lvl == invalid_lit) lvl = a.level;
        // Only a higher level ends the block, so levels must not rise towards the end of the
        // clause.
        if (a.level > lvl) break;
        if (a.trail > max_trail) max_trail = a.trail;
        --p;
    }
    return p;
}

// Replaces the whole block by the negation of uip, stored at begin; the other slots become
// invalid_lit until shrink_clause compacts them.
std::uint32_t ksat_solver::shrink_block_to_uip(std::size_t begin, std::size_t end, std::uint32_t uip) {
    std::uint32_t count = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (clause_lits[i] != invalid_lit) {
            clause_lits[i] = invalid_lit;
            ++count;
        }
    }
    clause_lits[begin] = uip ^ 1u;
    assigned_t& u = assigned[uip >> 1];
    if (!u.analyzed()) {
        u.bits |= assigned_t::analyzed_bit;
        analyzed.push_back(uip >> 1);
    }
    // The variables visited on the way now follow from the new literal, so they turn removable and
    // can help the blocks still to come.
    for (std::uint32_t v : shrinkable_vars) {
        assigned[v].bits &= static_cast<std::uint16_t>(~assigned_t::shrinkable_bit);
        mark_removable(v);
    }
    shrinkable_vars.clear();
    // One slot is refilled: a block of 4 literals gives 3. Blocks have at least 2 literals, so
    // success never returns 0.
    return count - 1;
}

// Returns how many variables were newly opened at lvl or above. A literal below lvl must already
// be covered by the clause, otherwise failed is set.
std::uint32_t ksat_solver::shrink_along_large(std::uint32_t lvl, std::uint32_t lit, std::uint32_t ref, bool& failed) {
    const clause* c = ksat_unchecked_dereference_clause(ref);
    if (c == nullptr) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::shrink_along_large", "Unable to shrink along large (ref = <%d>)",
               static_cast<int>(ref));
        return 0;
    }
    if (opt.minimize_ticks > 0) stats.inc(stat_id::search_ticks);
    std::uint32_t opened = 0;
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t x = lits[i];
        if (x == lit) continue;
        const std::uint32_t w = x >> 1;
        assigned_t& a = assigned[w];
        if (a.level == 0 || a.shrinkable()) continue;
        if (a.level >= lvl) {
            a.bits |= assigned_t::shrinkable_bit;
            shrinkable_vars.push_back(w);
            ++opened;
            continue;
        }
        // Depth 1, not 0, lets existing removable marks count and gets the verdict cached.
        if (a.removable() || (opt.shrink == 3 && minimize_literal(false, x, 1))) continue;
        failed = true;
        break;
    }
    return opened;
}

// Replaces one trail literal by its reason. Without large, only binary reasons are followed; a
// decision or unit reason has nothing to follow and fails.
std::uint32_t ksat_solver::shrink_literal(std::uint32_t lvl, std::uint32_t lit, bool large, bool& failed) {
    const assigned_t& a = assigned[lit >> 1];
    if (a.reason == decision_reason || a.reason == unit_reason) {
        failed = true;
        return 0;
    }
    if (!a.binary()) {
        if (large) return shrink_along_large(lvl, lit, a.reason, failed);
        failed = true;
        return 0;
    }
    const std::uint32_t o = a.reason;
    const std::uint32_t w = o >> 1;
    assigned_t& b = assigned[w];
    if (b.level == 0 || b.shrinkable()) return 0;
    if (b.level >= lvl) {
        b.bits |= assigned_t::shrinkable_bit;
        shrinkable_vars.push_back(w);
        return 1;
    }
    if (b.removable() || (opt.shrink == 3 && minimize_literal(false, o, 1))) return 0;
    failed = true;
    return 0;
}

// Searches for a single literal that can stand for the whole block. Returns the number of literals
// saved, or 0 with the clause unchanged and the shrinkable marks cleared.
std::uint32_t ksat_solver::shrink_block(std::size_t begin, std::size_t end, std::uint32_t lvl, std::uint32_t max_trail) {
    std::uint32_t open = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t v = clause_lits[i] >> 1;
        assigned_t& a = assigned[v];
        if (a.level == 0 || a.shrinkable()) continue;
        a.bits |= assigned_t::shrinkable_bit;
        shrinkable_vars.push_back(v);
    }
    // Counts the marked literals not yet resolved. From 3, resolving one that opens 1 new variable
    // leaves 3, and one that opens none leaves 2.
    open = static_cast<std::uint32_t>(end - begin);
    std::int64_t t = static_cast<std::int64_t>(max_trail);
    for (;;) {
        std::uint32_t u = invalid_lit;
        // Reasons lie earlier on the trail than what they imply, so one downward pass from
        // max_trail misses nothing. The signed t can reach -1 and end the loop.
        while (t >= 0) {
            const std::uint32_t lit = trail[static_cast<std::size_t>(t--)];
            if (!is_valid_index(lit)) {
                for (std::uint32_t v : shrinkable_vars)
                    assigned[v].bits &= static_cast<std::uint16_t>(~assigned_t::shrinkable_bit);
                shrinkable_vars.clear();
                return 0;
            }
            if (assigned[lit >> 1].shrinkable()) {
                u = lit;
                break;
            }
        }
        if (u == invalid_lit) break;
        // The last open literal is the unique implication point that replaces the block.
        if (open == 1) return shrink_block_to_uip(begin, end, u);
        bool failed = false;
        open += shrink_literal(lvl, u, opt.shrink > 1, failed);
        --open;
        if (failed) break;
    }
    for (std::uint32_t v : shrinkable_vars) assigned[v].bits &= static_cast<std::uint16_t>(~assigned_t::shrinkable_bit);
    shrinkable_vars.clear();
    return 0;
}

std::size_t ksat_solver::minimize_and_shrink_block(std::size_t begin, std::size_t end, std::uint32_t& removed,
                                                   std::uint32_t& minimized) {
    std::uint32_t lvl = 0, max_trail = 0;
    const std::size_t block_begin = next_block(begin, end, lvl, max_trail);
    if (block_begin == end) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::minimize_and_shrink_block",
               "Block is empty in minimize_and_shrink_block()");
        return end;
    }
    if (end - block_begin >= 2) {
        const std::uint32_t r = shrink_block(block_begin, end, lvl, max_trail);
        removed += r;
        // Only when no single literal could replace the block are its literals tested one by one.
        if (r == 0) {
            for (std::size_t i = block_begin; i < end; ++i) {
                const std::uint32_t x = clause_lits[i];
                if (x != invalid_lit && minimize_literal(false, x, 0)) {
                    clause_lits[i] = invalid_lit;
                    ++minimized;
                }
            }
        }
    }
    return block_begin;
}

// Works from the last block towards index 1, and index 0 stays. With 8 literals and a last block
// starting at 5, the next round covers 1 to 4.
void ksat_solver::shrink_clause() {
    profile_scope scope(profile, kis_profile_module::shrink);
    std::uint32_t removed = 0, minimized = 0;
    std::size_t end = clause_lits.size();
    while (end > 1) {
        const std::size_t b = minimize_and_shrink_block(1, end, removed, minimized);
        if (b == end) break;
        end = b;
    }
    std::size_t j = 0;
    for (std::uint32_t lit : clause_lits)
        if (lit != invalid_lit) clause_lits[j++] = lit;
    clause_lits.resize(j);
    stats.add(stat_id::literals_shrunken, removed + minimized);
    stats.add(stat_id::literals_min_shrunken, minimized);
    for (std::uint32_t v : poisoned_vars) assigned[v].bits &= static_cast<std::uint16_t>(~assigned_t::poisoned_bit);
    poisoned_vars.clear();
}

}  // namespace kis

// Internal clause checker: reverse unit propagation of every added clause
// over the lines held, removal of deleted clauses, the model check.
#include <algorithm>
#include <string>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

namespace {
// Weights for hash_checker_line, picked by literal position modulo 32. Hashes kept in the table
// depend on them, so they must not change while lines are held.
constexpr std::uint32_t kMultipliers[32] = {
    0x91778AED, 0x39B7F8A5, 0x69AFC5A5, 0xA161C43F, 0xAE1E2AAD, 0x06B6F019, 0x05921DB3, 0x27074B2D,
    0x79557F7D, 0x06593F7B, 0x5B541B11, 0x8765F02D, 0xEBA3F0C5, 0x5396A2E5, 0xCBBEFA59, 0x6410386B,
    0xC9D01B05, 0x1133A8B7, 0x6BF6B203, 0xB51DAC11, 0x57CFA253, 0x6DF4CB79, 0x698DEA6D, 0x5838782F,
    0x639954E1, 0x865F46FB, 0x888627BD, 0x7C105D4D, 0x6A5B7F79, 0x9E2A735B, 0xEEF06DC5, 0xB5756045,
};
// Turns a checker code back into a signed literal for messages: code 4 becomes 3 and code 5
// becomes -3.
inline std::int32_t code_to_external(std::uint32_t c) {
    const std::int32_t v = static_cast<std::int32_t>(c / 2 + 1);
    return (c & 1u) ? -v : v;
}
// Each literal brings its own leading space, which is why the callers' format has a space only
// before the closing brace.
std::string line_text(const std::vector<std::uint32_t>& lits) {
    std::string s;
    for (std::uint32_t c : lits) {
        s += ' ';
        s += std::to_string(code_to_external(c));
    }
    return s;
}
}  // namespace

checker_t::checker_t() { std::copy(std::begin(kMultipliers), std::end(kMultipliers), multipliers); }

// The checker exists only in debug mode. Helpers below dereference it without a test, so the entry
// points ask checking_active() first.
void ksat_solver::init_checker() {
    if (debug)
        checker = std::make_shared<checker_t>();
    else
        checker.reset();
}

void ksat_solver::release_checker() {
    if (!checker) return;
    checker->imported.clear();
    checker->trail.clear();
    checker->marks.clear();
    checker->values.clear();
    checker->watches.clear();
    checker->table.clear();
    checker.reset();
}

// Makes room for n variables with two codes each. Capacity doubles from 2, so n = 5 allocates for
// 8 variables, or 16 entries per array. The entries of newly used variables are zeroed, and the
// variable count only grows.
void ksat_solver::checker_resize_variables(std::uint32_t n) {
    checker_t& k = *checker;
    if (n > k.allocated) {
        std::uint32_t a = k.allocated ? k.allocated : 2;
        while (a < n) a *= 2;
        k.allocated = a;
        k.marks.resize(2ull * a, 0);
        k.values.resize(2ull * a, 0);
        k.watches.resize(2ull * a);
    }
    for (std::size_t c = 2ull * k.variables; c < 2ull * n && c < k.marks.size(); ++c) {
        k.marks[c] = 0;
        k.values[c] = 0;
    }
    if (n > k.variables) k.variables = n;
}

// Fills the shared buffer imported, replacing its former content. Literals must be nonzero.
// Variable m gets the codes 2 * (m - 1) and one more for its negation, so 3 becomes 4 and -3
// becomes 5.
void ksat_solver::import_external_literals(std::uint64_t n, const std::int32_t* lits) {
    checker_t& k = *checker;
    k.imported.clear();
    if (n >= (1ull << 32)) {
        ZK_LOG(level_type::critical, kCat, "kis::ksat_solver::import_external_literals",
               "can not check handle original clause of size %zu", n);
        return;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::int32_t e = lits[i];
        // Negating in 64 bits keeps the smallest 32-bit value from overflowing; its magnitude
        // 2147483648 still fits the unsigned result.
        const std::uint32_t m = static_cast<std::uint32_t>(e < 0 ? -static_cast<std::int64_t>(e) : e);
        if (m > k.variables) checker_resize_variables(m);
        k.imported.push_back(2 * (m - 1) + (e < 0 ? 1u : 0u));
    }
}

// Goes through export_literal so that the checker works in external numbering. Solver clauses and
// original clauses then share the same codes and can be matched with each other.
void ksat_solver::import_internal_literals(std::size_t n, const unaligned_u32* lits) {
    checker->imported.clear();
    const std::uint64_t nlits = variables_literals();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t lit = lits[i];
        if (lit >= nlits) break;
        const std::int32_t e = export_literal(lit);
        const std::uint32_t m = static_cast<std::uint32_t>(e < 0 ? -e : e);
        if (m > checker->variables) checker_resize_variables(m);
        checker->imported.push_back(2 * (m - 1) + (e < 0 ? 1u : 0u));
    }
}

void ksat_solver::import_internal_binary(std::uint32_t a, std::uint32_t b) {
    std::uint32_t l[2] = {a, b};
    import_internal_literals(2, l);
}

// The hash weighs literals by position, so a clause must be brought into one fixed order before
// hashing, both when it is added and when it is looked up.
void ksat_solver::sort_checker_line() {
    std::vector<std::uint32_t>& l = checker->imported;
    if (l.size() < 2) return;
    profile_scope scope(profile, kis_profile_module::sort);
    std::sort(l.begin(), l.end());
}

// The sum is unsigned and wraps on overflow by definition; only equality of hashes matters. The
// line must be sorted beforehand.
std::int32_t ksat_solver::hash_checker_line() const {
    std::uint32_t h = 0;
    const std::vector<std::uint32_t>& l = checker->imported;
    for (std::size_t i = 0; i < l.size(); ++i) h += checker->multipliers[i % 32] * l[i];
    return static_cast<std::int32_t>(h);
}

// Unit propagation over the stored lines, with the first two literals of each line watched.
// Returns false on a conflict. Literals found here are appended to the trail and stay until
// check_line takes back its assumptions, or for good when none were made.
bool ksat_solver::checker_propagate() {
    checker_t& k = *checker;
    bool conflict_found = false;
    std::uint32_t handled = 0;
    while (!conflict_found && k.propagated < k.trail.size()) {
        const std::uint32_t t = k.trail[k.propagated++];
        ++handled;
        const std::uint32_t n = t ^ 1u;
        std::vector<bucket_ptr>& ws = k.watches[n];
        std::size_t j = 0;
        for (std::size_t i = 0; i < ws.size(); ++i) {
            bucket_ptr line = ws[i];
            // After a conflict the remaining watches are only copied down, so that shrinking the
            // list to j loses none of them.
            if (conflict_found) {
                ws[j++] = line;
                continue;
            }
            std::vector<std::uint32_t>& lits = line->lits;
            // XOR with n cancels the watched literal that became false and leaves the other,
            // whichever slot it is in: for the pair 8 and 5 with n = 5, the result is 8.
            const std::uint32_t o = lits[0] ^ lits[1] ^ n;
            if (k.values[o] > 0) {
                ws[j++] = line;
                continue;
            }
            bool moved = false;
            for (std::size_t p = 2; p < lits.size(); ++p) {
                const std::uint32_t r = lits[p];
                // A line may repeat a literal, because simplify_checker_line skips duplicates
                // without removing them. Excluding o and n keeps the two watches on different
                // literals.
                if (r == o || r == n || k.values[r] < 0) continue;
                // The replacement moves into the first two slots, since remove_line and the XOR
                // above rely on the watched literals being there.
                lits[0] = o;
                lits[1] = r;
                lits[p] = n;
                k.watches[r].push_back(line);
                moved = true;
                break;
            }
            if (moved) continue;
            ws[j++] = line;
            // No replacement was found, so the other watched literal decides: if false the line is
            // in conflict, if unassigned it is now forced.
            if (k.values[o] < 0) {
                conflict_found = true;
            } else {
                k.values[o] = 1;
                k.values[o ^ 1u] = -1;
                k.trail.push_back(o);
            }
        }
        ws.resize(j);
    }
    k.propagations += handled;
    return !conflict_found;
}

// Tests whether the imported clause follows from the lines held: its literals are assumed false,
// and a conflict under propagation proves it. The assumptions and their consequences are then
// undone, so only permanent units stay on the trail.
bool ksat_solver::check_line() {
    checker_t& k = *checker;
    ++k.checked;
    if (k.inconsistent) return false;
    // Pending units are propagated before any assumption. The trail up to saved_size is then fully
    // handled, which is why propagated can later be set back to exactly that point.
    if (!checker_propagate()) {
        k.inconsistent = true;
        return false;
    }
    const std::uint32_t saved_size = static_cast<std::uint32_t>(k.trail.size());
    bool satisfied = false;
    std::uint32_t assumptions = 0;
    for (std::uint32_t c : k.imported) {
        const std::int8_t v = k.values[c];
        // A true literal means the clause holds already. This also catches tautologies: with 4 and
        // 5 in one clause, assuming 5 for the first makes the second true.
        if (v > 0) {
            satisfied = true;
            break;
        }
        // False already, either permanently or as a repeat of a literal assumed a moment ago; a
        // second trail entry would be superfluous.
        if (v < 0) continue;
        k.values[c ^ 1u] = 1;
        k.values[c] = -1;
        k.trail.push_back(c ^ 1u);
        ++assumptions;
    }
    k.decisions += assumptions;
    bool ok = satisfied;
    if (!satisfied) ok = !checker_propagate();
    // Also needed when the loop stopped at a true literal, because assumptions made before it are
    // still on the trail.
    for (std::size_t i = saved_size; i < k.trail.size(); ++i) {
        const std::uint32_t t = k.trail[i];
        k.values[t] = 0;
        k.values[t ^ 1u] = 0;
    }
    k.trail.resize(saved_size);
    k.propagated = saved_size;
    if (!ok) {
        ++k.failed;
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::check_line", "Failed to check clause: {%s }",
               line_text(k.imported));
    }
    return ok;
}

// Decides whether the imported clause has to be stored. True means no: it is satisfied,
// tautological, or has fewer than two unassigned literals and was absorbed as a unit or as
// inconsistency. False guarantees two different unassigned literals in front, as
// insert_checker_line needs for its watches.
bool ksat_solver::simplify_checker_line() {
    checker_t& k = *checker;
    if (k.inconsistent) return true;
    std::vector<std::uint32_t>& l = k.imported;
    std::uint32_t unassigned_count = 0;
    bool drop = false;
    std::vector<std::uint32_t> marked;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const std::uint32_t c = l[i];
        if (k.marks[c]) continue;
        if (k.marks[c ^ 1u]) {
            drop = true;
            break;
        }
        k.marks[c] = 1;
        marked.push_back(c);
        const std::int8_t v = k.values[c];
        if (v > 0) {
            drop = true;
            break;
        }
        if (v < 0) continue;
        if (unassigned_count < 2) std::swap(l[unassigned_count], l[i]);
        ++unassigned_count;
    }
    // Marks are shared scratch space that other methods expect to be zero, so they are cleared on
    // the early exits of the loop too.
    for (std::uint32_t c : marked) k.marks[c] = 0;
    if (drop) return true;
    // With no free literal left, an empty clause included, the lines held cannot be satisfied.
    if (unassigned_count == 0) {
        k.inconsistent = true;
        return true;
    }
    if (unassigned_count == 1) {
        const std::uint32_t u = l[0];
        // The unit becomes a permanent trail entry rather than a line. Its consequences wait for
        // the next checker_propagate.
        k.values[u] = 1;
        k.values[u ^ 1u] = -1;
        k.trail.push_back(u);
        return true;
    }
    return false;
}

// Call only after simplify_checker_line returned false. The hash comes in as an argument because
// the literals are no longer in sorted order at this point.
void ksat_solver::insert_checker_line(std::int32_t hash) {
    checker_t& k = *checker;
    // Capacity runs 1, 2, 4, 8 and so on. It stays 0 until the first insertion, which find_line
    // uses as its early exit.
    if (k.lines == k.capacity) {
        k.capacity = k.capacity ? 2 * k.capacity : 1;
        k.table.reserve(k.capacity);
    }
    auto line = std::make_shared<bucket_t>();
    line->hash = hash;
    line->lits = k.imported;
    k.table.emplace(hash, line);
    k.watches[line->lits[0]].push_back(line);
    k.watches[line->lits[1]].push_back(line);
    ++k.lines;
    ++k.added;
}

// The hash is taken between sorting and simplifying, because simplifying reorders the literals.
// The outcome of the check is handed back but does not decide whether the line is stored.
bool ksat_solver::checker_add_imported() {
    const bool ok = check_line();
    sort_checker_line();
    const std::int32_t h = hash_checker_line();
    if (!simplify_checker_line()) insert_checker_line(h);
    return ok;
}

// Original clauses are premises, so they are not checked but counted as unchecked. The steps after
// that match those for derived clauses.
void ksat_solver::checker_take_original(std::size_t n, const std::int32_t* lits) {
    ++checker->unchecked;
    import_external_literals(n, lits);
    sort_checker_line();
    const std::int32_t h = hash_checker_line();
    if (!simplify_checker_line()) insert_checker_line(h);
}

// Looks up the clause in imported, whose size n must be. Stored lines are reordered by
// propagation, so the comparison uses marks: the sizes agree and each literal of the line is
// marked. Entries with the same hash that fail this count as collisions.
bucket_ptr ksat_solver::find_line(std::uint64_t n) {
    checker_t& k = *checker;
    if (k.capacity == 0) return nullptr;
    sort_checker_line();
    ++k.searches;
    const std::int32_t h = hash_checker_line();
    auto range = k.table.equal_range(h);
    bool marked = false;
    bucket_ptr found;
    for (auto it = range.first; it != range.second; ++it) {
        const bucket_ptr& line = it->second;
        if (line->lits.size() == n) {
            // Marking is put off until a line of the right size turns up, and then done once for
            // the whole search.
            if (!marked) {
                for (std::uint32_t c : k.imported) k.marks[c] = 1;
                marked = true;
            }
            bool all = true;
            for (std::uint32_t c : line->lits)
                if (!k.marks[c]) {
                    all = false;
                    break;
                }
            if (all) {
                found = line;
                break;
            }
        }
        ++k.collisions;
    }
    if (marked)
        for (std::uint32_t c : k.imported) k.marks[c] = 0;
    return found;
}

// Compares shared pointers, so it finds this very line and not an equal one. A code listed twice
// would lose one entry per call.
void ksat_solver::unwatch_checker_literal(const bucket_ptr& line, std::uint32_t code) {
    std::vector<bucket_ptr>& ws = checker->watches[code];
    auto it = std::find(ws.begin(), ws.end(), line);
    if (it == ws.end()) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::unwatch_checker_literal",
               "Unwatch checker literal: lit = <%u>, bucket with hash <%u> not found.", code,
               static_cast<std::uint32_t>(line->hash));
        return;
    }
    ws.erase(it);
}

// The line leaves both watch lists before the table; otherwise propagation would go on using it.
// The local pointer keeps it alive until the end.
bool ksat_solver::remove_line(std::uint64_t n) {
    checker_t& k = *checker;
    bucket_ptr line = find_line(n);
    if (!line) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::remove_line",
               "Error: trying to remove non-existing clause [size = %zd]: {%s }", n, line_text(k.imported));
        return false;
    }
    unwatch_checker_literal(line, line->lits[0]);
    unwatch_checker_literal(line, line->lits[1]);
    // Several lines can share a hash, so the entry is picked by identity; erasing by key would
    // remove its neighbours too.
    auto range = k.table.equal_range(line->hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == line) {
            k.table.erase(it);
            break;
        }
    --k.lines;
    ++k.removed;
    return true;
}

// Tells whether a clause can be removed without searching the table. It mirrors the reasons for
// which simplify_checker_line stores nothing. A stored line that has since become satisfied is
// covered as well and simply remains in the table.
bool ksat_solver::bucket_redundant(std::uint64_t n) {
    constexpr const char* fn = "kis::ksat_solver::bucket_redundant";
    checker_t& k = *checker;
    if (!checker_propagate()) k.inconsistent = true;
    if (k.inconsistent) return true;
    if (n == 0) {
        ZK_LOG(level_type::critical, kCat, fn, "checker can not remove empty checker clause");
        return false;
    }
    // Units are kept as trail values and not as lines, so a single literal is accepted only if it
    // is true.
    if (n == 1) {
        const std::uint32_t c = k.imported[0];
        if (k.values[c] > 0) return true;
        if (k.values[c] < 0)
            ZK_LOG(level_type::critical, kCat, fn, "consistent checker can not remove falsified unit %d",
                   code_to_external(c));
        else
            ZK_LOG(level_type::critical, kCat, fn, "checker can not remove unassigned unit %d", code_to_external(c));
        return false;
    }
    bool res = false;
    std::vector<std::uint32_t> marked;
    for (std::uint32_t c : k.imported) {
        if (k.marks[c]) continue;
        if (k.marks[c ^ 1u] || k.values[c] > 0) {
            res = true;
            break;
        }
        k.marks[c] = 1;
        marked.push_back(c);
    }
    for (std::uint32_t c : marked) k.marks[c] = 0;
    return res;
}

// The size is read before bucket_redundant and reused for the lookup, since neither step changes
// the number of imported literals.
bool ksat_solver::checker_remove_imported() {
    const std::uint64_t n = checker->imported.size();
    if (bucket_redundant(n)) return true;
    return remove_line(n);
}

bool ksat_solver::checker_add_empty_clause() {
    if (!checking_active()) return true;
    checker->imported.clear();
    return checker_add_imported();
}

bool ksat_solver::checker_add_unit(std::uint32_t lit) {
    if (!checking_active()) return true;
    std::uint32_t l[1] = {lit};
    import_internal_literals(1, l);
    return checker_add_imported();
}

bool ksat_solver::checker_add_binary(std::uint32_t a, std::uint32_t b) {
    if (!checking_active()) return true;
    import_internal_binary(a, b);
    return checker_add_imported();
}

bool ksat_solver::checker_add_clause(std::size_t n, const unaligned_u32* lits) {
    if (!checking_active()) return true;
    import_internal_literals(n, lits);
    return checker_add_imported();
}

// Replaces a clause by its version without drop and without literals false at level 0, though keep
// is spared from the second test. For 2 5 8 11 with drop 5, keep 11 and 8 false at the root, the
// new line is 2 11.
bool ksat_solver::checker_add_shrunken_clause(const clause* c, std::uint32_t drop, std::uint32_t keep) {
    if (!checking_active()) return true;
    std::vector<std::uint32_t> kept;
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t x = lits[i];
        if (x == drop) continue;
        if (x != keep && values[x] < 0 && assigned[x >> 1].level == 0) continue;
        kept.push_back(x);
    }
    import_internal_literals(kept.size(), kept.data());
    // The new clause is added before the old one is removed, because its check may need the old
    // one as a premise.
    const bool ok = checker_add_imported();
    // imported was overwritten by the shorter clause, so the full one has to be loaded again for
    // the removal.
    import_internal_literals(c->size, lits);
    const std::uint64_t n = checker->imported.size();
    if (bucket_redundant(n)) return ok;
    return remove_line(n) && ok;
}

bool ksat_solver::checker_remove_clause(const clause* c) {
    if (!checking_active()) return true;
    import_internal_literals(c->size, c->lits());
    return checker_remove_imported();
}

bool ksat_solver::checker_remove_literals(std::size_t n, const unaligned_u32* lits) {
    if (!checking_active()) return true;
    import_internal_literals(n, lits);
    return checker_remove_imported();
}

bool ksat_solver::checker_remove_external_clause(std::size_t n, const std::int32_t* lits) {
    if (!checking_active()) return true;
    import_external_literals(n, lits);
    return checker_remove_imported();
}

void ksat_solver::print_checker_statistics(bool verbose) {
    if (quiet || !checker) return;
    ZK_LOG(level_type::notice, kCat, "kis::ksat_solver::print_section", "[section = %s]", "checker");
    const checker_t& k = *checker;
    if (verbose) stats.print_stat_param("checker_added", k.added, 1, "%", "");
    stats.print_stat_param("checker_checked", k.checked, k.added, "%", "added");
    if (verbose) stats.print_stat_param("checker_collisions", k.collisions, k.searches, "%", "per search");
    stats.print_stat_param("checker_decisions", k.decisions, k.checked * 100, "", "per check");
    stats.print_stat_param("checker_propagations", k.propagations, k.checked * 100, "", "per check");
    stats.print_stat_param("checker_removed", k.removed, k.added, "%", "added");
    stats.print_stat_param("checker_unchecked", k.unchecked, k.added, "%", "added");
}

// Checks the model against the original clauses, held in one flat list with a 0 after each. In 1
// -2 0 3 0 the zeros at positions 2 and 4 close two clauses. An empty clause counts as
// unsatisfied.
bool ksat_solver::ksat_check_satisfying_assignment() {
    constexpr const char* fn = "kis::ksat_solver::ksat_check_satisfying_assignment";
    if (!debug) return true;
    std::size_t index = 0, start = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (original[i] != 0) continue;
        ++index;
        bool satisfied = false;
        for (std::size_t j = start; j < i && !satisfied; ++j) {
            const std::int32_t e = original[j];
            if (!ksat_require_valid_external_internal(e)) continue;
            if (ksat_value(e) == e) satisfied = true;
        }
        if (!satisfied) {
            // A clause holding a literal and its negation is satisfied under any assignment, so it
            // passes even if its variable has no value.
            for (std::size_t j = start; j < i && !satisfied; ++j)
                for (std::size_t k = j + 1; k < i; ++k)
                    if (original[j] == -original[k]) {
                        satisfied = true;
                        break;
                    }
        }
        if (!satisfied) {
            std::string text;
            for (std::size_t j = start; j < i; ++j) {
                text += ' ';
                text += std::to_string(original[j]);
            }
            ZK_LOG(level_type::error, kCat, fn, "Error: unsatisfied clause (index = <%zd>): {%s }", index, text);
            return false;
        }
        // The next clause begins right after this terminating zero.
        start = i + 1;
    }
    ZK_LOG(level_type::info, kCat, fn, "Assignment satisfies all original clauses = %zd", index);
    return true;
}

}  // namespace kis

#include "sat/cdst/proof/checker.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "framework/logs/log.h"
#include "sat/cdst/cd_solver.h"
#include "sat/cdst/proof/checking_scope.h"
#include "sat/cdst/proof/proof_hash.h"

namespace cdst {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
// Watch entries between the one visited and the one whose clause is fetched.
constexpr std::ptrdiff_t k_prefetch_distance = 4;
}

CheckerClause* CheckerClause::create(const std::int32_t* lits, std::uint32_t n) {
    void* block = ::operator new(sizeof(CheckerClause) + sizeof(std::int32_t) * std::size_t(n));
    auto* c = new (block) CheckerClause;
    c->size = c->capacity = n;
    std::copy(lits, lits + n, c->lits());
    return c;
}

void CheckerClause::destroy(CheckerClause* c) {
    c->~CheckerClause();
    ::operator delete(static_cast<void*>(c));
}

Checker::Checker(InternalState* s) : internal(s) { draw_proof_nonces(nonces); }

Checker::~Checker() {
    for (CheckerClause* b : clauses)
        while (b) {
            CheckerClause* n = b->next;
            if (!delete_clause1(b)) CheckerClause::destroy(b);
            b = n;
        }
    while (garbage) {
        CheckerClause* n = garbage->next;
        if (!delete_clause1(garbage)) CheckerClause::destroy(garbage);
        garbage = n;
    }
}

signed char Checker::val(int l) {
    if (l == 0 || l == INT32_MIN) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::val", "Incorrect lit in Checker.val(): <%d>", l);
        return 0;
    }
    const std::int64_t a = l < 0 ? -std::int64_t(l) : l;
    if (a >= size_vars || vals[std::size_t(size_vars + l)] != -vals[std::size_t(size_vars - l)]) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::val", "Incorrect vals[lit] in Checker.val(): <%d>", l);
        return 0;
    }
    return vals[std::size_t(size_vars + l)];
}

std::uint8_t& Checker::mark(int l) {
    const std::size_t u = l == 0 || l == INT32_MIN ? marks.size() : proof_index(l);
    if (u >= marks.size()) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::mark",
               "Incorrect u (u >= mark_size) in Checker.mark(): u=<%d>, lit=<%d>", int(u), l);
        dummy_mark = 0;
        return dummy_mark;
    }
    return marks[u];
}

std::vector<CheckerWatch>& Checker::watchers_of(int l) {
    const std::size_t u = l == 0 || l == INT32_MIN ? watchers.size() : proof_index(l);
    if (u >= watchers.size()) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::get_watcher",
               "Incorrect u (u >= watchers_size) in Checker.get_watcher(): u=<%d>, lit=<%d>", int(u), l);
        no_watches.clear();
        return no_watches;
    }
    return watchers[u];
}

bool Checker::delete_clause1(CheckerClause* c) {
    if (c->size == 0) {
        if (num_garbage == 0) {
            failures++;
            ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::delete_clause1",
                   "Incorrect num_garbage in Checker.delete_clause1(): num_garbage=<%zd>", std::size_t(num_garbage));
            return false;
        }
        CheckerClause::destroy(c);
        num_garbage--;
        return true;
    }
    if (c->size == 1 || num_clauses == 0) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::delete_clause1",
               "Incorrect CheckerClause size (c_size) in Checker.delete_clause1(): c_size=<%d>, num_clauses=<%zd>",
               int(c->size), std::size_t(num_clauses));
        return false;
    }
    CheckerClause::destroy(c);
    num_clauses--;
    return true;
}

void Checker::error(const char* fn, const char* fmt) {
    failures++;
    raw_clause shown = unsimplified;
    shown.id = std::int32_t(current_id);
    ZK_LOG(level_type::error, category_type::cdst, fn, fmt,
           shown.log_text(log_sorted).c_str());
}

bool Checker::enlarge_vars(std::int64_t idx) {
    if (idx <= 0 || idx > INT32_MAX) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::enlarge_vars", "Error: incorrect index(%zd) in enlarge_vars() != 0",
               std::size_t(idx));
        return false;
    }
    std::int64_t n = size_vars ? 2 * size_vars : 2;
    while (idx >= n) n *= 2;
    std::vector<signed char> nv(std::size_t(2 * n), 0);
    for (std::int64_t l = -size_vars + 1; l < size_vars; l++) nv[std::size_t(n + l)] = vals[std::size_t(size_vars + l)];
    vals.swap(nv);
    watchers.resize(std::size_t(2 * n));
    marks.resize(std::size_t(2 * n), 0);
    if (idx >= n) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::enlarge_vars", "Error: idx(%zd) >= new_size_vars(%zd)", std::size_t(idx),
               std::size_t(n));
        return false;
    }
    size_vars = n;
    return true;
}

void Checker::import(const raw_clause& c) {
    unsimplified.lits.clear();
    simplified.lits.clear();
    current_id = std::uint32_t(c.id);
    for (std::int32_t l : c.lits) {
        if (l == 0 || l == INT32_MIN) {
            failures++;
            ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::import_literal", "Incorrect lit(%d) in import_literal()", l);
            continue;
        }
        if (std::abs(l) >= size_vars && !enlarge_vars(std::abs(l))) continue;
        unsimplified.lits.push_back(l);
        simplified.lits.push_back(l);
    }
}

std::uint64_t Checker::reduce_hash(std::uint64_t hash, std::uint64_t size) {
    if (size == 0) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::reduce_hash", "Incorrect size(%zd) in reduce_hash()", std::size_t(size));
        return 0;
    }
    if (size < (std::uint64_t(1) << 32)) {
        for (unsigned s = 32; s >= 1; s /= 2) {
            hash ^= hash >> s;
            if (s == 1 || size >= (std::uint64_t(1) << (s / 2))) break;
        }
    }
    const std::uint64_t res = hash & (size - 1);
    if (res >= size) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::reduce_hash", "Incorrect res hash(%zd) >= size(%zd) in reduce_hash()",
               std::size_t(res), std::size_t(size));
        return 0;
    }
    return res;
}

bool Checker::enlarge_clauses() {
    if (num_clauses != clauses.size()) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::enlarge_clauses", "Error: num_clauses(%zd) != size_clauses(%zd)",
               std::size_t(num_clauses), clauses.size());
        return false;
    }
    std::vector<CheckerClause*> bigger(clauses.empty() ? 2 : 2 * clauses.size(), nullptr);
    for (CheckerClause* b : clauses)
        while (b) {
            CheckerClause* n = b->next;
            CheckerClause*& head = bigger[reduce_hash(b->hash, bigger.size())];
            b->next = head;
            head = b;
            b = n;
        }
    clauses.swap(bigger);
    return true;
}

// Sorts by variable (negative first) and drops duplicates; false literals stay.
// True when the clause is tautological or satisfied at the root.
bool Checker::simplify_clause() {
    auto& v = simplified.lits;
    std::sort(v.begin(), v.end(), [](int a, int b) {
        const int x = std::abs(a), y = std::abs(b);
        return x < y || (x == y && a < b);
    });
    std::size_t j = 0;
    int prev = 0;
    for (std::size_t i = 0; i < v.size(); i++) {
        const int l = v[i];
        if (l == prev) continue;
        if (l == -prev) return true;
        if (val(l) > 0) return true;
        prev = l;
        v[j++] = l;
    }
    v.resize(j);
    return false;
}

void Checker::assign(int l) {
    if (const signed char v = val(l)) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::assign", "Error in assign(): lit=<%d>, val=<%d>", l, int(v));
        return;
    }
    vals[std::size_t(size_vars + l)] = 1;
    vals[std::size_t(size_vars - l)] = -1;
    trail.push_back(l);
}

bool Checker::backtrack(std::size_t p) {
    if (p > trail.size()) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::backtrack", "previously_propagated(%d) > trail_size(%zd)", int(p),
               trail.size());
        return false;
    }
    while (trail.size() > p) {
        const int l = trail.back();
        trail.pop_back();
        vals[std::size_t(size_vars + l)] = 0;
        vals[std::size_t(size_vars - l)] = 0;
    }
    next_to_propagate = p;
    return true;
}

// Pre: trail propagated up to next_to_propagate. Post: fixpoint or conflict
// (false); watch lists compacted in place.
bool Checker::propagate() {
    bool ok = true;
    while (ok && next_to_propagate < trail.size()) {
        const int lit = trail[next_to_propagate++];
        propagations++;
        const int f = -lit;
        auto& ws = watchers_of(f);
        CheckerWatch* const begin = ws.data();
        CheckerWatch* const end = begin + ws.size();
        CheckerWatch* i = begin;
        CheckerWatch* j = begin;
        while (i != end) {
            // the walk mostly waits for clause records: start fetching the
            // one a few entries ahead
            if (end - i > k_prefetch_distance) {
                const CheckerWatch& ahead = i[k_prefetch_distance];
                if (ahead.size != 2) __builtin_prefetch(ahead.clause);
            }
            const CheckerWatch w = *j++ = *i++;
            const signed char bv = value(w.blit);
            if (bv > 0) continue;
            if (w.size == 2) {
                if (bv < 0) {
                    ok = false;
                    break;
                }
                assign(w.blit);
                continue;
            }
            CheckerClause* c = w.clause;
            if (c->size == 0) {
                j--;
                continue;
            }
            int* l = c->lits();
            const int other = l[0] ^ l[1] ^ f;
            const signed char ov = value(other);
            if (ov > 0) {
                j[-1].blit = other;
                continue;
            }
            l[0] = other;
            l[1] = f;
            std::uint32_t k = 2;
            const std::uint32_t n = c->size;
            while (k < n && value(l[k]) < 0) k++;
            if (k < n) {
                const int r = l[k];
                // r is not false, f is: r's list is not the one walked
                watchers[proof_index(r)].push_back(CheckerWatch{f, w.size, c});
                std::swap(l[1], l[k]);
                j--;
            } else if (ov == 0) {
                assign(other);
            } else {
                ok = false;
                break;
            }
        }
        if (j != i) {
            while (i != end) *j++ = *i++;
            ws.resize(std::size_t(j - begin));
        }
    }
    return ok;
}

CheckerClause* Checker::new_clause() {
    const std::size_t n = simplified.lits.size();
    if (n < 2 || n > 0xFFFFFFFFu) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::new_clause", "Incorrect simplified_size in Checker.new_clause(): <%zd>", n);
        return nullptr;
    }
    CheckerClause* c = CheckerClause::create(simplified.lits.data(), std::uint32_t(n));
    c->hash = last_hash;
    num_clauses++;
    int* l = c->lits();
    for (std::size_t i = 0; i < 2; i++)
        if (val(l[i]))
            for (std::size_t k = i + 1; k < n; k++)
                if (!val(l[k])) {
                    std::swap(l[i], l[k]);
                    break;
                }
    if (!val(l[0]) && !val(l[1])) {
        watchers_of(l[0]).push_back(CheckerWatch{l[1], c->size, c});
        watchers_of(l[1]).push_back(CheckerWatch{l[0], c->size, c});
    } else {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::new_clause",
               "Incorrect vals in Checker.new_clause(): lit0=<%d>, lit1=<%d>, val0=<%d>, val1=<%d>", l[0], l[1],
               int(val(l[0])), int(val(l[1])));
    }
    return c;
}

void Checker::insert_clause() {
    insertions++;
    if (num_clauses == clauses.size()) enlarge_clauses();
    last_hash = std::uint64_t(current_id) * nonces[current_id & 3];
    CheckerClause* c = new_clause();
    if (!c) return;
    CheckerClause*& head = clauses[reduce_hash(last_hash, clauses.size())];
    c->next = head;
    head = c;
}

void Checker::add_simplified_clause() {
    std::size_t open = 0;
    int unit = 0;
    for (int l : simplified.lits)
        if (val(l) >= 0) open++, unit = l;
    if (open == 0) {
        inconsistent = true;
    } else if (open == 1) {
        assign(unit);
        units++;
        if (!propagate()) inconsistent = true;
    } else {
        insert_clause();
    }
}

bool Checker::add_original_clause(const raw_clause& c) {
    if (inconsistent) return false;
    checking_scope timing(internal);
    added++, original++;
    import(c);
    if (!simplify_clause()) add_simplified_clause();
    unsimplified.lits.clear();
    simplified.lits.clear();
    return true;
}

bool Checker::add_derived_clause(const raw_clause& c) {
    if (inconsistent) return false;
    checking_scope timing(internal);
    added++, derived++;
    import(c);
    if (!simplify_clause()) {
        checks++;
        // between events the trail is propagated: its length is the position
        const std::size_t p = next_to_propagate;
        for (int l : simplified.lits)
            if (val(-l) <= 0) {
                assumptions++;
                assign(-l);
            }
        const bool ok = propagate();
        backtrack(p);
        if (ok) error("cdst::Checker::add_derived_clause", "Failed to check derived clause: %s");
        else add_simplified_clause();
    }
    unsimplified.lits.clear();
    simplified.lits.clear();
    return true;
}

CheckerClause** Checker::find_clause() {
    searches++;
    last_hash = std::uint64_t(current_id) * nonces[current_id & 3];
    if (clauses.empty()) return nullptr;
    for (int l : simplified.lits) mark(l) = 1;
    CheckerClause** link = &clauses[reduce_hash(last_hash, clauses.size())];
    while (*link) {
        CheckerClause* c = *link;
        bool all = c->hash == last_hash && c->size == simplified.lits.size();
        for (std::uint32_t k = 0; all && k < c->size; k++) all = mark(c->lits()[k]) != 0;
        if (all) break;
        collisions++;
        link = &c->next;
    }
    for (int l : simplified.lits) mark(l) = 0;
    return link;
}

bool Checker::delete_clause(const raw_clause& c) {
    if (inconsistent) return false;
    checking_scope timing(internal);
    deleted++;
    import(c);
    if (!simplify_clause()) {
        CheckerClause** link = find_clause();
        if (link && *link) {
            CheckerClause* d = *link;
            *link = d->next;
            d->size = 0;
            d->next = garbage;
            garbage = d;
            num_garbage++, num_clauses--;
            if (double(num_garbage) > 0.5 * double(std::max<std::uint64_t>(clauses.size(), std::uint64_t(size_vars))))
                collect_garbage_clauses();
        } else {
            error("cdst::Checker::delete_clause", "Deleted clause not in proof: %s");
        }
    }
    unsimplified.lits.clear();
    simplified.lits.clear();
    return true;
}

void Checker::collect_garbage_clauses() {
    collections++;
    for (CheckerClause*& head : clauses) {
        CheckerClause** link = &head;
        while (*link) {
            CheckerClause* c = *link;
            const bool sat = std::any_of(c->lits(), c->lits() + c->size, [&](int k) { return val(k) > 0; });
            if (sat) {
                *link = c->next;
                c->size = 0;
                c->next = garbage;
                garbage = c;
                num_garbage++, num_clauses--;
            } else {
                link = &c->next;
            }
        }
    }
    for (auto& ws : watchers)
        ws.erase(std::remove_if(ws.begin(), ws.end(), [](const CheckerWatch& w) { return w.clause->size == 0; }),
                 ws.end());
    while (garbage) {
        CheckerClause* n = garbage->next;
        if (!delete_clause1(garbage)) CheckerClause::destroy(garbage);
        garbage = n;
    }
    if (num_garbage != 0) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::Checker::collect_garbage_clauses", "Error: num_garbage(%d) != 0", int(num_garbage));
    }
    garbage = nullptr;
}

void Checker::print_stats(cd_solver& solver) const {
    if (!added && !deleted) return;
    auto ratio = [](double x, double y) { return y ? x / y : 0.0; };
    const double all = double(added);
    solver.section("checker statistics");
    const char* fn = "cdst::Checker::print_stats";
    ZK_LOG(level_type::info, category_type::cdst, fn, "checks:          %15zd", std::size_t(checks));
    ZK_LOG(level_type::info, category_type::cdst, fn, "assumptions:     %15zd   %10.2f    per check", std::size_t(assumptions),
           ratio(double(assumptions), double(checks)));
    ZK_LOG(level_type::info, category_type::cdst, fn, "propagations:    %15zd   %10.2f    per check", std::size_t(propagations),
           ratio(double(propagations), double(checks)));
    ZK_LOG(level_type::info, category_type::cdst, fn, "original:        %15zd   %10.2f %%  of all clauses", std::size_t(original),
           ratio(100.0 * double(original), all));
    ZK_LOG(level_type::info, category_type::cdst, fn, "derived:         %15zd   %10.2f %%  of all clauses", std::size_t(derived),
           ratio(100.0 * double(derived), all));
    ZK_LOG(level_type::info, category_type::cdst, fn, "deleted:         %15zd   %10.2f %%  of all clauses", std::size_t(deleted),
           ratio(100.0 * double(deleted), all));
    ZK_LOG(level_type::info, category_type::cdst, fn, "insertions:      %15zd   %10.2f %%  of all clauses", std::size_t(insertions),
           ratio(100.0 * double(insertions), all));
    ZK_LOG(level_type::info, category_type::cdst, fn, "collections:     %15zd   %10.2f    deleted per collection",
           std::size_t(collections), ratio(double(deleted), double(collections)));
    ZK_LOG(level_type::info, category_type::cdst, fn, "collisions:      %15zd   %10.2f    per search", std::size_t(collisions),
           ratio(double(collisions), double(searches)));
    ZK_LOG(level_type::info, category_type::cdst, fn, "searches:        %15zd", std::size_t(searches));
    ZK_LOG(level_type::info, category_type::cdst, fn, "units:           %15zd", std::size_t(units));
}

}  // namespace cdst

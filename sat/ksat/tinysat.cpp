// The small CDCL solver used by definition extraction and SAT sweeping.
#include "sat/ksat/tinysat.h"

#include <algorithm>

namespace kis {

namespace {
constexpr std::uint32_t none = ~0u;
}

void tinysat::clear() {
    for (std::uint32_t v : owner_var) local_of[v] = 0;
    owner_var.clear();
    clauses.clear();
    watches.clear();
    occurs.clear();
    vals.clear();
    level.clear();
    reason.clear();
    phase.clear();
    seen.clear();
    trail.clear();
    order.clear();
    frames.clear();
    assumptions.clear();
    failed_set.clear();
    final_clauses.clear();
    originals = 0;
    qhead = 0;
    empty_clause = false;
    empty_index = none;
    last_conflict = none;
    ticks = 0;
    ticks_limit = ~0ull;
    status = 0;
    generator = seed_count++;
}

std::uint32_t tinysat::local_literal(std::uint32_t owner_lit) {
    const std::uint32_t ov = owner_lit >> 1;
    if (ov >= local_of.size()) local_of.resize(ov + 1, 0);
    std::uint32_t lv = local_of[ov];
    if (lv == 0) {
        lv = static_cast<std::uint32_t>(owner_var.size()) + 1;
        local_of[ov] = lv;
        owner_var.push_back(ov);
        watches.emplace_back();
        watches.emplace_back();
        vals.push_back(0);
        vals.push_back(0);
        level.push_back(0);
        reason.push_back(none);
        phase.push_back(-1);
        seen.push_back(0);
        order.push_back(lv - 1);
    }
    return 2 * (lv - 1) + (owner_lit & 1u);
}

void tinysat::add_clause(std::uint32_t id, std::uint32_t n, const std::uint32_t* lits, std::uint32_t except) {
    status = 0;
    scratch.clear();
    bool tautology = false;
    for (std::uint32_t i = 0; i < n && !tautology; ++i) {
        if (lits[i] == except) continue;
        const std::uint32_t l = local_literal(lits[i]);
        bool dup = false;
        for (std::uint32_t x : scratch) {
            if (x == l) dup = true;
            if (x == (l ^ 1u)) tautology = true;
        }
        if (!dup) scratch.push_back(l);
    }
    if (tautology) return;
    tclause c;
    c.id = id;
    c.lits = scratch;
    clauses.push_back(std::move(c));
    ++originals;
    const std::uint32_t ci = static_cast<std::uint32_t>(clauses.size() - 1);
    if (scratch.empty()) {
        empty_clause = true;
        if (empty_index == none) empty_index = ci;
    } else if (scratch.size() >= 2) {
        attach(ci);
    }
}

void tinysat::attach(std::uint32_t ci) {
    const tclause& c = clauses[ci];
    watches[c.lits[0]].push_back(ci);
    watches[c.lits[1]].push_back(ci);
}

void tinysat::assume(std::uint32_t lit) {
    status = 0;
    assumptions.push_back(local_literal(lit));
}

void tinysat::assign(std::uint32_t lit, std::uint32_t why) {
    const std::uint32_t v = lit >> 1;
    vals[lit] = 1;
    vals[lit ^ 1u] = -1;
    level[v] = current_level();
    reason[v] = why;
    trail.push_back(lit);
}

void tinysat::backtrack(std::uint32_t lvl) {
    if (current_level() <= lvl) return;
    const std::uint32_t from = frames[lvl];
    for (std::size_t i = trail.size(); i-- > from;) {
        const std::uint32_t lit = trail[i];
        phase[lit >> 1] = (lit & 1u) ? -1 : 1;
        vals[lit] = vals[lit ^ 1u] = 0;
        reason[lit >> 1] = none;
    }
    trail.resize(from);
    frames.resize(lvl);
    qhead = std::min<std::uint32_t>(qhead, from);
}

std::uint32_t tinysat::propagate() {
    while (qhead < trail.size()) {
        const std::uint32_t lit = trail[qhead++];
        const std::uint32_t f = lit ^ 1u;
        std::vector<std::uint32_t>& ws = watches[f];
        ++propagations;
        ticks += 1 + ws.size() / 8;
        std::size_t i = 0, j = 0;
        const std::size_t n = ws.size();
        while (i < n) {
            const std::uint32_t ci = ws[i++];
            tclause& c = clauses[ci];
            std::uint32_t* ls = c.lits.data();
            if (ls[0] == f) std::swap(ls[0], ls[1]);
            if (vals[ls[0]] > 0) {
                ws[j++] = ci;
                continue;
            }
            ++ticks;
            bool moved = false;
            const std::size_t sz = c.lits.size();
            for (std::size_t k = 2; k < sz; ++k) {
                if (vals[ls[k]] >= 0) {
                    std::swap(ls[1], ls[k]);
                    watches[ls[1]].push_back(ci);
                    moved = true;
                    break;
                }
            }
            if (moved) continue;
            ws[j++] = ci;
            if (vals[ls[0]] < 0) {
                while (i < n) ws[j++] = ws[i++];
                ws.resize(j);
                return ci;
            }
            assign(ls[0], ci);
        }
        ws.resize(j);
    }
    return none;
}

void tinysat::add_zero_reasons(std::uint32_t var, std::vector<std::uint32_t>& ante) {
    // Depth-first over the level-0 implication graph; seen bit 2 marks visits.
    std::vector<std::uint32_t> stack{var};
    while (!stack.empty()) {
        const std::uint32_t v = stack.back();
        stack.pop_back();
        if (seen[v] & 2) continue;
        seen[v] |= 2;
        scratch.push_back(v);
        const std::uint32_t r = reason[v];
        if (r == none) continue;
        ante.push_back(r);
        for (std::uint32_t l : clauses[r].lits)
            if ((l >> 1) != v) stack.push_back(l >> 1);
    }
}

void tinysat::analyze(std::uint32_t confl, std::vector<std::uint32_t>& learnt, std::uint32_t& back,
                      std::vector<std::uint32_t>& ante) {
    learnt.clear();
    learnt.push_back(none);
    scratch.clear();
    std::uint32_t counter = 0, p = none;
    std::size_t idx = trail.size();
    const std::uint32_t cur = current_level();
    std::vector<std::uint32_t> zero;
    for (;;) {
        if (track) ante.push_back(confl);
        for (std::uint32_t q : clauses[confl].lits) {
            if (p != none && q == p) continue;
            const std::uint32_t v = q >> 1;
            if (seen[v] & 1) continue;
            if (level[v] == 0) {
                if (track) zero.push_back(v);
                continue;
            }
            seen[v] |= 1;
            if (level[v] == cur)
                ++counter;
            else
                learnt.push_back(q);
        }
        while (!(seen[trail[idx - 1] >> 1] & 1)) --idx;
        p = trail[--idx];
        confl = reason[p >> 1];
        seen[p >> 1] &= static_cast<std::uint8_t>(~1u);
        if (--counter == 0) break;
    }
    learnt[0] = p ^ 1u;
    back = 0;
    std::size_t maxi = 1;
    for (std::size_t i = 1; i < learnt.size(); ++i) {
        seen[learnt[i] >> 1] &= static_cast<std::uint8_t>(~1u);
        if (level[learnt[i] >> 1] > back) {
            back = level[learnt[i] >> 1];
            maxi = i;
        }
    }
    if (learnt.size() > 1) std::swap(learnt[1], learnt[maxi]);
    if (track) {
        scratch.clear();
        for (std::uint32_t v : zero) add_zero_reasons(v, ante);
        for (std::uint32_t v : scratch) seen[v] &= static_cast<std::uint8_t>(~2u);
        scratch.clear();
    }
}

void tinysat::analyze_final(std::uint32_t confl, std::uint32_t failed_lit) {
    // Collects the clauses and assumptions behind a conflict (confl) or
    // behind the falsified assumption failed_lit.
    final_clauses.clear();
    failed_set.clear();
    std::vector<std::uint32_t> marked;
    auto mark = [&](std::uint32_t v) {
        if (!(seen[v] & 1)) {
            seen[v] |= 1;
            marked.push_back(v);
        }
    };
    if (confl != none) {
        final_clauses.push_back(confl);
        for (std::uint32_t l : clauses[confl].lits) mark(l >> 1);
    } else {
        failed_set.push_back(failed_lit);
        mark(failed_lit >> 1);
    }
    for (std::size_t i = trail.size(); i-- > 0;) {
        const std::uint32_t v = trail[i] >> 1;
        if (!(seen[v] & 1)) continue;
        const std::uint32_t r = reason[v];
        if (r == none) {
            failed_set.push_back(trail[i]);
            continue;
        }
        final_clauses.push_back(r);
        for (std::uint32_t l : clauses[r].lits) mark(l >> 1);
    }
    for (std::uint32_t v : marked) seen[v] &= static_cast<std::uint8_t>(~1u);
}

int tinysat::solve() {
    status = search();
    return status;
}

std::uint64_t tinysat::next_random() {
    generator = generator * 6364136223846793005ull + 1442695040888963407ull;
    return generator;
}

void tinysat::randomize_phases() {
    const std::size_t n = phase.size();
    std::size_t v = 0;
    while (v < n) {
        const std::uint64_t r = next_random();
        for (unsigned b = 0; b < 64 && v < n; ++b, ++v) phase[v] = ((r >> b) & 1u) ? -1 : 1;
    }
}

int tinysat::search() {
    backtrack(0);
    trail.clear();
    qhead = 0;
    for (std::size_t i = 0; i < vals.size(); ++i) vals[i] = 0;
    for (std::size_t v = 0; v < reason.size(); ++v) reason[v] = none;
    failed_set.clear();
    final_clauses.clear();
    std::vector<std::uint32_t> local_assumptions;
    local_assumptions.swap(assumptions);
    if (empty_clause) {
        final_clauses.push_back(empty_index);
        return unsat;
    }
    // Unit clauses (original and learned) at level 0.
    for (std::uint32_t ci = 0; ci < clauses.size(); ++ci) {
        const tclause& c = clauses[ci];
        if (c.lits.size() != 1) continue;
        const std::uint32_t l = c.lits[0];
        if (vals[l] > 0) continue;
        if (vals[l] < 0) {
            analyze_final(ci, none);
            return unsat;
        }
        assign(l, ci);
    }
    std::vector<std::uint32_t> learnt, ante;
    for (;;) {
        if (ticks > ticks_limit || (terminate && terminate->load(std::memory_order_relaxed))) {
            backtrack(0);
            return unknown;
        }
        const std::uint32_t confl = propagate();
        if (confl != none) {
            ++conflicts;
            if (current_level() == 0) {
                analyze_final(confl, none);
                return unsat;
            }
            std::uint32_t back = 0;
            ante.clear();
            analyze(confl, learnt, back, ante);
            backtrack(back);
            tclause c;
            c.learned = true;
            c.id = none;
            c.lits = learnt;
            if (track) {
                std::sort(ante.begin(), ante.end());
                ante.erase(std::unique(ante.begin(), ante.end()), ante.end());
                c.antecedents = ante;
            }
            clauses.push_back(std::move(c));
            const std::uint32_t ci = static_cast<std::uint32_t>(clauses.size() - 1);
            if (learnt.size() >= 2) attach(ci);
            assign(learnt[0], ci);
            continue;
        }
        // Next decision: the pending assumptions first.
        std::uint32_t next = none;
        while (current_level() < local_assumptions.size()) {
            const std::uint32_t a = local_assumptions[current_level()];
            if (vals[a] > 0) {
                frames.push_back(static_cast<std::uint32_t>(trail.size()));  // dummy level
            } else if (vals[a] < 0) {
                analyze_final(none, a);
                assumptions.clear();
                return unsat;
            } else {
                next = a;
                break;
            }
        }
        if (next == none) {
            for (std::uint32_t v : order)
                if (vals[2 * v] == 0) {
                    next = 2 * v + (phase[v] > 0 ? 0u : 1u);
                    break;
                }
            if (next == none) {
                for (std::size_t v = 0; v < phase.size(); ++v)
                    if (vals[2 * v] != 0) phase[v] = vals[2 * v];
                assumptions.swap(local_assumptions);
                assumptions.clear();
                return sat;
            }
        }
        ++decisions;
        frames.push_back(static_cast<std::uint32_t>(trail.size()));
        assign(next, none);
    }
}

int tinysat::value(std::uint32_t lit) const {
    const std::uint32_t ov = lit >> 1;
    if (ov >= local_of.size() || local_of[ov] == 0) return 0;
    const std::uint32_t l = 2 * (local_of[ov] - 1) + (lit & 1u);
    return vals[l];
}

bool tinysat::flip(std::uint32_t lit) {
    const std::uint32_t ov = lit >> 1;
    if (ov >= local_of.size() || local_of[ov] == 0) return false;
    const std::uint32_t v = local_of[ov] - 1;
    if (occurs.size() != watches.size()) {
        occurs.assign(watches.size(), {});
        for (std::uint32_t ci = 0; ci < clauses.size(); ++ci)
            if (!clauses[ci].learned)
                for (std::uint32_t l : clauses[ci].lits) occurs[l].push_back(ci);
    }
    const std::uint32_t t = vals[2 * v] > 0 ? 2 * v : 2 * v + 1;  // the true literal
    if (vals[t] <= 0) return false;
    for (std::uint32_t ci : occurs[t]) {
        ++ticks;
        bool other = false;
        for (std::uint32_t l : clauses[ci].lits)
            if (l != t && vals[l] > 0) {
                other = true;
                break;
            }
        if (!other) return false;
    }
    vals[t] = -1;
    vals[t ^ 1u] = 1;
    phase[v] = static_cast<std::int8_t>(-phase[v]);
    return true;
}

bool tinysat::failed(std::uint32_t lit) const {
    const std::uint32_t ov = lit >> 1;
    if (ov >= local_of.size() || local_of[ov] == 0) return false;
    const std::uint32_t l = 2 * (local_of[ov] - 1) + (lit & 1u);
    for (std::uint32_t x : failed_set)
        if (x == l) return true;
    return false;
}

void tinysat::extract_core() {
    for (tclause& c : clauses) c.core = false;
    std::vector<std::uint32_t> stack(final_clauses.begin(), final_clauses.end());
    while (!stack.empty()) {
        const std::uint32_t ci = stack.back();
        stack.pop_back();
        if (ci >= clauses.size() || clauses[ci].core) continue;
        clauses[ci].core = true;
        for (std::uint32_t a : clauses[ci].antecedents) stack.push_back(a);
    }
}

void tinysat::reduce_to_core() {
    std::vector<tclause> kept;
    for (tclause& c : clauses)
        if (c.core && !c.learned) {
            c.core = false;
            kept.push_back(std::move(c));
        }
    clauses.swap(kept);
    originals = static_cast<std::uint32_t>(clauses.size());
    for (auto& w : watches) w.clear();
    occurs.clear();
    empty_clause = false;
    empty_index = none;
    for (std::uint32_t ci = 0; ci < clauses.size(); ++ci) {
        if (clauses[ci].lits.size() >= 2)
            attach(ci);
        else if (clauses[ci].lits.empty() && !empty_clause) {
            empty_clause = true;
            empty_index = ci;
        }
    }
}

void tinysat::shuffle(std::uint64_t seed) {
    std::uint64_t r = seed * 6364136223846793005ull + 1442695040888963407ull;
    for (std::size_t i = order.size(); i > 1; --i) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(order[i - 1], order[(r >> 33) % i]);
    }
    for (std::size_t v = 0; v < phase.size(); ++v) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        phase[v] = (r >> 63) ? 1 : -1;
    }
}

void tinysat::visit_core_ids(i_core_id_visitor& v) const {
    for (const tclause& c : clauses)
        if (c.core && !c.learned) v.on_core_id(c.id);
}

void tinysat::visit_core_clauses(i_lemma_extractor& e) const {
    std::vector<std::uint32_t> lits;
    for (const tclause& c : clauses) {
        if (!c.core) continue;
        lits.clear();
        for (std::uint32_t l : c.lits) lits.push_back(2 * owner_var[l >> 1] + (l & 1u));
        e.on_lemma(c.learned, static_cast<std::uint32_t>(lits.size()), lits.data());
    }
    e.on_lemma(true, 0, nullptr);
}

}  // namespace kis

// SAT sweeping: one variable at a time, the clauses within a few steps of it
// (its environment) go to tinysat. Literals true in every model of the
// environment are backbones and become root units; literals equal in every
// model are equivalent, recorded as two binary clauses and substituted. The
// clauses of tinysat's cores justify each result in the proof and the
// internal checker. A schedule of variables survives between sweeps.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"
#include "sat/ksat/tinysat.h"

namespace kis {

double percent(std::uint64_t a, std::uint64_t b);

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
constexpr category_type kCat = category_type::ksat;
constexpr std::uint32_t none = sweeper_t::none;
constexpr int sat = static_cast<int>(zk::result_status::sat), unsat = static_cast<int>(zk::result_status::unsat);
// The checker and proof calls read literals as unaligned words, as they are stored in a clause.
// The cast views a plain array that way without copying, so the result lasts only as long as the
// array's storage stays put.
const unaligned_u32* as_lits(const std::uint32_t* p) { return reinterpret_cast<const unaligned_u32*>(p); }
}  // namespace

// ---- life cycle -----------------------------------------------------------------------------

void sweeper_t::init(ksat_solver& s) {
    solver = &s;
    tinysat = s.tiny;
    // From check level 2 on, clauses derived from cores are checked; below that, checker_derived
    // only has them recorded.
    check_derived = s.opt.check_level > 1;
    encoded = 0;
    save_index = 0;
    // Depth 0 means outside the current environment. Inside it the entry is the distance plus one,
    // so the swept variable itself holds 1.
    depths.assign(s.vars, 0);
    prev.assign(s.vars, none);
    next.assign(s.vars, none);
    // Indexed by literal: 2v is variable v, 2v + 1 its negation. A literal that maps to itself is
    // a representative, which is what ends the walk in representative().
    reprs.resize(2ull * s.vars);
    for (std::uint32_t l = 0; l < reprs.size(); ++l) reprs[l] = l;
    first = last = none;
    vars.clear();
    clause_refs.clear();
    clause_buffer.clear();
    backbone.clear();
    partition.clear();
    cores[0].clear();
    cores[1].clear();
}

// The merged variables, still active but with literal 2v pointing elsewhere, are counted first
// because the swaps below free reprs. A second call finds solver null and returns 0.
std::uint32_t sweeper_t::release() {
    if (solver == nullptr || !tinysat) return 0;
    std::uint32_t merged = 0;
    for (std::uint32_t v = 0; v < solver->vars && 2ull * v < reprs.size(); ++v)
        if ((solver->flags[v] & vflag::active) && reprs[2 * v] != 2 * v) ++merged;
    for (auto* vec : {&depths, &reprs, &prev, &next, &vars, &clause_refs, &clause_buffer, &backbone, &partition,
                      &cores[0], &cores[1], &scratch})
        std::vector<std::uint32_t>().swap(*vec);
    tinysat.reset();
    solver = nullptr;
    return merged;
}

bool ksat_solver::init_sweeper(sweeper_t& sweeper) {
    tiny = tinysat::tinysat_create(*this);
    // This exit comes before the watch lists are touched, so ksat_sweep can return without
    // rebuilding anything.
    if (!tiny) return false;
    tiny->enable_antecedent_tracking();
    sweeper.init(*this);
    // The environment search and substitute_literal need to reach a clause from whichever literal
    // they hold, so watches give way to occurrence lists here. ksat_sweep turns them back into
    // watches at its end.
    ksat_flush_large_watches();
    watching = false;
    connect_occurrences();
    const std::uint64_t completed = stats.get(stat_id::sweep_completed);
    // Both size limits double with each completed sweep until they meet their caps: a base of 100
    // is 800 after three. Stopping the shift at 32 keeps a non-negative int base within 64 bits.
    const unsigned shift = static_cast<unsigned>(std::min<std::uint64_t>(completed, 32));
    auto scaled = [&](zk::store::param base, zk::store::param cap) {
        const std::uint64_t b = static_cast<std::uint64_t>(p_int(base)) << shift;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(p_int(cap)), b));
    };
    sweeper.variable_limit = scaled(pid::sweep_vars, pid::sweep_max_vars);
    sweeper.clause_limit = scaled(pid::sweep_clauses, pid::sweep_max_clauses);
    // Depth grows by one step per completed sweep, not by doubling, since an environment can widen
    // quickly with each further step.
    sweeper.depth_limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(p_int(pid::sweep_max_depth)), static_cast<std::uint64_t>(p_int(pid::sweep_depth)) + completed));
    // This limit is compared with the running total of tinysat ticks, so it is a point on that
    // counter and not a budget counted from zero.
    sweeper.ticks_limit =
        compute_effort_limit(pid::sweep_effort, stat_id::tinysat_ticks, 10ull * active + 10);
    sweeper.set_tinysat_ticks_limit();
    return true;
}

// ---- ticks ----------------------------------------------------------------------------------

std::uint64_t sweeper_t::ticks() const { return solver->stats.get(stat_id::tinysat_ticks); }

// tinysat stops deciding once the solver's tinysat ticks reach the sweep's
// limit (at once when they already have).
void sweeper_t::set_tinysat_ticks_limit() {
    const std::uint64_t t = ticks();
    tinysat->ticks_limit = ticks_limit > t ? ticks_limit : t;
}

// ---- schedule -------------------------------------------------------------------------------

void sweeper_t::push_back(std::uint32_t v) {
    // The sweep takes variables from this end, so whatever is pushed here is swept next. The
    // variable must not be in the list already, as its old links are overwritten.
    prev[v] = last;
    next[v] = none;
    if (last == none)
        first = v;
    else
        next[last] = v;
    last = v;
}

void sweeper_t::push_front(std::uint32_t v) {
    next[v] = first;
    prev[v] = none;
    if (first == none)
        last = v;
    else
        prev[first] = v;
    first = v;
}

// The variable must be in the list. With both links none it is taken for the sole member, so an
// unlisted one would set first and last to none and lose the whole list.
void sweeper_t::unlink(std::uint32_t v) {
    const std::uint32_t p = prev[v], n = next[v];
    if (p == none)
        first = n;
    else
        next[p] = n;
    if (n == none)
        last = p;
    else
        prev[n] = p;
    prev[v] = next[v] = none;
}

namespace {
std::uint32_t occurrences(const ksat_solver& s, std::uint32_t v) {
    return static_cast<std::uint32_t>(s.watches[2 * v].size + s.watches[2 * v + 1].size);
}
}  // namespace

// Leftovers of the previous sweep go to the back in their stored order and new candidates to the
// front. As variables are taken from the back, the leftovers are swept first, beginning with the
// last one stored.
std::uint32_t sweeper_t::schedule() {
    ksat_solver& s = *solver;
    std::uint32_t rescheduled = 0;
    for (std::uint32_t v : s.sweep_schedule) {
        // The stored schedule may be stale: a variable can have been eliminated or assigned since,
        // and the listed test keeps a repeated entry from being linked twice.
        if (v >= s.vars || !(s.flags[v] & vflag::active) || listed(v)) continue;
        if (occurrences(s, v) > clause_limit) continue;
        push_back(v);
        ++rescheduled;
    }
    s.sweep_schedule.clear();
    const std::uint32_t total = rescheduled + collect_candidates();
    std::uint32_t incomplete = 0;
    for (std::uint32_t v = first; v != none; v = next[v])
        if (s.flags[v] & vflag::sweep) ++incomplete;
    if (s.phase_messages())
        s.ksat_phase("sweep", stat_id::sweep,
                     zk::ring_format("scheduled %u variables (%u rescheduled %.0f%%, %u incomplete %.0f%%)", total,
                                     rescheduled, percent(rescheduled, total), incomplete, percent(incomplete, total))
                         .c_str());
    // The sweep flag marks variables still to be done in the current pass. If no listed variable
    // carries it, a new pass starts and the whole list is marked; ksat_sweep clears the mark as it
    // takes a variable, and unschedule looks for marks that remain.
    if (incomplete == 0)
        for (std::uint32_t v = first; v != none; v = next[v]) s.flags[v] |= vflag::sweep;
    return total;
}

std::uint32_t sweeper_t::collect_candidates() {
    ksat_solver& s = *solver;
    std::vector<sweep_candidate> cands;
    for (std::uint32_t v = 0; v < s.vars; ++v) {
        const std::uint8_t f = s.flags[v];
        if (!(f & vflag::active) || (f & vflag::sweep) || listed(v)) continue;
        const std::uint32_t occ = occurrences(s, v);
        if (occ <= clause_limit) cands.push_back({occ, v});
    }
    const std::size_t n = cands.size();
    if (n > 1) {
        // Stable radix sort on the occurrence count, a byte per pass; passes
        // whose byte is the same everywhere are skipped.
        auto* tmp = static_cast<sweep_candidate*>(ksat_malloc_bytes(n * sizeof(sweep_candidate)));
        // Without the temporary array the candidates stay in index order. That changes the order
        // of sweeping but not which variables are scheduled.
        if (tmp != nullptr) {
            sweep_candidate* a = cands.data();
            sweep_candidate* b = tmp;
            for (unsigned shift = 0; shift < 32; shift += 8) {
                std::size_t count[256] = {};
                for (std::size_t i = 0; i < n; ++i) ++count[(a[i].occurrences >> shift) & 255u];
                // If the first candidate's byte value accounts for all n candidates, this pass
                // would move nothing. With all counts below 256, the three upper passes end here.
                if (count[(a[0].occurrences >> shift) & 255u] == n) continue;
                std::size_t pos = 0;
                // Turns the counts into the first output slot of each byte value: counts 2, 0, 3
                // become 0, 2, 2. Filling the slots in input order is what keeps the sort stable
                // across passes.
                for (std::size_t& c : count) {
                    const std::size_t k = c;
                    c = pos;
                    pos += k;
                }
                for (std::size_t i = 0; i < n; ++i) b[count[(a[i].occurrences >> shift) & 255u]++] = a[i];
                std::swap(a, b);
            }
            // After an odd number of moving passes the sorted data lies in the temporary array and
            // must be copied back before that is freed.
            if (a != cands.data()) std::memcpy(cands.data(), a, n * sizeof(sweep_candidate));
            std::free(tmp);
        }
    }
    // Pushing to the front in ascending order leaves the rarest candidate nearest the back, so
    // cheap variables are swept before those with many occurrences.
    for (const sweep_candidate& c : cands) push_front(c.variable);
    return static_cast<std::uint32_t>(n);
}

void sweeper_t::unschedule(std::uint32_t swept, std::uint32_t scheduled) {
    ksat_solver& s = *solver;
    bool pending = false;
    // A listed variable that became inactive is not kept, but its mark still
    // leaves the pass incomplete.
    for (std::uint32_t v = first; v != none; v = next[v]) {
        if (s.flags[v] & vflag::sweep) pending = true;
        if (s.flags[v] & vflag::active) s.sweep_schedule.push_back(v);
    }
    if (s.sweep_schedule.empty() || !pending) s.stats.inc(stat_id::sweep_completed);
    if (s.phase_messages())
        s.ksat_phase("sweep", stat_id::sweep,
                     zk::ring_format("swept %u variables (%u remain %.0f%%)", swept,
                                     static_cast<unsigned>(s.sweep_schedule.size()),
                                     percent(s.sweep_schedule.size(), scheduled))
                         .c_str());
}

// ---- representatives and the environment ----------------------------------------------------

std::uint32_t sweeper_t::representative(std::uint32_t lit) {
    std::uint32_t r = lit;
    while (reprs[r] != r) r = reprs[r];
    while (reprs[lit] != r) {
        const std::uint32_t n = reprs[lit];
        reprs[lit] = r;
        reprs[lit ^ 1u] = r ^ 1u;
        lit = n;
    }
    return r;
}

// Only representatives join the environment. A merged literal may still occur in an encoded
// clause, but its variable is not expanded and does not become a candidate.
void sweeper_t::add_variable(std::uint32_t depth, std::uint32_t lit) {
    if (representative(lit) != lit) return;
    const std::uint32_t v = lit >> 1;
    if (depths[v] != 0) return;
    depths[v] = depth + 1;
    vars.push_back(v);
}

void sweeper_t::add_binary(std::uint32_t depth, std::uint32_t lit, std::uint32_t other) {
    if (representative(lit) != lit || representative(other) != other) return;
    if (solver->root_value(other) > 0) return;
    const std::uint32_t ov = other >> 1;
    // Suppose v has depth 1 and u depth 2. Their binary clause is encoded while v is expanded and
    // skipped here when u is. Between two variables of equal depth the test does not apply.
    if (depths[ov] != 0 && depths[ov] < depths[lit >> 1]) return;  // met from the other side already
    clause_buffer.push_back(lit);
    clause_buffer.push_back(other);
    encode_clause(depth);
}

void sweeper_t::add_large_clause(std::uint32_t depth, std::uint32_t ref) {
    ksat_solver& s = *solver;
    clause* c = s.ksat_unchecked_dereference_clause(ref);
    // A large clause is in the occurrence list of each of its literals. The environment bit stops
    // it from being encoded again when a second of its variables is expanded.
    if (c == nullptr || c->garbage() || (c->flags & clause::environment_bit)) return;
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t l = lits[i];
        const std::int8_t v = s.root_value(l);
        if (v > 0) {
            s.delete_clause(c);
            s.stats.add(stat_id::arena_garbage, s.clause_rounded(c));
            // Unassigned literals met before the true one are already in the shared buffer and
            // would otherwise leak into the next clause.
            clause_buffer.clear();
            return;
        }
        if (v == 0) clause_buffer.push_back(l);
    }
    // Remembered so that reset_environment can clear the bit again; a bit left set would hide the
    // clause from later environments.
    clause_refs.push_back(ref);
    c->set_flag(clause::environment_bit, true);
    encode_clause(depth);
}

// Takes the clause from clause_buffer and leaves that empty for the next one. Unseen variables are
// entered one step further out, which is how the environment grows.
void sweeper_t::encode_clause(std::uint32_t depth) {
    for (std::uint32_t l : clause_buffer) add_variable(depth, l);
    tinysat->add_original_clause(none, clause_buffer.size(), clause_buffer.data());
    clause_buffer.clear();
    ++encoded;
}

void sweeper_t::reset_environment() {
    tinysat->clear();
    tinysat->enable_antecedent_tracking();
    // Only the entries of this environment are reset, so the cost follows its size and not the
    // number of variables. It has to happen before vars is cleared.
    for (std::uint32_t v : vars) depths[v] = 0;
    vars.clear();
    ksat_solver& s = *solver;
    for (std::uint32_t ref : clause_refs)
        if (clause* c = s.ksat_unchecked_dereference_clause(ref)) c->set_flag(clause::environment_bit, false);
    clause_refs.clear();
    backbone.clear();
    partition.clear();
    encoded = 0;
    set_tinysat_ticks_limit();
}

// ---- tinysat calls --------------------------------------------------------------------------

void sweeper_t::add_assumption(std::uint32_t lit) { tinysat->add_assumption(lit); }

// Random phases for every variable tinysat has room for, 64 per number drawn
// from its generator, then one more number for the rest.
int sweeper_t::sweep_solve() {
    ksat_solver& s = *solver;
    kis::tinysat& t = *tinysat;
    std::uint8_t* ph = t.phases.data();
    const std::size_t n = t.phases.size();
    std::size_t v = 0;
    for (; v + 64 <= n; v += 64) {
        const std::uint64_t r = t.next_random();
        for (unsigned b = 0; b < 64; ++b) ph[v + b] = static_cast<std::uint8_t>((r >> b) & 1u);
    }
    if (v < n) {
        const std::uint64_t r = t.next_random();
        for (unsigned b = 0; v < n; ++v, ++b) ph[v] = static_cast<std::uint8_t>((r >> b) & 1u);
    }
    s.stats.inc(stat_id::sweep_solved);
    const int r = static_cast<int>(t.solve());
    if (r == sat)
        s.stats.inc(stat_id::sweep_sat);
    else if (r == unsat)
        s.stats.inc(stat_id::sweep_unsat);
    return r;
}

bool sweeper_t::try_flip(std::uint32_t lit) { return tinysat->try_flip(lit); }

// ---- cores ----------------------------------------------------------------------------------

// A core clause is saved unless the solver's root assignment satisfies it;
// an original clause only when at most one of its literals is unassigned
// (the others are the solver's clauses as they stand). The core's last
// clause refutes the environment or the assumptions of the call.
void sweeper_t::on_lemma(bool learned, std::uint64_t n, const std::uint32_t* lits) {
    ksat_solver& s = *solver;
    if (s.inconsistent) return;
    std::vector<std::uint32_t>& buf = cores[save_index];
    const std::size_t start = buf.size();
    std::uint32_t open = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint32_t l = lits[i];
        const std::int8_t v = s.root_value(l);
        // Take an original clause 2 5 9 with 9 false at the root: 5 is the second open literal, so
        // the clause is dropped. With 5 false as well it is saved, because it then yields the unit
        // 2. Learned clauses are kept however many literals are open.
        if (v > 0 || (v == 0 && !learned && ++open > 1)) {
            buf.resize(start);
            return;
        }
        buf.push_back(l);
    }
    buf.push_back(none);
}

// Must run before the next solve, while tinysat still holds the refutation. Clauses are appended,
// so the buffer has to be empty beforehand; callers see to that with delete_core or a plain clear.
void sweeper_t::save_core(unsigned k) {
    save_index = k;
    tinysat->extract_core();
    tinysat->visit_core_clauses(*this);
}

// Passes the saved clauses on in their stored order, since later ones may rest on earlier ones.
// The buffer is compacted in place to exactly the clauses that delete_core must withdraw. Root
// values are read afresh for each clause, so a unit found here already simplifies those after it.
void sweeper_t::add_core(unsigned k) {
    ksat_solver& s = *solver;
    if (s.inconsistent) return;
    if (k > 1) {
        ZK_LOG(level_type::error, kCat, "kis::sweeper_t::add_core", "Invalid core index (%d)", static_cast<int>(k));
        return;
    }
    std::vector<std::uint32_t>& buf = cores[k];
    std::size_t w = 0;
    for (std::size_t i = 0; i < buf.size();) {
        const std::size_t start = w;
        bool satisfied = false;
        for (; buf[i] != none; ++i) {
            const std::uint32_t l = buf[i];
            const std::int8_t v = s.root_value(l);
            if (v > 0) satisfied = true;
            if (v == 0 && !satisfied) buf[w++] = l;
        }
        ++i;
        if (satisfied) {
            w = start;
            continue;
        }
        const std::size_t size = w - start;
        // With all literals false at the root the clause is empty and the whole formula is
        // refuted. Nothing after this point needs justifying, so the buffer is simply emptied.
        if (size == 0) {
            if (check_derived) s.checker_add_empty_clause();
            if (s.proof_active()) s.proof_add_empty();
            s.inconsistent = true;
            buf.clear();
            return;
        }
        if (size == 1) {
            // A unit becomes a root assignment and stays. Taking it out of the buffer keeps
            // delete_core from withdrawing it from the checker and the proof.
            const std::uint32_t u = buf[start];
            w = start;
            checker_derived(1, &u);
            if (s.proof_active()) s.proof_add_unit(u);
            s.assign_literal(s.probing, 0, false, false, u, unit_reason);
            s.stats.inc(stat_id::sweep_units);
            continue;
        }
        checker_derived(size, buf.data() + start);
        if (s.proof_active()) s.proof_add_clause(size, as_lits(buf.data() + start));
        buf[w++] = none;
    }
    buf.resize(w);
}

void sweeper_t::delete_core(unsigned k) {
    ksat_solver& s = *solver;
    if (s.inconsistent || k > 1) return;
    std::vector<std::uint32_t>& buf = cores[k];
    // Every core clause that add_core gave to the checker or the proof leaves
    // them again here, under the same conditions, so neither keeps the
    // lemmas of the sub-solver for the rest of the run.
    const bool chk = s.checking_active(), prf = s.proof_active();
    if (chk || prf) {
        for (std::size_t i = 0; i < buf.size();) {
            std::size_t j = i;
            while (buf[j] != none) ++j;
            if (chk) s.checker_remove_literals(j - i, as_lits(buf.data() + i));
            if (prf) s.proof_delete_clause(j - i, as_lits(buf.data() + i));
            i = j + 1;
        }
    }
    buf.clear();
}

// A clause derived from tinysat's cores goes to the internal checker: with
// check_derived it is checked there, otherwise only recorded, so that the
// checker can still check the clauses that rest on it.
void sweeper_t::checker_derived(std::size_t n, const std::uint32_t* lits) {
    solver->checker_add_derived(check_derived, n, as_lits(lits));
}

// ---- candidates -----------------------------------------------------------------------------

void sweeper_t::refine_backbone() {
    std::size_t j = 0;
    for (std::uint32_t l : backbone)
        if (solver->values[l] == 0 && tinysat->model_value(l) > 0) backbone[j++] = l;
    backbone.resize(j);
    if (!partition.empty()) refine_partition();
}

// Splits each class by the current model, since literals that differ in one model cannot be
// equivalent. A class 2 5 8 11 with values true, false, true, false becomes 2 8 and 5 11. Groups
// of fewer than two literals are dropped, as there is nothing left to compare.
void sweeper_t::refine_partition() {
    std::vector<std::uint32_t>& fresh = scratch;
    fresh.clear();
    auto keep = [&](std::uint32_t l) { return reprs[l] == l && solver->values[l] == 0; };
    for (std::size_t i = 0; i < partition.size();) {
        std::size_t end = i;
        while (partition[end] != none) ++end;
        for (int sign : {1, -1}) {
            const std::size_t start = fresh.size();
            for (std::size_t k = i; k < end; ++k) {
                const std::uint32_t l = partition[k];
                if (keep(l) && tinysat->model_value(l) == sign) fresh.push_back(l);
            }
            if (fresh.size() - start >= 2)
                fresh.push_back(none);
            else
                fresh.resize(start);
        }
        i = end + 1;
    }
    partition.swap(fresh);
}

// If the model remains a model with a literal flipped, that literal is no backbone, and a solver
// call is saved. One flip can make another possible, so the rounds repeat until nothing flips or a
// limit is met.
void sweeper_t::flip_backbone() {
    ksat_solver& s = *solver;
    const int rounds = s.p_int(pid::sweep_flip_rounds);
    if (rounds <= 0 || tinysat->status != sat) return;
    for (int round = 1;; ++round) {
        bool flipped = false;
        std::size_t j = 0;
        for (std::uint32_t l : backbone) {
            if (try_flip(l))
                flipped = true;
            else
                backbone[j++] = l;
        }
        backbone.resize(j);
        if (s.check_terminate(9)) break;
        if (ticks() > ticks_limit || !flipped || round >= rounds) break;
    }
}

// A literal that flips on its own no longer agrees with the rest of its class and leaves it. Those
// that stay were not flipped and so still agree with each other. Compaction is in place, and a
// class left with one literal disappears.
void sweeper_t::flip_partition() {
    ksat_solver& s = *solver;
    const int rounds = s.p_int(pid::sweep_flip_rounds);
    if (rounds <= 0 || tinysat->status != sat) return;
    for (int round = 1;; ++round) {
        bool flipped = false;
        std::size_t w = 0;
        for (std::size_t i = 0; i < partition.size();) {
            const std::size_t start = w;
            for (; partition[i] != none; ++i) {
                const std::uint32_t l = partition[i];
                if (try_flip(l))
                    flipped = true;
                else
                    partition[w++] = l;
            }
            ++i;
            if (w - start < 2)
                w = start;
            else
                partition[w++] = none;
        }
        partition.resize(w);
        if (s.check_terminate(10)) break;
        if (ticks() > ticks_limit || !flipped || round >= rounds) break;
    }
}

void sweeper_t::remove_from_partition(std::uint32_t x) {
    const auto it = std::find(partition.begin(), partition.end(), x);
    if (it == partition.end()) return;
    std::size_t pos = static_cast<std::size_t>(it - partition.begin());
    std::size_t start = pos;
    while (start > 0 && partition[start - 1] != none) --start;
    std::size_t end = pos;
    while (partition[end] != none) ++end;
    // The class has just two members, so removing one leaves no pair. Both go together with their
    // separator: 2 5 none vanishes entirely, while 2 5 8 none without 5 becomes 2 8 none.
    if (end - start == 2)
        partition.erase(partition.begin() + static_cast<std::ptrdiff_t>(start),
                        partition.begin() + static_cast<std::ptrdiff_t>(end + 1));
    else
        partition.erase(it);
}

// ---- equivalences ---------------------------------------------------------------------------

void sweeper_t::sweep_equivalence(std::uint32_t a, std::uint32_t b) {
    ksat_solver& s = *solver;
    if (tinysat->status == sat) {
        if (try_flip(a)) {
            remove_from_partition(a);
            return;
        }
        if (try_flip(b)) {
            remove_from_partition(b);
            return;
        }
    }
    // Assumes a false and b true. If that is impossible, the clause a or not b holds; the second
    // call swaps the roles and gives not a or b.
    add_assumption(a ^ 1u);
    add_assumption(b);
    int r = sweep_solve();
    if (r == sat) {
        refine_backbone();
        return;
    }
    if (r != unsat) return;
    // Kept aside for now. The clauses reach the proof only if the opposite direction is refuted
    // too.
    save_core(0);
    add_assumption(a);
    add_assumption(b ^ 1u);
    r = sweep_solve();
    if (r != unsat) {
        if (r == sat) refine_backbone();
        cores[0].clear();
        return;
    }
    save_core(1);
    s.stats.inc(stat_id::sweep_equivalences);
    // The order matters: the core clauses justify the binary clause, so they must be in the
    // checker and the proof when it is added, and can be withdrawn afterwards.
    add_core(0);
    if (!s.inconsistent) s.new_binary_clause(false, false, a, b ^ 1u);
    delete_core(0);
    add_core(1);
    if (!s.inconsistent) s.new_binary_clause(false, false, a ^ 1u, b);
    delete_core(1);
    // The smaller literal becomes the representative. For a = 7 and b = 4, 7 maps to 4 and 6 to 5,
    // so both polarities stay consistent.
    const std::uint32_t rep = std::min(a, b), x = std::max(a, b);
    reprs[x] = rep;
    reprs[x ^ 1u] = rep ^ 1u;
    substitute_literal(x, rep);
    substitute_literal(x ^ 1u, rep ^ 1u);
    remove_from_partition(x);
    const std::uint32_t rv = rep >> 1;
    // The representative has taken over the clauses of x, so it is moved to the back of the
    // schedule and swept next, even if it was swept before.
    if ((s.flags[rv] & vflag::active) && last != rv) {
        if (listed(rv) || first == rv) unlink(rv);
        push_back(rv);
    }
}

// Replaces x by r in every clause of x's occurrence list.
void sweeper_t::substitute_literal(std::uint32_t x, std::uint32_t r) {
    ksat_solver& s = *solver;
    // Assigned literals are left to propagation. This also covers the second of the two calls
    // after the first has produced a unit or a contradiction.
    if (s.inconsistent || s.values[x] != 0 || s.values[r] != 0) return;
    const bool chk = s.checking_active();
    const bool prf = s.proof_active();
    const bool bookkeeping = s.debug && s.proof_use && (s.opt.check_level > 0 || prf);
    // New watches for r are collected here and pushed after the walk, because data points into the
    // shared watch store and pushing could move it.
    std::vector<watch_unit>& delayed = s.delayed;
    delayed.clear();
    std::vector<std::uint32_t>& lits_new = s.adding;
    watch_block& xb = s.watches[x];
    watch_unit* data = s.watch_store_.stack_data.data();
    const std::uint64_t begin = xb.begin, end = xb.begin + xb.size;
    std::uint64_t j = begin, i = begin;
    // Keeps the current watch and those not yet visited. Without it, the resize after the loop
    // would cut them off when the walk ends early.
    auto stop_walk = [&]() {
        for (; i < end; ++i) data[j++] = data[i];
    };
    auto root_unit = [&](std::uint32_t u) {
        checker_derived(1, &u);
        if (prf) s.proof_add_unit(u);
        s.assign_literal(s.probing, 0, false, false, u, unit_reason);
        s.stats.inc(stat_id::sweep_units);
    };
    for (; i < end; ++i) {
        const watch_unit w = data[i];
        if (w.binary()) {
            const std::uint32_t o = w.value;
            const std::int8_t ov = s.values[o];
            // The clause of x and not r is one half of the recorded equivalence. Replacing x would
            // make it a tautology, so it stays as it is. A satisfied clause needs no change
            // either.
            if (o == (r ^ 1u) || ov > 0) {
                data[j++] = w;
                continue;
            }
            // The other literal is false, so the clause already forces x. Propagation will assign
            // it, and further substitution is pointless.
            if (ov < 0) {
                stop_walk();
                break;
            }
            // The clause x or r, together with x or not r, leaves x as a unit.
            if (o == r) {
                root_unit(x);
                stop_walk();
                break;
            }
            // The new clause is added before the old one is removed, since its justification rests
            // on the old one.
            const std::uint32_t added[2] = {r, o}, removed[2] = {x, o};
            checker_derived(2, added);
            if (prf) s.proof_add_clause(2, as_lits(added));
            if (chk) s.checker_remove_literals(2, as_lits(removed));
            if (prf) s.proof_delete_clause(2, as_lits(removed));
            // The list of o is corrected in place by exchanging the partner literal; the matching
            // entry in r's list is delayed.
            s.ksat_substitute_large_watch(s.watches[o], make_unit(x, true, w.redundant()),
                                          make_unit(r, true, w.redundant()));
            delayed.push_back(make_unit(o, true, w.redundant()));
            continue;
        }
        const std::uint32_t ref = w.value;
        clause* c = s.ksat_unchecked_dereference_clause(ref);
        if (c == nullptr || c->garbage()) {
            data[j++] = w;
            continue;
        }
        lits_new.clear();
        bool contains_r = false, have_r = false, drop = false;
        const unaligned_u32* lits = c->lits();
        for (std::uint32_t k = 0; k < c->size; ++k) {
            const std::uint32_t l0 = lits[k];
            // Noted before the replacement: if r was in the clause already, its list holds this
            // reference and must not receive it twice.
            if (l0 == r) contains_r = true;
            const std::uint32_t l = l0 == x ? r : l0;
            if (l == (r ^ 1u) || s.values[l] > 0) {
                drop = true;  // a tautology or satisfied
                break;
            }
            if (s.values[l] < 0) continue;
            if (l == r) {
                // With both x and r in the clause, the replacement gives r twice; one copy is
                // kept, so x r 9 shrinks to r 9.
                if (have_r) continue;
                have_r = true;
            }
            lits_new.push_back(l);
        }
        if (drop) {
            s.delete_clause(c);
            s.stats.add(stat_id::arena_garbage, s.clause_rounded(c));
            data[j++] = w;
            continue;
        }
        const std::size_t k = lits_new.size();
        if (k == 0) {
            s.inconsistent = true;
            if (check_derived) s.checker_add_empty_clause();
            if (prf) s.proof_add_empty();
            stop_walk();
            break;
        }
        if (k == 1) {
            root_unit(lits_new[0]);
            stop_walk();
            break;
        }
        checker_derived(k, lits_new.data());
        if (prf) s.proof_add_clause(k, as_lits(lits_new.data()));
        // Both removals read the old literals from the clause, so they must come before the
        // rewrite further down, and after the new clause has been added.
        if (chk) s.checker_remove_clause(c);
        if (prf) s.proof_delete_clause(c->size, lits);
        if (!c->redundant())
            for (std::uint32_t l : lits_new) s.mark_subsume(l >> 1);
        // Two literals left: the clause moves into the watch lists as a binary and the arena copy
        // becomes garbage. The bit is set directly because the checker and the proof have already
        // dropped the old clause.
        if (k == 2) {
            const std::uint32_t other = lits_new[0] == r ? lits_new[1] : lits_new[0];
            s.ksat_substitute_large_watch(s.watches[other], make_unit(ref), make_unit(r, true, c->redundant()));
            delayed.push_back(make_unit(other, true, c->redundant()));
            c->set_flag(clause::garbage_bit, true);
            s.stats.add(stat_id::arena_garbage, s.clause_rounded(c));
        } else {
            const std::uint32_t old_size = c->size;
            unaligned_u32* out = c->lits();
            for (std::size_t m = 0; m < k; ++m) out[m] = lits_new[m];
            if (k < old_size) {
                // Only the first shrink writes into the last slot of the full length. From 5 to 4
                // literals that is slot 4; a later shrink from 4 to 3 must leave it alone, as
                // old_size - 1 would then be 3.
                if (!c->shrunken()) {
                    out[old_size - 1] = 0xFFFFFFFFu;
                    c->set_flag(clause::shrunken_bit, true);
                }
                c->size = static_cast<std::uint32_t>(k);
                // The stored search position may lie beyond the new end, so it goes back to the
                // first literal after the two watched ones.
                c->searched = 2;
                // A clause of k literals should not keep a glue of k or more, so a redundant one
                // is promoted to k - 1.
                if (c->redundant() && c->glue >= k) s.ksat_promote_clause(c, static_cast<std::uint32_t>(k - 1));
            }
            if (!contains_r) delayed.push_back(make_unit(ref));
        }
    }
    s.ksat_resize_vector(s.watches[x], j - begin);
    for (const watch_unit& u : delayed) s.ksat_push_vectors(s.watches[r], u);
    delayed.clear();
    if (bookkeeping) {
        s.proof_literals[0].clear();
        s.proof_literals[1].clear();
    }
}

// ---- one variable ---------------------------------------------------------------------------

void sweeper_t::sweep_variable(std::uint32_t v) {
    ksat_solver& s = *solver;
    if (!(s.flags[v] & vflag::active) || representative(2 * v) != 2 * v) return;
    s.stats.inc(stat_id::sweep_variables);
    add_variable(0, 2 * v);
    // vars doubles as the queue: i is the next variable to expand, e the end of the current level
    // and d the depth given to clauses met there. With a depth limit of 1, just the clauses of v
    // are taken; with 2, also those of its neighbours.
    std::size_t i = 0, e = 1;
    std::uint32_t d = 1;
    bool full = false;
    while (!full && encoded < clause_limit) {
        if (i == e) {
            if (d >= depth_limit) break;
            e = vars.size();
            if (i == e) break;
            ++d;
        }
        const std::uint32_t u = vars[i];
        for (std::uint32_t l : {2 * u, 2 * u + 1}) {
            for (std::uint64_t k = 0; k < s.watches[l].size && !full; ++k) {
                const watch_unit w = s.watch_store_.stack_data[s.watches[l].begin + k];
                if (w.binary())
                    add_binary(d, l, w.value);
                else
                    add_large_clause(d, w.value);
                // Tested after a clause is encoded, so the last one may take the count past the
                // limit. The clause limit is tested between variables and can be passed by one
                // variable's occurrences.
                full = vars.size() >= variable_limit;
            }
            if (full) break;
        }
        ++i;
    }
    int r = sweep_solve();
    if (r == sat) {
        for (std::uint32_t u : vars) {
            if (!(s.flags[u] & vflag::active)) continue;
            // Picks the polarity that is true in the first model. All chosen literals therefore
            // agree and can start as one single class.
            const std::uint32_t l = tinysat->model_value(2 * u) < 0 ? 2 * u + 1 : 2 * u;
            backbone.push_back(l);
            partition.push_back(l);
        }
        partition.push_back(none);
        while (!backbone.empty()) {
            if (s.check_terminate(11) || s.inconsistent || ticks() >= ticks_limit) goto done;
            flip_backbone();
            if (s.check_terminate(12) || ticks() >= ticks_limit) goto done;
            if (backbone.empty()) break;
            const std::uint32_t b = backbone.back();
            backbone.pop_back();
            // A core added earlier in this loop may have fixed the variable.
            if (!(s.flags[b >> 1] & vflag::active)) continue;
            if (tinysat->status == sat && try_flip(b)) continue;
            // If the environment has no model with b false, the core ends in the unit b, which
            // add_core assigns at the root.
            add_assumption(b ^ 1u);
            r = sweep_solve();
            if (r == sat) {
                refine_backbone();
            } else if (r == unsat) {
                save_core(0);
                add_core(0);
                delete_core(0);
            }
        }
        while (!partition.empty()) {
            if (s.check_terminate(13) || s.inconsistent || ticks() >= ticks_limit) goto done;
            flip_partition();
            if (s.check_terminate(14) || ticks() >= ticks_limit) goto done;
            if (partition.empty()) break;
            // A pair with its separator takes three entries. A class of one can remain from the
            // start, when the environment has a single active variable and the last call was not
            // satisfiable, so that flip_partition changes nothing.
            if (partition.size() < 3) {
                partition.clear();
                break;
            }
            const std::size_t n = partition.size();
            // The final entry is the separator, so these are the last two literals of the last
            // class.
            sweep_equivalence(partition[n - 3], partition[n - 2]);
        }
    } else if (r == unsat) {
        // No assumptions were made here, so the environment itself is contradictory and its core
        // leads add_core to the empty clause.
        save_core(0);
        add_core(0);
        delete_core(0);
    }
done:
    // All exits after encoding come through here. Otherwise environment bits and depths would
    // carry over into the next variable.
    reset_environment();
    // Units from the cores and substitutions are only on the trail so far. Propagating them now
    // lets the next environment be built on a complete root assignment.
    if (!s.inconsistent && s.propagated < s.trail.size()) s.dense_propagate();
}

// ---- the sweep ------------------------------------------------------------------------------

void ksat_solver::ksat_sweep() {
    // Runs one sweep: build the sweeper and its schedule, take variables from the back until the
    // list or the effort runs out, store what is left, then restore the watches and propagate.
    if (!params || !p_bool(pid::sweep_use) || inconsistent) return;
    profile_scope scope(profile, kis_profile_module::sweep);
    stats.inc(stat_id::sweep);
    const std::uint64_t equivalences0 = stats.get(stat_id::sweep_equivalences);
    const std::uint64_t units0 = stats.get(stat_id::sweep_units);
    std::uint32_t merged = 0;
    {
        sweeper_t sweeper;
        if (!init_sweeper(sweeper)) return;  // no sub-solver (logged)
        const std::uint32_t scheduled = sweeper.schedule();
        std::uint32_t swept = 0;
        for (;;) {
            const std::uint32_t v = sweeper.last;
            if (v == sweeper_t::none || inconsistent || check_terminate(15) ||
                stats.get(stat_id::tinysat_ticks) > sweeper.ticks_limit)
                break;
            sweeper.unlink(v);
            // Cleared before the sweep of the variable, so it counts as done for this pass even if
            // a limit cuts its tests short.
            flags[v] &= static_cast<std::uint8_t>(~vflag::sweep);
            sweeper.sweep_variable(v);
            ++swept;
        }
        // Taken as differences, since the counters run over the solver's whole life.
        const std::uint64_t equivalences = stats.get(stat_id::sweep_equivalences) - equivalences0;
        const std::uint64_t units = stats.get(stat_id::sweep_units) - units0;
        if (phase_messages())
            ksat_phase("sweep", stat_id::sweep,
                       zk::ring_format("found %zu equivalences and %zu units", static_cast<std::size_t>(equivalences),
                                       static_cast<std::size_t>(units))
                           .c_str());
        sweeper.unschedule(swept, scheduled);
        merged = sweeper.release();
        tiny.reset();
        // The occurrence lists are exchanged for watches again and propagation restarts from the
        // beginning of the trail, as the rebuilt lists have not seen the units found meanwhile.
        // After a contradiction this work is skipped.
        if (!inconsistent) {
            remove_large_watches();
            watching = true;
            watch_all_large_clauses();
            propagate_from_start();
            if (!inconsistent) {
                propagated = 0;
                probing_propagate(nullptr, true);
            }
        }
    }
    const bool found = stats.get(stat_id::sweep_equivalences) > equivalences0 || stats.get(stat_id::sweep_units) > units0;
    if (!quiet) {
        // Merged variables still count as active. They are subtracted just for the report line and
        // added back at once.
        active -= merged;
        const int level = report_level();
        if (level >= 0 && (found || level > 1)) report();
        active += merged;
    }
}

}  // namespace kis

// Construction, configuration, copying and the small interface operations.
#include <algorithm>

#include "cnf/cnf_parser.h"
#include "cnf/witness_data.h"
#include "framework/logs/log.h"
#include "sat/glcs/gs_solver.h"
#include "sat/glcs/params.h"

namespace glcs {

namespace {
// 1048576 words of 4 bytes, or 4 MB; capacity() grows in steps and may end somewhat above this.
constexpr std::uint32_t kInitialRegionWords = 1u << 20;
constexpr unsigned kConstructorSeed = 91648253u;
}  // namespace

gs_solver::gs_solver(std::string name) : name_(std::move(name)), witness_(std::make_shared<zk::wit::witness_data>()) {
    // The result can be ignored, since alloc asks for capacity again with every clause.
    ca_.capacity(kInitialRegionWords);
    reduce_interval_ = first_reduce_db;
    lbd_queue_.initSize(static_cast<int>(size_lbd_queue));
    trail_queue_.initSize(static_cast<int>(size_trail_queue));
    // The generator is shared by the whole thread, so constructing a solver also restarts the
    // sequence for other solvers on it.
    random_seed(kConstructorSeed);
}

// Duplicates the settings and the clause database. Clause references in the lists and watches
// remain valid because they are word indices into a region copied word for word. The model, the
// final conflict, the assumptions and the level marks are not taken over, and the copy gets a
// witness object of its own.
gs_solver::gs_solver(const gs_solver& o)
    : i_solver(),
      verbosity(o.verbosity), progress_interval(o.progress_interval), K(o.K), R(o.R),
      size_lbd_queue(o.size_lbd_queue), size_trail_queue(o.size_trail_queue), first_reduce_db(o.first_reduce_db),
      inc_reduce_db(o.inc_reduce_db), spec_inc_reduce_db(o.spec_inc_reduce_db),
      lbd_frozen_clause(o.lbd_frozen_clause), permanent_tier(o.permanent_tier),
      permanent_lbd_bound(o.permanent_lbd_bound), size_minim_clause(o.size_minim_clause),
      lbd_minim_clause(o.lbd_minim_clause), use_lcm(o.use_lcm), lcm_update_lbd(o.lcm_update_lbd),
      var_decay(o.var_decay), max_var_decay(o.max_var_decay), clause_decay(o.clause_decay),
      random_var_freq(o.random_var_freq), ccmin_mode(o.ccmin_mode), phase_saving(o.phase_saving),
      rnd_init_act(o.rnd_init_act), garbage_frac(o.garbage_frac), glu_reduction(o.glu_reduction),
      restart_inc(o.restart_inc), luby_restart(o.luby_restart), adapt_strategies(o.adapt_strategies),
      luby_restart_factor(o.luby_restart_factor), rand_phase_restart(o.rand_phase_restart),
      fix_rand_phase_restart(o.fix_rand_phase_restart), force_unsat(o.force_unsat),
      name_(o.name_), ca_(o.ca_), clauses_(o.clauses_), learnts_(o.learnts_), permanent_(o.permanent_),
      watches_bin_(o.watches_bin_), watches_(o.watches_), lit_vals_(o.lit_vals_), vardata_(o.vardata_),
      activity_(o.activity_), polarity_(o.polarity_), user_pol_(o.user_pol_), decision_(o.decision_),
      conf_phase_(o.conf_phase_), seen_(o.seen_), perm_diff_(o.perm_diff_), stamp_(o.stamp_),
      trail_(o.trail_), qhead_(o.qhead_), order_heap_(o.order_heap_), var_inc_(o.var_inc_),
      cla_inc_(o.cla_inc_), use_preferred_(o.use_preferred_),
      // An unsatisfiable source stays unsatisfiable; a time-out is not carried over.
      ok_(o.ok_), timed_out_(false),
      reduce_round_(o.reduce_round_), reduce_interval_(o.reduce_interval_), trail_queue_(o.trail_queue_),
      lbd_queue_(o.lbd_queue_), sum_lbd_(o.sum_lbd_), input_units_(o.input_units_), dropped_(o.dropped_),
      conflict_budget_(o.conflict_budget_), propagation_budget_(o.propagation_budget_),
      time_budget_(o.time_budget_), adapt_threshold_(o.adapt_threshold_),
      search_time_limit_(o.search_time_limit_),
      witness_(std::make_shared<zk::wit::witness_data>()), simp_trail_(o.simp_trail_), simp_props_(o.simp_props_),
      lcm_due_(o.lcm_due_) {
    std::copy(std::begin(o.stats_), std::end(o.stats_), std::begin(stats_));
    // The copy starts at decision level 0: drop the source's assignments above it.
    if (!o.trail_lim_.empty()) {
        // trail_lim_[0] is the trail length at which level 1 opened. With 12 entries and a root of
        // 5, entries 11 down to 5 are unassigned and go back to the heap, while 0 to 4 stay as
        // level-0 facts.
        int root = o.trail_lim_[0];
        for (int c = static_cast<int>(trail_.size()) - 1; c >= root; --c) {
            Var x = var(trail_[c]);
            unassign(x);
            insertVarOrder(x);
        }
        trail_.resize(root);
        // The propagation head may lie beyond the cut; if it lies before it, the level-0 literals
        // still waiting stay queued.
        qhead_ = std::min(qhead_, root);
    }
    // Copying, and so clone() as well, restarts the thread's random sequence just as construction
    // does.
    random_seed(kConstructorSeed);
}

gs_solver::~gs_solver() = default;

std::shared_ptr<i_solver> gs_solver::clone() const { return std::make_shared<gs_solver>(*this); }

// Loads the parameters into the fields and resets what depends on them: both queues, the reduction
// interval and the random seed. Calling it in the middle of a run therefore discards the restart
// averages.
bool gs_solver::configure() {
    verbosity = param_int(pid::verbose_level);
    // The depth belongs to the live log manager, so it applies to every solver that logs under
    // this category.
    set_log_depth(verbosity);
    K = param_double(pid::k_restart);
    R = param_double(pid::r_restart);
    var_decay = param_double(pid::var_decay);
    max_var_decay = param_double(pid::max_var_decay);
    clause_decay = param_double(pid::clause_decay);
    random_var_freq = param_double(pid::rand_var_freq);
    garbage_frac = param_double(pid::garbage_frac);
    permanent_tier = param_bool(pid::permanent_tier_use);
    glu_reduction = param_bool(pid::glu_reduction);
    luby_restart = param_bool(pid::luby_restart);
    adapt_strategies = param_bool(pid::adapt);
    fix_rand_phase_restart = param_bool(pid::fix_rand_phase_restart);
    force_unsat = param_bool(pid::force_unsat);
    use_lcm = param_bool(pid::lcm);
    lcm_update_lbd = param_bool(pid::lcm_update_lbd);
    size_lbd_queue = param_int(pid::size_lbd_queue);
    size_trail_queue = param_int(pid::size_trail_queue);
    // The queue gets at least one slot, while the field keeps the value as configured.
    lbd_queue_.initSize(std::max(1, static_cast<int>(size_lbd_queue)));
    trail_queue_.initSize(std::max(1, static_cast<int>(size_trail_queue)));
    first_reduce_db = param_int(pid::first_reduce_db);
    // A zero first reduction would make the glu schedule divide by zero: its
    // interval starts at 1 then (the learnt-list bound of the permanent-tier
    // schedule keeps the value 0).
    reduce_interval_ = std::max(1, first_reduce_db);
    lbd_frozen_clause = param_int(pid::lbd_frozen_clause);
    permanent_lbd_bound = param_int(pid::permanent_tier_limit);
    size_minim_clause = param_int(pid::size_minim_clause);
    lbd_minim_clause = param_int(pid::lbd_minim_clause);
    ccmin_mode = param_int(pid::ccmin_mode);
    phase_saving = param_int(pid::phase_saving);
    // solve_ builds its restart limits from these two: 2 and 100 give 100, 100, 200, 100, 100,
    // 200, 400. A factor of 0 would give a limit of 0, at which search restarts before making any
    // decision.
    restart_inc = std::max(1, param_int(pid::restart_inc));
    luby_restart_factor = std::max(1, param_int(pid::luby_restart_factor));
    rand_phase_restart = param_int(pid::rand_phase_restart) != 0;
    // With a zero increment, search leaves the reduction interval constant for the permanent-tier
    // schedule.
    if (permanent_tier) {
        inc_reduce_db = 0;
        spec_inc_reduce_db = 0;
    } else {
        inc_reduce_db = param_int(pid::inc_reduce_db);
        spec_inc_reduce_db = param_int(pid::spec_inc_reduce_db);
    }
    // Affects only variables created from now on, as create_var sets the starting activity.
    rnd_init_act = param_bool(pid::rnd_init_act);
    random_seed(static_cast<unsigned>(param_int(pid::rand_seed)));
    progress_interval = 10000;
    search_time_limit_ = param_double(pid::search_time_limit);
    return true;
}

// Appends one variable and returns its index. All per-variable arrays grow by one entry and
// per-literal arrays by two, and they must stay in step because they are indexed without checks.
// Variable 3 owns literal slots 6 and 7, so 8 watch lists are needed.
Var gs_solver::create_var(bool polarity, bool dvar) {
    Var v = var_count();
    watches_bin_.grow(2 * static_cast<std::size_t>(v) + 2);
    watches_.grow(2 * static_cast<std::size_t>(v) + 2);
    lit_vals_.push_back(l_Undef);
    lit_vals_.push_back(l_Undef);
    vardata_.push_back(VarData{CRef_Undef, 0});
    activity_.push_back(rnd_init_act ? random_draw() * 0.00001 : 0.0);
    seen_.push_back(0);
    perm_diff_.resize(static_cast<std::size_t>(v) + 2, 0);
    polarity_.push_back(polarity ? 1 : 0);
    user_pol_.push_back(0);
    conf_phase_.push_back(0);
    // Starts at 0 so that setDecisionVar below sees a change and counts the variable.
    decision_.push_back(0);
    order_heap_.grow(v);
    // The trail holds a variable at most once, so room for v + 1 entries is enough. Doubling keeps
    // repeated creation cheap: v = 7 with a capacity of 7 reserves 16.
    if (trail_.capacity() < static_cast<std::size_t>(v) + 1) trail_.reserve(2 * static_cast<std::size_t>(v) + 2);
    setDecisionVar(v, dvar);
    return v;
}

// The counter moves only when the flag changes, so repeated calls do not count twice. A variable
// switched off may remain in the heap, since pickBranchLit checks decision_ before using it.
void gs_solver::setDecisionVar(Var v, bool on) {
    if (on && !decision_[v]) ++stats_[st::decision_vars];
    else if (!on && decision_[v]) --stats_[st::decision_vars];
    decision_[v] = on ? 1 : 0;
    insertVarOrder(v);
}

bool gs_solver::add_clause(const std::vector<Lit>& lits) {
    // The literals are copied because add_input_clause sorts and shortens the vector it is given.
    add_tmp_.assign(lits.begin(), lits.end());
    return add_input_clause(add_tmp_);
}
bool gs_solver::add_empty_clause() {
    add_tmp_.clear();
    return add_input_clause(add_tmp_);
}
bool gs_solver::add_clause(Lit p) {
    add_tmp_.clear();
    add_tmp_.push_back(p);
    return add_input_clause(add_tmp_);
}
bool gs_solver::add_clause(Lit p, Lit q) {
    add_tmp_.clear();
    add_tmp_.push_back(p);
    add_tmp_.push_back(q);
    return add_input_clause(add_tmp_);
}
bool gs_solver::add_clause(Lit p, Lit q, Lit r) {
    add_tmp_.clear();
    add_tmp_.push_back(p);
    add_tmp_.push_back(q);
    add_tmp_.push_back(r);
    return add_input_clause(add_tmp_);
}

// Needs decision level 0, since the current values are used to drop satisfied clauses and false
// literals for good. A false result can mean a contradiction, an invalid literal, a full region or
// an expired timer; only the contradiction clears ok_.
bool gs_solver::add_input_clause(std::vector<Lit>& ps) {
    if (!ok_) return false;
    if (ps.empty()) {
        ok_ = false;
        return false;
    }
    // Literals naming variables that do not exist are created on demand.
    for (Lit p : ps) {
        if (p.x < 0) {
            ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::gs_solver::add_input_clause",
                   "Invalid literal code (%d) in input clause.", p.x);
            return false;
        }
        while (var(p) >= var_count()) create_var(true, true);
    }
    // Sorting brings equal and opposite literals together, so comparing with the last kept one is
    // enough: a, b, a becomes a, a, b and is stored as a, b.
    std::sort(ps.begin(), ps.end());
    Lit prev = lit_Undef;
    std::size_t j = 0;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        lbool v = val(ps[i]);
        // The clause is already true or contains a literal and its negation, so it adds nothing
        // and counts as success. A false literal never enters prev, but its negation is true and
        // is caught by the first test.
        if (v == l_True || ps[i] == ~prev) {
            ++dropped_;
            return true;
        }
        if (v != l_False && ps[i] != prev) ps[j++] = prev = ps[i];
    }
    ps.resize(j);
    if (ps.empty()) {
        ok_ = false;
        return false;
    }
    if (ps.size() == 1) {
        // A unit lives on the trail only, with no clause in the region. It is propagated at once,
        // so a contradiction shows up now and not at the next solve.
        uncheckedEnqueue(ps[0]);
        ++input_units_;
        ok_ = (propagate() == CRef_Undef);
        return ok_;
    }
    CRef cr = ca_.alloc(ps.data(), static_cast<std::uint32_t>(ps.size()), false);
    if (cr == CRef_Undef) return false;
    clauses_.push_back(cr);
    attachClause(cr);
    // The clause is already stored at this point: false reports the expired timer, not a rejected
    // clause.
    return check_global_timer("Adding clauses");
}

// model_ is emptied when solve_ starts and filled only on a satisfiable answer, so after any other
// result each index is invalid, logged and answered with l_Undef.
lbool gs_solver::get_model_item(int index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < model_.size()) return model_[index];
    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::gs_solver::get_model_item",
           "Invalid solver model index (%d).", index);
    return l_Undef;
}

std::uint64_t gs_solver::get_stat(int index) const {
    if (index >= 0 && index < st::count) return stats_[index];
    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::gs_solver::get_stat",
           "Invalid solver statistics index (%d).", index);
    return 0;
}

// Makes room without creating variables; create_var is still needed for each one. For n = 100
// there is space for 202 literal values, two per variable plus one spare pair.
void gs_solver::reserve_vars(int n) {
    if (n < 0) return;
    std::size_t m = static_cast<std::size_t>(n);
    watches_bin_.grow(2 * m + 2);
    watches_.grow(2 * m + 2);
    lit_vals_.reserve(2 * m + 2);
    vardata_.reserve(m + 1);
    activity_.reserve(m + 1);
    polarity_.reserve(m + 1);
    user_pol_.reserve(m + 1);
    decision_.reserve(m + 1);
    conf_phase_.reserve(m + 1);
    seen_.reserve(m + 1);
    perm_diff_.reserve(m + 2);
    trail_.reserve(m + 1);
    order_heap_.reserve(n + 1);
}

void gs_solver::reserve_clauses(int n) {
    if (n > 0) clauses_.reserve(static_cast<std::size_t>(n));
}

void gs_solver::set_var_phase(Var v, bool negative) {
    if (v < 0 || v >= var_count()) return;
    // Uses the sense pickBranchLit expects: 1 selects the negated literal. Unknown variables are
    // ignored, not created.
    polarity_[v] = negative ? 1 : 0;
    user_pol_[v] = 1;
}

void gs_solver::clear_activity(Var v) {
    if (v >= 0 && v < var_count()) activity_[v] = 0.0;
}

// Removes only the marks of user-set phases; the values in polarity_ stay as they are.
void gs_solver::clear_polarities() { std::fill(user_pol_.begin(), user_pol_.end(), 0); }

// Returns 0 for a satisfied clause as well as for a fully false one; all_false tells them apart.
// Literals of unknown variables count as unassigned, so one false and two open literals give 2.
int gs_solver::count_unassigned(const std::vector<Lit>& lits) const {
    int n = 0;
    for (Lit p : lits) {
        lbool v = (p.x >= 0 && var(p) < var_count()) ? val(p) : l_Undef;
        if (v == l_True) return 0;
        if (v == l_Undef) ++n;
    }
    return n;
}

bool gs_solver::all_false(const std::vector<Lit>& lits) const {
    for (Lit p : lits)
        if (p.x < 0 || var(p) >= var_count() || val(p) != l_False) return false;
    // An empty list also ends here and counts as false throughout, matching the empty clause.
    return true;
}

}  // namespace glcs

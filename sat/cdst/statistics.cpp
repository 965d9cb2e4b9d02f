// The statistics the solver prints at the end of a run: every counter of the
// search, of the simplifiers and of elimination, one line each.
#include <cstdio>

#include "framework/logs/log.h"
#include "sat/cdst/internal.h"

namespace cdst {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {

// Ties a printed label to a pointer to member, which names a field of Stats but no object. The
// tables can therefore be compile-time constants shared by all solver instances, and a value is
// read only when visit_rows applies the pointer to a live struct. The row {"conflicts",
// &statistics::conflicts} applied to s.stats reads s.stats.conflicts at that moment.
template <typename Stats>
struct counter_row {
    // Must not be null in a table row, because visit_rows uses a null name to announce a group
    // header. Both printers pad the name to 26 characters without cutting it, so a longer label
    // would push its value out of the column.
    const char* name;
    // The member type has to be exactly std::int64_t: pointers to members of another integer type
    // do not convert, so a row for an int or unsigned field fails to compile instead of printing a
    // misread value.
    std::int64_t Stats::*field;
};

// Rows print in the order written here. Nothing links the table to the struct: a counter added to
// statistics stays out of the output until it gets a row, while a field that is removed or renamed
// breaks the build. The label is a free string that the compiler can't compare with the field, so
// both halves of a row have to be edited together.
constexpr counter_row<statistics> k_search_rows[] = {
    {"conflicts", &statistics::conflicts},
    {"stable_conflicts", &statistics::stable_conflicts},
    {"preprocessings", &statistics::preprocessings},
    {"decisions", &statistics::decisions},
    {"propagations", &statistics::propagations},
    {"restarts", &statistics::restarts},
    {"stable_restarts", &statistics::stable_restarts},
    {"restart_levels", &statistics::restart_levels},
    {"reused", &statistics::reused},
    {"reused_levels", &statistics::reused_levels},
    {"reused_stable", &statistics::reused_stable},
    {"stable_phases", &statistics::stable_phases},
    {"backtracks", &statistics::backtracks},
    {"chrono_backtracks", &statistics::chrono_backtracks},
    {"searched", &statistics::searched},
    {"learned_clauses", &statistics::learned_clauses},
    {"learned_literals", &statistics::learned_literals},
    {"learned_units", &statistics::learned_units},
    {"learned_binaries", &statistics::learned_binaries},
    {"minimized", &statistics::minimized},
    {"shrunken", &statistics::shrunken},
    {"otfs_strengthened", &statistics::otfs_strengthened},
    {"otfs_subsumed", &statistics::otfs_subsumed},
    {"strengthened", &statistics::strengthened},
    {"subsumed", &statistics::subsumed},
    {"eager_tried", &statistics::eager_tried},
    {"eager_subsumed", &statistics::eager_subsumed},
    {"glue_improved", &statistics::glue_improved},
    {"promoted_tier1", &statistics::promoted_tier1},
    {"promoted_tier2", &statistics::promoted_tier2},
    {"reductions", &statistics::reductions},
    {"reduced", &statistics::reduced},
    {"flushes", &statistics::flushes},
    {"flushed_learned", &statistics::flushed_learned},
    {"flushed_hyper", &statistics::flushed_hyper},
    {"collections", &statistics::collections},
    {"rescored", &statistics::rescored},
    {"shuffled", &statistics::shuffled},
    {"rephased", &statistics::rephased},
    {"rephased_best", &statistics::rephased_best},
    {"rephased_flipped", &statistics::rephased_flipped},
    {"rephased_inverted", &statistics::rephased_inverted},
    {"rephased_original", &statistics::rephased_original},
    {"rephased_random", &statistics::rephased_random},
    {"rephased_walk", &statistics::rephased_walk},
    {"walk_rounds", &statistics::walk_rounds},
    {"walk_flips", &statistics::walk_flips},
    {"walk_broken_sum", &statistics::walk_broken_sum},
    {"walk_propagations", &statistics::walk_propagations},
    {"lucky_tried", &statistics::lucky_tried},
    {"lucky_succeeded", &statistics::lucky_succeeded},
    {"lucky_all_true", &statistics::lucky_all_true},
    {"lucky_all_false", &statistics::lucky_all_false},
    {"lucky_forward_true", &statistics::lucky_forward_true},
    {"lucky_forward_false", &statistics::lucky_forward_false},
    {"lucky_backward_true", &statistics::lucky_backward_true},
    {"lucky_backward_false", &statistics::lucky_backward_false},
    {"lucky_positive_first", &statistics::lucky_positive_first},
    {"lucky_negative_first", &statistics::lucky_negative_first},
    {"solves", &statistics::solves},
    {"sections", &statistics::sections},
    {"fixed", &statistics::fixed},
    {"original_units", &statistics::original_units},
    {"stacked_clauses", &statistics::stacked_clauses},
    {"stacked_literals", &statistics::stacked_literals},
    {"extensions", &statistics::extensions},
    {"flipped", &statistics::flipped},
    {"clauses_current", &statistics::clauses_current},
    {"clauses_added", &statistics::clauses_added},
    {"redundant_current", &statistics::redundant_current},
    {"redundant_added", &statistics::redundant_added},
    {"irredundant_current", &statistics::irredundant_current},
    {"irredundant_added", &statistics::irredundant_added},
    {"irredundant_literals", &statistics::irredundant_literals},
    {"garbage_clauses", &statistics::garbage_clauses},
    {"garbage_bytes", &statistics::garbage_bytes},
    {"garbage_literals", &statistics::garbage_literals},
};

// Labels need not equal the field names. The subsumed and strengthened fields of simplifier_stats
// print as "subsume_subsumed" and "subsume_strengthened", because the search group already prints
// "subsumed" and "strengthened" for its own fields. Anyone who searches the output by label relies
// on that difference, so a new row here should not reuse a label of the other two tables.
constexpr counter_row<simplifier_stats> k_simplifier_rows[] = {
    {"probe_phases", &simplifier_stats::probe_phases},
    {"probe_passes", &simplifier_stats::probe_passes},
    {"probe_success", &simplifier_stats::probe_success},
    {"probed", &simplifier_stats::probed},
    {"failed", &simplifier_stats::failed},
    {"probe_failed", &simplifier_stats::probe_failed},
    {"probe_propagations", &simplifier_stats::probe_propagations},
    {"hyper_binary", &simplifier_stats::hyper_binary},
    {"hyper_binary_size", &simplifier_stats::hyper_binary_size},
    {"hyper_binary_redundant", &simplifier_stats::hyper_binary_redundant},
    {"hyper_subsuming", &simplifier_stats::hyper_subsuming},
    {"hyper_unary", &simplifier_stats::hyper_unary},
    {"decompositions", &simplifier_stats::decompositions},
    {"substituted", &simplifier_stats::substituted},
    {"substituted_current", &simplifier_stats::substituted_current},
    {"ternary_calls", &simplifier_stats::ternary_calls},
    {"ternary_attempts", &simplifier_stats::ternary_attempts},
    {"ternary_binary", &simplifier_stats::ternary_binary},
    {"ternary_ternary", &simplifier_stats::ternary_ternary},
    {"dedup_calls", &simplifier_stats::dedup_calls},
    {"deduplicated", &simplifier_stats::deduplicated},
    {"subsume_phases", &simplifier_stats::subsume_phases},
    {"subsume_rounds", &simplifier_stats::subsume_rounds},
    {"subsume_checks", &simplifier_stats::subsume_checks},
    {"subsume_tried", &simplifier_stats::subsume_tried},
    {"subsume_binary_checks", &simplifier_stats::subsume_binary_checks},
    {"subsume_subsumed", &simplifier_stats::subsumed},
    {"subsumed_irredundant", &simplifier_stats::subsumed_irredundant},
    {"subsumed_redundant", &simplifier_stats::subsumed_redundant},
    {"subsume_strengthened", &simplifier_stats::strengthened},
    {"vivify_phases", &simplifier_stats::vivify_phases},
    {"vivify_rounds", &simplifier_stats::vivify_rounds},
    {"vivify_scheduled", &simplifier_stats::vivify_scheduled},
    {"vivify_checked", &simplifier_stats::vivify_checked},
    {"vivify_decisions", &simplifier_stats::vivify_decisions},
    {"vivify_reused", &simplifier_stats::vivify_reused},
    {"vivify_propagations", &simplifier_stats::vivify_propagations},
    {"vivified", &simplifier_stats::vivified},
    {"vivify_subsumed", &simplifier_stats::vivify_subsumed},
    {"vivify_strengthened", &simplifier_stats::vivify_strengthened},
    {"vivify_strengthened_irr", &simplifier_stats::vivify_strengthened_irr},
    {"vivify_strengthened_red", &simplifier_stats::vivify_strengthened_red},
    {"vivify_implied", &simplifier_stats::vivify_implied},
    {"vivify_conflicted", &simplifier_stats::vivify_conflicted},
    {"vivify_instantiated", &simplifier_stats::vivify_instantiated},
    {"vivify_units", &simplifier_stats::vivify_units},
    {"transred_calls", &simplifier_stats::transred_calls},
    {"transitive", &simplifier_stats::transitive},
    {"transred_units", &simplifier_stats::transred_units},
    {"transred_propagations", &simplifier_stats::transred_propagations},
};

// Counters only: the limits and marks kept beside them are left out.
constexpr counter_row<elim_statistics> k_elim_rows[] = {
    {"elim_phases", &elim_statistics::phases},
    {"elim_completed", &elim_statistics::completed},
    {"elim_rounds", &elim_statistics::rounds},
    {"elim_resolutions", &elim_statistics::resolutions},
    {"elim_tried", &elim_statistics::tried},
    {"elim_pairs", &elim_statistics::pairs},
    {"eliminated", &elim_statistics::eliminated},
    {"eliminated_current", &elim_statistics::eliminated_current},
    {"elim_substituted", &elim_statistics::substituted},
    {"elim_resolvents", &elim_statistics::resolvents},
    {"elim_strengthened", &elim_statistics::strengthened},
    {"elim_double_subsumed", &elim_statistics::double_subsumed},
    {"backward_subsumed", &elim_statistics::backward_subsumed},
    {"backward_strengthened", &elim_statistics::backward_strengthened},
    {"elim_collections", &elim_statistics::collections},
    {"gates", &elim_statistics::gates},
    {"gate_equivalences", &elim_statistics::equivalences},
    {"gate_ands", &elim_statistics::ands},
    {"gate_ites", &elim_statistics::ites},
    {"gate_xors", &elim_statistics::xors},
    {"elim_marks", &elim_statistics::marks},
    {"block_rounds", &elim_statistics::block_rounds},
    {"block_candidates", &elim_statistics::block_candidates},
    {"block_resolutions", &elim_statistics::block_resolutions},
    {"blocked", &elim_statistics::blocked},
    {"pure_literals", &elim_statistics::pure_literals},
    {"pured_clauses", &elim_statistics::pured_clauses},
    {"pure_vars", &elim_statistics::pure_vars},
    {"pure_current", &elim_statistics::pure_current},
    {"cover_rounds", &elim_statistics::cover_rounds},
    {"cover_propagations", &elim_statistics::cover_propagations},
    {"covered", &elim_statistics::covered},
    {"covered_blocked", &elim_statistics::covered_blocked},
    {"asymmetric", &elim_statistics::asymmetric},
    {"instant_rounds", &elim_statistics::instant_rounds},
    {"instant_tried", &elim_statistics::instant_tried},
    {"instant_propagated", &elim_statistics::instant_propagated},
    {"instantiated", &elim_statistics::instantiated},
    {"compactions", &elim_statistics::compactions},
    {"condition_rounds", &elim_statistics::condition_rounds},
    {"condition_propagations", &elim_statistics::condition_propagations},
    {"condition_candidates", &elim_statistics::condition_candidates},
    {"conditioned", &elim_statistics::conditioned},
    {"condition_assigned", &elim_statistics::condition_assigned},
    {"condition_conditional", &elim_statistics::condition_conditional},
    {"condition_autarky", &elim_statistics::condition_autarky},
    {"condition_active", &elim_statistics::condition_active},
    {"conditioned_assigned", &elim_statistics::conditioned_assigned},
    {"conditioned_conditional", &elim_statistics::conditioned_conditional},
    {"conditioned_autarky", &elim_statistics::conditioned_autarky},
    {"conditioned_initial", &elim_statistics::conditioned_initial},
    {"restore_calls", &elim_statistics::restore_calls},
    {"restored_clauses", &elim_statistics::restored_clauses},
    {"restored_literals", &elim_statistics::restored_literals},
    {"reactivated", &elim_statistics::reactivated},
};

// Calls emit(group, name, value) for every counter; a group header has name nullptr.
template <typename Emit>
void visit_rows(const InternalState& s, Emit&& emit) {
    // Generic, so one body serves the three unrelated stats structs. The table comes in by
    // reference, which keeps its array type and length and lets the range-for below walk it
    // without a separate count. A table paired with the wrong struct does not compile, since the
    // member pointer in its rows belongs to another class.
    const auto rows = [&](const char* group, const auto& stats, const auto& table) {
        // The header goes out before the rows of its group and carries a dummy value of 0. An emit
        // callback has to test the name first and ignore the value when the name is null.
        emit(group, static_cast<const char*>(nullptr), 0LL);
        // Reads the field through the member pointer: with s.stats.conflicts at 1200, the first
        // row of the search group becomes emit("search", "conflicts", 1200). The cast gives the
        // type that %lld expects in both printers, as std::int64_t is plain long on some
        // platforms.
        for (const auto& row : table) emit(group, row.name, (long long)(stats.*row.field));
    };
    // The sequence of these three calls is the sequence of groups in the output. Both
    // print_statistics overloads go through here, so the log and the stream list the same counters
    // in the same order, and a new group needs just one more call.
    rows("search", s.stats, k_search_rows);
    // The simplifiers keep their counters in a struct of their own under s.simp, apart from the
    // search counters in s.stats; elimination has a third one, s.estats. A counter has to be
    // listed in the table of the struct that holds it.
    rows("simplification", s.simp.stats, k_simplifier_rows);
    rows("elimination", s.estats, k_elim_rows);
}

}  // namespace

// Sends the report to the log, with one info message for each header and each counter. The
// counters are only read, through the const reference that visit_rows takes, so a call in the
// middle of a run changes none of them and a later call prints totals, not differences.
void InternalState::print_statistics() {
    static const char* fn = "cdst::InternalState::print_statistics";
    // The callback captures nothing and can still use fn, because fn has static storage. Turned
    // into an ordinary local variable, fn would have to be captured.
    visit_rows(*this, [](const char* group, const char* name, long long value) {
        // The null test has to come before the row format, since a null pointer passed to %s is
        // undefined behaviour. Headers print the group alone; rows indent by two, pad the name to
        // 26 columns and right-align the value in 20, which makes 49 characters for a value that
        // fits.
        if (!name) ZK_LOG(level_type::info, category_type::cdst, fn, "%s:", group);
        else ZK_LOG(level_type::info, category_type::cdst, fn, "  %-26s %20lld", name, value);
    });
}

// Writes the same report to a stream that the caller has opened and goes on owning: it is neither
// flushed nor closed here, and it must not be null. Being const, this overload also serves callers
// that hold only a const solver state.
void InternalState::print_statistics(std::FILE* out) const {
    // The stream pointer is captured by value; the callback lives only as long as the visit_rows
    // call, so nothing outlives the caller's stream.
    visit_rows(*this, [out](const char* group, const char* name, long long value) {
        // The leading "c " marks a comment line in the usual SAT solver output format, so tools
        // that read the result and model lines skip the statistics. Dropping it from either format
        // string would mix counters into the part such tools parse. Apart from this prefix the
        // layout equals that of the log overload.
        if (!name) std::fprintf(out, "c %s:\n", group);
        else std::fprintf(out, "c   %-26s %20lld\n", name, value);
    });
}

}  // namespace cdst

/*
 * Holds the solver's run statistics and writes them to the log, each with a figure that puts the
 * raw count in proportion. A constant table describes every statistic, and init_statistics copies
 * it into table_, indexed by the numeric stat_id, with registered_ marking the slots in use.
 * Printing walks those slots, filters them by type, level and solver options, and has
 * relation_value compute the second figure from other counters, the variable count, run time or
 * memory. init_statistics has to run before set_show_type_flag, because it creates the flags that
 * the setter may only change, and it leaves them off, so nothing from the table is printed until a
 * type is switched on.
 */
#include "sat/ksat/statistics.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "framework/logs/log.h"
#include "framework/platform/system_info.h"
#include "framework/util/time_utils.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
// Indexed by the numeric value of stat_type in stat_type_name, so the order of the strings has to
// follow the enumerator values. A new type needs an entry here and a higher bound in that
// function.
constexpr const char* kTypeNames[] = {"counter", "statistic", "metric"};

// One constant row of the table below. It carries the fixed description of a statistic; the
// running value lives in the stat_desc that init_statistics builds from it. The strings are
// literals, so copying the bare pointers into table_ is enough and nobody has to free them.
struct row_t {
    stat_id id;
    const char* name;
    stat_type type;
    // Lowest verbosity at which print_statistics shows the row when it isn't asked for all of
    // them. The table uses 0 to 2, with 0 for the figures shown first.
    std::int32_t level;
    // Also selects the number format: a non-empty unit prints the related figure as a whole number
    // followed by the unit, an empty one prints it with two decimals. It must not be null, since
    // print_stat_param reads its first character.
    const char* unit;
    // Caption printed after the related figure, telling the reader what that figure is measured
    // against, for example "per conflict".
    const char* text;
    relation_kind relation;
    // Read by relation_value only for pct_stat and ratio_stat, where it names the counter used as
    // divisor. For conflicts_per and sweeps_per the other counter is fixed in the code, so
    // changing rel in such a row has no effect on the output. Rows that need no second counter,
    // such as the pct_vars ones, hold stat_id::common as a filler.
    stat_id rel;
};
// Row order carries no meaning, since init_statistics places each row by its id and printing
// follows the id order. If two rows had the same id, the later one would replace the earlier. The
// relation, unit and caption of a row have to agree: decisions uses ratio_stat on conflicts with
// no unit, so 3000 decisions and 1200 conflicts print as 2.50 "per conflict", while chronological
// uses pct_stat with "%", so 300 of 1200 conflicts print as 25 %.
constexpr row_t kRows[] = {
    {stat_id::common, "common", stat_type::counter, 0, "", "common", relation_kind::pct_stat, stat_id::common},
    {stat_id::allocated_collected, "allocated_collected", stat_type::metric, 2, "%", "resident set", relation_kind::pct_memory, stat_id::common},
    {stat_id::ands_eliminated, "ands_eliminated", stat_type::statistic, 1, "%", "eliminated", relation_kind::pct_stat, stat_id::eliminated},
    {stat_id::ands_extracted, "ands_extracted", stat_type::metric, 1, "%", "extracted", relation_kind::pct_stat, stat_id::gates_extracted},
    {stat_id::arena_enlarged, "arena_enlarged", stat_type::metric, 1, "%", "resize", relation_kind::pct_stat, stat_id::arena_resized},
    {stat_id::arena_garbage, "arena_garbage", stat_type::metric, 1, "%", "resident set", relation_kind::pct_memory, stat_id::common},
    {stat_id::arena_resized, "arena_resized", stat_type::metric, 1, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::arena_shrunken, "arena_shrunken", stat_type::metric, 1, "%", "resize", relation_kind::pct_stat, stat_id::arena_resized},
    {stat_id::backbone_computations, "backbone_computations", stat_type::counter, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::backbone_implied, "backbone_implied", stat_type::metric, 1, "", "per unit", relation_kind::ratio_stat, stat_id::backbone_units},
    {stat_id::backbone_probes, "backbone_probes", stat_type::metric, 2, "", "per variable", relation_kind::pct_vars, stat_id::common},
    {stat_id::backbone_propagations, "backbone_propagations", stat_type::metric, 2, "%", "propagations", relation_kind::pct_stat, stat_id::propagations},
    {stat_id::backbone_rounds, "backbone_rounds", stat_type::metric, 2, "", "per backbone", relation_kind::ratio_stat, stat_id::backbone_computations},
    {stat_id::backbone_ticks, "backbone_ticks", stat_type::counter, 2, "%", "ticks", relation_kind::pct_stat, stat_id::ticks},
    {stat_id::backbone_units, "backbone_units", stat_type::statistic, 1, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::best_saved, "best_saved", stat_type::metric, 1, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::chronological, "chronological", stat_type::statistic, 1, "%", "conflicts", relation_kind::pct_stat, stat_id::conflicts},
    {stat_id::clauses_added, "clauses_added", stat_type::metric, 2, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
    {stat_id::clauses_deleted, "clauses_deleted", stat_type::metric, 2, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
    {stat_id::clauses_improved, "clauses_improved", stat_type::metric, 2, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
    {stat_id::clauses_irredundant, "clauses_irredundant", stat_type::counter, 2, "", "", relation_kind::zero_figure, stat_id::common},
    {stat_id::clauses_kept2, "clauses_kept2", stat_type::metric, 2, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
    {stat_id::clauses_kept3, "clauses_kept3", stat_type::metric, 2, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
    {stat_id::clauses_learned, "clauses_learned", stat_type::metric, 1, "%", "conflicts", relation_kind::pct_stat, stat_id::conflicts},
    {stat_id::clauses_original, "clauses_original", stat_type::metric, 2, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
    {stat_id::clauses_promoted1, "clauses_promoted1", stat_type::metric, 2, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
    {stat_id::clauses_promoted2, "clauses_promoted2", stat_type::metric, 2, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
    {stat_id::clauses_reduced, "clauses_reduced", stat_type::metric, 2, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
    {stat_id::clauses_redundant, "clauses_redundant", stat_type::counter, 2, "", "", relation_kind::zero_figure, stat_id::common},
    {stat_id::compacted, "compacted", stat_type::metric, 1, "%", "reductions", relation_kind::pct_stat, stat_id::reductions},
    {stat_id::conflicts, "conflicts", stat_type::counter, 0, "", "per second", relation_kind::per_second, stat_id::common},
    {stat_id::decisions, "decisions", stat_type::counter, 0, "", "per conflict", relation_kind::ratio_stat, stat_id::conflicts},
    {stat_id::definitions_checked, "definitions_checked", stat_type::metric, 1, "%", "attempts", relation_kind::pct_stat, stat_id::eliminate_attempted},
    {stat_id::definits_eliminated, "definits_eliminated", stat_type::statistic, 1, "%", "eliminated", relation_kind::pct_stat, stat_id::eliminated},
    {stat_id::definits_extracted, "definits_extracted", stat_type::metric, 1, "%", "extracted", relation_kind::pct_stat, stat_id::gates_extracted},
    {stat_id::definition_units, "definition_units", stat_type::statistic, 1, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::defragmentations, "defragmentations", stat_type::metric, 1, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::dense_garbage_colls, "dense_garbage_colls", stat_type::metric, 2, "%", "collections", relation_kind::pct_stat, stat_id::garbage_collections},
    {stat_id::dense_propagations, "dense_propagations", stat_type::metric, 1, "%", "propagations", relation_kind::pct_stat, stat_id::propagations},
    {stat_id::dense_ticks, "dense_ticks", stat_type::metric, 1, "%", "ticks", relation_kind::pct_stat, stat_id::ticks},
    {stat_id::duplicated, "duplicated", stat_type::metric, 1, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
    {stat_id::eliminated, "eliminated", stat_type::counter, 1, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::eliminations, "eliminations", stat_type::counter, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::eliminate_attempted, "eliminate_attempted", stat_type::statistic, 1, "", "per variable", relation_kind::ratio_vars, stat_id::common},
    {stat_id::eliminate_resolutions, "eliminate_resolutions", stat_type::counter, 2, "", "per second", relation_kind::per_second, stat_id::common},
    {stat_id::eliminate_units, "eliminate_units", stat_type::statistic, 1, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::equivals_eliminated, "equivals_eliminated", stat_type::statistic, 1, "%", "eliminated", relation_kind::pct_stat, stat_id::eliminated},
    {stat_id::equivals_extracted, "equivals_extracted", stat_type::metric, 1, "%", "extracted", relation_kind::pct_stat, stat_id::gates_extracted},
    {stat_id::extensions, "extensions", stat_type::metric, 1, "%", "searches", relation_kind::pct_stat, stat_id::searches},
    {stat_id::flipped, "flipped", stat_type::statistic, 1, "", "per walk", relation_kind::ratio_stat, stat_id::walks},
    {stat_id::flushed, "flushed", stat_type::metric, 2, "", "per fixed", relation_kind::ratio_stat, stat_id::units},
    {stat_id::focused_decisions, "focused_decisions", stat_type::metric, 1, "%", "decisions", relation_kind::pct_stat, stat_id::decisions},
    {stat_id::focused_modes, "focused_modes", stat_type::metric, 1, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::focused_propagations, "focused_propagations", stat_type::metric, 1, "%", "propagations", relation_kind::pct_stat, stat_id::propagations},
    {stat_id::focused_restarts, "focused_restarts", stat_type::metric, 1, "%", "restarts", relation_kind::pct_stat, stat_id::restarts},
    {stat_id::focused_ticks, "focused_ticks", stat_type::metric, 1, "%", "ticks", relation_kind::pct_stat, stat_id::ticks},
    {stat_id::forward_checks, "forward_checks", stat_type::counter, 2, "", "", relation_kind::zero_figure, stat_id::common},
    {stat_id::forward_steps, "forward_steps", stat_type::counter, 2, "", "per check", relation_kind::ratio_stat, stat_id::forward_checks},
    {stat_id::forward_strengthened, "forward_strengthened", stat_type::metric, 1, "%", "strengthened", relation_kind::pct_stat, stat_id::strengthened},
    {stat_id::forward_subsumed, "forward_subsumed", stat_type::metric, 1, "%", "subsumed", relation_kind::pct_stat, stat_id::subsumed},
    {stat_id::forward_subsumptions, "forward_subsumptions", stat_type::metric, 1, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::garbage_collections, "garbage_collections", stat_type::metric, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::gates_checked, "gates_checked", stat_type::metric, 1, "%", "attempts", relation_kind::pct_stat, stat_id::eliminate_attempted},
    {stat_id::gates_eliminated, "gates_eliminated", stat_type::statistic, 1, "%", "eliminated", relation_kind::pct_stat, stat_id::eliminated},
    {stat_id::gates_extracted, "gates_extracted", stat_type::metric, 1, "%", "attempts", relation_kind::pct_stat, stat_id::eliminate_attempted},
    {stat_id::if_else_eliminated, "if_else_eliminated", stat_type::statistic, 1, "%", "eliminated", relation_kind::pct_stat, stat_id::eliminated},
    {stat_id::initial_decisions, "initial_decisions", stat_type::metric, 1, "%", "decisions", relation_kind::pct_stat, stat_id::decisions},
    {stat_id::tinysat_conflicts, "tinysat_conflicts", stat_type::statistic, 1, "", "per solved", relation_kind::ratio_stat, stat_id::tinysat_solved},
    {stat_id::tinysat_decisions, "tinysat_decisions", stat_type::statistic, 1, "", "per solved", relation_kind::ratio_stat, stat_id::tinysat_solved},
    {stat_id::tinysat_flip, "tinysat_flip", stat_type::statistic, 1, "", "", relation_kind::zero_figure, stat_id::common},
    {stat_id::tinysat_flipped, "tinysat_flipped", stat_type::statistic, 1, "%", "per flip", relation_kind::pct_stat, stat_id::tinysat_flip},
    {stat_id::tinysat_propagations, "tinysat_propagations", stat_type::counter, 2, "", "per solved", relation_kind::ratio_stat, stat_id::tinysat_solved},
    {stat_id::tinysat_sat, "tinysat_sat", stat_type::statistic, 1, "%", "solved", relation_kind::pct_stat, stat_id::tinysat_solved},
    {stat_id::tinysat_solved, "tinysat_solved", stat_type::counter, 2, "", "", relation_kind::zero_figure, stat_id::common},
    {stat_id::tinysat_ticks, "tinysat_ticks", stat_type::counter, 2, "", "per prop", relation_kind::ratio_stat, stat_id::tinysat_propagations},
    {stat_id::tinysat_unknown, "tinysat_unknown", stat_type::statistic, 1, "%", "solved", relation_kind::pct_stat, stat_id::tinysat_solved},
    {stat_id::tinysat_unsat, "tinysat_unsat", stat_type::statistic, 1, "%", "solved", relation_kind::pct_stat, stat_id::tinysat_solved},
    {stat_id::learned_units, "learned_units", stat_type::statistic, 1, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::literals_bumped, "literals_bumped", stat_type::metric, 1, "", "per clause", relation_kind::ratio_stat, stat_id::clauses_learned},
    {stat_id::literals_deduced, "literals_deduced", stat_type::metric, 1, "", "per clause", relation_kind::ratio_stat, stat_id::clauses_learned},
    {stat_id::literals_learned, "literals_learned", stat_type::metric, 1, "", "per clause", relation_kind::ratio_stat, stat_id::clauses_learned},
    {stat_id::literals_minimized, "literals_minimized", stat_type::metric, 1, "%", "deduced", relation_kind::pct_stat, stat_id::literals_deduced},
    {stat_id::literals_min_shrunken, "literals_min_shrunken", stat_type::metric, 1, "%", "shrunken", relation_kind::pct_stat, stat_id::literals_shrunken},
    {stat_id::literals_shrunken, "literals_shrunken", stat_type::metric, 1, "%", "deduced", relation_kind::pct_stat, stat_id::literals_deduced},
    {stat_id::moved, "moved", stat_type::metric, 1, "%", "reductions", relation_kind::pct_stat, stat_id::reductions},
    {stat_id::on_fly_strengthened, "on_fly_strengthened", stat_type::metric, 1, "%", "of conflicts", relation_kind::pct_stat, stat_id::conflicts},
    {stat_id::on_fly_subsumed, "on_fly_subsumed", stat_type::metric, 1, "%", "of conflicts", relation_kind::pct_stat, stat_id::conflicts},
    {stat_id::probing_propagations, "probing_propagations", stat_type::metric, 1, "%", "propagations", relation_kind::pct_stat, stat_id::propagations},
    {stat_id::probings, "probings", stat_type::counter, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::probing_ticks, "probing_ticks", stat_type::counter, 2, "%", "ticks", relation_kind::pct_stat, stat_id::ticks},
    {stat_id::propagations, "propagations", stat_type::counter, 0, "", "per second", relation_kind::per_second, stat_id::common},
    {stat_id::reductions, "reductions", stat_type::counter, 1, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::rephased, "rephased", stat_type::counter, 1, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::rephased_best, "rephased_best", stat_type::metric, 1, "%", "rephased", relation_kind::pct_stat, stat_id::rephased},
    {stat_id::rephased_inverted, "rephased_inverted", stat_type::metric, 1, "%", "rephased", relation_kind::pct_stat, stat_id::rephased},
    {stat_id::rephased_original, "rephased_original", stat_type::metric, 1, "%", "rephased", relation_kind::pct_stat, stat_id::rephased},
    {stat_id::rephased_walking, "rephased_walking", stat_type::metric, 1, "%", "rephased", relation_kind::pct_stat, stat_id::rephased},
    {stat_id::rescaled, "rescaled", stat_type::metric, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::restarts, "restarts", stat_type::counter, 1, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::saved_decisions, "saved_decisions", stat_type::metric, 1, "%", "decisions", relation_kind::pct_stat, stat_id::decisions},
    {stat_id::searches, "searches", stat_type::counter, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::search_propagations, "search_propagations", stat_type::metric, 2, "%", "propagations", relation_kind::pct_stat, stat_id::propagations},
    {stat_id::search_ticks, "search_ticks", stat_type::counter, 2, "%", "ticks", relation_kind::pct_stat, stat_id::ticks},
    {stat_id::sparse_garbage_colls, "sparse_garbage_colls", stat_type::metric, 2, "%", "collections", relation_kind::pct_stat, stat_id::garbage_collections},
    {stat_id::stable_decisions, "stable_decisions", stat_type::metric, 1, "%", "decisions", relation_kind::pct_stat, stat_id::decisions},
    {stat_id::stable_modes, "stable_modes", stat_type::metric, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::stable_propagations, "stable_propagations", stat_type::metric, 1, "%", "propagations", relation_kind::pct_stat, stat_id::propagations},
    {stat_id::stable_restarts, "stable_restarts", stat_type::metric, 1, "%", "restarts", relation_kind::pct_stat, stat_id::restarts},
    {stat_id::stable_ticks, "stable_ticks", stat_type::metric, 2, "%", "ticks", relation_kind::pct_stat, stat_id::ticks},
    {stat_id::strengthened, "strengthened", stat_type::counter, 1, "%", "checks", relation_kind::pct_stat, stat_id::subsumption_checks},
    {stat_id::substituted, "substituted", stat_type::counter, 1, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::substitute_ticks, "substitute_ticks", stat_type::counter, 2, "%", "ticks", relation_kind::pct_stat, stat_id::ticks},
    {stat_id::subsumption_checks, "subsumption_checks", stat_type::counter, 2, "", "", relation_kind::zero_figure, stat_id::common},
    {stat_id::substitute_units, "substitute_units", stat_type::statistic, 1, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::substitutions, "substitutions", stat_type::statistic, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::subsumed, "subsumed", stat_type::counter, 1, "%", "checks", relation_kind::pct_stat, stat_id::subsumption_checks},
    {stat_id::sweep, "sweep", stat_type::counter, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::sweep_completed, "sweep_completed", stat_type::counter, 2, "", "sweeps", relation_kind::sweeps_per, stat_id::sweep},
    {stat_id::sweep_equivalences, "sweep_equivalences", stat_type::counter, 2, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::sweep_sat, "sweep_sat", stat_type::statistic, 0, "%", "sweep_solved", relation_kind::pct_stat, stat_id::sweep_solved},
    {stat_id::sweep_solved, "sweep_solved", stat_type::counter, 2, "%", "tinysat_solved", relation_kind::pct_stat, stat_id::tinysat_solved},
    {stat_id::sweep_units, "sweep_units", stat_type::counter, 2, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::sweep_unsat, "sweep_unsat", stat_type::statistic, 0, "%", "sweep_solved", relation_kind::pct_stat, stat_id::sweep_solved},
    {stat_id::sweep_variables, "sweep_variables", stat_type::counter, 2, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::switched_modes, "switched_modes", stat_type::counter, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::target_decisions, "target_decisions", stat_type::metric, 1, "%", "decisions", relation_kind::pct_stat, stat_id::decisions},
    {stat_id::target_saved, "target_saved", stat_type::metric, 1, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::ticks, "ticks", stat_type::statistic, 2, "", "per prop", relation_kind::ratio_stat, stat_id::propagations},
    {stat_id::units, "units", stat_type::counter, 2, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::variables_activated, "variables_activated", stat_type::counter, 2, "", "per variable", relation_kind::ratio_vars, stat_id::common},
    {stat_id::variables_added, "variables_added", stat_type::counter, 2, "", "per variable", relation_kind::ratio_vars, stat_id::common},
    {stat_id::variables_removed, "variables_removed", stat_type::counter, 2, "", "variables", relation_kind::ratio_vars, stat_id::common},
    {stat_id::vectors_defrags_needed, "vectors_defrags_needed", stat_type::metric, 1, "%", "defrags", relation_kind::pct_stat, stat_id::defragmentations},
    {stat_id::vectors_enlarged, "vectors_enlarged", stat_type::metric, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::vivifications, "vivifications", stat_type::counter, 2, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::vivified, "vivified", stat_type::counter, 1, "%", "checks", relation_kind::pct_stat, stat_id::vivify_checks},
    {stat_id::vivify_checks, "vivify_checks", stat_type::counter, 2, "", "per vivify", relation_kind::ratio_stat, stat_id::vivifications},
    {stat_id::vivify_implied, "vivify_implied", stat_type::statistic, 2, "%", "vivified", relation_kind::pct_stat, stat_id::vivified},
    {stat_id::vivify_probes, "vivify_probes", stat_type::statistic, 1, "", "checks", relation_kind::ratio_stat, stat_id::vivify_checks},
    {stat_id::vivify_propagations, "vivify_propagations", stat_type::statistic, 2, "%", "propagations", relation_kind::pct_stat, stat_id::propagations},
    {stat_id::vivify_reused, "vivify_reused", stat_type::statistic, 1, "%", "probes", relation_kind::pct_stat, stat_id::vivify_probes},
    {stat_id::vivify_strengthened, "vivify_strengthened", stat_type::statistic, 1, "%", "strengthened", relation_kind::pct_stat, stat_id::strengthened},
    {stat_id::vivify_subsumed, "vivify_subsumed", stat_type::statistic, 1, "%", "subsumed", relation_kind::pct_stat, stat_id::subsumed},
    {stat_id::vivify_ticks, "vivify_ticks", stat_type::statistic, 2, "%", "ticks", relation_kind::pct_stat, stat_id::ticks},
    {stat_id::vivify_units, "vivify_units", stat_type::statistic, 1, "%", "variables", relation_kind::pct_vars, stat_id::common},
    {stat_id::walk_decisions, "walk_decisions", stat_type::metric, 1, "%", "walks", relation_kind::pct_stat, stat_id::walks},
    {stat_id::walk_improved, "walk_improved", stat_type::counter, 1, "%", "walks", relation_kind::pct_stat, stat_id::walks},
    {stat_id::walk_previous, "walk_previous", stat_type::metric, 1, "%", "walks", relation_kind::pct_stat, stat_id::walks},
    {stat_id::walks, "walks", stat_type::counter, 1, "", "interval", relation_kind::conflicts_per, stat_id::conflicts},
    {stat_id::walk_steps, "walk_steps", stat_type::counter, 2, "", "per flipped", relation_kind::ratio_stat, stat_id::flipped},
    {stat_id::warmups, "warmups", stat_type::counter, 2, "%", "walks", relation_kind::pct_stat, stat_id::walks},
    {stat_id::weakened, "weakened", stat_type::metric, 1, "%", "added", relation_kind::pct_stat, stat_id::clauses_added},
};
// Stops the build when a row is added or dropped without updating the number. It counts rows only;
// it doesn't check that the ids differ or that a row's name matches its id.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 152, "152 registered statistics");
}  // namespace

// The cast to unsigned lets one comparison reject both too large and negative values, as a
// negative one turns into a huge index. An unknown type yields an empty string rather than null,
// so the result can go straight to a %s in the log calls.
const char* stat_type_name(stat_type t) {
    const auto i = static_cast<unsigned>(t);
    return i < 3 ? kTypeNames[i] : "";
}

// Only stores its arguments; the table is filled by init_statistics. The solver may be null:
// relation_value then takes the variable count as zero, and print_statistics and check_statistics
// return early. The guard flag decides whether sub and dec refuse to go below zero.
statistic_store::statistic_store(ksat_solver* solver, bool overflow_guard) : solver_(solver), guard_(overflow_guard) {}

// Reports the id as a number because an unregistered id has no descriptor to take a name from. The
// exception keeps its own copy of the message, so the temporary behind c_str() only has to live
// until the end of this expression.
void statistic_store::throw_unregistered(std::uint32_t id) {
    throw std::out_of_range(zk::ring_format("invalid unordered_map<K, T> key (stat_id %u)", id).c_str());
}

// Brings the store to its starting state. A second call is therefore a full reset: the values of
// all rows return to zero and every display type is hidden again, so a caller that wants output
// has to set the flags anew.
void statistic_store::init_statistics() {
    // Assigning through the subscript creates the key if it is missing. set_show_type_flag looks
    // keys up without inserting, so a type left out here could never be switched on.
    show_[stat_type::counter] = false;
    show_[stat_type::statistic] = false;
    show_[stat_type::metric] = false;
    // Cleared before the loop so that only ids with a row in kRows end up marked. Slots of other
    // ids stay unmarked and print_statistics skips them, which keeps it from reading descriptors
    // that were never filled in.
    registered_.fill(false);
    for (const row_t& r : kRows) {
        stat_desc d;
        d.value = 0;
        d.name = r.name;
        d.id = r.id;
        d.type = r.type;
        d.level = r.level;
        d.unit = r.unit;
        d.text = r.text;
        d.rel = r.rel;
        d.relation = r.relation;
        // The enumerator value is the slot number. It has to stay below stat_id_count, the bound
        // of the printing loop, or the statistic would never be printed.
        const auto i = static_cast<std::uint32_t>(r.id);
        table_[i] = d;
        registered_[i] = true;
    }
}

// Only writes the warning and leaves d.value as it is; whether the increment still takes place is
// up to the caller.
void statistic_store::overflow_inc(stat_desc& d) {
    ZK_LOG(level_type::warning, category_type::ksat, "kis::statistic_store::inc",
           "Overflow max statistic value = <%zd>: name = <%s>(%d)", d.value, d.name, static_cast<int>(d.id));
}

// Counterpart of overflow_inc for larger steps: it logs the amount as well, so the message shows
// both the value reached and the addend that didn't fit. It doesn't change the descriptor either.
void statistic_store::overflow_add(stat_desc& d, std::uint64_t n) {
    ZK_LOG(level_type::warning, category_type::ksat, "kis::statistic_store::add",
           "Overflow max statistic value = <%zd>: name = <%s>(%d); added value = <%zd>", d.value, d.name,
           static_cast<int>(d.id), n);
}

// Lowers a counter by n. With guard_ set, a step larger than the value is refused as a whole and
// not cut down to zero: at value 3, subtracting 5 logs a warning and leaves 3, while subtracting 3
// passes the test and gives 0. With guard_ off the subtraction is done without this test.
void statistic_store::sub(stat_id id, std::uint64_t n) {
    // The lookup comes before the enabled_ test, so whatever check at() makes on the id applies
    // even while counting is switched off.
    stat_desc& d = at(id);
    if (!enabled_) return;
    if (guard_ && d.value < n) {
        ZK_LOG(level_type::warning, category_type::ksat, "kis::statistic_store::sub",
               "Overflow min statistic value = <%zd>: name = <%s>(%d); decreasing value = <%zd>", d.value, d.name,
               static_cast<int>(d.id), n);
        return;
    }
    d.value -= n;
}

// Follows the same rules as sub with a step of one, so the guard only has to test for zero. It
// doesn't forward to sub, which lets the warning name this method and leave out the amount.
void statistic_store::dec(stat_id id) {
    stat_desc& d = at(id);
    if (!enabled_) return;
    if (guard_ && d.value == 0) {
        ZK_LOG(level_type::warning, category_type::ksat, "kis::statistic_store::dec",
               "Overflow min statistic value = <%zd>: name = <%s>(%d)", d.value, d.name, static_cast<int>(d.id));
        return;
    }
    --d.value;
}

// The result tells whether the type is known, not what the flag now is: hiding a known type
// returns true. An unknown type is logged and changes nothing.
bool statistic_store::set_show_type_flag(stat_type type, bool show) {
    // Uses find and not the subscript, which would silently add a missing type and make the
    // warning below unreachable.
    auto it = show_.find(type);
    if (it == show_.end()) {
        ZK_LOG(level_type::warning, category_type::ksat, "kis::statistic_store::set_show_type_flag",
               "Such type <%s>(%d) does not exist for displaying statistics.", stat_type_name(type),
               static_cast<int>(type));
        return false;
    }
    it->second = show;
    return true;
}

// A type without an entry counts as hidden, with no warning, so asking before init_statistics has
// created the flags is harmless and gives false.
bool statistic_store::get_show_type_flag(stat_type type) const {
    auto it = show_.find(type);
    return it != show_.end() && it->second;
}

// Computes the second figure of a printed line from the current counters at the moment of the
// call; nothing is cached. Percent kinds multiply by 100, ratio kinds don't. Kinds that use
// another counter read it through get, so the result depends on that counter being up to date as
// well.
double statistic_store::relation_value(const stat_desc& d) const {
    // Converted to floating point first, so the later multiplication by 100 can't overflow an
    // integer and the divisions keep their fraction. Counts above 2^53 may lose their last digits,
    // which doesn't matter for a rounded display.
    const double value = static_cast<double>(d.value);
    // A zero divisor gives 0 instead of infinity or NaN. This is the normal case early in a run,
    // for instance a ratio to conflicts before the first conflict.
    auto divide = [](double a, double b) { return b == 0 ? 0.0 : a / b; };
    // One entry of internals is left out of the variable count, so 101 entries count as 100
    // variables. The test for empty is needed because size() is unsigned, and subtracting 1 from 0
    // would wrap to a huge number. Without a solver the count is 0, and divide then turns the
    // variable based figures into 0.
    const double variables = solver_ ? static_cast<double>(solver_->internals.empty() ? 0 : solver_->internals.size() - 1) : 0.0;
    switch (d.relation) {
        case relation_kind::pct_stat: return divide(value * 100.0, static_cast<double>(get(d.rel)));
        case relation_kind::ratio_stat: return divide(value, static_cast<double>(get(d.rel)));
        // An interval, so the statistic itself is the divisor here: with 10000 conflicts and 50
        // restarts the figure is 200, meaning one restart per 200 conflicts on average. An event
        // that never happened shows 0.
        case relation_kind::conflicts_per: return divide(static_cast<double>(get(stat_id::conflicts)), value);
        // The same inversion with sweep as the numerator: 12 sweeps of which 4 completed give 3
        // sweeps per completed one.
        case relation_kind::sweeps_per: return divide(static_cast<double>(get(stat_id::sweep)), value);
        case relation_kind::per_second: return divide(value, zk::get_run_time_sec());
        case relation_kind::pct_memory:
            return divide(value * 100.0, static_cast<double>(zk::user_and_system_info().get_app_ram_size(true)));
        case relation_kind::pct_vars: return divide(value * 100.0, variables);
        case relation_kind::ratio_vars: return divide(value, variables);
        // For plain counts that have nothing to be compared with. The line still gets a figure,
        // printed as 0.00 when the unit is empty, so the columns stay aligned.
        case relation_kind::zero_figure: return 0.0;
        // Not used by any row in kRows. The print_stat_param overload taking a value and a base
        // sets this kind, and it is the case that reads d.base.
        case relation_kind::per_base: return divide(value * 100.0, d.base);
    }
    // Reached only if relation holds a value outside the cases above.
    return 0.0;
}

// Builds one log line in two steps, first name and value, then the related figure. Name, unit and
// text must all be valid strings. It applies no filter of its own; show flags and levels are the
// business of print_statistics.
void statistic_store::print_stat_param(const stat_desc& d) const {
    char line[512];
    // The limit of 121 keeps at most 120 characters plus the terminator, so an overlong name is
    // cut and can't use up the buffer. At least 271 characters then stay free for the part
    // appended below.
    std::snprintf(line, 121, "%-24s: %10zd", d.name, static_cast<std::size_t>(d.value));
    const double x = relation_value(d);
    // A negative figure, or NaN, which fails every comparison, leaves the column out and prints
    // only name and value.
    if (x >= 0) {
        char part[128];
        // Both formats fill 15 columns for ordinary values, 12 digits plus a space and a
        // two-character unit against 15 with decimals, so the captions line up. With a unit the
        // figure is rounded to a whole number, and a share of 0.3 % shows as 0.
        if (d.unit[0] != '\0')
            std::snprintf(part, 121, "%12.0f %-2s", x, d.unit);
        else
            std::snprintf(part, 121, "%15.2f", x);
        // strncat's limit counts the characters to append, not the buffer size, and the terminator
        // comes on top of it. Hence the current length and one more byte are subtracted.
        std::strncat(line, part, sizeof line - std::strlen(line) - 1);
    }
    ZK_LOG(level_type::info, category_type::ksat, "kis::statistic_store::print_stat_param", "%s %15s [%s]", line,
           d.text, stat_type_name(d.type));
}

// Prints a figure that has no row in the table, as a share of a base given by the caller. It fills
// a temporary descriptor and passes it to the other overload, so the layout is the same. A value
// of 30 with base 120 gives 25, and a base of 0 gives 0. The figure is a percentage even when the
// unit is empty; only the format changes. The strings are needed just for the duration of the
// call.
void statistic_store::print_stat_param(const char* name, std::uint64_t value, std::uint64_t base, const char* unit,
                                       const char* text) const {
    stat_desc d;
    d.name = name;
    d.value = value;
    d.unit = unit;
    d.text = text;
    d.relation = relation_kind::per_base;
    d.base = static_cast<double>(base);
    print_stat_param(d);
}

// Prints the registered statistics in id order. The flag all lifts only the level limit; hidden
// types stay hidden and metrics still depend on the solver's setting. A missing solver or quiet
// mode suppresses everything.
void statistic_store::print_statistics(bool all) const {
    if (solver_ == nullptr || solver_->quiet) return;
    // Any positive log level counts as verbosity 3, above the highest level used in kRows, so
    // every level passes. Otherwise verbose_level decides: at 1, rows of level 0 and 1 are printed
    // and those of level 2 are left out.
    const int verbosity = solver_->p_int(pid::log_level) > 0 ? 3 : solver_->p_int(pid::verbose_level);
    for (std::uint32_t i = 0; i < stat_id_count; ++i) {
        if (!registered_[i]) continue;
        const stat_desc& d = table_[i];
        if (!all && d.level > verbosity) continue;
        if (!get_show_type_flag(d.type)) continue;
        // Metrics need two permissions, the show flag tested above and the solver's metrics
        // setting. Turning on the flag alone prints none of them.
        if (d.type == stat_type::metric && !solver_->metrics) continue;
        print_stat_param(d);
    }
}

bool statistic_store::check_statistics() const {
    // False means the walk below was skipped, either for lack of a solver, because the solver is
    // already inconsistent, or because debug is off. True means the walk reached its end.
    if (solver_ == nullptr || solver_->inconsistent || !solver_->debug) return false;
    ksat_solver& s = *solver_;
    const std::uint64_t n = s.variables_literals();
    // Bounded by the size of watches as well as by the literal count, so the index stays valid
    // when the watch table holds fewer entries than there are literals.
    for (std::uint64_t l = 0; l < n && l < s.watches.size(); ++l) {
        const watch_block& b = s.watches[l];
        for (std::uint64_t i = 0; i < b.size; ++i) {
            const watch_unit& u = s.watch_store_.get(b.begin + i);
            // While the solver is watching, a non-binary watch takes up two consecutive units, and
            // the second must not be read as a watch of its own. In a block of size 4 with a
            // binary, a large and another binary watch, the loop looks at offsets 0, 1 and 3 and
            // steps over 2.
            if (s.watching && !u.binary()) ++i;
        }
    }
    return true;
}

}  // namespace kis

/*
 * Collects the figures of a CNF generation, per constraint and in total, and renders them as a
 * JSON tree or a tab-separated table. A store hands out one metric per constraint; iteration
 * results are merged into that metric, and the store then sums the metrics into its totals.
 * Rendering is gated by the store's level, so both outputs grow in sections as the level rises.
 * Order matters: the totals step also gathers the clause lengths that become table columns, and
 * building the JSON text sets the finish time that the table prints. In the table, header and rows
 * are written by separate functions that have to agree on cell order.
 */
#include "encoder/pipeline/metrics.h"

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/util/time_utils.h"

namespace zk::enc {

using logs::category_type;
using logs::level_type;

namespace {

// Uses the application's file system while a global holder exists and the standalone one
// otherwise, so metrics can also be written when no application is set up.
fs::i_file_system& files() {
    holder_ptr h = global_manager_holder();
    if (h) return h->get_file_system();
    return fs::standalone_file_system();
}

// Gives an empty string when the local time can't be read. Fields are zero-padded to a fixed
// width, so month 3 prints as 03.
std::string local_time_text() {
    date_time t;
    if (!get_local_time(t)) return {};
    return ring_format("%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second).str();
}

// Builds a flat object of integers in one expression, which lets the nested sections of fill_tree
// be written inline.
json_box object_of(std::initializer_list<std::pair<const char*, int>> members) {
    json_box b;
    for (const auto& [k, v] : members) b.set_int(k, v);
    return b;
}

// Wraps a text in an object with the single member "text"; the AST and template sections of the
// tree use this shape.
json_box text_object(const std::string& text) {
    json_box b;
    b.set_string("text", text);
    return b;
}

// The tab comes after the value, not between values, so a row ends with a tab too. Header and data
// rows both go through here and therefore keep the same layout.
void cell(std::string& text, const std::string& value) {
    text += value;
    text += '\t';
}

}  // namespace

const char* metrics_level_text(metrics_level l) {
    static const char* const names[] = {"none",  "generation_info", "generation_detail", "generation_deep",
                                        "debug", "deep_debug",      "metrics_level_count"};
    // The unsigned cast turns a negative value into a very large one, so the single comparison
    // below rejects both ends of the range with an empty string.
    const auto v = static_cast<unsigned>(l);
    return v <= 6 ? names[v] : "";
}

// Matches the exact, case-sensitive names by running metrics_level_text backwards. The loop stops
// before index 6, so the closing name "metrics_level_count" is not accepted as a level. On false,
// out keeps its earlier value.
bool metrics_level_from_text(const std::string& text, metrics_level& out) {
    for (unsigned v = 0; v < 6; ++v) {
        if (text == metrics_level_text(static_cast<metrics_level>(v))) {
            out = static_cast<metrics_level>(v);
            return true;
        }
    }
    return false;
}

// --- constraint_metric ---------------------------------------------------------

bool constraint_metric::at(metrics_level l) const { return store && store->at(l); }

// Sums the six stage times in microseconds. Callers divide the sum by 1000, so the total can
// exceed the sum of the printed parts: six stages of 900 each print as 0 ms, while the total of
// 5400 prints as 5 ms.
std::uint64_t constraint_metric::total_mks() const {
    return generated_ast + check_ast + generated_foralls + generated_templates + generated_offsets + generated_constraints;
}

// Keeps the iteration and adds its figures to the constraint's own at once, so changes made to the
// iteration afterwards don't reach the sums, and adding the same one twice counts it twice. A null
// iteration is ignored. Nothing here locks, so calls on one metric must not overlap.
void constraint_metric::add_iteration_metric(const std::shared_ptr<constraint_iteration_metric>& it) {
    if (!it) return;
    iterations.push_back(it);
    // Six counters are merged, or fewer if the iteration holds fewer. They form pairs, negative
    // count first: 0 and 1 for business variables, 2 and 3 for bx, 4 and 5 for pb.
    for (std::size_t i = 0; i < 6 && i < it->counters.size(); ++i) counters[i] += it->counters[i];
    for (const auto& [length, count] : it->clause_sizes) clause_sizes[length] += count;
}

// Writes the sections that the level allows into the caller's tree. A metric without a store fails
// each level check and leaves the tree as it was.
void constraint_metric::fill_tree(json_box& tree) const {
    const auto& c = counters;
    if (at(metrics_level::generation_info)) {
        tree.set_int("id", static_cast<int>(id));
        tree.set_string("constraint", constraint);
        tree.set_string("foralls", foralls);
    }
    if (at(metrics_level::generation_detail)) {
        // clause_sizes maps a clause length to the number of clauses of that length, so the counts
        // are added, not the lengths: 4 clauses of length 2 and 1 of length 3 give 5.
        int clauses = 0;
        for (const auto& [length, count] : clause_sizes) clauses += count;
        tree.set_int("common_clauses", clauses);
        // Extra variables are the bx and pb counts of both signs; the business counters 0 and 1
        // stay out.
        tree.set_int("common_extra_vars", c[2] + c[3] + c[4] + c[5]);
    }
    if (at(metrics_level::generation_info)) {
        auto ms = [](std::uint64_t mks) { return static_cast<int>(mks / 1000); };
        tree.add_child("duration_ms", object_of({{"check_ast", ms(check_ast)},
                                                 {"generated_ast", ms(generated_ast)},
                                                 {"generated_foralls", ms(generated_foralls)},
                                                 {"generated_templates", ms(generated_templates)},
                                                 {"generated_offsets", ms(generated_offsets)},
                                                 {"generated_constraints", ms(generated_constraints)},
                                                 {"total", ms(total_mks())}}));
        json_box vars;
        vars.add_child("business_vars", object_of({{"positive", c[1]}, {"negative", c[0]}, {"total", c[0] + c[1]}}));
        vars.add_child("bx_vars", object_of({{"positive", c[3]}, {"negative", c[2]}, {"total", c[2] + c[3]}}));
        vars.add_child("pb_vars", object_of({{"positive", c[5]}, {"negative", c[4]}, {"total", c[4] + c[5]}}));
        vars.add_child("summary_variables", object_of({{"all_positive_vars", c[1] + c[3] + c[5]},
                                                       {"all_negative_vars", c[0] + c[2] + c[4]},
                                                       {"all_variables", c[0] + c[1] + c[2] + c[3] + c[4] + c[5]}}));
        tree.add_child("var_metrics", vars);
        json_box sizes;
        // The length becomes the member name, as JSON keys are strings: 4 clauses of length 2
        // appear as "2" with the value 4.
        for (const auto& [length, count] : clause_sizes) sizes.set_int(ring_format("%d", length).str(), count);
        json_box clause_metrics;
        clause_metrics.add_child("clauses_sizes", sizes);
        tree.add_child("clause_metrics", clause_metrics);
    }
    if (at(metrics_level::debug)) {
        json_box ast;
        ast.add_child("lexical_ast", text_object(lexical_ast));
        ast.add_child("logical_ast", text_object(logical_ast));
        ast.add_child("logical_ast_short", text_object(logical_ast_short));
        tree.add_child("ast", ast);
        json_box tmpl;
        tmpl.add_child("template_non_simply", text_object(template_non_simply));
        tmpl.add_child("template", text_object(template_text));
        tree.add_child("template", tmpl);
        // Without iterations the "iteration" member is left out altogether instead of being
        // written as an empty list.
        if (!iterations.empty()) {
            json_box list;
            for (const auto& it : iterations) {
                json_box item;
                item.set_int("id", static_cast<int>(it->id));
                json_box texts;
                for (std::size_t i = 0; i < it->texts.size(); ++i)
                    texts.set_string(ring_format("%zd", static_cast<std::ptrdiff_t>(i)).str(), it->texts[i]);
                item.add_child("iteration", texts);
                // Joins the pairs into one string with a space after each, so i = 1 and j = 2 give
                // "i: 1 j: 2 ".
                std::string known;
                for (const auto& [name, value] : it->known_indexes) {
                    known += name.c_str();
                    known += ring_format(": %d ", value).c_str();
                }
                item.set_string("known_indexes", known);
                list.push_back(item);
            }
            tree.add_child("iteration", list);
        }
    }
    if (at(metrics_level::deep_debug) && !ineqs.empty()) {
        json_box list;
        for (const auto& q : ineqs) {
            json_box item;
            item.set_string("expr", q->expr);
            item.set_string("pb_const", q->pb_const);
            item.set_int("added_pb", q->added_pb);
            list.push_back(item);
        }
        tree.add_child("ineqs", list);
    }
}

// Appends this constraint's cells without a line break, because save_csv may still add the common
// totals to the same row. The order of cells and the level checks must mirror create_header; a
// cell added in one place alone shifts the columns after it.
void constraint_metric::fill_csv(std::string& text, const std::vector<int>& clause_lengths) const {
    const auto& c = counters;
    auto num = [](std::uint64_t v) { return ring_format("%zd", static_cast<std::ptrdiff_t>(v)).str(); };
    auto count = [](int v) { return ring_format("%d", v).str(); };
    if (at(metrics_level::generation_info)) {
        cell(text, num(id));
        cell(text, constraint);
        cell(text, foralls);
        cell(text, num(total_mks() / 1000));
    }
    if (at(metrics_level::generation_detail)) {
        int clauses = 0;
        for (const auto& [length, n] : clause_sizes) clauses += n;
        cell(text, count(clauses));
        cell(text, count(c[2] + c[3] + c[4] + c[5]));
    }
    if (at(metrics_level::generation_info)) {
        for (std::uint64_t d : {generated_ast, check_ast, generated_foralls, generated_templates, generated_offsets,
                                generated_constraints})
            cell(text, num(d / 1000));
        // The lengths come from the store, not from this metric, so that the rows share their
        // columns. A length this constraint lacks gets a 0: with lengths 2 and 3 and only five
        // clauses of length 3, the cells are 0 and 5.
        for (int length : clause_lengths) {
            auto it = clause_sizes.find(length);
            cell(text, count(it == clause_sizes.end() ? 0 : it->second));
        }
        // Positive comes before negative here, the reverse of the counter order, to match the
        // header names.
        for (int v : {c[1], c[0], c[0] + c[1], c[3], c[2], c[2] + c[3], c[5], c[4], c[4] + c[5], c[1] + c[3] + c[5],
                      c[0] + c[2] + c[4], c[0] + c[1] + c[2] + c[3] + c[4] + c[5]})
            cell(text, count(v));
    }
}

// --- metrics_store ---------------------------------------------------------------

metrics_store::metrics_store(metrics_level l)
    : start_stamp(static_cast<std::uint64_t>(get_run_time_mks())), start_time(local_time_text()), level(l) {}

// Returns null for an index out of range. An index converted from a negative number becomes huge
// and ends up there too, so callers test the result.
std::shared_ptr<constraint_metric> metrics_store::get_constraint_metric(std::uint64_t index) const {
    return index < constraints.size() ? constraints[index] : nullptr;
}

// The returned id is the metric's position in the list and is what get_constraint_metric expects,
// so entries must not be removed or reordered. The metric is given this store's address for its
// level checks, so the store has to outlive its use.
std::uint64_t metrics_store::add_constraint(const std::string& text, const std::string& foralls) {
    auto m = std::make_shared<constraint_metric>(text, foralls, this);
    m->id = constraints.size();
    constraints.push_back(m);
    ++number_of_constraints;
    return m->id;
}

void metrics_store::add_variable(const static_string_t<120>& name, const std::vector<int>& dims) {
    auto v = std::make_shared<variable_metric>();
    v->id = variables.size();
    v->name = name.view();
    v->dims = dims;
    variables.push_back(v);
    // A variable without dimensions counts as 0, not 1, and a negative dimension counts as 0.
    // Dimensions 3 and 4 add 12 to business_vars; 3 and -1 add nothing.
    std::uint64_t product = dims.empty() ? 0 : 1;
    for (int d : dims) product *= static_cast<std::uint64_t>(d < 0 ? 0 : d);
    business_vars += static_cast<std::uint32_t>(product);
}

// Reads what add_iteration_metric has merged, so it has to run after the constraints are
// generated; generate_cnf calls it only when the generation succeeded.
void metrics_store::add_generation_totals() {
    for (const auto& c : constraints) {
        number_of_iterations += static_cast<std::uint32_t>(c->iterations.size());
        for (const auto& [length, count] : c->clause_sizes) {
            number_of_clauses += static_cast<std::uint32_t>(count);
        }
        // Collects each distinct length once, in the order first met. This order fixes the clause
        // size columns for both create_header and fill_csv, so without this step the table has no
        // such columns.
        for (const auto& [length, count] : c->clause_sizes) {
            bool known = false;
            for (int l : clause_lengths) known = known || l == length;
            if (!known) clause_lengths.push_back(length);
        }
        used_business_vars += static_cast<std::uint32_t>(c->counters[0] + c->counters[1]);
        pb_vars += static_cast<std::uint32_t>(c->counters[4] + c->counters[5]);
        bx_vars += static_cast<std::uint32_t>(c->counters[2] + c->counters[3]);
    }
    // The running totals of both kinds are added again at every generation (not assigned), so a second
    // generation adds the doubled totals on top of the first one's.
    extra_vars += bx_vars + pb_vars;
}

// Names the columns in the order fill_csv writes them. The last group, from "constraints" to
// "duration_ms", is filled by save_csv and not by fill_csv.
void metrics_store::create_header(std::string& text) const {
    auto cells = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) cell(text, n);
    };
    if (at(metrics_level::generation_info)) cells({"id", "constraint", "foralls", "time_execute"});
    if (at(metrics_level::generation_detail)) cells({"common_clauses", "common_extra_vars"});
    if (at(metrics_level::generation_info)) {
        cells({"time_generated_ast", "time_check_ast", "time_generated_foralls", "time_generated_templates",
               "time_generated_offsets", "time_generated_constraints"});
        for (int length : clause_lengths) cell(text, ring_format("clauses_sizes_%d", length).str());
        cells({"positive_business_vars", "negative_business_vars", "total_business_vars", "positive_bx_vars",
               "negative_bx_vars", "total_bx_vars", "positive_pb_vars", "negative_pb_vars", "total_pb_vars",
               "all_positive_vars", "all_negative_vars", "all_variables"});
        cells({"constraints", "iterations", "clauses", "clauses_sizes", "business_vars", "used_business_vars",
               "extra_vars", "pb_vars", "bx_vars", "start_time", "finish_time", "duration_ms"});
    }
}

// Not const, because it stamps the finish time: each call moves it forward, and save_csv prints
// the value of the latest call. If the tree can't be dumped, the result is the text "null".
std::string metrics_store::json_text() {
    json_box doc;
    if (at(metrics_level::generation_info)) {
        json_box list;
        for (const auto& c : constraints) {
            json_box item;
            c->fill_tree(item);
            list.push_back(item);
        }
        doc.add_child("constraints_info", list);
        finish_stamp = static_cast<std::uint64_t>(get_run_time_mks());
        finish_time = local_time_text();
        json_box common;
        common.set_int("number_of_constraints", static_cast<int>(number_of_constraints));
        common.set_int("number_of_iterations", static_cast<int>(number_of_iterations));
        common.set_int("number_of_clauses", static_cast<int>(number_of_clauses));
        common.set_int_array("clauses_sizes", clause_lengths);
        common.set_int("business_vars", static_cast<int>(business_vars));
        common.set_int("used_business_vars", static_cast<int>(used_business_vars));
        common.set_int("bx_vars", static_cast<int>(bx_vars));
        common.set_int("pb_vars", static_cast<int>(pb_vars));
        common.set_int("extra_vars", static_cast<int>(extra_vars));
        common.set_string("start_time", start_time);
        common.set_string("finish_time", finish_time);
        // Both stamps are in microseconds from the same run-time clock, and the division gives
        // milliseconds.
        common.set_int("duration_ms", static_cast<int>((finish_stamp - start_stamp) / 1000));
        doc.add_child("common_info", common);
    }
    if (at(metrics_level::debug)) {
        json_box vars;
        for (const auto& v : variables) {
            json_box item;
            item.set_int_array("dims", v->dims);
            // As in add_variable, a variable without dimensions gets the count 0.
            std::int64_t product = v->dims.empty() ? 0 : 1;
            for (int d : v->dims) product *= d;
            item.set_int("count", static_cast<int>(product));
            vars.add_child(v->name.str(), item);
        }
        doc.add_child("variables", vars);
    }
    std::string text;
    if (!doc.get_dump(text)) text = "null";
    return text;
}

// Builds the document through json_text, so it also refreshes the finish time. report_metrics
// calls this before save_csv for the same path stem, which gives the table a finish time and a
// duration.
bool metrics_store::save_json(const std::string& path) {
    constexpr const char* fn = "zk::enc::metrics_store::save_json";
    stopwatch watch;
    watch.start();
    ZK_LOG(level_type::info, category_type::encd, fn, "Start generate metrics tree.");
    const std::string text = json_text();
    ZK_LOG(level_type::info, category_type::encd, fn, "End generate metrics tree, time: %s", watch.elapsed_text());
    const bool ok = files().write_str_to_file(path, text);
    watch.stop();
    if (ok)
        ZK_LOG(level_type::info, category_type::encd, fn, "Writing metrics to JSON file <%s> was successful. Elapsed time: %s",
               path, duration_to_string(static_cast<std::uint64_t>(watch.accumulated)));
    return ok;
}

// Writes the header line and then one line per constraint; below generation_info no constraint
// lines follow. Being const, it doesn't stamp a finish time itself but prints the one json_text
// left behind.
bool metrics_store::save_csv(const std::string& path) const {
    constexpr const char* fn = "zk::enc::metrics_store::save_csv";
    std::string text;
    text.reserve(2048);
    stopwatch watch;
    watch.start();
    ZK_LOG(level_type::info, category_type::encd, fn, "Start generate metrics csv.");
    create_header(text);
    text += '\n';
    if (at(metrics_level::generation_info)) {
        bool first = true;
        for (const auto& c : constraints) {
            c->fill_csv(text, clause_lengths);
            // The totals belong to the whole store, so only the first row carries them and later
            // rows end after their own cells. With no constraints there is no row to hold them,
            // and only the header is written.
            if (first) {
                for (std::uint32_t v : {number_of_constraints, number_of_iterations, number_of_clauses})
                    cell(text, ring_format("%d", static_cast<int>(v)).str());
                std::string lengths;
                // The lengths share one cell, separated by spaces, because their number varies: 2
                // and 3 give "2 3 ".
                for (int l : clause_lengths) lengths += ring_format("%d ", l).c_str();
                cell(text, lengths);
                for (std::uint32_t v : {business_vars, used_business_vars, extra_vars, pb_vars, bx_vars})
                    cell(text, ring_format("%d", static_cast<int>(v)).str());
                cell(text, start_time);
                cell(text, finish_time);
                // Signed: before any save_json the finish stamp is still 0, and the difference must not wrap.
                const std::int64_t span = static_cast<std::int64_t>(finish_stamp) - static_cast<std::int64_t>(start_stamp);
                cell(text, ring_format("%zd", static_cast<std::ptrdiff_t>(span / 1000)).str());
                first = false;
            }
            text += '\n';
        }
    }
    ZK_LOG(level_type::info, category_type::encd, fn, "End generate metrics CSV, time: %s", watch.elapsed_text());
    const bool ok = files().write_str_to_file(path, text);
    watch.stop();
    if (ok) {
        ZK_LOG(level_type::info, category_type::encd, fn, "Writing metrics to CSV file <%s> was successful. Elapsed time: %s",
               path, duration_to_string(static_cast<std::uint64_t>(watch.accumulated)));
    } else {
        ZK_LOG(level_type::error, category_type::encd, fn, "Cannot write data in CSV file: <%s>", path);
    }
    return ok;
}

// Refuses an empty name or an empty text before opening anything, so such a call returns false
// without touching a file.
bool util::append_text_to_file(const std::string& file_name, const std::string& text) {
    constexpr const char* fn = "zk::enc::util::append_text_to_file";
    if (file_name.empty() || text.empty()) return false;
    auto file = files().open_append_file(file_name);
    if (!file) {
        ZK_LOG(level_type::warning, category_type::encd, fn, "Failed to open file <%s> for writing", file_name);
        return false;
    }
    // A short write counts as failure, though the part already written may remain in the file, so
    // a caller that tries again can append that part twice.
    if (file->write_buf(text.data(), text.size()) < text.size()) {
        ZK_LOG(level_type::error, category_type::encd, fn, "Cannot write data in file: <%s>", file_name);
        return false;
    }
    return true;
}

}  // namespace zk::enc

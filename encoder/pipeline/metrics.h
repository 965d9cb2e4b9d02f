#pragma once
// Optional metrics of the formula encoder: per constraint, per generated
// constraint iteration, per compiled inequality and per declared array, and
// the store that keeps them and writes the JSON and CSV reports. Recording
// points run only when the store's level reaches theirs. Also the appending of
// texts to the encoder's text files.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "encoder/pipeline/counter_values.h"
#include "framework/json/json_box.h"
#include "framework/text/static_string.h"

namespace zk::enc {

enum class metrics_level : std::uint8_t {
    none = 0,
    generation_info = 1,
    generation_detail = 2,
    generation_deep = 3,
    debug = 4,
    deep_debug = 5,
    metrics_level_count = 6,
};

// "none" ... "metrics_level_count"; "" beyond.
const char* metrics_level_text(metrics_level l);
// The level named by text (one of the six names); false for any other text.
bool metrics_level_from_text(const std::string& text, metrics_level& out);

class metrics_store;

struct constraint_iteration_metric {
    std::uint32_t id = 0;                                          // always 0
    std::vector<std::string> texts;                                // one per generated clause (level 5)
    counter_values known_indexes;                                   // counter values (level 5)
    std::map<int, int> clause_sizes;                               // clause length -> count (level 1)
    std::vector<int> counters = std::vector<int>(6, 0);            // business -/+, bx -/+, pb -/+ references
};

struct inequality_metric {
    std::string expr;      // short JSON form of the inequality node
    std::string pb_const;  // text of its pseudo-Boolean constraint
    std::int32_t added_pb = 0;  // 0, or minus the auxiliary variables the encoding added
};

struct variable_metric {
    std::uint64_t id = 0;        // position in the store's variable list
    static_string_t<120> name;   // array name
    std::vector<int> dims;       // dimension list as passed
};

class constraint_metric {
public:
    constraint_metric(std::string constraint_text, std::string foralls_text, const metrics_store* owner)
        : constraint(std::move(constraint_text)), foralls(std::move(foralls_text)), store(owner) {}

    // Appends the record, adds its counters and merges its clause sizes.
    void add_iteration_metric(const std::shared_ptr<constraint_iteration_metric>& it);
    void fill_tree(json_box& tree) const;
    void fill_csv(std::string& text, const std::vector<int>& clause_lengths) const;

    std::string constraint;          // constraint text as added
    std::string foralls;             // foralls text as added
    std::string lexical_ast;         // parse tree text
    std::string logical_ast;         // full JSON form of the formulas statement
    std::string logical_ast_short;   // short JSON form
    std::string template_non_simply; // template text as clause generation uses it (level 4)
    std::string template_text;       // simplified copy (level 4)
    std::vector<int> counters = std::vector<int>(6, 0);  // sums over the iterations
    std::vector<std::shared_ptr<inequality_metric>> ineqs;                // in compile order
    std::map<int, int> clause_sizes;                                      // merged from the iterations
    std::vector<std::shared_ptr<constraint_iteration_metric>> iterations; // in the order added
    std::uint64_t generated_ast = 0, check_ast = 0, generated_foralls = 0, generated_templates = 0,
                  generated_offsets = 0, generated_constraints = 0;  // stage durations, microseconds
    std::uint64_t id = 0;            // position in the store's constraint list
    const metrics_store* store;      // owning store; not owned

private:
    bool at(metrics_level l) const;
    std::uint64_t total_mks() const;
};

class metrics_store {
public:
    explicit metrics_store(metrics_level l);

    // Calls job once when the store's level is at least l.
    void run_at_level(metrics_level l, const std::function<void()>& job) const {
        if (level >= l) job();
    }
    bool at(metrics_level l) const { return level >= l; }
    std::shared_ptr<constraint_metric> get_constraint_metric(std::uint64_t index) const;
    // Records made by the encoder (level 1); they return the new record's id.
    std::uint64_t add_constraint(const std::string& text, const std::string& foralls);
    void add_variable(const static_string_t<120>& name, const std::vector<int>& dims);
    // End of a CNF generation: the totals over all constraint records.
    void add_generation_totals();

    bool save_json(const std::string& path);
    // The JSON report as save_json writes it (sets the finish stamp and time the same way).
    std::string json_text();
    bool save_csv(const std::string& path) const;
    void create_header(std::string& text) const;

    std::uint32_t number_of_constraints = 0, number_of_iterations = 0, number_of_clauses = 0, business_vars = 0,
                  used_business_vars = 0, extra_vars = 0, pb_vars = 0, bx_vars = 0;
    std::uint64_t start_stamp = 0;   // run-time microseconds when the store was made
    std::uint64_t finish_stamp = 0;  // set by save_json
    std::string start_time;          // local time when the store was made
    std::string finish_time;         // set by save_json
    std::vector<int> clause_lengths; // distinct lengths in order of first appearance
    std::vector<std::shared_ptr<variable_metric>> variables;
    std::vector<std::shared_ptr<constraint_metric>> constraints;
    metrics_level level;
};

namespace util {
// Appends text to the file (created when missing); false for an empty name
// or text (silently) and on a failed open or write (logged).
bool append_text_to_file(const std::string& file_name, const std::string& text);
}  // namespace util

}  // namespace zk::enc

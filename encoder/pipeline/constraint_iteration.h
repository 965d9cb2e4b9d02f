#pragma once
// One combination of a constraint's counter values: turns the template's
// items into clauses over solver variable numbers. Element texts are resolved
// through the variable dictionary; "bx_<n>" and "pb_<n>" auxiliaries take
// numbers from the constraint's auxiliary block:
//   business total + aux base + serial x (pb count + Tseitin count) + [pb count] + n.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bxpr/expr.h"
#include "encoder/pipeline/counter_values.h"
#include "encoder/pipeline/metrics.h"

namespace zk::enc {

class mission;
class var_dictionary;
struct range_data;

// The owning compiler's auxiliary counts; read only.
struct aux_counts {
    std::int32_t pb_count = 0;
    std::int32_t tseytin_count = 0;
    std::int32_t aux_base = 0;
    std::int64_t compiler_index = 0;
};

class generate_constraint_iteration {
public:
    explicit generate_constraint_iteration(const aux_counts* counts);

    // False when the mission is missing, an item is the constant false, an
    // item is not a clause, or a literal could not be resolved (logged);
    // then the iteration's clauses are not to be used.
    bool generate();
    // Signed variable number of a variable text, or 0 when it cannot be resolved (logged).
    std::int64_t parse_var(const std::string& text, bool positive);
    // Global index of an element, or -1.
    std::int64_t get_global_index(const std::string& name, const std::vector<std::int64_t>& indexes) const;

    std::vector<std::vector<std::int32_t>> clauses;   // generated clauses, in item order
    counter_values counters;                          // this combination's counter values
    int serial = 0;                                   // position among the constraint's iterations
    std::shared_ptr<constraint_iteration_metric> metric;
    // The template's pieces, shared by all iterations of the constraint.
    std::shared_ptr<const std::vector<std::shared_ptr<const bxpr::BaseExpr>>> items;
    const mission* owner = nullptr;                   // the compiler's mission; not owned
    const var_dictionary* dictionary = nullptr;       // the encoder's business variables; not owned
    const aux_counts* counts;                         // the compiler's auxiliary counts; not owned
    bool create_aux_names = false;                    // encd.create_aux_var_names

private:
    bool metrics_at(metrics_level l) const;
    std::string var_text(const bxpr::BaseExpr& literal) const;
};

namespace util {
// Pieces of text between separators (a separator at position 0 stays in the
// first piece); false for an empty text.
bool split_text(std::vector<std::string>& out, const std::string& text, char separator);
}  // namespace util

}  // namespace zk::enc

#pragma once
// Turns a solver's witness back into values of business variables.
//
// From a variable mapping it learns, for each solver variable named
// base[i0, i1, ...], which business variable and element it stands for;
// after a witness is applied it returns a business variable's values as an
// int8 array: 1 true, 0 false, -1 where no solver variable stands.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cnf/mdn_array.h"
#include "cnf/var_mapping.h"
#include "cnf/witness_data.h"

namespace zk::wit {

struct index_node {
    std::vector<std::int32_t> indexes;  // element indexes as read from the name
    std::int32_t name_number = 0;       // business-variable number (from 1); 0 = none
    std::int8_t value = -1;             // 1 true, 0 false, -1 not yet set

    index_node() = default;
    index_node(std::vector<std::int32_t> idx, std::int32_t number) : indexes(std::move(idx)), name_number(number) {}
    bool is_empty() const { return indexes.empty() || name_number == 0; }
    // "[i0, i1]<number>=value" in a rotating text slot.
    const char* to_string() const;
};

class witness_interpreter {
public:
    struct var_record {
        std::vector<std::int32_t> keys;  // solver variable indexes of the elements, in order of addition
        std::vector<std::int32_t> dims;  // per dimension, the largest index seen + 1; at most 9
    };

    witness_interpreter() = default;

    std::shared_ptr<var_mapping> get_var_mapping() const { return mapping_; }
    void set_var_mapping(const std::shared_ptr<var_mapping>& mapping) {
        mapping_ = mapping;
        tables_built_ = false;
    }
    void set_auxiliary_vars(const std::vector<std::string>& names) {
        if (&names != &aux_names_) aux_names_ = names;
    }
    bool check_auxiliary_var_name(const std::string& name) const;
    void clear_maps();
    void reset_data();

    // Builds the node tables from the mapping's names (added to what is there).
    // pre:  a mapping is set (and the auxiliary names, to skip them).
    // post: one node per accepted name with a positive index; true when the
    //       node map is not empty; the applied flag is cleared.
    bool build_mapping_tables(bool only_main_vars);
    // Sets every node's value from the witness.
    // pre:  tables built; the witness holds +-(i + 1) at every position i.
    // post: true (and the applied flag set) when every node got 0 or 1.
    bool apply_witness(const std::shared_ptr<witness_data>& witness);
    // Values of one business variable; empty pointer when there is no result.
    std::shared_ptr<math::mdn_array_s8> get_var_values(const std::string& name) const;

    // Splits "base[i0, i1, ...]" into base name and indexes; false when refused.
    bool parse_var_name(const std::string& name, bool only_main_vars, std::string& base,
                        std::vector<std::int32_t>& indexes) const;

    bool is_tables_built() const { return tables_built_; }
    bool is_witness_applied() const { return witness_applied_; }
    const std::map<std::int32_t, std::string>& get_name_table() const { return name_table_; }
    const std::unordered_map<std::int32_t, index_node>& get_node_map() const { return node_map_; }
    const std::map<std::string, var_record>& get_var_table() const { return var_table_; }

private:
    bool add_to_node_map(std::int32_t key, const std::vector<std::int32_t>& indexes, std::int32_t name_number,
                         const std::string& base_name);

    std::shared_ptr<var_mapping> mapping_;                 // mapping to read; may be empty
    std::map<std::int32_t, std::string> name_table_;       // number (from 1) -> base name
    std::unordered_map<std::int32_t, index_node> node_map_;  // solver variable index -> node
    std::map<std::string, var_record> var_table_;          // base name -> record
    std::vector<std::string> aux_names_;                   // base names of auxiliary variables
    bool tables_built_ = false;                            // tables built and non-empty
    bool witness_applied_ = false;                         // a witness was applied successfully
};

}  // namespace zk::wit

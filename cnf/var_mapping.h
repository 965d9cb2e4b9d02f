#pragma once
// Map between business-variable names (such as x[1, 2]) and solver variable
// indexes, in both directions. Shared by std::shared_ptr between the encoder
// that fills it and its readers (writer, witness interpreter).
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zk {

class var_mapping {
public:
    using map_type = std::unordered_map<std::string, std::uint64_t>;

    var_mapping() = default;

    // Sets the name's index (replacing an earlier one); raises max_index.
    void add_var(const std::string& name, std::uint64_t index);
    // The index of a mapped name, or false when the name is not mapped.
    bool find_var(const std::string& name, std::uint64_t& index) const;
    // Replaces the whole map; max_index := entries - 1 whatever the indexes
    // are (an empty map gives 2^64-1, so that no build passes until
    // clear_data or a non-empty map). The inverse list is not touched.
    void set_var_map(const map_type& map);
    // Rebuilds inverse_map when the map is not empty, max_index = n - 1 and
    // every index is below n (n entries): the list gets exactly n positions
    // (new ones empty, the others keep their text) and each name is written
    // at its index. Two names on one index leave one of them there and some
    // other position unwritten. False and nothing changed otherwise.
    bool build_inverse_map();
    void clear_data();

    // Readers use these only after the producer has finished.
    const map_type& get_var_map() const { return var_map_; }
    const std::vector<std::string>& get_inverse_map() const { return inverse_map_; }
    std::uint64_t get_max_index() const { return max_index_; }

private:
    static bool indexes_below_size(const map_type& map);

    map_type var_map_;                     // name -> solver variable index
    std::vector<std::string> inverse_map_; // index -> name, size = var_map_.size() after a build
    std::uint64_t max_index_ = 0;          // largest index given to add_var; size - 1 after set_var_map
    mutable std::mutex mutex_;             // guards the changing operations
};

}  // namespace zk

/*
 * Stores variable names with their indexes and derives the index-to-name list from them. Names
 * enter through add_var or set_var_map, after which build_inverse_map must run before the list
 * reflects them. The public methods here each hold the mutex for their whole body.
 */
#include "cnf/var_mapping.h"

namespace zk {

void var_mapping::add_var(const std::string& name, std::uint64_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    var_map_[name] = index;
    if (index > max_index_) max_index_ = index;
}

bool var_mapping::find_var(const std::string& name, std::uint64_t& index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = var_map_.find(name);
    if (it == var_map_.end()) return false;
    index = it->second;
    return true;
}

// Takes no lock: build_inverse_map calls it with the mutex held, and locking a std::mutex twice in
// one thread is undefined.
bool var_mapping::indexes_below_size(const map_type& map) {
    const std::uint64_t n = map.size();
    for (const auto& entry : map)
        if (entry.second >= n) return false;
    return true;
}

void var_mapping::set_var_map(const map_type& map) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The argument may be the reference returned by get_var_map, in which case there is nothing to
    // copy.
    if (&map != &var_map_) var_map_ = map;
    max_index_ = static_cast<std::uint64_t>(var_map_.size()) - 1;
}

bool var_mapping::build_inverse_map() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Indexes have to start at 0: names on 1 and 2 have max_index_ 2, not 1, and are refused. The
    // scan is needed too, because set_var_map derives max_index_ without looking at the indexes,
    // and a larger one would write past the list.
    if (var_map_.empty() || max_index_ != var_map_.size() - 1 || !indexes_below_size(var_map_)) return false;
    inverse_map_.resize(var_map_.size());
    for (const auto& [name, index] : var_map_) inverse_map_[static_cast<std::size_t>(index)] = name;
    return true;
}

void var_mapping::clear_data() {
    std::lock_guard<std::mutex> lock(mutex_);
    var_map_.clear();
    inverse_map_.clear();
    max_index_ = 0;
}

}  // namespace zk

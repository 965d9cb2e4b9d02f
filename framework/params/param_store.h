#pragma once
// Current parameter values in four maps keyed by id, one per value kind.
//
// A value lives only in the map of its parameter's kind. Getters log a warning
// (category core) on a miss and answer the kind's empty value.
#include <functional>
#include <string>
#include <unordered_map>

#include "framework/params/param_desc.h"

namespace zk::store {

// "string", "boolean", "integer", "double"; "unknown_type" otherwise.
const char* value_type_text(value_type t);

// Ids 0..26 are the placeholder and the framework's own parameters.
constexpr param last_framework_param = 26;

class param_store {
public:
    const std::string& get_string(param p) const;
    bool get_bool(param p) const;
    int get_int(param p) const;
    double get_double(param p) const;

    // Whether the map of kind t holds p; false for a kind outside 0..3.
    bool contains(param p, value_type t) const;

    // Insert or replace (the parameter manager validates first).
    void put_string(param p, const std::string& v) { strings_[p] = v; }
    void put_bool(param p, bool v) { bools_[p] = v; }
    void put_int(param p, int v) { ints_[p] = v; }
    void put_double(param p, double v) { doubles_[p] = v; }

    // Copies every entry of source whose id is at most 26 or accepted by
    // filter; true when at least one entry was copied.
    bool copy_filtered(const param_store& source, const std::function<bool(param)>& filter);

    std::size_t string_count() const { return strings_.size(); }
    std::size_t bool_count() const { return bools_.size(); }
    std::size_t int_count() const { return ints_.size(); }
    std::size_t double_count() const { return doubles_.size(); }

private:
    std::unordered_map<param, std::string> strings_;
    std::unordered_map<param, bool> bools_;
    std::unordered_map<param, int> ints_;
    std::unordered_map<param, double> doubles_;
};

}  // namespace zk::store

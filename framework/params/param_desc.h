#pragma once
// A parameter's id and its definition row.
#include <cstdint>
#include <map>
#include <string>

namespace zk::store {

// A parameter's 32-bit id; maps keyed by it are ordered by the id.
using param = std::uint32_t;

enum class value_type : std::uint8_t { string = 0, boolean = 1, integer = 2, real = 3 };

struct param_desc {
    std::string key;          // exact, case-sensitive name, prefix included
    std::string default_val;  // default as text
    std::string min_val;      // minimum as text (numbers only)
    std::string max_val;      // maximum as text (numbers only)
    value_type type = value_type::string;
    bool read_only = false;
    std::string description;

    param_desc() = default;
    param_desc(std::string k, std::string def, std::string mn, std::string mx, value_type t, std::string desc,
               bool ro = false)
        : key(std::move(k)), default_val(std::move(def)), min_val(std::move(mn)), max_val(std::move(mx)), type(t),
          read_only(ro), description(std::move(desc)) {}
};

using param_table = std::map<param, param_desc>;

}  // namespace zk::store

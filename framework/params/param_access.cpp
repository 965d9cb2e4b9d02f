/*
 * Forwards parameter reads and table registration to the parameter manager of the currently
 * published holder. Each public function fetches the holder anew and keeps it in a local until it
 * returns, so no manager is remembered between calls. The plain getters go straight to the
 * manager. The *_or_default ones first ask has_value, which logs nothing, and turn to the caller's
 * table when it says no, so probing an id that is not registered yet raises no warning.
 */
#include "framework/params/param_access.h"

#include "framework/app/manager_holder.h"

#include <charconv>

namespace zk::store {

std::string get_string(param p) {
    holder_ptr h = global_manager_holder();
    return h ? h->get_param_manager().get_string(p) : std::string();
}

bool get_bool(param p) {
    holder_ptr h = global_manager_holder();
    return h && h->get_param_manager().get_bool(p);
}

int get_int(param p) {
    holder_ptr h = global_manager_holder();
    return h ? h->get_param_manager().get_int(p) : 0;
}

double get_double(param p) {
    holder_ptr h = global_manager_holder();
    return h ? h->get_param_manager().get_double(p) : 0.0;
}

namespace {
// The result points into the caller's table, so it is valid only while that row stays there.
const param_desc* row_of(const param_table& table, param p) {
    auto it = table.find(p);
    return it == table.end() ? nullptr : &it->second;
}
template <typename T>
T default_number(const param_table& table, param p) {
    const param_desc* d = row_of(table, p);
    T v{};
    // from_chars reads the longest numeric prefix and skips no leading space: "12ab" gives 12,
    // while " 12" or an out-of-range number leaves v at zero.
    if (d != nullptr) std::from_chars(d->default_val.data(), d->default_val.data() + d->default_val.size(), v);
    return v;
}
}  // namespace

bool get_bool_or_default(const param_table& table, param p) {
    holder_ptr h = global_manager_holder();
    if (h && h->get_param_manager().has_value(p, value_type::boolean)) return h->get_param_manager().get_bool(p);
    const param_desc* d = row_of(table, p);
    // Only the exact text "true" counts; any other spelling reads as false.
    return d != nullptr && d->default_val == "true";
}

int get_int_or_default(const param_table& table, param p) {
    holder_ptr h = global_manager_holder();
    if (h && h->get_param_manager().has_value(p, value_type::integer)) return h->get_param_manager().get_int(p);
    return default_number<int>(table, p);
}

double get_double_or_default(const param_table& table, param p) {
    holder_ptr h = global_manager_holder();
    if (h && h->get_param_manager().has_value(p, value_type::real)) return h->get_param_manager().get_double(p);
    return default_number<double>(table, p);
}

std::string get_string_or_default(const param_table& table, param p) {
    holder_ptr h = global_manager_holder();
    if (h && h->get_param_manager().has_value(p, value_type::string)) return h->get_param_manager().get_string(p);
    const param_desc* d = row_of(table, p);
    return d != nullptr ? d->default_val : std::string();
}

bool merge_map(const param_table& rows) {
    holder_ptr h = global_manager_holder();
    return h && h->get_param_manager().merge_map(rows);
}

}  // namespace zk::store

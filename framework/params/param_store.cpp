/*
 * Looks up parameter values by id and kind, reports misses and merges one store into another. A
 * getter searches the map of its own kind alone, so an id held as another kind is a miss. A miss
 * fetches the parameter's name through the process-wide holder for a warning, then answers with
 * the empty value. contains asks the same question without logging, and copy_filtered writes
 * straight into the four maps.
 */
#include "framework/params/param_store.h"

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"

namespace zk::store {
namespace {

constexpr auto kWarn = logs::level_type::warning;
constexpr auto kCore = logs::category_type::core;

// Registered name of p in the published parameter manager.
std::string registered_name(param p) {
    // h stays in scope while the manager is used, and the key is copied out before it goes. With
    // no holder published the placeholder name is logged instead.
    holder_ptr h = global_manager_holder();
    return h ? h->get_param_manager().get_param_desc(p).key : std::string("un-known");
}

const std::string& empty_text() {
    // get_string returns a reference, so a miss needs an object that outlives the call; a
    // temporary would dangle.
    static const std::string empty;
    return empty;
}

}  // namespace

const char* value_type_text(value_type t) {
    switch (t) {
        case value_type::string: return "string";
        case value_type::boolean: return "boolean";
        case value_type::integer: return "integer";
        case value_type::real: return "double";
    }
    return "unknown_type";
}

const std::string& param_store::get_string(param p) const {
    auto it = strings_.find(p);
    if (it != strings_.end()) return it->second;
    ZK_LOG(kWarn, kCore, "zk::store::param_store::get_string", "String value with name <%s>(%d) does not exist!",
           registered_name(p), p);
    return empty_text();
}

bool param_store::get_bool(param p) const {
    auto it = bools_.find(p);
    if (it != bools_.end()) return it->second;
    ZK_LOG(kWarn, kCore, "zk::store::param_store::get_bool", "Boolean value with name <%s>(%d) does not exist!",
           registered_name(p), p);
    return false;
}

int param_store::get_int(param p) const {
    auto it = ints_.find(p);
    if (it != ints_.end()) return it->second;
    ZK_LOG(kWarn, kCore, "zk::store::param_store::get_int", "Integer value with name <%s>(%d) does not exist!",
           registered_name(p), p);
    return 0;
}

double param_store::get_double(param p) const {
    auto it = doubles_.find(p);
    if (it != doubles_.end()) return it->second;
    ZK_LOG(kWarn, kCore, "zk::store::param_store::get_double", "Double value with name <%s>(%d) does not exist!",
           registered_name(p), p);
    return 0.0;
}

bool param_store::contains(param p, value_type t) const {
    switch (t) {
        case value_type::string: return strings_.count(p) != 0;
        case value_type::boolean: return bools_.count(p) != 0;
        case value_type::integer: return ints_.count(p) != 0;
        case value_type::real: return doubles_.count(p) != 0;
    }
    return false;
}

bool param_store::copy_filtered(const param_store& source, const std::function<bool(param)>& filter) {
    bool any = false;
    // Framework ids pass before the filter is looked at, so an empty filter is allowed: 26 is then
    // copied and 27 is not.
    auto take = [&](param p) { return p <= last_framework_param || (filter && filter(p)); };
    // Entries already here are overwritten under the same id, and ids absent from source keep
    // their value. Each kind is copied into its own map without conversion.
    for (const auto& [p, v] : source.strings_)
        if (take(p)) strings_[p] = v, any = true;
    for (const auto& [p, v] : source.bools_)
        if (take(p)) bools_[p] = v, any = true;
    for (const auto& [p, v] : source.ints_)
        if (take(p)) ints_[p] = v, any = true;
    for (const auto& [p, v] : source.doubles_)
        if (take(p)) doubles_[p] = v, any = true;
    return any;
}

}  // namespace zk::store

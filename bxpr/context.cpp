#include "bxpr/context.h"

namespace bxpr {

var_t Context::get_var(const std::string& name) {
    auto it = vars.find(name);
    if (it != vars.end()) return it->second;
    const std::int32_t c = next_id;
    next_id = c + 1;
    auto comp = std::make_shared<const Complement>(this, c);
    next_id = c + 2;
    auto var = std::make_shared<const Variable>(this, c + 1);
    vars.emplace(name, var);
    names[static_cast<int>(static_cast<std::uint32_t>(c) >> 1)] = name;
    lits[c] = comp;
    lits[c + 1] = var;
    return var;
}

bool Context::remove_var(const std::string& name) {
    auto it = vars.find(name);
    if (it == vars.end()) return false;
    const std::int32_t v = it->second->id;
    vars.erase(it);
    names.erase(static_cast<int>(static_cast<std::uint32_t>(v - 1) >> 1));
    lits.erase(v - 1);
    lits.erase(v);
    return true;
}

bool Context::get_name(std::string& out, std::uint32_t id) const {
    auto it = names.find(static_cast<int>(id >> 1));
    if (it == names.end()) return false;
    out += it->second;
    return true;
}

lit_t Context::get_lit(std::int32_t id) const {
    auto it = lits.find(id);
    if (it == lits.end()) return {};
    return it->second;
}

}  // namespace bxpr

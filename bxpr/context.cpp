/*
 * Hands out the literals of one universe: vars leads from a name to a variable id, names tells
 * which indices are registered, and lits caches the nodes weakly. Creation and lookup both end in
 * get_lit, which makes an expired node again. A name must therefore be registered before its node
 * is requested.
 */
#include "bxpr/context.h"

namespace bxpr {

var_t Context::get_var(const std::string& name) {
    auto it = vars.find(name);
    if (it != vars.end()) return std::static_pointer_cast<const Variable>(get_lit(it->second));
    const std::int32_t c = next_id;
    next_id = c + 2;
    vars.emplace(name, c + 1);
    // Must precede get_lit, which answers empty for an index missing from names. With c = 4, ids 4
    // and 5 both shift to index 2.
    names[static_cast<int>(static_cast<std::uint32_t>(c) >> 1)] = name;
    return std::static_pointer_cast<const Variable>(get_lit(c + 1));
}

bool Context::remove_var(const std::string& name) {
    auto it = vars.find(name);
    if (it == vars.end()) return false;
    const std::int32_t v = it->second;
    vars.erase(it);
    names.erase(static_cast<int>(static_cast<std::uint32_t>(v - 1) >> 1));
    // Only cache entries go; nodes still held survive, but get_lit no longer answers their ids.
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
    if (id < 0 || names.count(static_cast<int>(static_cast<std::uint32_t>(id) >> 1)) == 0) return {};
    std::weak_ptr<const Literal>& slot = lits[id];
    if (lit_t held = slot.lock()) return held;
    Context* self = const_cast<Context*>(this);
    lit_t made;
    if (id % 2 == 0)
        made = std::make_shared<const Complement>(self, id);
    else
        made = std::make_shared<const Variable>(self, id);
    slot = made;
    return made;
}

std::shared_ptr<Context> Context::clone() const {
    auto copy = std::make_shared<Context>();
    copy->next_id = next_id;
    copy->vars = vars;
    copy->names = names;
    copy->lits = lits;
    return copy;
}

}  // namespace bxpr

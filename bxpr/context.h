#pragma once
// Registry of the variables of one universe of expressions.
//
// The k-th variable made by a context has id 2k+1 and its complement 2k; a
// name maps to exactly one Variable node while it is registered. Literals keep
// a non-owning pointer to their context, so a context is neither copied nor
// moved.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "bxpr/expr.h"

namespace bxpr {

class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The variable of that name, created with its complement when absent.
    var_t get_var(const std::string& name);
    // Forgets a variable; false when the name is unknown. Ids are never reused.
    bool remove_var(const std::string& name);
    // Appends the name of the variable of literal `id` to `out`; false when there is none.
    bool get_name(std::string& out, std::uint32_t id) const;
    // The literal with that id, or an empty pointer.
    lit_t get_lit(std::int32_t id) const;
    // True when a variable of that name is registered.
    bool has_var(const std::string& name) const { return vars.count(name) != 0; }
    std::int32_t get_next_id() const { return next_id; }

private:
    std::int32_t next_id = 0;                          // next literal id; even, grows by 2 per variable
    std::map<std::string, var_t> vars;                 // name -> Variable, ordered by name
    std::unordered_map<int, std::string> names;        // variable index (id >> 1) -> name
    std::unordered_map<int, lit_t> lits;               // literal id -> Complement or Variable
};

}  // namespace bxpr

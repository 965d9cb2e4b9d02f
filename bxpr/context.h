#pragma once
// Registry of the variables of one universe of expressions.
//
// The k-th variable made by a context has id 2k+1 and its complement 2k. A
// literal keeps a pointer to its context; when the context is owned by a
// std::shared_ptr (as every context made from Python is), each literal also
// shares that ownership, so the context lives as long as any expression that
// refers to it. The context itself refers to its literals weakly, which keeps
// that ownership free of cycles: a literal that nobody holds any more is made
// again, with the same id, when it is asked for, so while a literal node is
// held anywhere, every lookup of its id gives that very node.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "bxpr/expr.h"

namespace bxpr {

class Context : public std::enable_shared_from_this<Context> {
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
    // The literal with that id, or an empty pointer when its variable is not registered.
    lit_t get_lit(std::int32_t id) const;
    // True when a variable of that name is registered.
    bool has_var(const std::string& name) const { return vars.count(name) != 0; }
    std::int32_t get_next_id() const { return next_id; }
    // A new shared-owned context with the same names and ids. Literals that
    // are alive keep belonging to this context; variables made through the
    // copy are not added here.
    std::shared_ptr<Context> clone() const;

private:
    std::int32_t next_id = 0;                                     // next literal id; even, grows by 2 per variable
    std::map<std::string, std::int32_t> vars;                     // name -> id of its Variable, ordered by name
    std::unordered_map<int, std::string> names;                   // variable index (id >> 1) -> name
    mutable std::unordered_map<int, std::weak_ptr<const Literal>> lits;  // literal id -> its node, while held
};

}  // namespace bxpr

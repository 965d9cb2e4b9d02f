#pragma once
// Parse-tree navigation shared by the analyzers. Searches are iterative, so
// their depth does not use the call stack.
#include <cstddef>
#include <string>
#include <vector>

#include "TParser2.h"

namespace zk::enc::nav {

using antlr4::tree::ParseTree;
using antlr4::tree::TerminalNode;

// The node itself when it is an X, else the first X of a depth-first,
// left-to-right walk of its descendants.
template <typename X>
X* first_of(ParseTree* node) {
    if (!node) return nullptr;
    std::vector<ParseTree*> todo{node};
    while (!todo.empty()) {
        ParseTree* n = todo.back();
        todo.pop_back();
        if (auto* x = dynamic_cast<X*>(n)) return x;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) todo.push_back(*it);
    }
    return nullptr;
}

// The first X among the descendants of node, node itself excluded.
template <typename X>
X* first_inside(ParseTree* node) {
    if (!node) return nullptr;
    for (ParseTree* child : node->children) {
        if (X* x = first_of<X>(child)) return x;
    }
    return nullptr;
}

// The first direct child that is an X.
template <typename X>
X* child_of(ParseTree* node) {
    if (!node) return nullptr;
    for (ParseTree* child : node->children) {
        if (auto* x = dynamic_cast<X*>(child)) return x;
    }
    return nullptr;
}

// The node if it is an X, else its first child, repeated.
template <typename X>
X* down_first(ParseTree* node) {
    while (node) {
        if (auto* x = dynamic_cast<X*>(node)) return x;
        node = node->children.empty() ? nullptr : node->children[0];
    }
    return nullptr;
}

// A direct child token of this type, or null.
inline TerminalNode* token_child(ParseTree* node, std::size_t type) {
    if (!node) return nullptr;
    for (ParseTree* child : node->children) {
        auto* t = dynamic_cast<TerminalNode*>(child);
        if (t && t->getSymbol()->getType() == type) return t;
    }
    return nullptr;
}

inline bool has_token(ParseTree* node, std::size_t type) { return token_child(node, type) != nullptr; }

// test -> first logical_test -> comparison -> expr, or null.
inline antlr_pp::TParser2::ExprContext* test_expr(antlr_pp::TParser2::TestContext* test) {
    if (!test || test->logical_test().empty()) return nullptr;
    auto* cmp = test->logical_test(0)->comparison();
    return cmp ? cmp->expr() : nullptr;
}

// The NAME text of a name context; empty for True, False or no name.
inline std::string name_token_text(antlr_pp::TParser2::NameContext* name) {
    if (!name || !name->NAME()) return {};
    return name->NAME()->getText();
}

}  // namespace zk::enc::nav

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

// A test that is one parenthesised test and nothing else, as in (x[0] & x[1]):
// the test inside the parentheses, else null. A tuple «(a, b)», a generator
// and a test with an operator outside the parentheses are no group.
inline antlr_pp::TParser2::TestContext* group_inside(antlr_pp::TParser2::TestContext* test) {
    using P = antlr_pp::TParser2;
    if (!test || test->children.size() != 1) return nullptr;
    auto* lt = dynamic_cast<P::Logical_testContext*>(test->children[0]);
    if (!lt || lt->children.size() != 1) return nullptr;
    auto* cmp = dynamic_cast<P::ComparisonContext*>(lt->children[0]);
    if (!cmp || cmp->children.size() != 1) return nullptr;
    auto* e = dynamic_cast<P::ExprContext*>(cmp->children[0]);
    if (!e || e->children.size() != 1) return nullptr;
    P::AtomContext* atom = e->atom();
    if (!atom || atom->children.size() != 3 || !atom->OPEN_PAREN() || !atom->CLOSE_PAREN()) return nullptr;
    P::Testlist_compContext* list = atom->testlist_comp();
    if (!list || list->children.size() != 1) return nullptr;
    return dynamic_cast<P::TestContext*>(list->children[0]);
}

// Is this test the whole content of a pair of parentheses?
inline bool is_group_content(antlr_pp::TParser2::TestContext* test) {
    using P = antlr_pp::TParser2;
    auto* list = test ? dynamic_cast<P::Testlist_compContext*>(test->parent) : nullptr;
    auto* atom = list ? dynamic_cast<P::AtomContext*>(list->parent) : nullptr;
    return atom && list->children.size() == 1 && atom->OPEN_PAREN() != nullptr;
}

}  // namespace zk::enc::nav

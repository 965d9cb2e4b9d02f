// One-line text form and Graphviz DOT form of expressions.
#include "bxpr/context.h"
#include "bxpr/iterators.h"

namespace bxpr {

void Zero::op_lsh(std::string& out) const { out += "0"; }
void One::op_lsh(std::string& out) const { out += "1"; }
void Logical::op_lsh(std::string& out) const { out += "X"; }
void Illogical::op_lsh(std::string& out) const { out += "?"; }
void Variable::op_lsh(std::string& out) const {
    // A variable without a context has no name to print: this appends nothing, and the Complement
    // version then leaves a bare "~".
    if (ctx) ctx->get_name(out, static_cast<std::uint32_t>(id));
}
void Complement::op_lsh(std::string& out) const {
    out += "~";
    if (ctx) ctx->get_name(out, static_cast<std::uint32_t>(id));
}

// Recurses through the arguments in order, so an Or of a and b prints as the class name followed
// by "(a, b)". A subexpression shared by several parents is written out again under each of them.
void Operator::op_lsh(std::string& out) const {
    out += class_name();
    out += "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        args[i]->op_lsh(out);
    }
    out += ")";
}

namespace {
// The id is the node's whole text form behind an "n", so two nodes that print alike get the same
// id and Graphviz draws them as one.
void node_id(std::string& out, const BaseExpr& e) {
    out += "\"n";
    e.op_lsh(out);
    out += "\"";
}
void box(std::string& out, const BaseExpr& e, const char* label_prefix, const char* label) {
    out += " ";
    node_id(out, e);
    out += " [label=\"";
    out += label_prefix;
    out += label;
    out += "\",shape=box];";
}
}  // namespace

void Zero::dot_node(std::string& out) const { box(out, *this, "", "0"); }
void One::dot_node(std::string& out) const { box(out, *this, "", "1"); }
void Logical::dot_node(std::string& out) const { box(out, *this, "", "X"); }
void Illogical::dot_node(std::string& out) const { box(out, *this, "", "?"); }
void Variable::dot_node(std::string& out) const {
    std::string name;
    if (ctx) ctx->get_name(name, static_cast<std::uint32_t>(id));
    box(out, *this, "", name.c_str());
}
void Complement::dot_node(std::string& out) const {
    std::string name;
    if (ctx) ctx->get_name(name, static_cast<std::uint32_t>(id));
    box(out, *this, "~", name.c_str());
}

void Operator::dot_node(std::string& out) const {
    out += " ";
    node_id(out, *this);
    out += " [label=\"";
    out += op_name();
    out += "\",shape=circle];";
}

// The argument is named before its operator; together with rankdir=BT in to_dot this places
// arguments below the operator that uses them. An argument listed twice gives two edges.
void Operator::dot_edge(std::string& out) const {
    for (const auto& a : args) {
        out += " ";
        node_id(out, *a);
        out += " -- ";
        node_id(out, *this);
        out += ";";
    }
}

bool BaseExpr::to_string(std::string& out) const {
    // shared_from_this requires that a shared_ptr already owns the node; otherwise it throws. Text
    // is appended, so the returned flag also counts whatever the caller had in `out`.
    expr_t self = shared_from_this();
    self->op_lsh(out);
    return !out.empty();
}

std::string BaseExpr::to_repr() const {
    std::string out;
    to_string(out);
    return out;
}

bool BaseExpr::to_dot(std::string& out) const {
    expr_t self = shared_from_this();
    out += "graph { rankdir=BT;";
    // Two separate walks, so that the label and shape statements of all visited nodes come before
    // the first edge.
    for (dfs_iter it(self), end; it != end; it.next()) it.get_value()->dot_node(out);
    for (dfs_iter it(self), end; it != end; it.next()) it.get_value()->dot_edge(out);
    out += " }";
    return !out.empty();
}

}  // namespace bxpr

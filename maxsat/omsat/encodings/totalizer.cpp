/*
 * Counts true literals with a binary tree of unary counters and changes the bound in the way the
 * strategy number selects. Node clauses are cut at the bound, so a looser bound needs a rebuilt
 * tree (strategy 1) or the lacking clauses added to recorded nodes (strategy 3). Only strategy 3
 * records nodes, children before their parent, so the root comes last and mergeWith can find it
 * there.
 */
#include "maxsat/omsat/encodings/totalizer.h"

#include <algorithm>

#include "framework/logs/log.h"

namespace omsat {

void Totalizer::reset() {
    hasEncoding = false;
    node_left_.clear();
    node_right_.clear();
    node_out_.clear();
    node_bound_.clear();
    blocking_ = lit_undef;
    input_list_.clear();
    pending_.clear();
    outputs_.clear();
    strategy_ = 0;
    current_bound_ = -1;
    retired_.clear();
    joined_ = false;
}

bool Totalizer::build(const lits_t& lits, std::int64_t k) {
    outputs_.clear();
    hasEncoding = false;
    const std::int64_t n = static_cast<std::int64_t>(lits.size());
    if (k == 0) {
        for (glcs::Lit l : lits) addClause(~l);
        return true;
    }
    // When k equals n the bound cannot be broken, so no tree is made and outputs_ stays empty.
    // With a nonzero strategy a tree is still built if an earlier one exists.
    if (k != n || (strategy_ != 0 && joined_)) {
        for (std::int64_t i = 0; i < n; ++i) outputs_.push_back(freshLiteral());
        pending_ = lits;
        current_bound_ = k;
        if (strategy_ == 1) {
            glcs::Lit b = freshLiteral();
            if (blocking_ != lit_undef) retired_.push_back(blocking_);
            blocking_ = b;
        }
        encodeTree(outputs_);
        joined_ = true;
        hasEncoding = true;
        input_list_ = lits;
    }
    return true;
}

// Pre: pending_ holds at least |out| leaves. Post: the subtree's clauses are
// emitted bottom-up and its leaves consumed from the end of pending_.
void Totalizer::encodeTree(lits_t& out) {
    const std::size_t m = out.size();
    // A half of size 1 is the input literal itself; larger halves get fresh outputs that the
    // recursion then defines. With a single output the leaf goes to the right and left stays
    // empty.
    const std::size_t split = m / 2;
    lits_t left, right;
    left.reserve(split);
    right.reserve(m - split);
    for (std::size_t i = 0; i < m; ++i) {
        if (i < split) {
            if (split == 1) {
                left.push_back(pending_.back());
                pending_.pop_back();
            } else {
                left.push_back(freshLiteral());
            }
        } else {
            if (m - split == 1) {
                right.push_back(pending_.back());
                pending_.pop_back();
            } else {
                right.push_back(freshLiteral());
            }
        }
    }
    if (left.size() > 1) encodeTree(left);
    if (right.size() > 1) encodeTree(right);
    mergeNode(left, right, out);
}

// At least i in a and j in b give i + j in out: i = 2 and j = 1 set out[2]. Under strategy 1 the
// clause binds only while blocking_ is false.
void Totalizer::addNodeClause(const lits_t& a, const lits_t& b, const lits_t& out, std::size_t i, std::size_t j) {
    if (i == 0) addClause(~b[j - 1], out[j - 1], blocking_);
    else if (j == 0) addClause(~a[i - 1], out[i - 1], blocking_);
    else addClause(~a[i - 1], ~b[j - 1], out[i + j - 1], blocking_);
}

void Totalizer::mergeNode(const lits_t& a, const lits_t& b, const lits_t& out) {
    if (strategy_ == 3) {
        node_left_.push_back(a);
        node_right_.push_back(b);
        node_out_.push_back(out);
        node_bound_.push_back(current_bound_);
    }
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i + j == 0) continue;
            // Sums up to k + 1 are needed because the bound is enforced by negating outputs_[k].
            // With k = 2 the pair (2, 1) is emitted and (2, 2) is not; j only grows, so the row
            // can stop.
            if (static_cast<std::int64_t>(i + j) > current_bound_ + 1) break;
            addNodeClause(a, b, out, i, j);
        }
    }
}

void Totalizer::raiseNodeBounds(std::int64_t k) {
    for (std::size_t t = 0; t < node_out_.size(); ++t) {
        const lits_t& a = node_left_[t];
        const lits_t& b = node_right_[t];
        const std::int64_t c = node_bound_[t];
        for (std::size_t i = 0; i <= a.size(); ++i) {
            for (std::size_t j = 0; j <= b.size(); ++j) {
                const std::int64_t s = static_cast<std::int64_t>(i + j);
                // Adds just the sums the node lacks: raising its bound from 1 to 3 emits sums 3
                // and 4, as 1 and 2 exist.
                if (s == 0 || s > k + 1 || s <= c + 1) continue;
                addNodeClause(a, b, node_out_[t], i, j);
            }
        }
        node_bound_[t] = k;
    }
}

bool Totalizer::update(std::int64_t k, const lits_t& lits, lits_t& assumptions) {
    auto unit_outputs = [&]() {
        for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(k, 0)); i < outputs_.size(); ++i)
            addClause(~outputs_[i]);
    };
    auto assume_outputs = [&]() {
        assumptions.clear();
        for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(k, 0)); i < outputs_.size(); ++i)
            assumptions.push_back(~outputs_[i]);
    };
    switch (strategy_) {
        case 0: unit_outputs(); return true;
        case 1:
            assumptions.clear();
            // A true blocking literal satisfies every clause of its tree, which switches that tree
            // off for good. build retires the current literal only after this loop, so the tree
            // replaced now gets its unit at the next update; until then it is merely no longer
            // assumed.
            for (glcs::Lit r : retired_) addClause(r);
            build(lits, k);
            if (blocking_ != lit_undef) assumptions.push_back(~blocking_);
            unit_outputs();
            return true;
        case 2: assume_outputs(); return true;
        case 3:
            // Must come first: without the clauses for sum k + 1, assuming ~outputs_[k] would not
            // limit the count.
            raiseNodeBounds(k);
            assume_outputs();
            return true;
        default:
            ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::msat, "omsat::Totalizer::update",
                   "Error: No incremental strategy (%d)", strategy_);
            ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::msat, "omsat::Totalizer::update",
                   "%s", "s UNKNOWN");
            return false;
    }
}

// No literals are passed and the assumptions are dropped with the scratch list, so this form puts
// the bound in force only under strategy 0.
bool Totalizer::update(std::int64_t k) {
    lits_t scratch;
    return update(k, lits_t(), scratch);
}

bool Totalizer::appendLiterals(const lits_t& lits, std::int64_t k) {
    // build overwrites the outputs, the bound and the input list, so all three are saved before
    // the new subtree is made.
    lits_t left = outputs_;
    const std::int64_t saved_bound = current_bound_;
    lits_t saved_inputs = input_list_;
    if (lits.size() <= 1) {
        outputs_.assign(lits.begin(), lits.begin() + static_cast<std::ptrdiff_t>(lits.size()));
    } else {
        build(lits, std::min<std::int64_t>(k, static_cast<std::int64_t>(lits.size())));
    }
    lits_t right = outputs_;
    outputs_.clear();
    for (std::size_t i = 0; i < left.size() + right.size(); ++i) outputs_.push_back(freshLiteral());
    current_bound_ = k;
    mergeNode(left, right, outputs_);
    current_bound_ = saved_bound;
    input_list_ = std::move(saved_inputs);
    input_list_.insert(input_list_.end(), lits.begin(), lits.end());
    hasEncoding = true;
    return true;
}

void Totalizer::mergeWith(const Totalizer& other, std::int64_t k) {
    if (node_out_.empty() || other.node_out_.empty()) return;  // only iterative trees merge
    // The last recorded node is this tree's root. Its index must be taken before the other tree's
    // nodes are appended; afterwards back() is the other root.
    const std::size_t t = node_out_.size() - 1;
    for (std::size_t i = 0; i < other.node_out_.size(); ++i) {
        node_left_.push_back(other.node_left_[i]);
        node_right_.push_back(other.node_right_[i]);
        node_out_.push_back(other.node_out_[i]);
        node_bound_.push_back(other.node_bound_[i]);
    }
    // Copies, not references: under strategy 3 mergeNode appends to node_out_, which may move its
    // elements.
    lits_t x = node_out_[t];
    lits_t y = node_out_.back();
    outputs_.clear();
    for (std::size_t i = 0; i < x.size() + y.size(); ++i) outputs_.push_back(freshLiteral());
    current_bound_ = k;
    mergeNode(x, y, outputs_);
    input_list_.insert(input_list_.end(), other.input_list_.begin(), other.input_list_.end());
}

}  // namespace omsat

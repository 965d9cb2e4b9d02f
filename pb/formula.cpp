/*
 * Builds a graph of conjunctions and negations in which a node is identified by its numeric id,
 * not its address: the builders fold and compare by id, and a negation is the same id with bit 0
 * flipped. OR is expressed through the other two operations. When the configuration asks for it,
 * new nodes also go into a process-wide map guarded by one mutex and are handed out again for
 * equal inputs; nothing here removes them. A separate walk tells whether a finished graph can be
 * turned into clauses.
 */
#include "pb/formula.h"

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_set>

#include "pb/clause_database.h"
#include "pb/pb_config.h"

namespace {

std::atomic<std::uint32_t> node_counter{3};  // next conjunction number; ids are 4 * value

std::mutex cache_mutex;                                   // guards formula_cache
std::map<std::uint64_t, std::vector<Formula>> formula_cache;  // key -> nodes in insertion order

bool caching_on() {
    auto cfg = get_current_config();
    return cfg && cfg->use_formula_cache;
}

// The low 32 bits are 0, which no AND key has, because formula_and folds operands with id 0 before
// it builds a key.
std::uint64_t not_key(const Formula& n) { return static_cast<std::uint64_t>(n->id) << 32; }
std::uint64_t and_key(const Formula& a, const Formula& b) {
    return (static_cast<std::uint64_t>(a->id) << 32) + b->id;
}

}  // namespace

FormulaClass::FormulaClass(std::uint32_t kind_, std::int32_t a) : kind(kind_) {
    if (kind_ == CONSTANT) {
        id = a == 1 ? 0u : (a == 0 ? 1u : 4u);
    } else if (kind_ == LITERAL) {
        id = a > 0 ? 4u * static_cast<std::uint32_t>(a) + 2u : 4u * static_cast<std::uint32_t>(-static_cast<std::int64_t>(a)) + 3u;
    } else {
        // The first conjunction gets n = 4 and id 12, clear of UNDEF's 4; the logged number is one
        // above id / 4.
        const std::uint32_t n = node_counter.fetch_add(1) + 1;
        id = 4u * (n - 1);
        PBL::log_i("id " + std::to_string(n) + "  flags: " + std::to_string(kind_));
    }
}

const Formula& formula_true() {
    static const Formula t = std::make_shared<FormulaClass>(FormulaClass::CONSTANT, 1);
    return t;
}
const Formula& formula_false() {
    static const Formula f = std::make_shared<FormulaClass>(FormulaClass::CONSTANT, 0);
    return f;
}
const Formula& formula_undef() {
    static const Formula u = std::make_shared<FormulaClass>(FormulaClass::CONSTANT, 2);
    return u;
}

Formula formula_literal(std::int32_t lit) { return std::make_shared<FormulaClass>(FormulaClass::LITERAL, lit); }

Formula formula_not(const Formula& n) {
    if (n->id == 0) return formula_false();
    if (n->id == 1) return formula_true();
    // UNDEF is its own negation; flipping bit 0 would give an id 5 that no folding test knows.
    if (n->id == 4) return formula_undef();
    const std::uint32_t nid = n->id ^ 1u;
    const bool cache = caching_on();
    if (cache) {
        std::lock_guard<std::mutex> lock(cache_mutex);
        auto it = formula_cache.find(not_key(n));
        if (it != formula_cache.end())
            for (const auto& c : it->second)
                if (c->id == nid) return c;
    }
    // This constructor draws no counter id, so a node and its negation stay paired: conjunction 12
    // is negated by 13 with the same children.
    Formula r = std::make_shared<FormulaClass>(n->kind, nid,
                                               n->kind == FormulaClass::LITERAL ? std::vector<Formula>{} : n->children);
    if (cache) {
        std::lock_guard<std::mutex> lock(cache_mutex);
        formula_cache[not_key(n)].push_back(r);
    }
    return r;
}

Formula formula_and(const Formula& a, const Formula& b) {
    if (a->id == 1 || b->id == 1) return formula_false();
    if (a->id == 0) return b;
    if (b->id == 0 || a->id == b->id) return a;
    // x AND NOT x is FALSE. The equal-id test must come first, since UNDEF equals its own negation
    // and would fold to FALSE here. formula_not locks cache_mutex itself, so this call can't move
    // under the lock below.
    if (formula_not(b)->id == a->id) return formula_false();
    // The larger id goes first, so the operand pairs (6, 10) and (10, 6) share one key and one
    // child order.
    const Formula& first = b->id < a->id ? a : b;
    const Formula& second = b->id < a->id ? b : a;
    const bool cache = caching_on();
    const std::uint64_t key = and_key(first, second);
    if (cache) {
        std::lock_guard<std::mutex> lock(cache_mutex);
        auto it = formula_cache.find(key);
        if (it != formula_cache.end())
            for (const auto& c : it->second)
                if ((c->kind & FormulaClass::AND) && c->children.size() == 2 && c->children[0]->id == first->id &&
                    c->children[1]->id == second->id)
                    return c;
    }
    Formula r = std::make_shared<FormulaClass>(FormulaClass::AND, 0);
    r->children = {first, second};
    if (cache) {
        std::lock_guard<std::mutex> lock(cache_mutex);
        formula_cache[key].push_back(r);
    }
    return r;
}

Formula formula_or(const Formula& a, const Formula& b) {
    Formula nb = formula_not(b);
    Formula na = formula_not(a);
    // De Morgan: for x1 (id 6) and x2 (id 10) this joins 7 and 11; if the conjunction gets id 12,
    // the result is 13.
    Formula c = formula_and(na, nb);
    return formula_not(c);
}

std::string formula_dump_text(const Formula& n) {
    std::string s = "c flags\nc ";
    // Bits are written least significant first, so kind 4 prints as 001 followed by 29 zeros.
    for (int b = 0; b < 32; ++b) s += ((n->kind >> b) & 1u) ? '1' : '0';
    s += "\nc data\nc ";
    for (int b = 0; b < 32; ++b) s += ((n->id >> b) & 1u) ? '1' : '0';
    s += "\n";
    return s;
}

void formula_dump(const Formula& n) { PBL::log_i(formula_dump_text(n)); }

bool formula_is_encodable(const Formula& root) {
    std::vector<const FormulaClass*> stack{root.get()};
    std::unordered_set<const FormulaClass*> seen;
    while (!stack.empty()) {
        const FormulaClass* f = stack.back();
        stack.pop_back();
        if (!f) return false;
        // A subgraph with several parents is expanded once, which keeps the walk linear in the
        // size of the graph.
        if (!seen.insert(f).second) continue;
        if (f->kind == FormulaClass::LITERAL) continue;
        if (f->kind == FormulaClass::CONSTANT) {
            if (f->id != 0 && f->id != 1) return false;
            continue;
        }
        if (f->kind != FormulaClass::AND || f->children.size() != 2) return false;
        for (const auto& c : f->children) stack.push_back(c.get());
    }
    return true;
}

#pragma once
// Formula graph nodes (constants, literals, conjunctions and their negations) and
// their builders with constant folding and an optional process-wide node cache.
//
// Ids: TRUE 0, FALSE 1, UNDEF 4; literal a > 0 -> 4a+2, a < 0 -> 4(-a)+3;
// conjunctions 4n from a process-wide counter starting at 3. Bit 0 marks negation.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FormulaClass;
using Formula = std::shared_ptr<FormulaClass>;

class FormulaClass {
public:
    static constexpr std::uint32_t CONSTANT = 0;
    static constexpr std::uint32_t LITERAL = 2;
    static constexpr std::uint32_t AND = 4;

    std::uint32_t kind;              // CONSTANT, LITERAL or AND
    std::uint32_t id;                // node identifier, bit 0 = negated
    std::vector<Formula> children;   // two for AND, none otherwise

    // Constant: a = 1 TRUE, 0 FALSE, 2 UNDEF; literal: a the literal; other kinds draw a counter id.
    FormulaClass(std::uint32_t kind_, std::int32_t a);
    // A node with a given id (negations keep kind and children of the node they negate).
    FormulaClass(std::uint32_t kind_, std::uint32_t id_, std::vector<Formula> children_)
        : kind(kind_), id(id_), children(std::move(children_)) {}
};

const Formula& formula_true();
const Formula& formula_false();
const Formula& formula_undef();

Formula formula_literal(std::int32_t lit);
Formula formula_not(const Formula& n);
Formula formula_and(const Formula& a, const Formula& b);
Formula formula_or(const Formula& a, const Formula& b);
// The four-line debug text of a node, and the logging of it.
std::string formula_dump_text(const Formula& n);
void formula_dump(const Formula& n);
// True when every node reachable from n can be encoded into clauses.
bool formula_is_encodable(const Formula& n);

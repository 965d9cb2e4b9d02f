#pragma once
// Weighted literals and pseudo-Boolean constraints over DIMACS literals.
//
// A constraint states  geq <= sum_i weight_i * [lit_i]  and/or  sum <= leq,
// a literal counting 1 when true; conditionals are literals under which it binds.
#include <cstdint>
#include <string>
#include <vector>

namespace PBL {

class WeightedLit {
public:
    std::int32_t lit = 0;     // DIMACS literal, never 0 for a real term
    std::int64_t weight = 0;  // coefficient, any sign

    WeightedLit() = default;
    WeightedLit(std::int32_t l, std::int64_t w) : lit(l), weight(w) {}
    WeightedLit(const WeightedLit&) = default;
    WeightedLit& operator=(const WeightedLit&) = default;
    virtual ~WeightedLit() = default;

    bool operator==(const WeightedLit& o) const { return lit == o.lit; }
    bool operator!=(const WeightedLit& o) const { return lit != o.lit; }
    bool operator<(const WeightedLit& o) const { return lit < o.lit; }
    bool operator>(const WeightedLit& o) const { return lit > o.lit; }

    static bool comp_variable_asc(const WeightedLit& a, const WeightedLit& b) { return a.weight < b.weight; }
    static bool comp_variable_des(const WeightedLit& a, const WeightedLit& b) { return a.weight > b.weight; }
    static bool comp_variable_des_var(const WeightedLit& a, const WeightedLit& b);

    void to_string(std::string& out) const;
};

enum Comparator : std::int32_t { LEQ = 0, GEQ = 1, BOTH = 2 };

class PBConstraint {
public:
    std::int64_t leq = 0;                            // upper bound (LEQ, BOTH)
    std::int64_t geq = 0;                            // lower bound (GEQ, BOTH)
    std::vector<WeightedLit> weighted_literals;      // terms in the order given
    Comparator comparator = LEQ;                     // relation of the sum to the bounds
    std::vector<std::int32_t> conditionals;          // the constraint binds when all are true

    PBConstraint() = default;
    PBConstraint(const PBConstraint&) = default;
    PBConstraint& operator=(const PBConstraint&) = default;
    PBConstraint(std::vector<WeightedLit> lits, Comparator comp, std::int64_t bound);
    PBConstraint(std::vector<WeightedLit> lits, Comparator comp, std::int64_t leq_, std::int64_t geq_);
    virtual ~PBConstraint() = default;

    virtual void print_geq(bool to_error = false) const;
    virtual void print(bool to_error = false) const;
    virtual void print_nonl(bool to_error = false) const;

    std::int64_t get_leq() const { return leq; }
    void set_leq(std::int64_t v) { leq = v; }
    std::int64_t get_geq() const { return geq; }
    void set_geq(std::int64_t v) { geq = v; }
    Comparator get_comparator() const { return comparator; }
    void set_comparator(Comparator c) { comparator = c; }
    std::vector<WeightedLit>& get_weighted_literals() { return weighted_literals; }
    const std::vector<WeightedLit>& get_weighted_literals() const { return weighted_literals; }
    std::int64_t get_n() const { return static_cast<std::int64_t>(weighted_literals.size()); }
    std::int64_t get_max_sum() const;
    std::int64_t get_min_sum() const;
    // True when the sum of the positive or of the negative weights leaves 64 bits.
    bool sums_overflow() const;
    PBConstraint get_leq_constraint() const;
    PBConstraint get_geq_constraint() const;

    void add_conditional(std::int32_t lit) { conditionals.push_back(lit); }
    void add_conditionals(std::vector<std::int32_t> lits) { conditionals.insert(conditionals.end(), lits.begin(), lits.end()); }
    void clear_conditionals() { conditionals.clear(); }
    std::vector<std::int32_t>& get_conditionals() { return conditionals; }
    const std::vector<std::int32_t>& get_conditionals() const { return conditionals; }

    void to_string(std::string& out) const;
    void to_string2(std::string& out) const;

    // The texts the printers log.
    std::string print_text() const;
    std::string print_nonl_text() const;
    std::string print_geq_text() const;
};

}  // namespace PBL

enum PBTYPE : std::int32_t { DONTCARE = 0, AMO = 1, AMK = 2, PB = 3 };

// A constraint in the pre-encoder's normal form with its classification.
class SimplePBConstraint : public PBL::PBConstraint {
public:
    PBTYPE type = DONTCARE;      // classification
    std::int64_t max_sum = 0;    // sum of the normalised weights
    std::int64_t max_weight = 0; // largest normalised weight

    SimplePBConstraint() = default;
    SimplePBConstraint(const SimplePBConstraint&) = default;
    SimplePBConstraint& operator=(const SimplePBConstraint&) = default;
    SimplePBConstraint(std::int64_t max_sum_, std::int64_t max_weight_, PBTYPE type_, std::vector<PBL::WeightedLit> lits,
                       PBL::Comparator comp, std::int64_t bound);
    SimplePBConstraint(std::int64_t max_sum_, std::int64_t max_weight_, PBTYPE type_, std::vector<PBL::WeightedLit> lits,
                       PBL::Comparator comp, std::int64_t leq_, std::int64_t geq_);
    ~SimplePBConstraint() override = default;

    void print(bool to_error = false) const override;
    void print_nonl(bool to_error = false) const override;

    PBTYPE get_type() const { return type; }
    std::int64_t get_max_sum() const { return max_sum; }
    std::int64_t get_max_weight() const { return max_weight; }
    void to_string(std::string& out) const;
};

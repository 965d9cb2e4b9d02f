#pragma once
// Incremental constraints: encoded once, later tightened (upper bound lowered,
// lower bound raised) by adding only the clauses the new bound needs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pb/aux_var_manager.h"
#include "pb/clause_database.h"
#include "pb/encoder.h"
#include "pb/pb_constraint.h"

// One normalised side of an incremental constraint with its encoder state.
class IncSimplePBConstraint : public SimplePBConstraint {
public:
    std::int64_t bound_offset = 0;   // constant normalisation moved to the bounds; added to new bounds
    std::int64_t init_leq = 0;       // upper bound of the first encoding
    std::int64_t init_geq = 0;       // lower bound of the first encoding
    std::shared_ptr<IncrementalData> incremental_data;  // attached after the first encoding

    IncSimplePBConstraint() = default;
    IncSimplePBConstraint(const IncSimplePBConstraint& o);
    IncSimplePBConstraint& operator=(const IncSimplePBConstraint&) = default;
    IncSimplePBConstraint(std::int64_t max_sum_, std::int64_t max_weight_, std::int64_t bound_offset_, PBTYPE type_,
                          std::vector<PBL::WeightedLit> lits, PBL::Comparator comp, std::int64_t bound);
    IncSimplePBConstraint(std::int64_t max_sum_, std::int64_t max_weight_, std::int64_t bound_offset_, PBTYPE type_,
                          std::vector<PBL::WeightedLit> lits, PBL::Comparator comp, std::int64_t leq_,
                          std::int64_t geq_);
    ~IncSimplePBConstraint() override = default;

    void set_incremental_data(std::shared_ptr<IncrementalData> d) { incremental_data = std::move(d); }
    // False (logged, nothing added) when the bound needs an encoding that is not attached.
    bool encode_new_leq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars);
    bool encode_new_geq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars);

private:
    void add_unsat_under_conditionals(ClauseDatabase& db) const;
};

class IncPBConstraint {
public:
    std::int64_t leq = 0;                           // current upper bound
    std::int64_t geq = 0;                           // current lower bound
    std::int64_t init_leq = 0;                      // upper bound at creation
    std::int64_t init_geq = 0;                      // lower bound at creation
    std::vector<PBL::WeightedLit> weighted_literals;
    PBL::Comparator comparator = PBL::BOTH;
    std::shared_ptr<IncSimplePBConstraint> inc_simple_pb_constraint;  // single part
    bool split_sides = false;                       // sides encoded separately
    std::shared_ptr<IncSimplePBConstraint> leq_inc_simple_pb_constraint;  // upper side when split
    std::shared_ptr<IncSimplePBConstraint> geq_inc_simple_pb_constraint;  // lower side (negated weights) when split
    std::vector<std::int32_t> conditionals;

    IncPBConstraint() = default;
    IncPBConstraint(const IncPBConstraint&) = default;
    IncPBConstraint& operator=(const IncPBConstraint&) = default;
    IncPBConstraint(std::vector<PBL::WeightedLit> lits, PBL::Comparator comp, std::int64_t bound);
    IncPBConstraint(std::vector<PBL::WeightedLit> lits, PBL::Comparator comp, std::int64_t leq_, std::int64_t geq_);
    virtual ~IncPBConstraint() = default;

    std::int64_t get_leq() const { return leq; }
    std::int64_t get_geq() const { return geq; }
    PBL::Comparator get_comparator() const { return comparator; }
    void set_comparator(PBL::Comparator c) { comparator = c; }
    std::vector<PBL::WeightedLit>& get_weighted_literals() { return weighted_literals; }
    const std::vector<PBL::WeightedLit>& get_weighted_literals() const { return weighted_literals; }
    std::int64_t get_n() const { return static_cast<std::int64_t>(weighted_literals.size()); }
    void add_conditional(std::int32_t lit) { conditionals.push_back(lit); }
    void add_conditionals(std::vector<std::int32_t> lits) { conditionals.insert(conditionals.end(), lits.begin(), lits.end()); }
    void clear_conditionals() { conditionals.clear(); }
    std::vector<std::int32_t>& get_conditionals() { return conditionals; }
    const std::vector<std::int32_t>& get_conditionals() const { return conditionals; }

    void set_inc_simple_pb_constraint(std::shared_ptr<IncSimplePBConstraint> p) { inc_simple_pb_constraint = std::move(p); }
    void set_leq_inc_simple_pb_constraint(std::shared_ptr<IncSimplePBConstraint> p) {
        leq_inc_simple_pb_constraint = std::move(p);
        split_sides = true;
    }
    void set_geq_inc_simple_pb_constraint(std::shared_ptr<IncSimplePBConstraint> p) {
        geq_inc_simple_pb_constraint = std::move(p);
        split_sides = true;
    }
    std::shared_ptr<IncSimplePBConstraint> get_inc_simple_pb_constraint() const { return inc_simple_pb_constraint; }

    IncPBConstraint get_leq_constraint() const;
    IncPBConstraint get_geq_constraint() const;
    PBL::PBConstraint get_non_inc_constraint() const;

    // False (logged, nothing added) when the constraint has no encoding to tighten: it was
    // never encoded or its first encoding was refused.
    bool encode_new_leq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars);
    bool encode_new_geq(std::int64_t bound, ClauseDatabase& db, AuxVarManager& aux_vars);

    void print() const;
    void to_string(std::string& out) const;
    void to_full_string(std::string& out) const;
};

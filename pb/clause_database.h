#pragma once
// Clause sinks: every clause added is extended by the negated conditionals on
// the stack and handed to addClauseIntern.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pb/aux_var_manager.h"
#include "pb/formula.h"
#include "pb/pb_config.h"

// The configuration of the latest clause database built with one (process-wide, locked).
std::shared_ptr<PBConfigClass> get_current_config();
void set_current_config(const std::shared_ptr<PBConfigClass>& cfg);

class ClauseDatabase {
public:
    bool unsat_flag = false;                                    // an unsatisfiable constraint was met
    std::vector<std::int32_t> clause_buffer;                    // scratch clause of the short-clause helpers
    std::unordered_map<std::uint32_t, std::int32_t> encoded_formulas;  // node id -> literal, one add_formula call
    std::vector<std::int32_t> conditionals;                     // conditional stack; clauses get their negations
    std::shared_ptr<PBConfigClass> config;                      // may be empty (default construction)
    std::vector<std::int32_t> formula_clause_buffer;            // scratch clause of add_unsat / add_formula
    bool formula_error = false;                                 // add_formula met a node it cannot encode

    ClauseDatabase() = default;
    explicit ClauseDatabase(std::shared_ptr<PBConfigClass> cfg);
    ClauseDatabase(const ClauseDatabase&) = default;

    // Literal standing for node f; clauses through add_clause. 0 and formula_error on an unencodable node.
    virtual std::int32_t encodeFormula(const Formula& f, AuxVarManager& aux_vars);
    virtual void addClauseIntern(std::vector<std::int32_t>& clause) = 0;
    virtual ~ClauseDatabase() = default;
    virtual void add_clause(const std::vector<std::int32_t>& clause);
    // Asserts f under the conditionals; false (nothing added) when f holds a node that cannot be encoded.
    virtual bool add_formula(const Formula& f, AuxVarManager& aux_vars);
    virtual void add_unsat();

    void add_clauses(const std::vector<std::vector<std::int32_t>>& clauses) {
        for (const auto& c : clauses) add_clause(c);
    }
    void add_conditional(std::int32_t lit) { conditionals.push_back(lit); }
    void add_conditionals(const std::vector<std::int32_t>& lits) {
        conditionals.insert(conditionals.end(), lits.begin(), lits.end());
    }
    std::vector<std::int32_t>& get_conditionals() { return conditionals; }
    // Pops the last n conditionals.
    void pop_conditionals(std::size_t n) { conditionals.resize(conditionals.size() - n); }
    bool is_set_to_unsat() const { return unsat_flag; }
    void delete_is_set_to_unsat_flag() { unsat_flag = false; }
    void to_string(std::string& out) const;
    void add_clause_lits(std::int32_t a, std::int32_t b);
    void add_clause_lits(std::int32_t a, std::int32_t b, std::int32_t c);

private:
    std::vector<std::int32_t> extended_buffer_;  // scratch copy of a clause extended by the conditionals
};

// Pushes a constraint's conditionals for one scope and pops exactly those.
class ConditionalScope {
public:
    ConditionalScope(ClauseDatabase& db, const std::vector<std::int32_t>& conds) : db_(db), n_(conds.size()) {
        db_.add_conditionals(conds);
    }
    ~ConditionalScope() { db_.pop_conditionals(n_); }
    ConditionalScope(const ConditionalScope&) = delete;
    ConditionalScope& operator=(const ConditionalScope&) = delete;

private:
    ClauseDatabase& db_;
    std::size_t n_;
};

class VectorClauseDatabase : public ClauseDatabase {
public:
    using Clauses = std::vector<std::vector<std::int32_t>>;
    std::shared_ptr<Clauses> clauses = std::make_shared<Clauses>();  // shared clause list

    VectorClauseDatabase() = default;
    explicit VectorClauseDatabase(std::shared_ptr<PBConfigClass> cfg) : ClauseDatabase(std::move(cfg)) {}
    ~VectorClauseDatabase() override = default;
    void addClauseIntern(std::vector<std::int32_t>& clause) override { clauses->push_back(clause); }
    std::shared_ptr<Clauses> get_clauses() const { return clauses; }
    void clear_database();
    std::string print_formula() const;
    void to_string(std::string& out) const;
};

class CountingClauseDatabase : public ClauseDatabase {
public:
    std::int64_t clause_count = 0;  // clauses received

    explicit CountingClauseDatabase(std::shared_ptr<PBConfigClass> cfg) : ClauseDatabase(std::move(cfg)) {}
    ~CountingClauseDatabase() override = default;
    void addClauseIntern(std::vector<std::int32_t>&) override { ++clause_count; }
};

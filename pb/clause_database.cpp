/*
 * Extends clauses by the conditionals, turns formulas into clauses, and keeps the process-wide
 * configuration pointer. The short-clause helpers, add_unsat and add_formula all end in
 * add_clause, which builds the extended clause in a scratch buffer and hands it to
 * addClauseIntern. add_formula lets the recursive encodeFormula give nodes helper variables, then
 * asserts the root literal. The mutex covers the configuration pointer alone, not the scratch
 * buffers.
 */
#include "pb/clause_database.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex current_config_mutex;              // guards current_config
std::shared_ptr<PBConfigClass> current_config;  // latest configured database's configuration
}  // namespace

std::shared_ptr<PBConfigClass> get_current_config() {
    std::lock_guard<std::mutex> lock(current_config_mutex);
    return current_config;
}

void set_current_config(const std::shared_ptr<PBConfigClass>& cfg) {
    std::lock_guard<std::mutex> lock(current_config_mutex);
    current_config = cfg;
}

ClauseDatabase::ClauseDatabase(std::shared_ptr<PBConfigClass> cfg) : config(std::move(cfg)) {
    set_current_config(config);
}

// A clause 3 4 under the conditional 7 goes out as 3 4 -7, which says that 7 implies 3 or 4.
void ClauseDatabase::add_clause(const std::vector<std::int32_t>& clause) {
    if (config && config->check_for_dup_literals) {
        extended_buffer_.assign(clause.begin(), clause.end());
        for (auto c : conditionals) extended_buffer_.push_back(-c);
        std::size_t w = 0;
        // Each literal is compared with the last one kept, so equal neighbours collapse: 3 3 -5
        // becomes 3 -5, while 3 -5 3 stays as it is.
        for (std::size_t r = 0; r < extended_buffer_.size(); ++r)
            if (w == 0 || extended_buffer_[w - 1] != extended_buffer_[r]) extended_buffer_[w++] = extended_buffer_[r];
        extended_buffer_.resize(w);
        addClauseIntern(extended_buffer_);
        return;
    }
    extended_buffer_.assign(clause.begin(), clause.end());
    for (auto c : conditionals) extended_buffer_.push_back(-c);
    addClauseIntern(extended_buffer_);
}

// With no conditionals this adds the empty clause, which nothing satisfies; under the conditional
// 7 it adds -7, which rules out 7 itself.
void ClauseDatabase::add_unsat() {
    unsat_flag = true;
    formula_clause_buffer.clear();
    add_clause(formula_clause_buffer);
}

void ClauseDatabase::add_clause_lits(std::int32_t a, std::int32_t b) {
    clause_buffer.clear();
    clause_buffer.push_back(a);
    if (b != 0) clause_buffer.push_back(b);
    add_clause(clause_buffer);
    clause_buffer.clear();
}

void ClauseDatabase::add_clause_lits(std::int32_t a, std::int32_t b, std::int32_t c) {
    clause_buffer.clear();
    clause_buffer.push_back(a);
    clause_buffer.push_back(b);
    if (c != 0) clause_buffer.push_back(c);
    add_clause(clause_buffer);
    clause_buffer.clear();
}

bool ClauseDatabase::add_formula(const Formula& f, AuxVarManager& aux_vars) {
    // Helper variables are defined by clauses that carry the current conditionals, so a later call
    // under other conditionals must not reuse them.
    encoded_formulas.clear();
    formula_clause_buffer.clear();
    if (!formula_is_encodable(f)) {
        PBL::log_e("Error cannot encode Formula: ");
        formula_dump(f);
        formula_error = true;
        return false;
    }
    const std::int32_t l = encodeFormula(f, aux_vars);
    formula_clause_buffer.push_back(l);
    add_clause(formula_clause_buffer);
    encoded_formulas.clear();
    return true;
}

std::int32_t ClauseDatabase::encodeFormula(const Formula& f, AuxVarManager& aux_vars) {
    if (f->kind == FormulaClass::LITERAL) {
        // Id 21 gives 21 / 4 = 5 and is odd, so the literal is -5; id 20 gives 5.
        const std::int32_t v = static_cast<std::int32_t>(f->id / 4);
        return (f->id & 1u) ? -v : v;
    }
    auto it = encoded_formulas.find(f->id);
    if (it != encoded_formulas.end()) return it->second;
    const bool is_const = f->kind == FormulaClass::CONSTANT && (f->id == 0 || f->id == 1);
    const bool is_and = f->kind == FormulaClass::AND && f->children.size() == 2;
    if (!is_const && !is_and) {
        PBL::log_e("Error cannot encode Formula: ");
        formula_dump(f);
        formula_error = true;
        return 0;
    }
    const std::int32_t h = aux_vars.get_variable();
    if (is_const) {
        add_clause_lits(h, 0);
    } else if ((f->id & 1u) == 0) {
        const std::int32_t a = encodeFormula(f->children[0], aux_vars);
        add_clause_lits(-h, a);
        const std::int32_t b = encodeFormula(f->children[1], aux_vars);
        add_clause_lits(-h, b);
    } else {
        // An odd id is a negated AND: the clause makes -h, the literal returned, imply that a
        // child is false. The map key includes the sign bit, so a node and its negation get
        // separate helper variables.
        const std::int32_t d = encodeFormula(formula_not(f->children[1]), aux_vars);
        const std::int32_t e = encodeFormula(formula_not(f->children[0]), aux_vars);
        add_clause_lits(h, e, d);
    }
    const std::int32_t r = (f->id & 1u) ? -h : h;
    encoded_formulas[f->id] = r;
    return r;
}

void ClauseDatabase::to_string(std::string& out) const {
    char buf[28];
    for (auto l : formula_clause_buffer) {
        std::snprintf(buf, sizeof buf, "%d ", l);
        out += buf;
    }
    out += "0";
}

// The list is emptied in place, so holders of get_clauses() see it empty too.
void VectorClauseDatabase::clear_database() {
    if (clauses) {
        for (auto& c : *clauses) c.clear();
        clauses->clear();
    }
    unsat_flag = false;
}

std::string VectorClauseDatabase::print_formula() const {
    std::string s;
    if (!clauses) return s;
    for (const auto& c : *clauses) {
        for (auto l : c) s += " " + std::to_string(l);
        s += " 0\n";
    }
    return s;
}

// Hides the base method, which is not virtual: a call through a ClauseDatabase reference prints
// the formula scratch clause instead.
void VectorClauseDatabase::to_string(std::string& out) const {
    if (!clauses) {
        out += "(none)";
        return;
    }
    char buf[28];
    for (const auto& c : *clauses) {
        for (auto l : c) {
            std::snprintf(buf, sizeof buf, "%d ", l);
            out += buf;
        }
        out += "0\n";
    }
}

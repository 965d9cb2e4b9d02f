#pragma once
// Clause storages: plain CNF and weighted CNF with soft clauses.
//
// Hard clauses are one flat stream of DIMACS integers (each clause closed by
// 0). Beside the stream a storage keeps the counts announced by a DIMACS
// header and the counts actually received, so that a reader can compare them,
// and a set of prefatory values (initial phases, one literal per variable).
// Storages are held by std::shared_ptr.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cnf/soft_clause.h"
#include "framework/core/types.h"

namespace zk {

namespace fs { class i_file; }
class var_mapping;

class cnf_storage {
public:
    cnf_storage();
    virtual ~cnf_storage();

    // Hard-clause count (plain), hard + soft (weighted).
    virtual std::uint64_t get_received_clauses_count() const;
    // Counters to 0, clauses cleared, prefatory values emptied; format, name and switches stay.
    virtual void reset_data();
    // Empties the clause data and gives its memory back; counters stay.
    virtual void clear_clauses();
    // True unless both header counts, the largest variable, the received count and the stream are non-zero.
    virtual bool is_empty() const;
    // One-line summary in a rotating text slot.
    virtual const char* to_string() const;
    virtual void set_weight_digits(std::int32_t digits);
    virtual bool normalize_weights();
    // Writes the soft clauses (weighted storage); returns the number of lines written.
    virtual std::size_t save_soft_clauses(const std::shared_ptr<fs::i_file>& file) const;

    std::uint64_t get_variable_count() const { return variable_count_; }
    void set_variable_count(std::uint64_t n) { variable_count_ = n; }
    std::uint64_t get_clause_count() const { return clause_count_; }
    void set_clause_count(std::uint64_t n) { clause_count_ = n; }
    std::uint64_t get_max_variable() const { return max_variable_; }
    input_data_format get_format() const { return format_; }
    const std::string& get_model_name() const { return model_name_; }
    void set_model_name(const std::string& name) { model_name_ = name; }
    bool is_cleaning_clauses() const { return cleaning_clauses_; }
    void set_cleaning_clauses(bool on) { cleaning_clauses_ = on; }
    bool is_show_var_mapping() const { return show_var_mapping_; }
    void set_show_var_mapping(bool on) { show_var_mapping_ = on; }

    std::uint64_t get_input_lits_count() const { return input_lits_.size(); }
    // Integer at `index` of the stream, 0 when out of range.
    std::int32_t get_input_lit(std::uint64_t index) const {
        return index < input_lits_.size() ? input_lits_[static_cast<std::size_t>(index)] : 0;
    }
    const std::vector<std::int32_t>& get_input_lits() const { return input_lits_; }
    // Room for `count` more integers in the stream. The capacity grows at
    // least geometrically, so repeated calls stay amortised linear.
    void reserve_input_lits(std::size_t count) {
        const std::size_t need = input_lits_.size() + count;
        if (need > input_lits_.capacity()) input_lits_.reserve(std::max(need, 2 * input_lits_.capacity()));
    }

    // Appends one integer; 0 closes a clause.
    void add_int(std::int32_t value) {
        input_lits_.push_back(value);
        if (value == 0) {
            ++received_clauses_;
        } else {
            std::uint64_t a = value < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value))
                                        : static_cast<std::uint64_t>(value);
            if (a > max_variable_) max_variable_ = a;
        }
    }
    // Appends the integers and a closing 0; nothing for an empty list.
    void add_clause(const std::vector<std::int32_t>& lits);
    // Appends each clause as add_clause does, with one reservation for all.
    void add_clauses(const std::vector<std::vector<std::int32_t>>& clauses);
    // Appends the other storage's stream; false for an empty pointer.
    bool merge(const std::shared_ptr<cnf_storage>& other);
    // Clears the clause data when the cleaning switch is on.
    void check_cleaning_clauses();

    std::uint64_t get_prefatory_size() const { return prefatory_values_.size(); }
    bool insert_prefatory_value(std::int32_t value);
    bool add_prefatory_values(const std::vector<std::int32_t>& values);
    std::vector<std::int32_t> get_prefatory_values() const;
    void clear_prefatory_values() { prefatory_values_.clear(); }
    bool has_prefatory_value_of(std::int32_t value) const { return prefatory_values_.count(value) != 0; }

    // Compares header counts with what was received; on a mismatch `message`
    // gets the reason and the result is false. More header variables than
    // used is valid DIMACS and only warns.
    bool check_counters(std::string& message) const;

    // Writes a DIMACS file `file_name` + ".cnf" / ".wcnf"; true when the
    // number of clauses written equals the header clause count.
    bool save_to_file(const std::string& file_name, input_data_format format,
                      const std::shared_ptr<var_mapping>& mapping) const;

protected:
    void init_from(const cnf_storage& source);
    bool save_prefatory_values(const std::shared_ptr<fs::i_file>& file) const;
    std::size_t save_hard_clauses(const std::shared_ptr<fs::i_file>& file, bool weighted,
                                  const std::shared_ptr<var_mapping>& mapping) const;
    // Raises the largest variable to |lit| when larger.
    void raise_max_variable(std::int32_t lit) {
        std::uint64_t a = lit < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(lit))
                                  : static_cast<std::uint64_t>(lit);
        if (a > max_variable_) max_variable_ = a;
    }

    std::uint64_t variable_count_ = 0;                // variables announced by the header
    std::uint64_t clause_count_ = 0;                  // clauses announced by the header
    std::uint64_t max_variable_ = 0;                  // largest |literal| received
    std::uint64_t received_clauses_ = 0;              // closing zeros seen in input_lits_
    input_data_format format_ = input_data_format::cnf;  // cnf, or wcnf in a weighted storage
    bool cleaning_clauses_ = false;                   // check_cleaning_clauses frees the clauses
    bool show_var_mapping_ = false;                   // writer adds variable names to clause lines
    std::string model_name_ = "cnf";                  // written into the first line of a saved file
    std::vector<std::int32_t> input_lits_;            // hard-clause stream, each clause closed by 0
    std::set<std::int32_t, abs_less> prefatory_values_;  // one literal per variable, ascending |value|
};

class wcnf_storage : public cnf_storage {
public:
    wcnf_storage();
    // Takes over the plain part of `source`; weighted members get their defaults.
    explicit wcnf_storage(const cnf_storage& source);
    ~wcnf_storage() override;

    std::uint64_t get_received_clauses_count() const override;
    void reset_data() override;
    void clear_clauses() override;
    bool is_empty() const override;
    const char* to_string() const override;
    void set_weight_digits(std::int32_t digits) override { weight_digits_ = digits; }
    // Scales fractional weights by the factor of choose_weight_scale
    // (10^d, so that the largest keeps about weight_digits integer digits
    // when that is exact); scaled weights below 1 become 1. A scaling that
    // cannot be exact is logged as a warning.
    // pre:  soft clauses added; post: false (nothing changed) when the
    //       weights are not a positive range with min <= max; true otherwise.
    bool normalize_weights() override;
    // The factor normalize_weights would apply with `digits` decimal digits:
    // 1 when there is nothing to scale, 0 when the weights are not a
    // positive range with min <= max (equal weights are scaled too). The
    // storage is not changed, so a reader of a storage it does not own can
    // scale a copy of each weight.
    double weight_scale(std::int32_t digits) const;
    // The factor fractional weights are scaled by before they are rounded
    // to integers. It is weight_scale(digits) when that turns every weight
    // into an integer; otherwise the smallest power of ten that does, as
    // long as the sum of the scaled weights stays at most 2^62 (a fractional
    // weight stands for its shortest decimal text, a whole one for its
    // value). Scaled weights above 2^50 are no longer the double products
    // (those are rounded): `wide` is then set, and the whole numbers come
    // from exact_scaled_weight. When no such power exists, `exact` is false
    // and the factor is the finest power of ten that keeps the largest
    // scaled weight at most 2^50 and the sum at most 2^62; `worst_change` is
    // then the largest relative change rounding brings to a weight.
    struct scaling {
        double factor = 1.0;  // 0 when the weights are not a positive range with min <= max
        bool exact = true;
        double worst_change = 0.0;
        int exponent = 0;     // factor = 10^exponent
        bool wide = false;    // exact, with scaled weights beyond what double products give exactly
    };
    scaling choose_weight_scale(std::int32_t digits) const;
    // A weight times the factor, and 1 when that product is below 1.
    static double scaled_weight(double weight, double scale);
    // weight * 10^exponent as a whole number, when it is one and 64 bits
    // hold it (0 otherwise): a whole weight by its value, a fractional one
    // by the digits of its shortest decimal text (0.1 * 10 is 1).
    static std::uint64_t exact_scaled_weight(double weight, int exponent);
    // After normalize_weights with a wide exact scaling: the whole scaled
    // weight of every soft clause, in their order (the stored doubles are
    // their nearest doubles). Empty otherwise; a soft clause added later
    // leaves the sizes apart, and the list is then not to be used.
    const std::vector<std::uint64_t>& get_exact_weights() const { return exact_weights_; }
    std::size_t save_soft_clauses(const std::shared_ptr<fs::i_file>& file) const override;

    // Adds a soft clause; refused (false) for a 0 among the literals or a
    // weight that is not a finite positive number. A clause without
    // literals is kept (every model falsifies it: it costs its weight).
    bool add_soft_clause(const soft_clause& clause);
    bool add_soft_clause(const std::vector<std::int32_t>& lits, double weight);
    void add_hard_clause(const std::vector<std::int32_t>& lits) { add_clause(lits); }
    void add_hard_clauses(const std::vector<std::vector<std::int32_t>>& clauses) { add_clauses(clauses); }
    // Offers clause i with weight i as add_soft_clause does; returns the
    // number accepted. pre: as many weights as clauses.
    std::size_t add_soft_clauses(const std::vector<std::vector<std::int32_t>>& clauses,
                                 const std::vector<double>& weights);
    using cnf_storage::merge;
    bool merge(const std::shared_ptr<wcnf_storage>& other);

    void clear_soft_clauses() {
        soft_clauses_.clear();
        soft_clauses_.shrink_to_fit();
        exact_weights_.clear();
    }
    std::uint64_t get_soft_clauses_count() const { return soft_clauses_.size(); }
    const std::vector<soft_clause>& get_soft_clauses() const { return soft_clauses_; }
    std::uint64_t get_hard_clauses_count() const { return cnf_storage::get_received_clauses_count(); }
    std::uint64_t get_all_clauses_count() const { return received_clauses_ + soft_clauses_.size(); }
    double get_min_weight() const { return min_weight_; }
    double get_max_weight() const { return max_weight_; }
    double get_weight_limit() const { return weight_limit_; }
    void set_weight_limit(double limit) { weight_limit_ = limit; }
    std::int32_t get_weight_digits() const { return weight_digits_; }
    bool has_non_integral_weights() const { return non_integral_weights_; }

private:
    std::vector<soft_clause> soft_clauses_;   // in order of arrival
    double min_weight_ = max_weight;          // smallest accepted weight; 2^64 while none
    double max_weight_ = 0.0;                 // largest accepted weight; 0 while none
    double weight_limit_ = max_weight;        // top weight: soft clauses at or above it are hard
    std::int32_t weight_digits_ = 6;          // digits kept when fractional weights are normalised
    bool non_integral_weights_ = false;       // a fractional weight was accepted
    std::vector<std::uint64_t> exact_weights_;  // see get_exact_weights
};

}  // namespace zk

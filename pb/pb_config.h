#pragma once
// Encoder configuration, the counter record and the library's two log entry points.
#include <cstdint>
#include <set>
#include <string>

enum class PB2CNF_PB_Encoder : std::int32_t { BEST = 0, BDD, SWC, SORTINGNETWORKS, ADDER, BINARY_MERGE };
enum class PB2CNF_AMK_Encoder : std::int32_t { BEST = 0, BDD, CARD };
enum class PB2CNF_AMO_Encoder : std::int32_t { BEST = 0, NESTED, BDD, BIMANDER, COMMANDER, KPRODUCT, BINARY, PAIRWISE };
enum class BIMANDER_M_IS : std::int32_t { N_HALF = 0, N_SQRT, FIXED };

// Encoder selection and tuning; shared by a driver, its encoders and its clause databases.
class PBConfigClass {
public:
    PB2CNF_PB_Encoder pb_encoder = PB2CNF_PB_Encoder::BEST;      // encoder for general constraints
    PB2CNF_AMK_Encoder amk_encoder = PB2CNF_AMK_Encoder::BEST;   // encoder for at-most-k constraints
    PB2CNF_AMO_Encoder amo_encoder = PB2CNF_AMO_Encoder::BEST;   // encoder for at-most-one constraints
    BIMANDER_M_IS bimander_m_is = BIMANDER_M_IS::N_HALF;         // how the bimander group count is chosen
    std::int32_t bimander_m = 3;                                 // fixed bimander group count, >= 1
    std::int32_t k_product_minimum_lit_count_for_splitting = 10; // below this the k-product is pairwise
    std::int32_t k_product_k = 2;                                // k-product dimensions, >= 2
    std::int32_t commander_encoding_k = 3;                       // commander group size, >= 2
    bool use_formula_cache = false;                              // share formula nodes process-wide
    bool print_used_encodings = false;                           // log one line per encoding used
    bool check_for_dup_literals = false;                         // collapse neighbouring repeats in clauses
    bool use_gac_binary_merge = false;                           // binary merge with per-literal support
    bool binary_merge_no_support_for_single_bits = true;         // skip support for power-of-two weights
    bool use_recursive_bdd_test = false;                         // BDD built by recursion (LEQ only)
    bool use_real_robdds = true;                                 // merge structurally equal BDD nodes
    bool use_watch_dog_encoding_in_binary_merger = false;        // totalizer sorters in the binary merge
    bool just_approximate = false;                               // scale weights before encoding
    std::string debug_value;                                     // carried for the caller only
    std::set<std::string> cmd_line_options;                      // carried for the caller only
    std::string config_name;                                     // carried for the caller only
    std::int64_t approximate_max_value = 1000;                   // target largest weight of the approximation
    std::int64_t max_clauses_per_constraint = 1000000;           // clause budget of one constraint

    // Checked setters: values with which the encodings cannot terminate are refused
    // (logged, field unchanged, result false).
    bool set_commander_encoding_k(std::int32_t k);
    bool set_k_product_k(std::int32_t k);
    bool set_bimander_m(std::int32_t m);
    // True when the three structural parameters above are in range.
    bool is_valid() const;
};

// Counters incremented by the driver, the pre-encoder and the encoders.
struct statistic {
    std::int32_t bdd_gates_encodings = 0;
    std::int32_t bdd_clause_encodings = 0;
    std::int32_t card_encodings = 0;
    std::int32_t adder_encodings = 0;
    std::int32_t amo_encodings = 0;
    std::int32_t clause = 0;
    std::int32_t trivial = 0;
    std::int32_t amo = 0;
    std::int32_t amk = 0;
    std::int32_t pb = 0;

    void print_statistic() const;
    void print_statistic_relative() const;
    // The second line of each printer, as logged.
    std::string statistic_line() const;
    std::string statistic_relative_line() const;
};

namespace PBL {
void log_e(const std::string& s);
void log_i(const std::string& s);
}  // namespace PBL

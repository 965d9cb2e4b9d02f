#pragma once
// The MaxSAT solver as one of the framework's algorithms (type 3, code "MSAT").
//
// A run: init creates the search chosen by msat.msat_algorithm_type; app_main
// builds the formula from the handed-over storage, a WCNF file or an OPB
// file, lets the search prepare it, searches, prints the answer, shares the
// witness and, on request, writes "msat_result.w".
#include <memory>
#include <mutex>
#include <string>

#include "framework/application/algorithm.h"
#include "maxsat/omsat/formula.h"

namespace glcs {
class StringBuffer;
}

namespace omsat {

class MaxSAT;

class msat_algorithm_impl final : public zk::algorithm_general {
public:
    msat_algorithm_impl();
    ~msat_algorithm_impl() override;

    bool init() override;
    int app_main() override;
    bool stop() override;
    const char* get_description() const override { return "Msat - MaxSAT Solver"; }
    const char* get_version() const override { return "2.0.10"; }
    const char* get_notice() const override { return "palvex - combinatorial optimisation solvers"; }

    const std::shared_ptr<MaxSAT>& search_algorithm() const { return algorithm_; }
    const std::shared_ptr<MaxSATFormula>& maxsat_formula() const { return formula_; }

    // Input readers, public for the reader tests.
    bool parse_input();
    bool fill_maxsat_formula(MaxSATFormula& f);
    bool parseMaxSAT_old();
    bool save_witness_result(const std::string& file_name);

private:
    // Passes the stop request to the search (its SAT solver, the
    // preprocessor and its loops).
    void on_stop_request() override;
    bool create_maxsat_algorithm();
    bool create_maxsat_formula();
    bool read_clause(glcs::StringBuffer& in, std::vector<int>& lits, const char* kind);

    std::shared_ptr<MaxSAT> algorithm_;        // the search; empty until init, emptied by stop
    std::mutex algorithm_mutex_;               // guards algorithm_ against a stop request's thread
    bool empty_hard_clause_ = false;            // the input held a hard clause without literals
    std::uint64_t empty_soft_weight_ = 0;       // weight of the soft clauses without literals: every model pays it
    std::uint64_t declared_vars_ = 0;           // variables the input declares; the model covers them all
    std::shared_ptr<MaxSATFormula> formula_;   // the formula; empty until app_main, emptied by stop
};

class msat_algorithm final : public zk::algorithm_base {
public:
    // Creates the implementation and registers the msat table with the live parameter manager.
    msat_algorithm();
    // msat.algorithm_enable.
    bool is_enabled() const override;
};

// One weight at the reader's position: "h" gives 1 (hard marker); a run of
// digits its value. Sets error (and logs the line) for a missing digit or a
// value beyond 64 bits.
std::uint64_t parseWeight(glcs::StringBuffer& in, bool& error);

}  // namespace omsat

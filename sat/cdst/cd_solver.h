#pragma once
// cdst::cd_solver: public face of the cdst CDCL SAT solver.
//
// Callers add clauses literal by literal (DIMACS integers, 0 ends a clause),
// set assumptions for the next solve, solve (10 sat, 20 unsat, 0 limit hit,
// 102 terminated or timed out), ask for failed assumptions, read DIMACS and
// solution files and write the formula and the extension stack. Every public
// operation is guarded by the one-hot main state; refusals are logged and
// answered with false (or 101), never thrown.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/types.h"
#include "sat/cdst/params.h"

namespace cdst {

class InternalState;
class External;
class Parser;
struct text_reader;

enum main_state : std::uint32_t {
    INITIALIZING = 1,
    CONFIGURING = 2,
    UNKNOWN = 4,
    ADDING = 8,
    SOLVING = 16,
    SATISFIED = 32,
    UNSATISFIED = 64,
    DELETING = 128,
    READY = 0x66,
    VALID = 0x6e,
    INVALID = 0x81,
};

const char* main_state_name(std::uint32_t s);
const char* status_short_name(int status);

// The answer record that print_witness fills.
struct witness_record {
    bool output = false;       // print the answer lines
    bool in_file = false;      // write the answer to a file
    bool binary = false;       // value lines as 0/1 digits
    int status = 0;            // result status
    int var_count = 0;         // number of variables listed
    std::int64_t optimum = -1; // objective (none for SAT)
    std::vector<int> literals; // one literal per variable 1..var_count
    std::string model_name;    // input name
    std::string algorithm_name;

    void reset() { *this = witness_record{}; }
    // The status line "s ..." and value lines "v ... 0".
    std::vector<std::string> lines() const;
};

class cd_solver {
public:
    cd_solver();
    explicit cd_solver(const options& opts);
    ~cd_solver();
    cd_solver(const cd_solver&) = delete;
    cd_solver& operator=(const cd_solver&) = delete;

    bool init();
    bool reserve(int max_var);
    bool limit(const std::string& name, int value);
    bool add(int lit);
    bool assume(int lit);
    int solve();
    // Ends a running (or the next) solve at its next termination check; safe
    // from any thread.
    void terminate();
    bool failed(int lit);
    // Value of an external literal in the last model: positive when the
    // literal is true, negative when it is false (magnitude: its variable).
    int val(int lit);

    bool read_dimacs();
    int read_solution(const std::string& path);
    // Fills the answer record; logs its lines when emit is set and a switch asks for output.
    bool print_witness(zk::result_status status, bool emit = true);
    bool write_dimacs(const std::string& path, int min_vars);
    bool write_extension(const std::string& path);
    void section(const std::string& title);

    bool require_valid_state() const;
    bool require_ready_state() const;
    bool require_valid_or_solving_state() const;
    bool require_valid_lit(int lit) const;
    bool set_state(std::uint32_t s);
    std::uint32_t state() const { return main_state_; }

    std::string name;                           // owner's label
    bool clause_open = false;                   // a clause is open (literals given, no 0 yet)
    std::shared_ptr<text_reader> text_parser;   // owner's text source and clause store (may be null)
    std::shared_ptr<witness_record> witness;    // the answer record
    std::shared_ptr<InternalState> internal;    // the engine
    std::shared_ptr<External> external;         // literal layer
    bool check_internal = false;                // copy of cdst.check_internal taken by init
    bool check_proof = false;                   // copy of cdst.check_proof taken by init
    bool api_tracing = false;                   // copy of cdst.solver_api_tracing taken by init
    options opts;                               // settings of this solver

private:
    bool init_memory();
    bool has_memory() const;  // engine, literal layer and answer record exist (logged when not)
    void transition_to_unknown_state();
    std::uint32_t main_state_ = 0;
};

}  // namespace cdst

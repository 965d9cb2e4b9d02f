#pragma once
// Base of every MaxSAT search: the formula being solved, the SAT solver the
// search drives (glcs or cdst, by solver unit), the encoder, the bounds and
// counters, the witness of the answer and the preparation state.
//
// Bounds are in terms of the input formula: upperBound is the cost of the
// best model plus the weight that preparation moved out of the formula
// (cancelledWeight, costOffset); lowerBound is a proved lower bound of the
// optimum. An answer 30 or 10 is reported only after its model has been
// checked against the input's hard constraints and its cost recomputed.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cnf/witness_data.h"
#include "framework/core/types.h"
#include "framework/events/timer.h"
#include "framework/util/time_utils.h"
#include "maxsat/omsat/encodings/encoder.h"
#include "maxsat/omsat/formula.h"

namespace mxpr {
class PreprocessorInterface;
}

namespace omsat {

// Figures of one SAT call of a search (counters of the call alone, sizes
// after it) and of one objective encoding of the linear phase, handed to the
// observers below when a measuring tool sets them; the search never reads
// them. Counters a solver does not keep stay -1.
struct sat_call_figures {
    solver_unit_type unit = 0;
    int result = 0;                  // the call's answer (10, 20, 102, ...)
    std::size_t assumptions = 0;     // literals assumed
    int vars = 0;                    // solver variables
    std::int64_t irredundant = -1;   // irredundant clauses after the call
    std::int64_t redundant = -1;     // learned clauses kept after the call
    std::int64_t conflicts = -1;     // conflicts of the call
    std::int64_t decisions = -1;     // decisions of the call
    std::int64_t propagations = -1;  // propagations of the call
    std::int64_t learned = -1;       // clauses learned in the call
    std::int64_t learned_literals = -1;
    std::int64_t restarts = -1, reductions = -1;
    std::int64_t micros = 0;         // wall time of the call
};
struct objective_figures {
    std::uint64_t divisor = 1;   // resolution of the objective
    std::uint64_t bound = 0;     // scaled bound encoded
    std::size_t inputs = 0;      // objective entries
    std::int32_t predicted = -1; // clauses the generalized totalizer would add (capped)
    int encoding = 0;            // pb encoding used (1 GTE, 2 adder)
    int vars_before = 0, vars_after = 0;  // solver variables around the encoding
};

class MaxSAT {
public:
    // Measuring hooks (null: nothing is reported).
    static inline void (*satCallObserver)(const sat_call_figures&) = nullptr;
    static inline void (*objectiveObserver)(const objective_figures&) = nullptr;
    // Called before each SAT call with the unit's cdst solver (null on glcs) and the assumptions.
    static inline void (*satCallStartObserver)(cdst::cd_solver*, const lits_t&) = nullptr;

    MaxSAT();
    virtual ~MaxSAT();
    MaxSAT(const MaxSAT&) = delete;
    MaxSAT& operator=(const MaxSAT&) = delete;

    virtual bool init();
    virtual void printConfiguration() {}
    virtual zk::result_status search();
    virtual void printAnswer(zk::result_status status);

    void loadFormula(std::shared_ptr<MaxSATFormula> f);
    bool prepareFormula();
    // The status an answer may be reported with: 30 or 10 whose model fails
    // the check against the input become 101 (logged).
    zk::result_status checkedStatus(zk::result_status status);

    // Solvers.
    std::shared_ptr<glcs::i_solver> newGlcsSolver();
    std::shared_ptr<cdst::cd_solver> newCdstSolver();
    void createSolverUnit(solver_unit_type unit);
    bool addClauseToUnit(const lits_t& lits, solver_unit_type unit);
    zk::result_status search_glcs_sat_solver(const std::shared_ptr<glcs::i_solver>& s, const lits_t& assumptions);
    zk::result_status searchSATSolver(solver_unit_type unit, const lits_t& assumptions);
    // One call of the unit's solver (searchSATSolver with the observer aside).
    zk::result_status searchSATSolverCall(solver_unit_type unit, const lits_t& assumptions);
    std::vector<glcs::lbool>& getUnitModel(solver_unit_type unit);
    // Failed assumptions of the last UNSAT answer, negated (the glcs sign convention).
    const lits_t& getUnitConflict(solver_unit_type unit, const lits_t& assumptions);
    int unitVarCount(solver_unit_type unit) const;
    glcs::Lit unitNewVar(solver_unit_type unit);

    std::uint64_t computeCostModel(const std::vector<glcs::lbool>& model, std::uint64_t weight = UINT64_MAX) const;
    bool detectBMO();
    bool literalTrueInModel(glcs::Lit l, const std::vector<glcs::lbool>& model) const;

    // Output.
    bool print_model(zk::result_status status, bool hard_part);
    void printBound(std::uint64_t bound);
    void printSoftClause(const Soft& c, std::string& text) const;
    void printUnsatisfiedSoftClauses();
    void printStats();
    double compare_prefatory_and_witness();
    void print_Card_configuration(int code);
    void print_PB_configuration(int code);

    // Preparation.
    std::shared_ptr<MaxSATFormula> standardized_formula();
    std::shared_ptr<MaxSATFormula> preprocessed_formula();
    void reconstructModel(const std::vector<glcs::lbool>& model, std::vector<glcs::lbool>& out);
    void reconstruct_original_model();

    const std::shared_ptr<MaxSATFormula>& getFormula() const { return formula; }
    const std::shared_ptr<zk::wit::witness_data>& getWitness() const { return witness; }
    std::uint64_t getUpperBound() const { return upperBound; }
    std::uint64_t getLowerBound() const { return lowerBound; }
    int satCalls() const { return modelCount; }
    int unsatCalls() const { return coreCount; }
    solver_unit_type solverUnit() const { return unit; }
    bool isPreprocessed() const { return preprocessed; }
    std::uint64_t getCostOffset() const { return costOffset; }
    // Weight of the input's soft clauses without literals: every model pays
    // it, so it is part of every reported cost (set by the adapter).
    void setEmptySoftWeight(std::uint64_t w) { emptySoftWeight = w; }
    // Variables the input declares; the answer's model gives each a value
    // (those no clause holds are false).
    void setDeclaredVariables(std::uint64_t n) { declaredVariables = n; }
    const std::shared_ptr<mxpr::PreprocessorInterface>& getPreprocessor() const { return preprocessor; }
    // Stops the global timer this search started (a stopped timer limits nothing).
    void stopGlobalTimer();
    // (Re)starts the global timer: its time runs from now, nothing spent before counts.
    void startGlobalTimer();

protected:
    // Marks the soft clauses of a core active and lists their relaxation
    // literals in join (cleared first); core literals of no soft clause are
    // passed over.
    void activateCoreSofts(const lits_t& core, std::vector<bool>& active, lits_t& join) const;
    // The search's solver of unit `unit` made anew with the formula's variables,
    // hard clauses and cardinality / PB constraints; soft clauses are the caller's.
    bool rebuildHardPart(const char* fn);
    // rebuildHardPart, then every soft clause of weight >= minWeight as its
    // literals followed by its relaxation literals.
    bool rebuildWithRelaxedSofts(const char* fn, std::uint64_t minWeight);
    // A new Encoder with an iterative totalizer on the search's solver.
    std::shared_ptr<Encoder> iterativeTotalizer();
    // The formula's cardinality and PB constraints through a private Encoder.
    bool encodeFormulaConstraints();
    bool addClause(const lits_t& lits) { return addClauseToUnit(lits, unit); }
    zk::result_status solve(const lits_t& assumptions) { return searchSATSolver(unit, assumptions); }
    std::vector<glcs::lbool>& unitModel() { return getUnitModel(unit); }
    const lits_t& unitConflict(const lits_t& assumptions) { return getUnitConflict(unit, assumptions); }
    // The answer of a search stopped by a limit: 10 with a model, else the limit's status.
    zk::result_status stoppedStatus(zk::result_status r) const;
    // The answer of a step (an encoding, a solver rebuild) that failed: once
    // the time is up the solvers refuse clauses, and that is a limit like any
    // other (stoppedStatus), not an error.
    zk::result_status failedStatus() const {
        return timeUp() ? stoppedStatus(zk::result_status::timeout) : zk::result_status::error;
    }
    // The solver knows its clauses are unsatisfiable (an encoding's unit clause
    // closed the search): a refused clause is then an answer, not an error.
    bool unitInconsistent() const;
    // upperBound of a cost on the working formula.
    std::uint64_t boundOf(std::uint64_t cost) const { return cost + cancelledWeight + costOffset; }
    void storeModel(const std::vector<glcs::lbool>& m);
    // True once the global time is up or a stop was requested.
    bool timeUp() const;

public:
    // Asks the search, from any thread, to end soon: the SAT solver of the
    // search is interrupted, every later SAT call and the preprocessor answer
    // at once, and the search loops end as at a time limit.
    void requestStop();
    bool stopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }
    const std::atomic<bool>* stopFlag() const { return &stopRequested_; }

protected:
    // Installs the unit solvers of the search (under the lock a stop request takes).
    void setUnitSolvers(std::shared_ptr<glcs::i_solver> glcs, std::shared_ptr<cd_unit> cdst);

    zk::result_status searchResult = zk::result_status::unknown;
    std::int32_t coreCount = 0;             // UNSAT answers
    std::int32_t symmetryClauseCount = 0;   // symmetry-breaking clauses added
    std::uint64_t coreSizeSum = 0;          // sum of core sizes
    std::int32_t modelCount = 0;            // SAT answers
    std::uint64_t upperBound = 0;           // cost of the best model (input terms)
    std::uint64_t lowerBound = 0;           // proved lower bound (input terms)
    std::uint64_t costOffset = 0;           // weight preprocessing proved lost
    std::int64_t objectiveOffset = 0;       // constant of an OPB objective
    std::uint64_t emptySoftWeight = 0;      // soft clauses without literals, paid by every model
    std::uint64_t declaredVariables = 0;    // variables the input declares
    // The constant part of every reported cost.
    std::int64_t costConstant() const { return objectiveOffset + static_cast<std::int64_t>(emptySoftWeight); }
    std::shared_ptr<MaxSATFormula> formula;          // working formula
    std::shared_ptr<MaxSATFormula> preparedFormula;  // soft-clause copy after preparation
    std::shared_ptr<MaxSATFormula> inputFormula;     // soft-clause copy as read
    std::shared_ptr<MaxSATFormula> checkFormula;     // the formula as loaded, for the answer check
    zk::stopwatch searchTimer;
    std::int32_t verbosity = 1;
    bool prefatoryUse = false;
    bool preprocessUse = true;
    std::string instanceName;
    std::shared_ptr<Encoder> encoder;
    std::int32_t incrementalStrategy = 3;
    std::int32_t cardinalityEncoding = 1;
    std::map<std::int32_t, std::uint64_t> coreMapping;  // assumption literal code -> soft index
    std::vector<std::uint64_t> orderWeights;            // distinct soft weights, largest first
    std::string preprocessTechniques;
    double preprocessBuildTime = 1.0;
    bool timeoutAsUnknown = false;
    bool preprocessed = false;
    std::uint64_t preprocessUpperBound = UINT64_MAX;
    std::uint64_t cancelledWeight = 0;      // complementary unit soft weight cancelled by standardising
    std::shared_ptr<mxpr::PreprocessorInterface> preprocessor;  // the preprocessor run on the input; kept for reconstruction
    bool preprocessGateDefinitions = false; // preprocessor: variable elimination by gate definitions
    bool preprocessMatchLabels = false;     // preprocessor: labels matched after the script
    std::int32_t preprocessSamplingTries = 20;  // preprocessor: random tries before a full technique pass
    bool modelReconstructed = false;        // formula->model is already the input's model
    std::uint64_t searchUpperBound = 0;     // the search's bound before reconstruction changed it
    std::shared_ptr<zk::wit::witness_data> witness;
    bool cdst_solver = false;               // the search runs on the cdst solver
    solver_unit_type unit = glcs_unit;      // solver unit of the search's SAT calls
    std::shared_ptr<glcs::i_solver> glcsSolver;
    std::shared_ptr<cd_unit> cdstSolver;
    std::vector<glcs::lbool> cdstModel;     // model read from the cdst solver (cache)
    lits_t conflict_;                       // scratch of getUnitConflict
    std::shared_ptr<zk::events::timer> globalTimerRecord;  // the dispatcher's "global_timer"
    std::int64_t phaseDeadline = 0;         // run-time microseconds at which a phase budget ends; 0 none
    zk::result_status checkedFor_ = zk::result_status::unknown;  // status of the last answer check
    std::size_t checkedModelSize_ = SIZE_MAX;
    std::uint64_t checkedBound_ = 0;
    bool checkedOk_ = false;
    std::atomic<bool> stopRequested_{false};  // requestStop was called
    std::mutex solverMutex_;                  // guards the unit solver pointers against requestStop
};

// The search object of a msat.msat_algorithm_type value; empty for a type without search.
std::shared_ptr<MaxSAT> make_search(int type);

}  // namespace omsat

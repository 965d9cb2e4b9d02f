#pragma once
// The MaxSAT preprocessor: the weighted instance, the reconstruction trace,
// the technique script with its time budgets, and one technique per script
// letter. Every soft weight is carried by a unit clause on a label literal
// (its soft literal); the complement (hard literal) relaxes hard clauses.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "maxsat/mxpr/instance.h"
#include "maxsat/mxpr/subsumption_index.h"
#include "maxsat/mxpr/technique_log.h"
#include "maxsat/mxpr/trace.h"

namespace glcs {
class solver_wrapper;
}

namespace mxpr {

struct PreprocessorParams {
    bool bveFindDefinitions = true;    // search a gate definition before resolving
    bool bveSortDescending = false;    // variable elimination walks most-occurring first
    bool asearchHardenGroups = false;  // model search: harden groups above the boundary
    bool mcUsePropagation = false;     // model cutting: skip literals false by propagation
    int samplingTries = 0;             // random tries before a full pass; 0 = none
    int samplingFactor = 4;            // sample only with candidates >= tries * factor
    int asearchMode = 1;               // model search: 0 linear, other bisection, -1 adaptive
    int timestampSweeps = 9;           // sweeps of implication-graph timestamping
    int bveSignatureCheckMin = 6;      // resolvent bound from which signatures pre-count
    int gsleLimit = 10;                // first-group tries of the cheap-cover search
    int fleModeMask = 0;               // requested failed-literal mode bits (letter R)
    double fleModeGrowth = 1.0;        // bound on the mode bits switched on
    int mcStartSize = 3;
    int mcMaxSize = 100;
    int mcRounds = 0;
    int seSmallList = 64;              // lists up to this length are compared pairwise
    int seShortMean = 10;
    int seMediumMean = 30;
    int seWorkLimit = 10000;
    int ssrShortMean = 4;
    int ssrMediumMean = 8;
    int ssrWorkLimit = 10000;
    int bbtmsCap = 200;
    int hardAsearchLevel = -1;
    int hardLocalSearchRuns = 0;
    int mcAsearchLevel = 1;
    int mcLocalSearchRuns = 0;
    int redStartSize = 1;
    int redLimit = 20;
    std::int64_t ssrPairLimit = 50000;  // above this many pairs the index or unit path is used
    double hardAsearchTime = 1.0;
    double hardLocalSearchTime = 0.0;
    double mcAsearchTime = 0.0;
    double mcLocalSearchTime = 0.0;
};

// The preprocessed formula in output form.
struct LabelEntry {
    int lit;                             // label literal code
    std::vector<std::uint64_t> weights;  // per objective
};
struct PreprocessedInstance {
    std::vector<std::vector<int>> clauses;
    std::vector<std::vector<std::uint64_t>> weightVectors;  // two or more objectives; empty = hard
    std::vector<std::uint64_t> weights;                     // fewer objectives; hard_weight = hard
    std::vector<LabelEntry> labels;
};

class Preprocessor {
public:
    Preprocessor();
    ~Preprocessor();
    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

    void initRun();
    void prepareSatSolver();
    int setVariable(int var, bool value);
    bool getInstance(PreprocessedInstance& out);

    // The technique script (driver and budgets).
    bool preprocess(const std::string& techniques, double timeLimit, bool ignored, bool useGateDefinitions,
                    bool firstPhase, bool matchLabelsFlag);
    int doPreprocess(const std::string& script, int first, int last, bool ignored, bool topLevel);
    // A script is valid when its groups are balanced, non-empty and nested at
    // most kMaxGroupDepth deep, and every letter is one of `letters`; otherwise
    // `where` is set to the position at fault.
    static bool checkScript(const std::string& part, const std::string& letters, std::size_t& where);
    // doPreprocess runs a group by calling itself once per level: a script of
    // tens of thousands of nested groups overflowed the thread's stack.
    static constexpr int kMaxGroupDepth = 1000;
    // A hash of the set of distinct non-removed clauses (literals and
    // weights), blind to their order and to repeated copies: two passes of a
    // group that leave the same fingerprint left the same formula up to
    // duplicate clauses.
    std::uint64_t instanceFingerprint() const;

    // Preparation and clean-up.
    int removeEmptySoftClauses();
    void identifyLabels();
    void labelSoftClauses();
    int removeDuplicateClauses();
    int matchLabels();
    int doUP();
    int propagateUnit(int lit);

    // Techniques (one letter each).
    int doBCE();
    int tryBCE(int lit);
    int doBVE();
    int eliminateVariable(int var);
    bool findDefinition(int var, std::vector<int>& definition);
    int doSE();
    void subsumeInList(const std::vector<int>& list, std::vector<int>& removal);
    void subsumeWithIndex(const std::vector<int>& list, std::vector<int>& removal, long totalLength);
    int doSSR();
    int trySSR(int var);
    int strengthenPair(int c, int d, int var);
    int ssrWithIndex(int var);
    int ssrUnitPath(int var);
    int doSLE();
    bool tryLabelSubsumption(int a, int b);
    int doBCR();
    bool tryBCR(int k, int e);
    int trySIE(int lit);
    int fixLiteralPair(int q, int p);
    int doBIG(bool timestamping);
    int doBVA();
    int tryBVA(int lit);
    int doGSLE();
    bool tryGSLE(int hardLiteral, int objective);

    // Techniques that query SAT oracles.
    int doAM1(bool stratified, bool maxVariant);
    int findAtMostOnes(const std::vector<int>& L, int objective, bool stratified, bool maxVariant);
    int doTMS();
    int doBBTMS(int cap);
    int findNeverTrueLiterals(std::vector<int> L);
    int doLabelStrengthening();
    int tryStrengthenToLabels(const std::vector<int>& labelLiterals, int c);
    int doLabelExtension();
    int extendLabel(int softLit);
    bool checkExtendedReduct(const std::vector<int>& C, const std::vector<int>& extra,
                             const std::vector<int>& equivalences);
    bool checkFilteredPositiveReduct(const std::vector<int>& C, const std::vector<int>& extra,
                                     const std::vector<int>& equivalences);
    int trimReductClause(std::vector<int>& C);
    int doClauseRED();
    bool tryRemoveRedundantClause(int c);
    int doUnitRED();
    bool tryAddRedundantUnit(int a);
    int doLabelRED();
    int tryLabelRED(int softLit);
    // One cluster of the clauses of a label's hard literal: the (weight,
    // literal) entries all its clauses share, in the seed clause's order, and
    // the label literals they share.
    struct LabelCandidate {
        std::vector<std::pair<std::uint64_t, int>> entries;
        std::vector<int> labels;
    };
    // k clusters of the clauses of the hard literal of s, with a cost
    // estimate within W: 0 = failed, 1 = built with a positive estimate,
    // 2 = built with estimate 0.
    int buildLabelCandidates(int softLit, std::size_t k, std::vector<LabelCandidate>& records, std::uint64_t W);
    int tryModelCuttingRED();
    int doHARD();
    int hardenLabels();
    int doFLE(bool rle, bool redundantEquivalences, bool redundantForced, int modeMask);
    bool probeVariable(int v, bool rle, bool redundantEquivalences, bool redundantForced, int mode);
    bool probeLiteral(int d, std::vector<int>& out, bool rle);
    bool isBinaryRedundant(int a, int b, std::vector<int>& implied, const std::vector<int>& E, int flags);
    bool fprCheck(int a, int b, const std::vector<int>& Ia, const std::vector<int>& Ib, bool strong);
    void replaceEverywhere(int from, int to);
    void mergeEquivalent(std::vector<int>& E);

    // Model search for upper bounds: best soft cost found (2^64 - 1 = none);
    // the model goes to M.
    std::uint64_t findModel(std::vector<bool>& M, int asearchLevel, double asearchTime, int localSearchRuns,
                            double localSearchTime);
    // (soft cost, total cost) of a model; keeps the cheapest in bestModel.
    std::pair<std::uint64_t, std::uint64_t> evaluateModel(const std::vector<bool>& m);
    // A fresh private oracle for one reduct check.
    std::shared_ptr<glcs::solver_wrapper> makeRedSolver() const;
    // Time the running technique has left (1e9 without a limit).
    double timeLeft() const { return log.remainingTime(log.current); }

    // Opens a technique's pass: its index current, its stopwatch started;
    // false (stopwatch stopped, index cleared) when no time is granted.
    bool beginPass(int index) {
        log.begin(index);
        if (log.requestTime(index)) return true;
        log.end(index);
        return false;
    }
    // Uniform position below n from the generator (the pass frame's draw).
    std::uint32_t drawBelow(std::uint32_t n);
    // A hard clause of one literal? A soft unit? Helpers the techniques share.
    bool isHardUnit(int c) const;
    // A one-sided label: exactly one half of its mask set.
    bool isOneSidedLabel(int var) const;
    int softLiteral(int var) const;  // of a one-sided label
    std::uint32_t objectiveSet(int var) const;

    PreprocessorParams params;
    Instance instance;
    Trace trace;
    SubsumptionIndex subsumptionIndex;
    TechniqueLog log;
    std::mt19937 random;
    std::shared_ptr<glcs::solver_wrapper> satSolver;
    int originalClauses = 0;
    int originalVariables = 0;
    int markStamp = 1;
    std::uint64_t bestModelCost = hard_weight;
    std::vector<bool> bestModel;  // bit v = variable v true in the best model
    int fleStopVariable = 0;
    int fleMode = 0;
    bool timestampingDone = false;  // only the first qualifying component is timestamped
    int scriptChanges = 0;          // what the techniques of the last script reported
    bool scriptError = false;       // a letter without technique was met

    // Working storage of the techniques.
    std::vector<int> literalStamp;  // per literal: markStamp when put into a component
    std::vector<int> searchMark;
    std::vector<int> localIndex;    // per literal: position in the current component
    std::unordered_map<std::uint64_t, int> bvaHashCounts;  // leave-one-out clause hashes
    std::unordered_set<int> satisfiableLiterals;

private:
    struct pass_spec;
    // The common frame of a technique pass over candidates (variables or literals).
    template <class Step>
    int runPass(const pass_spec& spec, std::vector<int> candidates, Step step);
    // Is the literal of clause c the label literal of its own polarity?
    bool isOwnLabelUnit(int c) const;
    using weighted_lits = std::vector<std::pair<std::uint64_t, int>>;
    std::uint64_t startAsearch(const weighted_lits& labels, std::vector<bool>& M, int level, double reserve);
    void asearch(const weighted_lits& labels, int count, std::vector<int>& G, std::vector<int>& A,
                 std::uint64_t& best, std::vector<bool>& M, int level, double reserve, bool bisect);
    // The solver's model as bits (bit v = variable v true).
    std::vector<bool> solverModel() const;
    // Is this literal the soft literal of its variable's label (either half)?
    bool isSoftLiteral(int lit) const;
    bool isHardLabelLiteral(int lit) const;
    int processComponent(int lit, bool timestamping);
    std::vector<int> collectComponent(int lit);
    void replaceLiteralEverywhere(int x, int r);
    void bvaHashClause(int c);
    int singleDifference(int c, int d, int lit) const;
};

}  // namespace mxpr

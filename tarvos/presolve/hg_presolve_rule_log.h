/*
 * Numbers the presolve rules and declares the logger that switches them and tallies their
 * deletions. A rule's number serves as its bit position in the option mask and as its index into
 * both the switches and the records.
 */
#pragma once
// Presolve rule switches and the per-rule reduction log.
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"

enum HgPresolveRule : int {
    kPresolveRuleMin = 0,
    kPresolveRuleEmptyRow = 0,
    kPresolveRuleSingletonRow,
    kPresolveRuleRedundantRow,
    kPresolveRuleEmptyCol,
    kPresolveRuleFixedCol,
    kPresolveRuleDominatedCol,
    kPresolveRuleForcingRow,
    kPresolveRuleForcingCol,
    kPresolveRuleFreeColSubstitution,
    kPresolveRuleDoubletonEquation,
    kPresolveRuleDependentEquations,
    kPresolveRuleDependentFreeCols,
    kPresolveRuleAggregator,
    kPresolveRuleParallelRowsAndCols,
    // Repeats the last rule's value, 13, so that the count after it becomes 14. A new rule must go
    // before this line and moves the bits of those after it.
    kPresolveRuleMax = kPresolveRuleParallelRowsAndCols,
    kPresolveRuleCount,
    kPresolveRuleFirstAllowOff = kPresolveRuleForcingRow,
};

struct HgPresolveRuleRecord {
    int call = 0;
    int col_removed = 0;
    int row_removed = 0;
};

class HgPresolveRuleLogger {
public:
    void setupPresolveRuleLog(HgLp* model, const HgOptions* options, const int* numDeletedRows,
                              const int* numDeletedCols);
    // The index is not range checked; before setup every rule is allowed.
    bool allow(int rule) const { return allowRule[rule]; }
    void startPresolveRuleLog(int rule);
    void stopPresolveRuleLog(int rule);
    bool reportPresolveRuleLog();
    // Goes with restarting the external counters at zero; otherwise the next start would report a
    // mismatch.
    void resetDeletionCounts() { num_deleted_rows0_ = num_deleted_cols0_ = 0; }

    HgLp* model = nullptr;
    const HgOptions* options = nullptr;
    const int* numDeletedRows = nullptr;
    const int* numDeletedCols = nullptr;
    int initialNumCol = 0;
    int initialNumRow = 0;
    std::vector<bool> allowRule = std::vector<bool>(kPresolveRuleCount, true);
    bool logRules = false;
    bool loggingOn = false;
    // The rule between start and stop, -1 outside.
    int logRuleType = -1;
    int num_deleted_rows0_ = 0;
    int num_deleted_cols0_ = 0;
    std::vector<HgPresolveRuleRecord> ruleRecords = std::vector<HgPresolveRuleRecord>(kPresolveRuleCount);
};

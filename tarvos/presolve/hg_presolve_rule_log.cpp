/*
 * Decides which presolve rules may run and charges row and column deletions to the rule that made
 * them. Setup turns the option's bit mask into switches and zeroes the tallies. After that, each
 * start/stop pair brackets one reduction and adds the growth of two external deletion counters,
 * read through pointers, to that rule's record. The report sums the records, prints a table and
 * checks the sums against the counters.
 */
#include "tarvos/presolve/hg_presolve_rule_log.h"

#include <cstdio>
#include <string>

#include "tarvos/base/hg_log.h"
#include "tarvos/model/hg_model_texts.h"

// The counters are kept as pointers and read live later, so they must outlive the logging.
void HgPresolveRuleLogger::setupPresolveRuleLog(HgLp* m, const HgOptions* o, const int* rows, const int* cols) {
    model = m;
    options = o;
    numDeletedRows = rows;
    numDeletedCols = cols;
    allowRule.assign(kPresolveRuleCount, true);
    const int off = options->presolve_rule_off;
    if (off != 0) {
        hgUserLog(options->log_options, HgLogType::kInfo, "Presolve rules not allowed:\n");
        for (int i = 0; i < kPresolveRuleCount; ++i) {
            const int bit = 1 << i;
            const bool set = (off & bit) != 0;
            // Rules below the threshold stay allowed even when their bit is set. With off = 66
            // (bits 1 and 6), rule 1 only draws a warning while rule 6 is disallowed.
            if (i >= kPresolveRuleFirstAllowOff) {
                allowRule[i] = !set;
                if (set)
                    hgUserLog(options->log_options, HgLogType::kInfo, "   Rule %2d (bit %4d): %s\n", i, bit,
                              presolveRuleName(i).c_str());
            } else if (set) {
                hgUserLog(options->log_options, HgLogType::kWarning, "Cannot disallow rule %2d (bit %4d): %s\n", i,
                          bit, presolveRuleName(i).c_str());
            }
        }
    }
    bool continuous = true;
    // One column of another type, implicit integers included, turns the logging off. The rule
    // switches above still apply.
    if (model->num_col_ >= 1)
        for (HgVarType t : model->integrality_) continuous = continuous && t == HgVarType::kContinuous;
    logRules = options->presolve_rule_logging && continuous;
    loggingOn = logRules;
    logRuleType = -1;
    num_deleted_rows0_ = num_deleted_cols0_ = 0;
    ruleRecords.assign(kPresolveRuleCount, HgPresolveRuleRecord{});
    initialNumCol = model->num_col_;
    initialNumRow = model->num_row_;
}

void HgPresolveRuleLogger::startPresolveRuleLog(int rule) {
    // Keeps a rule scope opened inside this one from logging, so its deletions count for the outer
    // rule. The caller restores the flag.
    loggingOn = false;
    ruleRecords[rule].call += 1;
    logRuleType = rule;
    if (*numDeletedRows != num_deleted_rows0_ || *numDeletedCols != num_deleted_cols0_) {
        // deletions made outside any logged reduction
        std::printf(
            "ERROR: Model %s: %d = num_deleted_rows0_ != *numDeletedRows = %d ||%d = num_deleted_cols0_ != "
            "*numDeletedCols = %d\n",
            model->model_name_.c_str(), num_deleted_rows0_, *numDeletedRows, num_deleted_cols0_, *numDeletedCols);
        std::fflush(stdout);
    }
    // Takes the present counters as baseline even after a mismatch, so stray deletions are charged
    // to no rule.
    num_deleted_rows0_ = *numDeletedRows;
    num_deleted_cols0_ = *numDeletedCols;
}

void HgPresolveRuleLogger::stopPresolveRuleLog(int rule) {
    // Only growth since the baseline counts: a counter going from 12 to 15 adds 3.
    ruleRecords[rule].col_removed += *numDeletedCols - num_deleted_cols0_;
    ruleRecords[rule].row_removed += *numDeletedRows - num_deleted_rows0_;
    logRuleType = -1;
    num_deleted_rows0_ = *numDeletedRows;
    num_deleted_cols0_ = *numDeletedCols;
}

bool HgPresolveRuleLogger::reportPresolveRuleLog() {
    if (!logRules) return true;
    int R = 0, C = 0;
    for (const auto& r : ruleRecords) {
        R += r.row_removed;
        C += r.col_removed;
    }
    const HgLogOptions& log = options->log_options;
    if (R + C != 0) {
        const std::string D(55, '-');
        hgDevLog(log, HgLogType::kInfo, "%s\n", D.c_str());
        hgDevLog(log, HgLogType::kInfo, "%-25s      Rows      Cols     Calls\n", "Presolve rule removed");
        hgDevLog(log, HgLogType::kInfo, "%s\n", D.c_str());
        for (int i = 0; i < kPresolveRuleCount; ++i) {
            const auto& r = ruleRecords[i];
            // A rule that was called but removed nothing still gets a row.
            if (r.call || r.col_removed || r.row_removed)
                hgDevLog(log, HgLogType::kInfo, "%-25s %9d %9d %9d\n", presolveRuleName(i).c_str(), r.row_removed,
                         r.col_removed, r.call);
        }
        hgDevLog(log, HgLogType::kInfo, "%s\n", D.c_str());
        hgDevLog(log, HgLogType::kInfo, "%-25s %9d %9d\n", "Total reductions", R, C);
        hgDevLog(log, HgLogType::kInfo, "%s\n", D.c_str());
        hgDevLog(log, HgLogType::kInfo, "%-25s %9d %9d\n", "Original  model", initialNumRow, initialNumCol);
        hgDevLog(log, HgLogType::kInfo, "%-25s %9d %9d\n", "Presolved model", initialNumRow - R, initialNumCol - C);
        hgDevLog(log, HgLogType::kInfo, "%s\n", D.c_str());
    }
    // Once the model has changed size, the sums are not compared with the counters.
    if (model->num_row_ != initialNumRow || model->num_col_ != initialNumCol) return true;
    // Deletions made outside a start/stop pair surface here as a sum smaller than the counter.
    if (R != *numDeletedRows) {
        hgDevLog(log, HgLogType::kError, "%d = sum_removed_row != numDeletedRows = %d\n", R, *numDeletedRows);
        std::fflush(stdout);
        return false;
    }
    if (C != *numDeletedCols) {
        hgDevLog(log, HgLogType::kError, "%d = sum_removed_col != numDeletedCols = %d\n", C, *numDeletedCols);
        std::fflush(stdout);
        return false;
    }
    return true;
}

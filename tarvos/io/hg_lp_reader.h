#pragma once
// LP text format reader: a raw tokenizer, a classifier into typed tokens, a
// section splitter and one reader per section, building an intermediate model
// of records that the LP handler turns into an HgModel. Every rejection is a
// std::invalid_argument with the text "File not existent or illegal file format.".
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum class LpVarType : int { kLpContinuous, kLpBinary, kLpGeneral, kLpSemiContinuous, kLpSemiInteger };
enum class LpSense : int { kMinimize, kMaximize };

struct LpVariable {
    LpVarType type = LpVarType::kLpContinuous;
    double lower = 0;
    double upper = std::numeric_limits<double>::infinity();
    std::string name;  // as written, case kept
};

struct LpLinTerm {
    std::shared_ptr<LpVariable> var;
    double coef;
};

struct LpQuadTerm {
    std::shared_ptr<LpVariable> var1, var2;  // the same record for a square
    double coef;
};

struct LpExpression {
    std::vector<std::shared_ptr<LpLinTerm>> lin_terms;    // in reading order
    std::vector<std::shared_ptr<LpQuadTerm>> quad_terms;
    double offset = 0;
    std::string name;
};

struct LpConstraint {
    double lower = -std::numeric_limits<double>::infinity();
    double upper = std::numeric_limits<double>::infinity();
    std::shared_ptr<LpExpression> expr;
};

struct LpSos {
    std::string name;
    int type = 1;  // 1 or 2
    std::vector<std::pair<std::shared_ptr<LpVariable>, double>> entries;
};

struct LpFileModel {
    std::shared_ptr<LpExpression> objective;
    LpSense sense = LpSense::kMinimize;
    std::vector<std::shared_ptr<LpConstraint>> constraints;  // file order
    std::vector<std::shared_ptr<LpVariable>> variables;      // order of first appearance
    std::vector<std::shared_ptr<LpSos>> sos;
    // Warnings about input read in a way the file may not have meant (a bound
    // given twice, a section that is ignored, ...), for the handler to log.
    std::vector<std::string> warnings;
};

// Reads the whole file; throws std::invalid_argument on a missing or rejected file.
LpFileModel readLpModel(const std::string& filename);

// Whether the LP reader reads the word back as this one variable name (or row label).
bool lpNameIsUsable(const std::string& name);

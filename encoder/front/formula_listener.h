#pragma once
// The parse-tree listener that runs the statement analysis on every stmt
// node, nested statements included, in document order.
#include "TParser2BaseListener.h"
#include "encoder/front/analyzers.h"

namespace zk::enc {

class main_formula_listener : public base_analyzer, public antlr_pp::TParser2BaseListener {
public:
    explicit main_formula_listener(mission* m) : base_analyzer(m) {}
    void enterStmt(antlr_pp::TParser2::StmtContext* ctx) override;
};

}  // namespace zk::enc

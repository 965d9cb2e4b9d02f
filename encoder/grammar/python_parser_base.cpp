/*
 * Counts and logs the points where a rule function stops without throwing, so that the caller of
 * the parser can still learn of them through policy_failures.
 */
#include "encoder/grammar/python_parser_base.h"

#include "framework/logs/log.h"

namespace antlr_pp {

using zk::logs::category_type;
using zk::logs::level_type;

PythonParserBase::PythonParserBase(antlr4::TokenStream* input) : antlr4::Parser(input) {}

PythonParserBase::~PythonParserBase() = default;

void PythonParserBase::LogNoViableAlt(const char* function, int line) {
    // Counted before logging, so the failure registers even when the log entry is not written.
    ++policyFailures;
    zk::logs::log_message(level_type::error, category_type::encd, 0, function, line, [this]() -> const char* {
        // Built only for its message and never thrown; it takes its context from the parser's
        // current state.
        antlr4::NoViableAltException e(this);
        return zk::ring_format("NoViableAltException: %s", e.what()).c_str();
    });
}

void PythonParserBase::LogFailedPredicate(const char* function, int line, const char* predicate) {
    ++policyFailures;
    zk::logs::log_message(level_type::error, category_type::encd, 0, function, line, [this, predicate]() -> const char* {
        antlr4::FailedPredicateException e(this, predicate);
        return zk::ring_format("FailedPredicateException: %s", e.what()).c_str();
    });
}

}  // namespace antlr_pp

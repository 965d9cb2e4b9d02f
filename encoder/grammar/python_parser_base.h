#pragma once
// Base of the generated parser TParser2: the language version that the
// grammar's version predicates test, and the log-and-return-null policy of
// the rule functions for no-viable-alternative and failed-predicate points.
#include <cstddef>

#include "antlr4-runtime.h"

namespace antlr_pp {

class PythonParserBase : public antlr4::Parser {
public:
    explicit PythonParserBase(antlr4::TokenStream* input);
    ~PythonParserBase() override;

    bool CheckVersion(int n) const { return version == n; }
    void UseVersion(int n) { version = n; }

    // Number of rule functions that stopped at a log-only failure point.
    std::size_t policy_failures() const { return policyFailures; }

protected:
    // Log the exception's message (error, category encd) under the rule
    // function's name; the message is built only when the entry is written.
    void LogNoViableAlt(const char* function, int line);
    void LogFailedPredicate(const char* function, int line, const char* predicate);

private:
    int version = 3;                 // language version the version predicates test
    std::size_t policyFailures = 0;  // log-only failures met in this parse
};

}  // namespace antlr_pp

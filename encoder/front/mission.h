#pragma once
// The result of parsing one constraint: its syntax tree (formulas) and the
// ranges of its Foralls line (foralls). The lexer, parser and parse tree live
// only while the text is parsed; the trees outlive them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "encoder/ast/expression.h"

namespace antlr_pp {
class TParser2;
}

namespace zk::enc {

class metrics_store;

// The names of declared business-variable arrays, as the analysis asks for
// them (an exact, case-sensitive match).
class name_registry {
public:
    virtual ~name_registry();
    virtual bool has_name(std::string_view name) const = 0;
};

class mission {
public:
    std::int64_t compiler_index = 0;                 // index of the constraint's compiler
    antlr_pp::TParser2* parser = nullptr;            // the parser, only while the text is parsed; not owned
    std::shared_ptr<metrics_store> metrics;          // the encoder's metrics store; may be null
    std::shared_ptr<foralls_stmt> formulas;          // constraint expression; null until a constraint statement is seen
    std::shared_ptr<foralls_stmt> foralls;           // ranges of the Foralls line; null until one is seen
    std::shared_ptr<const name_registry> dictionary; // declared arrays; may be null (nothing declared)
    std::size_t dropped_parts = 0;                   // operands, arguments and items analysed to nothing and left out
    std::size_t refused_statements = 0;              // statements the analysis refused (the text is then refused)
    std::string formulas_source;                     // source text of the statement held in formulas
    std::string foralls_source;                      // source text of the statement held in foralls

    bool is_declared(std::string_view name) const { return dictionary && dictionary->has_name(name); }
};

}  // namespace zk::enc

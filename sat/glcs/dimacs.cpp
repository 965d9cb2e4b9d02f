// The solver's own DIMACS CNF reader.
#include "framework/text/byte_text.h"
#include "cnf/cnf_parser.h"
#include "framework/logs/log.h"
#include "sat/glcs/gs_solver.h"
#include "sat/glcs/string_buffer.h"

namespace glcs {

namespace {
constexpr const char* kFn = "glcs::gs_solver::parse_dimacs";
}

// Pre: the parser's CNF path is set. Post: the parser's storage holds the
// header counts and every clause read; a '%' ends the data; a byte that
// starts no number, comment or header fails the read with its line number;
// the parser's texts are cleared.
bool gs_solver::parse_dimacs() {
    if (!parser_) return false;
    std::shared_ptr<zk::cnf_parser> parser = parser_;
    zk::cnf_parser_guard guard(parser);
    zk::parse_position& pos = parser->get_position();
    pos.reset();
    pos.line_number = 1;
    if (!parser->load_cnf_data()) return false;
    std::shared_ptr<zk::cnf_storage> storage = parser->get_cnf_storage();
    if (!storage) return false;
    storage->reset_data();

    StringBuffer in(parser.get());
    auto fail_at = [&](const char* what) {
        in.mark_line();
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, kFn,
               "Parsing DIMACS: %s <%s> at line %u. __ Info: %s", what, zk::byte_text(*in), in.line_number(),
               pos.to_string(false));
        return false;
    };
    for (;;) {
        in.skipWhitespace();
        if (in.at_end() || *in == '%') break;
        int c = *in;
        if (c == 'p') {
            static const char kHeader[] = "p cnf";
            for (int k = 0; k < 5; ++k) {
                if (*in != kHeader[k]) {
                    in.mark_line();
                    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, kFn,
                           "Parsing DIMACS header: instead of <p cnf> there is unexpected char <%s>. __ Info: %s",
                           zk::byte_text(*in), pos.to_string(true));
                    return false;
                }
                in.advance();
            }
            std::int32_t nv = in.parseInt();
            std::int32_t nc = in.failed() ? 0 : in.parseInt();
            if (in.failed() || nv < 0 || nc < 0) return fail_at("bad header count near");
            storage->set_variable_count(static_cast<std::uint64_t>(nv));
            storage->set_clause_count(static_cast<std::uint64_t>(nc));
            ZK_LOG(zk::logs::level_type::info, zk::logs::category_type::glcs, kFn,
                   "Parsed header <p cnf %d %u> : variables = %d, clauses = %d ", nv, static_cast<unsigned>(nc), nv,
                   nc);
            continue;
        }
        if (c == 'c') {
            in.skipLine();
            continue;
        }
        // A clause: integers up to the closing 0; lines may break it.
        for (;;) {
            in.skipWhitespace();
            if (in.at_end() || *in == '%') {
                // The last clause without its closing 0: the number reader reports the end
                // (0xFF, or the end mark), and the clause is closed and counted.
                in.parseInt();
                in.clear_failure();
                storage->add_int(0);
                break;
            }
            if (*in == 'c' && in.at_line_start()) {
                in.skipLine();
                continue;
            }
            std::int32_t v = in.parseInt();
            if (in.failed()) return fail_at("unexpected char");
            storage->add_int(v);
            if (v == 0) break;
        }
    }
    pos.done = true;
    bool result = storage->check_counters(pos.error_desc);
    if (!result) {
        ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::glcs, kFn, "DIMACS format parsing warning: %s",
               pos.error_desc);
    }
    return result;
}

}  // namespace glcs

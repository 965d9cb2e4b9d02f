#include "framework/util/parse_position.h"

#include "framework/text/byte_text.h"
#include "framework/text/ring_format.h"

namespace zk {

void parse_position::reset() {
    done = false;
    first = 0;
    second = 0;
    line_number = 0;
    line = std::string_view();
    error_desc.clear();
}

const char* parse_position::to_string(bool in_line) const {
    std::size_t in_line_pos = in_line ? second : first - second;
    std::size_t global_pos = in_line ? first + second : first;
    // The line is input: a byte that is not valid UTF-8 is shown in hex.
    std::string line_text = byte_safe_text(line);
    return ring_format("{Line number <%d>; pos in line <%zd>; file global pos <%zd>; line data \"%s\"; err desc <%s> }",
                       line_number, in_line_pos, global_pos, line_text, error_desc)
        .c_str();
}

}  // namespace zk

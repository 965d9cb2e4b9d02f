#pragma once
// Where a text parser stands, and its text form for error messages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

struct parse_position {
    bool done = false;            // the parser reached the end of its text
    std::size_t first = 0;        // line start (in-line form) or global position (file form)
    std::size_t second = 0;       // offset in the line (in-line form) or line start (file form)
    std::int32_t line_number = 0; // lines read so far
    std::string_view line;        // current line's text (not owned)
    std::string error_desc;       // what went wrong, empty when nothing

    void reset();

    // "{Line number <%d>; pos in line <%zd>; file global pos <%zd>; line data
    // \"...\"; err desc <%s> }" in a rotating slot. in_line: pos in line =
    // second, global = first + second; otherwise global = first, pos in line =
    // first - second.
    const char* to_string(bool in_line) const;
};

}  // namespace zk

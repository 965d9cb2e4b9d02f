#pragma once
// The ".cfg" text form: a line scanner for reading and value writers.
//
// Reading: lines split at any run of CR/LF (a NUL also ends a line); leading
// blanks/tabs skipped; lines shorter than 3 characters, lines starting with
// '#', '[' or "//", and lines without '=' are ignored. Key: up to the first
// blank, tab or '='. Value: after '=' and blanks/tabs; a leading '"' takes the
// text up to the next '"' (or the line end), else up to the first blank, '#'
// or tab after its first character. Empty keys or values set nothing.
#include <functional>
#include <string>

namespace zk::config {

using pair_handler = std::function<void(const std::string& key, const std::string& value)>;

// Calls handler for each accepted (key, value) pair in text order.
// A line that is neither a comment nor short and holds no "=" after a key goes to unread
// when one is given (a key with an empty value sets nothing without a word).
using line_handler = std::function<void(const std::string& line)>;
void scan_config_text(const std::string& text, const pair_handler& handler, const line_handler* unread = nullptr);

// Value texts as written into a ".cfg" file. Doubles use the shortest form
// that reads back to the same value; a string is put in double quotes.
std::string write_double(double value);
// False when the text cannot be written so it reads back the same (it holds a
// double quote, CR, LF or NUL).
bool can_write_string(const std::string& value);

}  // namespace zk::config

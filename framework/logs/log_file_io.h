#pragma once
// The log manager's direct file and stream access, kept in one place.
#include <string>
#include <vector>

namespace zk::logs::io {

// Creates the folder and its parents; true when it exists afterwards.
bool make_folder(const std::string& folder);
// Appends each line followed by "\n" to file (created when missing); false
// when the file cannot be opened, written or closed.
bool append_lines(const std::string& file, const std::vector<std::string>& lines);
// Opens file for appending and empties it.
bool truncate_file(const std::string& file);
// Reopens the standard output (or error) stream onto file in append mode.
bool reopen_stdout(const std::string& file);
bool reopen_stderr(const std::string& file);
// Writes text and "\n" to the standard output.
void write_console_line(const char* text);

}  // namespace zk::logs::io

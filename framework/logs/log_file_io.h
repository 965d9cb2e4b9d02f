#pragma once
// The log manager's access to the standard streams, kept in one place. Log
// files and their folders go through the file system.
#include <string>

namespace zk::logs::io {

// Reopens the standard output (or error) stream onto file in append mode.
bool reopen_stdout(const std::string& file);
bool reopen_stderr(const std::string& file);
// Writes text and "\n" to the standard output.
void write_console_line(const char* text);
// Writes text and a line end to standard error and flushes it.
void write_error_line(const char* text);

}  // namespace zk::logs::io

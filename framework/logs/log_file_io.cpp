#include "framework/logs/log_file_io.h"

#include <cstdio>

namespace zk::logs::io {

bool reopen_stdout(const std::string& file) { return std::freopen(file.c_str(), "a", stdout) != nullptr; }

bool reopen_stderr(const std::string& file) { return std::freopen(file.c_str(), "a", stderr) != nullptr; }

void write_console_line(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}

void write_error_line(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace zk::logs::io

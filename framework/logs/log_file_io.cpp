#include "framework/logs/log_file_io.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace zk::logs::io {

bool make_folder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    return std::filesystem::is_directory(folder, ec) && !ec;
}

bool append_lines(const std::string& file, const std::vector<std::string>& lines) {
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) return false;
    bool ok = true;
    for (const std::string& line : lines) {
        if (!line.empty() && std::fwrite(line.data(), 1, line.size(), f) != line.size()) ok = false;
        if (std::fputc('\n', f) == EOF) ok = false;
    }
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

bool truncate_file(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) return false;
    bool ok = ::ftruncate(fileno(f), 0) == 0;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

bool reopen_stdout(const std::string& file) { return std::freopen(file.c_str(), "a", stdout) != nullptr; }

bool reopen_stderr(const std::string& file) { return std::freopen(file.c_str(), "a", stderr) != nullptr; }

void write_console_line(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}

}  // namespace zk::logs::io

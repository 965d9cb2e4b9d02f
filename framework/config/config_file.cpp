#include "framework/config/config_file.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zk::config {
namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// One line (no line-end characters inside) of a configuration text.
void scan_line(const std::string& text, std::size_t b, std::size_t e, const pair_handler& handler) {
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    if (e - b < 3) return;
    if (text[b] == '#' || text[b] == '[' || (text[b] == '/' && text[b + 1] == '/')) return;
    std::size_t eq = text.find('=', b);
    if (eq == std::string::npos || eq >= e) return;
    std::size_t k = b + 1;
    while (k < e && text[k] != ' ' && text[k] != '\t' && text[k] != '=') ++k;
    if (k >= e) return;
    std::string key = text.substr(b, k - b);
    std::size_t v = eq + 1;
    while (v < e && (text[v] == ' ' || text[v] == '\t')) ++v;
    std::string value;
    if (v < e && text[v] == '"') {
        std::size_t start = v + 1;
        std::size_t close = start;
        while (close < e && text[close] != '"') ++close;
        value = text.substr(start, close - start);
    } else if (v < e) {
        std::size_t end = v + 1;
        while (end < e && text[end] != ' ' && text[end] != '#' && text[end] != '\t') ++end;
        value = text.substr(v, end - v);
    }
    if (key.empty() || value.empty()) return;
    handler(key, value);
}

}  // namespace

void scan_config_text(const std::string& text, const pair_handler& handler) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && is_line_end(text[i])) ++i;
        std::size_t b = i;
        while (i < n && !is_line_end(text[i])) ++i;
        if (i > b) scan_line(text, b, i, handler);
    }
}

std::string write_double(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

bool can_write_string(const std::string& value) {
    return value.find_first_of(std::string("\"\r\n\0", 4)) == std::string::npos;
}

bool file_exists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
}

read_result read_text_file(const std::string& path, std::string& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return read_result::cannot_open;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return read_result::cannot_open;
    read_result result = read_result::ok;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size <= 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        result = size == 0 ? read_result::empty : read_result::cannot_open;
    } else {
        out.assign(static_cast<std::size_t>(size), '\0');
        std::size_t got = std::fread(out.data(), 1, out.size(), f);
        if (got != out.size()) result = read_result::short_read;
    }
    std::fclose(f);
    return result;
}

write_result write_text_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return write_result::cannot_open;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0) ok = false;
    return ok ? write_result::ok : write_result::short_write;
}

}  // namespace zk::config

/*
 * Turns configuration text into key and value pairs, and prepares values for writing back. The
 * outer scan finds each line as an index range, and the line scanner calls the handler at once, so
 * a later duplicate key arrives after the earlier one.
 */
#include "framework/config/config_file.h"

#include <charconv>

namespace zk::config {
namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// One line (no line-end characters inside) of a configuration text.
void scan_line(const std::string& text, std::size_t b, std::size_t e, const pair_handler& handler,
               const line_handler* unread) {
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    // The shortest pair, "k=v", has three characters; this also keeps the b + 1 read below inside
    // the line.
    if (e - b < 3) return;
    if (text[b] == '#' || text[b] == '[' || (text[b] == '/' && text[b + 1] == '/')) return;
    auto skip = [&] {
        if (unread) (*unread)(text.substr(b, e - b));
    };
    std::size_t eq = text.find('=', b);
    // The search runs over the whole text, so an '=' found on a later line must be rejected.
    if (eq == std::string::npos || eq >= e) return skip();
    // Key and '=' are located separately: "log level = 3" gives key "log" and value "3".
    std::size_t k = b + 1;
    while (k < e && text[k] != ' ' && text[k] != '\t' && text[k] != '=') ++k;
    if (k >= e) return skip();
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

void scan_config_text(const std::string& text, const pair_handler& handler, const line_handler* unread) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && is_line_end(text[i])) ++i;
        std::size_t b = i;
        while (i < n && !is_line_end(text[i])) ++i;
        if (i > b) scan_line(text, b, i, handler, unread);
    }
}

std::string write_double(double value) {
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

bool can_write_string(const std::string& value) {
    // The explicit length 4 keeps the NUL in the searched set.
    return value.find_first_of(std::string("\"\r\n\0", 4)) == std::string::npos;
}

}  // namespace zk::config

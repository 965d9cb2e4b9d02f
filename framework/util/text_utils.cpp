#include "framework/util/text_utils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace zk::util {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void lower_ascii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Reads decimal digits from text[i..]; false when the value passes limit.
bool read_digits(const std::string& text, std::size_t i, std::uint64_t limit, std::uint64_t& value,
                 bool& any) {
    bool fits = true;
    value = 0;
    any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        if (fits) {
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
            if (value > limit) fits = false;
        }
    }
    return fits;
}

}  // namespace

void trim(std::string& text) {
    std::size_t b = 0;
    while (b < text.size() && is_blank(text[b])) ++b;
    if (b == text.size()) return;  // empty or blanks only: unchanged
    std::size_t e = text.size();
    while (e > b && is_blank(text[e - 1])) --e;
    text = text.substr(b, e - b);
}

int to_int(std::string text) {
    trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    std::uint64_t value = 0;
    bool any = false;
    if (!read_digits(text, i, limit, value, any) || !any) return 0;
    std::int64_t v = static_cast<std::int64_t>(value);
    return static_cast<int>(negative ? -v : v);
}

std::uint32_t to_uint(std::string text) {
    trim(text);
    std::uint64_t value = 0;
    bool any = false;
    if (!read_digits(text, 0, 4294967295ull, value, any) || !any) return 0;
    return static_cast<std::uint32_t>(value);
}

bool string_to_bool(std::string text) {
    lower_ascii(text);
    trim(text);
    return text == "true" || text == "1" || text == "yes" || text == "y";
}

bool text_to_bool(std::string text, bool& out) {
    lower_ascii(text);
    if (text == "true" || text == "1" || text == "yes" || text == "y") {
        out = true;
        return true;
    }
    if (text == "false" || text == "0" || text == "no" || text == "n") {
        out = false;
        return true;
    }
    return false;
}

void split_list(const std::string& text, std::vector<std::string>& out) {
    auto is_sep = [](char c) { return c == ',' || c == '\n' || c == '\r'; };
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && is_blank(text[i])) ++i;
        std::size_t start = i;
        while (i < n && !is_sep(text[i])) ++i;
        std::string item = text.substr(start, i - start);
        while (i < n && is_sep(text[i])) ++i;
        out.push_back(std::move(item));
    }
}

void append_int_list(const std::vector<int>& values, std::string& out) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(values[i]);
    }
}

}  // namespace zk::util

namespace zk {
namespace {

// Reads the longest leading number of [first, last); returns the end of what
// was read (first when nothing). A leading '+' is not accepted.
const char* read_number(const char* first, const char* last, double& value) {
    if (first == last || *first == '+') return first;
    auto r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec == std::errc()) return r.ptr;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the C locale's strtod gives
        // the infinity or the rounded tiny value.
        static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        std::string piece(first, r.ptr);
        value = c_locale ? strtod_l(piece.c_str(), nullptr, c_locale) : std::strtod(piece.c_str(), nullptr);
        return r.ptr;
    }
    return first;
}

}  // namespace

double string_to_double(const std::string& text) {
    std::string copy = text;
    util::trim(copy);
    double value = 0.0;
    const char* b = copy.data();
    if (read_number(b, b + copy.size(), value) == b) return 0.0;
    return value;
}

bool text_to_double_exact(const std::string& text, double& out) {
    double value = 0.0;
    const char* b = text.data();
    const char* e = b + text.size();
    if (b == e || read_number(b, e, value) != e) return false;
    out = value;
    return true;
}

int text_range_to_int(const char* text, int first, int last, bool& error) {
    if (!text) {
        error = true;
        return 0;
    }
    int i = last;
    while (i >= 0 && i >= first && text[i] == ' ') --i;
    std::uint32_t value = 0;
    std::uint32_t power = 1;
    for (; i >= first && i >= 0; --i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            value += static_cast<std::uint32_t>(c - '0') * power;
            power *= 10u;
        } else if (c == '-') {
            value = 0u - value;
            break;
        } else if (c == ' ') {
            break;
        } else {
            error = true;
            break;
        }
    }
    return static_cast<int>(value);
}

}  // namespace zk

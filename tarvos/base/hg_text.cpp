/*
 * Formats and parses numbers under a fixed "C" locale. The formatting calls all end in vformat,
 * which switches the calling thread to that locale and puts the old one back on return. Parsing
 * passes the same locale object straight to strtod_l, so it needs no switch.
 */
#include "tarvos/base/hg_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace tarvo::text {
namespace {

// Created on the first call and then shared by all later ones; it is not freed.
locale_t cLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Switches the calling thread to the "C" locale for its lifetime.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int vformat(char* buffer, std::size_t size, const char* format, va_list args) {
    CLocaleScope scope;
    return std::vsnprintf(buffer, size, format, args);
}

int format(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vformat(buffer, size, format, args);
    va_end(args);
    return n;
}

std::string vformatString(const char* format, va_list args) {
    char local[512];
    va_list copy;
    // The first pass reads a copy, because args must still be unread if a second pass is needed. A
    // text of 511 characters fits the local buffer with its terminator; one of 512 is formatted
    // again into 513 bytes.
    va_copy(copy, args);
    int n = vformat(local, sizeof local, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof local) return std::string(local, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    vformat(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = vformatString(format, args);
    va_end(args);
    return s;
}

bool fprint(FILE* file, const char* format, ...) {
    if (!file) return false;
    va_list args;
    va_start(args, format);
    std::string s = vformatString(format, args);
    va_end(args);
    // With nothing to write, the result rests on the stream's error flag, which an earlier write
    // may have set.
    if (s.empty()) return std::ferror(file) == 0;
    return std::fwrite(s.data(), 1, s.size(), file) == s.size();
}
#pragma GCC diagnostic pop

double toDouble(const char* text, char** end) { return strtod_l(text, end, cLocale()); }

double atofC(const char* text) { return strtod_l(text, nullptr, cLocale()); }

std::string roundTrip(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // The shortest form of a double takes at most 24 characters, so the buffer suffices; r.ptr
    // marks the end, as no terminator is written.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

}  // namespace tarvo::text

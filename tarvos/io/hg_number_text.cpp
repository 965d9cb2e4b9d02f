/*
 * Converts between doubles and their text independently of the process locale: reading uses
 * strtod_l with a C locale created once, writing uses std::to_chars, and the signed and compact
 * forms only edit the text that hgDoubleText returns.
 */
#include "tarvos/io/hg_number_text.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

double hgStrtod(const char* text, char** end) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text, end, c_locale);
}

std::string hgDoubleText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, result.ptr);
    // to_chars writes exponents as e+30 / e-07; keep that form.
    return text;
}

std::string hgSignedDoubleText(double value) {
    std::string text = hgDoubleText(value);
    if (text[0] != '-') text.insert(text.begin(), '+');
    return text;
}

std::string hgCompactDoubleText(double value) {
    std::string text = hgDoubleText(value);
    if (text.compare(0, 2, "0.") == 0) text.erase(0, 1);
    if (text.compare(0, 3, "-0.") == 0) text.erase(1, 1);
    std::size_t e = text.find('e');
    // 1e+30 loses its plus and becomes 1e30; for 1e-07 p steps past the minus before the zero is
    // erased, giving 1e-7. The last digit is kept.
    if (e != std::string::npos) {
        std::size_t p = e + 1;
        if (text[p] == '+') text.erase(p, 1);
        else if (text[p] == '-') ++p;
        while (p + 1 < text.size() && text[p] == '0') text.erase(p, 1);
    }
    return text;
}

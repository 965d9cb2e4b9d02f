#pragma once
// Input bytes shown in messages. A reader that names the character it stopped
// at must not copy a byte into the log that is not valid UTF-8 on its own:
// the end mark 0xFF, a byte of a multi-byte character or a NUL would reach the
// console, the log file and a Python caller reading them as an invalid text.
#include <cstddef>
#include <string>
#include <string_view>

namespace zk {

// One byte as a message shows it: an ASCII character (0x01 to 0x7F) as
// itself; NUL and the bytes 0x80 to 0xFF (the end of the text is shown as
// 0xFF) as "0x" and two upper-case hex digits.
inline std::string byte_text(int c) {
    const unsigned u = static_cast<unsigned>(c) & 0xFFu;
    if (u >= 0x01 && u <= 0x7F) return std::string(1, static_cast<char>(u));
    static const char digits[] = "0123456789ABCDEF";
    return std::string{'0', 'x', digits[u >> 4], digits[u & 0xF]};
}

// A piece of input text as a message shows it: valid UTF-8 sequences and
// ASCII characters other than NUL as they are, every other byte as "\x" and
// two upper-case hex digits.
inline std::string byte_safe_text(std::string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
        if (b >= 0x01 && b <= 0x7F) len = 1;
        else if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        }
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const unsigned char n = static_cast<unsigned char>(s[i + k]);
            ok = k == 1 ? (n >= lo && n <= hi) : (n >= 0x80 && n <= 0xBF);
        }
        if (ok) {
            out.append(s.data() + i, len);
            i += len;
        } else {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 0xF];
            ++i;
        }
    }
    return out;
}

}  // namespace zk

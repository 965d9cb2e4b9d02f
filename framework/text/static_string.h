#pragma once
// Fixed-capacity text: an unsigned 32-bit length followed by room for N
// characters and a terminating NUL. Assigning a longer text keeps its first
// N characters.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zk {

template <std::size_t N>
struct static_string_t {
    std::uint32_t length = 0;  // characters held, 0..N
    char text[N + 1] = {};     // NUL-terminated characters

    static constexpr std::size_t capacity = N;

    static_string_t() = default;
    explicit static_string_t(std::string_view s) { assign(s); }

    void assign(std::string_view s) {
        std::size_t n = s.size() < N ? s.size() : N;
        if (n) std::memcpy(text, s.data(), n);
        text[n] = '\0';
        length = static_cast<std::uint32_t>(n);
    }
    static_string_t& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    void clear() {
        length = 0;
        text[0] = '\0';
    }
    const char* c_str() const { return text; }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    std::string str() const { return std::string(text, length); }
    std::string_view view() const { return std::string_view(text, length); }
    operator const char*() const { return text; }
};

// A rotating text slot: 4 bytes of length plus 2044 bytes of text.
using slot_string_t = static_string_t<2042>;
static_assert(sizeof(static_string_t<2042>) == 2048, "slot layout is 2048 bytes");
static_assert(sizeof(static_string_t<27>) == 32, "number-text layout is 32 bytes");

}  // namespace zk

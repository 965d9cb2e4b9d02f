#pragma once
// printf-style formatting into rotating static text slots.
//
// Every source file that includes this header owns one ring of 250 slots of
// 2048 bytes (internal linkage). A returned slot keeps its text through the
// next 249 calls made from the same source file; callers use it at once or
// copy it.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "framework/text/static_string.h"

namespace zk {
namespace ring_detail {

constexpr unsigned kSlotCount = 250;
constexpr std::size_t kFormatBuffer = 2058;
constexpr std::size_t kSlotChars = 2042;

struct ring_t {
    slot_string_t slots[kSlotCount];  // zero at process start
    std::atomic<std::uint32_t> index{0};  // next slot to write, 0..249
    std::mutex mutex;                 // covers index read, slot write, advance
};

template <typename T>
inline auto pass(const T& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, std::string>) {
        return v.c_str();
    } else if constexpr (requires { v.c_str(); v.length; }) {
        return v.c_str();  // any static_string_t, slots included
    } else if constexpr (std::is_same_v<D, char>) {
        return static_cast<int>(v);
    } else if constexpr (std::is_same_v<D, bool>) {
        return static_cast<int>(v);
    } else if constexpr (std::is_enum_v<D>) {
        return static_cast<long long>(v);
    } else {
        static_assert(std::is_arithmetic_v<D> || std::is_pointer_v<D> || std::is_null_pointer_v<D>,
                      "ring_format takes C texts, std::string, static strings, numbers and pointers");
        return v;
    }
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
// printf-formats into a buffer of kFormatBuffer characters, always terminated.
template <typename... Args>
inline void format_into(char* buffer, const char* format, const Args&... args) {
    if (!format) {
        buffer[0] = '\0';
        return;
    }
    if constexpr (sizeof...(Args) == 0) std::snprintf(buffer, kFormatBuffer, format);
    else std::snprintf(buffer, kFormatBuffer, format, pass(args)...);
    buffer[kFormatBuffer - 1] = '\0';
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace ring_detail

namespace {
// One ring per translation unit.
[[maybe_unused]] ring_detail::ring_t g_text_ring;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
template <typename... Args>
[[maybe_unused]] slot_string_t& ring_format(const char* format, const Args&... args) {
    char buffer[ring_detail::kFormatBuffer];
    ring_detail::format_into(buffer, format, args...);
    std::lock_guard<std::mutex> lock(g_text_ring.mutex);
    std::uint32_t i = g_text_ring.index.load(std::memory_order_relaxed);
    slot_string_t& slot = g_text_ring.slots[i];
    std::size_t n = std::strlen(buffer);
    if (n > ring_detail::kSlotChars) n = ring_detail::kSlotChars;
    slot.length = static_cast<std::uint32_t>(n);
    std::memcpy(slot.text, buffer, n);
    slot.text[n] = '\0';
    if (g_text_ring.index.fetch_add(1) + 1 >= ring_detail::kSlotCount) g_text_ring.index.exchange(0);
    return slot;
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Index of the next slot this file's ring writes (for tests).
[[maybe_unused]] inline std::uint32_t ring_next_index() { return g_text_ring.index.load(); }
}  // namespace

namespace ring_detail {
// Log lines under assembly, per thread: the log call copies the text at once,
// so a few slots suffice, and no other thread can reuse one meanwhile (the
// shared rings above may be rewritten by other threads' calls).
struct log_ring_t {
    char slots[8][kFormatBuffer];
    unsigned index = 0;
};
inline thread_local log_ring_t t_log_ring;
}  // namespace ring_detail

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
// The text of one log line, formatted as ring_format formats it (cut to a
// slot's width), in this thread's own slots.
template <typename... Args>
[[maybe_unused]] const char* log_format(const char* format, const Args&... args) {
    ring_detail::log_ring_t& r = ring_detail::t_log_ring;
    char* buffer = r.slots[r.index++ % 8];
    ring_detail::format_into(buffer, format, args...);
    if (std::strlen(buffer) > ring_detail::kSlotChars) buffer[ring_detail::kSlotChars] = '\0';
    return buffer;
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace zk

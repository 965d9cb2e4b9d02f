#pragma once
// Engine messages.
//
// Every message of the engine goes through the user log (hgUserLog) or the
// developer log (hgDevLog). Both decide from the caller's HgLogOptions whether
// anything is said, format into a 2048-byte buffer (locale independent), drop
// one trailing newline and route the text by type to tarvo::log_i / log_w /
// log_e, which hand it to the framework log manager under category trvs.
#include <array>
#include <cstdio>
#include <functional>
#include <string>

struct HgCallbackDataOut;
struct HgCallbackDataIn;

enum class HgLogType : int {
    kNone = 0,
    kInfo = 1,
    kDetailed = 2,
    kVerbose = 3,
    kWarning = 4,
    kError = 5,
};

// Callback type, message text, data out to the user, data back, user data.
using HgUserCallbackFunction =
    std::function<void(int, const std::string&, const HgCallbackDataOut*, HgCallbackDataIn*, void*)>;

struct HgLogOptions {
    FILE* log_stream = nullptr;       // open log file, or null; never written by the log functions
    bool* output_flag = nullptr;      // the option output_flag of the owning option set
    bool* log_to_console = nullptr;   // the option log_to_console
    int* log_dev_level = nullptr;     // the option log_dev_level
    void* reserved_pointer_5 = nullptr;  // unused, always null
    void* reserved_pointer_6 = nullptr;  // unused, always null
    HgUserCallbackFunction user_callback;  // user callback of the solver object, may be empty
    void* user_callback_data = nullptr;   // user data of that callback
    bool user_callback_active = false;    // the logging callback is started

    HgLogOptions() = default;
    HgLogOptions(const HgLogOptions& other) = default;
    HgLogOptions& operator=(const HgLogOptions& other) {
        if (this == &other) return *this;
        log_stream = other.log_stream;
        output_flag = other.output_flag;
        log_to_console = other.log_to_console;
        log_dev_level = other.log_dev_level;
        reserved_pointer_5 = other.reserved_pointer_5;
        reserved_pointer_6 = other.reserved_pointer_6;
        HgUserCallbackFunction clone = other.user_callback;  // clone first, then swap in
        user_callback.swap(clone);
        user_callback_data = other.user_callback_data;
        user_callback_active = other.user_callback_active;
        return *this;
    }
    ~HgLogOptions() = default;
};

namespace tarvo {
void log_i(const std::string& text);
void log_w(const std::string& text);
void log_e(const std::string& text);
}  // namespace tarvo

void hgUserLog(const HgLogOptions& log_options, HgLogType type, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Whether hgUserLog writes anything at all with these options (a caller may skip building a line).
bool hgUserLogEnabled(const HgLogOptions& log_options);
void hgDevLog(const HgLogOptions& log_options, HgLogType type, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Value text with just enough significant digits above the tolerance (at most 16).
std::array<char, 32> hgValueToString(double value, double tolerance);
// Null file: nothing; standard output: the user log as kInfo; other files: the text as is.
void hgWriteString(FILE* file, const HgLogOptions& log_options, const std::string& text);
// printf into a 1024-byte buffer; at most 1023 characters.
std::string hgFormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string hgBoolToText(bool value);
std::string hgEscapeUnderscores(std::string text);

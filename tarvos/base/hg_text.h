#pragma once
// Locale-independent number texts for the engine.
//
// Every formatted or parsed number of the engine goes through these helpers,
// which run the C library under the "C" locale of the calling thread only
// (uselocale), so a process-wide LC_NUMERIC never changes a written or a read
// number.
#include <cstdarg>
#include <cstdio>
#include <string>

namespace tarvo::text {

// vsnprintf semantics under the "C" locale; returns what vsnprintf returns.
int vformat(char* buffer, std::size_t size, const char* format, va_list args);
// snprintf semantics under the "C" locale.
int format(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The whole formatted text, no length limit.
std::string vformatString(const char* format, va_list args);
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// fprintf semantics under the "C" locale; false when the stream reported an error.
bool fprint(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));

// strtod under the "C" locale: longest leading number, end position in *end.
double toDouble(const char* text, char** end);
// atof under the "C" locale.
double atofC(const char* text);

// Shortest text that reads back as exactly this double ("inf", "-inf", "nan").
std::string roundTrip(double value);

}  // namespace tarvo::text

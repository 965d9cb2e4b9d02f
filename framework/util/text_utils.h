#pragma once
// Trimming and parsing of texts into numbers and booleans; splitting and
// joining lists. Blanks are ' ', '\t', '\n' and '\r' throughout. Parsing is
// independent of the C locale.
#include <cstdint>
#include <string>
#include <vector>

namespace zk::util {

// Removes leading then trailing blanks; a text of blanks only is left as is.
void trim(std::string& text);

// Optional '-' then decimal digits (trimmed copy; no '+'); text after the
// digits is ignored. 0 when there is no digit or the value leaves int32.
int to_int(std::string text);

// Decimal digits of a trimmed copy, no sign; 0 on no digit or overflow of uint32.
std::uint32_t to_uint(std::string text);

// "true", "1", "yes", "y" (A-Z lower-cased, trimmed) give true; all else false.
bool string_to_bool(std::string text);

// Lower-cased, untrimmed: "true"/"1"/"yes"/"y" -> out = true, "false"/"0"/
// "no"/"n" -> out = false, both returning true; other texts return false and
// leave out unchanged.
bool text_to_bool(std::string text, bool& out);

// Appends the items of a list separated by ',', '\n' or '\r' (leading blanks of
// an item skipped, trailing blanks kept, runs of separators collapse).
void split_list(const std::string& text, std::vector<std::string>& out);

// Appends "a, b, c" of the numbers to out; nothing for an empty list.
void append_int_list(const std::vector<int>& values, std::string& out);

}  // namespace zk::util

namespace zk {

// Longest leading number of a trimmed copy in general floating-point form
// (optional '-', digits, point, exponent, or inf/infinity/nan in any case;
// no '+'); 0.0 when nothing can be read.
double string_to_double(const std::string& text);

// Same reading without trimming; true only when the whole text is one number.
bool text_to_double_exact(const std::string& text, double& out);

// Value of the number token text[first..last] read from right to left: spaces
// at the end are skipped, digits add units first (32-bit arithmetic, no
// overflow check), '-' negates and ends, a space ends, any other character sets
// error and ends (the value read so far is returned). Indexes below 0 are never
// read; text must hold at least last + 1 characters.
int text_range_to_int(const char* text, int first, int last, bool& error);

}  // namespace zk

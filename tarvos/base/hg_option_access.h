/*
 * Declares free functions that work on a table of OptionRecord pointers, so a key found in the
 * table leads to the option's value through the record's own pointer. Overloads are picked by the
 * C++ type of the value or record; outcomes come back as status codes, while results leave through
 * reference or pointer parameters. report_log_options is passed apart from the option set being
 * handled, so the two may belong to different sets.
 */
#pragma once
// Options by key: lookup, checks, typed and text setters, getters, copies,
// the consistency check of a table, the log file, options files and the
// option documentation forms.
#include <cstdio>
#include <string>
#include <vector>

#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_status.h"

// Scoped, so a status does not convert to bool and has to be compared with kOk.
enum class HgOptionStatus : int { kOk = 0, kNoSuchOption = 1, kRejectedValue = 2 };
// The two outcomes other than kFileOk lie on opposite sides of zero: a test for negative values
// misses kNoFileName, a comparison with kFileOk catches both.
enum class OptionsFileStatus : int { kFileError = -1, kFileOk = 0, kNoFileName = 1 };

using OptionRecords = std::vector<OptionRecord*>;

// index is a position in the table passed here, so use it with that same table.
HgOptionStatus getOptionIndex(const HgLogOptions& report_log_options, const std::string& name,
                              const OptionRecords& option_records, int& index);

// A bool record carries no bounds, which leaves int, double and string to check. The value is
// passed beside the record, so it can be tested before it is stored.
HgOptionStatus checkOptionValue(const HgLogOptions& report_log_options, OptionRecordInt& option, int value);
HgOptionStatus checkOptionValue(const HgLogOptions& report_log_options, OptionRecordDouble& option, double value);
HgOptionStatus checkOptionValue(const HgLogOptions& report_log_options, OptionRecordString& option,
                                const std::string& value);

// A string literal passed as the value in this four-argument form converts to bool, not to
// std::string; text has to go through the overload that also takes log_options.
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   OptionRecords& option_records, bool value);
// The argument picks the overload, not the record under the key: 1 calls this one and 1.0 the
// double one.
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   OptionRecords& option_records, int value);
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   OptionRecords& option_records, double value);
// From text; log_options is the option set's own (changed when log_file changes).
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   HgLogOptions& log_options, OptionRecords& option_records, std::string value);
// The forms that take a record need no name, so the caller must already have the record as its
// derived type.
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, OptionRecordInt& option, int value);
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, OptionRecordDouble& option, double value);
HgOptionStatus setLocalOptionValue(const HgLogOptions& report_log_options, OptionRecordString& option,
                                   const std::string& value);

// Pointers to different types do not convert into each other, so the variable's type must be
// exactly bool, int, double or std::string.
HgOptionStatus getLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   const OptionRecords& option_records, bool* value);
HgOptionStatus getLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   const OptionRecords& option_records, int* value);
HgOptionStatus getLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   const OptionRecords& option_records, double* value);
HgOptionStatus getLocalOptionValue(const HgLogOptions& report_log_options, const std::string& name,
                                   const OptionRecords& option_records, std::string* value);

// The source is a whole option set but the target is a table, whose value pointers must still
// refer to a live object.
HgOptionStatus copyLocalOptions(const HgLogOptions& report_log_options, const HgOptions& from_options,
                                OptionRecords& to_option_records);
// The const covers the vector alone; the records it points to stay writable through their
// pointers.
HgOptionStatus checkOptions(const HgLogOptions& report_log_options, const OptionRecords& option_records);

// Returns nothing, so a caller has no status to test here.
void hgOpenLogFile(HgLogOptions& log_options, OptionRecords& option_records, const std::string& log_file);

// The parsed value leaves through bool_value; do not read the returned bool as the value.
bool hgTextToBool(std::string value, bool& bool_value);
std::string hgOptionTypeToText(HgOptionType type);

// Writers return false when the stream reported a write error.
bool writeOptionRecord(FILE* file, const HgLogOptions& report_log_options, const OptionRecordBool& option,
                       int file_type);
bool writeOptionRecord(FILE* file, const HgLogOptions& report_log_options, const OptionRecordInt& option,
                       int file_type);
bool writeOptionRecord(FILE* file, const HgLogOptions& report_log_options, const OptionRecordDouble& option,
                       int file_type);
bool writeOptionRecord(FILE* file, const HgLogOptions& report_log_options, const OptionRecordString& option,
                       int file_type);
// kError when the stream reports a write or flush error.
HgStatus writeOptionsToFile(FILE* file, const HgLogOptions& report_log_options, const OptionRecords& option_records,
                            int file_type);
// Opens (replacing), writes and closes the named file; kError naming it on any failure.
HgStatus writeOptionsToFile(const std::string& filename, const HgLogOptions& report_log_options,
                            const OptionRecords& option_records, int file_type);
OptionsFileStatus readOptionsFromFile(const HgLogOptions& report_log_options, HgOptions& options,
                                      const std::string& filename);

// Character sets of the text utilities.
inline const std::string kHgOptionTrimChars = "\t\n\v\f\r\"' ";
// Lacks the two quote characters that kHgOptionTrimChars holds, so trimming with this set keeps
// quotes.
inline const std::string kHgWhiteChars = "\t\n\v\f\r ";

// Takes str by non-const reference; copy the text first if the untrimmed form is still needed.
std::string& trimString(std::string& str, const std::string& chars);
bool isBlankString(const std::string& str, std::size_t start = 0);
std::size_t firstWordEnd(const std::string& str, std::size_t start = 0);
std::string firstWord(const std::string& str, std::size_t start = 0);

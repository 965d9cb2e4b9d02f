#pragma once
// Common base of the five LP model-file readers and writers: the whole file
// in memory, a fresh LP storage per read, the parse position for messages,
// the output file name of the writers and the two word readers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/logs/log.h"
#include "framework/util/parse_position.h"
#include "framework/util/time_utils.h"
#include "linear/lp_storage.h"

namespace zk::linear {

// Word helpers of the readers: blanks are space and tab.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
std::string to_lower(std::string_view s);  // ASCII A-Z only
std::string to_upper(std::string_view s);  // ASCII a-z only
std::string_view trim_blanks(std::string_view s);

class lp_parser_base {
public:
    lp_parser_base() = default;
    virtual ~lp_parser_base() = default;
    lp_parser_base(const lp_parser_base&) = delete;
    lp_parser_base& operator=(const lp_parser_base&) = delete;

    // Reads the file into a fresh storage; true when the model is usable.
    virtual bool parse_file_data(const std::string& file_name) = 0;
    // Writes the storage in the reader's format beside the given path.
    virtual bool save_data_to_file(const std::string& file_name) = 0;

    const std::shared_ptr<lp::lp_storage>& get_storage() const { return storage; }
    void set_storage(std::shared_ptr<lp::lp_storage> s) { storage = std::move(s); }
    void release_storage() { storage.reset(); }
    const std::string& get_format_name() const { return format_name; }
    const std::string& get_text() const { return text; }
    // Name of the file the last successful save wrote.
    const std::string& get_saved_file_name() const { return saved_file_name; }

    // One word as a 32-bit integer (optional '-', digits). False when no word
    // is left, the word starts with the comment character, or it is not a
    // proper integer in range (then error_desc is "Integer parsing error" and
    // the in-line offset points at the word).
    bool read_int(std::int32_t& value, std::string_view line, std::size_t& pos);
    // One word as a number: optional sign, digits, point, exponent, or
    // inf/infinity. False only when no word is left or the word starts with
    // the comment character; a malformed word gives true with error set
    // (error_desc "Number parsing error").
    bool read_number(double& value, std::string_view line, std::size_t& pos, bool& error);

    // The whole text as one number in the word grammar of read_number.
    static bool parse_number_word(std::string_view word, double& value);

protected:
    // The next word from pos: false when none is left or it starts with the
    // comment character (pos unchanged then); otherwise [b, e) and pos = e.
    bool find_word(std::string_view line, std::size_t& pos, std::size_t& b, std::size_t& e) const;
    bool load_data(const std::string& file_name);
    // Completes out_path with "_(<model name>)_out.<extension>".
    bool basic_saving_to_file(std::string& out_path, const std::string& extension);
    // Starts the watch and settles the output path (basic_saving_to_file); the
    // storage's file name becomes that path.
    bool begin_saving(std::string& path, const std::string& extension, stopwatch& watch);
    // End of a read: releases the text and logs the summary ("<format>
    // parser<end_tag>: parsed <cells> cells ..."), the storage when asked, and
    // the failure of a read that met malformed or unsupported data.
    void finish_reading(const char* function, const char* end_tag, const stopwatch& watch, const std::string& file_name,
                        bool log_storage);
    // Writes text to path (see write_text_file), stops the watch and logs the
    // saving; release empties text afterwards.
    bool finish_saving(const std::string& path, stopwatch& watch, const char* function, bool release);
    // Writes text to the file, checking open, write and close; logs failures.
    bool write_text_file(const std::string& path, const std::string& content, const char* function);

    // Next line of text from offset: line ends ('\n', '\r') are skipped first;
    // the line runs to the next line end; a NUL ends the text. False at the end.
    bool next_line(std::size_t& offset, std::string_view& line, std::size_t& line_start) const;

    // A name word longer than 19 characters: logs an error naming it and the
    // line, marks the read failed; names are never cut.
    bool check_name_length(std::string_view word);
    // Logs a malformed number with the line and marks the read failed.
    void number_error(std::string_view where);

    std::string format_name = "_";                // format name in messages
    std::string text;                             // whole file while reading, output while writing
    char comment_char = '#';                      // starts a comment
    parse_position position;                      // current place in text
    std::shared_ptr<lp::lp_storage> storage;      // storage filled by the current or last read
    bool read_failed = false;                     // a line made the read fail (bad number, long name)
    std::string saved_file_name;                  // output of the last successful save
};

// Cuts a word of at most 19 characters into a name; longer words keep their
// first 19 characters (callers refuse them first through check_name_length).
inline lp::name_t make_name(std::string_view s) { return lp::name_t(s); }

}  // namespace zk::linear

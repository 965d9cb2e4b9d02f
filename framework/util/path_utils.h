#pragma once
// Pieces of file paths; separators are '/' and '\', mixed freely.
#include <cstdint>
#include <string>

namespace zk::util {

// Index just after the last separator; 0 when there is none.
std::uint32_t get_name_position(const std::string& path);

// out = path up to and including its last separator; true when out is not empty.
bool get_directory(const std::string& path, std::string& out);

// out = path after its last separator (whole path without one); true when not empty.
bool get_file_name(const std::string& path, std::string& out);

// Removes the extension when the last '.' stands after the first character of
// the file name; hidden-file names and dots in folder names are left alone.
void remove_extension(std::string& path);

// out = lower-cased text after the extension dot; false (out empty) when the
// file name has no extension or the path ends with the dot.
bool get_extension(const std::string& path, std::string& out);

}  // namespace zk::util

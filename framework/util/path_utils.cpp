#include "framework/util/path_utils.h"

namespace zk::util {
namespace {

std::size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

std::uint32_t get_name_position(const std::string& path) {
    std::size_t s = last_separator(path);
    return s == std::string::npos ? 0u : static_cast<std::uint32_t>(s + 1);
}

bool get_directory(const std::string& path, std::string& out) {
    std::size_t s = last_separator(path);
    out = s == std::string::npos ? std::string() : path.substr(0, s + 1);
    return !out.empty();
}

bool get_file_name(const std::string& path, std::string& out) {
    out = path.substr(get_name_position(path));
    return !out.empty();
}

void remove_extension(std::string& path) {
    std::size_t name = get_name_position(path);
    std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > name) path.erase(dot);
}

bool get_extension(const std::string& path, std::string& out) {
    out.clear();
    std::size_t name = get_name_position(path);
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name || dot + 1 >= path.size()) return false;
    out = path.substr(dot + 1);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return true;
}

}  // namespace zk::util

/*
 * Implements the file system on top of std::filesystem, POSIX access and stdio_file. Paths pass
 * through native_path just before they reach the system, so callers may mix both separators.
 * Opening for write or append first creates the parent folders, and the whole-file writers build
 * on that path. The base folder is put in front of log-file names only; other names are used as
 * given. Failures mostly come back as false, zero or an empty pointer, but several calls use the
 * throwing std::filesystem overloads, so filesystem_error can also reach the caller.
 */
#include "framework/fs/file_system.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "framework/fs/stdio_file.h"
#include "framework/logs/log.h"

namespace zk::fs {

namespace stdfs = std::filesystem;
using zk::logs::category_type;
using zk::logs::level_type;

namespace {
// Both separators are accepted; the operating system sees only '/'.
std::string native_path(const std::string& path) {
    // Works on a copy, so log messages can still show the name as the caller wrote it. A backslash
    // can therefore never be part of a file name here.
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}
}  // namespace

i_file_system& standalone_file_system() {
    // Allocated once and not deleted, so it stays usable while other static objects are being
    // destroyed at exit.
    static file_system* fs = new file_system;
    return *fs;
}

// Keeps the separator: "out/run/a.txt" gives "out/run/", and "a.txt" gives an empty string, which
// callers take as no folder to create.
std::string file_system::directory_part(const std::string& name) {
    std::size_t p = name.find_last_of("/\\");
    return p == std::string::npos ? std::string() : name.substr(0, p + 1);
}

// An empty folder clears the base and returns false; log names are then used without a prefix.
bool file_system::set_base_folder(const std::string& folder) { return normalize_folder_path(base_folder_, folder); }

std::shared_ptr<i_file> file_system::open_read_file(const std::string& name) {
    if (name.empty()) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::file_system::open_read_file", "File name is empty !");
        return {};
    }
    auto f = stdio_file::create();
    if (!f->open(native_path(name), file_open_mode::read)) return {};
    return f;
}

// Shared by the write and append openers; function is the name that log entries appear under. An
// empty pointer is the single failure signal, whether the name, the folder or the open was at
// fault.
std::shared_ptr<i_file> file_system::open_for_writing(const std::string& name, file_open_mode mode,
                                                      const char* function) {
    if (name.empty()) {
        ZK_LOG(level_type::error, category_type::core, function, "File name is empty !");
        return {};
    }
    std::string dir = directory_part(name);
    // A folder that cannot be made is an unopened file for the writers: their
    // callers (result, proof, witness and metrics files) expect no file, not
    // an error that would end a finished run without its answer.
    try {
        // False here means that the folder exists but is not writable; a folder that cannot be
        // created throws instead and is handled below.
        if (!dir.empty() && !create_directories(dir)) return {};
    } catch (const stdfs::filesystem_error& e) {
        ZK_LOG(level_type::error, category_type::core, function, "%s", e.what());
        return {};
    }
    auto f = stdio_file::create();
    if (!f->open(native_path(name), mode)) return {};
    return f;
}

std::shared_ptr<i_file> file_system::open_write_file(const std::string& name) {
    return open_for_writing(name, file_open_mode::write, "zk::fs::file_system::open_write_file");
}

std::shared_ptr<i_file> file_system::open_append_file(const std::string& name) {
    return open_for_writing(name, file_open_mode::append, "zk::fs::file_system::open_append_file");
}

std::shared_ptr<i_file> file_system::open_log_file(const std::string& name) {
    auto f = stdio_file::create();
    // Set before the open, so that the open itself already runs with the flag. Unlike the other
    // writers, this one creates no folders, so the base folder has to exist.
    f->set_console_only(true);
    if (!f->open(native_path(base_folder_ + name), file_open_mode::append)) return {};
    return f;
}

bool file_system::copy_file(const std::string& source, const std::string& destination) {
    std::string dir = directory_part(destination);
    // Creates one level at most: for "a/b/c.txt" the folder "a" must already exist, otherwise the
    // copy stops here.
    if (!dir.empty() && !create_directory(dir)) return false;
    auto in = open_read_file(source);
    if (!in) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::file_system::copy_file", "File <%s> does not exist !",
               source);
        return false;
    }
    auto out = open_write_file(destination);
    if (!out) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::file_system::copy_file", "Cannot create file <%s> !",
               destination);
        return false;
    }
    std::uint64_t size = in->get_file_size();
    data_block_t<unsigned char> buf;
    // The whole file is held in memory. An empty source or a failed allocation leaves got at 0 and
    // is reported as unreadable, at which point the destination has already been opened.
    bool allocated = size > 0 && buf.resize(size);
    std::uint64_t got = allocated ? in->read_buf(buf.data, size) : 0;
    if (got == 0) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::file_system::copy_file", "Cannot read file <%s> !",
               source);
        return false;
    }
    return out->write_buf(buf.data, size) == size && got == size;
}

bool file_system::load_from_file(const std::string& name, data_block_t<unsigned char>& block) {
    auto f = open_read_file(name);
    if (!f) return false;
    std::uint64_t size = f->get_file_size();
    if (size == 0) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::file_system::load_from_file",
               "Input data size = 0!   File: <%s>", name);
        return false;
    }
    // A block that already has the right size is reused without reallocating; its old contents are
    // overwritten by the read.
    if (size != block.size || block.data == nullptr) {
        if (!block.resize(size)) {
            ZK_LOG(level_type::error, category_type::core, "zk::fs::file_system::load_from_file",
                   "Creation of byte block error. (block size = %zd).  For file: <%s>", static_cast<std::size_t>(size),
                   name);
            return false;
        }
    }
    return f->read_buf(block.data, size) == size;
}

bool file_system::load_str_from_file(const std::string& name, std::string& text) {
    // An empty name yields a null file, so it shares the error branch of a failed open.
    auto f = name.empty() ? nullptr : stdio_file::create();
    if (!f || !f->open(native_path(name), file_open_mode::read)) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::file_system::load_str_from_file",
               "Cannot open file: <%s> (load_str_from_file).", name);
        return false;
    }
    std::uint64_t size = f->get_file_size();
    if (size == 0) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::file_system::load_str_from_file",
               "Input data size = 0!   File: <%s>", name);
        return false;
    }
    // Up to this point text is untouched, so a failed open or an empty file leaves the caller's
    // old value. After a short read it has the full size although the result is false.
    text.resize(static_cast<std::size_t>(size));
    return f->read_buf(text.data(), size) == size;
}

std::optional<bool> file_system::write_whole(const std::string& name, const void* data, std::uint64_t size,
                                             const char* function) {
    auto f = open_write_file(name);
    if (!f || !f->is_opened()) {
        ZK_LOG(level_type::error, category_type::core, function, "Cannot open for writing to file  <%s>", name);
        return std::nullopt;
    }
    // The close is checked too: buffered bytes that cannot be written show up there.
    bool ok = f->write_buf(data, size) == size;
    // The close stands first in the condition so that it runs even after a short write.
    return f->close() && ok;
}

bool file_system::write_to_file(const std::string& name, const data_block_t<unsigned char>& block) {
    if (block.size == 0 || block.data == nullptr) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::file_system::write_to_file",
               "Data is empty. File: <%s>", name);
        return false;
    }
    // An open failure and an incomplete write both become false here.
    return write_whole(name, block.data, block.size, "zk::fs::file_system::write_to_file").value_or(false);
}

bool file_system::write_str_to_file(const std::string& name, const std::string& text) {
    const char* fn = "zk::fs::file_system::write_str_to_file";
    if (text.empty()) {
        ZK_LOG(level_type::error, category_type::core, fn, "Data (string) is empty. File: <%s>", name);
        return false;
    }
    std::optional<bool> written = write_whole(name, text.data(), text.size(), fn);
    // No value means the open failed and was already logged; only an incomplete write still needs
    // its own message.
    if (!written) return false;
    if (!*written) {
        ZK_LOG(level_type::error, category_type::core, fn, "Cannot write data (string) to file <%s> (size = %zd)", name,
               text.size());
        return false;
    }
    return true;
}

bool file_system::create_directory(const std::string& path) {
    std::error_code ec;
    stdfs::path p(native_path(path));
    // The return value is ignored because it is also false for a folder that already exists; the
    // error code and the check below decide.
    stdfs::create_directory(p, ec);
    if (ec) return false;
    return stdfs::is_directory(p, ec);
}

bool file_system::create_directories(const std::string& path) {
    // Existing writable folders take this short way, which matters because each open for writing
    // passes through here.
    if (check_access(path, 2)) return true;
    std::error_code ec;
    stdfs::create_directories(stdfs::path(native_path(path)), ec);
    // the file-system error names the operation and the path; it reaches the caller
    if (ec) throw stdfs::filesystem_error("create_directories", stdfs::path(path), ec);
    // Creation reports no error for an existing folder, so this second check is what turns a
    // read-only one into false.
    return check_access(path, 2);
}

bool file_system::rename_file(const std::string& existing, const std::string& new_name) {
    std::error_code ec;
    stdfs::path from(native_path(existing)), to(native_path(new_name));
    stdfs::rename(from, to, ec);
    if (!ec) return true;
    // Only a move between file systems goes on to the copy, and only for regular files; a folder
    // is not moved that way. The is_regular_file call overwrites ec, so the EXDEV test must come
    // first.
    if (ec.value() != EXDEV || !stdfs::is_regular_file(from, ec)) return false;
    // Across volumes: copy, then remove the original.
    stdfs::copy_file(from, to, stdfs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    // If the removal fails, the result is false although the new file is complete, and both files
    // exist.
    stdfs::remove(from, ec);
    return !ec;
}

bool file_system::remove_file(const std::string& path) {
    stdfs::path p(native_path(path));
    // This overload throws on a real error such as a denied permission. A path that does not exist
    // is no error, so the method then returns true.
    stdfs::remove(p);
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link still counts as present.
    return !stdfs::exists(stdfs::symlink_status(p, ec));
}

bool file_system::remove_all(const std::string& path) {
    std::error_code ec;
    stdfs::remove_all(stdfs::path(native_path(path)), ec);
    return !ec;
}

// Mode is a bit mask: 0 asks for existence only, 2 for write, 4 for read, and 6 for both.
bool file_system::check_access(const std::string& path, int mode) {
    if (path.empty()) return false;
    int m = F_OK;
    if (mode & 2) m |= W_OK;
    if (mode & 4) m |= R_OK;
    return ::access(native_path(path).c_str(), m) == 0;
}

bool file_system::get_directory_list(std::vector<std::string>& names, const std::string& path, bool with_files,
                                     bool with_directories) {
    names.clear();
    if (!check_access(path, 0)) return false;
    stdfs::path p(native_path(path));
    // Given a file, the folder that holds it is listed; a bare file name means the current folder.
    if (stdfs::is_regular_file(p)) p = p.parent_path().empty() ? stdfs::path(".") : p.parent_path();
    for (const auto& entry : stdfs::directory_iterator(p)) {
        stdfs::file_status st = entry.status();
        bool is_dir = stdfs::is_directory(st);
        // Whatever is not a directory counts as a file, including dangling links. Links to folders
        // count as directories because status follows them. Names are stored without their folder.
        if (is_dir ? with_directories : with_files) names.push_back(entry.path().filename().string());
    }
    return true;
}

std::uint64_t file_system::get_directory_size(const std::string& path) {
    if (!check_access(path, 0)) return 0;
    std::uint64_t sum = 0;
    for (const auto& entry : stdfs::recursive_directory_iterator(stdfs::path(native_path(path)))) {
        // Links are skipped, so a linked file does not add the size of its target.
        if (stdfs::is_regular_file(entry.status()) && !stdfs::is_symlink(entry.symlink_status()))
            sum += entry.file_size();
    }
    return sum;
}

bool file_system::normalize_folder_path(std::string& out, const std::string& in) {
    if (in.empty()) {
        out.clear();
        return false;
    }
    // Built in a separate string, so out and in may be the same object. For example, "a\\b//c"
    // becomes "a/b/c/".
    std::string s;
    s.reserve(in.size() + 1);
    for (char c : in) {
        char d = c == '\\' ? '/' : c;
        if (d == '/' && !s.empty() && s.back() == '/') continue;
        s.push_back(d);
    }
    if (s.back() != '/') s.push_back('/');
    out = s;
    return true;
}

const std::string& file_system::get_current_dir() {
    // The returned reference is to a member that the next call overwrites; copy it to keep the
    // value.
    current_folder_ = stdfs::current_path().string();
    if (!current_folder_.empty() && current_folder_.back() != '/' && current_folder_.back() != '\\')
        current_folder_.push_back('/');
    return current_folder_;
}

std::uint64_t file_system::get_disk_space(const std::string& path, std::uint64_t& total) {
    // Only the first path component is examined: "/data/x" gives "/", and "data/x" gives "data/".
    // A path without a separator gives an empty root, so the result is 0 and total keeps its old
    // value.
    std::size_t p = path.find_first_of("/\\");
    std::string root = p == std::string::npos ? std::string() : path.substr(0, p + 1);
    if (!check_access(root, 0)) return 0;
    stdfs::space_info info = stdfs::space(stdfs::path(native_path(root)));
    total = info.capacity;
    return info.free;
}

}  // namespace zk::fs

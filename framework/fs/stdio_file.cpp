#include "framework/fs/stdio_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "framework/logs/log.h"

namespace zk::fs {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
const char* mode_text(file_open_mode mode) {
    switch (mode) {
        case file_open_mode::write: return "wb";
        case file_open_mode::append: return "ab";
        default: return "rb";
    }
}
}  // namespace

bool i_file::read_all(std::string& out) const {
    std::uint64_t size = get_file_size();
    out.assign(static_cast<std::size_t>(size), '\0');
    if (size == 0) return true;
    return read_buf(out.data(), size) == size;
}

stdio_file::~stdio_file() {
    if (stream_) {
        int rc = std::fclose(stream_);
        stream_ = nullptr;
        if (rc != 0)
            ZK_LOG(console_only_ ? level_type::console_only : level_type::warning, category_type::core,
                   "zk::fs::stdio_file::close", "Cannot close file <%s>. Error: <%d>", file_name_, rc);
    }
}

std::uint64_t stdio_file::measure_size() const {
    off_t here = ftello(stream_);
    if (fseeko(stream_, 0, SEEK_END) != 0) return 0;
    off_t end = ftello(stream_);
    if (here < 0 || fseeko(stream_, here, SEEK_SET) != 0 || end < 0) return 0;
    return static_cast<std::uint64_t>(end);
}

bool stdio_file::inner_fopen(const std::string& name, file_open_mode mode) {
    int err = EINVAL;
    std::FILE* f = nullptr;
    if (!name.empty()) {
        errno = 0;
        f = std::fopen(name.c_str(), mode_text(mode));
        err = errno;
        // A folder opens for reading here but has no bytes to read and an
        // unbounded size at its end: it is refused as the file it is not.
        struct stat st;
        if (f && ::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fclose(f);
            f = nullptr;
            err = EISDIR;
        }
    }
    if (!f) {
        ZK_LOG(console_only_ ? level_type::console_only : level_type::error, category_type::core,
               "zk::fs::stdio_file::inner_fopen", "Cannot open file: <%s>. Error code: <%d>", name, err);
        return false;
    }
    stream_ = f;
    open_mode_ = static_cast<std::int32_t>(mode);
    file_name_ = name;
    file_size_ = measure_size();
    return true;
}

bool stdio_file::open(const std::string& name, file_open_mode mode) {
    if (stream_) close();
    return inner_fopen(name, mode);
}

bool stdio_file::flush() {
    if (!stream_) {
        ZK_LOG(console_only_ ? level_type::console_only : level_type::error, category_type::core,
               "zk::fs::stdio_file::flush", "File was not be opened for flushing! File: <%s>", file_name_);
        return false;
    }
    int rc = std::fflush(stream_);
    if (rc != 0) {
        ZK_LOG(console_only_ ? level_type::console_only : level_type::error, category_type::core,
               "zk::fs::stdio_file::flush", "Cannot flush file <%s>. Error: <%d>", file_name_, rc);
        return false;
    }
    return true;
}

bool stdio_file::close() {
    if (!stream_) return false;
    int rc = std::fclose(stream_);
    stream_ = nullptr;
    if (rc != 0) {
        ZK_LOG(console_only_ ? level_type::console_only : level_type::warning, category_type::core,
               "zk::fs::stdio_file::close", "Cannot close file <%s>. Error: <%d>", file_name_, rc);
        return false;
    }
    return true;
}

void stdio_file::clear() {
    std::string name = file_name_;
    if (!open(name, file_open_mode::write))
        ZK_LOG(console_only_ ? level_type::console_only : level_type::warning, category_type::core,
               "zk::fs::stdio_file::clear", "Cannot clear the file: <%s>", file_name_);
}

bool stdio_file::set_position(std::uint64_t position) {
    if (!stream_) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::stdio_file::set_position",
               "File was not be opened for set_pos! File: <%s>", file_name_);
        return false;
    }
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return fseeko(stream_, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool stdio_file::set_position_to_end() {
    if (!stream_) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::stdio_file::set_position_to_end",
               "File was not be opened for set_position_to_end()! File: <%s>", file_name_);
        return false;
    }
    return fseeko(stream_, 0, SEEK_END) == 0;
}

std::uint64_t stdio_file::get_position() const {
    if (!stream_) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::stdio_file::get_position",
               "File was not be opened for get_pos! File: <%s>", file_name_);
        return 0;
    }
    off_t p = ftello(stream_);
    return p < 0 ? 0 : static_cast<std::uint64_t>(p);
}

std::uint64_t stdio_file::get_file_size() const {
    if (!stream_) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::stdio_file::get_file_size",
               "File was not be opened for get_file_size()! File: <%s>", file_name_);
        return 0;
    }
    if (get_open_mode() != file_open_mode::read) file_size_ = measure_size();
    return file_size_;
}

std::uint64_t stdio_file::write_buf(const void* data, std::uint64_t size) {
    if (!stream_) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::stdio_file::write_buf", "File was not be opened !");
        return 0;
    }
    if (get_open_mode() == file_open_mode::read) {
        ZK_LOG(console_only_ ? level_type::console_only : level_type::error, category_type::core,
               "zk::fs::stdio_file::write_buf", "File <%s> was opened in read-only mode !", file_name_);
        return 0;
    }
    if (size == 0 || data == nullptr) return 0;
    return std::fwrite(data, 1, static_cast<std::size_t>(size), stream_);
}

std::uint64_t stdio_file::read_buf(void* data, std::uint64_t size) const {
    if (!stream_) {
        ZK_LOG(level_type::error, category_type::core, "zk::fs::stdio_file::read_buf", "File was not be opened !");
        return 0;
    }
    if (get_open_mode() != file_open_mode::read) {
        ZK_LOG(console_only_ ? level_type::console_only : level_type::error, category_type::core,
               "zk::fs::stdio_file::read_buf", "File has write-only mode !");
        return 0;
    }
    if (size == 0 || data == nullptr) return 0;
    return std::fread(data, 1, static_cast<std::size_t>(size), stream_);
}

}  // namespace zk::fs

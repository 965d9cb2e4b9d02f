#pragma once
// Handle of one open file, handed out by the file system as a shared pointer.
#include <cstdint>
#include <string>

namespace zk::fs {

// Open modes: read an existing file; write (create or truncate); append (create or continue).
enum class file_open_mode : std::int32_t { read = 0, write = 1, append = 2 };

class i_file {
public:
    virtual ~i_file() = default;
    virtual bool open(const std::string& name, file_open_mode mode) = 0;
    virtual bool flush() = 0;
    virtual bool close() = 0;
    // Truncates to zero length; afterwards open for writing.
    virtual void clear() = 0;
    virtual bool set_position(std::uint64_t position) = 0;
    virtual bool set_position_to_end() = 0;
    virtual std::uint64_t get_position() const = 0;
    virtual bool is_opened() const = 0;
    virtual const std::string& get_file_name() const = 0;
    // Re-measured in write and append modes; the size at opening in read mode.
    virtual std::uint64_t get_file_size() const = 0;
    virtual file_open_mode get_open_mode() const = 0;
    virtual std::uint64_t write_buf(const void* data, std::uint64_t size) = 0;
    virtual std::uint64_t read_buf(void* data, std::uint64_t size) const = 0;
    // Sends every later message about this file to the console only.
    virtual void set_console_only(bool flag) = 0;

    // Reads get_file_size() bytes from the current position; true when all arrived.
    bool read_all(std::string& out) const;
};

}  // namespace zk::fs

#pragma once
// The buffered C-stream implementation of an open file (binary mode).
#include <cstdio>
#include <memory>

#include "framework/fs/i_file.h"

namespace zk::fs {

class stdio_file final : public i_file {
public:
    static std::shared_ptr<stdio_file> create() { return std::shared_ptr<stdio_file>(new stdio_file()); }
    stdio_file(const stdio_file&) = delete;
    stdio_file& operator=(const stdio_file&) = delete;
    ~stdio_file() override;

    bool open(const std::string& name, file_open_mode mode) override;
    bool flush() override;
    bool close() override;
    void clear() override;
    bool set_position(std::uint64_t position) override;
    bool set_position_to_end() override;
    std::uint64_t get_position() const override;
    bool is_opened() const override { return stream_ != nullptr; }
    const std::string& get_file_name() const override { return file_name_; }
    std::uint64_t get_file_size() const override;
    file_open_mode get_open_mode() const override { return static_cast<file_open_mode>(open_mode_); }
    std::uint64_t write_buf(const void* data, std::uint64_t size) override;
    std::uint64_t read_buf(void* data, std::uint64_t size) const override;
    void set_console_only(bool flag) override { console_only_ = flag; }

protected:
    stdio_file() = default;
    // Opens the stream; logs "Cannot open file" on failure.
    bool inner_fopen(const std::string& name, file_open_mode mode);

private:
    // Size by seeking to the end and back; 0 when seeking back fails.
    std::uint64_t measure_size() const;

    std::FILE* stream_ = nullptr;          // null while closed
    std::int32_t open_mode_ = 0;           // mode of the last successful open
    bool console_only_ = false;            // messages about this file go to the console only
    mutable std::uint64_t file_size_ = 0;  // bytes, as last measured
    std::string file_name_;                // name of the last successful open
};

}  // namespace zk::fs

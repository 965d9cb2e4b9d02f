#pragma once
// The one door to files and directories.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/fs/data_block.h"
#include "framework/fs/i_file.h"

namespace zk::fs {

class i_file_system {
public:
    virtual ~i_file_system() = default;
    virtual bool init() = 0;
    virtual bool set_base_folder(const std::string& folder) = 0;
    virtual const std::string& get_base_folder() const = 0;
    virtual std::shared_ptr<i_file> open_read_file(const std::string& name) = 0;
    // Creates the missing folders of the name first.
    virtual std::shared_ptr<i_file> open_write_file(const std::string& name) = 0;
    virtual std::shared_ptr<i_file> open_append_file(const std::string& name) = 0;
    // base folder + name in append mode; messages about it go to the console only.
    virtual std::shared_ptr<i_file> open_log_file(const std::string& name) = 0;
    virtual bool copy_file(const std::string& source, const std::string& destination) = 0;
    virtual bool load_from_file(const std::string& name, data_block_t<unsigned char>& block) = 0;
    virtual bool load_str_from_file(const std::string& name, std::string& text) = 0;
    virtual bool write_to_file(const std::string& name, const data_block_t<unsigned char>& block) = 0;
    virtual bool write_str_to_file(const std::string& name, const std::string& text) = 0;
    virtual bool create_directory(const std::string& path) = 0;
    // Raises std::filesystem::filesystem_error (naming "create_directories" and
    // the path) when a folder cannot be made; the writers that make one log
    // that error and give no file.
    virtual bool create_directories(const std::string& path) = 0;
    virtual bool rename_file(const std::string& existing, const std::string& new_name) = 0;
    // Raises std::filesystem::filesystem_error on failures other than "absent".
    virtual bool remove_file(const std::string& path) = 0;
    virtual bool remove_all(const std::string& path) = 0;
    // Modes 0 exists, 2 writable, 4 readable, 6 both.
    virtual bool check_access(const std::string& path, int mode) = 0;
    // File names only, not recursive; a file path lists its folder. Raises on iterator errors.
    virtual bool get_directory_list(std::vector<std::string>& names, const std::string& path, bool with_files,
                                    bool with_directories) = 0;
    virtual std::uint64_t get_directory_size(const std::string& path) = 0;
    // '\' -> '/', runs of '/' -> one, trailing '/'; false for empty input.
    virtual bool normalize_folder_path(std::string& out, const std::string& in) = 0;
    virtual const std::string& get_current_dir() = 0;
    // Free bytes of the volume holding the path's root (prefix through its first separator).
    virtual std::uint64_t get_disk_space(const std::string& path, std::uint64_t& total) = 0;
};

}  // namespace zk::fs

#pragma once
// The framework's file system manager.
#include <optional>

#include "framework/fs/i_file_system.h"

namespace zk::fs {

class file_system final : public i_file_system {
public:
    bool init() override { return true; }
    bool set_base_folder(const std::string& folder) override;
    const std::string& get_base_folder() const override { return base_folder_; }
    std::shared_ptr<i_file> open_read_file(const std::string& name) override;
    std::shared_ptr<i_file> open_write_file(const std::string& name) override;
    std::shared_ptr<i_file> open_append_file(const std::string& name) override;
    std::shared_ptr<i_file> open_log_file(const std::string& name) override;
    bool copy_file(const std::string& source, const std::string& destination) override;
    bool load_from_file(const std::string& name, data_block_t<unsigned char>& block) override;
    bool load_str_from_file(const std::string& name, std::string& text) override;
    bool write_to_file(const std::string& name, const data_block_t<unsigned char>& block) override;
    bool write_str_to_file(const std::string& name, const std::string& text) override;
    bool create_directory(const std::string& path) override;
    bool create_directories(const std::string& path) override;
    bool rename_file(const std::string& existing, const std::string& new_name) override;
    bool remove_file(const std::string& path) override;
    bool remove_all(const std::string& path) override;
    bool check_access(const std::string& path, int mode) override;
    bool get_directory_list(std::vector<std::string>& names, const std::string& path, bool with_files,
                            bool with_directories) override;
    std::uint64_t get_directory_size(const std::string& path) override;
    bool normalize_folder_path(std::string& out, const std::string& in) override;
    const std::string& get_current_dir() override;
    std::uint64_t get_disk_space(const std::string& path, std::uint64_t& total) override;

    // Everything up to and including the last '/' or '\'; empty when there is none.
    static std::string directory_part(const std::string& name);

private:
    std::shared_ptr<i_file> open_for_writing(const std::string& name, file_open_mode mode, const char* function);
    // Replaces name with size bytes: empty when it cannot be opened (logged
    // under function), else whether every byte reached the file.
    std::optional<bool> write_whole(const std::string& name, const void* data, std::uint64_t size,
                                    const char* function);

    std::string base_folder_;     // prefix of log-file names; normalised with a trailing '/', or empty
    std::string current_folder_;  // last result of get_current_dir, ends with a separator
};

// The file system of managers that live outside a holder (a log or parameter
// manager on its own). It has an empty base folder and is never destroyed.
i_file_system& standalone_file_system();

}  // namespace zk::fs

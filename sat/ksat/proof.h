#pragma once
// Clausal proof of one solver run (DRAT), text or binary, in external literals.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zk::fs {
class i_file;
}

namespace kis {

class ksat_solver;

class proof_t {
public:
    explicit proof_t(ksat_solver* solver) : solver_(solver) {}

    // Opens the file for writing; false (error logged) when it cannot be opened.
    bool init(const std::string& file_name, bool binary);
    bool active() const { return file_ != nullptr; }
    // Closes the file; false (error logged) when a write or the close failed.
    bool close();

    ksat_solver* solver_;                  // owner, not owned
    std::shared_ptr<zk::fs::i_file> file_; // open proof file; none = inactive
    bool binary = false;                   // binary DRAT encoding
    std::uint64_t added = 0, deleted = 0, lines = 0, literals = 0;
    std::vector<std::int32_t> line;        // external literals of the next line
    bool write_failed = false;             // some write returned fewer bytes than asked
    std::vector<std::uint8_t> bytes;       // encoding scratch of one line
};

}  // namespace kis

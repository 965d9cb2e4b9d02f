#pragma once
// Fixed-size ring of 32-bit values with a running sum (restart averages).
#include <cstdint>
#include <vector>

namespace glcs {

class bqueue {
public:
    // Re-sizes to n zero entries; read position and sum stay as they are.
    void initSize(int n) {
        elems_.assign(static_cast<std::size_t>(n > 0 ? n : 1), 0u);
        cap_ = static_cast<std::uint32_t>(elems_.size());
        count_ = 0;
        first_write_ = 0;
        if (first_read_ >= cap_) first_read_ = 0;
    }
    void push(std::uint32_t x) {
        if (count_ == cap_) {
            sum_ -= elems_[first_read_];
            if (++first_read_ == cap_) first_read_ = 0;
        } else {
            ++count_;
        }
        sum_ += x;
        elems_[first_write_] = x;
        if (++first_write_ == cap_) {
            first_write_ = 0;
            first_read_ = 0;
        }
    }
    std::uint32_t avg() const { return count_ ? static_cast<std::uint32_t>(sum_ / count_) : 0u; }
    bool isvalid() const { return count_ == cap_; }
    void fastclear() { first_write_ = first_read_ = count_ = 0; sum_ = 0; }
    std::uint32_t size() const { return count_; }

private:
    std::vector<std::uint32_t> elems_;  // ring storage, cap_ entries
    std::uint32_t first_write_ = 0;     // next write index, 0..cap_-1
    std::uint32_t first_read_ = 0;      // oldest entry index, 0..cap_-1
    std::uint64_t sum_ = 0;             // sum of the count_ live entries
    std::uint32_t cap_ = 0;             // ring capacity
    std::uint32_t count_ = 0;           // live entries, 0..cap_
};

}  // namespace glcs

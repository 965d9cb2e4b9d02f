#pragma once
// Open-addressing set of 64-bit basis hashes with linear probing. It starts
// with 128 slots and doubles when seven eighths are taken; clearing keeps
// the storage when it still has 128 slots and otherwise shrinks back to 128.
#include <algorithm>
#include <cstdint>
#include <vector>

class BasisHashSet {
public:
    BasisHashSet() { allocate(kInitialSlots); }

    // True when the key was not in the set before.
    bool insert(std::uint64_t key) {
        if ((count_ + 1) * 8 > slots() * 7) grow();
        return insertNoGrow(key);
    }
    bool find(std::uint64_t key) const {
        std::uint64_t pos = home(key);
        while (used_[pos]) {
            if (keys_[pos] == key) return true;
            pos = (pos + 1) & mask_;
        }
        return false;
    }
    void clear() {
        if (slots() == kInitialSlots) {
            std::fill(used_.begin(), used_.end(), 0);
            count_ = 0;
        } else {
            allocate(kInitialSlots);
        }
    }
    std::uint64_t size() const { return count_; }
    std::uint64_t slots() const { return mask_ + 1; }

private:
    static constexpr std::uint64_t kInitialSlots = 128;
    std::uint64_t home(std::uint64_t key) const {
        return ((key ^ (key >> 29)) * 0x9E3779B97F4A7C15ULL >> 7) & mask_;
    }
    bool insertNoGrow(std::uint64_t key) {
        std::uint64_t pos = home(key);
        while (used_[pos]) {
            if (keys_[pos] == key) return false;
            pos = (pos + 1) & mask_;
        }
        used_[pos] = 1;
        keys_[pos] = key;
        count_++;
        return true;
    }
    void allocate(std::uint64_t n) {
        mask_ = n - 1;
        keys_.assign(n, 0);
        used_.assign(n, 0);
        count_ = 0;
    }
    void grow() {
        std::vector<std::uint64_t> keys;
        keys.reserve(count_);
        for (std::uint64_t i = 0; i < slots(); i++)
            if (used_[i]) keys.push_back(keys_[i]);
        allocate(2 * slots());
        for (std::uint64_t k : keys) insertNoGrow(k);
    }
    std::uint64_t mask_ = 0;
    std::uint64_t count_ = 0;
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint8_t> used_;
};

#pragma once
// Open-addressing hash map from a small trivially copyable key to an int32 value, for the
// node caches of the decision-diagram encoder: one flat slot array, linear probing, no
// per-entry allocation, cleared in place between builds.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PBL {

template <class Key, class Hash>
class FlatHashMap {
public:
    // Pointer to the value stored under key, or nullptr.
    const std::int32_t* find(const Key& key) const {
        if (size_ == 0) return nullptr;
        for (std::size_t i = Hash{}(key) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    // Stores value under key, replacing an earlier value.
    void insert(const Key& key, std::int32_t value) {
        if ((size_ + 1) * 4 > slots_.size() * 3) grow();
        for (std::size_t i = Hash{}(key) & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.used) {
                s = Slot{key, value, true};
                ++size_;
                return;
            }
            if (s.key == key) {
                s.value = value;
                return;
            }
        }
    }
    void clear() {
        if (size_ == 0) return;
        for (auto& s : slots_) s.used = false;
        size_ = 0;
    }
    std::size_t size() const { return size_; }

private:
    struct Slot {
        Key key{};
        std::int32_t value = 0;
        bool used = false;
    };
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        size_ = 0;
        for (const auto& s : old)
            if (s.used) insert(s.key, s.value);
    }

    std::vector<Slot> slots_;  // size a power of two (or 0), at most 3/4 used
    std::size_t mask_ = 0;     // slots_.size() - 1
    std::size_t size_ = 0;     // used slots
};

// 64-bit mixer (the finaliser of a well-known 64-bit hash).
inline std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

}  // namespace PBL

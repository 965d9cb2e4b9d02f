#pragma once
// cdst::Reap: a radix heap of unsigned 32-bit keys that hands them out in
// non-decreasing order. A key pushed after a pop must not be smaller than the
// key popped (shrinking pushes trail distances from the block's last literal,
// and reasons sit earlier on the trail than what they imply).
#include <cstdint>
#include <vector>

#include "framework/logs/log.h"

namespace cdst {

class Reap {
public:
    void clear() {
        // only buckets min_bucket_ .. max_bucket_ can hold keys, and none
        // does once every key has been popped
        if (num_elements_)
            for (unsigned b = min_bucket_; b <= max_bucket_ && b < 33; b++) buckets_[b].clear();
        num_elements_ = 0;
        last_deleted_ = 0;
        min_bucket_ = 32;
        max_bucket_ = 0;
    }
    bool empty() const { return num_elements_ == 0; }
    std::uint64_t size() const { return num_elements_; }

    void push(std::uint32_t k) {
        const unsigned b = bitlen(k ^ last_deleted_);
        buckets_[b].push_back(k);
        if (b < min_bucket_) min_bucket_ = b;
        if (b > max_bucket_) max_bucket_ = b;
        num_elements_++;
    }

    // Pre: not empty.
    std::uint32_t pop() {
        unsigned i = min_bucket_;
        while (buckets_[i].empty()) min_bucket_ = ++i;
        std::uint32_t res;
        if (i > 0) {
            std::vector<std::uint32_t>& b = buckets_[i];
            res = b[0];
            for (std::uint32_t k : b)
                if (k < res) res = k;
            bool removed = false;
            for (std::uint32_t k : b) {
                if (k == res && !removed) {
                    removed = true;
                    continue;
                }
                const unsigned nb = bitlen(k ^ res);
                buckets_[nb].push_back(k);
                if (nb < min_bucket_) min_bucket_ = nb;
            }
            b.clear();
            if (max_bucket_ == i) max_bucket_ = i - 1;
        } else {
            res = last_deleted_;
            buckets_[0].pop_back();
        }
        if (min_bucket_ == i && buckets_[i].empty()) min_bucket_ = i + 1 < 32 ? i + 1 : 32;
        num_elements_--;
        if (last_deleted_ > res) warn_out_of_order(last_deleted_, res);
        last_deleted_ = res;
        return res;
    }

private:
    // A key below the last one handed out was pushed: it is still returned.
    [[gnu::cold, gnu::noinline]] static void warn_out_of_order(std::uint32_t last, std::uint32_t res) {
        ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::cdst, "cdst::Reap::pop",
               "Reap pop: last_deleted (%d) > res (%d)", int(last), int(res));
    }

    static unsigned bitlen(std::uint32_t x) { return x ? 32u - unsigned(__builtin_clz(x)) : 0u; }

    std::uint64_t num_elements_ = 0;
    std::uint32_t last_deleted_ = 0;
    unsigned min_bucket_ = 32;
    unsigned max_bucket_ = 0;
    std::vector<std::uint32_t> buckets_[33];
};

}  // namespace cdst

#pragma once
// Binary max-heap of variables by a 64-bit floating-point score.
#include <cstdint>
#include <vector>

namespace kis {

class heap_t {
public:
    static constexpr std::uint32_t no_pos = 0xFFFFFFFFu;

    bool has_scores = false;          // set once any score was stored
    std::int32_t check_level = 0;     // copy of ksat.check_level
    std::uint32_t size = 0;           // variables covered by pos
    std::vector<std::uint32_t> heap;  // heap array, maximum at 0
    std::vector<double> scores;       // per variable, in the heap or not
    std::vector<std::uint32_t> pos;   // per variable, no_pos when absent

    bool contains(std::uint32_t v) const { return v < size && pos[v] != no_pos; }
    bool empty() const { return heap.empty(); }
    std::uint32_t top() const { return heap[0]; }
    double score(std::uint32_t v) const { return v < scores.size() ? scores[v] : 0.0; }

    void bubble_up(std::uint32_t v);
    void bubble_down(std::uint32_t v);
    void update(std::uint32_t v, double s);
    void push(std::uint32_t v);
    void remove(std::uint32_t v);
    void pop_max();
    void enlarge(std::uint32_t n);
    void resize_scores(std::uint32_t n);
    void release();
    void check_heap() const;
};

}  // namespace kis

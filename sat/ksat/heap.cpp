/*
 * Keeps an indexed binary max-heap in which heap and pos mirror each other: heap[pos[v]] is v for
 * every member. Scores stay stored whether or not the variable is in the heap. The mutating
 * methods place one entry and then let the bubble methods restore the order.
 */
#include "sat/ksat/heap.h"

#include "framework/logs/log.h"

namespace kis {

// Holds v out while smaller ancestors move down one place, then writes v once into the gap. From
// index 5 the parents visited are 2 and then 0. Needs v in the heap.
void heap_t::bubble_up(std::uint32_t v) {
    const double s = scores[v];
    std::uint32_t p = pos[v];
    while (p > 0) {
        const std::uint32_t q = (p - 1) / 2;
        const std::uint32_t u = heap[q];
        if (scores[u] >= s) break;
        heap[p] = u;
        pos[u] = p;
        p = q;
    }
    heap[p] = v;
    pos[v] = p;
}

void heap_t::bubble_down(std::uint32_t v) {
    const double s = scores[v];
    std::uint32_t p = pos[v];
    const std::size_t n = heap.size();
    for (;;) {
        // Widened before doubling, so a large 32-bit index does not wrap.
        std::size_t c = 2 * static_cast<std::size_t>(p) + 1;
        if (c >= n) break;
        std::uint32_t u = heap[c];
        double cs = scores[u];
        if (c + 1 < n) {
            const std::uint32_t w = heap[c + 1];
            if (scores[w] > cs) {
                ++c;
                u = w;
                cs = scores[w];
            }
        }
        if (s >= cs) break;
        heap[p] = u;
        pos[u] = p;
        p = static_cast<std::uint32_t>(c);
    }
    heap[p] = v;
    pos[v] = p;
}

void heap_t::update(std::uint32_t v, double s) {
    const double old = v < size ? scores[v] : 0.0;
    if (s == old) return;  // also a zero score beyond the table: nothing grows
    if (v >= size) enlarge(v + 1);
    scores[v] = s;
    has_scores = true;
    // An absent variable only stores its score, which a later push uses.
    if (pos[v] == no_pos) return;
    if (s > old)
        bubble_up(v);
    else
        bubble_down(v);
    if (check_level > 1) check_heap();
}

void heap_t::push(std::uint32_t v) {
    if (contains(v)) return;
    if (v >= size) enlarge(v + 1);
    pos[v] = static_cast<std::uint32_t>(heap.size());
    heap.push_back(v);
    bubble_up(v);
}

void heap_t::remove(std::uint32_t v) {
    if (!contains(v)) return;
    const std::uint32_t w = heap.back();
    heap.pop_back();
    pos[w] = no_pos;
    // When v was itself the last entry, its position is already cleared and no gap is left to
    // fill.
    if (w == v) return;
    const std::uint32_t p = pos[v];
    pos[v] = no_pos;
    heap[p] = w;
    pos[w] = p;
    // The moved entry may come from another subtree, so it can beat its new parent or lose to its
    // new children; at most one of the two calls moves it.
    bubble_up(w);
    bubble_down(w);
    if (check_level > 1) check_heap();
}

// Needs a non-empty heap.
void heap_t::pop_max() {
    const std::uint32_t t = heap[0];
    const std::uint32_t w = heap.back();
    heap.pop_back();
    pos[w] = no_pos;
    if (t != w) {
        pos[t] = no_pos;
        heap[0] = w;
        pos[w] = 0;
        bubble_down(w);
        if (check_level > 1) check_heap();
    }
}

void heap_t::enlarge(std::uint32_t n) {
    if (n <= size) return;
    if (pos.size() < n) pos.resize(n, no_pos);
    if (scores.size() < n) scores.resize(n, 0.0);
    for (std::uint32_t i = size; i < n; ++i) {
        pos[i] = no_pos;
        if (has_scores) scores[i] = 0.0;
    }
    size = n;
}

void heap_t::resize_scores(std::uint32_t n) {
    if (scores.size() < n) {
        pos.resize(n, no_pos);
        scores.resize(n, 0.0);
        if (check_level > 1) check_heap();
    }
}

void heap_t::release() {
    // Swapping with an empty temporary gives the memory back, which clear() would not.
    std::vector<std::uint32_t>().swap(heap);
    std::vector<std::uint32_t>().swap(pos);
    std::vector<double>().swap(scores);
    has_scores = false;
    check_level = 0;
    size = 0;
}

void heap_t::check_heap() const {
    if (check_level <= 1) return;
    for (std::uint32_t v : heap) {
        if (v >= size || pos[v] == no_pos) {
            ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::ksat, "kis::heap_t::check_heap",
                   "child pos (%d) >= max vars (%d)", -1, -1);
            return;
        }
    }
}

}  // namespace kis

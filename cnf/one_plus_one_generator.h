#pragma once
// (1+1) parameter generator: distinct parameter sets for parallel solver
// instances, each the region's defaults with a few parameters changed.
//
// Every parameter mutates independently with probability 1/n (n parameters);
// a mutated parameter moves to another of its allowed values, a value at
// distance d from the current one being chosen with weight 2^-d. Draws come
// from an MT19937 engine seeded with the generator's seed at every call.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "cnf/input_data.h"

namespace zk {

struct result_unit {
    store::param param = 0;   // parameter id
    std::int32_t value = 0;   // generated value
};

namespace opo {

// Uniform number in [0, 1) from two engine outputs s1, s2: (s2 * 2^21 + s1 / 2^11) * 2^-53.
double uniform_01(std::mt19937& engine);

class one_plus_one_generator {
public:
    using parameter_set = std::vector<result_unit>;

    one_plus_one_generator() = default;

    bool init(const std::shared_ptr<region_data>& region);
    // Replaces `sets` with up to `agent_count` distinct parameter sets.
    // pre:  init succeeded; agent_count > 0 (otherwise false, sets untouched).
    // post: every set has one unit per region unit, in region order, and
    //       differs from every other; the same seed gives the same sets. When
    //       attempt_limit attempts in a row find no new set, it stops with a
    //       warning and keeps what it found; true when a set was found.
    bool generate(std::vector<parameter_set>& sets, std::size_t agent_count);

    void set_seed(std::uint32_t seed) { seed_ = seed; }
    std::uint32_t get_seed() const { return seed_; }
    void set_event_range(double low, double high) {
        event_low_ = low;
        event_high_ = high;
    }
    // Attempts in a row without a new set before generate gives up.
    void set_attempt_limit(std::size_t limit) { attempt_limit_ = limit; }

    // Exposed for tests: choice weights of the values around `index`.
    static bool calc_weights(std::vector<unsigned int>& weights, std::size_t index, std::size_t size);
    static std::int32_t calc_new_param_value(const region_unit& unit, std::mt19937& engine);
    bool is_random_event_happens(std::mt19937& engine, double probability) const;

private:
    std::uint32_t seed_ = 1;                 // engine seed, applied at every generate
    std::shared_ptr<region_data> region_;    // parameters to vary, shared with the reader
    double event_low_ = 0.0;                 // range of the uniform number of an event test
    double event_high_ = 1.0;
    std::size_t attempt_limit_ = 100000;     // attempts in a row without a new set
};

}  // namespace opo
}  // namespace zk

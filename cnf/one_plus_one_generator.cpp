/*
 * Builds parameter sets by repeatedly mutating a region's default values and keeping the results
 * not seen before. init stores the region, and generate then draws one event per parameter,
 * followed by a new value for each parameter whose event happened. These draws share one engine,
 * so adding, dropping or reordering a draw changes the sets that a given seed produces.
 */
#include "cnf/one_plus_one_generator.h"

#include "cnf/cnf_log.h"
#include "framework/text/ring_format.h"

namespace zk::opo {

using logs::level_type;

double uniform_01(std::mt19937& engine) {
    // The draws are separate statements because C++ doesn't fix the order of two calls inside one
    // sum. s2 supplies the upper 32 bits and s1 the lower 21, so the integer is at most 2^53 - 1,
    // which a double holds exactly, and the result stays below 1.
    const std::uint64_t s1 = engine();
    const std::uint64_t s2 = engine();
    return static_cast<double>((s2 << 21) + (s1 >> 11)) * (1.0 / 9007199254740992.0);
}

// The region is shared, not copied, so later changes to it show up in generate. A refused region
// leaves the earlier one in place.
bool one_plus_one_generator::init(const std::shared_ptr<region_data>& region) {
    if (!region || region->units.empty()) {
        ZK_CNF_LOG(level_type::error, "zk::opo::one_plus_one_generator::init",
                   "{1+1} Vector of input parameters(region data) is empty.");
        return false;
    }
    region_ = region;
    return true;
}

bool one_plus_one_generator::is_random_event_happens(std::mt19937& engine, double p) const {
    // A refused probability returns before the draw, so it doesn't advance the engine.
    if (p < 0.0 || p > 1.0) {
        ZK_CNF_LOG(level_type::warning, "zk::opo::one_plus_one_generator::is_random_event_happens",
                   "{1+1} Invalid probability (%.3f) for random generator: valid range = [0, 1]", p);
        return false;
    }
    const double u = uniform_01(engine);
    // With the default range 0 to 1 the left side is u itself: p = 0 never happens because u >= 0,
    // and p = 1 always does because u < 1.
    return event_low_ + (event_high_ - event_low_) * u < p;
}

// For index 1 of 4 values the farthest distance m is 2, and the weights are 2, 0, 2, 1. The value
// at index keeps weight 0, so it isn't meant to be drawn.
bool one_plus_one_generator::calc_weights(std::vector<unsigned int>& weights, std::size_t index, std::size_t size) {
    if (size < index) {
        ZK_CNF_LOG(level_type::warning, "zk::opo::one_plus_one_generator::calc_weights",
                   "{1+1} index (%zu) > array_size (%zu)", index, size);
        return false;
    }
    weights.assign(size, 0u);
    if (size == 0) return true;
    // index == size passes the check above, and there size - index - 1 would wrap around to a huge
    // unsigned number.
    const std::size_t after = size > index ? size - index - 1 : 0;
    const std::size_t m = index > after ? index : after;
    // Weights are 2^(m - d); with more than 32 values on one side the scale
    // is shifted so that the nearest values keep 2^31 and the farthest get 0.
    const std::size_t shift = m > 32 ? m - 32 : 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (i == index) continue;
        const std::size_t d = i > index ? i - index : index - i;
        const std::size_t e = m - d;
        // With m = 40 the shift is 8: distance 1 gets 2^31, distance 32 gets 1 and distance 33
        // gets 0. The shift also keeps the bit count below 32, as a 32-bit operand requires.
        weights[i] = e < shift ? 0u : (1u << (e - shift));
    }
    return true;
}

// Picks by cumulative probability. Values 1, 2, 4, 8 with default 2 have weights 2, 0, 2, 1 and
// probabilities 0.4, 0, 0.4, 0.2; u = 0.5 is first reached by the sum 0.8 at index 2, so the
// result is 4. Each refusal returns 0.
std::int32_t one_plus_one_generator::calc_new_param_value(const region_unit& unit, std::mt19937& engine) {
    const std::vector<std::int32_t>& values = unit.values;
    std::size_t index = values.size();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == unit.default_value) {
            index = i;
            break;
        }
    if (index == values.size()) return 0;
    std::vector<unsigned int> weights;
    if (!calc_weights(weights, index, values.size())) return 0;
    const std::size_t n = values.size();
    std::vector<double> p(n);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += weights[i];
    // The sum is 0 when the default is the sole value, and dividing would then give NaN.
    for (std::size_t i = 0; i < n; ++i) p[i] = sum != 1.0 && sum != 0.0 ? weights[i] / sum : weights[i];
    const double u = uniform_01(engine);
    // The last value is the fallback, so a cumulative sum that rounding leaves slightly below u
    // still yields a choice.
    std::size_t chosen = n - 1;
    double c = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        c += p[i];
        if (c >= u) {
            chosen = i;
            break;
        }
    }
    // Happens, for example, when the default is the sole value, or when it comes first and u is
    // exactly 0, since c >= u then holds at weight 0.
    if (chosen == index) {
        ZK_CNF_LOG(level_type::warning, "zk::opo::one_plus_one_generator::calc_new_param_value",
                   "{1+1} New index (%zu) is invalid.", chosen);
        return 0;
    }
    // index marks the first occurrence of the default. If the list holds it twice, the second one
    // has a weight and can be chosen.
    if (values[chosen] == unit.default_value) {
        ZK_CNF_LOG(level_type::warning, "zk::opo::one_plus_one_generator::calc_new_param_value",
                   "{1+1} New value (%d) is not unique.", values[chosen]);
        return 0;
    }
    return values[chosen];
}

bool one_plus_one_generator::generate(std::vector<parameter_set>& sets, std::size_t agent_count) {
    constexpr const char* fn = "zk::opo::one_plus_one_generator::generate";
    if (!region_ || region_->units.empty()) {
        ZK_CNF_LOG(level_type::error, fn, "{1+1} generate: Vector of input parameters (region data) is empty.");
        return false;
    }
    if (agent_count == 0) {
        ZK_CNF_LOG(level_type::error, fn, "{1+1} generate: Agent count is zero.");
        return false;
    }
    sets.clear();
    const std::vector<region_unit>& units = region_->units;
    const std::size_t n = units.size();
    const double p = 1.0 / static_cast<double>(n);
    std::mt19937 engine(seed_);
    std::vector<std::size_t> noted;
    parameter_set candidate(n);
    std::size_t misses = 0;  // attempts in a row that gave no new set
    while (sets.size() < agent_count) {
        // A limit of 0 stops before the first attempt, which leaves sets empty and makes the
        // result false.
        if (misses >= attempt_limit_) {
            ZK_CNF_LOG(level_type::warning, fn,
                       "{1+1} generate: only %zu distinct parameter sets found for %zu agents (%zu attempts in a row "
                       "without a new set).",
                       sets.size(), agent_count, misses);
            break;
        }
        // Counted up front so that both continue paths below count as misses; a stored set resets
        // it.
        ++misses;
        for (std::size_t i = 0; i < n; ++i) candidate[i] = result_unit{units[i].param, units[i].default_value};
        noted.clear();
        for (std::size_t i = 0; i < n; ++i)
            if (is_random_event_happens(engine, p)) noted.push_back(i);
        // No event means an unchanged copy of the defaults. With two parameters this takes a
        // quarter of the attempts (0.5 * 0.5).
        if (noted.empty()) continue;
        for (std::size_t i : noted) candidate[i].value = calc_new_param_value(units[i], engine);
        bool duplicate = false;
        // Compares with each stored set in turn, so the cost of an attempt grows with the number
        // of sets found.
        for (const parameter_set& s : sets) {
            if (s.size() != candidate.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < n && same; ++i)
                same = s[i].param == candidate[i].param && s[i].value == candidate[i].value;
            if (same) {
                duplicate = true;
                break;
            }
        }
        if (duplicate) continue;
        sets.push_back(candidate);
        misses = 0;
    }
    return !sets.empty();
}

}  // namespace zk::opo

#pragma once
// The solver's pseudo-random generator: the 32-bit Mersenne Twister with
// its own draws for a range, a coin and a real in [0, 1), so that every
// sequence depends on the seed alone and not on a library's distributions.
#include <cstdint>
#include <random>

namespace cdst {

class random_generator_impl {
public:
    // Seeded from the random device, then the clock, then one draw of its own;
    // users reseed with their own seed right afterwards.
    random_generator_impl();
    void seed(std::uint32_t s) { engine_.seed(s); }
    std::uint32_t next() { return std::uint32_t(engine_()); }
    // Uniform in [low, high]; logs an error and answers 0 when high < low.
    int pick_int(int low, int high);
    int coin() { return pick_int(0, 1); }
    double real() { return double(next()) * (1.0 / 4294967296.0); }  // [0, 1)

private:
    std::mt19937 engine_;
};

}  // namespace cdst

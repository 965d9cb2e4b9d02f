#pragma once
// Numeric building blocks of the engine.
//
// HgDoubleDouble: the unevaluated sum hi + lo, with error-free two-sum and
//   two-product (Knuth, Dekker); value = lo + hi. Needs -ffp-contract=off.
// HgRandomGenerator: xorshift state (>>12, <<25, >>27) hashed through the pair
//   hashes of the constant table; reproducible per seed and per draw sequence.
// HgOpenHashTable: open addressing with Robin-Hood placement, one metadata
//   byte per slot (0x80 | low 7 bits of the home slot), entries at most 127
//   slots from home, load at most 7/8, growth by doubling.
// HgHashing::powModM61: exponent hash modulo the Mersenne prime 2^61 - 1.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace hg_detail {
// 32 pairs (c[2j], c[2j+1]) shared by the generator, the hash tables and the exponent hash.
inline constexpr std::uint64_t kHashConstants[64] = {
    0xc8497d2a400d9551ull, 0x80c8963be3e4c2f3ull, 0x042d8680e260ae5bull, 0x8a183895eeac1536ull,
    0xa94e9c75f80ad6deull, 0x7e92251dec62835eull, 0x07294165cb671455ull, 0x89b0f6212b0a4292ull,
    0x31900011b96bf554ull, 0xa44540f8eee2094full, 0xce7ffd372e4c64fcull, 0x51c9d471bfe6a10full,
    0x758c2a674483826full, 0xf91a20abe63f8b02ull, 0xc2a069024a1fcc6full, 0xd5bb18b70c5dbd59ull,
    0xd510adac6d1ae289ull, 0x571d069b23050a79ull, 0x60873b8872933e06ull, 0x780481cc19670350ull,
    0x7a48551760216885ull, 0xb5d68b918231e6caull, 0xa7e5571699aa5274ull, 0x7b6d309b2cfdcf01ull,
    0x04e77c3d474daeffull, 0x4dbf099fd7247031ull, 0x5d70dca901130bebull, 0x9f8b5f0df4182499ull,
    0x293a74c9686092daull, 0xd09bdab6840f52b3ull, 0xc05d47f3ab302263ull, 0x6b79e62b884b65d6ull,
    0xa581106fc980c34dull, 0xf081b7145ea2293eull, 0xfb27243dd7c3f5adull, 0x5211bf8860ea667full,
    0x9455e65cb2385e7full, 0x0dfaf6731b449b33ull, 0x4ec98b3c6f5e68c7ull, 0x007bfd4a42ae936bull,
    0x65c93061f8674518ull, 0x640816f17127c5d1ull, 0x6dd4bab17b7c3a74ull, 0x34d9268c256fa1baull,
    0x0b4d0c6b5b50d7f4ull, 0x30aa965bc9fadaffull, 0xc0ac1d0c2771404dull, 0xc5e64509abb76ef2ull,
    0xd606b11990624a36ull, 0x0d3f05d242ce2fb7ull, 0x469a803cb276fe32ull, 0xa4a44d177a3e23f4ull,
    0xb9d9a120dcc1ca03ull, 0x2e15af8165234a2eull, 0x10609ba2720573d4ull, 0xaa4191b60368d1d5ull,
    0x333dd2300bc57762ull, 0xdf6ec48f79fb402full, 0x5ed20fcef1b734faull, 0x4c94924ec8be21eeull,
    0x5abe6ad9d131e631ull, 0xbe10136a522e602dull, 0x53671115c340e779ull, 0x9f392fe43e2144daull,
};

inline std::uint64_t pairHash(std::uint64_t w, int j) {
    return ((w & 0xffffffffull) + kHashConstants[2 * j]) * ((w >> 32) + kHashConstants[2 * j + 1]);
}

inline int bitLength(std::uint64_t v) { return v == 0 ? 0 : 64 - __builtin_clzll(v); }

// Exact rounding error of a + b.
inline double twoSumError(double a, double b) {
    double s = a + b;
    double bv = s - a;
    return (a - (s - bv)) + (b - bv);
}

// Exact rounding error of a * b (Dekker split).
inline double twoProductError(double a, double b) {
    double p = a * b;
    double ta = a * 134217729.0;
    double ha = ta - (ta - a);
    double la = a - ha;
    double tb = b * 134217729.0;
    double hb = tb - (tb - b);
    double lb = b - hb;
    return la * lb - (((p - ha * hb) - ha * lb) - la * hb);
}
}  // namespace hg_detail

struct HgDoubleDouble {
    double hi = 0.0;
    double lo = 0.0;

    HgDoubleDouble() = default;
    HgDoubleDouble(double h) : hi(h), lo(0.0) {}  // NOLINT: a double is a double-double
    HgDoubleDouble(double h, double l) : hi(h), lo(l) {}

    explicit operator double() const { return lo + hi; }
    double value() const { return lo + hi; }

    HgDoubleDouble& operator+=(double x) {
        double s = hi + x;
        lo = hg_detail::twoSumError(hi, x) + lo;
        hi = s;
        return *this;
    }
    HgDoubleDouble& operator-=(double x) { return *this += -x; }
    // Adds a * b, the rounding error of the product (by a fused multiply-add)
    // kept with the low part.
    HgDoubleDouble& addProduct(double a, double b) {
        const double p = a * b;
        lo += std::fma(a, b, -p);
        return *this += p;
    }
    HgDoubleDouble& operator+=(const HgDoubleDouble& x) {
        *this += x.hi;
        *this += x.lo;
        return *this;
    }
    HgDoubleDouble& operator-=(const HgDoubleDouble& x) {
        *this += -x.hi;
        *this += -x.lo;
        return *this;
    }
    HgDoubleDouble operator-() const { return HgDoubleDouble(-hi, -lo); }
    HgDoubleDouble operator+(double x) const {
        HgDoubleDouble r = *this;
        r += x;
        return r;
    }
    HgDoubleDouble operator-(double x) const { return *this + (-x); }
    HgDoubleDouble operator-(const HgDoubleDouble& x) const {
        HgDoubleDouble r = *this;
        r -= x;
        return r;
    }

    HgDoubleDouble operator*(double x) const {
        double p = hi * x;
        double e = hg_detail::twoProductError(hi, x);
        double t = x * lo;
        return HgDoubleDouble(t + p, hg_detail::twoSumError(t, p) + e);
    }
    friend HgDoubleDouble operator*(double x, const HgDoubleDouble& v) { return v * x; }

    HgDoubleDouble& operator/=(double x) {
        double H = hi, L = lo;
        double q = H / x;
        double t1 = (L / x) * x;
        double t2 = q * x;
        double s = t1 + t2;
        double r = s - H;
        double rx = r / x;
        hi = q - rx;
        lo = hg_detail::twoSumError(q, -rx) + L / x -
             (hg_detail::twoProductError(q, x) + hg_detail::twoSumError(t1, t2) + hg_detail::twoSumError(s, -H) - L) / x;
        return *this;
    }

    HgDoubleDouble operator/(const HgDoubleDouble& den) const {
        double A = den.hi, B = den.lo, N = hi, M = lo;
        double d = B + A;
        double q = N / d;
        double b1 = q * B;
        double qa = q * A;
        double f = (M / d) * A;
        double g = f + qa;
        double h = b1 + g;
        double l = h - N;
        double ld = l / d;
        return HgDoubleDouble(
            q - ld, hg_detail::twoSumError(q, -ld) + M / d -
                        (hg_detail::twoProductError(A, q) + hg_detail::twoSumError(f, qa) +
                         hg_detail::twoSumError(b1, g) + hg_detail::twoSumError(h, -N) - M) /
                            d);
    }

    // One Newton step from the double square root: (s + x / s) / 2, with
    // the halving of s + q done error-free.
    static HgDoubleDouble sqrt(const HgDoubleDouble& x) {
        const double s = std::sqrt(x.hi + x.lo);
        if (s == 0) return HgDoubleDouble(0.0, 0.0);
        HgDoubleDouble q = x;
        q /= s;
        return HgDoubleDouble((s + q.hi) / 2, (hg_detail::twoSumError(s, q.hi) + q.lo) / 2);
    }

    friend HgDoubleDouble floor(const HgDoubleDouble& x) {
        double c = x.lo + x.hi;
        double sign = c < 0 ? -1.0 : 1.0;
        double magnitude = sign * x.hi + sign * x.lo;
        if (magnitude < 1.0) return c >= 0 || std::isnan(c) ? HgDoubleDouble(0.0, 0.0) : HgDoubleDouble(-1.0, 0.0);
        c = std::floor(c);
        double diff = x.hi - c;
        double e = std::floor(hg_detail::twoSumError(x.hi, -c) + x.lo + diff);
        return HgDoubleDouble(e + c, hg_detail::twoSumError(c, e));
    }
};

class HgRandomGenerator {
public:
    std::uint64_t state = 0;  // never 0 after reseed

    HgRandomGenerator(std::uint32_t seed = 0) { reseed(seed); }  // NOLINT

    void reseed(std::uint32_t seed) {
        std::uint64_t w = seed;
        std::uint64_t s;
        do {
            std::uint64_t p = hg_detail::pairHash(w, 0);
            s = ((((p >> 32) + hg_detail::kHashConstants[2]) * (static_cast<std::uint64_t>(seed) + hg_detail::kHashConstants[3])) >> 32) ^ p;
            w = s;
        } while (s == 0);
        state = s;
    }

    // Uniform in [0, sup) for sup >= 2 and nbits the bit length of sup - 1.
    std::uint32_t drawBelow(std::uint32_t sup, int nbits) {
        const int shift = 64 - nbits;
        const std::uint64_t* c = hg_detail::kHashConstants;
        for (;;) {
            advance();
            const std::uint64_t low = state & 0xffffffffull;
            const std::uint64_t high = state >> 32;
            // Each hash passes with probability above one half: the first two
            // settle nearly every draw and are taken before the loop over the
            // rest (the same hashes in the same order).
            std::uint64_t r = ((low + c[0]) * (high + c[1])) >> shift;
            if (r < sup) return static_cast<std::uint32_t>(r);
            r = ((low + c[2]) * (high + c[3])) >> shift;
            if (r < sup) return static_cast<std::uint32_t>(r);
            for (int j = 2; j < 32; ++j) {
                if (j == 8) continue;
                r = ((low + c[2 * j]) * (high + c[2 * j + 1])) >> shift;
                if (r < sup) return static_cast<std::uint32_t>(r);
            }
        }
    }

    int drawInt(int sup) {
        if (sup <= 1) return 0;
        return static_cast<int>(drawBelow(static_cast<std::uint32_t>(sup), hg_detail::bitLength(static_cast<std::uint32_t>(sup - 1))));
    }

    // A double in (0, 1).
    double drawFraction() {
        advance();
        std::uint64_t w = state;
        std::uint64_t u = ((hg_detail::pairHash(w, 1) >> 26) ^ hg_detail::pairHash(w, 0)) >> 12;
        return static_cast<double>(u + 1) * 2.2204460492503126e-16;
    }

    // A double in (lower, upper).
    double drawReal(double lower, double upper) { return lower + (upper - lower) * drawFraction(); }

    template <typename T>
    void shuffleArray(T* array, int n) {
        for (int i = n; i > 1; --i) {
            int j = static_cast<int>(drawBelow(static_cast<std::uint32_t>(i), hg_detail::bitLength(static_cast<std::uint32_t>(i - 1))));
            std::swap(array[j], array[i - 1]);
        }
    }

private:
    void advance() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
    }
};

// The 8-byte entry of the map instance: a 32-bit key and a 4-byte value.
struct HgHashMapEntry {
    int key;
    int value;
};
static_assert(sizeof(HgHashMapEntry) == 8);

namespace hg_detail {
inline int entryKey(int e) { return e; }
inline int entryKey(const HgHashMapEntry& e) { return e.key; }
}  // namespace hg_detail

template <typename Entry>
class HgOpenHashTable {
public:
    std::unique_ptr<Entry[]> entries;          // one per slot; meaningful where metadata is nonzero
    std::unique_ptr<std::uint8_t[]> metadata;  // 0 empty, else 0x80 | (home & 0x7f)
    std::uint64_t mask = 0;                    // slot count - 1 (power of two, >= 127)
    int hash_shift = 0;                        // 64 - log2(slot count)
    std::uint64_t count = 0;                   // number of entries

    HgOpenHashTable() { allocateTable(128); }
    HgOpenHashTable(const HgOpenHashTable& other) { copyFrom(other); }
    HgOpenHashTable& operator=(const HgOpenHashTable& other) {
        if (this != &other) copyFrom(other);
        return *this;
    }
    HgOpenHashTable(HgOpenHashTable&&) noexcept = default;
    HgOpenHashTable& operator=(HgOpenHashTable&&) noexcept = default;

    void allocateTable(std::uint64_t slots) {
        mask = slots - 1;
        hash_shift = 64 - hg_detail::bitLength(mask);
        count = 0;
        metadata.reset(new std::uint8_t[slots]());
        entries.reset(new Entry[slots]);
    }

    std::uint64_t slotCount() const { return mask + 1; }
    std::uint64_t size() const { return count; }

    std::uint64_t homeSlot(int key) const {
        std::uint64_t k = static_cast<std::uint32_t>(key);
        using hg_detail::kHashConstants;
        return ((((k + kHashConstants[0]) * kHashConstants[1]) >> 32) ^ ((k + kHashConstants[2]) * kHashConstants[3])) >>
               hash_shift;
    }

    // Pointer to the entry of the key, or null.
    const Entry* find(int key) const {
        std::uint64_t start, max_pos, pos;
        std::uint8_t meta;
        return findPosition(key, meta, start, max_pos, pos) ? &entries[pos] : nullptr;
    }
    Entry* find(int key) {
        std::uint64_t start, max_pos, pos;
        std::uint8_t meta;
        return findPosition(key, meta, start, max_pos, pos) ? &entries[pos] : nullptr;
    }

    bool insert(Entry entry) {
        std::uint64_t start, max_pos, pos;
        std::uint8_t meta;
        if (findPosition(hg_detail::entryKey(entry), meta, start, max_pos, pos)) return false;
        if (count == ((mask * 7 + 7) >> 3) || pos == max_pos) {
            growTable();
            return insert(std::move(entry));
        }
        ++count;
        place(std::move(entry), meta, start, max_pos, pos);
        return true;
    }

    // Map instance: the value of the key, inserted with 0 when absent.
    template <typename E = Entry, typename = std::enable_if_t<std::is_same_v<E, HgHashMapEntry>>>
    int& operator[](int key) {
        if (Entry* e = find(key)) return e->value;
        insert(HgHashMapEntry{key, 0});
        return find(key)->value;
    }

    void clear() {
        if (count == 0) return;
        if (mask + 1 == 128) {
            std::memset(metadata.get(), 0, 128);
            count = 0;
        } else {
            allocateTable(128);
        }
    }

    void growTable() {
        std::unique_ptr<Entry[]> old_entries = std::move(entries);
        std::unique_ptr<std::uint8_t[]> old_metadata = std::move(metadata);
        std::uint64_t old_slots = mask + 1;
        allocateTable(2 * old_slots);
        for (std::uint64_t i = 0; i < old_slots; ++i)
            if (old_metadata[i] & 0x80) insert(std::move(old_entries[i]));
    }

    template <typename F>
    void forEach(F&& f) const {
        for (std::uint64_t i = 0; i <= mask; ++i)
            if (metadata[i] & 0x80) f(entries[i]);
    }

private:
    bool findPosition(int key, std::uint8_t& meta, std::uint64_t& start, std::uint64_t& max_pos,
                      std::uint64_t& pos) const {
        start = homeSlot(key);
        max_pos = (start + 127) & mask;
        meta = static_cast<std::uint8_t>(0x80 | (start & 0x7f));
        pos = start;
        do {
            std::uint8_t m = metadata[pos];
            if (!(m & 0x80)) return false;
            if (m == meta && hg_detail::entryKey(entries[pos]) == key) return true;
            std::uint64_t resident_distance = (pos - m) & 0x7f;
            std::uint64_t probe_distance = (pos - start) & mask;
            if (resident_distance < probe_distance) return false;
            pos = (pos + 1) & mask;
        } while (pos != max_pos);
        return false;
    }

    // Robin-Hood placement from pos: a resident nearer its home than the
    // carried entry is swapped out and carried on.
    void place(Entry entry, std::uint8_t meta, std::uint64_t start, std::uint64_t max_pos, std::uint64_t pos) {
        for (;;) {
            std::uint8_t& m = metadata[pos];
            if (!(m & 0x80)) {
                m = meta;
                entries[pos] = std::move(entry);
                return;
            }
            std::uint64_t resident_distance = (pos - m) & 0x7f;
            std::uint64_t probe_distance = (pos - start) & mask;
            if (probe_distance > resident_distance) {
                std::swap(entry, entries[pos]);
                std::swap(meta, m);
                start = (pos - resident_distance) & mask;
                max_pos = (start + 127) & mask;
            }
            pos = (pos + 1) & mask;
            if (pos == max_pos) {
                growTable();
                insert(std::move(entry));
                return;
            }
        }
    }

    void copyFrom(const HgOpenHashTable& other) {
        mask = other.mask;
        hash_shift = other.hash_shift;
        count = other.count;
        metadata.reset(new std::uint8_t[mask + 1]);
        entries.reset(new Entry[mask + 1]);
        std::memcpy(metadata.get(), other.metadata.get(), mask + 1);
        for (std::uint64_t i = 0; i <= mask; ++i)
            if (metadata[i] & 0x80) entries[i] = other.entries[i];
    }
};

namespace HgHashing {
inline constexpr std::uint64_t kM61 = (std::uint64_t{1} << 61) - 1;

inline std::uint64_t multModM61(std::uint64_t a, std::uint64_t b) {
    unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    std::uint64_t r = (static_cast<std::uint64_t>(p) & kM61) + static_cast<std::uint64_t>(p >> 61);
    if (r >= kM61) r -= kM61;
    return r;
}

// Squares first and consumes e from its lowest bit: e = 5 gives a^6.
inline std::uint64_t powModM61(std::uint64_t a, std::uint64_t e) {
    std::uint64_t r = a;
    while (e != 1) {
        r = multModM61(r, r);
        if (e & 1) r = multModM61(r, a);
        e >>= 1;
    }
    return r;
}
}  // namespace HgHashing

// Continued-fraction denominator (at most 1000) of x within eps.
std::int64_t rationalDenominator(double x, double eps);
// A scale making every value integral within the tolerances, or 0.
double findIntegralScale(const double* values, int count, double deltadown, double deltaup);

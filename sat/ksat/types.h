#pragma once
// Hot value types of the ksat solver: literals, watch units and blocks, the
// clause record of the arena, assignment and frame records, queue links.
//
// Internal literal of variable i (0-based): 2i positive, 2i + 1 negative;
// negation flips bit 0. External literals are signed DIMACS integers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kis {

constexpr std::uint32_t invalid_lit = 0xFFFFFFFFu;   // no literal
constexpr std::uint32_t invalid_ref = 0xFFFFFFFFu;   // no clause
constexpr std::uint32_t unit_reason = 0xFFFFFFFEu;   // reason of an input unit (caller writes checker/proof)
constexpr std::uint32_t decision_reason = 0xFFFFFFFFu;  // reason of a decision
constexpr std::uint32_t max_variables = 1u << 29;    // internal literals fit in 30 bits

inline std::uint32_t lit_var(std::uint32_t lit) { return lit >> 1; }
inline std::uint32_t lit_not(std::uint32_t lit) { return lit ^ 1u; }

// A 32-bit literal or reference that may sit at any byte address.
typedef std::uint32_t unaligned_u32 __attribute__((aligned(1), may_alias));

// Swaps two literals of a clause; std::swap would bind them to aligned
// references.
inline void swap_literals(unaligned_u32* a, unaligned_u32* b) {
    const std::uint32_t t = *a;
    *a = *b;
    *b = t;
}

// The literal that stands for lit under a compaction map (per old variable
// the new literal of its positive literal); invalid_lit when it has none.
inline std::uint32_t renamed_literal(const std::vector<std::uint32_t>& map, std::uint32_t lit) {
    const std::uint32_t h = map[lit >> 1];
    return h == invalid_lit ? invalid_lit : h ^ (lit & 1u);
}

// One entry of the watch store: a literal, blocking literal or clause
// reference (0xFFFFFFFF = free) and three flag bits (b, r, p).
// The record is trivial (no member initialisers): a value-initialised unit is
// still {0, no flags}, but the store's vector then grows by one memset and
// moves by one memmove instead of constructing and copying unit by unit.
struct __attribute__((packed)) watch_unit {
    std::uint32_t value;   // literal / blocking literal / clause reference; 0xFFFFFFFF free
    std::uint16_t flags;   // bit 0 binary, bit 1 redundant, bit 2 the third flag

    static constexpr std::uint16_t binary_bit = 1, redundant_bit = 2, third_bit = 4, flag_mask = 7;
    bool binary() const { return (flags & binary_bit) != 0; }
    bool redundant() const { return (flags & redundant_bit) != 0; }
    bool is_free() const { return value == 0xFFFFFFFFu; }
    bool operator==(const watch_unit& o) const {
        return value == o.value && (flags & flag_mask) == (o.flags & flag_mask);
    }
    // "%d (%s%s%s)" with "b", "r", "p" or "-" per flag bit.
    const char* to_string() const;
};
static_assert(sizeof(watch_unit) == 6, "watch units are packed into 6 bytes");
static_assert(std::is_trivial_v<watch_unit>, "watch units are moved and cleared as plain bytes");

inline watch_unit make_unit(std::uint32_t value, bool binary = false, bool redundant = false) {
    watch_unit u;
    u.value = value;
    u.flags = static_cast<std::uint16_t>((binary ? watch_unit::binary_bit : 0) |
                                         (redundant ? watch_unit::redundant_bit : 0));
    return u;
}
inline watch_unit free_unit() { return make_unit(0xFFFFFFFFu); }

// Marks n units from p on as free. The units of a shrunken block are freed
// in runs after every walk, so this stores a fixed pattern 16 bytes at a time
// (eight units take 48 bytes) instead of the six bytes of each unit apart.
inline void free_units(watch_unit* p, std::uint64_t n) {
    if (n == 0) return;
    char* b = reinterpret_cast<char*>(p);
    if (n > 8) {
        static constexpr unsigned char pattern[48] = {
            0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
            0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF,
            0xFF, 0xFF, 0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
        do {
            std::memcpy(b, pattern, 16);
            std::memcpy(b + 16, pattern + 16, 16);
            std::memcpy(b + 32, pattern + 32, 16);
            b += 48;
            n -= 8;
        } while (n > 8);
    }
    // The last one to eight units: one 8-byte store per unit, each
    // overlapping the value of the next one, which its own store writes
    // again; the last unit takes a 4- and a 2-byte store.
    const std::uint64_t word = 0x00000000FFFFFFFFull;
    for (std::uint64_t k = 0; k + 1 < n; ++k) std::memcpy(b + 6 * k, &word, 8);
    const std::uint32_t v = 0xFFFFFFFFu;
    const std::uint16_t f = 0;
    std::memcpy(b + 6 * (n - 1), &v, 4);
    std::memcpy(b + 6 * (n - 1) + 4, &f, 2);
}

// Appends n free units to the store's stack (a fill with the free unit
// would store each unit's two fields apart).
inline void append_free_units(std::vector<watch_unit>& stack, std::uint64_t n) {
    const std::size_t old = stack.size();
    stack.resize(old + static_cast<std::size_t>(n));
    free_units(stack.data() + old, n);
}

// One literal's run of units inside the watch store.
struct watch_block {
    std::uint64_t begin = 0;     // stack index of the first unit; 0 = never placed
    std::uint64_t size = 0;      // units in use
    std::uint64_t capacity = 0;  // units reserved from begin on

    // size - 1; false (warning) when empty.
    bool dec_size();
    // size + 1 when size < capacity; false (warning) otherwise.
    bool inc_size();
    // begin + offset when offset < size; 0 (error) otherwise.
    std::uint64_t get_index(std::uint64_t offset) const;
    // begin + size - 1; 0 (warning) when empty.
    std::uint64_t get_last_index() const;
    // "{ begin index = <%zd>, end index = <%zd>, size = [%zu] }"
    const char* to_string() const;
};

// The single stack of watch units of one solver.
struct watch_store {
    std::vector<watch_unit> stack_data;  // index 0 is a placeholder {0}, never part of a block
    std::uint64_t usable = 0;            // number of free units (value 0xFFFFFFFF) in stack_data

    // Index-checked access; an out-of-range index logs and yields unit 0.
    watch_unit& get(std::uint64_t index);
    void set(std::uint64_t index, const watch_unit& unit);
};

// A 16-byte arena word.
struct alignas(16) arena_word {
    std::uint64_t a = 0, b = 0;
};
static_assert(sizeof(arena_word) == 16, "arena words are 16 bytes");

// Clause record of the arena; the header takes 14 bytes, literals follow.
struct __attribute__((packed)) clause {
    std::uint32_t glue;      // glue of a learned clause, 0 for input clauses
    std::uint8_t flags;      // garbage, keep, reason, redundant, shrunken, subsume-strengthened, sweep environment, prioritized
    std::uint8_t used;       // usage mark 0..2
    std::uint32_t searched;  // position where the next replacement-watch search starts
    std::uint32_t size;      // literal count

    static constexpr std::uint8_t garbage_bit = 1, keep_bit = 2, reason_bit = 4, redundant_bit = 8,
                                  shrunken_bit = 16, strengthened_bit = 32, environment_bit = 64,
                                  prioritized_bit = 128;
    static constexpr std::size_t header_bytes = 14;

    unaligned_u32* lits() { return reinterpret_cast<unaligned_u32*>(reinterpret_cast<char*>(this) + header_bytes); }
    const unaligned_u32* lits() const {
        return reinterpret_cast<const unaligned_u32*>(reinterpret_cast<const char*>(this) + header_bytes);
    }
    bool garbage() const { return (flags & garbage_bit) != 0; }
    bool keep() const { return (flags & keep_bit) != 0; }
    bool reason() const { return (flags & reason_bit) != 0; }
    bool redundant() const { return (flags & redundant_bit) != 0; }
    bool shrunken() const { return (flags & shrunken_bit) != 0; }
    void set_flag(std::uint8_t bit, bool on) { flags = static_cast<std::uint8_t>(on ? (flags | bit) : (flags & ~bit)); }
};
static_assert(sizeof(clause) == 14, "clause header is 14 bytes");

// Footprint in bytes of a clause of n literals before rounding.
inline std::size_t clause_bytes(std::size_t n) { return clause::header_bytes + 4 * n; }
// Words of a clause of n literals.
inline std::size_t clause_words(std::size_t n) { return (clause_bytes(n) + 15) / 16; }

// Conflict clause embedded in the solver: header and room for three literals.
struct __attribute__((packed)) embedded_clause {
    clause header{};
    std::uint32_t room[3] = {0, 0, 0};
};
static_assert(sizeof(embedded_clause) == 26, "embedded clause: header plus three literals");

// Per variable: how it got its value.
struct __attribute__((packed)) assigned_t {
    std::uint32_t level = 0;   // decision level
    std::uint32_t trail = 0;   // trail position
    std::uint32_t reason = 0;  // clause reference, other literal (binary), decision or unit reason
    std::uint16_t bits = 0;    // analyzed, binary, poisoned, -, redundant, removable, shrinkable

    static constexpr std::uint16_t analyzed_bit = 1, binary_bit = 2, poisoned_bit = 4, redundant_bit = 8,
                                   removable_bit = 16, shrinkable_bit = 32;
    bool binary() const { return (bits & binary_bit) != 0; }
    bool redundant() const { return (bits & redundant_bit) != 0; }
    bool analyzed() const { return (bits & analyzed_bit) != 0; }
    bool poisoned() const { return (bits & poisoned_bit) != 0; }
    bool removable() const { return (bits & removable_bit) != 0; }
    bool shrinkable() const { return (bits & shrinkable_bit) != 0; }
};
static_assert(sizeof(assigned_t) == 14, "assignment records are packed");

// Per decision level.
struct __attribute__((packed)) frame_t {
    std::uint8_t seen = 0;       // glue recomputation scratch
    std::int32_t decision = -1;  // decision literal, -1 at level 0
    std::uint32_t trail = 0;     // trail height when the level began
    std::uint32_t used = 0;      // clause literals on this level during analysis
    std::uint32_t saved = 0;     // scratch of sort_deduced_clause
};

// Per variable: neighbours in the decision queue and enqueue stamp.
struct links_t {
    std::int32_t prev = -1;   // towards first; -1 at the end
    std::int32_t next = -1;   // towards last; -1 at the end
    std::uint32_t stamp = 0;  // enqueue stamp, growing from first to last
};

// Decision queue ends and search position.
struct queue_t {
    std::int32_t first = -1, last = -1;  // -1 when empty
    std::uint32_t stamp = 0;             // last stamp given
    std::int32_t search = -1;            // start of the next decision search
    std::uint32_t search_stamp = 0;      // stamp of search
};

// Per-variable flag bits.
namespace vflag {
constexpr std::uint8_t active = 1, backbone0 = 2, backbone1 = 4, eliminate = 8, eliminated = 16, fixed = 32,
                       subsume = 64, sweep = 128;
}

// Bias-corrected exponential moving average.
struct moving_average {
    double value = 0, biased = 0, alpha = 0, beta = 0, exp = 1;
    const char* name = "";
    std::uint64_t count = 0;
    void init(const char* n, double window) {
        name = n;
        alpha = 1.0 / window;
        beta = 1.0 - alpha;
        value = biased = 0;
        exp = 1;
        count = 0;
    }
    void update(double x) {
        ++count;
        biased += alpha * (x - biased);
        if (exp != 0) {
            exp *= beta;
            value = biased / (1 - exp);
        } else {
            value = biased;
        }
    }
};

// Candidate of reduction: rank (NOT glue << 32 | NOT size) and reference.
struct reducible {
    std::uint64_t rank;
    std::uint32_t ref;
};
// Variable with its queue stamp for focused bumping.
struct data_rank {
    std::uint32_t variable;
    std::uint32_t rank;
};

}  // namespace kis
